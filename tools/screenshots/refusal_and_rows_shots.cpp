// Shots of what a player meets and is told: the save picker refusing a name too long for the disk, the
// statistics' framed current row beside a pick, the outfit tool's closed world list and preview button.
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "kelvarn/base/json.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "shots.h"

namespace kelvarn::tools::screenshots {

// The picker with 90 Hangul syllables typed (270 bytes of UTF-8, past the 255 a Linux name takes; 240 on
// Windows), and then 300 letters, each with the line under it.
void save_name_too_long(bool day)
{
    QWidget host;
    host.resize(1060, 670);
    host.show();
    put_scene(&host, day);
    QTemporaryDir folder;
    when_modal([day](QWidget* dialog) {
        auto* picker = dialog->findChild<QFileDialog*>();
        auto* box = picker != nullptr ? picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (box == nullptr) {
            dialog->close();
            return;
        }
        // 90 syllables are past Linux's 255 bytes; Windows counts 255 characters, which 240 pass.
        box->setText(QString(native_file::lengths_in_bytes() ? 90 : 240, u'가'));
        if (QPushButton* button = picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
            button->isEnabled())
            button->click();
        save(dialog, QStringLiteral("save_name_hangul"), day);
        box->setText(QString(300, u'x'));
        save(dialog, QStringLiteral("save_name_letters"), day);
        picker->reject();
    });
    ui::dialog_theme::themed_save_file(&host, QStringLiteral("결과 CSV 저장"),
                                       QDir(folder.path()).filePath(QStringLiteral("a.csv")),
                                       QStringLiteral("CSV (*.csv)"));
}

// The statistics after Tab into the level table with its filter at 전체 (the first row framed), and
// after a pick and one row down (the pick filled, the frame below it).
void statistics_current_row(bool day)
{
    QWidget host;
    put_scene(&host, day);
    ui::equipment_stats_ui::EquipmentStatsWidget view(core::job_catalog::JOB_GROUPS());
    for (int i = 0; i < 6; ++i) {
        Json row = Json::object();
        row["닉네임"] = "단풍" + std::to_string(i);
        row["월드"] = i % 2 == 0 ? "스카니아" : "유니온";
        row["레벨"] = 260 + i;
        row["직업"] = i % 3 == 0 ? "히어로" : "비숍";
        view.model.add(std::make_shared<const Json>(row));
    }
    view.resize(1060, 620);
    view.show();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    view.refresh();
    settle();
    view.level_table->setFocus(Qt::TabFocusReason);
    save(&view, QStringLiteral("statistics_current_row"), day);
    const auto key = [&view](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(view.level_table, &press);
    };
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    save(&view, QStringLiteral("statistics_pick_and_current_row"), day);
}

// The outfit tool under 월드 유형 전체 and without look codes: its world list and 미리보기 다시 보기 closed.
void coordi_closed_controls(bool day)
{
    service_settings::ServiceSettings settings = service_settings::current();
    settings.lookcode_aes_key_hex.clear();
    settings.lookcode_aes_iv_hex.clear();
    service_settings::override_for_tests(settings);
    core::nexon_avatar::_reset();
    QWidget host;
    put_scene(&host, day);
    ui::coordi_module::CoordiModule page;
    page.resize(1060, 670);
    page.show();
    settle();
    page.picker->info->click();
    save(&page, QStringLiteral("coordi_closed_controls"), day);
}

} // namespace kelvarn::tools::screenshots
