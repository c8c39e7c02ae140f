#include "kelvarn/base/json.h"
#include "kelvarn/base/json_compact_form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <numeric>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::json {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr const char* kReplacementUtf8 = "\xEF\xBF\xBD";
// Python's own recursion limit stops json.loads at about this depth too.
constexpr int kMaxDepth = 1000;

// ---------------------------------------------------------------- UTF-8

struct Utf8Step
{
    std::size_t length; // bytes consumed; for bad input the maximal invalid subpart
    char32_t cp;
    bool valid;
};

// Decodes one sequence at s; bad input consumes its maximal subpart, as Python's "replace" does.
inline Utf8Step utf8_step(const unsigned char* s, std::size_t left)
{
    const unsigned char b0 = s[0];
    if (b0 < 0x80)
        return {1, b0, true};
    std::size_t need;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return {1, kReplacement, false};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (k >= left || s[k] < lo || s[k] > hi)
            return {k, kReplacement, false};
        lo = 0x80;
        hi = 0xBF;
        cp = cp << 6 | (s[k] & 0x3F);
    }
    return {need + 1, cp, true};
}

// A UTF-16 surrogate written as three UTF-8 bytes (what Python's "surrogatepass" lets through).
inline bool encoded_surrogate_at(const unsigned char* s, std::size_t left)
{
    return left >= 3 && s[0] == 0xED && s[1] >= 0xA0 && s[1] <= 0xBF && s[2] >= 0x80 && s[2] <= 0xBF;
}

inline void append_utf8(std::string& out, char32_t cp)
{
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = kReplacement; // our strings are UTF-8: a lone surrogate cannot be kept
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// ---------------------------------------------------------------- writing

constexpr char kHex[] = "0123456789abcdef";

inline void append_u_escape(std::string& out, unsigned unit)
{
    const char buf[6] = {
        '\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
    out.append(buf, 6);
}

// Python's short escapes; 0 where \u00XX is used.
constexpr char short_escape(unsigned char c)
{
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    default:
        return 0;
    }
}

void write_string(std::string& out, std::string_view text, bool ensure_ascii)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    out += '"';
    std::size_t run = 0; // start of bytes still to copy unchanged
    std::size_t i = 0;
    auto flush = [&] { out.append(text.data() + run, i - run); };
    while (i < n) {
        const unsigned char c = s[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (c == 0x7F && !ensure_ascii) {
                ++i;
                continue;
            }
            flush();
            if (const char e = short_escape(c)) {
                out += '\\';
                out += e;
            } else {
                append_u_escape(out, c);
            }
            run = ++i;
            continue;
        }
        const Utf8Step step = utf8_step(s + i, n - i);
        if (step.valid && !ensure_ascii) {
            i += step.length;
            continue;
        }
        flush();
        if (!ensure_ascii) {
            out += kReplacementUtf8;
        } else if (step.cp >= 0x10000) {
            const char32_t v = step.cp - 0x10000;
            append_u_escape(out, 0xD800 + (v >> 10));
            append_u_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_u_escape(out, step.cp);
        }
        i += step.length;
        run = i;
    }
    flush();
    out += '"';
}

void write_float(std::string& out, double value)
{
    if (std::isnan(value))
        out += "NaN";
    else if (std::isinf(value))
        out += value > 0 ? "Infinity" : "-Infinity";
    else
        out += float_repr(value);
}

class Writer
{
public:
    explicit Writer(const DumpOptions& options)
        : indent_(options.indent ? std::max(*options.indent, 0) : -1), sort_keys_(options.sort_keys),
          ensure_ascii_(options.ensure_ascii)
    {
        // With an indent Python drops the space after ",": the newline separates items.
        item_sep_ = options.compact || options.indent ? "," : ", ";
        key_sep_ = options.compact ? ":" : ": ";
        out.reserve(options.expected_size);
    }

    void value(const Json& v, int depth)
    {
        switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += v.get_ref<const Json::boolean_t&>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            append_integer(v.get_ref<const Json::number_integer_t&>());
            break;
        case Json::value_t::number_unsigned:
            append_integer(v.get_ref<const Json::number_unsigned_t&>());
            break;
        case Json::value_t::number_float:
            write_float(out, v.get_ref<const Json::number_float_t&>());
            break;
        case Json::value_t::string:
            write_string(out, v.get_ref<const Json::string_t&>(), ensure_ascii_);
            break;
        case Json::value_t::array:
            array(v.get_ref<const Json::array_t&>(), depth);
            break;
        case Json::value_t::object:
            object(v.get_ref<const Json::object_t&>(), depth);
            break;
        case Json::value_t::binary:
            throw DataError("Object of type bytes is not JSON serializable");
        case Json::value_t::discarded:
            throw DataError("Object of type discarded is not JSON serializable");
        }
    }

    std::string out;

private:
    template <typename T> void append_integer(T number)
    {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, number);
        out.append(buf, r.ptr);
    }

    void newline(int depth)
    {
        if (indent_ < 0)
            return;
        out += '\n';
        out.append(std::size_t(indent_) * std::size_t(depth), ' ');
    }

    void array(const Json::array_t& items, int depth)
    {
        if (items.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const Json& item : items) {
            if (!first)
                out += item_sep_;
            first = false;
            newline(depth + 1);
            value(item, depth + 1);
        }
        newline(depth);
        out += ']';
    }

    void member(const std::string& key, const Json& item, int depth, bool first)
    {
        if (!first)
            out += item_sep_;
        newline(depth + 1);
        write_string(out, key, ensure_ascii_);
        out += key_sep_;
        value(item, depth + 1);
    }

    void object(const Json::object_t& members, int depth)
    {
        if (members.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        if (sort_keys_) {
            std::vector<const Json::object_t::value_type*> sorted;
            sorted.reserve(members.size());
            for (const auto& m : members)
                sorted.push_back(&m);
            // Byte order of UTF-8 is code point order, which is how Python sorts str.
            std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            bool first = true;
            for (const auto* m : sorted) {
                member(m->first, m->second, depth, first);
                first = false;
            }
        } else {
            bool first = true;
            for (const auto& m : members) {
                member(m.first, m.second, depth, first);
                first = false;
            }
        }
        newline(depth);
        out += '}';
    }

    int indent_; // -1: single line
    bool sort_keys_;
    bool ensure_ascii_;
    const char* item_sep_;
    const char* key_sep_;
};

// ---------------------------------------------------------------- reading

// Bytes a string can hold without a second look: printable ASCII other than '"' and '\\'.
constexpr auto kPlainTable = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c)
        t[std::size_t(c)] = c != '"' && c != '\\';
    return t;
}();

// The first index from i on whose byte is not in kPlainTable, or n: sixteen bytes at a time where
// the processor has SSE2 (every x86-64 one). Strings are most of an answer's bytes.
inline std::size_t plain_run(const unsigned char* u, std::size_t i, std::size_t n)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        // Signed: bytes of 0x80 and more count as below 0x20, and need their look as UTF-8.
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                             _mm_cmplt_epi8(v, space));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(special)))
            return i + std::size_t(std::countr_zero(mask));
        i += 16;
    }
#endif
    while (i < n && kPlainTable[u[i]])
        ++i;
    return i;
}

// The duplicate tests' hash of a key: its length and its first and last eight bytes. Keys of an
// answer differ mostly at their end ("potential_option_1", "_2"); a collision costs one comparison.
inline std::size_t key_hash(std::string_view key)
{
    std::uint64_t h = (key.size() + 1) * 0x9E3779B97F4A7C15ULL;
    if (key.size() >= 8) {
        std::uint64_t first, last;
        std::memcpy(&first, key.data(), 8);
        std::memcpy(&last, key.data() + key.size() - 8, 8);
        h = (h ^ first) * 0xFF51AFD7ED558CCDULL;
        h = (h ^ last ^ (h >> 29)) * 0xC4CEB9FE1A85EC53ULL;
    } else {
        for (const char c : key)
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    return std::size_t(h ^ (h >> 32));
}

inline bool is_ws(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Python's message tail: "line 1 column 5 (char 4)", counted in code points.
std::string position_text(std::string_view text, std::size_t pos)
{
    pos = std::min(pos, text.size());
    std::size_t chars = 0;
    std::size_t line = 1;
    std::size_t line_start = 0; // in chars, just after the last newline
    for (std::size_t i = 0; i < pos; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        ++chars;
        if (b == '\n') {
            ++line;
            line_start = chars;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(chars - line_start + 1) + " (char " +
           std::to_string(chars) + ")";
}

class Parser
{
public:
    explicit Parser(std::string_view text) : text_(text), s_(text.data()), n_(text.size()) {}

    Json document(bool refuse_bom)
    {
        if (refuse_bom && text_.substr(0, 3) == "\xEF\xBB\xBF")
            fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
        skip_ws();
        Json result = value();
        skip_ws();
        if (pos_ != n_)
            fail("Extra data", pos_);
        return result;
    }

    // document(true), leaving the array and object values of the top-level members named in
    // `skipped` empty (of their own kind) instead of reading them: they are checked as strictly,
    // and compact_ comes out as the whole reading would give it.
    Json document_skipping(const std::vector<std::string>& skipped)
    {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
        skip_ws();
        Json result = pos_ < n_ && s_[pos_] == '{' ? object(&skipped) : value();
        skip_ws();
        if (pos_ != n_)
            fail("Extra data", pos_);
        return result;
    }

private:
    [[noreturn]] void fail(const char* message, std::size_t at) const
    {
        throw DataError(std::string(message) + ": " + position_text(text_, at));
    }

    void skip_ws()
    {
        const std::size_t from = pos_;
        while (pos_ < n_ && is_ws(s_[pos_]))
            ++pos_;
        compact_ = compact_ && pos_ == from;
    }

    bool literal(std::string_view word)
    {
        if (text_.compare(pos_, word.size(), word) != 0)
            return false;
        pos_ += word.size();
        return true;
    }

    Json value()
    {
        if (pos_ >= n_)
            fail("Expecting value", pos_);
        switch (s_[pos_]) {
        case '"':
            return Json(string());
        case '{':
            return object();
        case '[':
            return array();
        case 'n':
            if (literal("null"))
                return Json(nullptr);
            break;
        case 't':
            if (literal("true"))
                return Json(true);
            break;
        case 'f':
            if (literal("false"))
                return Json(false);
            break;
        case 'N':
            if (literal("NaN"))
                return Json(std::numeric_limits<double>::quiet_NaN());
            break;
        case 'I':
            if (literal("Infinity"))
                return Json(std::numeric_limits<double>::infinity());
            break;
        case '-':
            if (literal("-Infinity"))
                return Json(-std::numeric_limits<double>::infinity());
            return number();
        default:
            if (is_digit(s_[pos_]))
                return number();
            break;
        }
        fail("Expecting value", pos_);
    }

    void enter(std::size_t at, const char* what)
    {
        if (++depth_ > kMaxDepth)
            fail(what, at);
    }

    Json array()
    {
        enter(pos_, "maximum recursion depth exceeded while decoding a JSON array");
        Json result(Json::value_t::array);
        auto& items = result.get_ref<Json::array_t&>();
        delimited(']', [&] { items.push_back(value()); });
        --depth_;
        return result;
    }

    // pos_ is at the opening bracket: reads the items up to `close`, each by `item`, with the
    // delimiters and faults Python's reader has.
    template <typename Item> void delimited(char close, Item&& item)
    {
        ++pos_;
        skip_ws();
        if (pos_ < n_ && s_[pos_] == close) {
            ++pos_;
            return;
        }
        while (true) {
            item();
            skip_ws();
            if (pos_ < n_ && s_[pos_] == close) {
                ++pos_;
                return;
            }
            if (pos_ >= n_ || s_[pos_] != ',')
                fail("Expecting ',' delimiter", pos_);
            ++pos_;
            skip_ws();
        }
    }

    // A member's key and colon, the key read by `key`; pos_ is then at its value.
    template <typename Key> auto member_key(Key&& key)
    {
        if (pos_ >= n_ || s_[pos_] != '"')
            fail("Expecting property name enclosed in double quotes", pos_);
        auto read = key();
        skip_ws();
        if (pos_ >= n_ || s_[pos_] != ':')
            fail("Expecting ':' delimiter", pos_);
        ++pos_;
        skip_ws();
        return read;
    }

    Json object(const std::vector<std::string>* skipped = nullptr)
    {
        enter(pos_, "maximum recursion depth exceeded while decoding a JSON object");
        const std::size_t base = members_.size();
        delimited('}', [&] {
            std::string key = member_key([&] { return string(); });
            Json item = skipped && pos_ < n_ && (s_[pos_] == '[' || s_[pos_] == '{') &&
                                std::find(skipped->begin(), skipped->end(), key) != skipped->end()
                            ? skip_container()
                            : value();
            members_.emplace_back(std::move(key), std::move(item));
        });
        --depth_;
        return build_object(base);
    }

    // Moves the members gathered since base into an object. Like a Python dict, a repeated key
    // keeps the place of its first occurrence and the value of its last.
    Json build_object(std::size_t base)
    {
        const std::size_t count = members_.size() - base;
        std::vector<char> dropped;
        if (count > 1 && any_repeat(count, [&](std::size_t k) { return std::string_view(members_[base + k].first); }))
            dropped = resolve_duplicates(base, count);
        compact_ = compact_ && dropped.empty();

        Json result(Json::value_t::object);
        auto& target = result.get_ref<Json::object_t&>();
        target.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            if (!dropped.empty() && dropped[k])
                continue;
            auto& m = members_[base + k];
            // The vector's own emplace_back: ordered_map's emplace would search for the key again.
            target.emplace_back(std::move(m.first), std::move(m.second));
        }
        members_.erase(members_.begin() + std::ptrdiff_t(base), members_.end());
        return result;
    }

    // Whether any two of the `count` keys key_at(0 .. count-1) are equal. Keys in a table by their hash
    // past 16: an item of the Open API has 30 to 60 members and none repeats, and sorting them only to
    // find that out took a tenth of the reading.
    template <typename KeyAt> bool any_repeat(std::size_t count, KeyAt&& key_at)
    {
        if (count <= 16) {
            for (std::size_t i = 1; i < count; ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (key_at(i) == key_at(j))
                        return true;
            return false;
        }
        const std::size_t size = std::bit_ceil(count * 2);
        slots_.assign(size, 0); // key index + 1; 0 = free
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view key = key_at(i);
            std::size_t at = key_hash(key) & (size - 1);
            for (; slots_[at] != 0; at = (at + 1) & (size - 1))
                if (key_at(slots_[at] - 1) == key)
                    return true;
            slots_[at] = std::uint32_t(i + 1);
        }
        return false;
    }

    // Returns which members to drop (empty when there are no repeats); the first of each
    // repeated key receives the last value.
    std::vector<char> resolve_duplicates(std::size_t base, std::size_t count)
    {
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return members_[base + a].first < members_[base + b].first;
        });
        std::vector<char> dropped;
        for (std::size_t g = 0; g < count;) {
            std::size_t e = g + 1;
            while (e < count && members_[base + order[e]].first == members_[base + order[g]].first)
                ++e;
            if (e - g > 1) {
                if (dropped.empty())
                    dropped.assign(count, 0);
                members_[base + order[g]].second = std::move(members_[base + order[e - 1]].second);
                for (std::size_t k = g + 1; k < e; ++k)
                    dropped[order[k]] = 1;
            }
            g = e;
        }
        return dropped;
    }

    // ---- skipping: the same checks as value(), nothing kept

    // pos_ is at '[' or '{': reads past the value and answers an empty one of its kind.
    Json skip_container()
    {
        if (s_[pos_] == '[') {
            skip_array();
            return Json(Json::value_t::array);
        }
        skip_object();
        return Json(Json::value_t::object);
    }

    void skip_value()
    {
        if (pos_ >= n_)
            fail("Expecting value", pos_);
        switch (s_[pos_]) {
        case '"':
            skip_string();
            return;
        case '{':
            skip_object();
            return;
        case '[':
            skip_array();
            return;
        default:
            value(); // a literal or a number: nothing to allocate
        }
    }

    void skip_array()
    {
        enter(pos_, "maximum recursion depth exceeded while decoding a JSON array");
        delimited(']', [&] { skip_value(); });
        --depth_;
    }

    void skip_object()
    {
        enter(pos_, "maximum recursion depth exceeded while decoding a JSON object");
        const std::size_t base = skipped_keys_.size();
        delimited('}', [&] {
            skipped_keys_.push_back(member_key([&] { return skip_key(); }));
            skip_value();
        });
        // A repeated key is dropped by the whole reading, so the text is then not its compact form.
        if (compact_ && any_repeat(skipped_keys_.size() - base, [&](std::size_t k) { return skipped_keys_[base + k]; }))
            compact_ = false;
        skipped_keys_.resize(base);
        if (skipped_keys_.empty())
            decoded_keys_.clear();
        --depth_;
    }

    // The first index from i on that a string must look at (a quote, a backslash, a control
    // character, bad UTF-8 or the end): plain characters and valid UTF-8 are passed over.
    std::size_t text_run_end(std::size_t i) const
    {
        const auto* u = reinterpret_cast<const unsigned char*>(s_);
        while (true) {
            i = plain_run(u, i, n_);
            if (i >= n_ || u[i] < 0x80)
                return i;
            const Utf8Step step = utf8_step(u + i, n_ - i);
            if (!step.valid)
                return i;
            i += step.length;
        }
    }

    // Where a string of plain characters ends (at its closing quote), or npos when it holds an
    // escape or anything string() treats otherwise.
    std::size_t plain_string_end() const
    {
        const std::size_t i = text_run_end(pos_ + 1);
        return i < n_ && s_[i] == '"' ? i : std::string_view::npos;
    }

    void skip_string()
    {
        if (const std::size_t end = plain_string_end(); end != std::string_view::npos)
            pos_ = end + 1;
        else
            string(); // escapes and faults: read as always, for its checks and compact_
    }

    // The key as the whole reading would decode it, viewed in the text when it needs no decoding.
    std::string_view skip_key()
    {
        if (const std::size_t end = plain_string_end(); end != std::string_view::npos) {
            const std::string_view key(s_ + pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return key;
        }
        decoded_keys_.push_back(string());
        return decoded_keys_.back();
    }

    // pos_ is at the opening quote.
    std::string string()
    {
        const std::size_t begin = pos_;
        const auto* u = reinterpret_cast<const unsigned char*>(s_);
        std::size_t i = pos_ + 1;
        std::string out;
        while (true) {
            const std::size_t run = i;
            i = text_run_end(i);
            out.append(s_ + run, i - run);
            if (i >= n_)
                fail("Unterminated string starting at", begin);
            const unsigned char c = u[i];
            if (c == '"') {
                pos_ = i + 1;
                return out;
            }
            if (c == '\\') {
                i = escape(i, begin, out);
            } else if (c < 0x20) {
                fail("Invalid control character at", i);
            } else if (encoded_surrogate_at(u + i, n_ - i)) {
                out += kReplacementUtf8;
                compact_ = false;
                i += 3;
            } else {
                fail("Invalid UTF-8 data", i);
            }
        }
    }

    // i is at a backslash; appends the escaped character and returns the index after the escape.
    std::size_t escape(std::size_t i, std::size_t begin, std::string& out)
    {
        if (i + 1 >= n_)
            fail("Unterminated string starting at", begin);
        const char e = s_[i + 1];
        if (e != 'u') {
            char c;
            switch (e) {
            case '/':
                compact_ = false; // written unescaped
                [[fallthrough]];
            case '"':
            case '\\':
                c = e;
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default:
                fail("Invalid \\escape", i);
            }
            out += c;
            return i + 2;
        }
        // Like Python, four digits must be followed by at least one more character.
        std::size_t end = i + 6;
        if (end >= n_)
            fail("Invalid \\uXXXX escape", i + 1);
        char32_t cp = hex4(i + 2, i + 1);
        // The writer spells out only control characters without a short escape, in lower-case hex.
        compact_ = compact_ && cp < 0x20 && short_escape(static_cast<unsigned char>(cp)) == 0 &&
                   std::none_of(s_ + i + 2, s_ + i + 6, [](char h) { return h >= 'A' && h <= 'F'; });
        if (cp >= 0xD800 && cp <= 0xDBFF && end + 6 < n_ && s_[end] == '\\' && s_[end + 1] == 'u') {
            const char32_t low = hex4(end + 2, end + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                end += 6;
            }
        }
        append_utf8(out, cp);
        return end;
    }

    char32_t hex4(std::size_t at, std::size_t error_at) const
    {
        char32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int h = py::hex_digit(s_[at + k]);
            if (h < 0)
                fail("Invalid \\uXXXX escape", error_at);
            v = v << 4 | char32_t(h);
        }
        return v;
    }

    Json number()
    {
        const std::size_t start = pos_;
        const bool negative = s_[pos_] == '-';
        std::size_t i = negative ? pos_ + 1 : pos_;
        if (i >= n_ || !is_digit(s_[i]))
            fail("Expecting value", start);
        const std::size_t int_begin = i;
        if (s_[i] == '0') {
            ++i;
        } else {
            while (i < n_ && is_digit(s_[i]))
                ++i;
        }
        const std::size_t int_end = i;
        bool is_float = false;
        if (i + 1 < n_ && s_[i] == '.' && is_digit(s_[i + 1])) {
            is_float = true;
            i += 2;
            while (i < n_ && is_digit(s_[i]))
                ++i;
        }
        if (i < n_ && (s_[i] == 'e' || s_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < n_ && (s_[j] == '+' || s_[j] == '-'))
                ++j;
            if (j < n_ && is_digit(s_[j])) {
                while (j < n_ && is_digit(s_[j]))
                    ++j;
                is_float = true;
                i = j;
            }
        }
        pos_ = i;
        if (!is_float) {
            std::uint64_t magnitude = 0;
            bool fits = true;
            for (std::size_t k = int_begin; k < int_end && fits; ++k) {
                const auto digit = std::uint64_t(s_[k] - '0');
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                    fits = false;
                else
                    magnitude = magnitude * 10 + digit;
            }
            if (fits && !negative)
                return Json(magnitude);
            constexpr auto kMinMagnitude = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
            if (fits && magnitude <= kMinMagnitude) {
                compact_ = compact_ && magnitude != 0; // "-0" is written "0"
                return Json(magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                       : -std::int64_t(magnitude));
            }
            // Python keeps such integers exact; the nearest double is the closest we can hold.
        }
        const double value = to_double(start, i);
        if (compact_) {
            std::string written;
            write_float(written, value);
            compact_ = text_.substr(start, i - start) == written;
        }
        return Json(value);
    }

    double to_double(std::size_t begin, std::size_t end) const
    {
        double v = 0.0;
        const auto r = std::from_chars(s_ + begin, s_ + end, v);
        if (r.ec != std::errc::result_out_of_range)
            return v;
        // from_chars leaves v alone here; Python gives inf or 0 with the sign.
        const bool negative = s_[begin] == '-';
        const double magnitude = decimal_order(begin, end) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }

    // n with the value = 0.ddd x 10^n; only its sign matters here.
    long long decimal_order(std::size_t begin, std::size_t end) const
    {
        std::size_t i = s_[begin] == '-' ? begin + 1 : begin;
        long long order = 0;
        bool found = false;
        for (; i < end && is_digit(s_[i]); ++i) {
            if (found) {
                ++order;
            } else if (s_[i] != '0') {
                found = true;
                order = 1;
            }
        }
        if (i < end && s_[i] == '.') {
            long long zeros = 0;
            for (++i; i < end && is_digit(s_[i]); ++i) {
                if (found)
                    continue;
                if (s_[i] != '0') {
                    found = true;
                    order = -zeros;
                } else {
                    ++zeros;
                }
            }
        }
        if (!found)
            return 0;
        long long exponent = 0;
        if (i < end) {
            ++i; // the 'e'
            const bool negative = s_[i] == '-';
            if (s_[i] == '-' || s_[i] == '+')
                ++i;
            for (; i < end; ++i)
                exponent = std::min(exponent * 10 + (s_[i] - '0'), 1'000'000'000'000LL);
            if (negative)
                exponent = -exponent;
        }
        return order + exponent;
    }

    std::string_view text_;
    const char* s_;
    std::size_t n_;
    std::size_t pos_ = 0;
    int depth_ = 0;

public:
    // Still true at the end: dumps_compact of the value gives back exactly the text read.
    bool compact_ = true;

private:
    // Members of the objects being read, innermost last; reused so objects need no own buffer.
    std::vector<std::pair<std::string, Json>> members_;
    std::vector<std::uint32_t> slots_; // any_repeat's table, reused
    // The keys of the skipped objects being read, innermost last, and those that needed decoding
    // (a deque: the views into it stay valid as it grows).
    std::vector<std::string_view> skipped_keys_;
    std::deque<std::string> decoded_keys_;
};

// ---------------------------------------------------------------- lenient decoding

enum class Encoding
{
    Utf8,
    Utf16Le,
    Utf16Be,
    Utf32Le,
    Utf32Be,
};

struct Detected
{
    Encoding encoding;
    std::size_t bom; // bytes to skip
};

// json.detect_encoding: BOMs first, then the pattern of null bytes an ASCII start leaves.
Detected detect_encoding(std::string_view b)
{
    auto starts = [&](std::string_view p) { return b.substr(0, p.size()) == p; };
    using namespace std::string_view_literals;
    if (starts("\x00\x00\xFE\xFF"sv))
        return {Encoding::Utf32Be, 4};
    if (starts("\xFF\xFE\x00\x00"sv))
        return {Encoding::Utf32Le, 4};
    if (starts("\xFE\xFF"sv))
        return {Encoding::Utf16Be, 2};
    if (starts("\xFF\xFE"sv))
        return {Encoding::Utf16Le, 2};
    if (starts("\xEF\xBB\xBF"sv))
        return {Encoding::Utf8, 3};
    if (b.size() >= 4) {
        if (b[0] == 0)
            return {b[1] ? Encoding::Utf16Be : Encoding::Utf32Be, 0};
        if (b[1] == 0)
            return {b[2] || b[3] ? Encoding::Utf16Le : Encoding::Utf32Le, 0};
    } else if (b.size() == 2) {
        if (b[0] == 0)
            return {Encoding::Utf16Be, 0};
        if (b[1] == 0)
            return {Encoding::Utf16Le, 0};
    }
    return {Encoding::Utf8, 0};
}

// Python's UnicodeDecodeError text; [begin, end) is the span that could not be decoded.
[[noreturn]] void codec_error(const char* codec, std::string_view bytes, std::size_t begin, std::size_t end,
                              const char* reason)
{
    char buf[160];
    if (end - begin == 1)
        std::snprintf(buf, sizeof buf, "'%s' codec can't decode byte 0x%02x in position %zu: %s", codec,
                      static_cast<unsigned char>(bytes[begin]), begin, reason);
    else
        std::snprintf(buf, sizeof buf, "'%s' codec can't decode bytes in position %zu-%zu: %s", codec, begin, end - 1,
                      reason);
    throw DataError(buf);
}

std::string decode_utf8(std::string_view bytes, std::size_t skip)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n - skip);
    std::size_t run = skip;
    std::size_t i = skip;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = utf8_step(s + i, n - i);
        if (step.valid) {
            i += step.length;
            continue;
        }
        out.append(bytes.data() + run, i - run);
        if (encoded_surrogate_at(s + i, n - i)) {
            out += kReplacementUtf8;
            i += 3;
            run = i;
            continue;
        }
        const std::size_t bad = i + step.length;
        const char* reason = s[i] < 0xC2 || s[i] > 0xF4 ? "invalid start byte"
                             : bad >= n                 ? "unexpected end of data"
                                                        : "invalid continuation byte";
        codec_error("utf-8", bytes, i, bad, reason);
    }
    out.append(bytes.data() + run, n - run);
    return out;
}

std::string decode_utf16(std::string_view bytes, std::size_t skip, bool big_endian)
{
    const char* codec = big_endian ? "utf-16-be" : "utf-16-le";
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    auto unit = [&](std::size_t i) -> char32_t {
        return big_endian ? char32_t(s[i] << 8 | s[i + 1]) : char32_t(s[i + 1] << 8 | s[i]);
    };
    std::string out;
    out.reserve(n - skip);
    std::size_t i = skip;
    for (; i + 1 < n; i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < n) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        append_utf8(out, cp); // lone surrogates become U+FFFD
    }
    if (i < n)
        codec_error(codec, bytes, i, n, "truncated data");
    return out;
}

std::string decode_utf32(std::string_view bytes, std::size_t skip, bool big_endian)
{
    const char* codec = big_endian ? "utf-32-be" : "utf-32-le";
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n - skip);
    std::size_t i = skip;
    for (; i + 3 < n; i += 4) {
        const std::uint32_t cp = big_endian ? std::uint32_t(s[i]) << 24 | s[i + 1] << 16 | s[i + 2] << 8 | s[i + 3]
                                            : std::uint32_t(s[i + 3]) << 24 | s[i + 2] << 16 | s[i + 1] << 8 | s[i];
        if (cp > 0x10FFFF)
            codec_error(codec, bytes, i, i + 4, "code point not in range(0x110000)");
        append_utf8(out, char32_t(cp));
    }
    if (i < n)
        codec_error(codec, bytes, i, n, "truncated data");
    return out;
}

std::string decode(std::string_view bytes, const Detected& d)
{
    switch (d.encoding) {
    case Encoding::Utf8:
        return decode_utf8(bytes, d.bom);
    case Encoding::Utf16Le:
        return decode_utf16(bytes, d.bom, false);
    case Encoding::Utf16Be:
        return decode_utf16(bytes, d.bom, true);
    case Encoding::Utf32Le:
        return decode_utf32(bytes, d.bom, false);
    case Encoding::Utf32Be:
        return decode_utf32(bytes, d.bom, true);
    }
    return {};
}

} // namespace

std::string dumps(const Json& value, const DumpOptions& options)
{
    Writer writer(options);
    writer.value(value, 0);
    return std::move(writer.out);
}

std::string dumps_compact(const Json& value, bool sort_keys)
{
    DumpOptions options;
    options.compact = true;
    options.sort_keys = sort_keys;
    return dumps(value, options);
}

std::string dumps_indent2(const Json& value, bool sort_keys)
{
    DumpOptions options;
    options.indent = 2;
    options.sort_keys = sort_keys;
    return dumps(value, options);
}

std::string float_repr(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // Shortest round-trip digits, as "d.ddde±XX"; then laid out the way repr() does.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, std::size_t(r.ptr - buf));
    const std::size_t e_at = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_at);
    int exponent = 0;
    std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    std::string out;
    if (!mantissa.empty() && mantissa[0] == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa)
        if (c != '.')
            digits += c;

    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int a = std::abs(exponent);
        if (a < 10)
            out += '0';
        out += std::to_string(a);
    } else if (exponent < 0) {
        out += "0.";
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
    } else {
        const auto whole = std::size_t(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits, whole);
        }
    }
    return out;
}

Json loads_strict(std::string_view utf8)
{
    return Parser(utf8).document(true);
}

Json loads_strict(std::string_view utf8, bool& compact_form)
{
    Parser parser(utf8);
    Json value = parser.document(true);
    compact_form = parser.compact_;
    return value;
}

Json loads_strict_skipping(std::string_view utf8, const std::vector<std::string>& skipped, bool& compact_form)
{
    try {
        Parser parser(utf8);
        Json value = parser.document_skipping(skipped);
        compact_form = parser.compact_;
        return value;
    } catch (const DataError&) {
        // The whole reading gives the fault its exact text.
        Json value = loads_strict(utf8, compact_form);
        return value;
    }
}

Json loads_lenient(std::string_view bytes)
{
    const Detected d = detect_encoding(bytes);
    if (d.encoding == Encoding::Utf8)
        return Parser(bytes.substr(d.bom)).document(false); // the reader checks UTF-8 itself
    const std::string text = decode(bytes, d);
    return Parser(text).document(false);
}

std::string decode_text_lenient(std::string_view bytes)
{
    return decode(bytes, detect_encoding(bytes));
}

const Json* find_member(const Json& value, std::string_view key)
{
    if (!value.is_object())
        return nullptr;
    // A plain scan that rejects most keys on length and first byte: payload maps are small, and this
    // runs for every field of every judged item.
    for (const auto& [name, v] : value.get_ref<const Json::object_t&>()) {
        if (name.size() == key.size() && (key.empty() || (name[0] == key[0] && name == key)))
            return &v;
    }
    return nullptr;
}

const Json& member(const Json& value, std::string_view key)
{
    static const Json null;
    if (value.is_object())
        if (auto it = value.find(key); it != value.end())
            return *it;
    return null;
}

} // namespace kelvarn::json
