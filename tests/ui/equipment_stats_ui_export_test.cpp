/*
 * Runs the statistics view's two exports, CSV and PNG/PDF, and checks the results against exact
 * text, files on disk and recorded dialogs. Tests build a widget from a small job table, feed it
 * rows, then either call the writers directly or queue an answer in ScriptedDialogs and call the
 * export methods. The picker and the closing notice are then read back from the script's records
 * in the order they were shown. The fixture supplies a temporary directory, so output files do not
 * carry over between tests. Failure paths are provoked with a file size limit, a small disk and an
 * oversized table.
 */
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QFont>
#include <QImageReader>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/town/town.h"
#include "support/file_size_limit.h"
#include "support/qt_app.h"
#include "support/small_disk.h"

namespace esu = kelvarn::ui::equipment_stats_ui;
namespace dt = kelvarn::ui::dialog_theme;
namespace jc = kelvarn::core::job_catalog;
using kelvarn::Json;

namespace {

// The level is passed as Json rather than int so that a test can also pass null, a character whose
// level is unknown.
Json row(const std::string& name, const std::string& world, Json level, const std::string& job)
{
    return Json{{"닉네임", name}, {"월드", world}, {"레벨", std::move(level)}, {"직업", job}};
}

// Three jobs in two groups, so each level adds three rows to a statistics table. The last name
// contains a comma, which forces the CSV writer to quote that cell.
const jc::JobGroups SMALL_GROUPS = {{"전사", {"히어로", "팔라딘"}}, {"마법사", {"아크메이지(불,독)"}}};

// Splits on CR LF alone. "a\r\n\r\nb\r\n" gives "a", "" and "b": blank lines are kept, and the
// final line end adds no empty entry.
std::vector<std::string> lines_of(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            // A tail without CR LF gets a visible marker, so a writer that drops the last line end
            // or uses a bare LF fails the line comparisons.
            out.push_back(bytes.substr(at) + "<no CR LF>");
            break;
        }
        out.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Binary mode keeps CR LF intact on platforms that translate line ends. A file that cannot be
// opened reads as an empty string, not as an error.
std::string read_file(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StatsExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed, so this comes
        // before anything a test body does.
        kelvarn::testing::ensure_qt_app();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no export runs against
        // an unusable directory.
        ASSERT_TRUE(dir.isValid());
    }
    // The example search: one 히어로 at 260 on 스카니아, one 아크메이지(불,독) at 261 on 베라.
    std::unique_ptr<esu::EquipmentStatsWidget> example(int low = 260)
    {
        auto view = std::make_unique<esu::EquipmentStatsWidget>(SMALL_GROUPS);
        view->set_scope(Json{{"date", "2025-01-31"}, {"min_level", low}, {"max_level", 261}});
        view->set_state(QStringLiteral("완료 · 수집된 결과 기준"));
        view->add_result(row("a", "스카니아", 260, "히어로"));
        // The same world and name a second time. The expected count for 히어로 stays 1, which is how
        // the tests see that duplicates are merged.
        view->add_result(row("a", "스카니아", 260, "히어로"));
        view->add_result(row("b", "베라", 261, "아크메이지(불,독)"));
        return view;
    }
    // Calls the writer on a memory buffer with the view's current fields, bypassing dialogs and
    // files. The result is the reference that exported files are compared with.
    std::string csv_of(const esu::EquipmentStatsWidget& view)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        esu::write_statistics_csv(buffer, view.model, view.state, view.scope, view.scope_world, view.bounds);
        return buffer.data().toStdString();
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    dt::DialogAnswer save_to(const QString& file)
    {
        dt::DialogAnswer a;
        a.accepted = true;
        a.path = file;
        return a;
    }
    QTemporaryDir dir;
};

TEST_F(StatsExport, CsvOfTheExampleSearch)
{
    auto view = example();
    const std::string bytes = csv_of(*view);
    // The UTF-8 byte order mark must come first. It is cut off before splitting, or it would stick
    // to the first line.
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const auto lines = lines_of(bytes.substr(3));
    // Four heading lines, 2 levels × 3 jobs = 6 rows, a blank, a title and a header, 2 worlds, a
    // blank, a header, and 2 worlds × 2 levels × 3 jobs = 12 rows: 29 in all.
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[0], "집계 상태,완료 · 수집된 결과 기준");
    EXPECT_EQ(lines[1], "검색 범위," + view->scope.toStdString());
    EXPECT_EQ(lines[2], "집계 기준,전체 검색 결과 / 월드+닉네임 중복 제거 / 0명도 표시");
    EXPECT_EQ(lines[3], "레벨,직업군,세부 직업,인원");
    EXPECT_EQ(lines[4], "260,전사,히어로,1");
    EXPECT_EQ(lines[6], "260,마법사,\"아크메이지(불,독)\",0");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "서버별 집계,전체 검색 결과 기준 / 화면 필터와 무관");
    EXPECT_EQ(lines[13], "베라,1");
    EXPECT_EQ(lines[14], "스카니아,1");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[16], "서버,레벨,직업군,세부 직업,인원");
    // The per-server rows start at index 17 and run by world, then level, then job. 베라 at 261 with
    // the third job is 17 + 3 + 2 = 22, and 스카니아 begins at 23.
    EXPECT_EQ(lines[22], "베라,261,마법사,\"아크메이지(불,독)\",1");
    EXPECT_EQ(lines[23], "스카니아,260,전사,히어로,1");
    EXPECT_EQ(lines[28], "스카니아,261,마법사,\"아크메이지(불,독)\",0");

    // Lowering the minimum to 259 adds a level nobody has. It still gets zero rows: 3 in the first
    // table and 2 × 3 in the per-server one, so 29 + 9 = 38.
    EXPECT_EQ(lines_of(csv_of(*example(259)).substr(3)).size(), 38u);
}

TEST_F(StatsExport, CsvIgnoresFiltersPagesAndTabsAndKeepsAnOldFileOnFailure)
{
    auto view = example();
    const QString first = path("a.csv"), second = path("b.csv");
    {
        dt::ScriptedDialogs script;
        script.answer(save_to(first));
        view->export_csv();
        // Two records are expected: the save picker, then the notice. The size is asserted first
        // because the indexing below depends on it.
        ASSERT_EQ(script.records().size(), 2u);
        EXPECT_EQ(script.records()[0].title, "통계 CSV 저장");
        EXPECT_EQ(script.records()[0].text, "equipment_statistics.csv");
        EXPECT_EQ(script.records()[0].detail, "CSV (*.csv)");
        EXPECT_EQ(script.records()[1].text, "전체 검색 결과의 서버·레벨·직업별 통계를 저장했습니다.");
        EXPECT_EQ(script.records()[1].level, "info");
    }
    // World filter, open tab and list page are all changed between the two exports, so equal files
    // show that none of them reaches the CSV.
    esu::EquipmentStatsWidget::choose(view->world, QStringLiteral("베라"));
    view->tabs->setCurrentIndex(2);
    view->member_page = 3;
    {
        dt::ScriptedDialogs script;
        script.answer(save_to(second));
        view->export_csv();
    }
    EXPECT_EQ(read_file(first), read_file(second));
    // Comparing with the in-memory bytes also rules out two missing files, which would both read
    // as empty and match each other.
    EXPECT_EQ(read_file(first), csv_of(*view));

    // A write the file system refuses: the warning, and the earlier file whole.
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    // The temporary stream is destroyed at the end of the statement, so "earlier" is on disk
    // before the export starts.
    std::ofstream(path("old.csv").toStdString(), std::ios::binary) << "earlier";
    dt::ScriptedDialogs script;
    script.answer(save_to(path("old.csv")));
    {
        // The limit lives in its own block so that it covers the export alone and is gone before
        // the checks run.
        const kelvarn::testing::FileSizeLimit limit(512); // the file is about 1.5 KB
        view->export_csv();
    }
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[1].level, "warning");
    EXPECT_TRUE(script.records()[1].text.startsWith("저장하지 못했습니다.\n"));
    EXPECT_GT(script.records()[1].text.size(), QString("저장하지 못했습니다.\n").size());
    EXPECT_EQ(read_file(path("old.csv")), "earlier");
}

// The line after the notice's first names the cause in Korean, not the system's English.
TEST_F(StatsExport, FailedCsvNamesItsCauseAfterTheFirstLine)
{
    auto view = example();
    const QString lead = QStringLiteral("저장하지 못했습니다.\n");
    // Without size limit support this half is passed over rather than skipping the test, because
    // the full-disk half can still run.
    if (kelvarn::testing::FileSizeLimit::supported) {
        dt::ScriptedDialogs script;
        script.answer(save_to(path("big.csv")));
        {
            const kelvarn::testing::FileSizeLimit limit(512);
            view->export_csv();
        }
        ASSERT_EQ(script.records().size(), 2u);
        EXPECT_EQ(script.records()[1].text, lead + "파일 크기가 허용 한도를 넘었습니다.");
    }

    kelvarn::testing::SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    disk.fill_to(0);
    dt::ScriptedDialogs script;
    script.answer(save_to(QString::fromStdString((disk.path() / "full.csv").string())));
    view->export_csv();
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[1].level, "warning");
    EXPECT_EQ(script.records()[1].text, lead + "디스크 공간이 부족합니다.");
    // The target did not exist beforehand, so a failed export must not leave a partial file under
    // the chosen name.
    EXPECT_FALSE(std::filesystem::exists(disk.path() / "full.csv"));
}

TEST_F(StatsExport, CsvWithNothingCountedOrCancelled)
{
    esu::EquipmentStatsWidget empty(SMALL_GROUPS);
    {
        dt::ScriptedDialogs script;
        empty.export_csv();
        // A single record means the notice replaces the picker: the empty check comes before any
        // file is asked for.
        ASSERT_EQ(script.records().size(), 1u);
        EXPECT_EQ(script.records()[0].kind, dt::DialogKind::Notice);
        EXPECT_EQ(script.records()[0].text, "저장할 검색 결과가 없습니다.");
    }
    auto view = example();
    dt::ScriptedDialogs script; // answers run out: the save picker is cancelled
    view->export_csv();
    // Cancelling ends the export silently, with neither a success notice nor a warning after the
    // picker.
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].kind, dt::DialogKind::SaveFile);
}

TEST_F(StatsExport, ReportOfEachTab)
{
    auto view = example();
    struct Case
    {
        int tab;
        int lines;
        const char* table;
        int repeat;
    };
    for (const Case& c :
         {Case{0, 4, "전체 서버 레벨별 · 선택 직업 기준 (클릭하여 레벨 선택)", 0}, Case{1, 5, "레벨 × 세부 직업", 2},
          Case{2, 4, "선택 조건의 전체 캐릭터 (모든 목록 페이지 포함)", 0}, Case{3, 5, "서버별 분포", 0}}) {
        // export_snapshot builds its report from the open tab, so the tab has to be switched
        // before each call.
        view->tabs->setCurrentIndex(c.tab);
        const esu::Report report = view->export_snapshot();
        EXPECT_EQ(report.title, "Kelvarn · " + view->tabs->tabText(c.tab));
        ASSERT_EQ(report.lines.size(), c.lines) << c.tab;
        EXPECT_EQ(report.lines[1], "선택: 전체 서버 · 전체 레벨 · 전체 직업군 · 전체 직업");
        EXPECT_EQ(report.tables.front().title, c.table);
        EXPECT_EQ(report.tables.front().repeat_columns, c.repeat);
    }
    view->tabs->setCurrentIndex(1);
    EXPECT_EQ(view->export_snapshot().lines[4],
              "교차표: 선택 서버·직업군의 전체 레벨/직업 표시 (레벨·세부 직업 필터 적용 전)");
}

TEST_F(StatsExport, MemberReportHoldsEverySelectedCharacterSorted)
{
    esu::EquipmentStatsWidget view(jc::JOB_GROUPS());
    for (int i = 0; i < 445; ++i)
        view.model.add(row("n" + std::to_string(i), "스카니아", 270 - i % 5, "히어로"));
    // Added out of alphabetical order and without a level, so the result shows both the sort by
    // name and where unknown levels go.
    for (const char* name : {"y", "x", "z", "w", "v"})
        view.model.add(row(name, "베라", Json(), "히어로"));
    view.tabs->setCurrentIndex(2);
    esu::Report report = view.export_snapshot();
    ASSERT_EQ(report.tables.size(), 1u);
    const auto& rows = report.tables[0].rows;
    ASSERT_EQ(rows.size(), 450u);
    EXPECT_EQ(report.tables[0].headers, (QStringList{"닉네임", "월드", "레벨", "직업", "일치 장비 건수"}));
    // Unknown levels come first, shown as 미상 and ordered by name: v to z fill rows 0 to 4. Known
    // levels then rise from 266 at row 5 to 270 at row 449.
    EXPECT_EQ(rows[0], (std::vector<Json>{"v", "베라", "미상", "히어로", 1}));
    EXPECT_EQ(rows[4][0], "z");
    EXPECT_EQ(rows[5][2], 266);
    EXPECT_EQ(rows[449][2], 270);

    // An empty level selects the characters of unknown level. Unlike the CSV, the report follows
    // the filters, so 5 of the 450 rows remain.
    esu::EquipmentStatsWidget::choose(view.level, esu::level_data({}));
    EXPECT_EQ(view.export_snapshot().tables[0].rows.size(), 5u);
}

TEST_F(StatsExport, DocumentPathsNoticesAndErrors)
{
    auto view = example();
    view->tabs->setCurrentIndex(0);
    struct Case
    {
        const char* kind;
        const char* chosen;
        const char* written;
    };
    // The suffix is matched without regard to case and added unless it fits the chosen kind:
    // "X.PNG" stays as it is, while "a.pdf" saved as PNG becomes "a.pdf.png".
    for (const Case& c : {Case{"png", "x", "x.png"}, Case{"png", "X.PNG", "X.PNG"}, Case{"png", "a.pdf", "a.pdf.png"},
                          Case{"pdf", "r", "r.pdf"}}) {
        dt::ScriptedDialogs script;
        script.answer(save_to(path(c.chosen)));
        view->export_document(QString::fromLatin1(c.kind));
        ASSERT_EQ(script.records().size(), 2u) << c.chosen;
        EXPECT_TRUE(QFile::exists(path(c.written))) << c.written;
        const bool png = std::string(c.kind) == "png";
        EXPECT_EQ(script.records()[0].title, png ? "PNG 이미지 저장" : "PDF 문서 저장");
        EXPECT_EQ(script.records()[0].text, png ? "Kelvarn_statistics.png" : "Kelvarn_statistics.pdf");
        EXPECT_EQ(script.records()[1].text,
                  (png ? QString("PNG 이미지") : QString("PDF 문서")) +
                      "로 저장했습니다. 스크롤 밖의 행·열과 목록의 모든 페이지를 포함합니다.");
    }
    EXPECT_EQ(QImageReader(path("X.PNG")).format(), "png");

    // Nothing in the member list: asked only after the file was chosen, and nothing written.
    esu::EquipmentStatsWidget empty(SMALL_GROUPS);
    empty.tabs->setCurrentIndex(2);
    {
        dt::ScriptedDialogs script;
        script.answer(save_to(path("none.png")));
        empty.export_document(QStringLiteral("png"));
        ASSERT_EQ(script.records().size(), 2u);
        EXPECT_EQ(script.records()[1].text, "저장할 표가 없습니다.");
        EXPECT_FALSE(QFile::exists(path("none.png")));
    }

    // Too many members for one picture.
    for (int i = 0; i < 1100; ++i)
        empty.model.add(row("n" + std::to_string(i), "루나", 260, "히어로"));
    dt::ScriptedDialogs script;
    // The widget named empty now holds 1100 members and still has the member tab open, so the same
    // export gets past the no-table notice and reaches the size check.
    script.answer(save_to(path("big.png")));
    empty.export_document(QStringLiteral("png"));
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[1].level, "warning");
    EXPECT_EQ(script.records()[1].text, "저장하지 못했습니다.\n한 장의 이미지로 저장하기에는 표가 너무 큽니다. 조건을 "
                                        "좁히거나 PDF로 저장해 주세요.");
    EXPECT_FALSE(QFile::exists(path("big.png")));
}

// The text a reader gets out of a PDF: what search and copy see, not the painted page.
QString pdf_text(const QString& file)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"),
                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    // A failed run returns its error output as the text. The contains checks that follow then fail
    // and print the reason.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: ") + QString::fromUtf8(reader.readAllStandardError()) + '>';
    return QString::fromUtf8(reader.readAllStandardOutput());
}

TEST_F(StatsExport, PdfTextLayerHoldsTheLinesAndEveryCell)
{
    // The family the program's sheets name, as start-up substitutes it (Noto Sans CJK KR here).
    kelvarn::ui::town::install_font_substitutes();
    auto view = std::make_unique<esu::EquipmentStatsWidget>(SMALL_GROUPS);
    view->setFont(QFont(QStringLiteral("Malgun Gothic")));
    view->set_scope(Json{{"date", "2025-01-31"}, {"min_level", 285}, {"max_level", 295}});
    view->add_result(row("a", "스카니아", 285, "히어로"));
    view->add_result(row("b", "베라", 290, "아크메이지(불,독)"));
    view->add_result(row("c", "베라", 290, "팔라딘"));
    // Tab 2, the member list, is left out here; the other three tabs each get their own file.
    for (int tab : {0, 1, 3}) {
        view->tabs->setCurrentIndex(tab);
        const QString file = path(("stats" + std::to_string(tab) + ".pdf").c_str());
        dt::ScriptedDialogs script;
        script.answer(save_to(file));
        view->export_document(QStringLiteral("pdf"));
        ASSERT_TRUE(QFile::exists(file)) << tab;
#ifdef _WIN32
        // Reading the file back needs poppler's pdftotext, which Windows lacks: it is only seen to be a PDF.
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.read(5) == "%PDF-") << tab;
        continue;
#endif
        QString text = pdf_text(file);
        // Extracted text can have spaces where the layout put gaps, so they are removed here and
        // from each cell before comparing.
        text.remove(QLatin1Char(' '));
        EXPECT_TRUE(text.contains(QStringLiteral("Lv.285~295"))) << tab << text.toStdString();
        const esu::Report report = view->export_snapshot();
        for (const auto& table : report.tables) {
            for (const QString& header : table.headers)
                EXPECT_TRUE(text.contains(header)) << tab << " " << header.toStdString();
            for (const auto& cells : table.rows)
                for (const Json& cell : cells) {
                    // Strings are taken with get because dump would wrap them in quotes that the
                    // page does not show. Numbers go through dump, so 285 becomes "285".
                    QString shown = QString::fromStdString(cell.is_string() ? cell.get<std::string>() : cell.dump());
                    shown.remove(QLatin1Char(' '));
                    EXPECT_TRUE(text.contains(shown)) << tab << " " << shown.toStdString();
                }
        }
    }
}

} // namespace
