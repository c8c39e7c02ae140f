// Option line matching: an item's potential or additional-potential lines against the wanted lines.
// This runs for both option groups of every item of every candidate, so the hot path reads the
// item's texts in place and allocates as little as it can.

#include "kelvarn/core/equipment_engine/matching.h"

#include <array>
#include <cmath>
#include <list>
#include <mutex>

#include "kelvarn/base/errors.h"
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
        simple_ = detail::option_phrase_into(phrase, text_);
        const auto it = index.find(phrase);
        if (it != index.end())
            keys_ = &it->second;
        percent_ = detail::contains(text_, "%") || (!simple_ && detail::contains(text_, "％"));
        seconds_ = detail::contains(text_, "초");
    }

    bool percent() const { return percent_; }
    bool seconds() const { return seconds_; }

    bool empty() const { return text_.empty(); }
    bool names(const std::string& key) const { return keys_ && keys_->count(key); }
    std::string_view text() const { return text_; }

    // _condition_number of the line for the definition, read once per line and kind of reading.
    std::optional<double> number(const OptionTypeDef& def) const
    {
        const bool last = def.key.starts_with("per9_");
        auto& slot = last ? last_ : first_;
        if (!slot) {
            std::optional<detail::NumberMatch> found = detail::find_number(text_, 0, true, simple_);
            while (last && found) {
                auto next = detail::find_number(text_, found->end, true, simple_);
                if (!next)
                    break;
                found = std::move(next);
            }
            slot = found ? detail::match_magnitude(*found) : std::nullopt;
        }
        return *slot;
    }

private:
    std::string_view text_;
    std::string storage_;
    const std::set<std::string>* keys_ = nullptr;
    bool simple_ = false;                                // detail::simple_text holds
    bool percent_ = false;                               // carries "%" or "％"
    bool seconds_ = false;                               // carries "초"
    mutable std::optional<std::optional<double>> first_; // computed on demand
    mutable std::optional<std::optional<double>> last_;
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
        const double wanted = wanted_number(*value_);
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

    // int(slot) with an absent slot as 0; none for a number outside every line.
    std::optional<std::int64_t> slot() const
    {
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

// The lines (null entries for missing ones) against the live conditions of a validated list.
bool lines_match(const std::array<const Json*, kLinesPerGroup>& values, const Json& raw_conditions,
                 std::string_view order_mode, std::string_view mode)
{
    const bool positional = order_mode == "순서까지 일치";
    // Three lines can hold at most three distinct conditions.
    if (!positional && live_count(raw_conditions) > kLinesPerGroup)
        return false;
    const auto index = _actual_option_index(mode);
    thread_local std::string phrase; // reused: one buffer per worker thread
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
    // The grade field; the line fields are its stem with "1" to "3".
    const std::string_view grade_field =
        prefix == "potential" ? "potential_option_grade" : "additional_potential_option_grade";
    if (grade == "미적용")
        return true;
    std::array<const Json*, kLinesPerGroup + 1> values{};
    if (item.is_object()) {
        // One pass over the item for its grade and three lines.
        const std::string_view base = grade_field;
        const std::string_view stem = base.substr(0, base.size() - 5); // "..._option_"
        for (const auto& [name, v] : item.get_ref<const Json::object_t&>()) {
            const std::string_view field = name;
            if (field.size() == base.size() && field == base)
                values[0] = &v;
            else if (field.size() == stem.size() + 1 && field.starts_with(stem) && field.back() >= '1' &&
                     field.back() <= '3')
                values[std::size_t(field.back() - '0')] = &v;
        }
    }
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

} // namespace kelvarn::core::equipment_engine
