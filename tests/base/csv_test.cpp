/*
 * Pins the exact bytes the CSV writer appends to a caller's string, both for whole records and for
 * records built field by field. The writer keeps the separator state between calls, so ending a
 * record decides whether the next field gets a comma before it.
 */
#include "kelvarn/base/csv.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace csv = kelvarn::csv;

// The records as Python's csv.writer() writes them, but for the one empty field (Python: "").
TEST(CsvWriter, QuotesOnlyWhatPythonsMinimalQuotingQuotes)
{
    struct Case
    {
        std::vector<std::string> fields;
        std::string bytes;
    };
    // A comma, quote, CR or LF forces quoting, and inner quotes double; blanks, tabs and a leading
    // equals sign do not. No fields and one empty field both give a bare line end.
    const Case cases[] = {
        {{"plain"}, "plain\r\n"},
        {{"a,b"}, "\"a,b\"\r\n"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
        {{"\""}, "\"\"\"\"\r\n"},
        {{"two\nlines"}, "\"two\nlines\"\r\n"},
        {{"cr\ronly"}, "\"cr\ronly\"\r\n"},
        {{"crlf\r\nend"}, "\"crlf\r\nend\"\r\n"},
        {{"  spaced  "}, "  spaced  \r\n"},
        {{"스카니아"}, "스카니아\r\n"},
        {{"tab\there"}, "tab\there\r\n"},
        {{"=SUM(A1)"}, "=SUM(A1)\r\n"},
        {{"", ""}, ",\r\n"},
        {{}, "\r\n"},
        {{""}, "\r\n"},
        {{"a", "", "\"x\"", "y,z"}, "a,,\"\"\"x\"\"\",\"y,z\"\r\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        csv::Writer(out).record(c.fields);
        EXPECT_EQ(out, c.bytes) << testing::PrintToString(c.fields);
    }
}

TEST(CsvWriter, FieldsAfterAnEndStartANewRecord)
{
    std::string out(csv::BOM);
    csv::Writer writer(out);
    writer.record({"이름", "값"});
    writer.field("a");
    writer.field("1,5");
    writer.end_record();
    // Ending a record that has no fields still writes a line end, hence the empty line before b.
    writer.end_record();
    writer.field("b");
    writer.end_record();
    EXPECT_EQ(out, "\xEF\xBB\xBF이름,값\r\na,\"1,5\"\r\n\r\nb\r\n");
}

} // namespace
