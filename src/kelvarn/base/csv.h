#pragma once
// CSV text as every export of the program writes it: Python's csv writer with its default dialect
// (QUOTE_MINIMAL). Fields are joined by commas and quoted only when they hold a comma, a quote, CR or
// LF, a quote doubled inside; each record ends with CR LF. One difference is kept from the files as
// they have always been: a record of one empty field is an empty line, where Python writes "".

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn::csv {

// Put in front of the exports' text, so that spreadsheet programs read it as UTF-8.
inline constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Appends records to `out`, a field at a time.
class Writer
{
public:
    explicit Writer(std::string& out) : out_(out) {}

    void field(std::string_view text);
    // Ends the record; one of no fields is an empty line.
    void end_record();
    void record(std::initializer_list<std::string_view> fields);
    void record(const std::vector<std::string>& fields);

private:
    std::string& out_;
    bool first_ = true;
};

} // namespace kelvarn::csv
