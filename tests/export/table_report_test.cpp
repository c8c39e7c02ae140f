/*
 * Checks how a table becomes a report: a live QTableWidget is copied into a plain TableSnapshot,
 * and snapshots are then written as a PNG or a PDF. Most tests skip the widget and build their
 * snapshots with grid, whose cell texts can be found again in the output. The writers take the
 * tables by reference and may widen their columns, so each write gets its own vector. The results
 * are read back from disk, the PDF through poppler's command line tools, and failed writes must
 * leave an earlier file as it was.
 */
#include "kelvarn/export/table_report.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QTableWidget>
#include <QTemporaryDir>

#include "kelvarn/base/errors.h"
#include "support/file_size_limit.h"
#include "support/qt_app.h"

namespace trp = kelvarn::export_::table_report;
using kelvarn::Json;

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns what the command writes to standard output and ignores its exit status. A tool that
// cannot start gives empty text, which the checks then reject. A shell runs the command, hence the
// quotes round file names.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Counts matches that do not overlap. needle must not be empty, or the search would stay at one
// place.
std::size_t count(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Each cell has a text of its own, so it can be looked for in a finished PDF: row 1 holds L1,
// r1c1, r1c2 and so on. The width of 40 lies below MIN_COLUMN_WIDTH, which gives a writer
// something to widen.
trp::TableSnapshot grid(int rows, int columns, int repeat = 0)
{
    trp::TableSnapshot t;
    t.title = QStringLiteral("레벨별 인원");
    t.repeat_columns = repeat;
    for (int c = 0; c < columns; ++c) {
        t.headers << QStringLiteral("H%1").arg(c);
        t.widths.push_back(40);
    }
    for (int r = 0; r < rows; ++r) {
        std::vector<Json> row;
        for (int c = 0; c < columns; ++c)
            row.emplace_back(c == 0 ? Json("L" + std::to_string(r))
                                    : Json("r" + std::to_string(r) + "c" + std::to_string(c)));
        t.rows.push_back(std::move(row));
    }
    return t;
}

class TableReport : public ::testing::Test
{
protected:
    // Qt needs its application object before the first widget is made.
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        ASSERT_TRUE(dir.isValid());
    }
    std::string path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(TableReport, SnapshotCopiesEveryRowAndOnlyExistingBackgrounds)
{
    QTableWidget table(60, 2);
    table.setHorizontalHeaderLabels({QStringLiteral("레벨"), QStringLiteral("인원")});
    table.setColumnWidth(0, 40);
    // Row 7 stays without an item, which must be read as empty text and not be filled in the live
    // table. The others hold 260 + r, so row 59 is 319.
    for (int r = 0; r < 60; ++r)
        if (r != 7)
            table.setItem(r, 0, new QTableWidgetItem(QString::number(260 + r)));
    table.setItem(3, 1, new QTableWidgetItem(QStringLiteral("5")));
    table.item(3, 1)->setBackground(QColor(91, 78, 204, 110));
    // At this height the widget cannot show all 60 rows, so the snapshot has to include rows that
    // are scrolled out of view.
    table.resize(300, 200);
    table.scrollToTop();

    trp::TableSnapshot snap = trp::snapshot_table(&table, QStringLiteral("표"), 2);
    EXPECT_EQ(snap.title, "표");
    EXPECT_EQ(snap.headers, (QStringList{"레벨", "인원"}));
    ASSERT_EQ(snap.rows.size(), 60u);
    EXPECT_EQ(snap.rows[59][0], Json("319"));
    EXPECT_EQ(snap.rows[7][0], Json(""));
    EXPECT_EQ(snap.rows[0][1], Json(""));
    EXPECT_EQ(snap.widths[0], table.columnWidth(0)); // 40, unless the font's header needs more
    ASSERT_EQ(snap.colors.size(), 1u);
    EXPECT_EQ(snap.colors.at({3, 1}), QColor(91, 78, 204, 110));
    EXPECT_EQ(snap.repeat_columns, 2);
    EXPECT_EQ(table.rowCount(), 60);
    EXPECT_EQ(table.item(7, 0), nullptr);

    // Rows stay replaceable; the writer widens the 40 px column to its floor.
    snap.rows.resize(2);
    // The vector holds a copy of snap, and it is this copy that save_png widens in place.
    std::vector<trp::TableSnapshot> tables{snap};
    trp::save_png(QString::fromStdString(path("a.png")), QStringLiteral("제목"), {}, tables, QFont());
    EXPECT_EQ(tables[0].widths[0], trp::MIN_COLUMN_WIDTH);

    QTableWidget headless(1, 1);
    EXPECT_THROW(trp::snapshot_table(&headless, QStringLiteral("x")), kelvarn::DataError);
}

TEST_F(TableReport, PngIsAtLeast900WideAndAsTallAsLaidOut)
{
    std::vector<trp::TableSnapshot> tables{grid(12, 3)};
    const QString file = QString::fromStdString(path("report.png"));
    trp::save_png(file, QStringLiteral("Kelvarn · 레벨·직업 분포"),
                  {QStringLiteral("선택: 전체 서버"), QStringLiteral("둘째 줄")}, tables, QFont());
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), "png");
    const QSize size = reader.size();
    EXPECT_GE(size.width(), 900);
    // Margins 24 + 24, title 34, two lines of 22, then gap 18, caption 28, header 32 and 12 rows of 30.
    EXPECT_EQ(size.height(), 48 + 34 + 44 + 18 + 28 + 32 + 12 * 30);
}

TEST_F(TableReport, OversizePngKeepsTheOldFile)
{
    const std::string target = path("old.png");
    std::ofstream(target, std::ios::binary) << "earlier";
    // 1100 rows of 30 pixels make 33000 pixels even before the title and header.
    std::vector<trp::TableSnapshot> tables{grid(1100, 2)};
    try {
        trp::save_png(QString::fromStdString(target), QStringLiteral("t"), {}, tables, QFont());
        FAIL() << "no error";
    } catch (const kelvarn::InputError& e) {
        EXPECT_STREQ(e.what(), "한 장의 이미지로 저장하기에는 표가 너무 큽니다. 조건을 좁히거나 PDF로 저장해 주세요.");
    }
    EXPECT_EQ(read_file(target), "earlier");

    // A folder that cannot hold the file: a file error, nothing left beside it.
    const std::string blocker = path("blocker");
    // An ordinary file stands where the path needs a folder, so nothing can be created below it,
    // whatever rights the test runs with.
    std::ofstream(blocker) << "x";
    std::vector<trp::TableSnapshot> small{grid(2, 2)};
    EXPECT_THROW(trp::save_png(QString::fromStdString(blocker + "/a.png"), QStringLiteral("t"), {}, small, QFont()),
                 kelvarn::FileError);
    EXPECT_THROW(trp::save_pdf(QString::fromStdString(blocker + "/a.pdf"), QStringLiteral("t"), {}, small, QFont()),
                 kelvarn::FileError);
    // A temporary file left behind by either writer would show up as a third entry.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path().toStdString()))
        ++entries;
    EXPECT_EQ(entries, 2u); // old.png and blocker
}

TEST_F(TableReport, WritesCutShortByTheFileSystemKeepTheOldFile)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    const std::string target = path("old.report");
    std::ofstream(target, std::ios::binary) << "earlier";
    // Outcomes are collected while the limit holds and compared once the block has ended it. A
    // write that wrongly succeeds leaves the text "no error" in its place.
    std::vector<std::string> errors;
    {
        const kelvarn::testing::FileSizeLimit limit(1024); // both reports are far larger
        // Both writers have the same signature and aim at the same target, so the earlier content
        // has to survive two failures in a row.
        for (auto writer : {&trp::save_png, &trp::save_pdf}) {
            std::vector<trp::TableSnapshot> tables{grid(30, 4)};
            try {
                writer(QString::fromStdString(target), QStringLiteral("표"), {}, tables, QFont());
                errors.emplace_back("no error");
            } catch (const kelvarn::FileError& e) {
                errors.emplace_back(e.what());
            }
        }
    }
    EXPECT_EQ(errors, (std::vector<std::string>{trp::SHORT_WRITE, trp::SHORT_WRITE}));
    EXPECT_EQ(read_file(target), "earlier");
}

TEST_F(TableReport, WidePdfRepeatsLeadingColumnsInEveryPart)
{
    const std::string file = path("wide.pdf");
    std::vector<trp::TableSnapshot> tables{grid(500, 40, 2)};
    trp::save_pdf(QString::fromStdString(file), QStringLiteral("Kelvarn · 레벨 × 직업 교차표"),
                  {QStringLiteral("선택: 전체 서버 · 전체 레벨")}, tables, QFont());
#ifdef _WIN32
    // The poppler tools that read the file back are not part of Windows: it is only seen to be a PDF.
    EXPECT_EQ(read_file(file).substr(0, 5), "%PDF-");
    GTEST_SKIP() << "reading the PDF back needs poppler's pdfinfo and pdftotext, which Windows lacks";
#endif

    const std::string info = run("pdfinfo '" + file + "'");
    EXPECT_NE(info.find("Kelvarn · 레벨 × 직업 교차표"), std::string::npos) << info;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")));
    const int pages = std::stoi(m[1]);
    EXPECT_GT(pages, 2);
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+))")));
    // A4 lying on its side, measured in points, with a little room for rounding.
    EXPECT_NEAR(std::stod(m[1]), 842, 2);
    EXPECT_NEAR(std::stod(m[2]), 595, 2);

    const std::string text = run("pdftotext -enc UTF-8 '" + file + "' -");
    EXPECT_NE(text.find("선택: 전체 서버 · 전체 레벨"), std::string::npos);
    // Every cell once, the two leading columns once per horizontal part.
    const std::size_t parts = count(text, "레벨별 인원 (1/");
    ASSERT_EQ(parts, 1u);
    // The caption of the first part carries its number and the total. With (1/4, stoul starts
    // after the slash, stops at the first character that is not a digit and gives 4.
    const std::size_t part_count =
        std::stoul(text.substr(text.find("레벨별 인원 (1/") + std::string("레벨별 인원 (1/").size()));
    EXPECT_GT(part_count, 1u);
    for (int r : {0, 123, 499}) {
        // The line break in the needle matters: without it r0c1 would also be found in r0c10.
        // Columns 0 and 1 are the repeated ones and appear once per part, while the sampled
        // columns 2, 11, 20, 29 and 38 must appear exactly once.
        EXPECT_EQ(count(text, "L" + std::to_string(r) + "\n"), part_count) << r;
        EXPECT_EQ(count(text, "r" + std::to_string(r) + "c1\n"), part_count) << r;
        for (int c = 2; c < 40; c += 9)
            EXPECT_EQ(count(text, "r" + std::to_string(r) + "c" + std::to_string(c) + "\n"), 1u) << r << "," << c;
    }
    // Each page's header row begins with the repeated columns.
    for (int page = 1; page <= pages; ++page) {
        const std::string one = run("pdftotext -enc UTF-8 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                    " '" + file + "' -");
        const std::size_t h0 = one.find("H0\n");
        ASSERT_NE(h0, std::string::npos) << page;
        const std::size_t h1 = one.find("H1\n");
        ASSERT_NE(h1, std::string::npos) << page;
        EXPECT_GT(h1, h0) << page;
        // h0 + 2 skips the text H0, so the stretch up to H1 may hold nothing but blanks and line
        // breaks. Any other header between the two would fail here.
        EXPECT_EQ(one.substr(h0 + 2, h1 - h0 - 2).find_first_not_of(" \n"), std::string::npos) << page;
    }
}

} // namespace
