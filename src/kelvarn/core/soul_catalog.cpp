/*
 * Reduces soul texts from configuration and item JSON to one comparable form, tests an item's
 * potential lines against a search, and keeps the texts offered as suggestions. soul_text feeds
 * both soul_key and soul_name, so matching and learning share the same trimming. The constructor
 * makes a set for each key in both maps before it reads the two files, and the later lookups that
 * dereference a find result rely on that. observe puts new texts into both maps and raises the
 * dirty flag; save writes the learned map alone and lowers it.
 */
#include "kelvarn/core/soul_catalog.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::soul_catalog {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view APPLIED = "적용";
constexpr std::string_view NO_POTENTIAL = "잠재없음";
constexpr std::string_view NOT_APPLIED = "미적용";
constexpr std::string_view ORDERED = "순서까지 일치";
constexpr std::string_view GREAT_PREFIX = "위대한 ";
constexpr std::array<std::string_view, 3> LINE_KEYS = {"soul_potential_option_1", "soul_potential_option_2",
                                                       "soul_potential_option_3"};

std::string without_spaces(std::string_view text)
{
    // Tested by code point, since a Unicode space can take several UTF-8 bytes.
    std::u32string kept;
    for (char32_t cp : py::to_u32(text))
        if (!py::is_space(cp))
            kept.push_back(cp);
    return py::from_u32(kept);
}

} // namespace

std::string soul_text(const Json& value)
{
    if (!py::truthy(value))
        return {};
    if (value.is_string())
        return py::strip(value.get_ref<const std::string&>());
    return py::strip(py::str(value));
}

std::string soul_key(const Json& value)
{
    // NFKC comes first so that full-width letters are plain before folding: "ＳＴＲ : +10" and
    // "str:+10" both become "str:+10".
    return py::casefold(without_spaces(py::nfkc(soul_text(value))));
}

std::string soul_name(const Json& value)
{
    std::string text = soul_text(value);
    // A byte comparison is enough, as a UTF-8 suffix match can only begin at a character boundary.
    // A text that is nothing but the suffix becomes empty.
    if (text.size() >= APPLIED.size() && text.compare(text.size() - APPLIED.size(), APPLIED.size(), APPLIED) == 0)
        text = py::rstrip(std::string_view(text).substr(0, text.size() - APPLIED.size()));
    return py::strip(text);
}

bool soul_potential_matches(const Json& item, const Json& cfg)
{
    const std::string grade = soul_text(json::member(cfg, "soul_potential_grade"));
    const std::string actual_grade = soul_text(json::member(item, "soul_potential_grade"));
    std::array<std::string, 3> actual;
    for (std::size_t i = 0; i < LINE_KEYS.size(); ++i)
        actual[i] = soul_key(json::member(item, LINE_KEYS[i]));
    const Json& conditions = json::member(cfg, "soul_potential_conditions");
    const bool has_conditions = py::truthy(conditions);

    // This grade asks for an item with no grade and three blank lines; together with conditions it
    // can never be met.
    if (grade == NO_POTENTIAL)
        return actual_grade.empty() && std::all_of(actual.begin(), actual.end(), [](auto& k) { return k.empty(); }) &&
               !has_conditions;
    // A blank grade and NOT_APPLIED both leave the item's grade unchecked, but the conditions
    // below still count.
    if (!grade.empty() && grade != NOT_APPLIED && soul_key(Json(grade)) != soul_key(Json(actual_grade)))
        return false;
    if (!has_conditions)
        return true;
    if (!conditions.is_array())
        return false; // conditions of an unknown form cannot be met

    if (json::member(cfg, "soul_potential_order") == ORDERED) {
        for (const Json& condition : conditions) {
            const Json& line = json::member(condition, "line");
            if (!line.is_number_integer())
                return false;
            const auto position = line.get<std::int64_t>();
            if (position < 1 || position > 3)
                return false;
            if (actual[std::size_t(position - 1)] != soul_key(json::member(condition, "value")))
                return false;
        }
        return true;
    }

    // Without an order the lines are compared as counts, so a repeated condition needs as many
    // lines. Conditions A, A, B against lines A, B, B fail: A is wanted twice and found once.
    // Blank values ask for nothing.
    std::unordered_map<std::string, int> wanted;
    for (const Json& condition : conditions) {
        const Json& value = json::member(condition, "value");
        if (!soul_text(value).empty())
            ++wanted[soul_key(value)];
    }
    for (const auto& [key, count] : wanted)
        if (std::count(actual.begin(), actual.end(), key) < count)
            return false;
    return true;
}

SoulCatalog::SoulCatalog(const fs::path& seed_path, fs::path user_path_) : user_path(std::move(user_path_))
{
    for (std::string_view key : KEYS) {
        // The subscript alone creates the empty set, so a key has one even when neither file
        // supplies texts.
        values[std::string(key)];
        learned[std::string(key)];
    }
    read_file(seed_path, false);
    read_file(user_path, true);
}

void SoulCatalog::read_file(const fs::path& path, bool user_file)
{
    Json document;
    try {
        document = json::loads_strict(atomic_file::read_bytes(path));
    } catch (const Error&) {
        return;
    } catch (const fs::filesystem_error&) {
        return;
    }
    if (!document.is_object())
        return;
    for (std::string_view key : KEYS) {
        const Json& list = json::member(document, key);
        if (!list.is_array())
            continue; // a missing key is an empty list
        for (const Json& element : list) {
            if (!element.is_string())
                continue;
            const std::string& raw = element.get_ref<const std::string&>();
            // The limit counts code points, so 200 Hangul syllables pass although they take 600
            // bytes.
            if (py::strip(raw).empty() || py::cp_len(raw) > MAX_TEXT_LENGTH)
                continue;
            // Names get the same cleaning as in observe; otherwise a listed name would be learned
            // again under its other spelling.
            std::string text = key == "names" ? soul_name(element) : py::strip(raw);
            values.find(key)->second.insert(text);
            if (user_file)
                learned.find(key)->second.insert(std::move(text));
        }
    }
}

std::vector<std::string> SoulCatalog::suggestions(std::string_view key) const
{
    const auto found = values.find(key);
    if (found == values.end())
        return {};
    std::vector<std::string> great;
    std::vector<std::string> others;
    for (const std::string& text : found->second) // already in code point order
        (text.starts_with(GREAT_PREFIX) ? great : others).push_back(text);
    great.insert(great.end(), others.begin(), others.end());
    return great;
}

bool SoulCatalog::observe(const Json& item)
{
    bool changed = false;
    auto learn = [&](std::string_view key, std::string text) {
        if (text.empty() || py::cp_len(text) > MAX_TEXT_LENGTH)
            return;
        // A text already known, shipped or learned, stops here, so seeing a shipped text in a
        // result does not mark the catalog as unsaved.
        if (!values.find(key)->second.insert(text).second)
            return;
        learned.find(key)->second.insert(std::move(text));
        dirty = true;
        changed = true;
    };
    learn("names", soul_name(json::member(item, "soul_name")));
    learn("options", soul_text(json::member(item, "soul_option")));
    for (std::string_view line : LINE_KEYS)
        learn("potentials", soul_text(json::member(item, line)));
    return changed;
}

void SoulCatalog::save()
{
    if (!dirty)
        return;
    Json document = Json::object();
    document["version"] = 1;
    for (std::string_view key : KEYS) {
        Json texts = Json::array();
        // Writing `values` instead would copy the shipped list into the user file.
        for (const std::string& text : learned.find(key)->second)
            texts.push_back(text);
        document[std::string(key)] = std::move(texts);
    }
    atomic_file::save("소울 목록을 저장하지 못했습니다", user_path,
                      atomic_file::platform_text(json::dumps_indent2(document)), atomic_file::Namer::program);
    dirty = false;
}

} // namespace kelvarn::core::soul_catalog
