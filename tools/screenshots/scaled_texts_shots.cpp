// At the screen and scale the run is given (QT_SCALE_FACTOR, Xvfb's screen): each tool at the window's
// opening size, its search and its results; the finder's results as a search ends with unconfirmed
// candidates and as a restored search shows them, on the list and on the statistics, the tally folded
// and open; and the detail dialog's tabs with the most they show: a searched row of every column, ten
// events, the current look and its changes.

// Before any Qt header: the fixtures name a variable `slots`, which Qt defines as a word of its own.
#include "ui/dialog_fit_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/main/integrated_main_window.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "shots.h"
#include "ui/detail_fit_support.h"
#include "ui/notice_fit_support.h"

namespace kelvarn::tools::screenshots {
namespace {

namespace dialog_fit = testing::dialog_fit;
namespace detail_fit = testing::detail_fit;
namespace notice_fit = testing::notice_fit;

void shoot_screen(const QString& stem, bool day)
{
    dialog_fit::settle();
    const QString scale = QString::number(QGuiApplication::primaryScreen()->devicePixelRatio());
    save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("%1_x%2").arg(stem, scale), day);
}

class DetailScene : public detail_fit::LoadedDetail
{
public:
    DetailScene(bool day)
    {
        SetUp();
        put_scene(day); // the fixture's own theme, which it takes down with it
    }
    ~DetailScene() override { TearDown(); }
    void TestBody() override {}
};

} // namespace

void scaled_texts(bool day)
{
    {
        main::IntegratedMainWindow window;
        window.flush_api_cache = [](double) { return true; };
        put_scene(&window, day);
        window.show();
        testing::process_events_until([&] { return window.isVisible(); });
        for (const char* tool : {"equipment", "union", "coordi"}) {
            window.switch_app(QString::fromLatin1(tool));
            shoot_screen(QStringLiteral("tool_%1").arg(QLatin1String(tool)), day);
        }
        window.switch_app(QStringLiteral("union"));
        auto* unions = dynamic_cast<ui::union_ui::MainWindow*>(window.union_);
        for (int i = 0; i < 12; ++i)
            unions->home_table->add_result(testing::list_fit::union_result(i), i + 1);
        for (QAbstractScrollArea* area : window.union_->findChildren<QAbstractScrollArea*>())
            if (area->objectName() == QLatin1String("pageScroll"))
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        shoot_screen(QStringLiteral("tool_union_results"), day);
        window.switch_app(QStringLiteral("coordi"));
        if (auto* coordi = dynamic_cast<ui::coordi_module::CoordiModule*>(window.coordi))
            coordi->show_page(QStringLiteral("results"));
        shoot_screen(QStringLiteral("tool_coordi_results"), day);
    }
    {
        main::IntegratedMainWindow window;
        window.flush_api_cache = [](double) { return true; };
        put_scene(&window, day);
        window.show();
        testing::process_events_until([&] { return window.isVisible(); });
        notice_fit::show_longest_tally(window);
        namespace cfm = ui::character_finder_module;
        auto* finder = dynamic_cast<cfm::DetailedCharacterFinderModule*>(window.equipment);
        auto& r = finder->ensure_results();
        const int rows = r.table->rowCount();
        struct End
        {
            const char* name;
            Json state;
        };
        for (const End& end :
             {End{"unconfirmed", notice_fit::unconfirmed_end(rows)}, End{"restored", notice_fit::restored_end(rows)}}) {
            r.result_view->notice->hide();
            finder->on_done(end.state);
            testing::process_events_until([&] { return r.result_view->notice->isVisible(); });
            for (const int tab : {0, 1}) {
                for (const bool opened : {false, true}) {
                    r.result_tabs->setCurrentIndex(tab);
                    r.result_info_button->setChecked(opened);
                    for (int i = 0; i < 5; ++i)
                        dialog_fit::settle();
                    notice_fit::scroll_page_to_top(r);
                    shoot_screen(QStringLiteral("notice_%1_%2_%3")
                                     .arg(QLatin1String(end.name),
                                          tab == 0 ? QStringLiteral("list") : QStringLiteral("statistics"),
                                          opened ? QStringLiteral("open") : QStringLiteral("folded")),
                                 day);
                }
            }
        }
    }
    DetailScene scene(day);
    testing::ed::EquipmentDetailDialog* d = scene.open_loaded();
    for (int tab = 0; tab < d->tabs->count(); ++tab) {
        scene.show_tab(d, tab);
        shoot_screen(QStringLiteral("detail_tab%1").arg(tab), day);
        // Scrolled to its end, as the wheel would.
        for (QAbstractScrollArea* area : d->findChildren<QAbstractScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->isVisible())
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        shoot_screen(QStringLiteral("detail_tab%1_end").arg(tab), day);
    }
}

} // namespace kelvarn::tools::screenshots
