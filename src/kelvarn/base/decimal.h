#pragma once
// Decimal numbers with the rules of Python's decimal module under its default context:
// 28 significant digits, ROUND_HALF_EVEN, Emin -999999, Emax 999999, clamp 0.
//
// Values are exact: a text keeps every digit and its exponent ("1.40" stays 1.40). Only the
// arithmetic (+ - * /, unary minus, abs, log10) rounds to the context. The conditions that the
// default context traps (InvalidOperation, DivisionByZero, Overflow) throw DecimalError; the
// others (Inexact, Rounded, Subnormal, Underflow, Clamped) pass silently as in Python.
//
// Coefficients below 2^128 are held inline and never allocate; longer ones (exact inputs and
// their integral parts) are shared on the heap.

#include <compare>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "kelvarn/base/errors.h"

namespace kelvarn {

// A trapped decimal condition. The message is Korean; condition() names Python's signal.
class DecimalError : public DataError
{
public:
    enum class Condition
    {
        InvalidOperation, // also a text that cannot be read (Python's ConversionSyntax)
        DivisionByZero,
        Overflow,
    };
    DecimalError(Condition condition, const std::string& message) : DataError(message), condition_(condition) {}
    Condition condition() const { return condition_; }

private:
    Condition condition_;
};

// The rounding modes the program uses, named after Python's ROUND_* constants.
enum class Rounding
{
    Floor,    // ROUND_FLOOR: toward negative infinity
    HalfEven, // ROUND_HALF_EVEN
    Down,     // ROUND_DOWN: toward zero
    HalfUp,   // ROUND_HALF_UP: ties away from zero
};

class Decimal
{
public:
    static constexpr int kPrecision = 28;
    static constexpr std::int64_t kEmax = 999999;
    static constexpr std::int64_t kEmin = -999999;
    static constexpr std::int64_t kEtiny = kEmin - kPrecision + 1; // smallest exponent of a subnormal
    // Longest coefficient a text may carry; longer texts are refused so no input costs unbounded time.
    static constexpr std::int64_t kMaxDigits = 10000;

    Decimal() noexcept = default; // 0

    // Decimal(int): exact, exponent 0.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Decimal(T value)
    noexcept
    {
        if constexpr (std::is_signed_v<T>) {
            neg_ = value < 0;
            coef_ = neg_ ? static_cast<unsigned __int128>(-static_cast<__int128>(value))
                         : static_cast<unsigned __int128>(value);
        } else {
            coef_ = value;
        }
    }

    // Decimal(text): Python's syntax (sign, digits with an optional point, exponent, "_" ignored,
    // Unicode decimal digits, surrounding white space, Infinity/Inf/NaN/sNaN in any case). Exact.
    // Refused: unreadable text, an exponent outside Emax/Etiny (adjusted() > kEmax or exponent() <
    // kEtiny), more than kMaxDigits coefficient digits. parse() gives no value, the constructor throws
    // DecimalError(InvalidOperation).
    static std::optional<Decimal> parse(std::string_view text);
    explicit Decimal(std::string_view text);

    // str(Decimal): "1.40", "1E+3", "-0", "-3.333333333333333333333333333E-7", "Infinity", "NaN".
    std::string str() const;
    // The coefficient's digits ("140" for 1.40), the NaN payload for a NaN ("" when it has none).
    std::string digits() const;
    // float(Decimal): correctly rounded; beyond the double range gives +-inf or +-0. sNaN throws.
    double to_double() const;
    // int(Decimal): truncates toward zero. NaN throws InvalidOperation; infinity or a value
    // outside int64 throws Overflow.
    std::int64_t to_int64() const;

    bool is_finite() const { return kind_ == Kind::Finite; }
    bool is_infinite() const { return kind_ == Kind::Infinity; }
    bool is_nan() const { return kind_ == Kind::NaN || kind_ == Kind::SNaN; } // quiet or signaling
    bool is_snan() const { return kind_ == Kind::SNaN; }
    bool is_zero() const;
    bool is_negative() const { return neg_; } // the sign bit: true for "-0" too
    // The exponent (0 for non-finite values, like Python's adjusted()).
    std::int64_t exponent() const { return kind_ == Kind::Finite ? exp_ : 0; }
    // Exponent of the most significant digit: 1.40 -> 0, 1E+3 -> 3, 0.05 -> -2.
    std::int64_t adjusted() const;

    // Arithmetic in the default context (28 digits, half-even).
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b); // DivisionByZero, 0/0 InvalidOperation
    Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
    Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
    Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
    Decimal& operator/=(const Decimal& b) { return *this = *this / b; }
    Decimal operator-() const; // -x: rounds to the context; -(0) is 0, not -0
    Decimal abs() const;       // abs(x): rounds to the context

    // Numeric comparison (1.0 == 1.00, 0 == -0). A NaN is unequal to everything; ordering a NaN, or
    // comparing a signaling NaN at all, throws InvalidOperation as Python does.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b);

    // x.quantize(exp, rounding): the value with exp's exponent. Throws InvalidOperation when the
    // result needs more than 28 digits or exp's exponent lies outside Etiny..Emax.
    Decimal quantize(const Decimal& exp, Rounding rounding = Rounding::HalfEven) const;
    // x.to_integral_value(rounding): exact, no precision limit; an exponent >= 0 is kept (1E+3).
    Decimal to_integral(Rounding rounding = Rounding::HalfEven) const;
    // math.floor(x) as a decimal integral value: -0.5 -> -1, 2.9999 -> 2. NaN throws
    // InvalidOperation, infinity Overflow. floor().to_int64() gives the integer.
    Decimal floor() const;
    // x.log10(): correctly rounded to 28 digits, half-even; exact for powers of ten (log10(1000) = 3).
    // 0 gives -Infinity; a negative value throws InvalidOperation.
    Decimal log10() const;

private:
    enum class Kind : std::uint8_t
    {
        Finite,
        Infinity,
        NaN,
        SNaN,
    };
    struct Big;
    struct Impl;
    friend struct Impl;

    unsigned __int128 coef_ = 0;     // the coefficient (or NaN payload) when big_ is empty
    std::shared_ptr<const Big> big_; // a coefficient of 2^128 or more
    std::int64_t exp_ = 0;
    bool neg_ = false;
    Kind kind_ = Kind::Finite;
};

} // namespace kelvarn
