// The payload set as the audit stages read it.

#include "kelvarn/core/combat_power/audit_internal.h"

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::combat_power {

// Keeps a pointer to the caller's map and copies nothing, so that map must outlive the view and
// every view derived from it.
PayloadView::PayloadView(const Json& data) : base_(&data)
{
    if (!data.is_object())
        throw DataError("전투력 검산의 조회 데이터가 맵이 아닙니다: " + py::repr(data));
}

// Leaves this view unchanged and returns a copy with one payload swapped. Each key occurs once in
// the overlay, as a second swap replaces the first. A null payload hides the key.
PayloadView PayloadView::with(std::string key, std::shared_ptr<const Json> payload) const
{
    PayloadView view = *this;
    for (auto& [held, value] : view.overlay_) {
        if (held == key) {
            value = std::move(payload);
            return view;
        }
    }
    view.overlay_.emplace_back(std::move(key), std::move(payload));
    return view;
}

// The overlay wins over the base map. A key overlaid with null gives null here even when the base
// map holds it.
const Json* PayloadView::entry(std::string_view key) const
{
    for (const auto& [held, value] : overlay_)
        if (held == key)
            return value.get();
    const auto it = base_->find(key);
    return it == base_->end() ? nullptr : &*it;
}

// An absent or non-map entry is not a failure; usable() rejects those separately.
bool PayloadView::failed(std::string_view key) const
{
    const Json* value = entry(key);
    if (value == nullptr || !value->is_object())
        return false;
    const auto error = value->find("fetch_error_type");
    return error != value->end() && py::truthy(*error);
}

const Json* PayloadView::usable(std::string_view key) const
{
    const Json* value = entry(key);
    if (value == nullptr || !value->is_object() || failed(key))
        return nullptr;
    return value;
}

const Json& PayloadView::payload(std::string_view key) const
{
    // Static, so the reference stays valid after the call when there is no usable payload.
    static const Json empty = Json::object();
    const Json* value = usable(key);
    return value == nullptr ? empty : *value;
}

// The result refers either to the base map or to scratch, so the caller must keep scratch for as
// long as it reads the result. The full copy is made only when something is overlaid.
const Json& PayloadView::whole(Json& scratch) const
{
    if (overlay_.empty())
        return *base_;
    scratch = *base_;
    for (const auto& [key, value] : overlay_) {
        // Removes a hidden key altogether instead of leaving a null value under it.
        if (value == nullptr)
            scratch.erase(key);
        else
            scratch[key] = *value;
    }
    return scratch;
}

} // namespace kelvarn::core::combat_power
