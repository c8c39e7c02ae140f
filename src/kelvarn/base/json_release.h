#pragma once
// Sharing a large decoded answer that is freed quickly when its last owner lets it go.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::json {

// Empties the containers of `value` from the innermost out. The value type's destructor moves every
// member of the containers it frees through a heap list of its own, one by one; an Open API answer of
// 200 KB holds thousands of members, and a search frees hundreds of such answers a second. Emptied
// from the inside out, each member is freed where it lies.
inline void empty_inside_out(Json& value) noexcept
{
    try {
        std::vector<Json*> containers{&value}; // parents before their children
        const auto note = [&containers](Json& member) {
            if ((member.is_object() || member.is_array()) && !member.empty())
                containers.push_back(&member);
        };
        for (std::size_t i = 0; i < containers.size(); ++i) {
            Json& node = *containers[i];
            if (node.is_object())
                for (auto& member : node.get_ref<Json::object_t&>())
                    note(member.second);
            else if (node.is_array())
                for (Json& item : node.get_ref<Json::array_t&>())
                    note(item);
        }
        for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
            if ((*it)->is_object())
                (*it)->get_ref<Json::object_t&>().clear();
            else if ((*it)->is_array())
                (*it)->get_ref<Json::array_t&>().clear();
        }
    } catch (...) {
        // No memory for the list: the destructor frees the value its own way.
    }
}

// `value` shared read-only; the last owner frees it with empty_inside_out.
inline std::shared_ptr<const Json> shared_answer(Json&& value)
{
    return std::shared_ptr<const Json>(new Json(std::move(value)), [](const Json* answer) {
        empty_inside_out(*const_cast<Json*>(answer));
        delete answer;
    });
}

} // namespace kelvarn::json
