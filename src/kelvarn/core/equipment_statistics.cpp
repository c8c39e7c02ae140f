/*
 * Gathers search result rows into one record per world and name, then answers counting questions
 * by walking those records. A row passes through read_fields and trimmed_text, gets hashed, and
 * either raises matches on an existing record or becomes a new entry in CharacterMap. Queries
 * filter records with selected, turn one field into a FieldValue that views the record's text,
 * count these in a ValueCounter, and build Json values from the distinct results. The views and
 * the pointers from select depend on the records staying in place, so clear ends their validity.
 * The constructor must fill group_for before rows are added, because add stores the group in the
 * record.
 */
#include "kelvarn/core/equipment_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "kelvarn/base/py.h"

namespace kelvarn::core::equipment_statistics {

namespace {

// The result points into row and is valid only as long as row lives and is unchanged.
const Json* field_of(const Json& row, std::string_view key)
{
    if (!row.is_object())
        return nullptr;
    const auto it = row.find(key);
    return it == row.end() ? nullptr : &*it;
}

// Whether a code point with this first byte can be white space: ASCII blanks and controls, and the
// leads of U+0085/U+00A0 (C2), U+1680 (E1), U+2000..U+205F (E2) and U+3000 (E3).
bool may_be_space(unsigned char lead)
{
    // A cheap first test, not the verdict: E3 also leads Japanese kana, so py::is_space still
    // decides after decoding. Hangul syllables start with EA to ED and are turned down here
    // without any decoding.
    return lead <= ' ' || lead == 0xC2 || (lead >= 0xE1 && lead <= 0xE3);
}

// One code point of UTF-8 text at [begin, end); U+FFFD for a broken sequence.
char32_t decode(std::string_view text, std::size_t begin, std::size_t end)
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the
    // comparisons below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(begin);
    const std::size_t length = end - begin;
    if (lead < 0x80)
        return length == 1 ? lead : U'\uFFFD';
    // A lead between 0x80 and 0xBF is a stray continuation byte and gets 0, which the next test
    // rejects.
    const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (expected == 0 || expected != length)
        return U'\uFFFD';
    // The shift leaves the payload bits of the lead. For E3 80 80, expected is 3, the mask is 0x0F
    // and cp starts as 3; two continuation bytes of zero bits then give 0x3000, the ideographic
    // space.
    char32_t cp = lead & (0x7F >> expected);
    for (std::size_t i = begin + 1; i < end; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return U'\uFFFD';
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    return cp;
}

bool is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// str.strip() as a view: no copy, and no decoding for the usual already-trimmed text.
std::string_view strip_view(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && may_be_space(static_cast<unsigned char>(text[begin]))) {
        std::size_t next = begin + 1;
        // Takes the continuation bytes that follow the lead, four bytes in total at the most, so a
        // long run of stray continuation bytes is not swallowed as one character.
        while (next < end && is_continuation(text[next]) && next - begin < 4)
            ++next;
        if (!py::is_space(decode(text, begin, next)))
            break;
        begin = next;
    }
    // Walks back from the end to the lead byte of the last character. It stops at begin, so text
    // made up of blanks, already used up by the first loop, yields an empty view.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && is_continuation(text[start]) && end - start < 4)
            --start;
        if (!may_be_space(static_cast<unsigned char>(text[start])) || !py::is_space(decode(text, start, end)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// "" for a missing or falsy value, else its text form, trimmed; `buffer` holds non-text forms.
std::string_view trimmed_text(const Json* value, std::string& buffer)
{
    // The view points into the Json string or into buffer, so the caller must keep both alive and
    // leave buffer alone while using it.
    if (!value || !py::truthy(*value))
        return {};
    if (value->is_string())
        return strip_view(value->get_ref<const std::string&>());
    buffer = py::str(*value);
    return strip_view(buffer);
}

// The four keys the model reads, found in one pass (result rows lead with them).
struct RowFields
{
    // These point into the row's own values; null means the key was absent, which later reads as
    // empty text or no level.
    const Json* name = nullptr;
    const Json* world = nullptr;
    const Json* level = nullptr;
    const Json* job = nullptr;
};

RowFields read_fields(const Json& row)
{
    RowFields fields;
    if (!row.is_object())
        return fields;
    int found = 0;
    for (auto it = row.begin(); it != row.end() && found < 4; ++it) {
        using namespace std::string_view_literals;
        const std::string_view key = it.key();
        const Json** slot = key == "닉네임"sv ? &fields.name
                            : key == "월드"sv ? &fields.world
                            : key == "레벨"sv ? &fields.level
                            : key == "직업"sv ? &fields.job
                                              : nullptr;
        // found rises only when an empty slot is filled, so reaching 4 proves that all four keys
        // were met and the rest of the row can be skipped.
        if (slot && !*slot) {
            *slot = &it.value();
            ++found;
        }
    }
    return fields;
}

std::optional<std::int64_t> level_value(const Json* value)
{
    if (!value)
        return std::nullopt;
    // Must come before the is_number_integer test, which is also true for unsigned numbers.
    // Without it a value above the signed maximum would be converted there and come out wrong.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        // Cuts toward zero, so 249.9 becomes 249 and -0.5 becomes 0. NaN and the infinities fail
        // the finite test, and the range test must precede the cast, which is undefined for values
        // that do not fit.
        const double truncated = std::trunc(value->get<double>());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(truncated) || truncated < -0x1p63 || truncated >= 0x1p63)
            return std::nullopt;
        return static_cast<std::int64_t>(truncated);
    }
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        // Turns away texts such as "1_000" before py::parse_int gets to judge them.
        if (text.find('_') != std::string::npos)
            return std::nullopt;
        return py::parse_int(text);
    }
    return std::nullopt;
}

enum class FieldId
{
    World,
    Level,
    Job,
    Group,
    Matches,
    Other,
};

// Queries resolve the name once, before their loop, so value_of can switch on an enum for each
// record instead of comparing strings. An unrecognized name becomes Other, whose value is Null.
FieldId field_id(std::string_view field)
{
    if (field == "world")
        return FieldId::World;
    if (field == "level")
        return FieldId::Level;
    if (field == "job")
        return FieldId::Job;
    if (field == "group")
        return FieldId::Group;
    if (field == "matches")
        return FieldId::Matches;
    return FieldId::Other;
}

// A record's value under one field, viewing the record's text.
struct FieldValue
{
    enum class Kind : std::uint8_t
    {
        Null,
        Int,
        Text,
    };
    // The member that does not belong to the kind must keep its default. Equality compares all
    // three, so a leftover number in a Text value would split one value into two counts.
    Kind kind = Kind::Null;
    std::int64_t number = 0;
    std::string_view text;

    bool operator==(const FieldValue&) const = default;
    Json to_json() const
    {
        switch (kind) {
        case Kind::Int:
            return number;
        case Kind::Text:
            return std::string(text);
        default:
            return Json();
        }
    }
};

struct FieldValueHash
{
    // Mixing in the kind keeps Null and the integer 0 apart: both hash the number 0, but Null adds
    // 0 and Int adds 1. Equal values get equal hashes, as ValueCounter requires.
    std::size_t operator()(const FieldValue& v) const noexcept
    {
        return v.kind == FieldValue::Kind::Text
                   ? std::hash<std::string_view>{}(v.text)
                   : std::hash<std::int64_t>{}(v.number) ^ static_cast<std::size_t>(v.kind);
    }
};

FieldValue value_of(const StatisticsCharacter& rec, FieldId id)
{
    using Kind = FieldValue::Kind;
    switch (id) {
    case FieldId::World:
        return {Kind::Text, 0, rec.world};
    case FieldId::Job:
        return {Kind::Text, 0, rec.job};
    case FieldId::Group:
        return {Kind::Text, 0, rec.group};
    case FieldId::Matches:
        return {Kind::Int, rec.matches, {}};
    case FieldId::Level:
        // A record without a level yields Null, which distribution later shows as "미상" and matrix
        // leaves as a Json null.
        return rec.level ? FieldValue{Kind::Int, *rec.level, {}} : FieldValue{};
    default:
        return {};
    }
}

struct Cell
{
    LevelKey level;
    FieldValue value;
    bool operator==(const Cell&) const = default;
};

struct CellViewHash
{
    std::size_t operator()(const Cell& cell) const noexcept
    {
        const std::size_t h = cell.level.level ? std::hash<std::int64_t>{}(*cell.level.level) : 0x9E3779B9u;
        return h ^ (FieldValueHash{}(cell.value) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    }
};

// Counts in first-appearance order on an open-addressing table: one probe per record, no nodes.
template <class Key, class Hash> class ValueCounter
{
public:
    std::vector<std::pair<Key, std::int64_t>> entries;

    void add(const Key& key)
    {
        // Keeps at least half of the slots empty, so the probe loop below is sure to reach a 0 and
        // end. The test runs before the lookup: with 32 entries in 64 slots, the next add doubles
        // the table even if its key is already present.
        if ((entries.size() + 1) * 2 > slots_.size())
            grow();
        const std::size_t hash = Hash{}(key);
        // Works as a modulo because the slot count is a power of two: 64 at first, then doubled.
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        for (; slots_[i] != 0; i = (i + 1) & mask) {
            const std::size_t index = slots_[i] - 1;
            // Comparing the stored hash first spares most text comparisons; the key comparison is
            // still needed since different keys can share a hash.
            if (hashes_[index] == hash && entries[index].first == key) {
                ++entries[index].second;
                return;
            }
        }
        slots_[i] = static_cast<std::uint32_t>(entries.size() + 1);
        hashes_.push_back(hash);
        entries.emplace_back(key, 1);
    }

private:
    // Rebuilds the slots from the stored hashes without touching the keys. No equality test is
    // needed because the entries are already distinct.
    void grow()
    {
        slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t index = 0; index < hashes_.size(); ++index) {
            std::size_t i = hashes_[index] & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = static_cast<std::uint32_t>(index + 1);
        }
    }

    std::vector<std::uint32_t> slots_; // 0 = empty, else entry index + 1
    // Parallel to entries: hashes_[k] is the hash of entries[k].first, so add must push to both
    // together.
    std::vector<std::size_t> hashes_;
};

// Sorted distinct levels of `found` plus every level of the bounds, then "미상" when `unknown`.
std::vector<LevelKey> level_keys(std::vector<std::int64_t> found, bool unknown, const std::optional<Bounds>& bounds)
{
    // Reversed bounds add nothing. Duplicates of levels already found do no harm, as both branches
    // below drop them.
    if (bounds && bounds->first <= bounds->second)
        for (std::int64_t level = bounds->first;; ++level) {
            found.push_back(level);
            // Tested after the push and before the increment, so an upper bound at the largest
            // 64-bit value ends the loop without overflow.
            if (level == bounds->second)
                break;
        }
    std::vector<LevelKey> out;
    if (!found.empty()) {
        // The distance is then taken in unsigned arithmetic, since high minus low could overflow
        // as signed. Levels 200, 250, 200 lie 50 apart, well under 3 + 4096, and use the table; 1
        // and 1000000 are too far apart and get sorted, which avoids a huge table.
        const auto [low, high] = std::ranges::minmax(found);
        // Game levels span a few hundred values: a presence table beats sorting every record's level.
        if (static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) < found.size() + 4096) {
            // One flag per level from low to high inclusive, hence the + 1. For 200, 250, 200 that
            // is 51 flags, of which 0 and 50 are set, and reading them in order gives 200, 250.
            std::vector<bool> present(static_cast<std::size_t>(high - low) + 1);
            for (std::int64_t level : found)
                present[static_cast<std::size_t>(level - low)] = true;
            for (std::size_t i = 0; i < present.size(); ++i)
                if (present[i])
                    out.push_back({low + static_cast<std::int64_t>(i)});
        } else {
            std::ranges::sort(found);
            const auto [first, last] = std::ranges::unique(found);
            found.erase(first, last);
            out.reserve(found.size() + 1);
            for (std::int64_t level : found)
                out.push_back({level});
        }
    }
    // Appended last to agree with the order that LevelKey's comparison defines.
    if (unknown)
        out.push_back({});
    return out;
}

// Collects a record's level for level_keys; runs of one level are common, so repeats are skipped.
void collect_level(const StatisticsCharacter& rec, std::vector<std::int64_t>& found, bool& unknown)
{
    // Compares with the last collected level only, so 200, 200, 250, 200 is stored as 200, 250,
    // 200; level_keys removes the remaining repeats.
    if (!rec.level)
        unknown = true;
    else if (found.empty() || found.back() != *rec.level)
        found.push_back(*rec.level);
}

template <class T> bool passes(const std::optional<T>& filter, const T& value)
{
    return !filter || *filter == value;
}

bool selected(const StatisticsCharacter& rec, const Filter& filter)
{
    // An absent filter lets every record through, and those present must all match. A level filter
    // holds an integer, so records without a level fail it.
    return (!filter.level || rec.level == filter.level) && passes(filter.group, rec.group) &&
           passes(filter.job, rec.job) && passes(filter.world, rec.world);
}

} // namespace

// ---------------------------------------------------------------- level keys and records

std::string LevelKey::text() const
{
    return level ? std::to_string(*level) : std::string(UNKNOWN);
}

Json LevelKey::to_json() const
{
    return level ? Json(*level) : Json(std::string(UNKNOWN));
}

std::strong_ordering operator<=>(const LevelKey& a, const LevelKey& b)
{
    if (a.level && b.level)
        return *a.level <=> *b.level;
    // The operands are swapped on purpose: for a = 250 and b = "미상" this compares false with true,
    // which is less, so the integer sorts first. Two missing levels compare equal.
    return b.level.has_value() <=> a.level.has_value();
}

std::size_t CellHash::operator()(const std::pair<LevelKey, Json>& cell) const
{
    const std::size_t level = cell.first.level ? std::hash<std::int64_t>{}(*cell.first.level) : 0x9E3779B9u;
    return level ^ (std::hash<Json>{}(cell.second) + 0x9E3779B97F4A7C15ull + (level << 6) + (level >> 2));
}

Json StatisticsCharacter::field(std::string_view key) const
{
    return value_of(*this, field_id(key)).to_json();
}

Json StatisticsCharacter::to_json() const
{
    Json out = Json::object();
    out["row"] = row ? *row : Json();
    out["world"] = world;
    out["level"] = level ? Json(*level) : Json();
    out["job"] = job;
    out["group"] = group;
    out["matches"] = matches;
    return out;
}

// The two parts are mixed unevenly so that swapping world and name normally changes the result.
// index_of and insert need the hash made here from the same trimmed texts.
std::size_t CharacterMap::hash(std::string_view world, std::string_view name)
{
    const std::size_t h = std::hash<std::string_view>{}(world);
    return h ^ (std::hash<std::string_view>{}(name) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

std::ptrdiff_t CharacterMap::index_of(std::string_view world, std::string_view name, std::size_t hash) const
{
    // Before the first insert there are no slots, and the mask computed from a size of 0 would
    // index outside the table.
    if (slots_.empty())
        return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
        const std::size_t index = slots_[i] - 1;
        const Entry& entry = at(index);
        // The name is compared before the world, as many characters can share a world.
        if (hashes_[index] == hash && entry.name == name && entry.record.world == world)
            return static_cast<std::ptrdiff_t>(index);
    }
    return -1;
}

// Does not look for an existing entry, so the caller must have received -1 from index_of for this
// pair; otherwise the character would be stored twice.
void CharacterMap::insert(Entry entry, std::size_t hash)
{
    // Same half-full rule as in ValueCounter, starting at 16 slots: eight entries fit and the
    // ninth doubles the table to 32. Only slots_ is rebuilt, so the records in chunks_ do not
    // move.
    if ((size_ + 1) * 2 > slots_.size()) {
        slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t index = 0; index < hashes_.size(); ++index) {
            std::size_t i = hashes_[index] & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = static_cast<std::uint32_t>(index + 1);
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != 0)
        i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(size_ + 1);
    hashes_.push_back(hash);
    // True at sizes 0, 256, 512 and so on, when the last chunk is full or none exists. The chunk
    // must be there before at(size_) is used; entry 300, for instance, lives in chunk 1 at
    // position 44.
    if (size_ % kChunk == 0)
        chunks_.push_back(std::make_unique<Entry[]>(kChunk));
    at(size_) = std::move(entry);
    ++size_;
}

// Compares exactly and does not trim, so pass world and name in the trimmed form in which add
// stored them.
const StatisticsCharacter* CharacterMap::find(std::string_view world, std::string_view name) const
{
    const std::ptrdiff_t index = index_of(world, name, hash(world, name));
    return index < 0 ? nullptr : &at(static_cast<std::size_t>(index)).record;
}

// ---------------------------------------------------------------- the model

std::optional<std::int64_t> level_of(const Json& row)
{
    // Uses the same conversion as add, so a row's level here equals the one a record made from it
    // holds.
    return level_value(field_of(row, "레벨"));
}

EquipmentStatistics::EquipmentStatistics(job_catalog::JobGroups groups) : job_groups(std::move(groups))
{
    // Walks the member, because the parameter has been moved from by now. A later group overwrites
    // an earlier one for the same job.
    for (const auto& [group, jobs] : job_groups)
        for (const std::string& job : jobs)
            group_for[job] = group;
    clear();
}

// Drops the records and counters but keeps job_groups and group_for, so rows can be added again at
// once. Pointers obtained from select or find dangle afterwards.
void EquipmentStatistics::clear()
{
    characters = CharacterMap();
    row_count = 0;
    unidentified = 0;
}

void EquipmentStatistics::add(const std::shared_ptr<const Json>& row)
{
    // Counted before any check. As each row then raises unidentified or one record's matches,
    // row_count equals unidentified plus the sum of all matches.
    ++row_count;
    const RowFields fields = row ? read_fields(*row) : RowFields{};
    // Declared here because name and world may be views into these buffers up to the end of the
    // method.
    std::string name_buffer;
    std::string world_buffer;
    const std::string_view name = trimmed_text(fields.name, name_buffer);
    const std::string_view world = trimmed_text(fields.world, world_buffer);
    if (name.empty() || world.empty()) {
        ++unidentified;
        return;
    }
    const std::size_t hash = CharacterMap::hash(world, name);
    // A repeat changes only the count; level, job, group and row stay those of the first row, even
    // if the later row differs.
    if (const std::ptrdiff_t index = characters.index_of(world, name, hash); index >= 0) {
        ++characters.at(static_cast<std::size_t>(index)).record.matches;
        return;
    }

    CharacterMap::Entry entry;
    entry.name = std::string(name);
    StatisticsCharacter& rec = entry.record;
    rec.world = std::string(world);
    rec.level = level_value(fields.level);
    std::string job_buffer;
    rec.job = std::string(trimmed_text(fields.job, job_buffer));
    // Done before the group lookup, so a row without a job is looked up as "미상" and falls to
    // "기타/미상" unless some group lists that text as a job.
    if (rec.job.empty())
        rec.job = UNKNOWN;
    const auto group = group_for.find(rec.job);
    rec.group = group == group_for.end() ? std::string(UNGROUPED) : group->second;
    // Shares ownership, so the row outlives the caller's own pointer for as long as the record
    // exists.
    rec.row = row;
    characters.insert(std::move(entry), hash);
}

std::vector<const StatisticsCharacter*> EquipmentStatistics::select(const Filter& filter) const
{
    std::vector<const StatisticsCharacter*> out;
    out.reserve(characters.size());
    for (const CharacterMap::Entry& entry : characters)
        if (selected(entry.record, filter))
            out.push_back(&entry.record);
    return out;
}

std::vector<LevelKey> EquipmentStatistics::levels(const std::optional<Bounds>& bounds) const
{
    std::vector<std::int64_t> found;
    bool unknown = false;
    for (const CharacterMap::Entry& entry : characters)
        collect_level(entry.record, found, unknown);
    return level_keys(std::move(found), unknown, bounds);
}

CountMap<Json, JsonHash> EquipmentStatistics::distribution(std::string_view field, const Filter& filter) const
{
    // Counting runs on views, and Json is built once per distinct value. Levels 250, none, 250
    // give 250 with 2 and "미상" with 1. An unrecognized field makes each value Null, so the
    // selected characters fall under a single "미상".
    const FieldId id = field_id(field);
    ValueCounter<FieldValue, FieldValueHash> counter;
    for (const CharacterMap::Entry& entry : characters)
        if (selected(entry.record, filter))
            counter.add(value_of(entry.record, id));
    CountMap<Json, JsonHash> out;
    for (const auto& [value, n] : counter.entries)
        out.add(value.kind == FieldValue::Kind::Null ? Json(std::string(UNKNOWN)) : value.to_json(), n);
    return out;
}

std::vector<std::string> EquipmentStatistics::job_choices(const std::optional<std::string>& group) const
{
    std::unordered_set<std::string_view> allowed;
    // An unknown group name leaves allowed empty and so returns no jobs, whereas a missing or
    // empty name admits the jobs of all groups.
    if (group && !group->empty()) {
        const auto it = std::ranges::find(job_groups, *group, &job_catalog::JobGroups::value_type::first);
        if (it != job_groups.end())
            allowed.insert(it->second.begin(), it->second.end());
    } else {
        for (const auto& entry : group_for)
            allowed.insert(entry.first);
    }
    std::vector<std::string> out;
    // Walking JOB_ORDER fixes the order of the result, which the unordered set could not give; a
    // job absent from JOB_ORDER is left out.
    for (const std::string& job : job_catalog::JOB_ORDER())
        if (allowed.contains(job))
            out.push_back(job);
    return out;
}

Matrix EquipmentStatistics::matrix(std::string_view field, const MatrixOptions& options) const
{
    Matrix out;
    // These base columns are present even when no character falls into them, so the table keeps
    // its shape; their cells read 0.
    if (field == "group") {
        if (options.group && !options.group->empty())
            out.columns.emplace_back(*options.group);
        else
            for (const auto& entry : job_groups)
                out.columns.emplace_back(entry.first);
    } else {
        for (std::string& job : job_choices(options.group))
            out.columns.emplace_back(std::move(job));
    }

    // One walk: the rows come from all records, the cells from the members. Cells are counted on
    // views into the records; only distinct cells become JSON values.
    const FieldId id = field_id(field);
    const Filter members{.group = options.group, .world = options.world};
    ValueCounter<Cell, CellViewHash> cells;
    std::vector<std::int64_t> found;
    bool unknown = false;
    for (const CharacterMap::Entry& entry : characters) {
        // Done before the filter, so a level held only by characters of another world still gets a
        // row, with zeros in it.
        collect_level(entry.record, found, unknown);
        if (selected(entry.record, members))
            cells.add({LevelKey{entry.record.level}, value_of(entry.record, id)});
    }

    // Used here just to list the distinct values of the cells in order of appearance; its counts
    // are not read.
    ValueCounter<FieldValue, FieldValueHash> values;
    for (const auto& [cell, n] : cells.entries) {
        values.add(cell.value);
        out.counts.add({cell.level, cell.value.to_json()}, n);
    }
    const std::unordered_set<Json, JsonHash> base(out.columns.begin(), out.columns.end());
    std::vector<Json> extra;
    // Values outside the base columns still need one, or their counts would have no place. With
    // base columns A and B and records of jobs B, C and "미상", the columns become A, B, C, "미상".
    for (const auto& entry : values.entries)
        if (Json value = entry.first.to_json(); !base.contains(value))
            extra.push_back(std::move(value));
    // Sorted so that the added columns do not depend on the order in which rows arrived.
    std::ranges::sort(extra);
    for (Json& value : extra)
        out.columns.push_back(std::move(value));

    out.rows = level_keys(std::move(found), unknown, options.bounds);
    return out;
}

} // namespace kelvarn::core::equipment_statistics
