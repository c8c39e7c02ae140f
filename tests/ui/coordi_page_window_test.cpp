// The outfit finder in the main window against the loopback fake Open API server: opening the tool,
// a search that finds a row, a stopped search and a failed one, with an empty shipped catalog.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "core/coordi_scan_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/common_shell/integrated_title_bar.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/town/town.h"
#include "ui/coordi_picker_support.h"
#include "support/host.h"
#include "support/qt_events.h"
#include "ui/status_dot_support.h"

namespace kelvarn::testing {
namespace {

using namespace kelvarn::testing::coordi;
using kelvarn::main::IntegratedMainWindow;
using kelvarn::shared::remote_images::RemoteImageLabel;
using kelvarn::ui::coordi_module::CoordiModule;

Json ranked(const std::string& name)
{
    return Json{{"character_name", name}, {"world_name", "스카니아"}, {"character_level", 295},
                {"class_name", "마법사"}, {"sub_class_name", "비숍"}, {"ranking", 1}};
}

class CoordiWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensure_qt_app();
        reset_api_process_state();
        paths::override_root(root.path());
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "test-key-window");
        outfits.ranking = [this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (ranking_answer)
                return ranking_answer(request);
            Json rows = Json::array();
            if (request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0")
                rows.push_back(ranked("하나"));
            return ScriptedResponse::json(Json{{"ranking", rows}});
        };
        outfits.add("하나", wearing_merchen());
        window = std::make_unique<IntegratedMainWindow>();
        window->flush_api_cache = [](double) { return true; };
        window->titlebar->app_buttons.at(QStringLiteral("coordi"))->click();
        page = qobject_cast<CoordiModule*>(window->coordi);
    }
    void TearDown() override
    {
        window.reset();
        drain_cache_writes();
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        reset_api_process_state();
    }
    void start(const QString& names)
    {
        page->query->setPlainText(names);
        page->search_button->click();
    }
    bool idle()
    {
        return kelvarn::test::wait_for([&] { return page->worker == nullptr; }, 20000);
    }

    test::TempDir root;
    clock::ScopedSource clock_at{std::make_shared<clock::FakeSource>(
        std::chrono::sys_days{std::chrono::year{2026} / std::chrono::September / std::chrono::day{16}} +
        std::chrono::hours{1})};
    FakeOpenApiServer server;
    OutfitServer outfits{server};
    ScopedApiBase base{server.base_url()};
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> ranking_answer;
    std::unique_ptr<IntegratedMainWindow> window;
    CoordiModule* page = nullptr;
};

TEST_F(CoordiWindow, ASearchFindsTheWearerAndReturnsToIdle)
{
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window->app_stack->currentWidget(), page);
    start(QStringLiteral("메르헨 모자")); // no shipped catalog: the name is searched as written
    EXPECT_EQ(page->page_index(), 1);
    EXPECT_TRUE(window->titlebar->nav[1]->isChecked());
    ASSERT_TRUE(idle());
    ASSERT_EQ(page->table->rowCount(), 1);
    EXPECT_EQ(page->table->item(0, 0)->text(), "하나");
    EXPECT_EQ(page->count_label->text(), "코디 검색 결과 · 1명");
    EXPECT_TRUE(page->status_label->text().startsWith("검색 완료 · 일치 1명"));
    EXPECT_TRUE(page->search_button->isEnabled());
    EXPECT_TRUE(page->progress_bar->isHidden());
    EXPECT_TRUE(page->stop_button->isHidden());
}

TEST_F(CoordiWindow, AStopKeepsTheRowsAndEndsIdle)
{
    // The ranking answers wait until the stop was asked for, so the search is surely still running then.
    const auto release = std::make_shared<Event>();
    ranking_answer = [release](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        ScriptedResponse slow = ScriptedResponse::json(Json{{"ranking", Json::array({ranked("하나")})}});
        slow.hold = release;
        return slow;
    };
    start(QStringLiteral("메르헨 모자"));
    ASSERT_NE(page->worker, nullptr);
    page->stop_button->click();
    release->set();
    EXPECT_EQ(page->status_label->text(), "검색을 중지하는 중입니다...");
    EXPECT_FALSE(page->stop_button->isEnabled());
    ASSERT_TRUE(idle());
    EXPECT_EQ(page->status_label->text(), "검색을 중지했습니다. 확인된 결과는 유지됩니다.");
    EXPECT_TRUE(page->search_button->isEnabled());
    EXPECT_TRUE(page->reset_button->isEnabled());
    EXPECT_TRUE(page->stop_button->isHidden());
}

TEST_F(CoordiWindow, AFailureEndsTheLogAndTheFooterSaysSo)
{
    ranking_answer = [](const RecordedRequest&) -> std::optional<ScriptedResponse> {
        return ScriptedResponse::error(400, "OPENAPI00005", "invalid key");
    };
    EXPECT_EQ(status_dot_colour(page), plain_dot_colour());
    start(QStringLiteral("메르헨 모자"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(page->status_label->text(), "검색 오류 · 진행 로그를 확인하세요.");
    EXPECT_EQ(status_dot_colour(page), failure_colour());
    const QString log = page->log_box->toPlainText();
    const QString last = log.section('\n', -1);
    EXPECT_FALSE(last.isEmpty());
    EXPECT_FALSE(last.startsWith("검색 시작"));
    EXPECT_EQ(page->page_index(), 1);
    EXPECT_TRUE(page->search_button->isEnabled());
}

// Page 2 of the ranking stays unreadable after page 1 named the wearer: the wearer is still looked at,
// and the ending reads as a failure, Korean first, with no word of a finished search; the reader's
// own text is at most a detail line before it. With KELVARN_SCREENSHOT_DIR set (under Xvfb) the
// window is saved in the day and the night scene.
TEST_F(CoordiWindow, ABrokenWalkEndsAsAKoreanFailureAfterLookingAtWhatItRead)
{
    ranking_answer = [](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        const std::string number = request.param("page").value_or("1");
        const bool first_type = request.param("world_type").value_or("0") == "0";
        if (number == "2" && first_type)
            return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}", "application/json");
        Json rows = Json::array();
        if (number == "1" && first_type)
            rows.push_back(ranked("하나"));
        return ScriptedResponse::json(Json{{"ranking", rows}});
    };
    start(QStringLiteral("메르헨 모자"));
    ASSERT_TRUE(idle());

    ASSERT_EQ(page->table->rowCount(), 1);
    EXPECT_EQ(page->table->item(0, 0)->text(), "하나");
    EXPECT_EQ(page->status_label->text(), "검색 오류 · 진행 로그를 확인하세요.");
    EXPECT_EQ(status_dot_colour(page), failure_colour());
    const QString log = page->log_box->toPlainText();
    EXPECT_EQ(log.section('\n', -1), "랭킹 수집 중단 · 랭킹 2p(일반 월드)를 읽지 못해 앞서 모은 후보만 확인했습니다 "
                                     "(일치 1명 · 미확인 0명) · 서버의 랭킹 응답을 읽을 수 없습니다.");
    EXPECT_FALSE(log.contains("검색 완료"));
    for (const QString& line : log.split('\n'))
        if (line.contains("Invalid")) {
            EXPECT_TRUE(line.startsWith("상세 · ")) << line.toStdString();
        }
    if (const char* out = std::getenv("KELVARN_SCREENSHOT_DIR")) {
        window->resize(1060, 670);
        window->show();
        for (int shot = 0; shot < 2; ++shot) {
            for (const QString& key : {QStringLiteral("results"), QStringLiteral("logs")}) {
                page->show_page(key);
                kelvarn::test::drain();
                window->grab().save(QStringLiteral("%1/coordi_broken_walk_%2_%3.png")
                                        .arg(out, key, kelvarn::ui::town::is_day() ? "day" : "night"));
            }
            window->theme()->toggle();
        }
    }
}

// In the default window (1060 x 670), the preview's two buttons are drawn whole, bottom edge included,
// as the page opens: the form fits without scrolling.
TEST_F(CoordiWindow, PreviewButtonsAreDrawnWhole)
{
    window->show();
    window->resize(1060, 670); // the offscreen screen is smaller than the window's first size
    ASSERT_TRUE(kelvarn::test::wait_for([&] { return window->size() == QSize(1060, 670); }, 5000));
    QScrollBar* bar = page->scroll->verticalScrollBar();
    for (QPushButton* button : {page->picker->retry, page->picker->info}) {
        const auto whole = [&] {
            QCoreApplication::processEvents();
            return bar->value() == 0 && button->isVisible() &&
                   (QRegion(button->rect()) - button->visibleRegion()).isEmpty() &&
                   button->height() >= button->sizeHint().height();
        };
        EXPECT_TRUE(kelvarn::test::wait_for(whole, 3000))
            << button->text().toStdString() << ": " << button->height() << " px of " << button->sizeHint().height()
            << ", shown " << button->visibleRegion().boundingRect().height() << ", form scrolls " << bar->maximum()
            << " px";
    }
    if (const char* out = std::getenv("KELVARN_SCREENSHOT_DIR"))
        window->grab().save(QStringLiteral("%1/coordi_search_1060x670.png").arg(out));
}

// The results table's header reaches its scroll bar in a wide window: the last column takes the rest.
TEST_F(CoordiWindow, TheTableHeaderReachesTheScrollBar)
{
    window->show();
    window->resize(1440, 800);
    start(QStringLiteral("메르헨 모자"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(kelvarn::test::wait_for([&] { return page->table->isVisible(); }, 5000));
    QHeaderView* header = page->table->horizontalHeader();
    const int last = header->logicalIndex(header->count() - 1);
    ASSERT_TRUE(kelvarn::test::wait_for([&] { return page->table->viewport()->width() > 1000; }, 5000));
    EXPECT_GE(header->sectionViewportPosition(last) + header->sectionSize(last), header->viewport()->width());
}

// PNG bytes of `image`.
std::string png_of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A drawn stand-in for a character's look, on the Open API's 300 x 300 canvas with the feet at
// (150, 200): hair, a pointed hat and a long dress.
QImage look_picture(const QColor& hair, const QColor& hat, const QColor& dress)
{
    QImage image(300, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2a, 0x22, 0x30), 2));
    p.setBrush(QColor(0x4a, 0x3a, 0x32));
    p.drawEllipse(QRectF(134, 192, 14, 8));
    p.drawEllipse(QRectF(152, 192, 14, 8));
    p.setBrush(dress);
    p.drawPolygon(QPolygonF({QPointF(150, 128), QPointF(124, 196), QPointF(176, 196)}));
    p.setBrush(QColor(0xff, 0xe0, 0xc8));
    p.drawEllipse(QRectF(120, 146, 10, 10));
    p.drawEllipse(QRectF(170, 146, 10, 10));
    p.setBrush(hair);
    p.drawEllipse(QRectF(124, 92, 52, 48));
    p.setBrush(QColor(0xff, 0xe0, 0xc8));
    p.drawEllipse(QRectF(131, 102, 38, 34));
    p.setBrush(hat);
    p.drawPolygon(QPolygonF({QPointF(118, 104), QPointF(182, 104), QPointF(158, 58)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x2a, 0x2a));
    p.drawEllipse(QRectF(141, 115, 5, 7));
    p.drawEllipse(QRectF(154, 115, 5, 7));
    return image;
}

// A square item icon in one colour, for the matched items' lines.
QImage icon_picture(const QColor& colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(150), 2));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 6, 6);
    return image;
}

// Not a check: with KELVARN_SCREENSHOT_DIR set (run under Xvfb), saves the main window's outfit tool
// after a two-item search in a made-up world (the README's picture), its first result previewed, in the
// day and the night scene.
TEST_F(CoordiWindow, Screenshots)
{
    const char* out = std::getenv("KELVARN_SCREENSHOT_DIR");
    if (out == nullptr)
        GTEST_SKIP() << "KELVARN_SCREENSHOT_DIR not set";
    struct Wearer
    {
        const char* name;
        const char* job;
        int level;
        const char* world;
        bool hat;
        bool dress;
        QColor hair;
    };
    const Wearer wearers[] = {
        {"푸른별하늘", "비숍", 297, "스카니아", true, true, QColor(0x2e, 0x2a, 0x33)},
        {"은빛여우비", "나이트로드", 295, "루나", true, true, QColor(0xd8, 0xd8, 0xe0)},
        {"노을빛편지", "아크메이지(불,독)", 293, "엘리시움", true, true, QColor(0xe0, 0x7a, 0x3a)},
        {"초록빛우산", "보우마스터", 292, "크로아", true, false, QColor(0x4c, 0x9a, 0x52)},
        {"모래시계술사", "섀도어", 290, "베라", false, false, QColor(0x2a, 0x24, 0x30)},
    };
    // The fixture's install folder has none of the shipped pictures the scenes' sheets name.
    std::filesystem::copy(std::filesystem::path(KELVARN_SOURCE_DIR) / "assets", root.path() / "assets",
                          std::filesystem::copy_options::recursive);
    // ...and the window drew its icons from them when it was made: a new one, as the program starts.
    window.reset();
    window = std::make_unique<IntegratedMainWindow>();
    window->flush_api_cache = [](double) { return true; };
    window->titlebar->app_buttons.at(QStringLiteral("coordi"))->click();
    page = qobject_cast<CoordiModule*>(window->coordi);
    ASSERT_NE(page, nullptr);
    const std::string statics = server.static_base_url();
    server.set_static("icon/hat.png", png_of(icon_picture(QColor(0xc8, 0x3c, 0x4c))));
    server.set_static("icon/dress.png", png_of(icon_picture(QColor(0xf0, 0xf4, 0xff))));
    server.set_static("icon/shoes.png", png_of(icon_picture(QColor(0x8a, 0x6a, 0x4a))));
    Json rows = Json::array();
    int rank = 0;
    for (const Wearer& w : wearers) {
        Json row = ranked(w.name);
        row["world_name"] = w.world;
        row["character_level"] = w.level;
        row["sub_class_name"] = w.job;
        row["ranking"] = ++rank;
        rows.push_back(row);
        Json items = Json::array({cash_item("뽀송 신발", "신발")});
        items[0]["cash_item_icon"] = statics + "icon/shoes.png";
        if (w.hat) {
            items.push_back(cash_item("메르헨 모자", "모자"));
            items.back()["cash_item_icon"] = statics + "icon/hat.png";
        }
        if (w.dress) {
            items.push_back(cash_item("설아 한벌옷", "한벌옷"));
            items.back()["cash_item_icon"] = statics + "icon/dress.png";
        }
        Character character;
        character.cash = cash_payload(0, "0", items);
        character.beauty =
            beauty_payload(beauty_object("hair", "안젤로 헤어", "검은색"), beauty_object("face", "차분한 눈"));
        const std::string look = std::string("look/") + std::to_string(rank) + ".png";
        server.set_static(look, png_of(look_picture(w.hair, w.hat ? QColor(0xc8, 0x3c, 0x4c) : QColor(0x55, 0x55, 0x70),
                                                    w.dress ? QColor(0xf0, 0xf4, 0xff) : QColor(0x6a, 0x5a, 0x8a))));
        character.basic = {{"character_name", w.name}, {"character_image", statics + look}};
        outfits.add(w.name, character);
    }
    ranking_answer = [rows](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        const bool listed =
            request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0";
        return ScriptedResponse::json(Json{{"ranking", listed ? rows : Json::array()}});
    };
    window->resize(1440, 800); // wide enough for the whole matched-items column beside the preview
    window->show();
    for (const bool day : {true, false}) {
        if (kelvarn::ui::town::is_day() != day)
            window->theme()->toggle();
        window->show_current_page(0);
        start(QStringLiteral("메르헨 모자, 설아 한벌옷"));
        ASSERT_TRUE(idle());
        ASSERT_EQ(page->table->rowCount(), 3) << page->status_label->text().toStdString();
        page->table->selectRow(0);
        // The preview's pictures come from the fake server; wait until none is loading any more, and
        // until the panels of earlier rows are gone.
        process_events_until(
            [&] {
                const auto labels = page->preview_scroll->findChildren<RemoteImageLabel*>();
                for (const RemoteImageLabel* label : labels)
                    if (label->pixmap().isNull())
                        return false;
                return !labels.isEmpty();
            },
            5000);
        kelvarn::test::drain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->grab().save(QStringLiteral("%1/coordi_results_%2.png").arg(out, day ? "day" : "night"));
    }
}

} // namespace
} // namespace kelvarn::testing
