#pragma once
// The client's reports to a page's status line as a worker's signals carry them: the wait's end in
// milliseconds with the client's WaitKind itself (no number stands for a kind on the way), the held
// pace and the retry status. One helper makes them for every worker.

#include <algorithm>
#include <cmath>
#include <string>

#include <QMetaType>
#include <QString>

#include "kelvarn/core/equipment_engine/api_client.h"

Q_DECLARE_METATYPE(kelvarn::core::equipment_engine::WaitKind)

namespace kelvarn::core::equipment_engine {

// The wait's end as a signal carries it: milliseconds on the monotonic clock, 0 when over. A bound far
// past any real wait keeps a strange end from overflowing the signal's integer.
inline qint64 end_ms(double end_seconds)
{
    if (!(end_seconds > 0))
        return 0;
    return qint64(std::llround(std::min(end_seconds, 1e12) * 1000.0));
}

// The client's reports as `thread`'s three signals carry them: api_wait(qint64 end_ms, WaitKind),
// api_pace(double per_second) and api_retry(QString), emitted on the requesting thread.
template <typename Thread> ApiReports reports_of(Thread* thread)
{
    return {
        .wait = [thread](double end, WaitKind kind) { emit thread->api_wait(end_ms(end), kind); },
        .pace = [thread](double per_second) { emit thread->api_pace(per_second); },
        .retry = [thread](const std::string& status) { emit thread->api_retry(QString::fromStdString(status)); },
    };
}

} // namespace kelvarn::core::equipment_engine
