/*
 * Decides whether every wanted name can be given an outfit record of its own, and renders records
 * as short text. Names on both sides first become keys without case, blanks or shared tags, and a
 * wanted key fits a record when it occurs inside one of that record's keys. match_keys turns those
 * fits into edges and lets Assignment hand out the records, so Json callers and planned looks get
 * the same decision. Its result is positions in the joined record list, which match_outfit_records
 * turns into pointers into the caller's items; those items must outlive the match. No state
 * survives a call.
 */
#include <algorithm>
#include <optional>
#include <string_view>
#include <cstddef>
#include <string>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/coordi_engine/coordi_engine_internal.h"

namespace kelvarn::core::coordi_engine {

namespace {

// The position after a "[", blanks, "공용", blanks, "]" starting at `open`, or 0. Only ASCII blanks
// are looked at: any other white space leaves the text to the full path anyway.
std::size_t shared_tag_end(std::string_view text, std::size_t open)
{
    constexpr std::string_view TAG = "공용";
    std::size_t j = open + 1;
    while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80 && py::is_space(text[j]))
        ++j;
    if (text.substr(j, TAG.size()) != TAG)
        return 0;
    j += TAG.size();
    while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80 && py::is_space(text[j]))
        ++j;
    // A real end is at least 1, since it lies past the bracket, so 0 is free to mean "no tag
    // here".
    return j < text.size() && text[j] == ']' ? j + 1 : 0;
}

// ASCII and precomposed Hangul syllables are their own NFKC form, and only A-Z change under case
// folding; white space all goes, and so does every shared tag.
std::optional<std::string> simple_key(std::string_view text)
{
    // Gives no value as soon as a character falls outside these two ranges, and the caller then
    // takes the full normalization. Both ways must yield the same key, or equal names would stop
    // matching: "Cap [공용] 모자" becomes "cap모자" on either.
    std::string key;
    key.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '[') {
                if (const std::size_t end = shared_tag_end(text, i)) {
                    i = end;
                    continue;
                }
            }
            if (!py::is_space(byte))
                key.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                         : static_cast<char>(byte));
            ++i;
            continue;
        }
        // U+AC00..U+D7A3 is EA B0 80 .. ED 9E A3 in UTF-8.
        if (i + 2 >= text.size())
            return std::nullopt;
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        const auto b2 = static_cast<unsigned char>(text[i + 2]);
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80)
            return std::nullopt;
        // Three-byte decoding: EA B0 80 gives A000 + 0C00 + 0 = U+AC00, the first syllable. The
        // lead byte is checked below, so a two- or four-byte sequence decoded here by mistake is
        // still turned away.
        const char32_t cp = (char32_t(byte & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
        if ((byte & 0xF0) != 0xE0 || cp < 0xAC00 || cp > 0xD7A3)
            return std::nullopt;
        key.append(text.substr(i, 3));
        i += 3;
    }
    return key;
}

// The wanted key must lie inside a record key, not the other way round. An empty wanted key is
// refused first, because find("") succeeds on any string and would fit every record that has a
// key.
bool fits(const RecordKeys& record, const std::string& wanted_key)
{
    if (wanted_key.empty() || record.count == 0)
        return false;
    if (record.first.find(wanted_key) != std::string::npos)
        return true;
    return std::any_of(record.rest.begin(), record.rest.end(),
                       [&wanted_key](const std::string& key) { return key.find(wanted_key) != std::string::npos; });
}

// Augmenting-path assignment of queries to records (each record held by one query at most).
class Assignment
{
public:
    // Keeps a reference to `edges`, so the outer list and the lists it points to must outlive this
    // object unchanged. Each position in them must be below `records`.
    Assignment(const std::vector<const std::vector<std::size_t>*>& edges, std::size_t records)
        : edges_(edges), owners_(records, NONE), seen_(records, 0)
    {
    }

    bool place(std::size_t query)
    {
        // A new round number makes all earlier marks stale without clearing seen_. Rounds start at
        // 1, so the initial 0 means never visited.
        ++round_;
        return assign(query);
    }

    std::size_t owner(std::size_t record) const { return owners_[record]; }
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

private:
    // Takes a free record, or asks the holder of a taken one to move. If query 0 fits records 0
    // and 1 and holds 0, and query 1 fits only 0, query 0 moves to 1 and query 1 gets 0. Owners
    // change only on the way back from a success, so a failed search leaves the assignment as it
    // was.
    bool assign(std::size_t query)
    {
        for (const std::size_t position : *edges_[query]) {
            if (seen_[position] == round_)
                continue;
            // Marked before the recursion, so the displaced holder cannot try this same record
            // again and the search ends.
            seen_[position] = round_;
            if (owners_[position] == NONE || assign(owners_[position])) {
                owners_[position] = query;
                return true;
            }
        }
        return false;
    }

    const std::vector<const std::vector<std::size_t>*>& edges_;
    std::vector<std::size_t> owners_;
    std::vector<unsigned> seen_; // the round that last visited each record
    unsigned round_ = 0;
};

bool is_cash(const Json& rec)
{
    const Json& kind = json::member(rec, "kind");
    return kind.is_string() && kind.get_ref<const std::string&>() == "cash";
}

} // namespace

// The comparison form with every blank removed, so spacing never decides a match.
std::string match_key(const Json& value)
{
    if (value.is_string())
        if (std::optional<std::string> key = simple_key(value.get_ref<const std::string&>()))
            return std::move(*key);
    std::string key = normalize_name(value);
    // Normalization has already turned each white-space run into one plain blank, so erasing ' '
    // is enough.
    std::erase(key, ' ');
    return key;
}

std::string text_key(std::string_view text)
{
    if (std::optional<std::string> key = simple_key(text))
        return std::move(*key);
    std::string key = normalize_name_text(text);
    std::erase(key, ' ');
    return key;
}

std::optional<std::string> name_key(const Json& name)
{
    if (name.is_string()) {
        const std::string& text = name.get_ref<const std::string&>();
        if (std::optional<std::string> key = simple_key(text)) {
            // Blank exactly when every byte is ASCII white space.
            const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80 && py::is_space(static_cast<unsigned char>(c));
            });
            if (blank)
                return std::nullopt;
            // A name made of the tag alone is not blank: it yields an empty key, so the item keeps
            // its place in the list although no wanted name can fit it.
            return key;
        }
    }
    const std::string cleaned = clean_text(name);
    if (cleaned.empty())
        return std::nullopt;
    return match_key(Json(cleaned));
}

// The keys a record is found under: its aliases, or its name when it lists none; blanks skipped.
RecordKeys record_keys(const Json& rec)
{
    const Json& aliases = json::member(rec, "aliases");
    RecordKeys out;
    out.cash = is_cash(rec);
    const auto add = [&out](const Json& alias) {
        if (!clean_text(alias).empty())
            out.add(match_key(alias));
    };
    // A non-empty alias list decides alone: if all its entries are blank, the record has no keys
    // and fits nothing, even when it has a name. An empty list falls through to the name.
    if (aliases.is_array() && !aliases.empty()) {
        for (const Json& alias : aliases)
            add(alias);
    } else if (py::truthy(aliases) && !aliases.is_array()) {
        add(aliases);
    } else {
        add(json::member(rec, "name"));
    }
    return out;
}

bool _record_matches_name(const Json& rec, std::string_view wanted_name)
{
    return fits(record_keys(rec), match_key(Json(std::string(wanted_name))));
}

std::optional<std::vector<std::size_t>> match_keys(const std::vector<RecordKeys>& first,
                                                   const std::vector<RecordKeys>& second,
                                                   const std::vector<std::string>& wanted_keys, std::string_view mode)
{
    // Tested before the mode, so an empty name list gives no match even with an unsupported mode,
    // instead of an error.
    if (wanted_keys.empty())
        return std::nullopt;
    if (mode != "contains" && mode != "exact")
        throw InputError(std::string(UNSUPPORTED_MATCH_MODE));
    const std::size_t record_count = first.size() + second.size();
    const auto record = [&](std::size_t i) -> const RecordKeys& {
        return i < first.size() ? first[i] : second[i - first.size()];
    };
    const std::size_t name_count = wanted_keys.size();
    const bool exact = mode == "exact";
    // Also guarantees that the filler loop below starts at or under record_count.
    if (exact && name_count > record_count)
        return std::nullopt;

    // A name that fits no record settles it before anything is allocated; most looks end here.
    for (const std::string& wanted : wanted_keys) {
        bool any = false;
        for (std::size_t i = 0; i < record_count && !any; ++i)
            any = fits(record(i), wanted);
        if (!any)
            return std::nullopt;
    }
    std::vector<std::vector<std::size_t>> name_edges(name_count);
    for (std::size_t q = 0; q < name_count; ++q) {
        for (std::size_t i = 0; i < record_count; ++i)
            if (fits(record(i), wanted_keys[q]))
                name_edges[q].push_back(i);
        if (name_edges[q].empty())
            return std::nullopt;
    }

    // In "exact" mode the records left over after the names may only be hair, face or skin.
    std::vector<std::size_t> beauty_slots;
    std::vector<const std::vector<std::size_t>*> edges;
    for (const auto& list : name_edges)
        edges.push_back(&list);
    // Fillers bring the queries up to one per record, so a full assignment uses every record, and
    // a cash record can only be held by a name. With two cash records and one hair, two names
    // leave one filler for the hair; one name leaves two fillers competing for it, and the match
    // fails.
    if (exact) {
        for (std::size_t i = 0; i < record_count; ++i)
            if (!record(i).cash)
                beauty_slots.push_back(i);
        for (std::size_t f = name_count; f < record_count; ++f)
            edges.push_back(&beauty_slots);
    }

    // Queries with the fewest choices go first, which cuts down on moves and lets a hopeless query
    // fail early. The order can change which record a name gets, but not whether a full assignment
    // exists.
    std::vector<std::size_t> order(edges.size());
    for (std::size_t q = 0; q < order.size(); ++q)
        order[q] = q;
    std::stable_sort(order.begin(), order.end(),
                     [&edges](std::size_t a, std::size_t b) { return edges[a]->size() < edges[b]->size(); });

    Assignment assignment(edges, record_count);
    for (const std::size_t q : order)
        if (!assignment.place(q))
            return std::nullopt;

    // Inverts the owner table. Holders from name_count up are fillers and are skipped; every name
    // was placed, so each initial 0 is overwritten.
    std::vector<std::size_t> positions(name_count, 0);
    for (std::size_t i = 0; i < record_count; ++i) {
        const std::size_t holder = assignment.owner(i);
        if (holder != Assignment::NONE && holder < name_count)
            positions[holder] = i;
    }
    return positions;
}

std::optional<std::vector<std::size_t>> match_look(const OutfitPlan& plan, const LookPlan& look,
                                                   const std::vector<std::string>& wanted_keys, std::string_view mode)
{
    // Cash keys go first, so a position below cash_keys.size() is a named cash item and the rest,
    // less that size, index the beauty records.
    return match_keys(look.cash_keys, plan.beauty_keys(look), wanted_keys, mode);
}

std::vector<std::string> wanted_keys(const Json& wanted_names)
{
    std::vector<std::string> keys;
    if (wanted_names.is_array())
        for (const Json& name : wanted_names)
            keys.push_back(match_key(name));
    return keys;
}

OutfitMatch match_outfit_records(const Json& items, const Json& wanted_names, std::string_view mode)
{
    std::vector<RecordKeys> records;
    if (items.is_array() && wanted_names.is_array() && !wanted_names.empty()) {
        records.reserve(items.size());
        // Every item gets an entry, even one without keys, so a position in `records` is also the
        // index in `items`.
        for (const Json& item : items)
            records.push_back(record_keys(item));
    }
    OutfitMatch result;
    const std::optional<std::vector<std::size_t>> positions = match_keys(records, {}, wanted_keys(wanted_names), mode);
    if (!positions)
        return result;
    result.matched = true;
    for (const std::size_t i : *positions)
        result.records.push_back(&items[i]);
    return result;
}

bool outfit_matches(const Json& items, const Json& wanted_names, std::string_view mode)
{
    return match_outfit_records(items, wanted_names, mode).matched;
}

Json pick_display_items(const Json& items, const Json& wanted_names)
{
    Json picked = Json::array();
    const OutfitMatch match = match_outfit_records(items, wanted_names, "contains");
    if (match.matched)
        for (const Json* record : match.records)
            picked.push_back(*record);
    return picked;
}

std::string outfit_piece(const Json& rec)
{
    std::string label = clean_text(json::member(rec, "part"));
    if (label.empty())
        label = clean_text(json::member(rec, "slot"));
    if (label.empty())
        label = "?";
    const Json& name = json::member(rec, "name");
    return label + ":" + (name.is_string() ? name.get<std::string>() : py::str(name));
}

std::string compact_outfit(const Json& items, std::int64_t limit)
{
    if (!items.is_array() || items.empty())
        return "(코디 없음)";
    const std::int64_t count = static_cast<std::int64_t>(items.size());
    // The clamp keeps the remainder right for a negative limit: three items at -1 show none and
    // count 3 left over. Ten items at 8 show eight pieces and then " · 외 2개".
    const std::int64_t shown = count > limit ? std::max<std::int64_t>(limit, 0) : count;
    std::string text;
    for (std::int64_t i = 0; i < shown; ++i) {
        if (i > 0)
            text += " · ";
        text += outfit_piece(items[static_cast<std::size_t>(i)]);
    }
    if (count > limit)
        text += " · 외 " + std::to_string(count - shown) + "개";
    return text;
}

} // namespace kelvarn::core::coordi_engine
