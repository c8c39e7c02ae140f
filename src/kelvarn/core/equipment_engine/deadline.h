#pragma once
// A moment on the monotonic clock by which something is over. A wait's end is made once, from one
// clock reading, and every copy of it (the client's, the process's, the one told to the owner) is the
// same value: an end turned into a remaining time and back, or read twice, cannot drift apart.

#include <algorithm>
#include <compare>

namespace kelvarn::core::equipment_engine {

class Deadline
{
public:
    constexpr Deadline() = default; // none: over before the clock began
    static constexpr Deadline at(double when) { return Deadline(when); }
    static constexpr Deadline after(double now, double seconds) { return Deadline(now + std::max(0.0, seconds)); }

    constexpr double when() const { return at_; }
    constexpr bool set() const { return at_ > 0.0; }
    constexpr bool holds(double now) const { return at_ > now; }
    constexpr double left(double now) const { return at_ > now ? at_ - now : 0.0; }
    constexpr Deadline later(Deadline other) const { return other.at_ > at_ ? other : *this; }

    friend constexpr auto operator<=>(const Deadline&, const Deadline&) = default;

private:
    constexpr explicit Deadline(double when) : at_(when) {}
    double at_ = 0.0;
};

} // namespace kelvarn::core::equipment_engine
