/*
 * Turns the HEXA cores of a character payload into groups, a map from core type to entries with a
 * name, linked skills and perhaps an icon, and keeps such groups per job in a JSON file.
 * parse_hexa_groups is strict and throws DataError on a malformed payload, while detail::merge
 * skips what it cannot read. detail::attach looks up icons in skill payloads, and
 * HexaCoreCatalog::update merges new groups into the stored ones and saves. Icon texts must pass
 * _icon_url, which rests on the URL splitter below. Catalogue methods share data without locking,
 * so concurrent callers must serialise access.
 */
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::hexa_catalog {

namespace fs = std::filesystem;

namespace {

// Entries of this type get one more candidate name in detail::attach.
constexpr std::string_view ENHANCEMENT_TYPE = "강화 코어";
constexpr std::string_view FULL_WIDTH_SLASH = "\xEF\xBC\x8F"; // U+FF0F

// The text of a value: "" for anything false, else its text form.
std::string text_of(const Json& value)
{
    return py::truthy(value) ? py::str(value) : std::string();
}
std::string trimmed(const Json& value)
{
    return py::strip(text_of(value));
}

// Drops the ASCII space alone. Working byte by byte is sound in UTF-8, where 0x20 never occurs
// inside a longer sequence.
std::string without_blanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out.push_back(c);
    return out;
}

// Tries the text as written first, then with its spaces removed, so an exact alias wins over a
// compacted one. A text that matches neither way is kept, spaces included, as a type of its own;
// an empty one becomes OTHER_CORE_TYPE.
std::string normalize_type_text(const std::string& raw)
{
    for (const auto& [written, canonical] : _TYPE_ALIASES)
        if (written == raw)
            return std::string(canonical);
    const std::string compact = without_blanks(raw);
    for (const auto& [written, canonical] : _TYPE_ALIASES)
        if (written == compact)
            return std::string(canonical);
    return raw.empty() ? std::string(OTHER_CORE_TYPE) : raw;
}

// --- URL splitting as urllib.parse.urlsplit does it, as far as the scheme and netloc go ---

// Dotted IPv4 as inet_pton(AF_INET) reads it: four decimal parts of 0-255 without leading zeros.
bool ipv4_text(std::string_view text)
{
    int parts = 0;
    int value = 0;
    bool digit_seen = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // A digit after a part that is still 0 means a leading zero: "0" passes, "01" does
            // not.
            if (digit_seen && value == 0)
                return false;
            value = value * 10 + (c - '0');
            // Checked after every digit, so value never grows past 2559 and cannot overflow.
            if (value > 255)
                return false;
            if (!digit_seen) {
                if (++parts > 4)
                    return false;
                digit_seen = true;
            }
        } else if (c == '.' && digit_seen) {
            // A dot after the fourth part would begin a fifth, which also refuses "1.2.3.4.".
            if (parts == 4)
                return false;
            value = 0;
            digit_seen = false;
        } else {
            return false;
        }
    }
    return parts == 4 && digit_seen;
}

// An IPv6 address as inet_pton(AF_INET6) reads it, the same on every system (Windows' parser differs):
// up to eight groups of one to four hex digits, one "::" for a run of zero groups, and a dotted IPv4
// address in place of the last two groups. Reading stops at a NUL, as the C call's does.
bool ipv6_text(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    constexpr int kBytes = 16;
    int bytes = 0;           // written so far
    bool compressed = false; // "::" seen
    std::size_t at = 0;
    if (text.empty())
        return false;
    if (text[0] == ':') {
        if (text.size() < 2 || text[1] != ':')
            return false;
        // Skips just the first colon of a leading "::". The loop then meets the second with no
        // digits pending and records the compression: "::1" ends with 2 bytes and compressed set.
        at = 1;
    }
    std::size_t group_start = at;
    int digits = 0;
    unsigned value = 0;
    while (at < text.size()) {
        const char c = text[at++];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit >= 0) {
            if (digits == 4)
                return false;
            value = value << 4 | unsigned(digit);
            ++digits;
            continue;
        }
        if (c == ':') {
            // Remembered because an IPv4 tail is noticed only at its first dot, when its leading
            // digits have already been read as hex; ipv4_text must reread them from here.
            group_start = at;
            // A colon with no digits before it is the second of a "::"; a second such run would
            // leave the lengths ambiguous.
            if (digits == 0) {
                if (compressed)
                    return false;
                compressed = true;
                continue;
            }
            // A single colon may not end the address: "1:" is refused, while "1::" ends in the
            // branch above.
            if (at == text.size() || bytes + 2 > kBytes)
                return false;
            bytes += 2;
            digits = 0;
            value = 0;
            continue;
        }
        if (c == '.' && bytes + 4 <= kBytes && ipv4_text(text.substr(group_start))) {
            bytes += 4;
            digits = 0;
            break;
        }
        return false;
    }
    if (digits > 0) {
        if (bytes + 2 > kBytes)
            return false;
        bytes += 2;
    }
    // "::" has to stand for at least one zero group, so a compressed address must fall short of 16
    // bytes; without it all 16 must be written.
    if (compressed)
        return bytes != kBytes;
    return bytes == kBytes;
}

// Splits off a zone after "%": "fe80::1%eth0" is checked as "fe80::1". An empty zone or a second
// "%" is refused.
bool valid_ipv6(const std::string& text)
{
    std::string address = text;
    if (const auto percent = text.find('%'); percent != std::string::npos) {
        const std::string scope = text.substr(percent + 1);
        if (scope.empty() || scope.find('%') != std::string::npos)
            return false;
        address = text.substr(0, percent);
    }
    return ipv6_text(address);
}

// Accepts the "v" form, such as "v1.a", or an IPv6 address. A host starting with "v" is judged by
// the first form alone.
bool valid_bracketed_host(const std::string& host)
{
    if (!host.empty() && host[0] == 'v') {
        // \Av[a-fA-F0-9]+\..+\Z
        std::size_t i = 1;
        while (i < host.size() && std::isxdigit(static_cast<unsigned char>(host[i])))
            ++i;
        return i > 1 && i < host.size() && host[i] == '.' && i + 1 < host.size() &&
               host.find('\n', i + 1) == std::string::npos;
    }
    // An IPv4 address in brackets is refused too; an IPv6 reading already refuses it.
    return valid_ipv6(host);
}

// For "user@[::1]:443" the part after the last "@" is taken, "::1" is checked as the host and
// ":443" is accepted after the bracket. Text before "[" or anything but a colon after "]" is
// refused. When the brackets stand in the user part alone, the plain host goes to
// valid_bracketed_host.
bool valid_bracketed_netloc(const std::string& netloc)
{
    const auto at = netloc.rfind('@');
    const std::string host_port = at == std::string::npos ? netloc : netloc.substr(at + 1);
    const auto open = host_port.find('[');
    std::string host;
    if (open != std::string::npos) {
        if (open != 0)
            return false;
        const std::string bracketed = host_port.substr(open + 1);
        const auto close = bracketed.find(']');
        host = bracketed.substr(0, close);
        const std::string port = close == std::string::npos ? std::string() : bracketed.substr(close + 1);
        if (!port.empty() && port[0] != ':')
            return false;
    } else {
        host = host_port.substr(0, host_port.find(':'));
    }
    return valid_bracketed_host(host);
}

// Compatibility normalisation can produce a delimiter from a single character: "℀" becomes "a/c",
// which would move the end of the host. Such a netloc is refused. Delimiters already written are
// removed first, so that an ordinary port colon does not count.
bool valid_nfkc_netloc(const std::string& netloc)
{
    const bool ascii = std::all_of(netloc.begin(), netloc.end(), [](char c) { return (c & 0x80) == 0; });
    if (netloc.empty() || ascii)
        return true;
    std::string n;
    for (char c : netloc)
        if (c != '@' && c != ':' && c != '#' && c != '?')
            n.push_back(c);
    const std::string normalized = py::nfkc(n);
    if (normalized == n)
        return true;
    return normalized.find_first_of("/?#@:") == std::string::npos;
}

struct SplitUrl
{
    std::string scheme;
    std::string netloc;
};

// No value where urlsplit raises ValueError.
std::optional<SplitUrl> urlsplit(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && static_cast<unsigned char>(text[start]) <= 0x20)
        ++start;
    std::string url;
    // Tabs and line breaks are dropped anywhere in the text, not just at its ends, so they cannot
    // split the scheme or the "//" that the steps below look for.
    for (char c : text.substr(start))
        if (c != '\t' && c != '\r' && c != '\n')
            url.push_back(c);

    SplitUrl result;
    const auto colon = url.find(':');
    // A scheme needs an ASCII letter first and a colon after it. When the test fails, the text
    // stays whole and the scheme empty, which _icon_url refuses.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0])) &&
        (url[0] & 0x80) == 0) {
        const bool scheme_chars = std::all_of(url.begin(), url.begin() + std::ptrdiff_t(colon), [](char c) {
            return (c & 0x80) == 0 && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        });
        if (scheme_chars) {
            result.scheme = py::lower(url.substr(0, colon));
            url = url.substr(colon + 1);
        }
    }
    if (url.compare(0, 2, "//") == 0) {
        // The search starts past the "//" itself. "//a.b/c.png" gives the netloc "a.b"; with no
        // delimiter the netloc runs to the end.
        const auto end = url.find_first_of("/?#", 2);
        result.netloc = url.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        const bool open = result.netloc.find('[') != std::string::npos;
        const bool close = result.netloc.find(']') != std::string::npos;
        if (open != close)
            return std::nullopt;
        if (open && !valid_bracketed_netloc(result.netloc))
            return std::nullopt;
    }
    if (!valid_nfkc_netloc(result.netloc))
        return std::nullopt;
    return result;
}

// --- merging ---

struct ItemFields
{
    std::string name;
    Json linked = Json::array();
    std::string icon;
    std::string icon_skill;
};

// A plain text is an entry with just a name. No value means the item has the wrong kind; an empty
// name is still returned and left for detail::merge to skip.
std::optional<ItemFields> read_item(const Json& item)
{
    ItemFields fields;
    if (item.is_string()) {
        fields.name = py::strip(item.get_ref<const std::string&>());
        return fields;
    }
    if (!item.is_object() && !item.is_null())
        return std::nullopt; // neither a name nor an entry map
    fields.name = trimmed(json::member(item, "name"));
    if (const Json& linked = json::member(item, "linked_skill"); linked.is_array())
        fields.linked = linked;
    fields.icon = _icon_url(json::member(item, "icon"));
    fields.icon_skill = trimmed(json::member(item, "icon_skill_name"));
    return fields;
}

// The trimmed, non-empty parts of a name split at "/" and "／".
std::vector<std::string> split_names(std::string_view name)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = name.find('/', begin);
        const std::size_t wide = name.find(FULL_WIDTH_SLASH, begin);
        // npos is the largest value, so min picks the nearer separator and yields npos only when
        // neither is left; substr then takes the rest as the last part.
        const std::size_t end = std::min(slash, wide);
        if (std::string part = py::strip(name.substr(begin, end - begin)); !part.empty())
            parts.push_back(std::move(part));
        if (end == std::string_view::npos)
            return parts;
        // The wide slash takes three bytes in UTF-8; stepping over one would leave broken bytes at
        // the start of the next part. "A/B／C" gives A, B and C.
        begin = end + (end == wide ? FULL_WIDTH_SLASH.size() : 1);
    }
}

bool contains(const Json& list, const Json& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Both keys are written together, so a skill name never stays beside an icon from another source.
void set_icon(Json& entry, const std::string& icon, const std::string& skill)
{
    entry["icon"] = icon;
    entry["icon_skill_name"] = skill;
}

// --- the catalog file ---

Json empty_data()
{
    return Json{{"version", HexaCoreCatalog::VERSION}, {"jobs", Json::object()}};
}

std::string iso_utc_seconds(clock::UtcTime moment)
{
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970, where a plain cast would round up and could
    // leave a negative time of day.
    const auto seconds_point = floor<seconds>(moment);
    const auto day = floor<days>(seconds_point);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{seconds_point - day};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d+00:00", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()));
    return buffer;
}

// Microseconds since the epoch of a stored stamp, exact for every year Python can read.
std::optional<std::int64_t> stamp_micros(const Json& entry)
{
    std::string text = trimmed(json::member(entry, "updated_at"));
    if (text.empty())
        return std::nullopt;
    std::string replaced;
    for (char c : text) {
        // A trailing "Z" is rewritten as the numeric offset that iso_utc_seconds writes, so both
        // spellings reach the parser in one form.
        if (c == 'Z')
            replaced += "+00:00";
        else
            replaced.push_back(c);
    }
    const auto parsed = py::fromisoformat(replaced);
    if (!parsed)
        return std::nullopt;
    return parsed->epoch_microseconds(0);
}

} // namespace

std::string normalize_hexa_type(const Json& value)
{
    return normalize_type_text(trimmed(value));
}

std::string _icon_url(const Json& value)
{
    const std::string text = trimmed(value);
    if (text.empty())
        return {};
    const auto split = urlsplit(text);
    if (!split || split->scheme != "https" || split->netloc.empty())
        return {};
    return text;
}

// A null payload or a missing or empty core list means no cores and gives an empty map. A wrong
// shape throws, even for a single core, so the caller never gets a partial result; a core without
// a name is merely skipped.
HexaGroups parse_hexa_groups(const Json& payload)
{
    if (payload.is_null())
        return Json::object();
    if (!payload.is_object())
        throw DataError("HEXA 코어 응답 형식을 확인할 수 없습니다.");
    const Json& cores = json::member(payload, "character_hexa_core_equipment");
    if (!py::truthy(cores))
        return Json::object();
    if (!cores.is_array())
        throw DataError("HEXA 코어 응답 형식을 확인할 수 없습니다.");

    Json raw = Json::object();
    for (const Json& core : cores) {
        if (!core.is_object())
            throw DataError("HEXA 코어 응답 형식을 확인할 수 없습니다.");
        std::string name = trimmed(json::member(core, "hexa_core_name"));
        if (name.empty())
            continue;
        const std::string type = normalize_hexa_type(json::member(core, "hexa_core_type"));
        std::vector<std::string> linked;
        if (const Json& skills = json::member(core, "linked_skill"); skills.is_array()) {
            for (const Json& skill : skills) {
                std::string id = trimmed(json::member(skill, "hexa_skill_id"));
                if (!id.empty() && std::find(linked.begin(), linked.end(), id) == linked.end())
                    linked.push_back(std::move(id));
            }
        }
        // Indexing creates a null for a new type, which becomes a list on first use. Repeated
        // names are left in raw for the merge at the end.
        Json& list = raw[type];
        if (list.is_null())
            list = Json::array();
        list.push_back(Json{{"name", std::move(name)}, {"linked_skill", linked}});
    }
    return merge_hexa_groups(raw);
}

// Sources are read in order. The first entry of a name fixes its position and spelling; later ones
// add linked skills and may replace the icon. Names are matched by case-folded text within one
// normalised type, so "Abc" and "ABC" become a single entry shown as "Abc".
HexaGroups detail::merge(std::span<const Json* const> sources)
{
    // Where each name already stands, so a repeated name finds its entry at once: a damaged file may
    // repeat names by the thousand.
    struct Known
    {
        // An index rather than a pointer, as the list may move its entries when it grows. It stays
        // right because entries are appended and never removed or reordered.
        std::size_t index;                      // in its type's list
        std::unordered_set<std::string> linked; // the texts among its linked skills
    };
    Json result = Json::object();
    std::unordered_map<std::string, std::unordered_map<std::string, Known>> seen;
    for (const Json* source : sources) {
        if (!source || !source->is_object())
            continue;
        for (const auto& [written, entries] : source->items()) {
            const std::string type = normalize_type_text(py::strip(written));
            // The type is created before its entries are checked, so it appears with an empty list
            // even when the source holds something other than a list.
            Json& list = result[type];
            if (list.is_null())
                list = Json::array();
            if (!entries.is_array())
                continue;
            // Keyed by the normalised type: two spellings of a type, in one source or several,
            // share the same names.
            auto& keys = seen[type];
            for (const Json& item : entries) {
                auto fields = read_item(item);
                if (!fields || fields->name.empty())
                    continue;
                std::string key = py::casefold(fields->name);
                if (auto found = keys.find(key); found != keys.end()) {
                    Known& known = found->second;
                    Json& existing = list[known.index];
                    Json& linked = existing["linked_skill"];
                    for (const Json& value : fields->linked) {
                        if (!py::truthy(value))
                            continue;
                        // A text equals only texts; the rare other values are compared one by one.
                        const bool present = value.is_string()
                                                 ? known.linked.contains(value.get_ref<const std::string&>())
                                                 : contains(linked, value);
                        if (present)
                            continue;
                        // The set has to follow the list; without this insert the same text later
                        // in the item would be appended twice.
                        if (value.is_string())
                            known.linked.insert(value.get_ref<const std::string&>());
                        linked.push_back(value);
                    }
                    // An entry without a usable icon leaves the one already held; a usable one
                    // replaces it, so the last source that has an icon wins.
                    if (!fields->icon.empty())
                        set_icon(existing, fields->icon, fields->icon_skill);
                    continue;
                }
                // The size before the append is the index the new entry will get.
                Known known{list.size(), {}};
                Json linked = Json::array();
                for (const Json& value : fields->linked) {
                    if (!py::truthy(value))
                        continue;
                    if (value.is_string())
                        known.linked.insert(value.get_ref<const std::string&>());
                    linked.push_back(value);
                }
                keys.emplace(std::move(key), std::move(known));
                Json entry{{"name", fields->name}, {"linked_skill", std::move(linked)}};
                if (!fields->icon.empty())
                    set_icon(entry, fields->icon, fields->icon_skill);
                list.push_back(std::move(entry));
            }
        }
    }
    return result;
}

// Types in HEXA_TYPE_ORDER come first, then the others sorted by name; types with no entries are
// left out. The items point into groups, so it must outlive the result and stay unchanged
// meanwhile.
std::vector<GroupItem> ordered_group_items(const HexaGroups& groups)
{
    std::vector<GroupItem> items;
    if (!groups.is_object())
        return items;
    for (std::string_view type : HEXA_TYPE_ORDER)
        if (auto it = groups.find(type); it != groups.end() && py::truthy(*it))
            items.push_back({std::string(type), &*it});
    std::vector<GroupItem> others;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        const bool known = std::find(HEXA_TYPE_ORDER.begin(), HEXA_TYPE_ORDER.end(), it.key()) != HEXA_TYPE_ORDER.end();
        if (!known && py::truthy(it.value()))
            others.push_back({it.key(), &it.value()});
    }
    // UTF-8 byte order is code point order.
    std::sort(others.begin(), others.end(), [](const GroupItem& a, const GroupItem& b) { return a.type < b.type; });
    items.insert(items.end(), others.begin(), others.end());
    return items;
}

// Returns whether every condition is met, with a summary such as "A Lv.10 / B Lv.3" when it is.
// Levels must be equal, not merely reached. No conditions is a match with an empty summary; a
// malformed condition fails the whole check.
std::pair<bool, std::string> hexa_levels_match(const Json& payload, const Json& conditions)
{
    if (!py::truthy(conditions))
        return {true, {}};
    if (!conditions.is_array())
        return {false, {}};

    // The same few names and types come back for every character: their folded forms are
    // remembered per thread, as folding costs more than the rest of the check.
    using Forms = std::unordered_map<std::string, std::string>;
    Forms& type_forms = per_thread::get([] { return Forms(); });
    Forms& name_forms = per_thread::get([] { return Forms(); });
    // Returns a copy, since clearing the table would invalidate a reference. The table is emptied
    // at 1024 entries, which bounds the memory a thread holds; losing the forms costs time, not
    // correctness.
    auto remembered = [](std::unordered_map<std::string, std::string>& memo, const std::string& text, auto fold) {
        if (const auto it = memo.find(text); it != memo.end())
            return it->second;
        std::string form = fold();
        if (memo.size() >= 1024)
            memo.clear();
        memo.emplace(text, form);
        return form;
    };
    auto core_key = [&](const Json& type, const std::string& name) {
        // The table is keyed by the raw text of the type, so a value that is not text is folded
        // afresh each time.
        std::string type_form =
            type.is_string() ? remembered(type_forms, type.get_ref<const std::string&>(),
                                          [&] { return py::casefold(without_blanks(normalize_hexa_type(type))); })
                             : py::casefold(without_blanks(normalize_hexa_type(type)));
        return std::pair{std::move(type_form),
                         remembered(name_forms, name, [&] { return py::casefold(without_blanks(name)); })};
    };
    std::map<std::pair<std::string, std::string>, std::optional<std::int64_t>> levels;
    if (const Json& cores = json::member(payload, "character_hexa_core_equipment"); cores.is_array()) {
        for (const Json& core : cores) {
            const std::string name = trimmed(json::member(core, "hexa_core_name"));
            if (name.empty())
                continue;
            // A level that cannot be read is stored as no value and fails any condition on that
            // core. When a name and type repeat, the last core wins.
            levels[core_key(json::member(core, "hexa_core_type"), name)] =
                py::to_int(json::member(core, "hexa_core_level"));
        }
    }

    std::string summary;
    for (const Json& condition : conditions) {
        if (!condition.is_object())
            return {false, {}};
        const std::string name = trimmed(json::member(condition, "name"));
        const auto wanted = py::to_int(json::member(condition, "level"));
        if (!wanted || *wanted < 1 || *wanted > HEXA_MAX_LEVEL)
            return {false, {}};
        // Nameless cores were left out of levels, so a condition with an empty name finds nothing
        // and fails here.
        const auto got = levels.find(core_key(json::member(condition, "type"), name));
        if (got == levels.end() || !got->second || *got->second != *wanted)
            return {false, {}};
        if (!summary.empty())
            summary += " / ";
        summary += name + " Lv." + std::to_string(*got->second);
    }
    return {true, summary};
}

// Makes a key for comparing, not for display: width variants, case and blanks all vanish, so "Ａ b"
// and "ab" give the same key. Names must be stored and looked up through this one function to
// meet.
std::string _skill_key(const Json& value)
{
    const std::u32string folded = py::to_u32(py::casefold(py::nfkc(text_of(value))));
    std::u32string key;
    key.reserve(folded.size());
    for (char32_t cp : folded)
        if (!py::is_space(cp))
            key.push_back(cp);
    return py::from_u32(key);
}

// Indexes the skills that have both a name and a valid icon, by name key and by id, then gives
// entries the icon of the first hit. Names are tried before ids. The groups passed in are not
// changed. Payload pointers are dereferenced unchecked, so none may be null.
HexaGroups detail::attach(const HexaGroups& groups, std::span<const Json* const> payloads)
{
    std::unordered_map<std::string, Json> names;
    std::unordered_map<std::string, Json> ids;
    for (const Json* payload : payloads) {
        const Json& skills = json::member(*payload, "character_skill");
        if (!skills.is_array())
            continue;
        for (const Json& skill : skills) {
            if (!skill.is_object())
                continue;
            const std::string icon = _icon_url(json::member(skill, "skill_icon"));
            const std::string name = trimmed(json::member(skill, "skill_name"));
            if (name.empty() || icon.empty())
                continue;
            const Json record{{"icon", icon}, {"icon_skill_name", name}};
            // try_emplace keeps the record already there, so the earliest payload wins for a
            // repeated name or id.
            names.try_emplace(_skill_key(Json(name)), record);
            const Json& skill_id = json::member(skill, "skill_id");
            const std::string id = trimmed(py::truthy(skill_id) ? skill_id : json::member(skill, "hexa_skill_id"));
            if (!id.empty())
                ids.try_emplace(id, record);
        }
    }

    Json result = merge_hexa_groups(groups);
    for (auto& [type, entries] : result.items()) {
        for (Json& entry : entries) {
            // get_ref throws on a value of another type, so the merged groups must hold a text
            // name in each entry.
            const std::string& name = entry["name"].get_ref<const std::string&>();
            // Order is precedence, whole names before parts. An enhancement core "X/Y" is tried as
            // "X/Y", "X/Y 강화", "X" and then "Y".
            std::vector<std::string> candidates{name};
            if (type == ENHANCEMENT_TYPE)
                candidates.push_back(name + " 강화");
            for (std::string& part : split_names(name))
                candidates.push_back(std::move(part));
            const Json* match = nullptr;
            for (const std::string& candidate : candidates) {
                if (auto it = names.find(_skill_key(Json(candidate))); it != names.end()) {
                    match = &it->second;
                    break;
                }
            }
            if (!match) {
                for (const Json& linked : entry["linked_skill"]) {
                    if (!linked.is_string())
                        continue; // ids are texts; other values never equal them
                    if (auto it = ids.find(linked.get_ref<const std::string&>()); it != ids.end()) {
                        match = &it->second;
                        break;
                    }
                }
            }
            // A match replaces an icon the entry already had; without one the entry keeps what it
            // holds.
            if (match)
                set_icon(entry, (*match)["icon"], (*match)["icon_skill_name"]);
        }
    }
    return result;
}

// --- HexaCoreCatalog ---

HexaCoreCatalog::HexaCoreCatalog(fs::path path_) : path(std::move(path_)), data(empty_data())
{
    // data already holds the empty catalogue here, which load keeps when there is no file.
    load();
}

// A missing file, or one whose top value is not a map, leaves data as it was; a caught error
// resets it to the empty catalogue. A reload after the file has gone therefore keeps the entries
// in memory.
Json& HexaCoreCatalog::load()
{
    try {
        std::error_code error;
        const bool exists = fs::exists(path, error);
        // This form of exists returns false on failure too; without the check, a path that could
        // not be examined would pass for a missing file.
        if (error)
            throw FileError(error.message());
        if (!exists)
            return data;
        Json parsed = json::loads_strict(atomic_file::read_bytes(path));
        if (parsed.is_object()) {
            data = std::move(parsed);
            // Fills in absent keys only. A "jobs" value of the wrong type stays until update
            // replaces it.
            if (!data.contains("version"))
                data["version"] = VERSION;
            if (!data.contains("jobs"))
                data["jobs"] = Json::object();
        }
    } catch (const Error&) {
        data = empty_data();
    } catch (const fs::filesystem_error&) {
        data = empty_data();
    }
    return data;
}

namespace {

// The result may refer into data, so it must not be used after data changes.
const Json& job_entry(const Json& data, std::string_view job)
{
    const Json& jobs = json::member(data, "jobs");
    return json::member(jobs, job);
}

} // namespace

// Looks the job up exactly as given, while update stores under the stripped name, so callers
// should pass it without surrounding blanks. The result is a merged copy, not a view of data.
HexaGroups HexaCoreCatalog::get(std::string_view job) const
{
    return merge_hexa_groups(json::member(job_entry(data, job), "groups"));
}

std::optional<clock::UtcTime> HexaCoreCatalog::updated_at(std::string_view job) const
{
    const auto micros = stamp_micros(job_entry(data, job));
    if (!micros)
        return std::nullopt;
    using namespace std::chrono;
    // The clock's range ends near the years 1678 and 2261; stamps beyond it saturate.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
    // Below this limit a microsecond count can be multiplied by 1000 and still fit 64 bits; beyond
    // it the cast would overflow, so the nearest end of the clock is returned.
    if (*micros >= limit)
        return clock::UtcTime::max();
    if (*micros <= -limit)
        return clock::UtcTime::min();
    return clock::UtcTime(duration_cast<clock::UtcTime::duration>(microseconds(*micros)));
}

// An entry is fresh when its metadata version is at least VERSION and its stamp can be read and is
// not too old. A missing or false version counts as 0.
bool HexaCoreCatalog::is_fresh(std::string_view job, double max_age_hours) const
{
    const Json& entry = job_entry(data, job);
    const Json& version = json::member(entry, "metadata_version");
    double stored = 0.0;
    if (py::truthy(version)) {
        if (!version.is_number() && !version.is_boolean())
            return false; // an unreadable version counts as stale
        stored = *py::to_float(version);
    }
    if (stored < VERSION)
        return false;
    const auto micros = stamp_micros(entry);
    if (!micros)
        return false;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(clock::now_utc().time_since_epoch());
    const double age = double(now.count() - *micros) / 1e6;
    // A negative maximum age acts as 0. With 24 hours the limit is 86400 seconds, and an age of
    // exactly that is still fresh.
    const double limit = std::max(0.0, max_age_hours * 3600.0);
    return age <= limit;
}

// Adds to what the job already has; cores absent from groups are kept. A blank job name does
// nothing, not even a save.
void HexaCoreCatalog::update(std::string_view job, const Json& groups, std::string_view source)
{
    const std::string name = py::strip(job);
    if (name.empty())
        return;
    // Built as a separate value before data is touched, so an exception while merging leaves the
    // catalogue unchanged.
    Json merged = merge_hexa_groups(get(name), groups);
    data["version"] = VERSION;
    Json& jobs = data["jobs"];
    if (!jobs.is_object())
        jobs = Json::object(); // a damaged jobs value cannot hold entries
    Json entry = Json::object();
    entry["metadata_version"] = VERSION;
    entry["updated_at"] = iso_utc_seconds(clock::now_utc());
    entry["source"] = std::string(source);
    entry["groups"] = std::move(merged);
    // Replaces the whole entry, dropping keys of the old one that are not set above.
    jobs[name] = std::move(entry);
    // Comes last so that the file gets the finished entry. If saving throws, the entry remains in
    // memory.
    _save();
}

// Writes the complete data, every job included, not just the entry that changed.
void HexaCoreCatalog::_save()
{
    atomic_file::save("HEXA 코어 목록을 저장하지 못했습니다", path,
                      atomic_file::platform_text(json::dumps_indent2(data)), atomic_file::Namer::program);
}

} // namespace kelvarn::core::hexa_catalog
