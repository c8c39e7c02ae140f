// Option text normalisation and the numbers of option texts. Hand-written scanners instead of
// regular expressions: these run for every option line of every judged item.

#include "kelvarn/core/equipment_engine/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace kelvarn::core::equipment_engine {

namespace detail {

// Text of a JSON value, with every value that py::truthy rejects read as empty. clean_text is
// stricter: it blanks only null and passes other non-strings to py::str.
std::string loose_text(const Json& value)
{
    if (!py::truthy(value))
        return {};
    if (value.is_string())
        return value.get_ref<const std::string&>();
    return py::str(value);
}

// True if the text holds nothing but ASCII and complete Hangul syllables, which lets callers scan
// bytes instead of code points. Empty text passes; a cut-off sequence or a wide sign such as "％"
// fails.
bool simple_text(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // U+AC00..U+D7A3 is EA B0 80 .. ED 9E A3.
        if (i + 2 >= n || s[i] < 0xEA || s[i] > 0xED || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80)
            return false;
        // Joins the payload bits of the three bytes: EA B0 80 gives 0xA000 + 0xC00 + 0 = 0xAC00,
        // the first syllable. The lead byte alone admits code points outside the block, hence the
        // range check that follows.
        const char32_t cp = char32_t((s[i] & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
        if (cp < 0xAC00 || cp > 0xD7A3)
            return false;
        i += 3;
    }
    return true;
}

// Gives the value of a decimal digit, or a negative number for any other character; callers test
// only for >= 0.
int digit_value(char32_t cp)
{
    if (cp < 0x80)
        return cp >= '0' && cp <= '9' ? int(cp - '0') : -1;
    if (cp >= 0xAC00 && cp <= 0xD7A3) // Hangul syllables, the common case, hold no digit
        return -1;
    return py::decimal_value(cp);
}

// Reads a number that starts exactly at pos and returns its length in bytes, or 0 if none starts
// there. pos must lie inside the text and on a character boundary. ascii, if given, is appended to
// and stays untouched when the result is 0; digits of other scripts are written to it as ASCII, so
// its length can differ from the returned one.
std::size_t number_at(std::string_view text, std::size_t pos, bool with_sign, std::string* ascii)
{
    char32_t cp;
    std::size_t len = utf8_next(text, pos, cp);
    std::size_t p = pos;
    if (with_sign && (cp == '+' || cp == '-')) {
        p += len;
        if (p >= text.size())
            return 0;
        const char sign = char(cp);
        len = utf8_next(text, p, cp);
        // A sign counts only directly before a digit: in "+ 12" nothing matches at "+", and a
        // later scan finds "12".
        if (digit_value(cp) < 0)
            return 0;
        if (ascii)
            *ascii += sign;
    } else if (digit_value(cp) < 0) {
        return 0;
    }
    // p is at the first digit, cp/len describe it.
    auto digits = [&] {
        int d;
        while (p < text.size() && (len = utf8_next(text, p, cp), (d = digit_value(cp)) >= 0)) {
            if (ascii)
                *ascii += char('0' + d);
            p += len;
        }
    };
    digits();
    // The point belongs to the number only if a digit follows, so "12." matches two bytes and
    // "1.2.3" stops after "1.2".
    if (p + 1 < text.size() && text[p] == '.') {
        char32_t next;
        utf8_next(text, p + 1, next);
        if (digit_value(next) >= 0) {
            if (ascii)
                *ascii += '.';
            ++p;
            digits();
        }
    }
    return p - pos;
}

// number_at for simple text, whose only digits are ASCII: bytes suffice.
std::size_t ascii_number_at(std::string_view t, std::size_t pos, bool with_sign, std::string* ascii)
{
    // Same grammar and result as number_at, but ascii is overwritten rather than appended to. pos
    // must be below the text size, because the byte there is read without a check when signs are
    // allowed.
    const std::size_t n = t.size();
    auto digit = [&](std::size_t i) { return i < n && t[i] >= '0' && t[i] <= '9'; };
    std::size_t p = pos;
    if (with_sign && (t[p] == '+' || t[p] == '-')) {
        if (!digit(p + 1))
            return 0;
        ++p;
    } else if (!digit(p)) {
        return 0;
    }
    while (digit(p))
        ++p;
    if (p < n && t[p] == '.' && digit(p + 1)) {
        ++p;
        while (digit(p))
            ++p;
    }
    if (ascii)
        ascii->assign(t.substr(pos, p - pos));
    return p - pos;
}

namespace {

// find_number with `simple` telling exactly whether simple_text holds.
std::optional<NumberMatch> next_number(std::string_view text, std::size_t from, bool with_sign, bool simple)
{
    if (simple) {
        // Multi-byte sequences hold no ASCII byte, so a byte scan finds the same matches.
        for (std::size_t pos = from; pos < text.size(); ++pos) {
            const char c = text[pos];
            if (!((c >= '0' && c <= '9') || c == '+' || c == '-'))
                continue;
            NumberMatch m;
            if (const std::size_t n = ascii_number_at(text, pos, with_sign, &m.ascii)) {
                m.begin = pos;
                m.end = pos + n;
                return m;
            }
        }
        return std::nullopt;
    }
    // Steps by whole characters, since a digit outside ASCII may begin at any of them and must not
    // be looked for in the middle of a sequence.
    for (std::size_t pos = from; pos < text.size();) {
        NumberMatch m;
        if (const std::size_t n = number_at(text, pos, with_sign, &m.ascii)) {
            m.begin = pos;
            m.end = pos + n;
            return m;
        }
        char32_t cp;
        pos += utf8_next(text, pos, cp);
    }
    return std::nullopt;
}

} // namespace

// Passing simple as false means "not known" and has the text tested; passing true is a promise,
// and digits outside ASCII would then be missed.
std::optional<NumberMatch> find_number(std::string_view text, std::size_t from, bool with_sign, bool simple)
{
    return next_number(text, from, with_sign, simple || simple_text(text));
}

std::optional<NumberMatch> last_number(std::string_view text, bool with_sign, bool simple)
{
    // simple_text is asked once: asking it again for each match made long texts quadratic.
    const bool known = simple || simple_text(text);
    std::optional<NumberMatch> found;
    // The next search starts from found->end, because m has just been moved from. A match is at
    // least one byte long, so the loop always advances.
    for (auto m = next_number(text, 0, with_sign, known); m; m = next_number(text, found->end, with_sign, known))
        found = std::move(m);
    return found;
}

// Cuts every number and joins what is left, without adding a space: "a1b2c" becomes "abc".
std::string without_numbers(std::string_view text, bool with_sign)
{
    const bool known = simple_text(text); // once, as in last_number
    std::string out;
    std::size_t pos = 0;
    for (auto m = next_number(text, 0, with_sign, known); m; m = next_number(text, pos, with_sign, known)) {
        out.append(text, pos, m->begin - pos);
        pos = m->end;
    }
    out.append(text, pos);
    return out;
}

// Value of a match without its sign, so "-12.5" gives 12.5. The sign has to go first in any case,
// since from_chars does not accept a leading "+".
std::optional<double> match_magnitude(const NumberMatch& match)
{
    // The match is plain ASCII digits with a point: from_chars reads it, the sign aside.
    std::string_view digits = match.ascii;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && end == digits.data() + digits.size())
        return value;
    const auto parsed = py::parse_float(match.ascii); // overflow to inf, underflow to 0, as Python
    if (!parsed)
        return std::nullopt;
    return std::fabs(*parsed);
}

// Whole values are written without a point, 12.0 as "12"; the rest, including infinity and NaN, go
// to float_repr.
std::string number_text(double value)
{
    if (std::isfinite(value) && value == std::trunc(value)) {
        // Also catches negative zero, which to_chars would write as "-0".
        if (value == 0)
            return "0";
        // The largest double has 309 digits before the point, so with a sign the text always fits
        // and the to_chars error code need not be checked.
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
        return std::string(buf, r.ptr);
    }
    return json::float_repr(value);
}

} // namespace detail

namespace {

using detail::contains;
using detail::utf8_next;

inline bool ascii_member(char32_t cp, std::string_view set)
{
    // The range check must come before the cast: U+013A cut to one byte is 0x3A, which would pass
    // for ":".
    return cp < 0x80 && set.find(char(cp)) != std::string_view::npos;
}

// Replaces every "％" by "%".
std::string ascii_percent(std::string text)
{
    static constexpr std::string_view kWide = "\xEF\xBC\x85"; // U+FF05
    // Most texts have no wide sign; they are handed back without building a second string.
    if (text.find(kWide) == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    const std::string_view view(text);
    for (std::size_t pos = 0; pos < view.size();) {
        if (view.substr(pos).starts_with(kWide)) {
            out += '%';
            pos += kWide.size();
        } else {
            out += view[pos++];
        }
    }
    return out;
}

// Trimmed, case-folded, "％" as "%": the common start of _opt_norm and _query_without_number.
std::string folded(std::string_view text)
{
    return ascii_percent(py::casefold(py::strip(text)));
}

// Replaces from left to right and does not look again at inserted text. from must not be empty, or
// pos would never move on and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, pos)) {
        out.append(text, pos, at - pos);
        out.append(to);
        pos = at + from.size();
    }
    out.append(text, pos);
    text = std::move(out);
}

} // namespace

namespace detail {

// Flags telling which rewrites of option_phrase_into can apply at all. A missing mark proves the
// phrase absent; a set mark only means that it is worth searching for.
constexpr unsigned kMarkCharacter = 1; // "캐", of "캐릭터기준"
constexpr unsigned kMarkOf = 2;        // "의", of "스킬의" and the whole-text rewrites
constexpr unsigned kMarkChance = 4;    // "확", of "확률로"

// ASCII white space (as str.isspace counts it) and the signs _query_without_number deletes.
bool dropped_ascii(unsigned char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case '%':
    case '_':
    case ':':
    case '<':
    case '>':
    case '+':
    case '-':
        return true;
    default:
        return false;
    }
}

// query_without_number_text of the usual option line, ASCII and Hangul syllables (three bytes each),
// folded by lowering ASCII, written into out. Answers false, leaving out unspecified, for any other
// text. `marks` collects the syllables that the phrase rewrites look for.
bool simple_query_into(std::string& out, std::string_view raw, unsigned* marks)
{
    const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    // Each step writes at most as many bytes as it reads, so the input size is enough and w needs
    // no bounds check. raw must not view out, which is resized here.
    out.resize(n);
    char* w = out.data();
    for (std::size_t pos = 0; pos < n;) {
        const unsigned char c = s[pos];
        if (c >= 0x80) {
            if (pos + 2 >= n || c < 0xEA || c > 0xED || (s[pos + 1] & 0xC0) != 0x80 || (s[pos + 2] & 0xC0) != 0x80)
                return false;
            const char32_t cp = char32_t((c & 0x0F) << 12 | (s[pos + 1] & 0x3F) << 6 | (s[pos + 2] & 0x3F));
            if (cp < 0xAC00 || cp > 0xD7A3)
                return false;
            // "초" is dropped as a unit wherever it stands, the same as "%" is among the ASCII
            // signs.
            if (cp != U'초') {
                if (marks)
                    *marks |= cp == U'캐' ? kMarkCharacter : cp == U'의' ? kMarkOf : cp == U'확' ? kMarkChance : 0u;
                w[0] = char(c), w[1] = char(s[pos + 1]), w[2] = char(s[pos + 2]);
                w += 3;
            }
            pos += 3;
            continue;
        }
        // Numbers are tried before single signs, so "+12" goes as a whole. A "+" or "-" without a
        // digit after it falls through to dropped_ascii and is deleted there.
        if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
            if (const std::size_t len = ascii_number_at(raw, pos, true, nullptr)) {
                pos += len;
                continue;
            }
        }
        if (!dropped_ascii(c))
            *w++ = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
        ++pos;
    }
    out.resize(std::size_t(w - out.data()));
    return true;
}

// Reduces an option text to its bare wording: "보스 몬스터 데미지 +12%" becomes "보스몬스터데미지". The fast path
// handles ASCII with Hangul; other text takes the slower loop, which applies the same deletions by
// code point.
std::string query_without_number_text(std::string_view raw)
{
    // Trimming is left out: every white space is deleted below anyway.
    std::string out;
    if (simple_query_into(out, raw, nullptr))
        return out;
    // A failed fast path leaves its partial output behind, so it has to be cleared before the slow
    // loop appends.
    out.clear();
    out.reserve(raw.size());
    const std::string text = ascii_percent(py::casefold(raw));
    for (std::size_t pos = 0; pos < text.size();) {
        if (const std::size_t n = number_at(text, pos, true, nullptr)) {
            pos += n;
            continue;
        }
        char32_t cp;
        const std::size_t len = utf8_next(text, pos, cp);
        const bool drop = cp == U'초' || py::is_space(cp) || ascii_member(cp, "%_:<>+-");
        if (!drop)
            out.append(text, pos, len);
        pos += len;
    }
    return out;
}

} // namespace detail

namespace {

bool ends_with(std::string_view text, std::string_view tail)
{
    // The size test guards the subtraction: with a longer tail it would wrap around and substr
    // would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

std::string clean_text(const Json& s)
{
    if (s.is_null())
        return {};
    if (s.is_string())
        return py::strip(s.get_ref<const std::string&>());
    return py::strip(py::str(s));
}

// Unlike _query_without_number, this keeps numbers, "%", "+", "-" and "초", so lines with different
// values stay different: "공격력 : +12%" becomes "공격력+12%".
std::string _opt_norm(const Json& value)
{
    const std::string text = folded(detail::loose_text(value));
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t len = utf8_next(text, pos, cp);
        if (!py::is_space(cp) && !ascii_member(cp, "_:<>"))
            out.append(text, pos, len);
        pos += len;
    }
    return out;
}

// Magnitude of the first number, or nullopt if there is none, which keeps a real 0 apart from a
// missing value. "-2초" gives 2.
std::optional<double> _first_number(const Json& value)
{
    const std::string text = detail::loose_text(value);
    const auto match = detail::find_number(text, 0, true);
    if (!match)
        return std::nullopt;
    return detail::match_magnitude(*match);
}

// Per-level options carry a 9 in their own wording, so their value is the last number: "캐릭터 9레벨 당
// STR +2" gives 2, where the first number would be 9. Any other target, or none, uses the first
// number.
std::optional<double> _condition_number(const Json& actual, const OptionTypeDef* target)
{
    static constexpr std::array<std::string_view, 4> kPerLevel = {"per9_str", "per9_dex", "per9_int", "per9_luk"};
    const bool last = target && std::find(kPerLevel.begin(), kPerLevel.end(), target->key) != kPerLevel.end();
    if (!last)
        return _first_number(actual);
    const std::string text = detail::loose_text(actual);
    const std::optional<detail::NumberMatch> found = detail::last_number(text, true);
    if (!found)
        return std::nullopt;
    return detail::match_magnitude(*found);
}

std::string _query_without_number(const Json& value)
{
    return detail::query_without_number_text(detail::loose_text(value));
}

std::string _option_phrase(const Json& value)
{
    return detail::option_phrase_text(detail::loose_text(value));
}

std::string detail::option_phrase_text(std::string_view raw)
{
    std::string out;
    option_phrase_into(out, raw);
    return out;
}

// Reduces a text to a phrase for comparison, bringing different wordings of one option together:
// "STR %증가" and "STR 증가" both become "str". Percent and flat options therefore share a phrase, and
// the kind has to be checked separately. The result tells whether the fast path was taken; text is
// complete either way.
bool detail::option_phrase_into(std::string& text, std::string_view raw)
{
    unsigned marks = 0;
    const bool simple = simple_query_into(text, raw, &marks);
    if (!simple) {
        text = query_without_number_text(py::nfkc(raw));
        // The fast scan stopped early, so its marks are incomplete; setting them all makes every
        // rewrite search for itself.
        marks = ~0u;
    }
    if ((marks & kMarkCharacter) && contains(text, "캐릭터기준"))
        replace_all(text, "캐릭터기준", "캐릭터");
    if ((marks & kMarkOf) && contains(text, "스킬의"))
        replace_all(text, "스킬의", "스킬");
    if ((marks & kMarkChance) && contains(text, "확률로")) {
        static constexpr std::string_view kLong = "일정확률로";
        static constexpr std::string_view kShort = "확률로";
        std::string out;
        out.reserve(text.size());
        const std::string_view view(text);
        for (std::size_t pos = 0; pos < view.size();) {
            // The longer phrase is tested first, because it ends in the shorter one and "일정" would
            // otherwise remain. "공격시일정확률로상태이상적용" becomes "공격시상태이상적용".
            if (view.substr(pos).starts_with(kLong)) {
                pos += kLong.size();
            } else if (view.substr(pos).starts_with(kShort)) {
                pos += kShort.size();
            } else {
                char32_t cp;
                const std::size_t len = utf8_next(view, pos, cp);
                out.append(view.substr(pos, len));
                pos += len;
            }
        }
        text = std::move(out);
    }
    if (marks & kMarkOf) { // every text of the table holds "의"
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kWhole = {{
            {"공격시의hp회복", "공격시hp회복"},
            {"공격시의mp회복", "공격시mp회복"},
            {"피격시데미지의무시", "피격시데미지무시"},
            {"피격시의데미지무시", "피격시데미지무시"},
        }};
        for (const auto& [from, to] : kWhole) {
            // Only a text equal to the whole entry is rewritten; the same words inside a longer
            // text stay as they are.
            if (text == from) {
                text = std::string(to);
                break;
            }
        }
    }
    // The ending that starts leftmost wins, so the longer of two nested endings goes. Every ending
    // closes with "능", "가", "소" or "킬": one look at the last syllable rules most texts out.
    static constexpr std::array<std::string_view, 5> kEndings = {"스킬사용가능", "사용가능", "증가", "감소", "스킬"};
    const std::string_view last = text.size() >= 3 ? std::string_view(text).substr(text.size() - 3) : "";
    if (last == "능" || last == "가" || last == "소" || last == "킬") {
        // At most one ending is removed, and the list puts "스킬사용가능" before its own tail "사용가능".
        // "쓸만한헤이스트스킬" becomes "쓸만한헤이스트". A text that is nothing but an ending becomes empty.
        for (const std::string_view ending : kEndings) {
            if (ends_with(text, ending)) {
                text.resize(text.size() - ending.size());
                break;
            }
        }
    }
    return simple;
}

// An unknown mode gives a shared empty list, so callers can loop without a check. Keep the result
// by reference: normalised_terms looks definitions up by their address in this table, and copies
// would not be found.
const OptionDefList& _defs_for_mode(std::string_view mode)
{
    static const OptionDefList kEmpty;
    const auto it = OPTION_TYPE_DEFS.find(mode);
    return it == OPTION_TYPE_DEFS.end() ? kEmpty : it->second;
}

// Turns each run of the listed signs into one "_", trims, turns each run of white space into one
// "_" and cuts the length. " a/b:*c  d " becomes "a_b_c_d".
std::string safe_filename(std::string_view s)
{
    std::string replaced;
    replaced.reserve(s.size());
    bool in_run = false;
    for (const char c : s) {
        // Comparing single bytes is enough, since the listed signs are ASCII and never occur
        // inside a multi-byte sequence.
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            if (!in_run)
                replaced += '_';
            in_run = true;
        } else {
            replaced += c;
            in_run = false;
        }
    }
    // Trimming comes before white space is replaced; the other way round, spaces at the ends would
    // turn into "_" and stay.
    const std::string trimmed = py::strip(replaced);
    std::string out;
    out.reserve(trimmed.size());
    in_run = false;
    for (std::size_t pos = 0; pos < trimmed.size();) {
        char32_t cp;
        const std::size_t len = utf8_next(trimmed, pos, cp);
        if (py::is_space(cp)) {
            if (!in_run)
                out += '_';
            in_run = true;
        } else {
            out.append(trimmed, pos, len);
            in_run = false;
        }
        pos += len;
    }
    // The limit is 100 code points, not bytes, so no character is cut in half, but Hangul text may
    // take 300 bytes.
    out = py::cp_slice(out, 0, 100);
    return out.empty() ? "result" : out;
}

} // namespace kelvarn::core::equipment_engine
