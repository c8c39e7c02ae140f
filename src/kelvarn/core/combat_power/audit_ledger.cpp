// The audit's booking operation and its strict value reading.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::combat_power {

namespace audit_reading {

namespace {

// Callers rely on [[noreturn]]: amount() dereferences its optional right after this call, and
// whole_number() ends without a return statement.
[[noreturn]] void unreadable(std::string_view name, std::string_view kind, const Json& value)
{
    throw DataError("전투력 검산 데이터의 '" + std::string(name) + "' 값을 " + std::string(kind) +
                    "(으)로 읽을 수 없습니다: " + py::repr(value));
}

// The figures of the API are mostly short runs of ASCII digits ("30", "0"): read as the integer
// they write, the same decimal that parsing gives (exponent 0, leading zeros dropped), without the
// general reader. No value for any other text.
std::optional<Decimal> plain_digits(std::string_view text)
{
    // Eighteen digits at most: 999999999999999999 still fits in int64, so the loop below cannot
    // overflow. Longer runs are left to the general parser in amount().
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "307" the number goes 3, 30, 307. A sign, point or space ends the reading above with
        // no value.
        number = number * 10 + (c - '0');
    }
    return Decimal(number);
}

} // namespace

const Json& field(const Json& map, std::string_view key)
{
    // A missing key, or a map that is not an object, gives this shared null. A found value is
    // returned by reference and lives only as long as the map does.
    static const Json absent;
    const auto it = map.find(key);
    return it == map.end() ? absent : *it;
}

std::string text_or(const Json& value, std::string_view fallback)
{
    return py::truthy(value) ? py::str(value) : std::string(fallback);
}

const Json& map_of(const Json& value, std::string_view name)
{
    static const Json empty = Json::object();
    // Falsy values such as null count as an empty map; only a truthy value of another type throws.
    // list_of() treats lists the same way.
    if (!py::truthy(value))
        return empty;
    if (!value.is_object())
        unreadable(name, "맵", value);
    return value;
}

const Json& list_of(const Json& value, std::string_view name)
{
    static const Json empty = Json::array();
    if (!py::truthy(value))
        return empty;
    if (!value.is_array())
        unreadable(name, "목록", value);
    return value;
}

Decimal amount(const Json& value, std::string_view name)
{
    std::optional<Decimal> number;
    switch (value.type()) {
    case Json::value_t::number_integer:
        number = Decimal(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        number = Decimal(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        // A float is parsed from its printed text, so the decimal holds the written figure and not
        // the binary expansion. An infinite or NaN float leaves the number empty.
        if (std::isfinite(value.get<double>()))
            number = Decimal::parse(json::float_repr(value.get<double>()));
        break;
    case Json::value_t::string:
        number = plain_digits(value.get_ref<const std::string&>());
        if (!number)
            number = Decimal::parse(value.get_ref<const std::string&>());
        break;
    // Null, booleans, lists and maps end here with no number and so throw below.
    default:
        break;
    }
    // NaN and infinities would poison every later sum and comparison.
    if (!number || !number->is_finite())
        unreadable(name, "숫자", value);
    return *number;
}

Decimal figure(const Json& value, std::string_view name)
{
    // A falsy value counts as 0 here, where amount() would throw for null.
    return py::truthy(value) ? amount(value, name) : Decimal(0);
}

std::int64_t whole_number(const Json& value, std::string_view name)
{
    if (const std::optional<std::int64_t> number = py::to_int(value))
        return *number;
    unreadable(name, "정수", value);
}

Decimal demon_avenger_hp(const Decimal& amount)
{
    static const Decimal factor(".8");
    // The factor is read from text and is exactly 0.8, so 1234 gives 987.2 and then 987, with no
    // binary error before the floor.
    return Decimal(combat_power::floor(amount * factor));
}

Json adjustment(std::string_view source, std::string_view api_option, std::string_view reason,
                std::string_view reference)
{
    return Json{{"source", source}, {"api_option", api_option}, {"reason", reason}, {"reference", reference}};
}

} // namespace audit_reading

namespace {

// Must keep the order of STATS: book() finds a stat at index i there and takes its absolute name
// from index i here.
constexpr std::array<std::string_view, 4> kAbsFields = {"STRAbs", "DEXAbs", "INTAbs", "LUKAbs"};

} // namespace

const ValueMap& AuditState::parse(std::string_view text) const
{
    // The cached readings depend on da, so a changed flag empties the cache. References handed out
    // before that are dead afterwards.
    if (parsed_da_ != da) {
        parsed_.clear();
        parsed_da_ = da;
    }
    if (const auto it = parsed_.find(text); it != parsed_.end())
        return it->second;
    return parsed_.emplace(std::string(text), parse_options(text, da)).first->second;
}

const ValueMap& AuditState::parse(const Json& text) const
{
    if (text.is_null())
        return parse(std::string_view());
    if (text.is_string())
        return parse(std::string_view(text.get_ref<const std::string&>()));
    // The explicit string_view picks the text overload. The temporary string may end with this
    // call, because the cache stores its own copy as the key.
    return parse(std::string_view(py::str(text)));
}

void AuditState::book(std::string_view key, const Decimal& amount, bool absolute, Json& applied, std::size_t position)
{
    // `values` holds FIELDS, then HP and HPPer for da, then the "Abs" fields (HPAbs last, for da).
    const std::size_t abs_start = FIELDS.size() + (da ? 2 : 0);
    std::string_view target = key;
    // An absolute "STR" goes to "STRAbs", and "HP" goes to "HPAbs" only for da. Other keys, such
    // as the three-letter "atk", keep their name and the caller's position.
    if (absolute) {
        if (key.size() == 3) {
            for (std::size_t i = 0; i < STATS.size(); ++i)
                if (STATS[i] == key) {
                    target = kAbsFields[i];
                    position = abs_start + i;
                }
        } else if (da && key == "HP") {
            target = "HPAbs";
            position = abs_start + STATS.size();
        }
    }
    audit_reading::accumulate(values.at(target, position), amount);
    // A zero amount has reached the total above but leaves no entry in the row.
    if (amount.is_zero())
        return;
    auto& row = applied.get_ref<Json::object_t&>();
    for (auto& [name, text] : row)
        if (name == target) {
            text = amount.str();
            return;
        }
    row.emplace_back(std::string(target), amount.str());
}

void AuditState::push_row(std::string_view source, Json&& applied)
{
    Json row = Json::object();
    auto& fields = row.get_ref<Json::object_t&>();
    fields.reserve(2);
    fields.emplace_back("source", source);
    fields.emplace_back("values", std::move(applied));
    ledger.push_back(std::move(row));
}

void AuditState::add(std::string_view source, const ValueMap& changes, bool absolute)
{
    // Sized once: the row's pairs hold const keys, so growing it would copy every one.
    std::size_t nonzero = 0;
    for (const auto& entry : changes)
        nonzero += entry.second.is_zero() ? 0 : 1;
    Json applied = Json::object();
    applied.get_ref<Json::object_t&>().reserve(nonzero);
    std::size_t position = 0;
    for (const auto& [key, amount] : changes)
        book(key, amount, absolute, applied, position++);
    // Changes that are all zero leave no ledger row.
    if (!applied.empty())
        push_row(source, std::move(applied));
}

void AuditState::add(std::string_view source, const Json& changes, bool absolute)
{
    if (!changes.is_object())
        throw DataError("전투력 검산의 '" + std::string(source) + "' 변화량이 맵이 아닙니다: " + py::repr(changes));
    Json applied = Json::object();
    applied.get_ref<Json::object_t&>().reserve(changes.size());
    std::size_t position = 0;
    // Each amount is read just before its booking, so an unreadable one throws after earlier keys
    // have reached `values` but before the row is pushed.
    for (const auto& [key, amount] : changes.items())
        book(key, audit_reading::amount(amount, key), absolute, applied, position++);
    if (!applied.empty())
        push_row(source, std::move(applied));
}

} // namespace kelvarn::core::combat_power
