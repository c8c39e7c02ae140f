/*
 * Does decimal arithmetic with the results of Python's decimal module, on values made of a sign,
 * an integer coefficient and a power of ten. Coefficients that fit 128 bits stay in the object;
 * longer ones live in a shared, constant Big built on Nat. The arithmetic operators take a 128-bit
 * path when a bound shows that nothing can overflow and a Nat path otherwise, and finite results
 * end in finish128 or finish, which round half-even to the context and check the exponent.
 * Parsing, quantize and to_integral go around that rounding and keep their own limits. Errors
 * leave as DecimalError through fail.
 */
#include "kelvarn/base/decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "kelvarn/base/py.h"

namespace kelvarn {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;
using u128 = unsigned __int128;

using Condition = DecimalError::Condition;

[[noreturn]] void fail(Condition condition, const std::string& message)
{
    throw DecimalError(condition, message);
}

[[noreturn]] void overflow()
{
    fail(Condition::Overflow, "십진수의 지수가 허용 범위(999999)를 넘습니다.");
}

// Powers 10^0 to 10^38. The last is the largest power of ten below 2^128 (about 3.4 * 10^38), so
// code that indexes the table first makes sure that the exponent is at most 38.
struct Pow10Table
{
    u128 v[39];
    constexpr Pow10Table() : v()
    {
        v[0] = 1;
        for (int i = 1; i < 39; ++i)
            v[i] = v[i - 1] * 10;
    }
};
constexpr Pow10Table kPow10;
constexpr u32 kTen9 = 1000000000u;

int bit_length(u128 v)
{
    // countl_zero of a zero word is 64, so a value of 0 has length 0.
    const u64 hi = static_cast<u64>(v >> 64);
    return hi ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(static_cast<u64>(v));
}

// Number of decimal digits (1 for 0).
int digits128(u128 v)
{
    if (v == 0)
        return 1;
    // 999 and 1000 both have 10 bits, and 10 * 1233 >> 12 is 3 for both. The comparison with 10^3
    // then leaves 999 at 3 digits and gives 1000 its fourth.
    const int t = (bit_length(v) * 1233) >> 12; // floor(bits * log10(2)), exact for 128 bits
    return t + (v >= kPow10.v[t] ? 1 : 0);
}

void append128(std::string& out, u128 v)
{
    char buf[40];
    char* const end = buf + sizeof buf;
    char* p = end;
    constexpr u64 kTen19 = 10000000000000000000ull;
    // Cuts off 19 digits at a time, the most that a u64 always holds, so that single digits come
    // from 64-bit divisions. Each such block writes its zeros too, because higher digits still go
    // in front of it.
    while (v >> 64) {
        u64 low = static_cast<u64>(v % kTen19);
        v /= kTen19;
        for (int i = 0; i < 19; ++i, low /= 10)
            *--p = static_cast<char>('0' + low % 10);
    }
    u64 w = static_cast<u64>(v);
    // Runs at least once, so that 0 is written as "0".
    do {
        *--p = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w);
    out.append(p, end);
}

// Unsigned integer of 32-bit limbs, least significant first, kept trimmed. Up to kInline limbs (enough
// for any product or quotient of 128-bit coefficients) live inside the object, so that size never allocates.
class Nat
{
public:
    static constexpr u32 kInline = 12;

    Nat() = default;
    explicit Nat(u128 v)
    {
        // Zero gets no limbs at all; zero(), odd() and cmp count on that form.
        for (; v; v >>= 32)
            push(static_cast<u32>(v));
    }

    u32 size() const { return n_; }
    bool zero() const { return n_ == 0; }
    bool odd() const { return n_ && (data()[0] & 1); }
    bool fits128() const { return n_ <= 4; }
    // Take the pointer after the last resize: growth can move the limbs from buf_ to spill_, or to
    // a new block within spill_.
    const u32* data() const { return heap_ ? spill_.data() : buf_; }
    u32* data() { return heap_ ? spill_.data() : buf_; }
    u32 operator[](u32 i) const { return data()[i]; }
    u32& operator[](u32 i) { return data()[i]; }

    u128 low128() const
    {
        // Limbs above the fourth are left out, so the result equals the value only when fits128()
        // holds.
        u128 v = 0;
        for (u32 i = std::min(n_, 4u); i-- > 0;)
            v = (v << 32) | data()[i];
        return v;
    }

    // New limbs are zero.
    void resize(u32 n)
    {
        if (!heap_) {
            if (n <= kInline) {
                // A shrinking resize leaves old limbs above n_, so they are cleared when they come
                // into use again.
                if (n > n_)
                    std::fill(buf_ + n_, buf_ + n, 0u);
                n_ = n;
                return;
            }
            spill_.assign(buf_, buf_ + n_);
            // From here on the limbs stay in spill_, even if the value later shrinks below kInline
            // limbs.
            heap_ = true;
        }
        if (n > spill_.size())
            spill_.resize(n, 0u);
        if (n > n_)
            std::fill(spill_.begin() + n_, spill_.begin() + n, 0u);
        n_ = n;
    }
    void push(u32 limb)
    {
        resize(n_ + 1);
        data()[n_ - 1] = limb;
    }
    void trim()
    {
        while (n_ && data()[n_ - 1] == 0)
            --n_;
    }

private:
    u32 buf_[kInline] = {};
    std::vector<u32> spill_;
    // A move takes spill_ away but only copies n_ and heap_, so a moved-from Nat must be assigned
    // before it is read again.
    u32 n_ = 0;
    bool heap_ = false;
};

int cmp(const Nat& a, const Nat& b)
{
    // The length decides first, which is right only for trimmed numbers: a leading zero limb would
    // make the smaller number look larger.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (u32 i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void add_to(Nat& a, const Nat& b)
{
    const u32 n = std::max(a.size(), b.size());
    // One limb more than the longer operand takes the last carry. The new limbs are zero, so pa[i]
    // reads 0 past the old end of a.
    a.resize(n + 1);
    u32* pa = a.data();
    const u32* pb = b.data();
    u64 carry = 0;
    for (u32 i = 0; i < n; ++i) {
        const u64 t = static_cast<u64>(pa[i]) + (i < b.size() ? pb[i] : 0u) + carry;
        pa[i] = static_cast<u32>(t);
        carry = t >> 32;
    }
    pa[n] = static_cast<u32>(carry);
    a.trim();
}

// a -= b, with a >= b.
void sub_from(Nat& a, const Nat& b)
{
    u32* pa = a.data();
    const u32* pb = b.data();
    u64 borrow = 0;
    for (u32 i = 0; i < a.size() && (i < b.size() || borrow); ++i) {
        // A difference below zero wraps in 64 bits and sets the top bit, which becomes the borrow:
        // 0 - 1 stores 0xFFFFFFFF and borrows 1 from the next limb. Without a >= b a borrow would
        // be left over at the end.
        const u64 t = static_cast<u64>(pa[i]) - (i < b.size() ? pb[i] : 0u) - borrow;
        pa[i] = static_cast<u32>(t);
        borrow = t >> 63;
    }
    a.trim();
}

// a = a * m + add
void mul_small(Nat& a, u32 m, u32 add)
{
    u64 carry = add;
    u32* pa = a.data();
    for (u32 i = 0; i < a.size(); ++i) {
        // This cannot overflow, as (2^32 - 1)^2 + 2^32 - 1 is below 2^64. With m = 1 and add = 1
        // the function is an increment, and a zero without limbs still becomes `add` through the
        // push at the end.
        const u64 t = static_cast<u64>(pa[i]) * m + carry;
        pa[i] = static_cast<u32>(t);
        carry = t >> 32;
    }
    if (carry)
        a.push(static_cast<u32>(carry));
    a.trim();
}

// a /= d, returning the remainder.
u32 div_small(Nat& a, u32 d)
{
    u64 r = 0;
    u32* pa = a.data();
    for (u32 i = a.size(); i-- > 0;) {
        // r is below d, so the quotient of r * 2^32 + limb by d is below 2^32 and fits its limb. d
        // must not be 0.
        const u64 cur = (r << 32) | pa[i];
        pa[i] = static_cast<u32>(cur / d);
        r = cur % d;
    }
    a.trim();
    return static_cast<u32>(r);
}

Nat mul(const Nat& a, const Nat& b)
{
    Nat r;
    if (a.zero() || b.zero())
        return r;
    r.resize(a.size() + b.size());
    const u32* pa = a.data();
    const u32* pb = b.data();
    u32* pr = r.data();
    for (u32 i = 0; i < a.size(); ++i) {
        u64 carry = 0;
        const u64 ai = pa[i];
        for (u32 j = 0; j < b.size(); ++j) {
            // The largest possible sum, (2^32 - 1)^2 + 2 * (2^32 - 1), is exactly 2^64 - 1, so
            // product, earlier limb and carry fit a u64 together.
            const u64 t = ai * pb[j] + pr[i + j] + carry;
            pr[i + j] = static_cast<u32>(t);
            carry = t >> 32;
        }
        // Earlier rows reached limb i - 1 + b.size() at most, so this one is still untouched and
        // can be set rather than added to.
        pr[i + b.size()] = static_cast<u32>(carry);
    }
    r.trim();
    return r;
}

Nat shift_left(const Nat& a, u64 bits)
{
    Nat r;
    if (a.zero())
        return r;
    const u32 limbs = static_cast<u32>(bits / 32), s = static_cast<u32>(bits % 32);
    r.resize(a.size() + limbs + 1);
    for (u32 i = 0; i < a.size(); ++i) {
        // Each limb spreads over two result limbs. Neighbours meet there in different bits, so OR
        // joins them without a carry.
        const u64 v = static_cast<u64>(a[i]) << s;
        r[i + limbs] |= static_cast<u32>(v);
        r[i + limbs + 1] |= static_cast<u32>(v >> 32);
    }
    r.trim();
    return r;
}

Nat shift_right(const Nat& a, u64 bits)
{
    Nat r;
    // The low bits are dropped, which makes the result floor(a / 2^bits); a shift past the top
    // limb gives zero.
    const u64 limbs = bits / 32;
    if (limbs >= a.size())
        return r;
    const u32 s = static_cast<u32>(bits % 32), n = a.size() - static_cast<u32>(limbs);
    r.resize(n);
    for (u32 i = 0; i < n; ++i) {
        const u64 lo = a[i + static_cast<u32>(limbs)];
        const u64 hi = i + 1 < n ? a[i + 1 + static_cast<u32>(limbs)] : 0u;
        r[i] = static_cast<u32>(((hi << 32) | lo) >> s);
    }
    r.trim();
    return r;
}

// Long division (Knuth, TAOCP 4.3.1 algorithm D). q and r must not alias u or v; v is nonzero.
void divmod(const Nat& u, const Nat& v, Nat& q, Nat& r)
{
    if (cmp(u, v) < 0) {
        q = Nat();
        r = u;
        return;
    }
    const u32 n = v.size();
    // The estimate below reads the two top limbs of the divisor, so a divisor of one limb is
    // handled apart.
    if (n == 1) {
        q = u;
        r = Nat(div_small(q, v[0]));
        return;
    }
    const u32 m = u.size() - n;
    // Both numbers are shifted left until the divisor's top bit is set. That leaves the quotient
    // as it is and keeps the estimate qhat at most 2 too high. s = 0 is treated apart throughout,
    // because shifting a u32 by 32 is undefined.
    const int s = std::countl_zero(v[n - 1]);
    Nat vn, un;
    vn.resize(n);
    un.resize(u.size() + 1);
    for (u32 i = n - 1; i > 0; --i)
        vn[i] = (v[i] << s) | (s ? v[i - 1] >> (32 - s) : 0u);
    vn[0] = v[0] << s;
    un[u.size()] = s ? u[u.size() - 1] >> (32 - s) : 0u;
    for (u32 i = u.size() - 1; i > 0; --i)
        un[i] = (u[i] << s) | (s ? u[i - 1] >> (32 - s) : 0u);
    un[0] = u[0] << s;
    q = Nat();
    q.resize(m + 1);
    u32* pu = un.data();
    const u32* pv = vn.data();
    constexpr u64 kBase = u64(1) << 32;
    for (u32 jj = m + 1; jj-- > 0;) {
        const u32 j = jj;
        const u64 num = (static_cast<u64>(pu[j + n]) << 32) | pu[j + n - 1];
        u64 qhat = num / pv[n - 1];
        u64 rhat = num % pv[n - 1];
        // The divisor's second limb exposes most estimates that are too high. Once rhat reaches
        // 2^32 the test can no longer hold, and rhat << 32 would overflow, so the loop stops
        // there. qhat is then at most 1 too high.
        while (qhat >= kBase || qhat * pv[n - 2] > ((rhat << 32) | pu[j + n - 2])) {
            --qhat;
            rhat += pv[n - 1];
            if (rhat >= kBase)
                break;
        }
        i64 k = 0;
        i64 t = 0;
        for (u32 i = 0; i < n; ++i) {
            const u64 p = qhat * pv[i];
            // k is what the next limb still has to give up: the high half of the product plus the
            // borrow, which the arithmetic shift of a negative t supplies.
            t = static_cast<i64>(pu[i + j]) - k - static_cast<i64>(p & 0xFFFFFFFFu);
            pu[i + j] = static_cast<u32>(t);
            k = static_cast<i64>(p >> 32) - (t >> 32);
        }
        t = static_cast<i64>(pu[j + n]) - k;
        pu[j + n] = static_cast<u32>(t);
        // A negative top limb shows that qhat was still 1 too high. The divisor is added back
        // once, and the carry out of that addition cancels the borrow.
        if (t < 0) {
            --qhat;
            u64 c = 0;
            for (u32 i = 0; i < n; ++i) {
                const u64 sum = static_cast<u64>(pu[i + j]) + pv[i] + c;
                pu[i + j] = static_cast<u32>(sum);
                c = sum >> 32;
            }
            pu[j + n] += static_cast<u32>(c);
        }
        q[j] = static_cast<u32>(qhat);
    }
    r = Nat();
    r.resize(n);
    // The remainder stands in the low n limbs of un, still multiplied by 2^s; shifting right by s
    // undoes the scaling.
    for (u32 i = 0; i < n; ++i)
        r[i] = (pu[i] >> s) | (s ? pu[i + 1] << (32 - s) : 0u);
    q.trim();
    r.trim();
}

// 10^0 .. 10^115: every power that fits the inline size, built once (without touching the heap).
constexpr u64 kSmallPowers = 116;
const Nat* small_powers()
{
    // Built on the first call. A function-local static is initialised once, even when several
    // threads arrive together.
    static const std::array<Nat, kSmallPowers> table = [] {
        std::array<Nat, kSmallPowers> t;
        t[0] = Nat(1);
        for (u64 k = 1; k < kSmallPowers; ++k) {
            t[k] = t[k - 1];
            mul_small(t[k], 10, 0);
        }
        return t;
    }();
    return table.data();
}

Nat pow10(u64 k)
{
    if (k < kSmallPowers)
        return small_powers()[k];
    const u64 first = std::min<u64>(k, 38);
    Nat p(kPow10.v[first]);
    // Nine digits at a time is the most a u32 factor can add: 10^120 is 10^38, nine rounds of 10^9
    // and a last factor of 10^1.
    for (k -= first; k >= 9; k -= 9)
        mul_small(p, kTen9, 0);
    if (k)
        mul_small(p, static_cast<u32>(kPow10.v[k]), 0);
    return p;
}

u64 nat_digits(const Nat& n)
{
    if (n.fits128())
        return digits128(n.low128());
    const u64 bits = 32 * static_cast<u64>(n.size() - 1) + (32 - std::countl_zero(n[n.size() - 1]));
    // n >= 2^(bits-1) >= 10^(est-1), and n < 2^bits, so it has est or est + 1 digits.
    const u64 est = static_cast<u64>(std::floor(static_cast<double>(bits - 1) * 0.30102999566398119521)) + 1;
    // For n = 2^128 there are 129 bits and est is 39. As n is below 10^39, the count stays 39.
    if (est < kSmallPowers)
        return cmp(n, small_powers()[est]) >= 0 ? est + 1 : est;
    return cmp(n, pow10(est)) >= 0 ? est + 1 : est;
}

void append_nat(std::string& out, const Nat& n)
{
    if (n.fits128()) {
        append128(out, n.low128());
        return;
    }
    Nat t = n;
    std::vector<u32> chunks;
    while (!t.zero())
        chunks.push_back(div_small(t, kTen9));
    // The top chunk is written as it is and the lower ones are padded to nine digits: 12 followed
    // by 7 gives 12000000007, not 127. There is at least one chunk, since a number that gets here
    // exceeds 128 bits.
    out += std::to_string(chunks.back());
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(chunks[i]);
        out.append(9 - part.size(), '0');
        out += part;
    }
}

// What lies below the kept digits, relative to half a unit of the last kept digit.
enum class Rest
{
    Zero,
    Below,
    Half,
    Above,
};

Rest classify(int vs_half, bool rest_zero, bool sticky)
{
    // sticky can only raise the verdict. Dropping 50 from 1250 leaves exactly a half, but with a
    // nonzero amount further down it is more than a half; dropping 00 from 1200 with such an
    // amount is Below rather than Zero.
    if (rest_zero)
        return sticky ? Rest::Below : Rest::Zero;
    if (vs_half < 0)
        return Rest::Below;
    if (vs_half == 0)
        return sticky ? Rest::Above : Rest::Half;
    return Rest::Above;
}

bool round_away(Rest rest, bool odd, bool neg, Rounding mode)
{
    // Decides about the magnitude, so "away" means away from zero. HalfEven turns 2.5 into 2 and
    // 3.5 into 4, as `odd` describes the last kept digit. Floor steps away only for negatives:
    // -1.2 becomes -2, while 1.2 stays at 1.
    switch (mode) {
    case Rounding::Down:
        return false;
    case Rounding::HalfUp:
        return rest == Rest::Half || rest == Rest::Above;
    case Rounding::HalfEven:
        return rest == Rest::Above || (rest == Rest::Half && odd);
    case Rounding::Floor:
        return neg && rest != Rest::Zero;
    }
    return false;
}

// Drops the k lowest digits of c (which has nd digits) into q. sticky: a nonzero amount lies below c.
Rest shed128(u128 c, i64 nd, i64 k, bool sticky, u128& q)
{
    if (k == 0) {
        q = c;
        return sticky ? Rest::Below : Rest::Zero;
    }
    // k equal to nd still goes on to the division: 7 without its only digit is 0 with a rest above
    // half. For k = 39 the answer holds as well, since c is below 2^128, about 3.4 * 10^38, and
    // half of 10^39 is more.
    if (k > nd || k > 38) { // c < 10^(k-1): below half
        q = 0;
        return c || sticky ? Rest::Below : Rest::Zero;
    }
    const u128 p = kPow10.v[k];
    if ((c >> 64) == 0 && k <= 19) { // a 64-bit division is several times cheaper
        const u64 c64 = static_cast<u64>(c), p64 = static_cast<u64>(p);
        const u64 q64 = c64 / p64, r64 = c64 - q64 * p64;
        q = q64;
        // k is at least 1 here, so p is even and p / 2 is exactly the half.
        return classify(r64 < p64 / 2 ? -1 : (r64 == p64 / 2 ? 0 : 1), r64 == 0, sticky);
    }
    q = c / p;
    const u128 r = c - q * p;
    const u128 half = p / 2;
    return classify(r < half ? -1 : (r == half ? 0 : 1), r == 0, sticky);
}

Rest shed(const Nat& c, u64 nd, i64 k, bool sticky, Nat& q)
{
    if (k == 0) {
        q = c;
        return sticky ? Rest::Below : Rest::Zero;
    }
    if (static_cast<u64>(k) > nd) {
        q = Nat();
        return !c.zero() || sticky ? Rest::Below : Rest::Zero;
    }
    const Nat p = pow10(static_cast<u64>(k));
    Nat r;
    divmod(c, p, q, r);
    // c is known to have no remainder here, so the half need not be built.
    if (r.zero())
        return classify(0, true, sticky);
    Nat half = p;
    div_small(half, 2);
    return classify(cmp(r, half), false, sticky);
}

// A decimal context: precision and exponent limits; rounding is always half-even.
struct Ctx
{
    i64 prec;
    i64 emin;
    i64 emax;
    // The lowest exponent a coefficient may have. Values near emin lose digits down to this place
    // instead of keeping prec of them.
    i64 etiny() const { return emin - prec + 1; }
    // The highest exponent a coefficient of full length may have: with prec 28 and emax 999999 it
    // is 999972.
    i64 etop() const { return emax - prec + 1; }
};
constexpr Ctx kContext{Decimal::kPrecision, Decimal::kEmin, Decimal::kEmax};

// Text handling: UTF-8 in, Python's white space and decimal digits.
char32_t decode(std::string_view s, std::size_t& i)
{
    // Needs i < s.size(), and moves i by at least one byte, so loops over it end. A bad lead byte,
    // a cut-off sequence or a wrong continuation byte uses up only the lead byte. Overlong forms,
    // surrogates and values above U+10FFFF are used up whole. All of these come back as U+FFFD.
    const unsigned char b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80)
        return b0;
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 3;
        cp = b0 & 0x07;
    } else {
        return 0xFFFD;
    }
    if (i + len > s.size())
        return 0xFFFD;
    for (int k = 0; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    const bool overlong = (len == 1 && cp < 0x80) || (len == 2 && cp < 0x800) || (len == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

bool is_space(char32_t cp)
{
    // Python also counts the separators 0x1C to 0x1F as white space.
    if (cp < 0x80)
        return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F);
    return py::is_space(cp);
}

// Characters as Python's decimal module reads them: '_' skipped, Unicode digits as ASCII digits,
// any other non-ASCII character as 0 (unreadable); -1 at the end.
struct Reader
{
    std::string_view text;
    std::size_t pos;
    std::size_t end;

    int next()
    {
        while (pos < end) {
            const char32_t cp = decode(text, pos);
            if (cp == '_')
                continue;
            // A NUL falls through to 0 like any unreadable character. As 0 is no digit, letter,
            // sign or end mark, parse answers it with Syntax.
            if (cp > 0 && cp < 0x80)
                return static_cast<int>(cp);
            if (cp >= 0x80) {
                const int d = py::decimal_value(cp);
                if (d >= 0)
                    return '0' + d;
            }
            return 0;
        }
        return -1;
    }
};

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}
bool is_alpha(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string excerpt(std::string_view text)
{
    constexpr std::size_t kMax = 40;
    if (text.size() <= kMax)
        return std::string(text);
    std::size_t cut = kMax;
    // A continuation byte at the cut means that the cut falls inside a character, so it moves back
    // to that character's first byte and the message stays valid UTF-8.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "…";
}

} // namespace

// A coefficient of more than 128 bits with its digit count, which is worked out once. It is held
// through a pointer to const, so copies of a Decimal can share it.
struct Decimal::Big
{
    Nat value;
    u64 digits;
};

// The algorithms behind Decimal's public functions, nested so that they can reach its private
// fields.
struct Decimal::Impl
{
    static Decimal make(bool neg, u128 c, i64 e)
    {
        Decimal d;
        d.neg_ = neg;
        d.coef_ = c;
        d.exp_ = e;
        return d;
    }
    static Decimal make(bool neg, Nat&& c, i64 e)
    {
        // Chooses the storage: big_ is set only for coefficients of 2^128 and above. zero() and
        // same() rely on each coefficient having this one form.
        if (c.fits128())
            return make(neg, c.low128(), e);
        Decimal d;
        d.neg_ = neg;
        d.exp_ = e;
        // Counted before c is moved into the Big.
        const u64 nd = nat_digits(c);
        d.big_ = std::make_shared<const Big>(Big{std::move(c), nd});
        return d;
    }
    static Decimal special(Kind kind, bool neg)
    {
        Decimal d;
        d.kind_ = kind;
        d.neg_ = neg;
        return d;
    }

    static Nat nat(const Decimal& d) { return d.big_ ? d.big_->value : Nat(d.coef_); }
    static i64 digits_of(const Decimal& d) { return d.big_ ? static_cast<i64>(d.big_->digits) : digits128(d.coef_); }
    // Looks at the coefficient alone, so a NaN without payload passes too. Code that means the
    // number zero settles the kind first.
    static bool zero(const Decimal& d) { return !d.big_ && d.coef_ == 0; }
    static bool finite(const Decimal& d) { return d.kind_ == Kind::Finite; }
    // Compares the representation, not the value: 1.0 and 1.00 are not the same here.
    static bool same(const Decimal& a, const Decimal& b)
    {
        if (a.kind_ != b.kind_ || a.neg_ != b.neg_ || a.exp_ != b.exp_ || bool(a.big_) != bool(b.big_))
            return false;
        return a.big_ ? cmp(a.big_->value, b.big_->value) == 0 : a.coef_ == b.coef_;
    }

    // Python's Context._fix: brings (neg, c, exp) into the context. sticky: a nonzero amount below
    // c's last digit was cut off; callers pass more than prec digits with it.
    static Decimal finish128(bool neg, u128 c, i64 exp, bool sticky, const Ctx& ctx)
    {
        // The common case: an exact result of at most prec digits well inside the exponent range.
        if (!sticky && c < kPow10.v[ctx.prec] && exp >= ctx.etiny() && exp <= ctx.etop())
            return make(neg, c, exp);
        return round128(neg, c, exp, sticky, ctx);
    }

    [[gnu::noinline]] static Decimal round128(bool neg, u128 c, i64 exp, bool sticky, const Ctx& ctx)
    {
        // A zero has no digits to round and cannot overflow; its exponent is only moved into the
        // range.
        if (c == 0 && !sticky)
            return make(neg, u128(0), std::clamp(exp, ctx.etiny(), ctx.emax));
        const int nd = digits128(c);
        // The exponent of the last digit that may stay. For 30 digits at exponent 0 and prec 28 it
        // is 2, so two digits go. Raising it to etiny below makes very small values give up more.
        i64 exp_min = nd + exp - ctx.prec;
        if (exp_min > ctx.etop())
            overflow();
        exp_min = std::max(exp_min, ctx.etiny());
        if (exp_min <= exp) {
            if (!sticky)
                return make(neg, c, exp);
            // No digit of c is dropped now. The sticky amount alone counts as Below, which
            // half-even does not round up.
            exp_min = exp;
        }
        u128 q = 0;
        const Rest rest = shed128(c, nd, exp_min - exp, sticky, q);
        if (round_away(rest, q & 1, neg, Rounding::HalfEven)) {
            ++q;
            // Rounding up a row of nines gives one digit too many. With prec 3, 9996 keeps 999,
            // goes up to 1000 and becomes 100 with the exponent one higher.
            if (q == kPow10.v[ctx.prec]) {
                q = kPow10.v[ctx.prec - 1];
                ++exp_min;
            }
        }
        // Checked again, because that carry may have lifted the exponent past the limit.
        if (exp_min > ctx.etop())
            overflow();
        return make(neg, q, exp_min);
    }

    static Decimal finish(bool neg, Nat&& c, i64 exp, bool sticky, const Ctx& ctx)
    {
        // finish128 looks up 10^prec in kPow10, which ends at 10^38, so wider contexts stay on the
        // Nat path.
        if (c.fits128() && ctx.prec <= 38)
            return finish128(neg, c.low128(), exp, sticky, ctx);
        if (c.zero() && !sticky)
            return make(neg, u128(0), std::clamp(exp, ctx.etiny(), ctx.emax));
        const i64 nd = static_cast<i64>(nat_digits(c));
        i64 exp_min = nd + exp - ctx.prec;
        if (exp_min > ctx.etop())
            overflow();
        exp_min = std::max(exp_min, ctx.etiny());
        if (exp_min <= exp) {
            if (!sticky)
                return make(neg, std::move(c), exp);
            exp_min = exp;
        }
        Nat q;
        const Rest rest = shed(c, static_cast<u64>(nd), exp_min - exp, sticky, q);
        if (round_away(rest, q.odd(), neg, Rounding::HalfEven)) {
            mul_small(q, 1, 1);
            // Only 10^prec itself can have the extra digit, so dividing it by 10 leaves no
            // remainder.
            if (static_cast<i64>(nat_digits(q)) > ctx.prec) {
                div_small(q, 10);
                ++exp_min;
            }
        }
        if (exp_min > ctx.etop())
            overflow();
        return make(neg, std::move(q), exp_min);
    }

    static Decimal fix(const Decimal& d, const Ctx& ctx)
    {
        if (!d.big_)
            return finish128(d.neg_, d.coef_, d.exp_, false, ctx);
        return finish(d.neg_, nat(d), d.exp_, false, ctx);
    }

    // A quiet NaN result keeps the last prec digits of its payload, as Python's _fix_nan.
    static Decimal fix_nan(const Decimal& d)
    {
        if (digits_of(d) <= kPrecision)
            return d;
        Nat q, r;
        // The remainder modulo 10^kPrecision is the payload's last digits: with 28 kept, a payload
        // of 30 digits loses its first two.
        divmod(nat(d), pow10(kPrecision), q, r);
        Decimal out = make(d.neg_, std::move(r), 0);
        out.kind_ = d.kind_;
        return out;
    }

    // Python's _check_nans: a signaling NaN raises, otherwise the first quiet NaN is the result.
    static const Decimal* nan_operand(const Decimal& a, const Decimal* b)
    {
        // Both operands are tested for a signaling NaN first, so one in b raises even when a is a
        // quiet NaN. b is null for operations on one value.
        if (a.kind_ == Kind::SNaN || (b && b->kind_ == Kind::SNaN))
            fail(Condition::InvalidOperation, "신호 NaN(sNaN)으로는 연산할 수 없습니다.");
        if (a.kind_ == Kind::NaN)
            return &a;
        if (b && b->kind_ == Kind::NaN)
            return b;
        return nullptr;
    }

    // The coefficient of d padded with zeros down to exponent target (<= d.exp_), then context-rounded.
    static Decimal pad_to(bool neg, const Decimal& d, i64 target, const Ctx& ctx)
    {
        return finish(neg, kelvarn::mul(nat(d), pow10(static_cast<u64>(d.exp_ - target))), target, false, ctx);
    }

    [[gnu::noinline]] static Decimal add_special(const Decimal& a, const Decimal& b, bool nb)
    {
        if (const Decimal* n = nan_operand(a, &b))
            return fix_nan(*n);
        // nb is the sign of b after a subtraction has flipped it, so Infinity - Infinity arrives
        // here with unequal signs and raises.
        if (a.kind_ == Kind::Infinity) {
            if (b.kind_ == Kind::Infinity && a.neg_ != nb)
                fail(Condition::InvalidOperation, "무한대와 부호가 다른 무한대는 더할 수 없습니다.");
            return a;
        }
        return special(Kind::Infinity, nb);
    }

    static Decimal add(const Decimal& a, const Decimal& b, bool subtract, const Ctx& ctx)
    {
        // Turns a - b into a + (-b), so that the rest has only additions to deal with.
        const bool nb = b.neg_ != subtract;
        if (!finite(a) || !finite(b))
            return add_special(a, b, nb);
        if (!a.big_ && !b.big_ && ctx.prec <= 38) {
            // Exact when both aligned coefficients stay below 10^38; Python's result is the same.
            u128 ca = a.coef_, cb = b.coef_;
            i64 e = a.exp_;
            bool aligned = true;
            if (a.exp_ > b.exp_) {
                const i64 d = a.exp_ - b.exp_;
                // d is tested first, as it is used as an index. Below 10^(38 - d) the product with
                // 10^d stays under 10^38, and a sum of two such numbers still fits 128 bits. For
                // 1.5 + 0.25 the 15 becomes 150, and 150 + 25 at exponent -2 is 1.75.
                aligned = d <= 38 && ca < kPow10.v[38 - d];
                if (aligned) {
                    ca *= kPow10.v[d];
                    e = b.exp_;
                }
            } else if (b.exp_ > a.exp_) {
                const i64 d = b.exp_ - a.exp_;
                aligned = d <= 38 && cb < kPow10.v[38 - d];
                if (aligned)
                    cb *= kPow10.v[d];
            }
            if (aligned && ca < kPow10.v[38] && cb < kPow10.v[38]) {
                if (a.neg_ == nb)
                    return finish128(nb, ca + cb, e, false, ctx);
                // With opposite signs the larger magnitude gives its sign, and an exact
                // cancellation gives a positive zero.
                if (ca >= cb)
                    return finish128(ca != cb && a.neg_, ca - cb, e, false, ctx);
                return finish128(nb, cb - ca, e, false, ctx);
            }
        }
        return add_general(a, b, nb, ctx);
    }

    // Python's _add: a far smaller operand is replaced by one unit just below the precision of the
    // larger one, which rounds the same and keeps the aligned coefficients short.
    [[gnu::noinline]] static Decimal add_general(const Decimal& a, const Decimal& b, bool nb, const Ctx& ctx)
    {
        const i64 exp = std::min(a.exp_, b.exp_);
        const bool az = zero(a), bz = zero(b);
        if (az && bz)
            return finish128(a.neg_ && nb, 0, exp, false, ctx);
        // A zero can only lower the exponent. The other operand is padded towards it, but at most
        // prec + 1 places, as finish would cut off the rest. For 5 + 0E-100 with 28 digits, 5 is
        // padded to exponent -29 and rounded back to -27.
        if (az)
            return pad_to(nb, b, std::max(exp, b.exp_ - ctx.prec - 1), ctx);
        if (bz)
            return pad_to(a.neg_, a, std::max(exp, a.exp_ - ctx.prec - 1), ctx);
        struct Op
        {
            Nat c;
            i64 e;
            bool neg;
        };
        Op x{nat(a), a.exp_, a.neg_};
        Op y{nat(b), b.exp_, nb};
        Op& hi = x.e < y.e ? y : x;
        Op& lo = x.e < y.e ? x : y;
        const i64 hi_len = static_cast<i64>(nat_digits(hi.c));
        const i64 lo_len = static_cast<i64>(nat_digits(lo.c));
        // For 1 + 1E-100 with prec 28, e is -29 and the small operand becomes 1E-29. The sum 10^29
        // + 1 then rounds to 1 with 27 zeros behind the point, with no need for a coefficient of
        // 101 digits.
        const i64 e = hi.e + std::min<i64>(-1, hi_len - ctx.prec - 2);
        if (lo_len + lo.e - 1 < e) {
            lo.c = Nat(1);
            lo.e = e;
        }
        if (hi.e > lo.e)
            hi.c = kelvarn::mul(hi.c, pow10(static_cast<u64>(hi.e - lo.e)));
        hi.e = lo.e;
        if (x.neg == y.neg) {
            add_to(x.c, y.c);
            return finish(x.neg, std::move(x.c), x.e, false, ctx);
        }
        const int order = cmp(x.c, y.c);
        if (order == 0)
            return finish128(false, 0, exp, false, ctx);
        Op& larger = order > 0 ? x : y;
        Op& smaller = order > 0 ? y : x;
        sub_from(larger.c, smaller.c);
        return finish(larger.neg, std::move(larger.c), larger.e, false, ctx);
    }

    [[gnu::noinline]] static Decimal mul_special(const Decimal& a, const Decimal& b)
    {
        if (const Decimal* n = nan_operand(a, &b))
            return fix_nan(*n);
        // With NaNs settled, at least one operand is infinite, so a finite zero makes this zero
        // times infinity.
        if ((finite(a) && zero(a)) || (finite(b) && zero(b)))
            fail(Condition::InvalidOperation, "무한대에 0을 곱할 수 없습니다.");
        return special(Kind::Infinity, a.neg_ != b.neg_);
    }

    [[gnu::noinline]] static Decimal mul_general(const Decimal& a, const Decimal& b, const Ctx& ctx)
    {
        return finish(a.neg_ != b.neg_, kelvarn::mul(nat(a), nat(b)), a.exp_ + b.exp_, false, ctx);
    }

    static Decimal mul(const Decimal& a, const Decimal& b, const Ctx& ctx)
    {
        if (!finite(a) || !finite(b))
            return mul_special(a, b);
        // Two coefficients below 2^64 have a product below 2^128, so the 128-bit multiplication
        // loses nothing.
        if (!a.big_ && !b.big_ && ctx.prec <= 38 && (a.coef_ >> 64) == 0 && (b.coef_ >> 64) == 0)
            return finish128(a.neg_ != b.neg_, static_cast<u128>(static_cast<u64>(a.coef_)) * static_cast<u64>(b.coef_),
                             a.exp_ + b.exp_, false, ctx);
        return mul_general(a, b, ctx);
    }

    // Python's _divide: a quotient of prec + 1 or more digits and a sticky remainder; an exact
    // quotient sheds trailing zeros toward the ideal exponent a.exp - b.exp.
    static Decimal div(const Decimal& a, const Decimal& b, const Ctx& ctx)
    {
        const bool neg = a.neg_ != b.neg_;
        if (!finite(a) || !finite(b)) {
            if (const Decimal* n = nan_operand(a, &b))
                return fix_nan(*n);
            if (a.kind_ == Kind::Infinity && b.kind_ == Kind::Infinity)
                fail(Condition::InvalidOperation, "무한대를 무한대로 나눌 수 없습니다.");
            if (a.kind_ == Kind::Infinity)
                return special(Kind::Infinity, neg);
            return make(neg, u128(0), ctx.etiny());
        }
        if (zero(b)) {
            if (zero(a))
                fail(Condition::InvalidOperation, "0을 0으로 나눈 값은 정해지지 않습니다.");
            fail(Condition::DivisionByZero, "0으로 나눌 수 없습니다.");
        }
        const i64 ideal = a.exp_ - b.exp_;
        if (zero(a))
            return finish128(neg, 0, ideal, false, ctx);
        // Scales the dividend, or the divisor when negative, so that the integer quotient has at
        // least prec + 1 digits. For 1 / 3 with prec 28 the shift is 29, and 10^29 / 3 gives 29
        // threes at exponent -29 and a remainder, reported as sticky.
        const i64 shift = digits_of(b) - digits_of(a) + ctx.prec + 1;
        i64 exp = ideal - shift;
        // A shift of 0 or less always fits: the scaled divisor has only digits(a) - prec - 1
        // digits. A positive shift must leave the dividend within 38 digits.
        if (!a.big_ && !b.big_ && ctx.prec <= 38 && (shift <= 0 || digits128(a.coef_) + shift <= 38)) {
            const u128 num = shift > 0 ? a.coef_ * kPow10.v[shift] : a.coef_;
            const u128 den = shift < 0 ? b.coef_ * kPow10.v[-shift] : b.coef_;
            u128 q = num / den;
            const bool sticky = num - q * den != 0;
            // Takes back the zeros that the scaling added, but stops at the ideal exponent: 6 / 2
            // ends as 3, and 600 / 2 as 300 rather than 3E+2. With a remainder the digits must
            // stay, as finish128 needs more than prec of them.
            if (!sticky)
                for (; exp < ideal && q % 10 == 0; ++exp)
                    q /= 10;
            return finish128(neg, q, exp, sticky, ctx);
        }
        Nat num = nat(a), den = nat(b);
        if (shift > 0)
            num = kelvarn::mul(num, pow10(static_cast<u64>(shift)));
        else if (shift < 0)
            den = kelvarn::mul(den, pow10(static_cast<u64>(-shift)));
        Nat q, r;
        divmod(num, den, q, r);
        const bool sticky = !r.zero();
        if (!sticky) {
            for (; exp < ideal; ++exp) {
                // Tried on a copy, because div_small has already changed its argument when the
                // remainder says to stop.
                Nat t = q;
                if (div_small(t, 10) != 0)
                    break;
                q = std::move(t);
            }
        }
        return finish(neg, std::move(q), exp, sticky, ctx);
    }

    // |a| vs |b| for finite nonzero values.
    static int compare_abs(const Decimal& a, const Decimal& b)
    {
        const i64 da = digits_of(a), db = digits_of(b);
        // The place of the first digit settles most cases without any scaling: 99 has place 1 and
        // 1E+2 has place 2. Only for equal places are the digits compared, the shorter coefficient
        // padded with zeros: 1.5 against 1.49 becomes 150 against 149.
        const i64 adja = a.exp_ + da - 1, adjb = b.exp_ + db - 1;
        if (adja != adjb)
            return adja < adjb ? -1 : 1;
        const i64 len = std::max(da, db); // both padded to the same length
        if (!a.big_ && !b.big_ && len <= 38) {
            const u128 ca = a.coef_ * kPow10.v[len - da], cb = b.coef_ * kPow10.v[len - db];
            return ca < cb ? -1 : (ca > cb ? 1 : 0);
        }
        Nat ca = nat(a), cb = nat(b);
        if (da < len)
            ca = kelvarn::mul(ca, pow10(static_cast<u64>(len - da)));
        if (db < len)
            cb = kelvarn::mul(cb, pow10(static_cast<u64>(len - db)));
        return cmp(ca, cb);
    }

    // Python's _cmp for values that are not NaN.
    static int compare(const Decimal& a, const Decimal& b)
    {
        if (!finite(a) || !finite(b)) {
            // Infinities count as -1 or 1 and finite values as 0, which puts finite values between
            // them and makes infinities of one sign equal.
            const int ia = a.kind_ == Kind::Infinity ? (a.neg_ ? -1 : 1) : 0;
            const int ib = b.kind_ == Kind::Infinity ? (b.neg_ ? -1 : 1) : 0;
            return ia == ib ? 0 : (ia < ib ? -1 : 1);
        }
        const bool az = zero(a), bz = zero(b);
        if (az && bz)
            return 0;
        // A zero has sign 0 here whatever neg_ says, so -0 is not below 0.
        const int sa = az ? 0 : (a.neg_ ? -1 : 1);
        const int sb = bz ? 0 : (b.neg_ ? -1 : 1);
        if (sa != sb)
            return sa < sb ? -1 : 1;
        const int r = compare_abs(a, b);
        return sa < 0 ? -r : r;
    }

    // Python's _rescale: the finite value d at exponent target, rounded with mode; no context.
    static Decimal rescale(const Decimal& d, i64 target, Rounding mode)
    {
        // Nothing here limits the number of digits; quantize checks that itself, and to_integral
        // keeps them all.
        if (zero(d))
            return make(d.neg_, u128(0), target);
        if (d.exp_ >= target) {
            const i64 shift = d.exp_ - target;
            if (!d.big_ && digits128(d.coef_) + shift <= 38)
                return make(d.neg_, d.coef_ * kPow10.v[shift], target);
            return make(d.neg_, kelvarn::mul(nat(d), pow10(static_cast<u64>(shift))), target);
        }
        // Moving 2.675 to exponent -2 drops one digit: 267 is kept and the 5 is exactly a half.
        // HalfEven goes to 268, as 267 is odd, and Down stays at 267.
        const i64 k = target - d.exp_;
        if (!d.big_) {
            u128 q = 0;
            const Rest rest = shed128(d.coef_, digits128(d.coef_), k, false, q);
            if (round_away(rest, q & 1, d.neg_, mode))
                ++q;
            return make(d.neg_, q, target);
        }
        Nat q;
        const Rest rest = shed(d.big_->value, d.big_->digits, k, false, q);
        if (round_away(rest, q.odd(), d.neg_, mode))
            mul_small(q, 1, 1);
        return make(d.neg_, std::move(q), target);
    }

    // Coefficient / 10^(digits - 1), roughly: enough to pick a reduction for the logarithm.
    static double leading(const Decimal& d)
    {
        if (!d.big_)
            return static_cast<double>(d.coef_) / std::pow(10.0, digits128(d.coef_) - 1);
        const Nat& c = d.big_->value;
        const u32 n = c.size();
        // A Big has at least five limbs, so the three read here exist. The rest of the calculation
        // uses logarithms, as the coefficient itself may lie beyond a double's range.
        const double top = std::ldexp(static_cast<double>(c[n - 1]), 64) +
                           std::ldexp(static_cast<double>(c[n - 2]), 32) + static_cast<double>(c[n - 3]);
        const double lg = std::log10(top) + 32.0 * (n - 3) * std::log10(2.0) - static_cast<double>(d.big_->digits - 1);
        return std::pow(10.0, lg);
    }

    // 2 atanh(z) = ln((1 + z) / (1 - z)) = 2 z (1 + z^2/3 + z^4/5 + ...) for |z| <= 1/3. The bracket is
    // summed in binary fixed point, 24 bits beyond the working precision, and rounded once at the end.
    static Decimal atanh2(const Decimal& z, const Ctx& wc, int& ops)
    {
        // 10 / 3 is slightly more than log2(10), the bits in a decimal digit. For 38 digits this
        // gives 126 + 24 = 150 bits.
        const u64 bits = static_cast<u64>(wc.prec) * 10 / 3 + 24;
        const Decimal zz = mul(z, z, wc);
        Nat z2; // floor(z^2 * 2^bits)
        // A z^2 smaller than this would be floored to 0 anyway, so z2 keeps its 0 and the bracket
        // is just 1.
        if (!zero(zz) && zz.adjusted() > -static_cast<i64>(bits) / 3) {
            const Nat scaled = shift_left(nat(zz), bits);
            if (zz.exp_ >= 0) {
                z2 = kelvarn::mul(scaled, pow10(static_cast<u64>(zz.exp_)));
            } else {
                Nat r;
                divmod(scaled, pow10(static_cast<u64>(-zz.exp_)), z2, r);
            }
        }
        const Nat one = shift_left(Nat(1), bits);
        Nat power = one, sum = one;
        for (u32 j = 3; !z2.zero(); j += 2) {
            // z^2 is at most 1/9, so the truncated power reaches 0 and the loop ends. For z = 1/3
            // the sum runs 1 + 1/27 + 1/405 and so on.
            power = shift_right(kelvarn::mul(power, z2), bits);
            if (power.zero())
                break;
            Nat term = power;
            div_small(term, j);
            add_to(sum, term);
        }
        ops += 8; // the rounded z^2, the truncations (each far below a unit of the w-th digit), the division
        // Still exact: the coefficient of z times the sum times 2, as an integer over 2^bits. Only
        // the division at the end rounds it.
        Nat numerator = kelvarn::mul(nat(z), sum);
        mul_small(numerator, 2, 0);
        return div(make(z.neg_, std::move(numerator), z.exp_), make(false, Nat(one), 0), wc);
    }

    // ln(r) for r within a factor of 1.5 of 1, through z = (r - 1) / (r + 1); relative error stays
    // small even when r - 1 is tiny.
    static Decimal ln_near_one(const Decimal& r, const Ctx& wc, int& ops)
    {
        const Decimal t = add(r, Decimal(1), true, wc);
        // Stands for this subtraction and for the addition and the division below.
        ops += 3;
        if (zero(t))
            return Decimal();
        return atanh2(div(t, add(r, Decimal(1), false, wc), wc), wc, ops);
    }

    // log10(y) * ln(10) for y in [0.31, 3.2), splitting off k factors of 2 so that y / 2^k is near 1.
    static Decimal ln(const Decimal& y, int k, const Decimal& ln2, const Ctx& wc, int& ops)
    {
        // Entry k + 2 is 2^-k, exact in decimal: y = 3 comes with k = 2 and is reduced to 0.75.
        static const Decimal kFactor[5] = {make(false, 4, 0), make(false, 2, 0), Decimal(1), make(false, 5, -1),
                                           make(false, 25, -2)};
        const Decimal lnr = ln_near_one(k == 0 ? y : mul(y, kFactor[k + 2], wc), wc, ops);
        if (k == 0)
            return lnr;
        // Two products and a sum, each rounded once.
        ops += 3;
        return add(mul(Decimal(k), ln2, wc), lnr, false, wc);
    }

    // The exponent range is so wide that intermediate results meet only the rounding to w digits,
    // not a limit.
    static Ctx working(i64 w) { return Ctx{w, -(i64(1) << 60), i64(1) << 60}; }

    // ln 2 and ln 10 at working precision w, with the operations spent on them.
    struct Constants
    {
        i64 w;
        Decimal ln2;
        Decimal ln10;
        int ops;
    };
    static Constants constants(i64 w)
    {
        const Ctx wc = working(w);
        int ops = 0;
        // z = 1/3 gives (1 + z) / (1 - z) = 2. z = 1/9 gives 1.25, and since 8 * 1.25 = 10, ln 10
        // is 3 ln 2 + ln 1.25. The 4 added to ops below counts the two divisions, the product and
        // the sum.
        const Decimal ln2 = atanh2(div(Decimal(1), Decimal(3), wc), wc, ops);
        const Decimal ln10 = add(mul(Decimal(3), ln2, wc), atanh2(div(Decimal(1), Decimal(9), wc), wc, ops), false, wc);
        return Constants{w, ln2, ln10, ops + 4};
    }

    // Correctly rounded log10 by Ziv's method: an approximation with a proven relative error bound
    // is widened into an interval; when both ends round alike, that rounding is the answer.
    static Decimal log10_inexact(const Decimal& x)
    {
        double m = leading(x);
        i64 a = x.adjusted();
        // The limit is the square root of 10. For x = 500 the leading value 5 is above it, so a
        // becomes 3 and m 0.5; then y = 0.5, k = -1, and the result is 3 + log10(0.5).
        if (m >= 3.1622776601683795) {
            ++a;
            m /= 10;
        }
        Decimal y = x;
        y.exp_ -= a; // x = y * 10^a with |log10(y)| <= 0.5
        const int k = std::clamp(static_cast<int>(std::lround(std::log2(m))), -2, 2);
        // 38 digits keep the first attempt on the 128-bit paths; it settles all but rare near-ties.
        static const Constants first = constants(38);
        // log10() answers powers of ten before it comes here. The logarithm of any other positive
        // decimal is irrational, so it never lies exactly on a rounding boundary, and some w
        // separates it from the nearest one.
        for (i64 w = 38;; w += 20) {
            const Ctx wc = working(w);
            const Constants c = w == first.w ? first : constants(w);
            int ops = c.ops;
            const Decimal v = div(ln(y, k, c.ln2, wc, ops), c.ln10, wc);
            ops += 2;
            // Each operation errs by at most half a unit in the w-th digit; the reduction amplifies
            // that by less than 3, so ops * 10^(4 - w) bounds the relative error.
            const i64 guard = 4 + digits128(static_cast<u128>(ops));
            // ops is rounded up to a power of ten through its digit count. At w = 38 it has two
            // digits, so guard is 6 and delta lies 31 places below the first digit of v.
            const Decimal delta = make(false, 1, v.adjusted() + 1 - w + guard);
            // Four digits more than w hold v - delta and v + delta unrounded, so they truly
            // enclose the value. Rounding to kContext happens only when a is added.
            const Ctx exact{w + 4, wc.emin, wc.emax};
            const Decimal lo = add(Decimal(a), add(v, delta, true, exact), false, kContext);
            const Decimal hi = add(Decimal(a), add(v, delta, false, exact), false, kContext);
            if (same(lo, hi)) {
                const i64 nd = digits_of(lo);
                if (nd < kPrecision && lo.adjusted() >= kEmin) // Python's result always has 28 digits
                    return make(lo.neg_, lo.coef_ * kPow10.v[kPrecision - nd], lo.exp_ - (kPrecision - nd));
                return lo;
            }
        }
    }

    // Syntax means the text is no number, Range that it is one with too many digits or an exponent
    // outside the limits. The constructor chooses its message by this.
    enum class Status
    {
        Ok,
        Syntax,
        Range,
    };

    // Coefficient digits as they are read; leading zeros are not counted.
    struct Digits
    {
        u128 small = 0;
        Nat big;
        bool use_big = false;
        u32 chunk = 0;
        int chunk_len = 0;
        i64 count = 0;

        bool add(int d)
        {
            // Leading zeros leave count at 0, so a coefficient of zero ends with count 0 and parse
            // has to treat it as one digit.
            if (count == 0 && d == 0)
                return true;
            if (++count > kMaxDigits)
                return false;
            if (!use_big) {
                // The first 38 digits surely fit a u128. Later ones gather in chunk, so that big
                // is multiplied once for nine digits rather than for each.
                if (count <= 38) {
                    small = small * 10 + static_cast<u32>(d);
                    return true;
                }
                big = Nat(small);
                use_big = true;
            }
            chunk = chunk * 10 + static_cast<u32>(d);
            if (++chunk_len == 9) {
                mul_small(big, kTen9, chunk);
                chunk = 0;
                chunk_len = 0;
            }
            return true;
        }
        Decimal take(bool neg, i64 exp)
        {
            if (!use_big)
                return make(neg, small, exp);
            // Adds the digits of an unfinished chunk: with four of them big is multiplied by 10^4
            // first. Without this step the last digits would be lost.
            if (chunk_len)
                mul_small(big, static_cast<u32>(kPow10.v[chunk_len]), chunk);
            return make(neg, std::move(big), exp);
        }
    };

    static Status parse(std::string_view text, Decimal& out)
    {
        std::size_t begin = 0, end = text.size();
        while (begin < end) {
            std::size_t next = begin;
            if (!is_space(decode(text, next)))
                break;
            begin = next;
        }
        while (end > begin) {
            std::size_t start = end - 1;
            // Walks back over at most three continuation bytes to where the last character starts.
            // The decoded character must then end exactly at `end`, or stray bytes would be taken
            // for part of a space.
            while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
                --start;
            std::size_t after = start;
            if (!is_space(decode(text, after)) || after != end)
                break;
            end = start;
        }
        Reader in{text, begin, end};
        int c = in.next();
        bool neg = false;
        if (c == '+' || c == '-') {
            neg = c == '-';
            c = in.next();
        }
        Digits digits;
        if (is_alpha(c)) {
            char word[8];
            std::size_t n = 0;
            for (; is_alpha(c); c = in.next()) {
                // "infinity" fills the eight places, so a longer word cannot match and is refused
                // before it would be written past the array.
                if (n == sizeof word)
                    return Status::Syntax;
                word[n++] = static_cast<char>(c | 0x20);
            }
            const std::string_view name(word, n);
            if (name == "inf" || name == "infinity") {
                if (c != -1)
                    return Status::Syntax;
                out = special(Kind::Infinity, neg);
                return Status::Ok;
            }
            if (name != "nan" && name != "snan")
                return Status::Syntax;
            bool fits = true;
            // Digits after "nan" or "snan" are the payload and are kept as the coefficient,
            // without leading zeros.
            for (; is_digit(c); c = in.next())
                fits = digits.add(c - '0') && fits;
            if (c != -1)
                return Status::Syntax;
            if (!fits)
                return Status::Range;
            out = digits.take(neg, 0);
            out.kind_ = name == "nan" ? Kind::NaN : Kind::SNaN;
            return Status::Ok;
        }
        bool any = false, fits = true;
        i64 frac = 0;
        for (; is_digit(c); c = in.next()) {
            any = true;
            // add stands before && so that it runs for each digit. Reading goes on after too many
            // digits, so that junk further on is still reported as Syntax rather than Range.
            fits = digits.add(c - '0') && fits;
        }
        if (c == '.') {
            for (c = in.next(); is_digit(c); c = in.next()) {
                any = true;
                ++frac;
                fits = digits.add(c - '0') && fits;
            }
        }
        // One digit on either side of the point is enough: "5." and ".5" are read, "." is not.
        if (!any)
            return Status::Syntax;
        i64 e10 = 0;
        if (c == 'e' || c == 'E') {
            c = in.next();
            bool eneg = false;
            if (c == '+' || c == '-') {
                eneg = c == '-';
                c = in.next();
            }
            if (!is_digit(c))
                return Status::Syntax;
            // The cap also keeps e10 * 10 within 64 bits, however many digits the exponent has.
            for (; is_digit(c); c = in.next())
                e10 = std::min<i64>(e10 * 10 + (c - '0'), i64(1) << 56); // far outside any limit
            if (eneg)
                e10 = -e10;
        }
        if (c != -1)
            return Status::Syntax;
        // "12.50e3" has coefficient 1250, frac 2 and exponent 3 - 2 = 1; its first digit then
        // stands at place 1 + 4 - 1 = 4.
        const i64 exp = e10 - frac;
        const i64 adjusted = exp + std::max<i64>(digits.count, 1) - 1;
        // A text is taken exactly or refused: nothing is rounded to the precision here, and a too
        // small exponent is not raised to kEtiny.
        if (!fits || exp < kEtiny || adjusted > kEmax)
            return Status::Range;
        out = digits.take(neg, exp);
        return Status::Ok;
    }
};

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    Decimal d;
    if (Impl::parse(text, d) != Impl::Status::Ok)
        return std::nullopt;
    return d;
}

Decimal::Decimal(std::string_view text)
{
    switch (Impl::parse(text, *this)) {
    case Impl::Status::Ok:
        return;
    case Impl::Status::Syntax:
        // fail does not return, so this case cannot run into the next.
        fail(Condition::InvalidOperation, "십진수로 읽을 수 없는 텍스트입니다: " + excerpt(text));
    case Impl::Status::Range:
        fail(Condition::InvalidOperation, "십진수의 지수나 자릿수가 허용 범위를 벗어났습니다: " + excerpt(text));
    }
}

std::string Decimal::digits() const
{
    std::string out;
    // A NaN without payload has coefficient 0, and without this it would print as "NaN0".
    if (is_nan() && Impl::zero(*this))
        return out;
    if (big_)
        append_nat(out, big_->value);
    else
        append128(out, coef_);
    return out;
}

std::string Decimal::str() const
{
    std::string out;
    if (neg_)
        out += '-';
    if (kind_ == Kind::Infinity)
        return out += "Infinity";
    if (is_nan()) {
        out += kind_ == Kind::SNaN ? "sNaN" : "NaN";
        return out += digits();
    }
    const std::string ds = digits();
    const i64 len = static_cast<i64>(ds.size());
    // left is where the point falls, counted from the first digit. With exponent -5, 123 has left
    // = -2 and prints as 0.00123. With exponent 2 the exponent is positive, so one digit goes
    // before the point and the rest into the exponent: 1.23E+4.
    const i64 left = exp_ + len;
    const i64 dot = (exp_ <= 0 && left > -6) ? left : 1;
    if (dot <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-dot), '0');
        out += ds;
    } else if (dot >= len) {
        out += ds;
        out.append(static_cast<std::size_t>(dot - len), '0');
    } else {
        out.append(ds, 0, static_cast<std::size_t>(dot));
        out += '.';
        out.append(ds, static_cast<std::size_t>(dot));
    }
    if (left != dot) {
        out += 'E';
        if (left - dot > 0)
            out += '+';
        out += std::to_string(left - dot);
    }
    return out;
}

double Decimal::to_double() const
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    if (kind_ == Kind::SNaN)
        fail(Condition::InvalidOperation, "신호 NaN(sNaN)은 실수로 바꿀 수 없습니다.");
    if (kind_ == Kind::NaN)
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), neg_ ? -1.0 : 1.0);
    if (kind_ == Kind::Infinity)
        return neg_ ? -kInf : kInf;
    const i64 adj = adjusted();
    // Far outside a double's range in both directions, so the result is known without building
    // text. A zero keeps its sign.
    if (Impl::zero(*this) || adj < -400)
        return neg_ ? -0.0 : 0.0;
    if (adj > 400)
        return neg_ ? -kInf : kInf;
    std::string text = digits();
    text += 'e';
    text += std::to_string(exp_);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars leaves v alone when the value is out of range, so the size of the number decides
    // between infinity and zero.
    if (ec == std::errc::result_out_of_range)
        v = adj > 0 ? kInf : 0.0;
    return neg_ ? -v : v;
}

std::int64_t Decimal::to_int64() const
{
    if (is_nan())
        fail(Condition::InvalidOperation, "NaN은 정수로 바꿀 수 없습니다.");
    if (kind_ == Kind::Infinity)
        fail(Condition::Overflow, "무한대는 정수로 바꿀 수 없습니다.");
    if (Impl::zero(*this))
        return 0;
    const i64 nd = Impl::digits_of(*this);
    u128 mag = 0;
    bool in_range = true;
    if (exp_ >= 0) {
        // At most 19 digits in all keep the product far inside 128 bits; the exact 64-bit limit is
        // tested below.
        in_range = !big_ && nd + exp_ <= 19;
        if (in_range)
            mag = coef_ * kPow10.v[exp_];
    } else if (-exp_ < nd) {
        if (!big_) {
            // Integer division cuts towards zero: 12345 at exponent -2 gives 123. When all digits
            // lie behind the point, neither branch runs and mag stays 0.
            mag = coef_ / kPow10.v[-exp_];
        } else {
            Nat q, r;
            divmod(big_->value, pow10(static_cast<u64>(-exp_)), q, r);
            in_range = q.fits128();
            mag = q.low128();
        }
    }
    // A negative value may reach 2^63, one more than a positive one.
    const u128 limit = static_cast<u128>(std::numeric_limits<i64>::max()) + (neg_ ? 1 : 0);
    if (!in_range || mag > limit)
        fail(Condition::Overflow, "정수 범위(64비트)를 벗어나는 값입니다: " + excerpt(str()));
    const u64 bits = static_cast<u64>(mag);
    // Negated as unsigned, so that -2^63 comes out without signed overflow.
    return static_cast<i64>(neg_ ? 0 - bits : bits);
}

bool Decimal::is_zero() const
{
    return kind_ == Kind::Finite && Impl::zero(*this);
}

std::int64_t Decimal::adjusted() const
{
    // The place of the first digit: 12.3 is 123 at exponent -1 and gives 1. Infinities and NaNs
    // give 0.
    return kind_ == Kind::Finite ? exp_ + Impl::digits_of(*this) - 1 : 0;
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    return Decimal::Impl::add(a, b, false, kContext);
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    return Decimal::Impl::add(a, b, true, kContext);
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    return Decimal::Impl::mul(a, b, kContext);
}

Decimal operator/(const Decimal& a, const Decimal& b)
{
    return Decimal::Impl::div(a, b, kContext);
}

Decimal Decimal::operator-() const
{
    if (kind_ != Kind::Finite) {
        if (const Decimal* n = Impl::nan_operand(*this, nullptr))
            return Impl::fix_nan(*n);
        return Impl::special(Kind::Infinity, !neg_);
    }
    Decimal r = *this;
    // Negating a zero of either sign gives a positive zero. The result is then rounded like any
    // other, so a value parsed with 30 digits comes back with 28.
    r.neg_ = Impl::zero(*this) ? false : !neg_;
    return Impl::fix(r, kContext);
}

Decimal Decimal::abs() const
{
    if (kind_ != Kind::Finite) {
        if (const Decimal* n = Impl::nan_operand(*this, nullptr))
            return Impl::fix_nan(*n);
        return Impl::special(Kind::Infinity, false);
    }
    Decimal r = *this;
    r.neg_ = false;
    return Impl::fix(r, kContext);
}

bool operator==(const Decimal& a, const Decimal& b)
{
    if (a.kind_ != Decimal::Kind::Finite || b.kind_ != Decimal::Kind::Finite) {
        if (a.is_snan() || b.is_snan())
            fail(Condition::InvalidOperation, "신호 NaN(sNaN)은 비교할 수 없습니다.");
        // A quiet NaN equals nothing, itself included.
        if (a.is_nan() || b.is_nan())
            return false;
    } else if (!a.big_ && !b.big_ && a.exp_ == b.exp_) {
        // Equal exponents leave only the coefficients to compare, and the sign does not matter
        // when both are 0.
        return a.coef_ == b.coef_ && (a.neg_ == b.neg_ || a.coef_ == 0);
    }
    return Decimal::Impl::compare(a, b) == 0;
}

// Weak, because 1.0 and 1.00 are equivalent here although their texts differ. Any NaN raises,
// while == answers false for a quiet one.
std::weak_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    if (a.is_nan() || b.is_nan())
        fail(Condition::InvalidOperation, "NaN은 크기를 비교할 수 없습니다.");
    const int r = Decimal::Impl::compare(a, b);
    return r < 0 ? std::weak_ordering::less : (r > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

Decimal Decimal::quantize(const Decimal& exp, Rounding rounding) const
{
    if (kind_ != Kind::Finite || exp.kind_ != Kind::Finite) {
        if (const Decimal* n = Impl::nan_operand(*this, &exp))
            return Impl::fix_nan(*n);
        if (kind_ == Kind::Infinity && exp.kind_ == Kind::Infinity)
            return *this;
        fail(Condition::InvalidOperation, "무한대와 유한수는 자릿수를 맞출 수 없습니다.");
    }
    // Only the exponent of `exp` counts: 0.01 and 7.53 ask for the same two places.
    const i64 target = exp.exp_;
    if (target < kEtiny || target > kEmax)
        fail(Condition::InvalidOperation, "자릿수를 맞출 지수가 허용 범위를 벗어났습니다.");
    if (Impl::zero(*this))
        return Impl::make(neg_, u128(0), target);
    const i64 adj = adjusted();
    // Tested before rescale, so that a far lower target does not build a huge coefficient first.
    // The second test is still needed, as rounding up a row of nines can add a digit.
    if (adj > kEmax || adj - target + 1 > kPrecision)
        fail(Condition::InvalidOperation, "자릿수를 맞춘 결과가 28자리를 넘습니다.");
    Decimal r = Impl::rescale(*this, target, rounding);
    if (Impl::digits_of(r) > kPrecision || r.adjusted() > kEmax)
        fail(Condition::InvalidOperation, "자릿수를 맞춘 결과가 28자리를 넘습니다.");
    return r;
}

Decimal Decimal::to_integral(Rounding rounding) const
{
    if (kind_ != Kind::Finite) {
        if (const Decimal* n = Impl::nan_operand(*this, nullptr))
            return Impl::fix_nan(*n);
        return *this;
    }
    // There is no fraction to drop, so the value keeps its exponent: 1E+3 stays 1E+3.
    if (exp_ >= 0)
        return *this;
    return Impl::rescale(*this, 0, rounding);
}

Decimal Decimal::floor() const
{
    if (is_nan())
        fail(Condition::InvalidOperation, "NaN은 내림할 수 없습니다.");
    if (kind_ == Kind::Infinity)
        fail(Condition::Overflow, "무한대는 내림할 수 없습니다.");
    return to_integral(Rounding::Floor);
}

Decimal Decimal::log10() const
{
    if (kind_ != Kind::Finite) {
        if (const Decimal* n = Impl::nan_operand(*this, nullptr))
            return Impl::fix_nan(*n);
        // Negative infinity goes on: is_zero() is false for it, and the sign test below raises.
        if (!neg_)
            return *this;
    }
    // Stands before the sign test, so that -0 gives negative infinity too rather than an error.
    if (is_zero())
        return Impl::special(Kind::Infinity, true);
    if (neg_)
        fail(Condition::InvalidOperation, "음수의 로그는 정해지지 않습니다.");
    const i64 nd = Impl::digits_of(*this);
    // A power of ten has a 1 followed only by zeros as its coefficient: 0.010 is 10 at exponent
    // -3, and its logarithm is exactly adjusted(), -2.
    const bool power_of_ten = big_ ? cmp(big_->value, pow10(static_cast<u64>(nd - 1))) == 0 : coef_ == kPow10.v[nd - 1];
    if (power_of_ten)
        return Decimal(adjusted());
    return Impl::log10_inexact(*this);
}

} // namespace kelvarn
