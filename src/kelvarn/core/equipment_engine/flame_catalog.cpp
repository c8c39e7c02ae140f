/*
 * Turns free text into flame options, either as a ranked list of labels or as a single definition.
 * Both lookups reduce the input with the same normaliser that built the term table, so the two
 * sides compare byte for byte. They differ on ambiguity: suggesting keeps each match, while
 * resolving gives null unless one definition stands out.
 */
#include "kelvarn/core/equipment_engine/flame_catalog.h"

#include <algorithm>
#include <tuple>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace kelvarn::core::equipment_engine {

namespace {

// The normalised terms (label, then aliases) of each flame definition, in table order.
const std::vector<std::vector<std::string>>& flame_terms()
{
    // Built once, at the first lookup, and never freed. Entry i belongs to FLAME_OPTION_DEFS[i],
    // so both loops below index the two together.
    static const auto* const terms = [] {
        auto* all = new std::vector<std::vector<std::string>>;
        for (const auto& def : FLAME_OPTION_DEFS) {
            auto& t = all->emplace_back();
            t.push_back(FlameCatalog::_norm(def.label));
            for (const auto& alias : def.aliases)
                t.push_back(FlameCatalog::_norm(alias));
        }
        return all;
    }();
    return *terms;
}

// Containment counts both ways, so a partly typed term matches, and so does a longer text with the
// term inside it.
bool loosely(const std::string& q, const std::string& term)
{
    return detail::contains(term, q) || detail::contains(q, term);
}

} // namespace

// Digits stay: " Ab_c-5 %" becomes "abc5".
std::string FlameCatalog::_norm(const Json& v)
{
    const std::string text = py::casefold(py::strip(detail::loose_text(v)));
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t len = detail::utf8_next(text, pos, cp);
        const bool drop = py::is_space(cp) || cp == '_' || cp == '+' || cp == '%' || cp == '-';
        if (!drop)
            out.append(text, pos, len);
        pos += len;
    }
    return out;
}

std::vector<std::string> FlameCatalog::suggest(const Json& query, int limit) const
{
    // Numbers are taken out before normalising, so a query of nothing but a number may end up
    // empty and suggest nothing; resolve keeps them.
    const std::string q = _norm(Json(detail::without_numbers(detail::loose_text(query), false)));
    std::vector<std::string> out;
    if (q.empty() || limit <= 0)
        return out;

    struct Scored
    {
        int score;
        std::size_t length;
        const std::string* label;
    };
    std::vector<Scored> scored;
    const auto& terms = flame_terms();
    for (std::size_t i = 0; i < FLAME_OPTION_DEFS.size(); ++i) {
        const auto& t = terms[i];
        const bool exact = std::find(t.begin(), t.end(), q) != t.end();
        const bool loose = std::any_of(t.begin(), t.end(), [&](const std::string& term) { return loosely(q, term); });
        if (exact || loose) {
            const auto& label = FLAME_OPTION_DEFS[i].label;
            scored.push_back({exact ? 0 : 1, py::cp_len(label), &label});
        }
    }
    // Exact matches first, then shorter labels by code points; the label itself settles ties.
    std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return std::tie(a.score, a.length, *a.label) < std::tie(b.score, b.length, *b.label);
    });
    for (const auto& s : scored) {
        // Repeated labels are skipped before the limit is checked, so they use up none of it.
        if (std::find(out.begin(), out.end(), *s.label) == out.end())
            out.push_back(*s.label);
        if (out.size() >= std::size_t(limit))
            break;
    }
    return out;
}

const FlameOptionDef* FlameCatalog::resolve(const Json& value) const
{
    const std::string q = _norm(value);
    if (q.empty())
        return nullptr;
    const auto& terms = flame_terms();
    const FlameOptionDef* loose = nullptr;
    int loose_count = 0;
    for (std::size_t i = 0; i < FLAME_OPTION_DEFS.size(); ++i) {
        const auto& t = terms[i];
        // An exact term wins at once, even after several loose matches; among equals, the earlier
        // definition is taken.
        if (std::find(t.begin(), t.end(), q) != t.end())
            return &FLAME_OPTION_DEFS[i];
        if (std::any_of(t.begin(), t.end(), [&](const std::string& term) { return loosely(q, term); })) {
            loose = &FLAME_OPTION_DEFS[i];
            ++loose_count;
        }
    }
    // Two loosely matching definitions give null, not the first one.
    return loose_count == 1 ? loose : nullptr;
}

} // namespace kelvarn::core::equipment_engine
