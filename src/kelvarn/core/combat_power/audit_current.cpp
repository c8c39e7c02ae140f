// The current-state audit: every stage in order over one payload set.

#include "kelvarn/core/combat_power/audit_internal.h"

#include <exception>
#include <new>
#include <string>

#include "kelvarn/base/errors.h"

namespace kelvarn::core::combat_power {

Json audit_current(const PayloadView& data, const std::optional<std::string>& fetched_at, const Json& ammunition_attack)
{
    try {
        AuditState state = audit_inputs(data, fetched_at, ammunition_attack);
        audit_equipment(state);
        audit_character_sources(state);
        audit_other_sources(state);
        audit_job_formula(state);
        return audit_report(state);
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // A payload of a shape no stage expected (a JSON type error, a value out of range): a
        // reading error like any other, never a foreign exception type for the callers.
        throw DataError(std::string("전투력 검산 데이터를 읽을 수 없습니다: ") + e.what());
    }
}

Json audit_current(const Json& data, const std::optional<std::string>& fetched_at, const Json& ammunition_attack)
{
    return audit_current(PayloadView(data), fetched_at, ammunition_attack);
}

} // namespace kelvarn::core::combat_power
