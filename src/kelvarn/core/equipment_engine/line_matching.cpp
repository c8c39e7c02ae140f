// Option line matching: an item's potential or additional-potential lines against the wanted lines.
// This runs for both option groups of every item of every candidate, so the hot path reads the
// item's texts in place and allocates as little as it can.

#include "kelvarn/core/equipment_engine/matching.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace kelvarn::core::equipment_engine {

namespace {

constexpr std::size_t kLinesPerGroup = 3;
constexpr double kExactTolerance = 1e-9;
constexpr double kZeroThreshold = 1e-12;
constexpr std::size_t kIndexMemoSize = 2;

std::shared_ptr<const PhraseIndex> build_index(std::string_view mode)
{
    auto index = std::make_shared<PhraseIndex>();
    for (const auto& def : _defs_for_mode(mode)) {
        auto enter = [&](std::string_view term) {
            std::string phrase = detail::option_phrase_text(term);
            if (!phrase.empty())
                (*index)[std::move(phrase)].insert(def.key);
        };
        enter(def.label);
        enter(def.display);
        for (const auto& alias : def.aliases)
            enter(alias);
    }
    return index;
}

// Whether the first or last code point of a text may be white space (the lead bytes of U+0085,
// U+00A0, U+1680, U+2000..U+205F and U+3000, or ASCII white space).
bool may_be_space_at(std::string_view text, bool front)
{
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    if (front)
        return first < 0x80 ? py::is_space(first) : (first == 0xC2 || (first >= 0xE1 && first <= 0xE3));
    if (last < 0x80)
        return py::is_space(last);
    if (text.size() >= 3) {
        const auto lead = static_cast<unsigned char>(text[text.size() - 3]);
        if (lead >= 0xEA && lead <= 0xED) // ends in a Hangul syllable
            return false;
    }
    return true;
}

// clean_text of a value, as a view into the value itself when that needs no copy.
std::string_view cleaned_view(const Json* value, std::string& storage)
{
    if (!value || value->is_null())
        return {};
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        if (text.empty() || (!may_be_space_at(text, true) && !may_be_space_at(text, false)))
            return text;
    }
    storage = clean_text(*value);
    return storage;
}

// What the matching reads from one cleaned, non-empty line text under one mode's phrase index.
// It depends on the text and the index alone, so it may be remembered per text.
struct LineFacts
{
    const std::set<std::string>* keys = nullptr;
    bool simple = false;                                // detail::simple_text holds
    bool percent = false;                               // carries "%" or "％"
    bool seconds = false;                               // carries "초"
    mutable std::optional<std::optional<double>> first; // computed on demand
    mutable std::optional<std::optional<double>> last;
    // Which conditions of the option group read ahead under `group` the text fits (bit c for
    // condition c): a condition's verdict on a line depends on nothing else.
    mutable std::uint64_t group = 0; // none yet
    mutable unsigned fits = 0;

    LineFacts(std::string_view text, const PhraseIndex& index, std::string& phrase)
    {
        simple = detail::option_phrase_into(phrase, text);
        const auto it = index.find(phrase);
        if (it != index.end())
            keys = &it->second;
        percent = detail::contains(text, "%") || (!simple && detail::contains(text, "％"));
        seconds = detail::contains(text, "초");
    }

    // _condition_number of the text for the definition, read once per kind of reading.
    std::optional<double> number(std::string_view text, const OptionTypeDef& def) const
    {
        const bool from_last = def.key.starts_with("per9_");
        auto& slot = from_last ? last : first;
        if (!slot) {
            const std::optional<detail::NumberMatch> found =
                from_last ? detail::last_number(text, true, simple) : detail::find_number(text, 0, true, simple);
            slot = found ? detail::match_magnitude(*found) : std::nullopt;
        }
        return *slot;
    }
};

// One item line, read once per group however many conditions look at it.
class Line
{
public:
    Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    void read(const Json* value, const PhraseIndex& index, std::string& phrase)
    {
        text_ = cleaned_view(value, storage_);
        if (text_.empty())
            return;
        own_.emplace(text_, index, phrase);
        facts_ = &*own_;
    }

    // The cleaned text alone; its facts are then handed in by use(), kept by someone else for as
    // long as the line is used.
    std::string_view clean(const Json* value)
    {
        text_ = cleaned_view(value, storage_);
        return text_;
    }
    void use(const LineFacts* facts) { facts_ = facts; }

    bool percent() const { return facts_->percent; }
    bool seconds() const { return facts_->seconds; }

    bool empty() const { return text_.empty(); }
    bool names(const std::string& key) const { return facts_->keys && facts_->keys->count(key); }
    std::string_view text() const { return text_; }
    std::optional<double> number(const OptionTypeDef& def) const { return facts_->number(text_, def); }

private:
    std::string_view text_;
    std::string storage_;
    std::optional<LineFacts> own_;
    const LineFacts* facts_ = nullptr;
};

using Lines = std::array<Line, kLinesPerGroup>;

enum class Op
{
    Exact,
    AtLeast,
    AtMost
};

// float(value) as Python applies it; a value error otherwise.
double wanted_number(const Json& value)
{
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (const auto parsed = py::parse_float(text))
            return *parsed;
        throw InputError("could not convert string to float: " + py::repr_text(text));
    }
    if (const auto number = py::to_float(value))
        return *number;
    throw InputError("float() argument must be a string or a real number: " + py::repr(value));
}

class Condition
{
public:
    Condition(const Json& condition, const detail::KeyIndex* keys)
    {
        // One pass over the map instead of a lookup per field.
        for (const auto& [name, v] : condition.get_ref<const Json::object_t&>()) {
            const std::string_view field = name;
            if (field == "key") {
                def_ = v.is_string() ? detail::def_in(keys, v.get_ref<const std::string&>()) : nullptr;
            } else if (field == "op") {
                const std::string_view op = v.is_string() ? v.get_ref<const std::string&>() : std::string_view();
                op_ = op == "이상" ? Op::AtLeast : op == "이하" ? Op::AtMost : Op::Exact;
            } else if (field == "value") {
                value_ = v.is_null() ? nullptr : &v;
            } else if (field == "slot") {
                slot_ = &v;
            }
        }
        if (def_)
            unit_ = def_->kind == "percent"   ? Unit::Percent
                    : def_->kind == "seconds" ? Unit::Seconds
                    : def_->kind == "flat"    ? Unit::Flat
                                              : Unit::None;
    }

    bool matches(const Line& line) const
    {
        if (line.empty() || !def_ || !line.names(def_->key))
            return false;
        switch (unit_) {
        case Unit::Percent:
            if (!line.percent())
                return false;
            break;
        case Unit::Seconds:
            if (!line.seconds())
                return false;
            break;
        case Unit::Flat:
            if (line.percent() || line.seconds())
                return false;
            break;
        case Unit::None:
            break;
        }
        if (!value_)
            return true;
        const auto actual = line.number(*def_);
        if (!actual)
            return false;
        const double wanted = read_ahead_ ? wanted_ : wanted_number(*value_);
        if (!std::isfinite(*actual) || !std::isfinite(wanted))
            return false;
        switch (op_) {
        case Op::AtLeast:
            return *actual >= wanted;
        case Op::AtMost:
            return *actual <= wanted;
        case Op::Exact:
            break;
        }
        return std::fabs(*actual - wanted) < kExactTolerance;
    }

    // Reads the wanted number (and, for a positional group, the slot) now rather than when first
    // needed; false, changing nothing, when that reading raises an error.
    bool read_ahead(bool positional)
    {
        try {
            const double wanted = value_ ? wanted_number(*value_) : 0.0;
            const std::optional<std::int64_t> slot = positional ? this->slot() : std::nullopt;
            wanted_ = wanted;
            slot_read_ = slot;
        } catch (...) {
            return false;
        }
        read_ahead_ = true;
        return true;
    }

    // int(slot) with an absent slot as 0; none for a number outside every line.
    std::optional<std::int64_t> slot() const
    {
        if (read_ahead_)
            return slot_read_;
        if (!slot_ || slot_->is_null())
            return 0;
        if (const auto n = py::to_int(*slot_))
            return *n;
        if (slot_->is_number_float() && std::isfinite(slot_->get<double>()))
            return std::nullopt; // a finite float beyond 64 bits names no line
        throw InputError("invalid literal for int() with base 10: " + py::repr(*slot_));
    }

private:
    enum class Unit
    {
        Percent,
        Seconds,
        Flat,
        None // "skill" and "text" lines carry no unit to test
    };

    const OptionTypeDef* def_ = nullptr;
    Unit unit_ = Unit::None;
    Op op_ = Op::Exact;
    const Json* value_ = nullptr;
    const Json* slot_ = nullptr;
    bool read_ahead_ = false; // wanted_ and slot_read_ hold the readings of value_ and slot_
    double wanted_ = 0.0;
    std::optional<std::int64_t> slot_read_;
};

// The number of conditions that count (absent and empty entries are dropped); DataError for a
// list or an entry of another shape.
std::size_t live_count(const Json& conditions)
{
    if (conditions.is_null())
        return 0;
    if (!conditions.is_array())
        throw DataError("option conditions must be a list");
    std::size_t count = 0;
    for (const auto& c : conditions) {
        if (!py::truthy(c))
            continue;
        if (!c.is_object())
            throw DataError("an option condition must be a map");
        ++count;
    }
    return count;
}

bool assign(const std::vector<Condition>& conditions, const Lines& lines, std::size_t at, unsigned used)
{
    if (at == conditions.size())
        return true;
    for (std::size_t i = 0; i < kLinesPerGroup; ++i) {
        if (used & (1u << i))
            continue;
        if (conditions[at].matches(lines[i]) && assign(conditions, lines, at + 1, used | (1u << i)))
            return true;
    }
    return false;
}

// The facts of the line texts met lately on this thread, per phrase index: the same texts come
// back from item to item and candidate to candidate, and reading a text is the dearest part of
// matching it. Bounded; each table is emptied when full.
class LineMemo
{
public:
    // Keys carry their hash: the table then never hashes a stored text again.
    struct Key
    {
        std::size_t hash;
        std::string text;
    };
    struct Probe
    {
        std::size_t hash;
        std::string_view text;
    };
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(const Key& key) const noexcept { return key.hash; }
        std::size_t operator()(const Probe& probe) const noexcept { return probe.hash; }
    };
    struct Equal
    {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const { return a.hash == b.hash && a.text == b.text; }
        bool operator()(const Probe& a, const Key& b) const { return a.hash == b.hash && a.text == b.text; }
        bool operator()(const Key& a, const Probe& b) const { return a.hash == b.hash && a.text == b.text; }
    };
    using Table = std::unordered_map<Key, LineFacts, Hash, Equal>;

    static LineMemo& local()
    {
        return per_thread::get([] { return LineMemo(); });
    }

    // The table of an index; its entries stay in place until the next call.
    Table& table(const std::shared_ptr<const PhraseIndex>& index)
    {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.index == index; });
        if (it == entries_.end()) {
            if (entries_.size() >= kMemoIndexes)
                entries_.erase(entries_.begin());
            entries_.push_back({index, {}});
            it = entries_.end() - 1;
        }
        if (it->lines.size() >= kMemoLines)
            it->lines.clear();
        return it->lines;
    }

private:
    static constexpr std::size_t kMemoIndexes = 4;
    static constexpr std::size_t kMemoLines = 4096;

    struct Entry
    {
        std::shared_ptr<const PhraseIndex> index; // kept alive, so its sets outlive the facts naming them
        Table lines;
    };
    std::vector<Entry> entries_;
};

// The grade field and the three line fields of one option group of an item, in one pass over it.
std::array<const Json*, kLinesPerGroup + 1> group_fields(const Json& item, std::string_view grade_field)
{
    std::array<const Json*, kLinesPerGroup + 1> values{};
    if (item.is_object()) {
        // The line fields are the grade field's stem with "1" to "3".
        const std::string_view stem = grade_field.substr(0, grade_field.size() - 5); // "..._option_"
        for (const auto& [name, v] : item.get_ref<const Json::object_t&>()) {
            const std::string_view field = name;
            if (field.size() == grade_field.size() && field == grade_field)
                values[0] = &v;
            else if (field.size() == stem.size() + 1 && field.starts_with(stem) && field.back() >= '1' &&
                     field.back() <= '3')
                values[std::size_t(field.back() - '0')] = &v;
        }
    }
    return values;
}

std::string_view grade_field_of(std::string_view prefix)
{
    return prefix == "potential" ? "potential_option_grade" : "additional_potential_option_grade";
}


// group_fields, looking first where the last item of this thread held the fields: the items of a
// payload list their fields alike. `names` are the grade field and the three line fields.
std::array<const Json*, kLinesPerGroup + 1>
hinted_group_fields(const Json& item, const std::array<std::string, kLinesPerGroup + 1>& names,
                    std::array<std::size_t, kLinesPerGroup + 1>& hints)
{
    std::array<const Json*, kLinesPerGroup + 1> values{};
    if (!item.is_object())
        return values;
    const auto& map = item.get_ref<const Json::object_t&>();
    const auto entries = map.begin(); // by position; the map's own [] takes keys
    const std::size_t count = map.size();
    bool hinted = true;
    for (std::size_t k = 0; hinted && k < names.size(); ++k) {
        const std::size_t at = hints[k];
        hinted = at < count && json::same_key(entries[at].first, names[k]);
        if (hinted)
            values[k] = &entries[at].second;
    }
    if (hinted)
        return values; // the names are distinct keys, so a scan would find just these
    values = {};
    hints.fill(std::string::npos);
    for (std::size_t at = 0; at < count; ++at) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (json::same_key(entries[at].first, names[k])) {
                values[k] = &entries[at].second;
                hints[k] = at;
            }
        }
    }
    return values;
}

// Each of the first `count` conditions on a distinct line, from what each condition fits.
bool assign_fits(const std::array<unsigned, kLinesPerGroup>& fits, std::size_t count, std::size_t at, unsigned used)
{
    if (at == count)
        return true;
    for (std::size_t i = 0; i < kLinesPerGroup; ++i) {
        const unsigned bit = 1u << i;
        if (!(used & bit) && (fits[at] & bit) && assign_fits(fits, count, at + 1, used | bit))
            return true;
    }
    return false;
}

// Read lines against read conditions: by slot, in order, or each condition on its own line.
bool judge(const std::vector<Condition>& conditions, const Lines& lines, bool positional)
{
    if (positional) {
        for (const auto& c : conditions) {
            const auto slot = c.slot();
            if (!slot || *slot < 0 || *slot >= std::int64_t(kLinesPerGroup))
                return false;
            if (!c.matches(lines[std::size_t(*slot)]))
                return false;
        }
        return true;
    }
    return assign(conditions, lines, 0, 0);
}

// The lines (null entries for missing ones) against the live conditions of a validated list.
bool lines_match(const std::array<const Json*, kLinesPerGroup>& values, const Json& raw_conditions,
                 std::string_view order_mode, std::string_view mode)
{
    const bool positional = order_mode == "순서까지 일치";
    // Three lines can hold at most three distinct conditions.
    if (!positional && live_count(raw_conditions) > kLinesPerGroup)
        return false;
    const auto index = _actual_option_index(mode);
    std::string& phrase = per_thread::get([] { return std::string(); }); // one buffer per worker thread
    Lines lines;
    for (std::size_t i = 0; i < kLinesPerGroup; ++i)
        lines[i].read(values[i], *index, phrase);
    const detail::KeyIndex* keys = detail::key_index(mode);
    std::vector<Condition> conditions;
    conditions.reserve(raw_conditions.size());
    for (const auto& c : raw_conditions) {
        if (py::truthy(c))
            conditions.emplace_back(c, keys);
    }

    return judge(conditions, lines, positional);
}

} // namespace

std::shared_ptr<const PhraseIndex> _actual_option_index(std::string_view mode)
{
    // Most recently used first. Two threads that miss at once may both build; either result is kept.
    static std::mutex lock;
    static std::list<std::pair<std::string, std::shared_ptr<const PhraseIndex>>> memo;
    auto lookup = [&]() -> std::shared_ptr<const PhraseIndex> {
        for (auto it = memo.begin(); it != memo.end(); ++it) {
            if (it->first == mode) {
                memo.splice(memo.begin(), memo, it);
                return memo.front().second;
            }
        }
        return nullptr;
    };
    {
        std::lock_guard guard(lock);
        if (auto found = lookup())
            return found;
    }
    auto built = build_index(mode);
    std::lock_guard guard(lock);
    if (auto found = lookup())
        return found;
    memo.emplace_front(std::string(mode), built);
    while (memo.size() > kIndexMemoSize)
        memo.pop_back();
    return built;
}

std::set<std::string> _actual_option_keys(const Json& actual, std::string_view mode)
{
    const auto index = _actual_option_index(mode);
    const auto it = index->find(_option_phrase(actual));
    return it == index->end() ? std::set<std::string>{} : it->second;
}

bool _actual_matches_condition(const Json& actual, const Json& condition, std::string_view mode)
{
    if (!condition.is_object())
        return false;
    const auto index = _actual_option_index(mode);
    std::string phrase;
    Line line;
    line.read(&actual, *index, phrase);
    return Condition(condition, detail::key_index(mode)).matches(line);
}

bool _option_value_nonzero(const Json& value)
{
    const std::string text = clean_text(value);
    if (text.empty())
        return false;
    std::string bare;
    bare.reserve(text.size());
    for (const char c : text) {
        if (c != ',' && c != '%')
            bare += c;
    }
    if (const auto number = py::parse_float(bare))
        return std::fabs(*number) > kZeroThreshold;
    return true;
}

bool structured_options_match(const Json& actual_lines, const Json& conditions, std::string_view order_mode,
                              std::string_view mode)
{
    if (live_count(conditions) == 0)
        return true;
    std::array<const Json*, kLinesPerGroup> values{}; // missing lines stay null
    if (actual_lines.is_array()) {
        for (std::size_t i = 0; i < kLinesPerGroup && i < actual_lines.size(); ++i)
            values[i] = &actual_lines[i];
    }
    return lines_match(values, conditions, order_mode, mode);
}

bool potential_group_match(const Json& item, std::string_view prefix, std::string_view grade, const Json& conditions,
                           std::string_view order_mode, std::string_view mode)
{
    if (grade == "미적용")
        return true;
    const auto values = group_fields(item, grade_field_of(prefix));
    std::string storage;
    const std::string_view item_grade = cleaned_view(values[0], storage);
    const std::size_t live = live_count(conditions);
    if (grade == "잠재없음") {
        std::string scratch;
        for (std::size_t i = 1; i <= kLinesPerGroup; ++i) {
            if (!cleaned_view(values[i], scratch).empty())
                return false;
        }
        return item_grade.empty();
    }
    if (item_grade != grade)
        return false;
    if (live == 0)
        return true;
    return lines_match({values[1], values[2], values[3]}, conditions, order_mode, mode);
}

// ---------------------------------------------------------------- option groups read once

struct OptionGroupMatcher::Plan
{
    enum class Kind
    {
        Any,         // "미적용"
        NoPotential, // "잠재없음"
        Grade,
    };
    Kind kind = Kind::Any;
    std::uint64_t id = 0; // unique for the process: names this reading in LineFacts::group
    std::string grade;
    std::array<std::string, kLinesPerGroup + 1> fields; // the grade field, then the line fields
    bool additional = false;                            // the additional-potential group
    std::size_t live = 0;
    bool too_many = false; // more live conditions than lines, in any order
    bool positional = false;
    std::shared_ptr<const PhraseIndex> index;
    std::vector<Condition> conditions;
};

OptionGroupMatcher::OptionGroupMatcher(std::string_view prefix, std::string_view grade, const Json& conditions,
                                       std::string_view order_mode, std::string_view mode)
{
    auto plan = std::make_unique<Plan>();
    plan->grade = std::string(grade);
    const std::string_view grade_field = grade_field_of(prefix);
    plan->fields[0] = std::string(grade_field);
    for (std::size_t i = 1; i <= kLinesPerGroup; ++i)
        plan->fields[i] = std::string(grade_field.substr(0, grade_field.size() - 5)) + char('0' + i);
    plan->additional = prefix != "potential";
    if (grade == "미적용") {
        plan_ = std::move(plan);
        return;
    }
    try {
        plan->live = live_count(conditions);
    } catch (...) {
        return; // raised for each item that reaches it
    }
    plan->kind = grade == "잠재없음" ? Plan::Kind::NoPotential : Plan::Kind::Grade;
    plan->positional = order_mode == "순서까지 일치";
    plan->too_many = !plan->positional && plan->live > kLinesPerGroup;
    static std::atomic<std::uint64_t> readings{0};
    plan->id = ++readings;
    if (plan->kind == Plan::Kind::Grade && plan->live > 0 && !plan->too_many) {
        plan->index = _actual_option_index(mode);
        const detail::KeyIndex* keys = detail::key_index(mode);
        plan->conditions.reserve(plan->live);
        for (const auto& c : conditions) {
            if (!py::truthy(c))
                continue;
            plan->conditions.emplace_back(c, keys);
            if (!plan->conditions.back().read_ahead(plan->positional))
                return;
        }
    }
    plan_ = std::move(plan);
}

OptionGroupMatcher::OptionGroupMatcher(OptionGroupMatcher&&) noexcept = default;
OptionGroupMatcher& OptionGroupMatcher::operator=(OptionGroupMatcher&&) noexcept = default;
OptionGroupMatcher::~OptionGroupMatcher() = default;

bool OptionGroupMatcher::matches(const Json& item) const
{
    const Plan& plan = *plan_;
    if (plan.kind == Plan::Kind::Any)
        return true;
    thread_local std::array<std::array<std::size_t, kLinesPerGroup + 1>, 2> hints = [] {
        std::array<std::array<std::size_t, kLinesPerGroup + 1>, 2> none;
        for (auto& group : none)
            group.fill(std::string::npos);
        return none;
    }();
    const auto values = hinted_group_fields(item, plan.fields, hints[plan.additional ? 1 : 0]);
    std::string storage;
    const std::string_view item_grade = cleaned_view(values[0], storage);
    if (plan.kind == Plan::Kind::NoPotential) {
        std::string scratch;
        for (std::size_t i = 1; i <= kLinesPerGroup; ++i) {
            if (!cleaned_view(values[i], scratch).empty())
                return false;
        }
        return item_grade.empty();
    }
    if (item_grade != plan.grade)
        return false;
    if (plan.live == 0)
        return true;
    if (plan.too_many)
        return false;

    LineMemo::Table& memo = LineMemo::local().table(plan.index);
    std::string& phrase = per_thread::get([] { return std::string(); }); // one buffer per worker thread
    Lines lines;
    std::array<const LineFacts*, kLinesPerGroup> facts{};
    for (std::size_t i = 0; i < kLinesPerGroup; ++i) {
        const std::string_view text = lines[i].clean(values[i + 1]);
        if (text.empty())
            continue;
        const LineMemo::Probe probe{std::hash<std::string_view>{}(text), text};
        auto it = memo.find(probe);
        if (it == memo.end())
            it = memo.try_emplace(LineMemo::Key{probe.hash, std::string(text)}, text, *plan.index, phrase).first;
        lines[i].use(&it->second);
        facts[i] = &it->second;
    }
    if (plan.positional)
        return judge(plan.conditions, lines, true);
    // Read ahead, the conditions raise no errors, so each pairing may be judged once, in any order,
    // and remembered with the line's facts.
    std::array<unsigned, kLinesPerGroup> fits{}; // by condition: bit i for line i
    for (std::size_t i = 0; i < kLinesPerGroup; ++i) {
        const LineFacts* line = facts[i];
        if (line == nullptr)
            continue; // an empty line fits no condition
        if (line->group != plan.id) {
            unsigned bits = 0;
            for (std::size_t c = 0; c < plan.conditions.size(); ++c) {
                if (plan.conditions[c].matches(lines[i]))
                    bits |= 1u << c;
            }
            line->fits = bits;
            line->group = plan.id;
        }
        for (std::size_t c = 0; c < plan.conditions.size(); ++c) {
            if (line->fits & (1u << c))
                fits[c] |= 1u << i;
        }
    }
    return assign_fits(fits, plan.conditions.size(), 0, 0);
}

} // namespace kelvarn::core::equipment_engine
