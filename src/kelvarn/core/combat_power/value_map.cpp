#include "kelvarn/core/combat_power/combat_power.h"

#include <string>

#include "kelvarn/base/errors.h"

namespace kelvarn::core::combat_power {

namespace {

// Field names are short ASCII words, most of them held by STAT_LABELS on both sides: the same
// storage decides at once, and the first byte rules out nearly every other name without a memcmp.
bool same_field(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.data() == b.data() || a.empty())
        return true;
    return a[0] == b[0] && std::char_traits<char>::compare(a.data(), b.data(), a.size()) == 0;
}

// The table's own copy of a stat field's name, which lives as long as the program.
const std::string_view* stat_field(std::string_view field)
{
    for (const Row<std::string_view>& row : STAT_LABELS)
        if (same_field(row.key, field))
            return &row.key;
    return nullptr;
}

} // namespace

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    entries_.reserve(entries.size());
    for (const auto& [field, value] : entries)
        set(field, value);
}

const Decimal* ValueMap::find(std::string_view field) const
{
    for (const Entry& entry : entries_)
        if (same_field(entry.first, field))
            return &entry.second;
    return nullptr;
}

Decimal* ValueMap::find(std::string_view field)
{
    for (Entry& entry : entries_)
        if (same_field(entry.first, field))
            return &entry.second;
    return nullptr;
}

const Decimal& ValueMap::at(std::string_view field) const
{
    if (const Decimal* value = find(field))
        return *value;
    throw DataError("전투력 값 목록에 '" + std::string(field) + "' 항목이 없습니다.");
}

Decimal& ValueMap::at(std::string_view field)
{
    return const_cast<Decimal&>(std::as_const(*this).at(field));
}

void ValueMap::set(std::string_view field, const Decimal& value)
{
    if (Decimal* existing = find(field))
        *existing = value;
    else if (const std::string_view* name = stat_field(field))
        entries_.emplace_back(*name, value);
    else
        entries_.emplace_back(*names_.emplace_back(std::make_shared<const std::string>(field)), value);
}

Json ValueMap::to_json() const
{
    Json out = Json::object();
    for (const auto& [field, value] : entries_)
        out[std::string(field)] = value.str();
    return out;
}

bool operator==(const ValueMap& a, const ValueMap& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [field, value] : a.entries_) {
        const Decimal* other = b.find(field);
        if (other == nullptr || !(*other == value))
            return false;
    }
    return true;
}

ValueMap zero(bool include_hp)
{
    // Built once; every call copies one (the parser makes a map per option text).
    static const auto build = [](bool hp) {
        ValueMap values;
        for (std::string_view field : FIELDS)
            values.set(field, Decimal(0));
        if (hp) {
            values.set("HP", Decimal(0));
            values.set("HPPer", Decimal(0));
        }
        return values;
    };
    static const ValueMap plain = build(false);
    static const ValueMap with_hp = build(true);
    return include_hp ? with_hp : plain;
}

} // namespace kelvarn::core::combat_power
