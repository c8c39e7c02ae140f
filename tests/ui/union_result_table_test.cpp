// The union result table and the portrait label of its rows.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "kelvarn/base/clock.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/fake_openapi_server.h"
#include "support/qt_app.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
namespace fs = std::filesystem;
using kelvarn::Json;

// Filled in by Environment::SetUp and empty until then, so a path built from it during static
// initialisation would not lie under the test directory.
fs::path g_root;

// The image loaders are process-wide, so the install root is chosen once before any of them exists.
class Environment : public ::testing::Environment
{
public:
    // Runs once, ahead of the first test in the program. The override comes last, when the
    // directory already exists and is empty.
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        // The process id keeps two test programs that run at the same moment out of each other's
        // directory.
        g_root =
            fs::temp_directory_path() / ("kelvarn-union-table-" + std::to_string(QCoreApplication::applicationPid()));
        // A process id can come round again and meet files left by a run that ended before
        // TearDown. Removing a path that does not exist is no error.
        fs::remove_all(g_root);
        fs::create_directories(g_root);
        kelvarn::paths::override_root(g_root);
    }
    void TearDown() override { fs::remove_all(g_root); }
};
// The call runs during static initialisation, and the constant exists to make that happen.
// googletest takes ownership of the pointer, so it must not be deleted here.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// One matched character in the shape the table reads. `row` is the card number that decides
// between equal levels: the smaller one wins.
Json matched(const std::string& name, int level, int row, const std::string& job = "비숍")
{
    return Json::object({{"name", name}, {"search_level", level}, {"row", row}, {"search_class", job}});
}

// Builds a whole result around the matched characters. Tests that want a result with gaps pass
// their own candidate; with no characters at all, the candidate itself stands for the row.
Json result_of(
    std::vector<Json> chars,
    Json candidate = Json::object({{"name", "본캐"}, {"level", 280}, {"class", "히어로"}, {"world", "스카니아"}}))
{
    Json r = Json::object();
    r["candidate"] = std::move(candidate);
    // Set even when nothing follows, so result_of({}) holds an empty list and not a missing key.
    r["matched_chars"] = Json::array();
    for (Json& c : chars)
        r["matched_chars"].push_back(std::move(c));
    return r;
}

// Collects the texts of the labels with this object name, in child order, which is what lets the
// card tests compare order. A name that is not found gives an empty list, but the cell itself must
// not be null.
QStringList texts_named(QWidget* cell, const char* name)
{
    QStringList out;
    for (QLabel* label : cell->findChildren<QLabel*>(QString::fromLatin1(name)))
        out << label->text();
    return out;
}

// The condition is asked once more after the loop, so one that comes true in the last turn still
// counts. Running out of time shows as a false result, which callers have to assert.
bool wait_until(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Encodes a 40x40 picture with a 30x30 coloured square inside a transparent margin of 5 pixels.
// The middle pixel is therefore coloured, and that is the one RecordingPortrait reads.
std::string png(QColor color)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the margin has to be cleared explicitly.
    image.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the image is saved.
    QPainter(&image).fillRect(QRect(5, 5, 30, 30), color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class UnionResultTable : public ::testing::Test
{
protected:
    // The size is fixed because the fitted union column and the cell positions follow from the
    // viewport.
    void SetUp() override
    {
        table.resize(900, 500);
        table.show();
    }
    // value(0) turns a missing label into an empty string, so the comparison fails with a message
    // instead of reading out of range. The row itself must exist.
    QString name_of(int row) { return texts_named(table.cellWidget(row, 1), "resultName").value(0); }
    QString meta_of(int row) { return texts_named(table.cellWidget(row, 1), "resultMeta").value(0); }
    QStringList cards_of(int row) { return texts_named(table.cellWidget(row, 2), "comboName"); }

    uu::ResultTable table;
};

// Each case puts one result into an emptied table, then compares the name in column 1 and the
// cards in column 2, order included.
TEST_F(UnionResultTable, RepresentativeIsTheHighestLevelEarliestCardAndTheRestAreCards)
{
    struct Case
    {
        const char* name;
        std::vector<Json> chars;
        QString representative;
        QStringList cards;
    };
    std::vector<Json> six;
    // Gives c0 to c5 the levels 200, 210, 220, 200, 210, 220 and the cards 6, 5, 4, 3, 2, 1.
    // Arrival order, level order and card order all differ, so a sort on the wrong key shows.
    for (int i = 0; i < 6; ++i)
        six.push_back(matched("c" + std::to_string(i), 200 + 10 * (i % 3), 6 - i));
    // The key is erased, not set to null: a character without a card number must lose to card 5 at
    // the same level 260, though it comes first in the list.
    Json no_row = matched("무번호", 260, 1);
    no_row.erase("row");
    const std::vector<Case> cases = {
        {"by level", {matched("가", 250, 2), matched("나", 260, 4)}, "나", {"가"}},
        {"tie to the earlier card", {matched("가", 260, 3), matched("나", 260, 1)}, "나", {"가"}},
        {"no card number loses the tie", {no_row, matched("다", 260, 5)}, "다", {"무번호"}},
        // c2 (220, card 4) and c5 (220, card 1): card 1 wins; then by level, then card number.
        {"six give one and five", six, "c5", {"c2", "c4", "c1", "c3", "c0"}},
        {"unnamed entries ignored", {matched("", 300, 1), matched("가", 250, 2)}, "가", {}},
    };
    for (const Case& c : cases) {
        // Without this the new result would be appended, and row 0 would still show the previous
        // case.
        table.clear_results();
        table.add_result(result_of(c.chars), 1);
        EXPECT_EQ(name_of(0), c.representative) << c.name;
        EXPECT_EQ(cards_of(0), c.cards) << c.name;
    }
}

TEST_F(UnionResultTable, RowsShowRankMetaLineAndArrivalTime)
{
    Json r = result_of({matched("가", 285, 1, "비숍")});
    r["matched_chars"][0]["search_world"] = "스카니아";
    r["_display_time"] = "2025-03-09\n14:05";
    table.add_result(r, 7);
    // Rank 0 means no rank, so the row shows its position. The row at index 2 shows 3 for that
    // reason, while the one at index 3 shows 3 because that rank was passed in.
    table.add_result(result_of({}), 0);
    table.add_result(result_of({}), 0);
    table.add_result(result_of({}), 3);
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("7"));
    EXPECT_EQ(table.item(2, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(table.item(3, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(table.item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(meta_of(0), QStringLiteral("Lv.285  비숍 · 스카니아"));
    EXPECT_EQ(table.item(0, 3)->text(), QStringLiteral("2025-03-09\n14:05"));
    EXPECT_EQ(table.rowHeight(0), 54);
    // Without named matches the candidate itself represents the row.
    EXPECT_EQ(name_of(1), QStringLiteral("본캐"));
    EXPECT_EQ(meta_of(1), QStringLiteral("Lv.280  히어로 · 스카니아"));
    EXPECT_TRUE(cards_of(1).isEmpty());
    // The matched card's tooltip joins its two lines.
    table.add_result(result_of({matched("가", 250, 1), matched("나", 240, 2, "")}), 0);
    // The four earlier results take rows 0 to 3, so this one is row 4. The level 250 character
    // represents it and the level 240 one becomes its single card.
    QFrame* card = table.cellWidget(4, 2)->findChild<QFrame*>(QStringLiteral("comboMini"));
    ASSERT_NE(card, nullptr);
    // Level and class are separated by two spaces, which stay at the end when the class is empty.
    EXPECT_EQ(card->toolTip(), QStringLiteral("나 · Lv.240  "));
    EXPECT_EQ(card->height(), 46);
}

TEST_F(UnionResultTable, SparseResultsStillMakeCompleteRows)
{
    const auto at = kelvarn::clock::UtcTime{std::chrono::seconds{1'741'500'000}};
    // A result without a display time takes the time of its arrival, so the clock stands still
    // until the end of the test.
    kelvarn::clock::ScopedSource clock(std::make_shared<kelvarn::clock::FakeSource>(at));
    // The expected text goes through the machine's own time zone, so the comparison does not
    // depend on where the test runs.
    const QString now =
        QDateTime::fromSecsSinceEpoch(1'741'500'000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd\nHH:mm"));

    Json bare_match = Json::object({{"name", "이름만"}});
    // Both fields are present with the wrong type, a text for the candidate and a map for the
    // list. They must be treated as absent and must not throw.
    Json odd_types = Json::object({{"candidate", "not a map"}, {"matched_chars", Json::object()}});
    // The meta line is level, two spaces, class, a dot between spaces, then world. With class and
    // world empty, "Lv.0" is followed by three spaces and the dot.
    const std::vector<std::tuple<const char*, Json, QString, QString>> cases = {
        {"empty map", Json::object(), "-", "Lv.0   · "},
        {"not even a map", Json(42), "-", "Lv.0   · "},
        {"odd field types", odd_types, "-", "Lv.0   · "},
        {"match without levels or card", result_of({bare_match}, Json::object()), "이름만", "Lv.0   · "},
    };
    for (const auto& [name, r, shown, meta] : cases) {
        table.clear_results();
        table.add_result(r, std::nullopt);
        ASSERT_EQ(table.rowCount(), 1) << name;
        EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("1")) << name;
        EXPECT_EQ(name_of(0), shown) << name;
        EXPECT_EQ(meta_of(0), meta) << name;
        EXPECT_TRUE(cards_of(0).isEmpty()) << name;
        EXPECT_EQ(table.item(0, 3)->text(), now) << name;
        // None of these results carries an image address, so the cell is built without a portrait
        // label.
        EXPECT_EQ(table.cellWidget(0, 1)->findChild<uu::CharacterImageLabel*>(), nullptr) << name;
    }
}

TEST_F(UnionResultTable, CandidateFillsTheGapsOfItsOwnEntry)
{
    Json candidate = Json::object({{"name", "본캐"},
                                   {"level", 281},
                                   {"class", "히어로"},
                                   {"world", "루나"},
                                   {"image", "https://example.invalid/c.png"}});
    // The name equals the candidate's, so the entry is taken as the same character and its missing
    // level, class, world and image come from the candidate.
    Json self = Json::object({{"name", "본캐"}, {"row", 1}});
    const Json rep = uu::ResultTable::_representative(result_of({self}, candidate));
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(rep.dump(), R"({"name":"본캐","level":281,"class":"히어로","world":"루나",)"
                          R"("image":"https://example.invalid/c.png"})");
    // Another name borrows nothing from the candidate: the level becomes 0, world and image stay
    // empty, and the class comes from the entry's own requested_class.
    Json other = Json::object({{"name", "부캐"}, {"row", 1}, {"requested_class", "비숍"}});
    EXPECT_EQ(uu::ResultTable::_representative(result_of({other}, candidate)).dump(),
              R"({"name":"부캐","level":0,"class":"비숍","world":"","image":""})");
}

TEST_F(UnionResultTable, ActivationHeightsAndTheFittedUnionColumn)
{
    // 52, unless the font's header needs more (the header keeps its sections' minimum).
    EXPECT_EQ(table.columnWidth(0), std::max(52, table.horizontalHeader()->minimumSectionSize()));
    EXPECT_EQ(table.columnWidth(1), 196);
    EXPECT_EQ(table.columnWidth(3), 112);
    EXPECT_EQ(table.horizontalHeaderItem(2)->text(), QStringLiteral("유니온 캐릭터"));
    EXPECT_EQ(table.focusPolicy(), Qt::StrongFocus); // a result is opened by keyboard too

    std::vector<Json> emitted;
    QObject::connect(&table, &uu::ResultTable::rowActivated, [&](const Json& r) { emitted.push_back(r); });
    table.add_result(result_of({matched("가", 250, 1)}), 1);
    table.add_result(result_of({matched("나", 260, 2)}), 2);
    EXPECT_EQ(table.minimumHeight(), 190);
    // With two rows, -1 and 2 are the nearest indexes outside the table. Both must be ignored
    // without reading the results.
    table._dbl(-1, 0);
    table._dbl(2, 0);
    EXPECT_TRUE(emitted.empty());
    // Activation depends on the row alone; column 3 opens the result just as well.
    table._dbl(1, 3);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0], table.results[1]);
    // Enter on the selected row opens it as the double-click did.
    table.setCurrentCell(0, 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the effect is checked on the next line.
    QCoreApplication::sendEvent(&table, &enter);
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[1], table.results[0]);
    EXPECT_FALSE(table.tabKeyNavigation());

    table.clear_results();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_TRUE(table.results.empty());
    EXPECT_EQ(table.minimumHeight(), 80);
    // The union column gets what the other three leave of the viewport, but at least 150.
    const int others = table.columnWidth(0) + table.columnWidth(1) + table.columnWidth(3);
    EXPECT_EQ(table.columnWidth(2), std::max(table.viewport()->width() - others, 150));
    // At a width of 300 the other columns already need 52 + 196 + 112 = 360 or more, so nothing is
    // left over and the lower bound of 150 applies.
    table.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(table.columnWidth(2), 150);

    // Wide union cells keep their width in a narrow table.
    std::vector<Json> many;
    // Six matches make one representative and five cards, hence the check against five times 98
    // pixels below.
    for (int i = 0; i < 6; ++i)
        many.push_back(matched("아주 긴 이름의 캐릭터 " + std::to_string(i), 250, i + 1));
    table.add_result(result_of(many), 1);
    EXPECT_GE(table.columnWidth(2), table.cellWidget(0, 2)->minimumSizeHint().width());
    EXPECT_GT(table.columnWidth(2), 5 * 98);
}

// Rows appended to a shown table still get their cell widgets placed over their own cells.
TEST_F(UnionResultTable, AppendedRowsPlaceTheirCellWidgetsOverTheirCells)
{
    // Finishes the first layout of the empty table, so the rows below really are appended to a
    // table already on screen.
    QCoreApplication::processEvents();
    for (int i = 0; i < 12; ++i)
        table.add_result(result_of({matched("가" + std::to_string(i), 250, 1), matched("나", 240, 2)}), i + 1);
    QCoreApplication::processEvents();
    for (int row = 0; row < 12; ++row)
        for (int column : {1, 2})
            EXPECT_EQ(table.cellWidget(row, column)->geometry(), table.visualRect(table.model()->index(row, column)))
                << row << "," << column;
}

TEST(CharacterImageLabel, LooksAndRadii)
{
    kelvarn::testing::ensure_qt_app();
    // The radius is a sixth of the size rounded down, and at least 6: 42 gives 7, 41 gives 6, and
    // 20 would give 3 but is raised to 6.
    for (const auto& [size, radius] : std::vector<std::pair<int, int>>{{42, 7}, {48, 8}, {41, 6}, {20, 6}, {60, 10}})
        EXPECT_EQ(uu::CharacterImageLabel::radius_for(size), radius) << size;

    uu::CharacterImageLabel fresh;
    EXPECT_EQ(fresh.size(), QSize(48, 48));
    EXPECT_EQ(fresh.styleSheet(), QStringLiteral("background:#0A1B2E;border:1px solid #274C73;border-radius:8px;"));
    EXPECT_TRUE(fresh.text().isEmpty());
    EXPECT_TRUE(fresh.pixmap().isNull());

    uu::CharacterImageLabel label;
    // An empty address, one that is not https and one without a host are all refused, yet the
    // label still takes the new size and shows the placeholder.
    for (const QString& url :
         {QString(), QStringLiteral("http://example.com/a.png"), QStringLiteral("https:///a.png")}) {
        label.set_remote(url, 42);
        EXPECT_EQ(label.size(), QSize(42, 42));
        EXPECT_EQ(label.styleSheet(), QStringLiteral("background:#0A1B2E;border:1px solid #274C73;border-radius:7px;"));
        EXPECT_TRUE(label.pixmap().isNull());
    }
    // Neither a size of 0 nor a missing size is a request to shrink; the label keeps its 42
    // pixels.
    label.set_remote(QString(), 0);
    label.set_remote(QString(), std::nullopt);
    EXPECT_EQ(label.size(), QSize(42, 42));

    // The picture is wider than high and larger than the label, so it has to be scaled down to fit
    // 38 by 38, two pixels in from each edge of 42.
    QImage image(100, 60, QImage::Format_ARGB32);
    image.fill(Qt::red);
    label.apply_pixmap(QPixmap::fromImage(image));
    EXPECT_EQ(label.styleSheet(), QStringLiteral("background:#08182B;border:1px solid #274C73;border-radius:7px;"));
    EXPECT_LE(label.pixmap().width(), 38);
    EXPECT_LE(label.pixmap().height(), 38);
    label.show_error();
    EXPECT_EQ(label.styleSheet(), QStringLiteral("background:#0A1B2E;border:1px solid #274C73;border-radius:7px;"));
}

// Records what the loader delivers.
class RecordingPortrait : public uu::CharacterImageLabel
{
public:
    using CharacterImageLabel::CharacterImageLabel;
    // Notes the colour before passing the picture on, so the list shows deliveries in order even
    // if the label later changes its look.
    void apply_pixmap(const QPixmap& pix, const QVariant& size) override
    {
        colors.push_back(pix.toImage().pixelColor(20, 20).name());
        CharacterImageLabel::apply_pixmap(pix, size);
    }
    using CharacterImageLabel::apply_pixmap;
    std::vector<QString> colors;
};

TEST(CharacterImageLabel, OnlyTheLatestAddressIsShown)
{
    kelvarn::testing::ensure_qt_app();
    kelvarn::testing::FakeOpenApiServer server;
    server.set_static("union/first.png", png(Qt::red));
    server.set_static("union/second.png", png(Qt::blue));
    server.set_static("union/broken.png", "not an image");
    const QString base = QString::fromStdString(server.static_base_url());

    RecordingPortrait label(42);
    label.set_remote(base + "union/first.png", 42);
    // No event loop turn lies between the two calls, so an answer for the first address that
    // arrives through the loop finds the second one already set.
    label.set_remote(base + "union/second.png", 42);
    ASSERT_TRUE(wait_until([&] { return !label.colors.empty(); }));
    // The first address may still answer; it is never shown.
    RecordingPortrait witness(42);
    // When the witness has received the first picture, that address has certainly answered, so the
    // label has had its chance to show it wrongly.
    witness.set_remote(base + "union/first.png", 42);
    ASSERT_TRUE(wait_until([&] { return !witness.colors.empty(); }));
    EXPECT_EQ(label.colors, std::vector<QString>{QStringLiteral("#0000ff")});
    EXPECT_EQ(label.styleSheet(), QStringLiteral("background:#08182B;border:1px solid #274C73;border-radius:7px;"));

    // A picture that does not decode leaves the placeholder, without an error of its own.
    RecordingPortrait broken(42);
    broken.set_remote(base + "union/broken.png", 42);
    // The request has to be seen at the server first. Asking in_flight straight away could find a
    // download that has not begun and take it for one that has ended.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& request : server.requests())
            if (request.path == "/static/maplestory/union/broken.png")
                return true;
        return false;
    }));
    // Its download has ended and what it delivered is handled.
    ASSERT_TRUE(wait_until([&] { return !uu::ImageManager::instance().in_flight(base + "union/broken.png"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(broken.colors.empty());
    EXPECT_TRUE(broken.pixmap().isNull());
    EXPECT_EQ(broken.styleSheet(), QStringLiteral("background:#0A1B2E;border:1px solid #274C73;border-radius:7px;"));
}

} // namespace
