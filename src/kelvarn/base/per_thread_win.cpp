// The fiber-local slots behind per_thread::get on Windows.

#include "kelvarn/base/per_thread.h"

#include <new>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kelvarn::per_thread::detail {

namespace {

struct Held
{
    Destroy destroy;
    void* object;
};

// Called on the ending thread, while it can still run code and free memory.
void NTAPI release(void* value)
{
    if (auto* held = static_cast<Held*>(value)) {
        held->destroy(held->object);
        delete held;
    }
}

} // namespace

unsigned long make_slot() noexcept
{
    const DWORD slot = FlsAlloc(release);
    return slot == FLS_OUT_OF_INDEXES ? kNoSlot : slot;
}

void* object(unsigned long slot) noexcept
{
    const auto* held = static_cast<const Held*>(FlsGetValue(slot));
    return held != nullptr ? held->object : nullptr;
}

bool adopt(unsigned long slot, void* object, Destroy destroy) noexcept
{
    auto* held = new (std::nothrow) Held{destroy, object};
    if (held == nullptr)
        return false;
    if (FlsSetValue(slot, held))
        return true;
    delete held;
    return false;
}

} // namespace kelvarn::per_thread::detail
