// The screen with the program's dialogs over a window, at the screen and scale the run is given
// (QT_SCALE_FACTOR, Xvfb's screen): the detail dialog and the combat audit as opened and scrolled to
// their ends, the guide tab, the two result lists at the window's smallest size, and every dialog once
// its buttons are in sight. Run at 1.5 and 2 they stand in for the Windows runs at 144 and 192 dpi.

// Before any Qt header: the fixtures name a variable `slots`, which Qt defines as a word of its own.
#include "ui/dialog_fit_support.h"

#include <algorithm>
#include <vector>

#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>

#include "kelvarn/ui/main/integrated_main_window.h"
#include "shots.h"
#include "ui/list_fit_support.h"

namespace kelvarn::tools::screenshots {
namespace {

namespace dialog_fit = testing::dialog_fit;
namespace list_fit = testing::list_fit;

// The fake server and the window the dialogs open over, from the dialogs' widget tests.
class DialogScene : public dialog_fit::DialogsOverAWindow
{
public:
    DialogScene(bool day)
    {
        SetUp();
        serve_longest_audit_texts();
        put_scene(day);
    }
    ~DialogScene() override { TearDown(); }
    void TestBody() override {}
};

// The whole screen once what was shown has settled, under `stem` and the scale.
void shoot_screen(const QString& stem, bool day)
{
    dialog_fit::settle();
    const QString scale = QString::number(QGuiApplication::primaryScreen()->devicePixelRatio());
    save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("%1_x%2").arg(stem, scale), day);
}

} // namespace

void small_screen_dialogs(bool day)
{
    DialogScene scene(day);
    auto* d = scene.open_detail();
    shoot_screen(QStringLiteral("small_screen_detail"), day);
    QWidget* body = d->findChild<QScrollArea*>(QStringLiteral("dialogBodyScroll"))->widget();
    dialog_fit::reachable(body, QRect(0, body->height() - 1, body->width(), 1));
    shoot_screen(QStringLiteral("small_screen_detail_scrolled"), day);
    if (ui::combat_audit::CombatAuditDialog* audit = scene.open_audit(d)) {
        shoot_screen(QStringLiteral("small_screen_combat_audit"), day);
        dialog_fit::reachable(audit->copy);
        shoot_screen(QStringLiteral("small_screen_combat_audit_scrolled"), day);
    }
}

void scaled_screens(bool day)
{
    {
        DialogScene scene(day);
        auto* d = scene.open_detail();
        d->tabs->setCurrentIndex(1);
        shoot_screen(QStringLiteral("scaled_guide"), day);
        if (scene.open_audit(d) != nullptr)
            shoot_screen(QStringLiteral("scaled_combat_audit"), day);
    }
    main::IntegratedMainWindow window;
    window.flush_api_cache = [](double) { return true; };
    put_scene(&window, day);
    window.show();
    namespace cfm = ui::character_finder_module;
    window.switch_app(QStringLiteral("equipment"));
    auto* finder = dynamic_cast<cfm::DetailedCharacterFinderModule*>(window.equipment);
    finder->show_page(QStringLiteral("results"));
    for (int i = 0; i < 12; ++i)
        finder->on_result(list_fit::finder_row(i));
    finder->ensure_results().result_batcher->flush_all();
    window.switch_app(QStringLiteral("union"));
    auto* unions = dynamic_cast<ui::union_ui::MainWindow*>(window.union_);
    for (int i = 0; i < 12; ++i)
        unions->home_table->add_result(list_fit::union_result(i), i + 1);
    window.setGeometry(QRect(window.screen()->availableGeometry().topLeft(), window.minimumSize()));
    shoot_screen(QStringLiteral("scaled_union_results"), day);
    window.switch_app(QStringLiteral("equipment"));
    shoot_screen(QStringLiteral("scaled_equipment_results"), day);
}

void every_dialog(bool day)
{
    DialogScene scene(day);
    for (const dialog_fit::DialogCase& c : dialog_fit::every_dialog()) {
        c.open(scene, [&](QDialog* dialog) {
            // As the fit check sees the dialog: once its buttons are in sight, or after 3 s.
            const std::vector<QAbstractButton*> buttons = dialog_fit::fixed_buttons(dialog, c.buttons);
            testing::process_events_until(
                [&] {
                    return std::all_of(buttons.begin(), buttons.end(),
                                       [](QAbstractButton* b) { return dialog_fit::in_sight(b); });
                },
                3000);
            shoot_screen(QStringLiteral("dialog_") + QString::fromUtf8(c.name).replace(QLatin1Char(' '), QLatin1Char('_')),
                         day);
        });
        scene.close_all();
    }
}

} // namespace kelvarn::tools::screenshots
