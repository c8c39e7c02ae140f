// Where the focus stands: the equipment tool after a click on a section header with the focus in 레벨,
// the finder's log after a search whose record was not stored, the settings and guide dialogs as they
// open, the union results reached by Tab, the combat audit's head paged down, the start-up notice of a
// broken services.json, and the union status of an unfinished search.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>

#include "kelvarn/base/clock.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/ui/home_module/usage_guide.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "shots.h"

// QEvent lets a class of this name mark an event as the system's.
class QSpontaneKeyEvent
{
public:
    static void setSpontaneous(QEvent* event) { event->setSpontaneous(); }
};

namespace kelvarn::tools::screenshots {
namespace {

namespace cfm = ui::character_finder_module;
namespace uu = ui::union_ui;

// A click as the mouse gives it, so Qt moves the focus by the widgets' policies.
void click(QWidget* w)
{
    const QPoint local = w->rect().center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, w->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(w, &event);
    }
}

void activate(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    settle();
}

} // namespace

void focus_pages(bool day)
{
    {
        main::IntegratedMainWindow window;
        put_scene(&window, day);
        window.resize(1280, 800);
        activate(&window);
        window._home_action(QStringLiteral("open_equipment"));
        settle();
        auto* finder = static_cast<cfm::DetailedCharacterFinderModule*>(window._module());
        finder->lv_max->setFocus(Qt::TabFocusReason);
        settle();
        QList<QFrame*> headers;
        for (QFrame* f : finder->findChildren<QFrame*>(QStringLiteral("sectionHeader")))
            if (f->isVisible())
                headers.append(f);
        if (!headers.isEmpty())
            click(headers.back());
        save(&window, QStringLiteral("form_after_header_click"), day);

        finder->_save_warning.session_failed("/nonexistent/last_detailed_search.json", Json::object(),
                                             QStringLiteral("디스크 공간이 부족합니다."));
        finder->search_started_at = clock::monotonic() - 75.4;
        finder->on_progress(0, 62);
        finder->on_progress(60, 62);
        finder->_refresh_elapsed();
        finder->_finish_done(Json{{"candidates", 62}, {"results", 27}});
        window.show_current_page(2);
        save(&window, QStringLiteral("log_after_unsaved_end"), day);
    }
    {
        QWidget host;
        put_scene(&host, day);
        ui::home_module::CommonSettingsDialog dialog(&host);
        activate(&dialog);
        save(&dialog, QStringLiteral("settings_opened"), day);
    }
    {
        // The union results reached by Tab from 결과 내보내기 (CSV), a row selected.
        main::IntegratedMainWindow window;
        put_scene(&window, day);
        window.resize(1280, 800);
        activate(&window);
        window._home_action(QStringLiteral("open_union"));
        settle();
        auto* finder = static_cast<uu::MainWindow*>(window._module());
        Json chars = Json::array();
        chars.push_back({{"name", "유니온캐릭"}, {"search_level", 250}, {"row", 1}, {"search_class", "비숍"}});
        finder->home_table->add_result(
            {{"candidate", {{"name", "본캐"}, {"level", 280}, {"class", "히어로"}, {"world", "스카니아"}}},
             {"matched_chars", chars}},
            1);
        finder->home_table->setFocus(Qt::TabFocusReason);
        finder->home_table->selectRow(0);
        save(&window, QStringLiteral("union_results_focused"), day);
    }
    {
        // The combat audit folded short of room, its head reached by Tab and scrolled a page down.
        QWidget host;
        put_scene(&host, day);
        ui::combat_audit::CombatAuditDialog dialog(QStringLiteral("단풍"), &host);
        Json report = {{"status", "matched"},
                       {"api_combat_power", 1000},
                       {"calculated_combat_power", 990},
                       {"difference", -10},
                       {"difference_percent", "-1.0"}};
        Json assumptions = Json::array();
        for (int i = 1; i <= 14; ++i)
            assumptions.push_back("확인하지 못한 효과 " + std::to_string(i) + "번은 적용하지 않은 것으로 계산했습니다.");
        report["assumptions"] = assumptions;
        dialog.set_report(report);
        activate(&dialog);
        dialog.resize(dialog.minimumSize());
        settle();
        if (auto* head = dialog.findChild<QScrollArea*>(QStringLiteral("auditHead"))) {
            head->setFocus(Qt::TabFocusReason);
            QKeyEvent page_down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(head, &page_down);
        }
        save(&dialog, QStringLiteral("audit_head_focused"), day);
    }
    {
        QWidget host;
        put_scene(&host, day);
        ui::home_module::CommonGuideDialog guide(&host);
        activate(&guide);
        save(&guide, QStringLiteral("guide_opened"), day);
    }
    {
        // The start-up notice of a services.json with a JSON error, as the program words it.
        QWidget host;
        put_scene(&host, day);
        const std::filesystem::path file = paths::ROOT_DIR() / "services.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\n  \"stats_site_name\": \"통계\",\n}\n";
        std::vector<std::string> problems;
        service_settings::load(file, &problems);
        std::filesystem::remove(file);
        QString text = QStringLiteral("서비스 설정 파일(services.json)에서 문제를 찾았습니다. 문제가 있는 값 대신 "
                                      "기본값을 사용합니다.\n");
        for (const std::string& problem : problems)
            text += QStringLiteral("\n· ") + QString::fromStdString(problem);
        when_modal([day](QWidget* notice) {
            save(notice, QStringLiteral("services_notice"), day);
            notice->close();
        });
        ui::common_shell::show_notice(&host, QStringLiteral("서비스 설정 확인"), text, QStringLiteral("warning"));
    }
    {
        uu::MainWindow window;
        put_scene(&window, day);
        window.resize(1280, 800);
        activate(&window);
        window.on_done(Json{{"incomplete", true}, {"unresolved", 7}}, Json::array());
        save(&window, QStringLiteral("union_unfinished"), day);
    }
}

} // namespace kelvarn::tools::screenshots
