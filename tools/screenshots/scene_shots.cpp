// Shots of the scenes' small controls: the check boxes of the finder and the union tool with their
// surroundings, unchecked and checked, and the finder's item-name suggestions.
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QToolButton>

#include "kelvarn/base/clock.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "shots.h"
#include "ui/scene_looks_support.h"

namespace kelvarn::tools::screenshots {
namespace {

// A key as the keyboard gives it: while a popup is open Qt hands keys to it, otherwise to the focused
// widget.
void key(int code, const QString& text = {})
{
    QWidget* to = QApplication::activePopupWidget();
    if (to == nullptr)
        to = QApplication::focusWidget();
    if (to == nullptr)
        return;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

} // namespace

void check_boxes(bool day)
{
    namespace cfm = ui::character_finder_module;
    const clock::ScopedSource seam{std::make_shared<clock::FakeSource>(
        clock::UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 3 / 10}} + std::chrono::hours{1})};
    QWidget host;
    put_scene(&host, day);
    cfm::DetailedCharacterFinderModule finder;
    finder.resize(1400, 1000);
    finder.show();
    for (QToolButton* toggle :
         {finder.soul_potential_toggle, finder.scroll_work_toggle, finder.equipment_options_toggle, finder.hexa_toggle,
          finder.profile_toggle, finder.state_toggle})
        toggle->setChecked(true);
    ui::union_ui::MainWindow union_window;
    union_window.show_page(QStringLiteral("settings"));
    union_window.show();
    settle();
    const std::pair<const char*, QCheckBox*> boxes[] = {{"finder_infer_preset_combat", finder.infer_preset_combat},
                                                        {"finder_hexa_include_stat", finder.hexa_include_stat},
                                                        {"union_perfect_only", union_window.perfect_check}};
    for (const auto& [name, box] : boxes) {
        for (const bool checked : {false, true}) {
            box->setChecked(checked);
            QRect where;
            const QImage image = testing::scene::window_image(box, &where);
            save(
                image.copy(where.adjusted(-24, -14, 24, 14)),
                QStringLiteral("check_%1%2").arg(QLatin1String(name), checked ? QStringLiteral("_checked") : QString()),
                day);
        }
        box->setChecked(false);
    }
}

// The screen with the finder's 장비명 list open under the field, and after Down and Enter (which closes
// the list and starts the search).
void item_suggestions(bool day)
{
    namespace cfm = ui::character_finder_module;
    ui::dialog_theme::ScriptedDialogs dialogs;
    QWidget host;
    put_scene(&host, day);
    auto page = std::make_unique<cfm::DetailedCharacterFinderModule>();
    QStringList names = page->item_model->stringList();
    names.prepend(QStringLiteral("켈반 시험용 투구"));
    page->item_model->setStringList(names);
    page->resize(1100, 700);
    page->move(0, 0);
    page->show();
    QApplication::setActiveWindow(page.get());
    page->item_name->setFocus(Qt::TabFocusReason);
    for (const QChar ch : QStringLiteral("켈반 시험"))
        key(0, QString(ch));
    key(Qt::Key_Down);
    settle();
    save(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1100, 700).toImage(), QStringLiteral("item_list_open"),
         day);
    key(Qt::Key_Return);
    settle();
    save(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1100, 700).toImage(),
         QStringLiteral("item_list_after_enter"), day);
}

} // namespace kelvarn::tools::screenshots
