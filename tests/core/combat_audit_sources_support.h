#pragma once
// Fixtures of the character-wide and other source stage tests: a payload set that stays alive with
// the state pointing into it, and the stages run up to the one under test.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "combat_audit_support.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/combat_power/audit_internal.h"

namespace kelvarn::test::audit {

struct Run
{
    std::shared_ptr<const Json> data; // the state points into it
    cp::AuditState state;
};

enum class Through
{
    Character, // inputs, equipment, character-wide sources
    Other,     // and the cash, other-stat, pet and skill sources
};

inline Run run(Json data, std::string_view stamp = kStamp, Through through = Through::Character)
{
    auto held = std::make_shared<const Json>(std::move(data));
    cp::AuditState state = inputs(*held, Json(), std::string(stamp));
    cp::audit_equipment(state);
    cp::audit_character_sources(state);
    if (through == Through::Other)
        cp::audit_other_sources(state);
    return Run{std::move(held), std::move(state)};
}

inline Run run_other(Json data, std::string_view stamp = kStamp)
{
    return run(std::move(data), stamp, Through::Other);
}

// The payload set of a job with one payload replaced.
inline Json with_payload(std::string_view job, std::string_view endpoint, Json payload, Json items = Json::array())
{
    Json data = payload_set(job, std::move(items));
    data[std::string(endpoint)] = std::move(payload);
    return data;
}

// Sets one "final_stat" entry of the payload set, or removes it when value is null.
inline void set_stat(Json& data, std::string_view name, const Json& value)
{
    Json& list = data["character/stat"]["final_stat"];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)["stat_name"] == name) {
            if (value.is_null())
                list.erase(it);
            else
                (*it)["stat_value"] = value;
            return;
        }
    }
    if (!value.is_null())
        list.push_back({{"stat_name", name}, {"stat_value", value}});
}

inline std::size_t count(const std::vector<std::string>& list, std::string_view text)
{
    return std::size_t(std::count(list.begin(), list.end(), text));
}

} // namespace kelvarn::test::audit
