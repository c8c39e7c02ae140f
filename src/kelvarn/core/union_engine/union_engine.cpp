// Job and world normalisation and the champion matching of the union tool.

#include "kelvarn/core/union_engine/union_engine.h"

#include <algorithm>
#include <unordered_map>

#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::union_engine {

namespace {

std::string text_form(const Json& value)
{
    if (!py::truthy(value))
        return {};
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// Every Unicode white-space character dropped. Decodes in place: this runs for every name a
// matching compares.
std::string without_space(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[pos]);
        if (lead < 0x80) {
            if (!py::is_space(lead))
                out += char(lead);
            ++pos;
            continue;
        }
        // The lead byte gives the length; a stray continuation byte counts as 1, and a sequence
        // cut off by the end of the text is shortened so the loop below stays inside it. U+3000 is
        // E3 80 80: length 3, cp = 3 << 12 = 0x3000, white space, dropped.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - pos);
        char32_t cp = length == 4 ? (lead & 0x07u) : length == 3 ? (lead & 0x0Fu) : (lead & 0x1Fu);
        // A sequence with a wrong continuation byte is copied as it stands, never tested as white
        // space.
        bool valid = length > 1;
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[pos + i]);
            valid = valid && (next & 0xC0u) == 0x80u;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Hangul syllables, the common case, are never white space.
        if (!valid || (cp >= 0xAC00 && cp <= 0xD7A3) || !py::is_space(cp))
            out.append(text.substr(pos, length));
        pos += length;
    }
    return out;
}

// Only the presence of the key is tested. An empty value passes, so a condition whose level is ""
// goes on to level_value and counts as 0.
const Json& required(const Json& map, std::string_view key, std::string_view what)
{
    const Json* value = json::find_member(map, key);
    if (!value)
        throw DataError(std::string(what) + "에 " + std::string(key) + " 항목이 없습니다.");
    return *value;
}

// int(value or 0): empty values count as 0; anything else must read as a whole number.
std::int64_t level_value(const Json& value)
{
    if (!py::truthy(value))
        return 0;
    if (const std::optional<std::int64_t> level = py::to_int(value))
        return *level;
    throw DataError("레벨을 정수로 읽을 수 없습니다: " + py::str(value));
}

std::string name_text(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// Job and world names repeat from call to call (48 jobs, 15 worlds), so each thread keeps the
// comparison keys it made, keyed by the name's text. References stay valid until the next call
// of choose_matching on the thread, the only place that empties the table.
using KeyMemo = std::unordered_map<std::string, std::string>;
constexpr std::size_t KEY_MEMO_LIMIT = 4096;

KeyMemo& job_memo()
{
    return per_thread::get([] { return KeyMemo(); });
}

KeyMemo& world_memo()
{
    return per_thread::get([] { return KeyMemo(); });
}

// A string value is looked up without a copy; other values go through text_form first. The
// returned reference points into the table: unordered_map keeps its elements in place when it
// grows, so later insertions leave the reference valid and only erasing or clearing ends it.
template <typename Make> const std::string& memo_key(KeyMemo& memo, const Json& value, Make&& make)
{
    const std::string text = value.is_string() ? std::string() : text_form(value);
    const std::string& raw = value.is_string() ? value.get_ref<const std::string&>() : text;
    if (const auto found = memo.find(raw); found != memo.end())
        return found->second;
    return memo.emplace(raw, make(std::string_view(raw))).first->second;
}

const std::string& job_key(const Json& value)
{
    return memo_key(job_memo(), value, [](std::string_view raw) { return norm(canonical_job(raw)); });
}

// No alias step here, unlike job_key: a world is compared by its own spelling.
const std::string& world_key(const Json& value)
{
    return memo_key(world_memo(), value, [](std::string_view raw) { return norm(raw); });
}

// The three comparison keys of a character or a condition.
struct Keys
{
    std::int64_t level = 0;
    // Both pointers borrow from the calling thread's memo tables, so a Keys must stay on that
    // thread and must not be kept past the matching that made it.
    const std::string* job = nullptr;
    const std::string* world = nullptr;
    // While this is false in a condition, `world` stays null and must not be dereferenced.
    bool has_world = false;
};

Keys character_keys(const Json& c)
{
    Keys keys;
    keys.level = level_value(json::member(c, "level"));
    keys.job = &job_key(json::member(c, "class"));
    keys.world = &world_key(json::member(c, "world"));
    return keys;
}

Keys condition_keys(const Json& r)
{
    Keys keys;
    keys.level = level_value(required(r, "level", "유니온 조건"));
    keys.job = &job_key(required(r, "class", "유니온 조건"));
    const Json& world = json::member(r, "world");
    keys.has_world = py::truthy(world);
    if (keys.has_world)
        keys.world = &world_key(world);
    return keys;
}

// Equal pointers mean the same memo entry and spare the text comparison. Different pointers prove
// nothing: an alias and its catalog name have separate entries with equal keys, so the texts must
// still be compared.
bool keys_match(const Keys& c, const Keys& r)
{
    return c.level == r.level && (c.job == r.job || *c.job == *r.job) &&
           (!r.has_world || c.world == r.world || *c.world == *r.world);
}

// The depth-first search over the prepared candidate lists; ids stand for distinct names.
struct Search
{
    const std::vector<std::size_t>& order;                 // condition positions, fewest candidates first
    const std::vector<std::vector<std::size_t>>& cand_map; // per position: character indices
    const std::vector<std::size_t>& name_id;               // per character index
    std::vector<std::ptrdiff_t> cur;                       // per position: character index or -1
    std::size_t cur_count = 0;
    // Indexed by name id, not by character index, so two entries with the same name cannot both be
    // placed.
    std::vector<char> used;
    std::vector<std::ptrdiff_t> best;
    std::size_t best_count = 0;

    void dfs(std::size_t pos)
    {
        // Strictly greater, so the first assignment found of a given size is kept.
        if (cur_count > best_count) {
            best = cur;
            best_count = cur_count;
        }
        if (pos >= order.size())
            return;
        // Even filling every condition left could not beat the best. With 5 in the order, pos 3, 1
        // placed and a best of 3, at most 1 + 2 = 3 is reachable, so the branch ends.
        if (cur_count + (order.size() - pos) <= best_count)
            return;
        const std::size_t position = order[pos];
        for (const std::size_t index : cand_map[position]) {
            const std::size_t id = name_id[index];
            if (used[id])
                continue;
            cur[position] = std::ptrdiff_t(index);
            ++cur_count;
            used[id] = 1;
            dfs(pos + 1);
            // Undoes the three changes made before the call, so the next candidate starts from the
            // same state.
            used[id] = 0;
            --cur_count;
            cur[position] = -1;
        }
        // Also tries leaving this condition unfilled. Without it, a condition whose candidates are
        // all used would end the branch and the later conditions would never be reached.
        dfs(pos + 1);
    }
};

} // namespace

std::string canonical_job(std::string_view value)
{
    std::string text = py::strip(value);
    const auto& aliases = JOB_ALIASES();
    // The lookup is exact in case and inner spaces, so norm is applied to the result and not to
    // the input.
    if (const auto found = aliases.find(text); found != aliases.end())
        return found->second;
    return text;
}

std::string canonical_job(const Json& value)
{
    // The view refers to a temporary string that lives until the end of this statement, and the
    // result owns its text. The Json overload of norm relies on the same.
    return canonical_job(std::string_view(text_form(value)));
}

std::string norm(std::string_view value)
{
    return without_space(py::lower(value));
}

std::string norm(const Json& value)
{
    return norm(std::string_view(text_form(value)));
}

// Same rule as keys_match, but without the memo tables; a change to one needs the same change in
// the other, or the pinned character would be judged differently from the rest.
bool char_matches_req(const Json& c, const Json& r)
{
    if (level_value(json::member(c, "level")) != level_value(required(r, "level", "유니온 조건")))
        return false;
    if (norm(canonical_job(json::member(c, "class"))) != norm(canonical_job(required(r, "class", "유니온 조건"))))
        return false;
    const Json& world = json::member(r, "world");
    return !py::truthy(world) || norm(json::member(c, "world")) == norm(world);
}

Matching choose_matching(const Json& requests, const Json& chars, std::optional<std::int64_t> fixed_main_req_idx,
                         std::optional<std::string> fixed_main_char_name)
{
    // Comes before the check of the fixed position, so with an empty list even a position out of
    // range gives an empty result instead of an error.
    if (!requests.is_array() || !chars.is_array() || requests.empty() || chars.empty())
        return {};
    const std::size_t n_req = requests.size();
    const std::size_t n_chars = chars.size();

    // Pin the main character on the main condition when it meets it.
    std::optional<std::size_t> pinned_pos;
    std::optional<std::size_t> pinned_char;
    if (fixed_main_req_idx && fixed_main_char_name && !fixed_main_char_name->empty()) {
        if (*fixed_main_req_idx < 0 || std::size_t(*fixed_main_req_idx) >= n_req)
            throw InputError("주 조건 위치가 조건 목록에 없습니다: " + std::to_string(*fixed_main_req_idx));
        for (std::size_t i = 0; i < n_chars; ++i) {
            const Json* name = json::find_member(chars[i], "name");
            if (name && name->is_string() && name->get_ref<const std::string&>() == *fixed_main_char_name) {
                // A main character that misses the main condition is not pinned and takes part in
                // the search like the others. Only the first entry with the name is tried, because
                // the loop breaks either way.
                if (char_matches_req(chars[i], requests[std::size_t(*fixed_main_req_idx)])) {
                    pinned_pos = std::size_t(*fixed_main_req_idx);
                    pinned_char = i;
                }
                break;
            }
        }
    }

    Matching best;
    if (pinned_pos)
        best[*pinned_pos] = &chars[*pinned_char];
    // n_req is at least 1 here, so this holds only when the single condition is the pinned one.
    if (n_req == (pinned_pos ? 1u : 0u))
        return best;

    // The tables may be emptied only here, before any Keys are built: clearing them later would
    // leave the pointers in char_keys and cond dangling.
    if (job_memo().size() > KEY_MEMO_LIMIT)
        job_memo().clear();
    if (world_memo().size() > KEY_MEMO_LIMIT)
        world_memo().clear();

    // Names become small ids so the search tests its used set by index.
    std::unordered_map<std::string, std::size_t> ids;
    ids.reserve(n_chars);
    std::vector<std::size_t> name_id(n_chars);
    for (std::size_t i = 0; i < n_chars; ++i) {
        const Json& name = required(chars[i], "name", "캐릭터 정보");
        // ids.size() is read before the insertion, so a new name gets the next free number and a
        // repeated one keeps its first: A, B, A give 0, 1, 0.
        const auto inserted =
            ids.emplace(name.is_string() ? name.get_ref<const std::string&>() : name_text(name), ids.size());
        name_id[i] = inserted.first->second;
    }
    std::vector<char> used_names(ids.size(), 0);
    if (pinned_char)
        used_names[name_id[*pinned_char]] = 1;

    std::vector<std::optional<Keys>> char_keys(n_chars);
    std::vector<std::size_t> order;
    std::vector<std::vector<std::size_t>> cand_map(n_req);
    for (std::size_t position = 0; position < n_req; ++position) {
        // Kept out of `order`, so the search can neither move nor drop the pinned character.
        if (pinned_pos && *pinned_pos == position)
            continue;
        order.push_back(position);
        std::optional<Keys> cond;
        for (std::size_t i = 0; i < n_chars; ++i) {
            if (used_names[name_id[i]])
                continue;
            // Keys are made at the first comparison and reused for the later conditions. A level
            // that cannot be read therefore throws only when its character or condition is
            // actually compared.
            if (!char_keys[i])
                char_keys[i] = character_keys(chars[i]);
            if (!cond)
                cond = condition_keys(requests[position]);
            if (keys_match(*char_keys[i], *cond))
                cand_map[position].push_back(i);
        }
    }
    // Conditions with few candidates go first, which keeps the tree narrow near its root: counts
    // 3, 1, 2 give the order 1, 2, 0. The stable sort leaves ties in request order, so the same
    // input gives the same result.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cand_map[a].size() < cand_map[b].size(); });

    Search search{order, cand_map, name_id, std::vector<std::ptrdiff_t>(n_req, -1), 0, used_names, {}, 0};
    // The pinned pair counts from the start, as the bound in dfs compares whole assignments.
    if (pinned_pos) {
        search.cur[*pinned_pos] = std::ptrdiff_t(*pinned_char);
        search.cur_count = 1;
    }
    // dfs replaces `best` only when it finds more, so without this start value a search that
    // places nobody would leave it empty, and the loop below would read past its end.
    search.best = search.cur;
    search.best_count = search.cur_count;
    search.dfs(0);

    Matching result;
    // Unfilled conditions still hold -1 and are left out of the map.
    for (std::size_t position = 0; position < n_req; ++position)
        if (search.best[position] >= 0)
            result[position] = &chars[std::size_t(search.best[position])];
    return result;
}

} // namespace kelvarn::core::union_engine
