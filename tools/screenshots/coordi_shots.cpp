// The outfit tool's picture (the README's): the main window after a two-item search in a made-up world on
// the fake Open API server, its first result previewed.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include "core/api_client_support.h"
#include "core/coordi_scan_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/common_shell/integrated_title_bar.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/town/town.h"
#include "shots.h"
#include "ui/shared_scenes.h"
#include "support/host.h"
#include "support/qt_events.h"
#include "ui/coordi_picker_support.h"

namespace kelvarn::tools::screenshots {
namespace {

using namespace kelvarn::testing::coordi;
using testing::RecordedRequest;
using testing::ScriptedResponse;

// Fills the fake server with five invented characters, runs a real search in the main window
// against it and saves the result. ranked supplies the ranking row that coordi_results then
// adjusts for each character, and the two drawing helpers supply looks and item icons as PNGs.
// Answers and pictures must be registered before the search button is clicked. The server, the
// clock and the API address are replaced for one inner block; the window is destroyed and the
// cache writes are drained before that block ends, and the key and process state are reset after
// it.
Json ranked(const std::string& name)
{
    return Json{{"character_name", name}, {"world_name", "스카니아"}, {"character_level", 295},
                {"class_name", "마법사"}, {"sub_class_name", "비숍"}, {"ranking", 1}};
}

using testing::png_of;

// A drawn stand-in for a character's look, on the Open API's 300 x 300 canvas with the feet at
// (150, 200): hair, a pointed hat and a long dress.
QImage look_picture(const QColor& hair, const QColor& hat, const QColor& dress)
{
    QImage image(300, 300, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is drawn.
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
    // The outline pen is switched off for the eyes, which are too small to carry a 2 pixel border.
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
    // darker(150) divides the brightness by 1.5, so a strongest channel of 200 gives a border of
    // about 133 in the same hue.
    p.setPen(QPen(colour.darker(150), 2));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 6, 6);
    return image;
}

} // namespace

void coordi_results(bool day)
{
    using kelvarn::shared::remote_images::RemoteImageLabel;
    using kelvarn::ui::coordi_module::CoordiModule;
    // One made-up character. The hat and dress flags drive both the item list and the drawn look,
    // which keeps the two in agreement.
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
    // Listed in ranking order. The first three wear both items searched for, the fourth just the
    // hat and the fifth neither.
    const Wearer wearers[] = {
        {"푸른별하늘", "비숍", 297, "스카니아", true, true, QColor(0x2e, 0x2a, 0x33)},
        {"은빛여우비", "나이트로드", 295, "루나", true, true, QColor(0xd8, 0xd8, 0xe0)},
        {"노을빛편지", "아크메이지(불,독)", 293, "엘리시움", true, true, QColor(0xe0, 0x7a, 0x3a)},
        {"초록빛우산", "보우마스터", 292, "크로아", true, false, QColor(0x4c, 0x9a, 0x52)},
        {"모래시계술사", "섀도어", 290, "베라", false, false, QColor(0x2a, 0x24, 0x30)},
    };
    // Clears what earlier API use in this process left behind. The key is set before the window
    // exists, so it is in place when the window first needs one.
    testing::reset_api_process_state();
    testing::set_env("KELVARN_NEXON_API_KEY", "test-key-window");
    {
        // Replaces the time source for as long as this object lives, so the picture does not
        // depend on the day it is made.
        const clock::ScopedSource clock_at{std::make_shared<clock::FakeSource>(
            std::chrono::sys_days{std::chrono::year{2026} / std::chrono::September / std::chrono::day{16}} +
            std::chrono::hours{1})};
        // Declared before the objects that refer to it, so it is destroyed after them.
        testing::FakeOpenApiServer server;
        OutfitServer outfits{server};
        testing::ScopedApiBase base{server.base_url()};
        // File names are appended to this address directly, with no slash added in between.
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
            // Counts from 1, and the same number names the look picture below, so the first
            // character gets look/1.png.
            row["ranking"] = ++rank;
            rows.push_back(row);
            // Everyone wears the shoes, so even the character with neither searched item has one
            // entry. Each item needs its icon address added by hand after it is created.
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
            // The hat and dress colours repeat those of the icons registered above, and an item
            // not worn is drawn in a muted colour instead. Change the icon and the look together.
            server.set_static(look,
                              png_of(look_picture(w.hair, w.hat ? QColor(0xc8, 0x3c, 0x4c) : QColor(0x55, 0x55, 0x70),
                                                  w.dress ? QColor(0xf0, 0xf4, 0xff) : QColor(0x6a, 0x5a, 0x8a))));
            character.basic = {{"character_name", w.name}, {"character_image", statics + look}};
            outfits.add(w.name, character);
        }
        // Captures a copy of rows, because rows is declared after outfits and is destroyed before
        // it.
        outfits.ranking = [rows](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            // Only the first page of world type 0 lists the characters, and a missing parameter
            // counts as that value. Page 2, for example, gets an empty list; otherwise the same
            // five would return on each page asked for.
            const bool listed =
                request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0";
            return ScriptedResponse::json(Json{{"ranking", listed ? rows : Json::array()}});
        };
        auto window = std::make_unique<main::IntegratedMainWindow>();
        // Replaces the window's cache flush with one that does no work and reports success.
        window->flush_api_cache = [](double) { return true; };
        // Opens the tool the way a user does. The page pointer is read after this click, and the
        // cast gives null if the widget is of another type.
        window->titlebar->app_buttons.at(QStringLiteral("coordi"))->click();
        auto* page = qobject_cast<CoordiModule*>(window->coordi);
        window->resize(1440, 800); // wide enough for the whole matched-items column beside the preview
        window->show();
        // toggle flips the current theme, so it is called just when the theme differs from the one
        // wanted; an earlier picture may have left either one on.
        if (ui::town::is_day() != day)
            window->theme()->toggle();
        window->show_current_page(0);
        page->query->setPlainText(QStringLiteral("메르헨 모자, 설아 한벌옷"));
        page->search_button->click();
        // The worker pointer returns to null when the search is over. Selecting a row before that
        // could find the table still empty.
        kelvarn::test::wait_for([&] { return page->worker == nullptr; }, 20000);
        page->table->selectRow(0);
        // The preview's pictures come from the fake server: until none is loading any more, and the
        // panels of earlier rows are gone.
        testing::process_events_until(
            [&] {
                const auto labels = page->preview_scroll->findChildren<RemoteImageLabel*>();
                for (const RemoteImageLabel* label : labels)
                    if (label->pixmap().isNull())
                        return false;
                // No labels at all counts as not ready, since the preview may not have been built
                // yet.
                return !labels.isEmpty();
            },
            5000);
        kelvarn::test::drain();
        // Ordinary event processing can leave deleteLater requests pending, so they are delivered
        // explicitly; otherwise old panels could still appear in the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        save(window.get(), QStringLiteral("coordi_results"), day);
        // The window goes first, while the server and the replaced clock still exist, and the
        // drain then waits for cache writes it left behind.
        window.reset();
        testing::drain_cache_writes();
    }
    // Restores the process for whatever picture is made next.
    testing::unset_env("KELVARN_NEXON_API_KEY");
    testing::reset_api_process_state();
}

} // namespace kelvarn::tools::screenshots
