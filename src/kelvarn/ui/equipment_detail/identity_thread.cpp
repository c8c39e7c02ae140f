#include <exception>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace kelvarn::ui::equipment_detail {

void DetailIdentityThread::run()
{
    try {
        try {
            const auto client = _client();
            auto [ocid, basic] = _identity(*client);
            Json payload = {{"ocid", std::move(ocid)}, {"basic", std::move(basic)}};
            run_before_emit();
            emit ready(payload);
        } catch (const CancelledError&) {
        } catch (...) {
            // The dialog shows the identity failure whatever else happened.
            emit failed(py::qs(detail::error_text(std::current_exception())));
        }
    } catch (...) {
        // Only an allocation can fail while reporting; the thread still ends quietly.
    }
}

} // namespace kelvarn::ui::equipment_detail
