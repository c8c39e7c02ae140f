/*
 * Turns raw values into the text forms that names are compared and listed in. clean_text is the
 * entry for any Json value; normalize_name passes its result on to normalize_name_text, which
 * works on text alone. parse_query_items splits separately and leaves case and tags as typed.
 */
#include "kelvarn/core/coordi_engine/coordi_engine.h"

#include "kelvarn/base/py.h"

namespace kelvarn::core::coordi_engine {

namespace {

constexpr std::u32string_view SHARED_TAG = U"공용";

bool is_query_separator(char c)
{
    return c == ',' || c == ';' || c == '\n' || c == '\r';
}

// Every "[", white space, "공용", white space, "]" removed, scanning left to right without overlap.
// A fixed scanner rather than a regular expression: no pattern to share between threads, and white
// space is exactly the value layer's.
std::string without_shared_tags(const std::string& text)
{
    // Without a bracket there can be no tag, which spares the trip through UTF-32.
    if (text.find('[') == std::string::npos)
        return text;
    const std::u32string cps = py::to_u32(text);
    std::u32string out;
    out.reserve(cps.size());
    std::size_t i = 0;
    while (i < cps.size()) {
        if (cps[i] == U'[') {
            std::size_t j = i + 1;
            while (j < cps.size() && py::is_space(cps[j]))
                ++j;
            if (std::u32string_view(cps).substr(j, SHARED_TAG.size()) == SHARED_TAG) {
                j += SHARED_TAG.size();
                while (j < cps.size() && py::is_space(cps[j]))
                    ++j;
                if (j < cps.size() && cps[j] == U']') {
                    i = j + 1;
                    continue;
                }
            }
        }
        // A bracket that opens no tag is copied alone and the scan resumes right after it, so
        // "[[공용]" still loses its tag and leaves "[".
        out.push_back(cps[i]);
        ++i;
    }
    return py::from_u32(out);
}

} // namespace

std::string clean_text(const Json& v)
{
    // Tested before the conversion, since null or false would otherwise come out as a word.
    if (!py::truthy(v))
        return {};
    if (v.is_string())
        return py::strip(v.get_ref<const std::string&>());
    return py::strip(py::str(v));
}

std::vector<std::string> parse_query_items(const Json& text)
{
    std::vector<std::string> items;
    if (!py::truthy(text))
        return items;
    const std::string owned = text.is_string() ? std::string() : py::str(text);
    // `whole` only views the text, so `owned` must stay alive for as long as the loop runs. All
    // separators are ASCII, so cutting at bytes never splits a UTF-8 character: "모자, 신발;;상의" gives
    // three names.
    const std::string_view whole = text.is_string() ? std::string_view(text.get_ref<const std::string&>()) : owned;
    std::size_t start = 0;
    while (start <= whole.size()) {
        std::size_t end = start;
        while (end < whole.size() && !is_query_separator(whole[end]))
            ++end;
        std::string segment = py::strip(whole.substr(start, end - start));
        if (!segment.empty())
            items.push_back(std::move(segment));
        while (end < whole.size() && is_query_separator(whole[end]))
            ++end;
        if (end >= whole.size())
            break;
        start = end;
    }
    return items;
}

std::string normalize_name_text(std::string_view text)
{
    // The order matters: NFKC first turns full-width brackets into plain ones the tag scan can
    // see, and blanks are collapsed only after the tags are gone. "A [공용] B" is left with two
    // blanks in the middle and ends as "a b".
    return py::casefold(py::collapse_whitespace(without_shared_tags(py::nfkc(py::strip(text)))));
}

std::string normalize_name(const Json& v)
{
    return normalize_name_text(clean_text(v));
}

} // namespace kelvarn::core::coordi_engine
