/*
 * Checks decimal arithmetic against results computed by Python, comparing text rather than value
 * so that trailing zeros and exponents count too. Table rows run through one evaluator that turns
 * a result or a thrown condition into text; the remaining tests cover limits, worked formulas and
 * error kinds. The global allocation functions are replaced for the whole test program, and two
 * tests read the counters before and after their arithmetic to bound its heap use. Those readings
 * include every thread's allocations, so nothing else may allocate in between.
 */
#include "kelvarn/base/decimal.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// Counts heap allocations so that tests can show which operations never allocate.
namespace {
// Both counters only grow; deleting subtracts nothing. A difference between two readings is
// therefore what was requested in between, not what is still held.
std::atomic<long> g_allocations{0};
std::atomic<long> g_allocated_bytes{0};
} // namespace

// Not inlined: GCC would otherwise pair the malloc and free inside them with new and delete and warn.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocated_bytes.fetch_add(static_cast<long>(size), std::memory_order_relaxed);
    // malloc may return null for zero bytes, while operator new must return a usable pointer, so
    // an empty request asks for one byte and null then means failure.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so it must go back through free. The
// default array forms forward to these functions and are counted as well.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace kelvarn {
// Lives in the type's own namespace because googletest finds it by argument-dependent lookup;
// failures then show the number's text instead of its raw bytes.
void PrintTo(const Decimal& d, std::ostream* os)
{
    *os << d.str();
}
} // namespace kelvarn

namespace {

using kelvarn::Decimal;
using kelvarn::DecimalError;
using kelvarn::Rounding;

using namespace std::string_view_literals;

// One table row, all as text. An operation with one operand leaves b empty, and an expected error
// is written as an exclamation mark and the condition's name.
struct Case
{
    std::string_view op;
    std::string_view a;
    std::string_view b;
    std::string_view expected;
};

const Case kCases[] = {
#include "decimal_cases.inc"
};

std::string condition_text(DecimalError::Condition c)
{
    switch (c) {
    case DecimalError::Condition::InvalidOperation:
        return "!InvalidOperation";
    case DecimalError::Condition::DivisionByZero:
        return "!DivisionByZero";
    case DecimalError::Condition::Overflow:
        return "!Overflow";
    }
    return "!?";
}

// Any name other than the three tested here, HALF_EVEN included, selects half-even rounding.
Rounding mode_of(std::string_view name)
{
    if (name == "FLOOR")
        return Rounding::Floor;
    if (name == "DOWN")
        return Rounding::Down;
    if (name == "HALF_UP")
        return Rounding::HalfUp;
    return Rounding::HalfEven;
}

// Comparing the bit pattern catches a last-bit difference and tells -0.0 from 0.0, which a
// comparison of doubles would not. The text takes 18 characters and a terminator, so the buffer is
// large enough.
std::string hex_bits(double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(bits));
    return buf;
}

// The text Python gives for one row, computed with Decimal.
std::string evaluate(const Case& c)
{
    const std::string_view op = c.op;
    try {
        // Handled before the operands are built, because here the text itself is under test. The
        // two ways of reading it must agree; when both refuse, the constructor's exception
        // supplies the result through the catch below.
        if (op == "str") {
            const std::optional<Decimal> parsed = Decimal::parse(c.a);
            const std::string via_parse = parsed ? parsed->str() : "!InvalidOperation";
            const std::string via_constructor = Decimal(c.a).str();
            return via_parse == via_constructor ? via_constructor : "parse and constructor differ: " + via_parse;
        }
        const Decimal a(c.a);
        const Decimal b = c.b.empty() ? Decimal() : Decimal(c.b);
        if (op == "+")
            return (a + b).str();
        if (op == "-")
            return (a - b).str();
        if (op == "*")
            return (a * b).str();
        if (op == "/")
            return (a / b).str();
        if (op == "cmp") {
            const auto order = a <=> b;
            return order < 0 ? "-1" : (order > 0 ? "1" : "0");
        }
        if (op == "==")
            return a == b ? "True" : "False";
        // Both prefixes are nine characters long with their colon, so substr(9) leaves the mode:
        // "quantize:FLOOR" gives "FLOOR".
        if (op.starts_with("quantize:"))
            return a.quantize(b, mode_of(op.substr(9))).str();
        if (op.starts_with("integral:"))
            return a.to_integral(mode_of(op.substr(9))).str();
        if (op == "floor")
            return a.floor().str();
        if (op == "int")
            return std::to_string(a.to_int64());
        if (op == "log10")
            return a.log10().str();
        if (op == "neg")
            return (-a).str();
        if (op == "abs")
            return a.abs().str();
        if (op == "adjusted")
            return std::to_string(a.adjusted());
        if (op == "float")
            return hex_bits(a.to_double());
        // An unrecognised operation yields text that matches no real result, so its row fails
        // instead of being skipped.
        return "unknown op";
    } catch (const DecimalError& e) {
        return condition_text(e.condition());
    }
}

// Keeps failure messages readable for very long operands: up to 80 bytes pass whole, while 100
// bytes become the first 60 and "...(100 bytes)".
std::string shorten(std::string_view text)
{
    return text.size() <= 80 ? std::string(text)
                             : std::string(text.substr(0, 60)) + "...(" + std::to_string(text.size()) + " bytes)";
}

TEST(Decimal, EveryTableCaseMatchesPythonByteForByte)
{
    int mismatches = 0;
    // A mismatch does not stop the loop, so one run reports every differing row.
    for (const Case& c : kCases) {
        const std::string got = evaluate(c);
        if (got != c.expected) {
            ++mismatches;
            ADD_FAILURE() << c.op << " a=" << shorten(c.a) << " b=" << shorten(c.b) << "\n  expected "
                          << shorten(c.expected) << "\n  got      " << shorten(got);
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << std::size(kCases) << " cases";
}

TEST(Decimal, DetectsNonFiniteTextsSoCallersCanRefuseThem)
{
    struct Row
    {
        const char* text;
        bool nan, snan, infinite, negative;
    };
    // A signaling NaN counts as a NaN too, and the sign is kept even on a NaN. The last row is
    // huge but finite, so a large exponent alone must not read as infinity.
    const Row rows[] = {
        {"NaN", true, false, false, false},       {"-nan", true, false, false, true},
        {"sNaN", true, true, false, false},       {"Infinity", false, false, true, false},
        {"-inf", false, false, true, true},       {"+INFINITY", false, false, true, false},
        {"1e999999", false, false, false, false},
    };
    for (const Row& r : rows) {
        const std::optional<Decimal> d = Decimal::parse(r.text);
        ASSERT_TRUE(d) << r.text;
        EXPECT_EQ(d->is_nan(), r.nan) << r.text;
        EXPECT_EQ(d->is_snan(), r.snan) << r.text;
        EXPECT_EQ(d->is_infinite(), r.infinite) << r.text;
        EXPECT_EQ(d->is_finite(), !r.nan && !r.infinite) << r.text;
        EXPECT_EQ(d->is_negative(), r.negative) << r.text;
    }
}

TEST(Decimal, RefusedTextsThrowInvalidOperationAsDataError)
{
    // The exponents lie just outside the range: 1e999999 is accepted elsewhere in these tests, and
    // -1000026 is the lowest exponent a result takes there.
    for (const char* text : {"", "1 0", "1e1000000", "1E-1000027", "abc"}) {
        EXPECT_FALSE(Decimal::parse(text)) << text;
        try {
            Decimal d{std::string_view(text)};
            ADD_FAILURE() << "accepted " << text;
        } catch (const kelvarn::DataError& e) {
            const auto* de = dynamic_cast<const DecimalError*>(&e);
            ASSERT_NE(de, nullptr);
            EXPECT_EQ(de->condition(), DecimalError::Condition::InvalidOperation);
            EXPECT_NE(std::string(e.what()), "");
        }
    }
    EXPECT_TRUE(Decimal::parse(std::string(Decimal::kMaxDigits, '7')));
    EXPECT_FALSE(Decimal::parse(std::string(Decimal::kMaxDigits + 1, '7')));
}

TEST(Decimal, IntegersConvertExactly)
{
    // The lowest 64-bit integer has no positive counterpart in its type, so a conversion that
    // simply negated it would overflow.
    EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()).str(), "-9223372036854775808");
    EXPECT_EQ(Decimal(std::numeric_limits<std::uint64_t>::max()).str(), "18446744073709551615");
    EXPECT_EQ(Decimal(-0).str(), "0");
    EXPECT_EQ((Decimal(-5) + 5).str(), "0");
    EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()).to_int64(), std::numeric_limits<std::int64_t>::min());
    // Equality goes by value, so 16.8 equals 16.80, while the text keeps the two decimals brought
    // in by 1.40.
    EXPECT_EQ(Decimal(12) * Decimal("1.40"), Decimal("16.8"));
    EXPECT_EQ((Decimal(12) * Decimal("1.40")).str(), "16.80");
}

// stat_value, attack and the product of the general combat formula, and the Xenon step rule.
TEST(Decimal, CombatFormulaWorkedValues)
{
    const auto stat_value = [](int base, int per, int abs) {
        return (Decimal(base) * (Decimal(1) + Decimal(per) / 100) + Decimal(abs)).floor();
    };
    EXPECT_EQ(stat_value(1000, 10, 500).str(), "1600");
    EXPECT_EQ(stat_value(200, 0, 0).str(), "200");
    // The stat term is 4 x 1600 + 200 = 6600 and the attack 110. Then 66 x 110 x 1.5 x 1.85 =
    // 20146.5, printed with three decimals because the factors' one and two decimals add up.
    const Decimal stat_term = Decimal(4) * stat_value(1000, 10, 500) + stat_value(200, 0, 0);
    const Decimal attack = (Decimal(100) * (Decimal(1) + Decimal(10) / 100)).floor();
    const Decimal product = stat_term / 100 * attack * (Decimal(1) + (Decimal(30) + Decimal(20)) / 100) *
                            (Decimal("1.35") + Decimal(50) / 100) * Decimal(1);
    EXPECT_EQ(product.str(), "20146.500");
    EXPECT_EQ(product.floor().to_int64(), 20146);

    // A base of 10^9 gives 28000 x 1 - 3765.75 = 24234.25, floored to 24234. At 10^8 the logarithm
    // term is zero and the result negative, so it is clamped to 0.
    const auto step = [](const Decimal& base) {
        const Decimal s = (Decimal(28000) * (base.log10() - 8) - Decimal("3765.75")).floor();
        return s < 0 ? Decimal(0) : s;
    };
    const auto coefficient = [](const Decimal& s) { return Decimal("2.275") - Decimal("0.0000035") * s; };
    EXPECT_EQ(step(Decimal(100000000)).str(), "0");
    EXPECT_EQ(step(Decimal(136000000)).str(), "0");
    EXPECT_EQ(step(Decimal(136400000)).str(), "9");
    EXPECT_EQ(coefficient(step(Decimal(136400000))).str(), "2.2749685");
    EXPECT_EQ(step(Decimal(1000000000)).str(), "24234");
    EXPECT_EQ(coefficient(Decimal(24234)).str(), "2.1901810");
    EXPECT_EQ((Decimal(1000000000) * coefficient(Decimal(24234))).floor().to_int64(), 2190181000);
    EXPECT_EQ(coefficient(Decimal(1164)).str(), "2.2709260");
    // The exact product has 25 significant digits, which fits the 28-digit precision, so nothing
    // may be rounded off.
    EXPECT_EQ((Decimal("1.2999999523162841796875") * Decimal("1.75")).str(), "2.274999916553497314453125");
}

// Dividing by a Korean unit and keeping one decimal, half to even.
TEST(Decimal, KoreanUnitQuotients)
{
    struct Row
    {
        const char* value;
        const char* unit;
        const char* text;
    };
    // 14500 and 15500 give the ties 1.45 and 1.55, which go to the even digits 1.4 and 1.6.
    // 99999999 gives 9999.9999, whose rounding carries into a new leading digit.
    const Row rows[] = {
        {"100000000", "100000000", "1.0"},
        {"150000000", "100000000", "1.5"},
        {"123456789", "100000000", "1.2"},
        {"14500", "10000", "1.4"},
        {"15500", "10000", "1.6"},
        {"99999999", "10000", "10000.0"},
        {"15000000000000000", "1000000000000", "15000.0"},
        {"-150000000", "100000000", "-1.5"},
    };
    const Decimal tenth("0.1");
    for (const Row& r : rows)
        EXPECT_EQ((Decimal(r.value) / Decimal(r.unit)).quantize(tenth, Rounding::HalfEven).str(), r.text) << r.value;
    EXPECT_EQ((Decimal("3.4") * Decimal(100000000)).to_double(), 340000000.0);
    EXPECT_EQ((Decimal(-1) / Decimal(3000000)).str(), "-3.333333333333333333333333333E-7");
}

TEST(Decimal, SmallCoefficientsNeverAllocate)
{
    const long before = g_allocations.load();
    const std::optional<Decimal> a = Decimal::parse("123456789012.34");
    const std::optional<Decimal> b = Decimal::parse("-98765432109");
    const std::optional<Decimal> third = Decimal::parse("0.3333333333333333333333333333");
    const Decimal big = Decimal(1) / Decimal(7); // 28 digits
    // A plain array keeps the results off the heap; a vector would add an allocation of its own
    // and spoil the count.
    Decimal results[] = {
        *a + *b,
        *a - *b,
        *a * *b,
        *a / *b,
        big * big,
        big + Decimal("1E-40"),
        *third * 3,
        a->quantize(Decimal("0.1"), Rounding::HalfEven),
        a->quantize(Decimal("1E+3"), Rounding::Floor),
        b->to_integral(Rounding::HalfUp),
        (*a / 7).floor(),
        -*a,
        b->abs(),
        Decimal(2) / Decimal(3),
        Decimal("99999999999999999999999999999999999999") * Decimal("99999999999999999999999999999999999999"),
    };
    const bool ordered = *a > *b && big < 1 && *third != big;
    const std::int64_t truncated = a->to_int64();
    // Read before any str() call or check, since those may build strings on the heap.
    const long allocations = g_allocations.load() - before;
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(truncated, 123456789012);
    EXPECT_EQ(results[3].str(), "-1.249999988620411251179209884");
    // Two 38-digit factors give a 76-digit exact product, which rounds up to 1 followed by 27
    // zeros at E+76.
    EXPECT_EQ(results[14].str(), "1.000000000000000000000000000E+76");
}

// Extreme exponents never expand into long digit strings: every answer comes from short coefficients.
TEST(Decimal, ExtremeExponentsStayCheap)
{
    const Decimal huge("1E+999999"), tiny("1E-999999");
    // Bytes are counted rather than calls, because expanding an exponent could be one single large
    // request.
    const long before = g_allocated_bytes.load();
    // Subtracting the tiny value would give a long run of nines; rounded to 28 digits, both the
    // sum and the difference come back to 1.
    EXPECT_EQ((huge + tiny).str(), "1.000000000000000000000000000E+999999");
    EXPECT_EQ((huge - tiny).str(), "1.000000000000000000000000000E+999999");
    // The exact exponent, -1999998, is below the lowest possible one, so the product becomes a
    // zero at that limit without an error. Overflow, by contrast, throws below.
    EXPECT_EQ((tiny * tiny).str(), "0E-1000026");
    EXPECT_EQ(huge.floor().str(), "1E+999999");
    EXPECT_EQ(tiny.floor().str(), "0");
    EXPECT_EQ(huge.log10().str(), "999999");
    EXPECT_THROW(huge.floor().to_int64(), DecimalError);
    // Writing this value with exponent 0 would take a million digits, far beyond the precision, so
    // it is refused.
    EXPECT_THROW(huge.quantize(Decimal(1)), DecimalError);
    EXPECT_THROW(huge * 10, DecimalError);
    EXPECT_THROW(Decimal(1) / Decimal(0), DecimalError);
    // 64 KiB leaves room for the short result strings, yet even a binary form of 10^999999 would
    // take about 415 KB.
    EXPECT_LT(g_allocated_bytes.load() - before, 64 * 1024);
}

TEST(Decimal, TrappedConditionsNameThePythonSignal)
{
    const auto condition = [](auto&& fn) {
        try {
            fn();
        } catch (const DecimalError& e) {
            return e.condition();
        }
        // The test has already failed here; the value returned next only completes the lambda.
        ADD_FAILURE() << "no error";
        return DecimalError::Condition::InvalidOperation;
    };
    EXPECT_EQ(condition([] { return Decimal(1) / 0; }), DecimalError::Condition::DivisionByZero);
    EXPECT_EQ(condition([] { return Decimal(0) / 0; }), DecimalError::Condition::InvalidOperation);
    EXPECT_EQ(condition([] { return Decimal("9E+999999") * 2; }), DecimalError::Condition::Overflow);
    EXPECT_EQ(condition([] { return Decimal(-2).log10(); }), DecimalError::Condition::InvalidOperation);
    // Ordering against NaN throws instead of quietly answering false as floating-point numbers do.
    EXPECT_EQ(condition([] { return Decimal("NaN") < 1; }), DecimalError::Condition::InvalidOperation);
    EXPECT_EQ(condition([] { return Decimal("Infinity").to_int64(); }), DecimalError::Condition::Overflow);
}

} // namespace
