#pragma once
// The CSV exports' bytes pinned by files beside the other fixtures: each export is fed the texts
// below, which between them meet every quoting rule, and must give the file's bytes to the letter.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvarn::testing::csv_golden {

// Plain, comma, quote, LF, CR, CR LF, spaces at both ends, Hangul, empty, a lone quote, a lone comma,
// a formula, a quote first and a comma last.
inline const std::vector<std::string> TEXTS = {
    "plain",    "쉼표,이름", "say \"hi\"", "두 줄\n이름", "cr\r만",   "crlf\r\n끝",      "  앞뒤 공백  ",
    "스카니아", "",          "\"",         ",",           "=SUM(A1)", "\"따옴표로 시작", "끝 쉼표,"};

// Expects the export's bytes to be those of fixtures/csv_exports/<name>.
inline void expect_golden(const std::string& bytes, const std::string& name)
{
    const std::filesystem::path file = std::filesystem::path(KELVARN_TEST_FIXTURES) / "csv_exports" / name;
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no file " << file.string();
    const std::string want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, want) << name;
}

} // namespace kelvarn::testing::csv_golden
