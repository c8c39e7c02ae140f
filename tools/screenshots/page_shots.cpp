// Shots of pages whose long texts must stay in bounds: the statistics tab and the combat audit's status.
#include <string>

#include <QApplication>
#include <QStringList>
#include <QTabWidget>

#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "shots.h"

namespace kelvarn::tools::screenshots {

// The equipment page at 1060 x 670 on its statistics tab, scoped to a 10,000-character item name.
void statistics_long_name(bool day)
{
    ui::equipment_module::EquipmentModule page;
    page.resize(1060, 670);
    page.show();
    put_scene(&page, day);
    page.show_page(QStringLiteral("results"));
    page.result_tabs->setCurrentWidget(page.statistics);
    page.statistics->set_scope(Json{{"date", "2025-01-31"},
                                    {"min_level", 285},
                                    {"max_level", 295},
                                    {"item_name", QString(10000, QChar(0xAC00)).toStdString()}});
    page.statistics->set_state(QStringLiteral("완료"));
    for (int i = 0; i < 12; ++i)
        page.statistics->add_result(Json{{"닉네임", "캐릭터" + std::to_string(i)},
                                         {"월드", i % 2 ? "스카니아" : "베라"},
                                         {"레벨", 285 + i % 4},
                                         {"직업", i % 3 ? "히어로" : "비숍"}});
    page.statistics->refresh();
    save(&page, QStringLiteral("statistics_long_name"), day);
}

// The combat audit with thirty lines of failure text in its status box, which scrolls by whole lines.
void combat_audit_status(bool day)
{
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("%1번째 안내 · 캐시·펫·구독·이벤트 효과를 함께 확인합니다.").arg(i);
    ui::combat_audit::CombatAuditDialog dialog(QStringLiteral("닉네임"));
    dialog.resize(930, 700);
    dialog.show();
    put_scene(&dialog, day);
    dialog.set_failure(lines.join(QLatin1Char('\n')));
    save(&dialog, QStringLiteral("combat_audit_status"), day);
}

} // namespace kelvarn::tools::screenshots
