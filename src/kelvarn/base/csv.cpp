/*
 * Appends CSV fields and records straight to the caller's string, with first_ alone deciding
 * whether a comma goes before the next field.
 */
#include "kelvarn/base/csv.h"

namespace kelvarn::csv {

void Writer::field(std::string_view text)
{
    if (!first_)
        out_ += ',';
    first_ = false;
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out_ += text;
        return;
    }
    // The field a"b comes out as "a""b", so a reader can tell its quote from the closing one.
    out_ += '"';
    for (const char c : text) {
        if (c == '"')
            out_ += '"';
        out_ += c;
    }
    out_ += '"';
}

void Writer::end_record()
{
    out_ += "\r\n";
    first_ = true;
}

void Writer::record(std::initializer_list<std::string_view> fields)
{
    for (const std::string_view text : fields)
        field(text);
    end_record();
}

void Writer::record(const std::vector<std::string>& fields)
{
    for (const std::string& text : fields)
        field(text);
    end_record();
}

} // namespace kelvarn::csv
