#pragma once
// An object of the calling thread, destroyed when the thread ends. A plain `thread_local` with a
// destructor is not safe with MinGW-w64: its emulated thread storage is freed before the destructor
// runs, which then works on freed memory (a heap corruption at every thread's end). On Windows the
// object lives on the heap and a fiber-local slot's callback destroys it as the thread ends.

#include <memory>

namespace kelvarn::per_thread {

#ifdef _WIN32
namespace detail {

using Destroy = void (*)(void* object);

// A new slot; kNoSlot when the system has none left.
inline constexpr unsigned long kNoSlot = ~0UL;
unsigned long make_slot() noexcept;
// The calling thread's object of the slot, or null.
void* object(unsigned long slot) noexcept;
// Gives the slot `object` for the calling thread, to be destroyed by `destroy` when the thread ends;
// false when the slot cannot take it.
bool adopt(unsigned long slot, void* object, Destroy destroy) noexcept;

} // namespace detail
#endif

// The calling thread's object, made by `make()` on the thread's first call. Each call site passes a
// lambda of its own, so each site has its own object.
template <class Make> auto& get(Make make)
{
    using T = decltype(make());
#ifdef _WIN32
    static const unsigned long slot = detail::make_slot();
    if (slot != detail::kNoSlot) {
        if (void* found = detail::object(slot))
            return *static_cast<T*>(found);
        std::unique_ptr<T> made(new T(make()));
        if (detail::adopt(slot, made.get(), [](void* object) { delete static_cast<T*>(object); }))
            return *made.release();
    }
    // No slot to take it: the object stays to the end of the process rather than go early.
    thread_local T* kept = nullptr;
    if (kept == nullptr)
        kept = new T(make());
    return *kept;
#else
    thread_local T object = make();
    return object;
#endif
}

} // namespace kelvarn::per_thread
