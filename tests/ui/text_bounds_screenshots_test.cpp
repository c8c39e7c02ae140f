// Not checks: with KELVARN_SCREENSHOT_DIR set (run under Xvfb), saves the pictures of the long-text and
// toolkit-language fixes in the day and the night scene: the statistics tab of the equipment page at
// 1060 x 670 with a 10,000-character item name, the save dialog with the toolkit's Korean texts and the
// combat audit's status box scrolled by lines.

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "kelvarn/shared/toolkit_translation.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/town/town.h"
#include "support/qt_app.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::equipment_module::EquipmentModule;

// Null when the variable is not set, which is what makes each test skip.
const char* shot_dir()
{
    return std::getenv("KELVARN_SCREENSHOT_DIR");
}

// Runs the event loop 20 times with 10 ms between rounds, so at least 200 ms pass for layouts,
// timers and repaints before a grab. It waits for a span of time, not for a condition.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

TEST(TextBoundsScreenshots, StatisticsTabWithALongItemName)
{
    // The skip comes before any Qt setup, so an ordinary test run does no work here.
    if (shot_dir() == nullptr)
        GTEST_SKIP() << "KELVARN_SCREENSHOT_DIR not set";
    kelvarn::testing::ensure_qt_app();
    kelvarn::ui::town::load_font();
    // Each scene gets a page of its own, and the file name ends in the scene, so the second
    // picture does not overwrite the first.
    for (const bool day : {true, false}) {
        EquipmentModule page;
        page.resize(1060, 670);
        page.show();
        // Declared after the page, so it is destroyed before the page it points to.
        kelvarn::ui::town::Theme theme(&page);
        // The property sits on the application, not on the page, so it outlives this round. It is
        // set before apply() so that the theme is applied with the scene already chosen.
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, day);
        theme.apply();
        page.show_page(QStringLiteral("results"));
        page.result_tabs->setCurrentWidget(page.statistics);
        // The name is 10,000 copies of one Hangul syllable with no space in it, so there is no
        // word break to help a label fit it.
        page.statistics->set_scope(Json{{"date", "2025-01-31"},
                                        {"min_level", 285},
                                        {"max_level", 295},
                                        {"item_name", QString(10000, QChar(0xAC00)).toStdString()}});
        page.statistics->set_state(QStringLiteral("완료"));
        // Twelve rows with some spread: levels run from 285 to 288, the worlds alternate, and rows
        // 0, 3, 6 and 9 get the second job while the other eight get the first.
        for (int i = 0; i < 12; ++i)
            page.statistics->add_result(Json{{"닉네임", "캐릭터" + std::to_string(i)},
                                             {"월드", i % 2 ? "스카니아" : "베라"},
                                             {"레벨", 285 + i % 4},
                                             {"직업", i % 3 ? "히어로" : "비숍"}});
        page.statistics->refresh();
        settle();
        page.grab().save(QStringLiteral("%1/statistics_long_name_%2.png").arg(shot_dir(), day ? "day" : "night"));
    }
}

TEST(TextBoundsScreenshots, SaveDialogInKorean)
{
    if (shot_dir() == nullptr)
        GTEST_SKIP() << "KELVARN_SCREENSHOT_DIR not set";
    kelvarn::testing::ensure_qt_app();
    kelvarn::ui::town::load_font();
    // Loaded before the dialog is built, so that its standard texts are looked up with the
    // translation in place. The path is the translations folder of the Qt installation.
    kelvarn::shared::toolkit_translation::load_toolkit_translation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    for (const bool day : {true, false}) {
        QWidget host;
        host.resize(1060, 670);
        host.show();
        kelvarn::ui::town::Theme theme(&host);
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, day);
        theme.apply();
        // The save call below holds this function until its dialog closes, so the picture has to
        // be taken from a timer that runs inside the dialog's own event loop.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&poll, day] {
            QWidget* dialog = QApplication::activeModalWidget();
            // The dialog may not be up yet at this tick; the next one, 50 ms later, looks again.
            if (dialog == nullptr)
                return;
            // Stopped first because settle() processes events for some 200 ms, long enough for a
            // 50 ms timer to fire again and enter this lambda a second time.
            poll.stop();
            settle();
            dialog->grab().save(QStringLiteral("%1/save_dialog_%2.png").arg(shot_dir(), day ? "day" : "night"));
            // Closing the dialog lets the save call return, and the loop goes on to the next
            // scene.
            dialog->close();
        });
        poll.start(50);
        kelvarn::ui::dialog_theme::themed_save_file(&host, QStringLiteral("PDF 문서 저장"),
                                                    QStringLiteral("Kelvarn_statistics.pdf"),
                                                    QStringLiteral("PDF 문서 (*.pdf)"));
    }
}

TEST(TextBoundsScreenshots, CombatAuditStatusInWholeLines)
{
    if (shot_dir() == nullptr)
        GTEST_SKIP() << "KELVARN_SCREENSHOT_DIR not set";
    kelvarn::testing::ensure_qt_app();
    kelvarn::ui::town::load_font();
    // Thirty numbered lines give the status box something to scroll, and the numbers show in the
    // picture which lines are in view.
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("%1번째 안내 · 캐시·펫·구독·이벤트 효과를 함께 확인합니다.").arg(i);
    for (const bool day : {true, false}) {
        kelvarn::ui::combat_audit::CombatAuditDialog dialog(QStringLiteral("닉네임"));
        dialog.resize(930, 700);
        dialog.show();
        kelvarn::ui::town::Theme theme(&dialog);
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, day);
        theme.apply();
        // The lines are joined into one text and set after the theme is applied; settle() then
        // gives the box time to lay them out before the grab.
        dialog.set_failure(lines.join(QLatin1Char('\n')));
        settle();
        dialog.grab().save(QStringLiteral("%1/combat_audit_status_%2.png").arg(shot_dir(), day ? "day" : "night"));
    }
}

} // namespace
