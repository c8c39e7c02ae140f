// The finder's results page: its table, the intake of result rows and the counters.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/equipment_statistics.h"
#include "kelvarn/core/search_summary.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view_bar.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace rv = kelvarn::shared::result_view;
using cfm::DetailedCharacterFinderModule;
using kelvarn::Json;

std::string py_text(const Json& value)
{
    return kelvarn::py::str(value);
}

Json character(const std::string& name, const std::string& source = "현재 장비")
{
    return Json{{"닉네임", name},
                {"월드", "스카니아"},
                {"레벨", 285},
                {"직업", "비숍"},
                {"전투력", 123456789},
                {"장비출처", source},
                {"장비명", "아케인셰이드 스태프"}};
}

class FinderResults : public ::testing::Test
{
protected:
    void SetUp() override { page = std::make_unique<DetailedCharacterFinderModule>(); }

    // The table cell of result `id` in logical column `column`, or "" when no row shows it.
    QString cell(int id, int column) const
    {
        for (int r = 0; r < page->table->rowCount(); ++r) {
            if (rv::result_index(*page->table, r) == id)
                return page->table->item(r, column)->text();
        }
        return QStringLiteral("<none>");
    }
    QString tooltip(int id, int column) const
    {
        for (int r = 0; r < page->table->rowCount(); ++r) {
            if (rv::result_index(*page->table, r) == id)
                return page->table->item(r, column)->toolTip();
        }
        return QStringLiteral("<none>");
    }

    kelvarn::testing::home_env::Fixture env;
    std::unique_ptr<DetailedCharacterFinderModule> page;
};

TEST_F(FinderResults, TableShowsItsColumnsInOrderWithTheHexaColumnsHidden)
{
    QHeaderView* header = page->table->horizontalHeader();
    QStringList visible;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!page->table->isColumnHidden(logical))
            visible << page->table->horizontalHeaderItem(logical)->text();
    }
    EXPECT_EQ(visible, QStringList({"닉네임", "월드", "Lv", "직업", "장비", "검증 상태", "전투력", "스타포스", "아케인",
                                    "어센틱", "유니온", "아티팩트", "길드", "전투력 기준"}));
    EXPECT_TRUE(page->table->isColumnHidden(12));
    EXPECT_TRUE(page->table->isColumnHidden(13));
    EXPECT_EQ(page->result_count_badge->text(), "0명");
    EXPECT_EQ(page->metric_result->value->text(), "0");
    EXPECT_TRUE(page->result_combat_warning->isHidden());

    page->on_result(character("하나"));
    page->result_batcher->flush_all();
    ASSERT_EQ(page->table->rowCount(), 1);
    EXPECT_EQ(page->table->rowHeight(0), 40);
}

TEST_F(FinderResults, CellsShowCompactCombatPowerAndExactHexaFigures)
{
    struct Case
    {
        Json combat;
        const char* shown;
    };
    const Case combats[] = {{123456789, "1.2억"}, {100000000, "1억"}, {15000, "1.5만"}, {9999, "9,999"},
                            {Json(), "—"},        {"많음", "—"},      {150.0, "150"}};
    for (const Case& c : combats) {
        Json row = {{"닉네임", "n"}};
        if (!c.combat.is_null())
            row["전투력"] = c.combat;
        EXPECT_EQ(py_text(DetailedCharacterFinderModule::_result_values(row)[4]), c.shown) << c.combat.dump();
    }
    struct HexaCase
    {
        Json value;
        const char* shown;
    };
    const HexaCase hexas[] = {{0, "0"}, {1234567, "1,234,567"}, {Json(), ""}, {"", ""}};
    for (const HexaCase& c : hexas) {
        Json row = Json::object();
        if (!c.value.is_null())
            row["HEXA기운"] = c.value;
        const std::vector<Json> values = DetailedCharacterFinderModule::_result_values(row);
        ASSERT_EQ(values.size(), 16u);
        EXPECT_EQ(py_text(values[12]), c.shown) << c.value.dump();
    }
}

TEST_F(FinderResults, CombatCellTooltipCarriesNumberBasisWarningAndXenonNote)
{
    Json row = character("제논맨");
    row["직업"] = "제논";
    page->on_result(row);
    page->result_batcher->flush_all();
    const QStringList lines = tooltip(0, 4).split('\n');
    ASSERT_EQ(lines.size(), 4) << tooltip(0, 4).toStdString();
    EXPECT_EQ(lines[0], "123,456,789");
    EXPECT_EQ(lines[1], "조회 시점의 착용 장비 기준");
    EXPECT_EQ(lines[2].toStdString(), kelvarn::core::search_summary::COMBAT_WARNING);
    EXPECT_FALSE(lines[3].isEmpty());

    page->on_result(character("비숍맨"));
    page->result_batcher->flush_all();
    EXPECT_EQ(tooltip(1, 4).split('\n').size(), 3);
}

TEST_F(FinderResults, BetterSourceRewritesTheStoredRowInPlaceAndWorseChangesNothing)
{
    page->on_result(character("하나", "프리셋 2"));
    page->on_result(character("둘", "프리셋 1"));
    page->result_batcher->flush_all();
    const std::shared_ptr<Json> stored = page->results[0];
    ASSERT_EQ(page->statistics->model.row_count, 2);

    Json better = character("하나", "현재 장비");
    better["길드"] = "새길드";
    page->on_result(better);
    EXPECT_EQ(page->results[0].get(), stored.get());
    EXPECT_EQ((*stored)["길드"], "새길드");
    page->result_batcher->flush_all();
    EXPECT_EQ(page->table->rowCount(), 2);
    EXPECT_EQ(cell(0, 10), "새길드");
    EXPECT_EQ(page->statistics->model.row_count, 2);
    EXPECT_EQ(page->result_count_badge->text(), "2명");

    for (const char* source : {"프리셋 3", ""}) {
        Json worse = character("하나", source);
        worse["길드"] = "옛길드";
        page->on_result(worse);
        EXPECT_EQ(page->result_batcher->pending_count(), 0u) << source;
        EXPECT_EQ((*stored)["길드"], "새길드") << source;
    }
    EXPECT_EQ(page->results.size(), 2u);
}

TEST_F(FinderResults, CountersReadTheWholeListWithThousandsSeparators)
{
    for (int i = 0; i < 1234; ++i)
        page->on_result(Json{{"닉네임", "n" + std::to_string(i)}, {"월드", "루나"}});
    page->result_batcher->flush_all();
    EXPECT_EQ(page->metric_result->value->text(), "1,234");
    EXPECT_EQ(page->result_count_badge->text(), "1,234명");
    EXPECT_EQ(page->result_view->count->text(), "표시 1,234 / 전체 1,234");
}

TEST_F(FinderResults, NewItemNameRefreshesTheSortedSuggestionsAndKnownNamesDoNot)
{
    const int before = page->item_model->rowCount();
    Json row = character("하나");
    row["장비명"] = "가나다 검";
    page->on_result(row);
    EXPECT_EQ(page->item_model->rowCount(), before + 1);
    QStringList list = page->item_model->stringList();
    QStringList sorted = list;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
    EXPECT_EQ(list, sorted);
    EXPECT_EQ(page->item_name->accessibleDescription().toStdString(),
              "장비 자동완성 데이터 " + std::to_string(before + 1) + "개");

    page->item_model->setStringList({"표시"});
    Json again = character("둘");
    again["장비명"] = "가나다 검";
    page->on_result(again);
    page->on_result(Json{{"닉네임", "셋"}});
    EXPECT_EQ(page->item_model->stringList(), QStringList({"표시"}));
}

TEST_F(FinderResults, NewSoulValuesStartTheRefreshTimerOnceWithoutRestartingIt)
{
    page->on_result(character("없음"));
    EXPECT_FALSE(page->soul_catalog_timer->isActive());

    Json row = character("하나");
    row["소울"] = "위대한 테스트의 소울";
    page->on_result(row);
    ASSERT_TRUE(page->soul_catalog_timer->isActive());
    const int timer_id = page->soul_catalog_timer->timerId();
    Json other = character("둘");
    other["소울옵션"] = "공격력 +18";
    page->on_result(other);
    EXPECT_EQ(page->soul_catalog_timer->timerId(), timer_id); // a restart would give a new id
}

TEST_F(FinderResults, DamagedRowShapesAreShownWithoutACrash)
{
    const Json rows[] = {Json::object(), Json{{"닉네임", nullptr}, {"레벨", "2백"}, {"전투력", Json::object()}},
                         Json{{"닉네임", "맵"}, {"HEXA기운", Json::array({1})}, {"HEXA조각", 1.5}},
                         Json::array({1, 2})};
    for (const Json& row : rows)
        page->on_result(row);
    page->result_batcher->flush_all();
    EXPECT_EQ(page->table->rowCount(), int(page->results.size()));
}

} // namespace
