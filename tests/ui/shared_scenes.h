#pragma once
// Set-ups that the widget tests check and the screenshot tool shows a person: one scene, built once.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "ui/equipment_detail_tabs_support.h"
#include "ui/scene_looks_support.h"

namespace kelvarn::testing {

// PNG bytes of `image`, for a picture the fake server serves.
inline std::string png_of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A new `page` with the equipment sheet in `day`'s scene, holding a date picker whose calendar is
// dropped down on March 2025 with the range 2025-02-25 to 2025-03-20.
inline shared::calendar::PopupDatePicker* drop_calendar(std::unique_ptr<QWidget>& page, bool day)
{
    page = std::make_unique<QWidget>();
    page->setStyleSheet(QString::fromUtf8(ui::equipment_module::EQUIP_QSS));
    scene::put(page.get(), day);
    auto* picker = new shared::calendar::PopupDatePicker({.value = QStringLiteral("2025-03-15"),
                                                          .minimum_qdate = QDate(2025, 2, 25),
                                                          .maximum_qdate = QDate(2025, 3, 20)},
                                                         page.get());
    (new QVBoxLayout(page.get()))->addWidget(picker);
    page->show();
    picker->menu->popup(page->mapToGlobal(QPoint(0, picker->height())));
    scene::settle();
    return picker;
}

// A dialog frame over `opener` whose dark scroll area holds sixty lines of text.
inline ui::dialog_theme::TarnDialog* sixty_line_dialog(QWidget* opener)
{
    auto* frame = new ui::dialog_theme::TarnDialog(QStringLiteral("목록"), opener);
    auto* scroll = new QScrollArea(frame);
    auto* host = new QWidget;
    auto* rows = new QVBoxLayout(host);
    for (int i = 0; i < 60; ++i)
        rows->addWidget(new QLabel(QStringLiteral("%1번째 줄").arg(i + 1)));
    scroll->setWidget(host);
    shared::dark_surfaces::dark_scroll(scroll, host);
    frame->content->addWidget(scroll);
    return frame;
}

// The character the missing-character dialogs' server knows.
inline const Json MISSING_SCENE_BASIC = {{"character_name", "단풍"},
                                         {"world_name", "스카니아"},
                                         {"character_level", 285},
                                         {"character_class", "비숍"},
                                         {"character_gender", "여"}};

// The detail dialog of a name the server may not know: a server that knows one character (basic,
// empty equipment and stats, a union level) and scripted history workers.
class MissingCharacterScene : public DetailWorkerTest, protected ScriptedHistory
{
protected:
    void SetUp() override
    {
        DetailWorkerTest::SetUp();
        ui::equipment_profile::EquipmentProfile::_session_state.clear(); // a filter typed by another test
        server.set_default("id", Json{{"ocid", "ocid-1"}});
        server.set_default("character/basic", MISSING_SCENE_BASIC);
        server.set_default("character/item-equipment", Json{{"item_equipment", Json::array()}});
        server.set_default("character/stat", Json{{"final_stat", Json::array()}});
        server.set_default("user/union", Json{{"union_level", 8000}});
        install_scripted_history(app_dir());
    }
    void TearDown() override
    {
        for (const auto& release : holds)
            release->set();
        close_scripted_history();
        ui::equipment_profile::EquipmentProfile::_session_state.clear();
        DetailWorkerTest::TearDown();
    }

    // A shown dialog, returned while its identity worker may still run; each for a name of its own.
    ui::equipment_detail::EquipmentDetailDialog* open_now()
    {
        auto* d = new ui::equipment_detail::EquipmentDetailDialog(
            opener.get(), std::make_shared<const Json>(Json{{"닉네임", "없는캐릭터" + std::to_string(++opened)}}));
        dialogs.push_back(d);
        d->resize(1080, 800);
        d->show();
        return d;
    }
    // `body`, answered once the returned event is set; TearDown sets any still unset.
    std::pair<ScriptedResponse, std::shared_ptr<Event>> held(const Json& body)
    {
        holds.push_back(std::make_shared<Event>());
        ScriptedResponse response = ScriptedResponse::json(body);
        response.hold = holds.back();
        return {response, holds.back()};
    }

    std::vector<std::shared_ptr<Event>> holds;
    int opened = 0;
};

} // namespace kelvarn::testing
