// Completeness of the basic, hexamatrix and hexamatrix-stat payloads.

#include "kelvarn/core/search_payloads/search_payloads.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "kelvarn/base/py.h"

namespace kelvarn::core::search_payloads {

namespace {

// Null means the name is absent; a field holding JSON null still gives a pointer, and callers that
// care must test for it.
const Json* member(const Json& map, std::string_view name)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &*it;
}

bool is_text(const Json* value, std::string_view text)
{
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// Present, and neither null, "" nor "미적용".
bool chosen(const Json* value)
{
    return value != nullptr && !value->is_null() && !is_text(value, "") && !is_text(value, "미적용");
}

// Text form for the token and date tests: texts, integers and the words True/False; nothing else.
std::optional<std::string> token_text(const Json& value)
{
    // Floats, nulls, arrays and objects have no token form, so 1 can be a token but 1.0 cannot.
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return py::str(value);
    if (value.is_boolean())
        return value.get<bool>() ? "True" : "False";
    return std::nullopt;
}

// Texts are casefolded before the lookup, so entries must be written in folded form; "True" from a
// boolean is found as "true".
const std::set<std::string, std::less<>> kAccessTokens = {"0",   "1",   "true", "false",  "y",    "n",
                                                          "yes", "no",  "활성", "비활성", "적용", "미적용",
                                                          "on",  "off", "완료", "미완료"};

// "0" and "1" are left out because the only caller, liberation_readable, already takes them
// through its digit test.
bool is_token(const std::string& folded)
{
    return folded != "0" && folded != "1" && kAccessTokens.count(folded) > 0;
}

// Four digits, then "-" or the end.
bool starts_with_year(const Json& value)
{
    const auto text = token_text(value);
    if (!text)
        return false;
    // Counted in characters, not bytes, so the index test below holds for non-ASCII text as well.
    const std::u32string s = py::to_u32(py::strip(*text));
    if (s.size() < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!py::is_decimal(s[i]))
            return false;
    }
    // "2024-01-02" and the number 2024 pass; "20240102" fails because its fifth character is a
    // digit. The length test comes first so that s[4] exists when it is read.
    return s.size() == 4 || s[4] == U'-';
}

// Surrounding blanks and letter case do not matter: " Y " is read as "y" and passes, while "2" is
// not in the table and fails.
bool access_readable(const Json& value)
{
    const auto text = token_text(value);
    return text && kAccessTokens.count(py::casefold(py::strip(*text))) > 0;
}

// Wider than access_readable: any run of digits passes, so "2" is readable here, as are the word
// tokens.
bool liberation_readable(const Json& value)
{
    const auto text = token_text(value);
    if (!text)
        return false;
    const std::string folded = py::casefold(py::strip(*text));
    return py::is_decimal(folded) || is_token(folded);
}

// int(value) is not negative; booleans are no level.
bool level_readable(const Json& value)
{
    if (value.is_boolean())
        return false;
    // Taken before any conversion, so an unsigned number passes whatever its size.
    if (value.is_number_unsigned())
        return true;
    if (value.is_number_float()) {
        const double x = value.get<double>();
        // Truncation goes toward zero, so -0.5 becomes 0 and passes while -1.0 fails. Infinities
        // and NaN have no integer value and are refused first.
        return std::isfinite(x) && std::trunc(x) >= 0;
    }
    if (!value.is_number_integer() && !value.is_string())
        return false;
    const auto n = py::to_int(value);
    return n && *n >= 0;
}

// The value must be a text; a number is refused, and so is a text of blanks alone.
bool nonblank_text(const Json& value)
{
    return value.is_string() && !py::strip(value.get_ref<const std::string&>()).empty();
}

// A JSON integer, or a text that int() reads and writes back unchanged ("030", "+5", "5.0" are not).
std::optional<std::int64_t> strict_int(const Json& value)
{
    // is_number_integer is true for unsigned numbers as well, so they are kept out here and
    // handled below, where they may exceed the signed range.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // Clamped to the largest signed value; a plain cast would turn a huge number negative
        // instead of leaving it above a caller's upper bound.
        return u > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(u);
    }
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    const auto n = py::parse_int(text);
    if (!n || std::to_string(*n) != text)
        return std::nullopt;
    return n;
}

// Both bounds are included. `out` is written only on success, so a caller must not read it after
// false.
bool strict_in_range(const Json* value, std::int64_t low, std::int64_t high, std::int64_t* out = nullptr)
{
    if (value == nullptr)
        return false;
    const auto n = strict_int(*value);
    if (!n || *n < low || *n > high)
        return false;
    if (out != nullptr)
        *out = *n;
    return true;
}

// The grade must equal the sum of the three levels: 5, 3 and 2 need a grade of 10. Levels must be
// strict integers, while the grade goes through the looser to_int.
bool stat_row_complete(const Json& row)
{
    if (!row.is_object())
        return false;
    std::int64_t sum = 0;
    for (const char* name : {"main_stat_level", "sub_stat_level_1", "sub_stat_level_2"}) {
        std::int64_t level = 0;
        if (!strict_in_range(member(row, name), 0, 10, &level))
            return false;
        sum += level;
    }
    const Json* grade = member(row, "stat_grade");
    if (grade == nullptr)
        return false;
    const auto g = py::to_int(*grade);
    // The cap of 20 is tighter than the levels alone allow: 10, 6 and 5 add up to 21 and fail even
    // with a matching grade.
    return g && *g == sum && *g >= 0 && *g <= 20;
}

} // namespace

// Checks only what the configuration asks for, plus the identity fields on request; with nothing
// asked, any object is complete. The guild name needs only to be present, so a null passes for a
// character without one.
bool basic_complete(const Json& payload, const Json& cfg, bool verify_identity)
{
    if (!payload.is_object())
        return false;
    const Json* guild = member(cfg, "guild");
    const Json* create_year = member(cfg, "create_year");
    const bool need_guild = guild != nullptr && py::truthy(*guild);
    const bool need_date = create_year != nullptr && py::truthy(*create_year);
    const bool need_access = chosen(member(cfg, "access"));
    const bool need_liberation = chosen(member(cfg, "liberation"));

    std::vector<std::string_view> required;
    if (need_guild)
        required.push_back("character_guild_name");
    if (need_date)
        required.push_back("character_date_create");
    if (need_access)
        required.push_back("access_flag");
    if (need_liberation)
        required.push_back("liberation_quest_clear");
    if (verify_identity)
        required.insert(required.end(), {"character_name", "character_level", "character_class", "world_name"});
    // Presence is settled for all required names first, because the at() calls below throw on a
    // missing key.
    for (std::string_view name : required) {
        if (!payload.contains(name))
            return false;
    }

    if (need_date && !starts_with_year(payload.at("character_date_create")))
        return false;
    if (need_access && !access_readable(payload.at("access_flag")))
        return false;
    if (need_liberation && !liberation_readable(payload.at("liberation_quest_clear")))
        return false;
    if (verify_identity) {
        if (!level_readable(payload.at("character_level")))
            return false;
        for (const char* name : {"character_name", "character_class", "world_name"}) {
            if (!nonblank_text(payload.at(name)))
                return false;
        }
    }
    return true;
}

// An empty array is complete; a missing or non-array field is not. One bad row makes the whole
// payload incomplete.
bool hexa_complete(const Json& payload)
{
    const Json* cores = member(payload, "character_hexa_core_equipment");
    if (cores == nullptr || !cores->is_array())
        return false;
    // A handful of rows: a linear table keeps Json's own equality for the (type, name) pairs.
    std::vector<std::pair<std::pair<Json, Json>, std::int64_t>> seen;
    for (const Json& row : *cores) {
        if (!row.is_object())
            return false;
        const Json* name = member(row, "hexa_core_name");
        const Json* type = member(row, "hexa_core_type");
        if (name == nullptr || !py::truthy(*name) || type == nullptr || !py::truthy(*type))
            return false;
        std::int64_t level = 0;
        if (!strict_in_range(member(row, "hexa_core_level"), 0, 30, &level))
            return false;
        bool known = false;
        for (const auto& [core, seen_level] : seen) {
            // Repeated rows for a core must agree: levels 30 and 30 pass, 30 and 29 fail.
            if (core.first == *type && core.second == *name) {
                if (seen_level != level)
                    return false;
                known = true;
                break;
            }
        }
        // Each pair is stored once, which is why the search above may stop at its first match.
        if (!known)
            seen.push_back({{*type, *name}, level});
    }
    return true;
}

// All three lists must be present as arrays, though each may be empty.
bool hexa_stat_complete(const Json& payload)
{
    static const char* const lists[] = {"character_hexa_stat_core", "character_hexa_stat_core_2",
                                        "character_hexa_stat_core_3"};
    for (const char* name : lists) {
        const Json* list = member(payload, name);
        if (list == nullptr || !list->is_array())
            return false;
    }
    // The loop above has shown that each name exists and holds an array, so at() cannot throw
    // here.
    for (const char* name : lists) {
        for (const Json& row : payload.at(name)) {
            if (!stat_row_complete(row))
                return false;
        }
    }
    return true;
}

} // namespace kelvarn::core::search_payloads
