// The audit's booking operation and its strict value reading.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <cmath>
#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::combat_power {

namespace audit_reading {

namespace {

[[noreturn]] void unreadable(std::string_view name, std::string_view kind, const Json& value)
{
    throw DataError("전투력 검산 데이터의 '" + std::string(name) + "' 값을 " + std::string(kind) +
                    "(으)로 읽을 수 없습니다: " + py::repr(value));
}

} // namespace

const Json& field(const Json& map, std::string_view key)
{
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
        if (std::isfinite(value.get<double>()))
            number = Decimal::parse(json::float_repr(value.get<double>()));
        break;
    case Json::value_t::string:
        number = Decimal::parse(value.get_ref<const std::string&>());
        break;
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
    return Decimal(combat_power::floor(amount * factor));
}

Json adjustment(std::string_view source, std::string_view api_option, std::string_view reason,
                std::string_view reference)
{
    return Json{{"source", source}, {"api_option", api_option}, {"reason", reason}, {"reference", reference}};
}

} // namespace audit_reading

void AuditState::book(std::string_view key, const Decimal& amount, bool absolute, Json& applied)
{
    std::string target(key);
    if (absolute && (STATS.contains(key) || (da && key == "HP")))
        target += "Abs";
    values.at(target) += amount;
    if (!amount.is_zero())
        applied[target] = amount.str();
}

void AuditState::add(std::string_view source, const ValueMap& changes, bool absolute)
{
    Json applied = Json::object();
    for (const auto& [key, amount] : changes)
        book(key, amount, absolute, applied);
    if (!applied.empty())
        ledger.push_back(Json{{"source", source}, {"values", std::move(applied)}});
}

void AuditState::add(std::string_view source, const Json& changes, bool absolute)
{
    if (!changes.is_object())
        throw DataError("전투력 검산의 '" + std::string(source) + "' 변화량이 맵이 아닙니다: " + py::repr(changes));
    Json applied = Json::object();
    for (const auto& [key, amount] : changes.items())
        book(key, audit_reading::amount(amount, key), absolute, applied);
    if (!applied.empty())
        ledger.push_back(Json{{"source", source}, {"values", std::move(applied)}});
}

} // namespace kelvarn::core::combat_power
