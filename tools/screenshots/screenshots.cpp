// Screenshots for a person to look at, in the day and the night scene. Not a test: it checks nothing.
//
//   kelvarn-screenshots <folder> [shot ...]   (under Xvfb: xvfb-run -a build/bin/kelvarn-screenshots /tmp/shots)
//
// Writes <folder>/<name>_<day|night>.png for every shot, or for the shots named; with no folder it lists
// them. The run uses a throw-away install root and settings folder.
#include <cstdio>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTimer>
#include <QWidget>

#include "kelvarn/shared/toolkit_translation.h"
#include "kelvarn/ui/town/town.h"
#include "shots.h"
#include "ui/home_module_env.h"

namespace kelvarn::tools::screenshots {
namespace {

// main fixes g_folder before it runs a shot, then walks SHOTS and calls each wanted function for
// the day and again for the night. The shots hand a widget or a ready image to a save overload,
// which gets its path from file_of and passes the outcome to saved. A failed write only raises
// g_failures, so the run goes on and the count decides the exit status at the end.
QString g_folder;
int g_failures = 0;

const char* scene_name(bool day)
{
    return day ? "day" : "night";
}

QString file_of(const QString& stem, bool day)
{
    // One arg call fills all three places in a single pass, so a percent sign and digit in the
    // folder or stem is not taken for a place marker.
    return QStringLiteral("%1/%2_%3.png").arg(g_folder, stem, QLatin1String(scene_name(day)));
}

void saved(bool ok, const QString& file)
{
    if (ok) {
        std::printf("%s\n", qUtf8Printable(file));
    } else {
        std::fprintf(stderr, "kelvarn-screenshots: could not write %s\n", qUtf8Printable(file));
        ++g_failures;
    }
}

struct Shot
{
    const char* name;
    void (*run)(bool day);
};

// Rows run in this order, whatever the order of the names on the command line. A new shot needs a
// row here, or main cannot reach it.
constexpr Shot SHOTS[] = {
    {"save_picker", save_picker},
    {"picked_rows", picked_rows},
    {"equipment_pages", equipment_pages},
    {"statistics_long_name", statistics_long_name},
    {"save_dialog_korean", save_dialog_korean},
    {"combat_audit_status", combat_audit_status},
    {"calendar_popup", calendar_popup},
    {"check_boxes", check_boxes},
    {"coordi_results", coordi_results},
    {"detail_dialog", detail_dialog},
    {"detail_timeline", detail_timeline},
    {"equipment_results", equipment_results},
    {"focus_rings", focus_rings},
    {"hexa_picker", hexa_picker},
    {"item_suggestions", item_suggestions},
    {"scroll_bars", scroll_bars},
    {"union_results", union_results},
    {"finder_form", finder_form},
    {"finder_sections", finder_sections},
    {"focus_pages", focus_pages},
    {"equipment_search", equipment_search},
    {"detail_tabs", detail_tabs},
    {"detail_missing", detail_missing},
    {"coordi_picker", coordi_picker},
    {"small_screen_dialogs", small_screen_dialogs},
    {"scaled_screens", scaled_screens},
    {"every_dialog", every_dialog},
    {"search_waits", search_waits},
    {"save_name_too_long", save_name_too_long},
    {"statistics_current_row", statistics_current_row},
    {"coordi_closed_controls", coordi_closed_controls},
    {"union_page_scrolled", union_page_scrolled},
    {"scaled_texts", scaled_texts},
};

} // namespace

void save(QWidget* widget, const QString& stem, bool day)
{
    // Pending layout has to land before the grab; the image overload skips this because its pixels
    // are already taken.
    settle();
    const QString file = file_of(stem, day);
    saved(widget->grab().save(file), file);
}

void save(const QImage& image, const QString& stem, bool day)
{
    const QString file = file_of(stem, day);
    saved(image.save(file), file);
}

void settle()
{
    // Handling one event can post more, hence several passes; the fixed count lets this return
    // even when a timer keeps firing.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void when_modal(std::function<void(QWidget* dialog)> step)
{
    // Asked again on each pass of the loop until the dialog is there: the caller's exec starts it.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, step = std::move(step)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr)
            return;
        // Stopped before settle, which runs the event loop: a live zero timer would fire again
        // there and run the step twice. Deletion is deferred because the timer is still emitting,
        // and its connection holds the step.
        poll->stop();
        poll->deleteLater();
        settle();
        step(dialog);
    });
    // Returns at once, so call this just before the dialog's exec, whose own loop then drives the
    // timer.
    poll->start(0);
}

void put_scene(QWidget* host, bool day)
{
    auto* theme = new ui::town::Theme(host);
    // The property sits on the application and so outlasts host.
    qApp->setProperty(ui::town::DAY_PROPERTY, day);
    theme->apply();
}

} // namespace kelvarn::tools::screenshots

int main(int argc, char** argv)
{
    namespace shots = kelvarn::tools::screenshots;
    // Handled before QApplication exists, so the list prints without a display.
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvarn-screenshots <folder> [shot ...]   (under Xvfb: xvfb-run -a ...)\nshots:");
        for (const auto& shot : shots::SHOTS)
            std::fprintf(stderr, " %s", shot.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // Qt takes its own options, such as -platform, out of argc and argv here, so the code below
    // counts what remains.
    QApplication app(argc, argv);
    // One throw-away install root for the whole run: the toned sheets name its pictures.
    kelvarn::testing::home_env::Fixture root;
    shots::g_folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(shots::g_folder);
    kelvarn::ui::town::load_font();
    kelvarn::shared::toolkit_translation::load_toolkit_translation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    int ran = 0;
    for (const auto& shot : shots::SHOTS) {
        // With the folder alone argc is 2 and every shot runs; with one name added it is 3 and
        // only a matching row does.
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i)
            wanted = wanted || QLatin1String(argv[i]) == QLatin1String(shot.name);
        if (!wanted)
            continue;
        for (const bool day : {true, false})
            shot.run(day);
        ++ran;
    }
    // Reached only when no name matched; an unknown name beside a known one is passed over
    // silently.
    if (ran == 0) {
        std::fprintf(stderr, "kelvarn-screenshots: no such shot\n");
        return 2;
    }
    return shots::g_failures == 0 ? 0 : 1;
}
