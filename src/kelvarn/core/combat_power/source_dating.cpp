// Dating of the option sources that lapse and of the Xenon symbols against XENON_PATCH.

#include "kelvarn/core/combat_power/option_dating.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/audit_internal.h"
#include "kelvarn/core/combat_power/dating_tables.h"
#include "kelvarn/core/combat_power/payload_reading.h"

namespace kelvarn::core::combat_power {

using reading::as_list;
using reading::as_map;
using reading::field;

namespace {

// The view's raw entry under the key, null when absent (as field() reads a plain set).
const Json& view_entry(const PayloadView& data, std::string_view key)
{
    const Json* entry = data.entry(key);
    return entry == nullptr ? reading::absent() : *entry;
}

// The "excluded_values" of an option text: the non-zero parsed fields, as decimal text.
Json nonzero_fields(const Json& text, bool include_hp)
{
    // Zero fields are dropped, so an empty map tells the caller that the text carries no stat.
    Json fields = Json::object();
    for (const auto& [name, value] : parse_options(text, include_hp))
        if (!value.is_zero())
            fields[std::string(name)] = value.str();
    return fields;
}

// One line per option: type, one space, value; a missing key reads as the empty text.
std::string cash_option_text(const Json& row)
{
    // A key that is present but null is not missing: it goes through py::str and reads None.
    const auto part = [](const Json& entry, std::string_view key) {
        const Json& value = as_map(entry);
        const auto it = value.find(key);
        return it == value.end() ? std::string() : py::str(*it);
    };
    std::string text;
    bool first = true;
    for (const Json& entry : as_list(field(row, "cash_item_option"))) {
        if (!first)
            text += '\n';
        first = false;
        text += part(entry, "option_type");
        text += ' ';
        text += part(entry, "option_value");
    }
    return text;
}

// Borrows its row, which must outlive the dating call; the flag selects the text, the name key and
// the kind.
struct OptionSource
{
    bool title; // the title's option text is its description; a cash item's is built from its options
    const Json* row;
};

// Records a source only when it is not active and carries a stat. An expired one goes to
// expired_options; one that cannot be dated goes to invalid_options and also adds a blocker.
void date_option_source(const OptionSource& source, Moment observed_at, bool include_hp, Json& result)
{
    const Json& row = *source.row;
    const Json& expiry = field(row, "date_option_expire");
    const ExpiryState state = _expiry_state(expiry, observed_at);
    if (state == ExpiryState::Active)
        return;
    const Json text = source.title ? field(row, "title_description") : Json(cash_option_text(row));
    Json values = nonzero_fields(text, include_hp);
    // Without a non-zero stat there is nothing to exclude, so even an undatable source adds no
    // blocker.
    if (values.empty())
        return;
    const std::string_view kind = source.title ? TITLE_KIND : CASH_KIND;
    const Json& name = field(row, source.title ? "title_name" : "cash_item_name");
    result[state == ExpiryState::Expired ? "expired_options" : "invalid_options"].push_back(Json{
        {"kind", kind},
        {"name", name},
        {"date_option_expire", expiry},
        {"excluded_values", std::move(values)},
    });
    if (state == ExpiryState::Unknown) {
        std::string blocker(kind);
        blocker += UNDATABLE_OPTION_MIDDLE;
        blocker += py::truthy(name) ? py::str(name) : std::string(UNNAMED_SOURCE);
        result["blockers"].push_back(std::move(blocker));
    }
}

bool effect_carries_stat(const Json& effect, bool include_hp)
{
    const Json& name = field(effect, "name");
    const std::string text = py::truthy(name) ? py::str(name) : std::string();
    // Checked before parsing, so a text that contains the excluded effect carries no stat even if
    // it holds figures.
    if (text.find(ARTIFACT_EXCLUDED_EFFECT) != std::string::npos)
        return false;
    for (const auto& entry : parse_options(text, include_hp))
        if (!entry.second.is_zero())
            return true;
    return false;
}

// Lists each expired crystal, and warns when all of them have expired while an effect still
// carries a stat. An undatable crystal is not listed and adds no blocker here; it only prevents
// that warning.
void date_artifact(const Json& artifact, Moment observed_at, bool include_hp, Json& result)
{
    // Without crystals all_expired stays true, so this flag keeps an empty list from passing as
    // fully expired.
    bool seen = false;
    bool all_expired = true;
    for (const Json& crystal : as_list(field(artifact, "union_artifact_crystal"))) {
        seen = true;
        const Json& expiry = field(crystal, "date_expire");
        // A missing or empty date counts as unknown here and never reaches _expiry_state.
        const ExpiryState state = py::truthy(expiry) ? _expiry_state(expiry, observed_at) : ExpiryState::Unknown;
        if (state != ExpiryState::Expired) {
            all_expired = false;
            continue;
        }
        result["expired_artifacts"].push_back(Json{
            {"name", field(crystal, "name")},
            {"date_expire", expiry},
            {"level", field(crystal, "level")},
            {"options", Json::array({field(crystal, "crystal_option_name_1"), field(crystal, "crystal_option_name_2"),
                                     field(crystal, "crystal_option_name_3")})},
        });
    }
    if (!seen || !all_expired)
        return;
    for (const Json& effect : as_list(field(artifact, "union_artifact_effect")))
        if (effect_carries_stat(effect, include_hp)) {
            result["warnings"].push_back(ARTIFACT_ALL_LAPSED_WARNING);
            // The first effect with a stat settles it; going on could repeat the same warning.
            return;
        }
}

// int() of a symbol figure: no value for a missing or unconvertible one.
std::optional<std::int64_t> symbol_int(const Json& row, std::string_view key)
{
    return py::to_int(field(row, key));
}

// The range test must run on the wide value, as the cast alone would silently keep only the low 64
// bits.
std::optional<std::int64_t> fit64(__int128 value)
{
    if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// The row of one symbol, or no value for a row that is skipped.
std::optional<Json> xenon_row(const XenonSymbolKind& kind, const Json& row)
{
    const std::optional<std::int64_t> level = symbol_int(row, "symbol_level");
    const std::optional<std::int64_t> force = symbol_int(row, "symbol_force");
    std::int64_t actual[3] = {};
    // The lowered stat name forms the key, so a stat STR would be read from symbol_str. One
    // unreadable stat skips the whole row. XENON_STATS must not outgrow the three slots of actual.
    for (std::size_t i = 0; i < XENON_STATS.size(); ++i) {
        const std::optional<std::int64_t> value = symbol_int(row, "symbol_" + py::lower(XENON_STATS[i]));
        if (!value)
            return std::nullopt;
        actual[i] = *value;
    }
    if (!level || !force)
        return std::nullopt;
    // The figures were read, so the row is a map.
    const auto name_it = row.find("symbol_name");
    if (name_it == row.end() || !py::str(*name_it).starts_with(kind.name_prefix))
        return std::nullopt;
    const Json& name = *name_it;
    // The force must agree with the level: with a force_base of 20, level 5 needs 70. The 128-bit
    // sum keeps an absurd level from overflowing.
    if (*level < 1 || __int128{kind.force_base} + __int128{10} * *level != *force)
        return std::nullopt;
    // Only absurd levels leave 64 bits; such a row cannot be recorded and is skipped.
    const __int128 pre_wide = __int128{kind.base} + __int128{kind.increment} * (*level - 1);
    const std::optional<std::int64_t> pre = fit64(pre_wide);
    // Multiplied before dividing, which loses less to rounding: 100 gives 1100 / 8 = 137, while
    // 100 / 8 * 11 would give 132.
    const std::optional<std::int64_t> post = fit64(pre_wide * 11 / 8);
    if (!pre || !post)
        return std::nullopt;

    const auto all_equal = [&](std::int64_t expected) {
        return actual[0] == expected && actual[1] == expected && actual[2] == expected;
    };
    // The pre-patch figure is tested first, so it wins when both agree, as for 2, where 22 / 8 is
    // 2 again. Stats that differ from each other give unknown, yet the row is still recorded.
    const char* state = all_equal(*pre) ? "pre_patch" : all_equal(*post) ? "current" : "unknown";
    Json stats = Json::object();
    for (std::size_t i = 0; i < XENON_STATS.size(); ++i)
        stats[std::string(XENON_STATS[i])] = actual[i];
    return Json{
        {"name", name},
        {"level", *level},
        {"actual", std::move(stats)},
        {"pre_patch_per_stat", *pre},
        {"current_per_stat", *post},
        {"state", state},
    };
}

// `payload(key)` is the set's raw entry under the key, null when absent.
template <typename Payload>
SourceDatingResult option_source_dates(const Payload& payload, Moment observed_at, bool include_hp)
{
    // Every list exists from the start, so it is present even when empty and the later lookups by
    // key insert nothing. symbol_rows stays empty here.
    Json result = {
        {"symbol_rows", Json::array()},       {"expired_options", Json::array()}, {"invalid_options", Json::array()},
        {"expired_artifacts", Json::array()}, {"warnings", Json::array()},        {"blockers", Json::array()},
    };

    const Json& job = field(as_map(payload("character/basic")), "character_class");
    // The view points into the payload's own text; a job that is not text reads as empty.
    const std::string_view job_text = job.is_string() ? std::string_view(job.get_ref<const std::string&>()) : "";
    const Json& cash = as_map(payload("character/cashitem-equipment"));
    CashRows cash_rows = _combat_cash_rows(cash, job_text, observed_at);
    // Moved in before any source is dated, so the cash blockers come first.
    for (std::string& blocker : cash_rows.blockers)
        result["blockers"].push_back(std::move(blocker));

    const Json& title = as_map(field(as_map(payload("character/item-equipment")), "title"));
    date_option_source({true, &title}, observed_at, include_hp, result);
    for (const Json* row : cash_rows.rows)
        date_option_source({false, row}, observed_at, include_hp, result);

    date_artifact(as_map(payload("user/union-artifact")), observed_at, include_hp, result);

    // This reference stays valid because looking up blockers finds an existing key; an insertion
    // could move the entries. Copying last lets every blocker appear as a warning too, after the
    // artifact warning.
    Json& warnings = result["warnings"];
    for (const Json& blocker : result["blockers"])
        warnings.push_back(blocker);
    return result;
}

// Before the patch nothing is examined and the lists stay empty; a reading at the very moment of
// the patch is examined. Rows follow the order of XENON_SYMBOL_KINDS and, within a kind, that of
// the payload.
template <typename Payload> SourceDatingResult xenon_source_dates(const Payload& payload, Moment observed_at)
{
    Json result = {{"symbol_rows", Json::array()}, {"expired_options", Json::array()}, {"warnings", Json::array()}};
    if (observed_at < XENON_PATCH)
        return result;

    const Json& symbols = as_map(payload("character/symbol-equipment"));
    Json& rows = result["symbol_rows"];
    std::int64_t pre_patch = 0;
    for (const XenonSymbolKind& kind : XENON_SYMBOL_KINDS)
        for (const Json& row : as_list(field(symbols, kind.list_key)))
            if (std::optional<Json> dated = xenon_row(kind, row)) {
                if ((*dated)["state"] == "pre_patch")
                    ++pre_patch;
                rows.push_back(std::move(*dated));
            }
    // One warning carries the count: three pre_patch rows give a single text with 3 in it. Rows in
    // state unknown are not counted.
    if (pre_patch > 0)
        result["warnings"].push_back(std::string(XENON_WARNING_HEAD) + std::to_string(pre_patch) +
                                     std::string(XENON_WARNING_TAIL));
    return result;
}

} // namespace

SourceDatingResult _option_source_dates(const Json& data, Moment observed_at, bool include_hp)
{
    // The return type is spelled out because the lambda would otherwise deduce Json and return a
    // copy, leaving the references taken in option_source_dates dangling.
    return option_source_dates([&data](std::string_view key) -> const Json& { return field(data, key); }, observed_at,
                               include_hp);
}

// Differs from the overload above only in the lookup, so both forms of the payload are dated by
// the same steps.
SourceDatingResult _option_source_dates(const PayloadView& data, Moment observed_at, bool include_hp)
{
    return option_source_dates([&data](std::string_view key) -> const Json& { return view_entry(data, key); },
                               observed_at, include_hp);
}

SourceDatingResult _xenon_source_dates(const Json& data, Moment observed_at)
{
    // The lambda must return a reference here too, since xenon_source_dates keeps one to the
    // symbol map while it walks the rows.
    return xenon_source_dates([&data](std::string_view key) -> const Json& { return field(data, key); }, observed_at);
}

SourceDatingResult _xenon_source_dates(const PayloadView& data, Moment observed_at)
{
    return xenon_source_dates([&data](std::string_view key) -> const Json& { return view_entry(data, key); },
                              observed_at);
}

} // namespace kelvarn::core::combat_power
