#pragma once
// The batching of a history tab's partial results: a worker sends them faster than the tab can draw,
// so only the newest is kept and drawn when a short single-shot timer fires after the first of a
// burst. Not part of the module's interface.

#include <functional>
#include <optional>

#include "kelvarn/base/json.h"

class QLabel;
class QObject;
class QTimer;

namespace kelvarn::ui::equipment_detail {

class PartialBatch
{
public:
    // The timer is a child of `owner`; its timeout calls `flush`, the tab's named flush slot.
    PartialBatch(QObject* owner, std::function<void()> flush);

    // Keeps data in place of any kept one; the first of a burst starts the timer.
    void park(const Json& data);
    // Stops the timer and hands `show` the kept partial, if there is one and `closing` is false. What
    // `show` throws goes to `status` as a failure, since this runs from the timer.
    void flush(bool closing, QLabel* status, const std::function<void(Json& partial)>& show);
    // Stops the timer and forgets the kept partial unshown (the final result or a failure follows).
    void drop();

    QTimer* timer() const { return timer_; }
    const std::optional<Json>& pending() const { return pending_; }

private:
    QTimer* timer_;
    std::optional<Json> pending_;
};

} // namespace kelvarn::ui::equipment_detail
