#include "kelvarn/core/equipment_engine/key_refusal.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "kelvarn/core/equipment_engine/api_client.h"

namespace kelvarn::core::equipment_engine {

namespace {

struct Refusals
{
    std::mutex lock;
    std::set<std::string, std::less<>> scopes; // guarded by the lock
    // Whether there are any: every request asks, and almost always there are none.
    std::atomic<bool> any{false};
};

// Leaked, as the process pace is: no static destructor pulls it from under a thread at exit.
Refusals& refusals()
{
    static auto* held = new Refusals();
    return *held;
}

} // namespace

ApiKeyInvalidError::ApiKeyInvalidError() : SearchEndingError("API_KEY_INVALID") {}

void note_key_refused(std::string_view key_scope)
{
    std::lock_guard lock(refusals().lock);
    refusals().scopes.emplace(key_scope);
    refusals().any = true;
}

bool key_refused(std::string_view key_scope)
{
    if (!refusals().any)
        return false;
    std::lock_guard lock(refusals().lock);
    return refusals().scopes.contains(key_scope);
}

void clear_key_refusals()
{
    std::lock_guard lock(refusals().lock);
    refusals().scopes.clear();
    refusals().any = false;
}

} // namespace kelvarn::core::equipment_engine
