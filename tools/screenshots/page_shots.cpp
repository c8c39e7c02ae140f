// Shots of pages: the standalone equipment search's pages, and long texts that must stay in bounds (the
// statistics tab, the combat audit's status).
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>

#include "kelvarn/shared/result_batches.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "shots.h"

namespace kelvarn::tools::screenshots {

// The equipment search's pages at 1060 x 670 after thirty results, the second result picked, and the
// search page scrolled to its bottom.
void equipment_pages(bool day)
{
    using ui::equipment_module::EquipmentModule;
    EquipmentModule page;
    for (int i = 0; i < 30; ++i)
        page.on_result(Json{{"닉네임", "캐릭터" + std::to_string(i)},
                            {"월드", "스카니아"},
                            {"레벨", 285},
                            {"직업", "비숍"},
                            {"장비명", "아케인셰이드 스태프"},
                            {"스타포스", 12 + i % 11},
                            {"장비출처", i % 3 ? "현재 장비" : "프리셋 1"},
                            {"잠재1", "INT +12%"},
                            {"_ocid", "ocid-" + std::to_string(i)},
                            {"업그레이드횟수", 0},
                            {"가위횟수", 5},
                            {"에디1", "공격력 +12"},
                            {"잠재2", "INT +9%"}});
    page.result_batcher->flush_all();
    page.on_progress("scan", 1234, 5000);
    page.log("— 새 장비 검색 시작 —");
    page.log("랭킹 후보 수집 중...");
    page.resize(1060, 670);
    page.show();
    put_scene(&page, day);
    for (const QString& key : EquipmentModule::NAV_KEYS) {
        page.show_page(key);
        if (key == QLatin1String("results"))
            page.table->setCurrentCell(1, 0);
        save(&page, QStringLiteral("equipment_page_") + key, day);
        if (key == QLatin1String("search")) {
            // The lower cards and the action bar, below the fold at this size.
            if (auto* scroll = page.page(key)->findChild<QScrollArea*>()) {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                save(&page, QStringLiteral("equipment_page_search_bottom"), day);
                scroll->verticalScrollBar()->setValue(0);
            }
        }
    }
}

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
