#pragma once
// The detail dialog's tabs on a low or scaled screen, each with the most it shows: a searched row of
// every column, ten events of the longest kinds, the current look and its changes. No list scrolls as a
// strip inside a body that scrolls, every card and row can be brought whole into view, and no line is
// drawn cut at the edge of a box as a tab opens. Shared by the offscreen test of scaled screens and the
// Windows test at 150 % and 200 % display scaling.

// Before any Qt header: the fixtures name a variable `slots`, which Qt defines as a word of its own.
#include "ui/dialog_fit_support.h"

#include <cstdio>
#include <string>
#include <vector>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "ui/equipment_detail_tabs_support.h"
#include "ui/whole_text_support.h"

namespace kelvarn::testing::detail_fit {

using whole_text::rect_text;

// A finder's row as the search leaves it, every column filled where a real one can be.
inline Json searched_row()
{
    return Json{{"닉네임", "단풍"},
                {"월드", "스카니아"},
                {"레벨", 285},
                {"직업", "히어로"},
                {"길드", ""},
                {"_ocid", "ocid-1"},
                {"조회기준", "현재"},
                {"전투력", 187654321},
                {"API전투력", 187654321},
                {"전투력기준", "API 실제 전투력"},
                {"데이터상태", "전투력 미조회 · 필수 데이터 정상"},
                {"스타포스", 305},
                {"아케인포스", 1350},
                {"어센틱포스", 660},
                {"유니온", 9120},
                {"아티팩트", 52},
                {"생성일", "2021-06-10T00:00+09:00"},
                {"해방", "제네시스 해방"},
                {"HEXA", "HEXA 스킬 6개 · 스탯 2개"},
                {"HEXA기운", 4210},
                {"HEXA조각", 12345},
                {"HEXA조각범위", "12,000~12,700"},
                {"장비명", "아케인셰이드 투핸드소드"},
                {"장비부위", "무기"},
                {"장비스타포스", 22},
                {"가위횟수", 5},
                {"업그레이드횟수", 9},
                {"복구가능횟수", 0},
                {"익셉셔널횟수", 1},
                {"소울잠재등급", "레전드리"},
                {"소울잠재1", "보스 몬스터 공격 시 데미지 : +40%"},
                {"소울잠재2", "몬스터 방어율 무시 : +30%"},
                {"소울잠재3", "공격력 : +12%"},
                {"소울", "위대한 카링의 소울"},
                {"소울옵션", "보스 몬스터 공격 시 데미지 +7%"},
                {"장비출처", "현재 장비"}};
}

// Ten events of every kind with the longest texts the timeline gives: names of twelve characters, a
// detail of a day missing, and levels held before the history ("이전" in the chip).
inline Json longest_events()
{
    const std::string gap = "2025-01-03 이후 다음 공개 기록에서 관측 · 중간 기록 누락";
    return Json::array({
        event("nickname", "2025-03-01", "가나다라마바사아자차카타 → 타카차자아사바마라다나가", gap),
        event("guild", "2025-02-20", "새벽정원의긴길드이름 → 은하수다방의긴길드이름", gap),
        event("world", "2025-02-11", "스카니아 → 크로아 월드 이동", "일별 공개 기록 기준"),
        event("gender", "2025-02-02", "남 → 여", gap),
        event("level", "2025-01-30", "Lv.285"),
        event("level", "2025-01-12", "Lv.284"),
        event("level", "2024-12-24", "Lv.283"),
        event("guild", "2024-12-01", "달빛공방 길드 탈퇴", gap),
        event("level", "2024-11-02", "Lv.282"),
        event("level", "2023-12-21 이전", "Lv.281"),
    });
}

// A dialog over a window with the fake Open API and scripted history workers, whose answers the test
// gives.
class LoadedDetail : public dialog_fit::DialogsOverAWindow
{
public:
    void SetUp() override
    {
        DialogsOverAWindow::SetUp();
        ed::EquipmentDetailDialog::_history_sessions.clear();
        ed::EquipmentDetailDialog::make_timeline_thread = [this](ed::EquipmentDetailDialog* d, std::int64_t target) {
            auto* worker = new ScriptedTimeline(d->nickname, d->app_dir, target, d);
            timelines.push_back(worker);
            return worker;
        };
        ed::EquipmentDetailDialog::make_outfit_thread = [this](ed::EquipmentDetailDialog* d,
                                                               core::equipment_engine::Day start,
                                                               core::equipment_engine::Day end, std::int64_t target) {
            auto* worker = new ScriptedOutfit(d->nickname, d->app_dir, start, end, target, d);
            outfits.push_back(worker);
            return worker;
        };
    }
    void TearDown() override
    {
        close_all();
        for (const auto& worker : timelines)
            if (worker != nullptr)
                worker->end();
        for (const auto& worker : outfits)
            if (worker != nullptr)
                worker->end();
        ed::EquipmentDetailDialog::make_timeline_thread = nullptr;
        ed::EquipmentDetailDialog::make_outfit_thread = nullptr;
        ed::EquipmentDetailDialog::_history_sessions.clear();
        DialogsOverAWindow::TearDown();
    }

    // The detail dialog of the searched row, its profile loaded.
    ed::EquipmentDetailDialog* open_loaded() { return open_detail(searched_row()); }

    // Shows `tab` with what it loads, once laid out: the timeline's ten events, the current look and
    // five changes.
    void show_tab(ed::EquipmentDetailDialog* d, int tab)
    {
        d->tabs->setCurrentIndex(tab);
        dialog_fit::settle();
        if (tab == 2 && !timelines.empty() && timelines.back() != nullptr)
            emit timelines.back()->ready(timeline_payload(longest_events(), 6));
        if (tab == 3 && !outfits.empty() && outfits.back() != nullptr)
            emit outfits.back()->ready(outfit_payload(outfit_rows(5)));
        // The cards come in a batch and lay the tab out anew over a few passes.
        for (int i = 0; i < 10; ++i)
            dialog_fit::settle();
    }

    std::vector<QPointer<ScriptedTimeline>> timelines;
    std::vector<QPointer<ScriptedOutfit>> outfits;
};

// What a tab holds that a player reads one by one: the timeline's cards, the outfit cards, the searched
// row's lines and the guide's text.
inline std::vector<QWidget*> items_of(ed::EquipmentDetailDialog* d, int tab)
{
    std::vector<QWidget*> items;
    QWidget* page = d->tabs->widget(tab);
    if (tab == 2)
        for (QFrame* card : d->timeline_host->findChildren<QFrame*>(QStringLiteral("historyCard")))
            items.push_back(card);
    if (tab == 3)
        for (const auto& [key, card] : d->_outfit_cards)
            items.push_back(card);
    std::vector<QWidget*> shown;
    for (QWidget* item : items)
        if (item->isVisible())
            shown.push_back(item);
    return shown;
}

// `tab` as it opens and as the player scrolls through it: no box scrolls inside another that scrolls,
// no line or row is cut at an edge, and each card and each row of the searched row comes whole into
// view, the frame of the tab around it.
inline void expect_tab_whole(LoadedDetail& t, ed::EquipmentDetailDialog* d, int tab)
{
    t.show_tab(d, tab);
    const std::string name = d->tabs->tabText(tab).toStdString();
    QWidget* page = d->tabs->widget(tab);
    std::printf("%s: dialog %dx%d, tab %s, page %dx%d\n", name.c_str(), d->width(), d->height(),
                rect_text(whole_text::global_rect(d->tabs)).c_str(), page->width(), page->height());
    for (const QAbstractScrollArea* area : d->findChildren<QAbstractScrollArea*>())
        if (area->isVisible() && qobject_cast<const QAbstractItemView*>(area) == nullptr)
            std::printf("  %s at %s\n", whole_text::area_text(area).c_str(),
                        rect_text(whole_text::global_rect(area->viewport())).c_str());
    const std::vector<std::string> nested = whole_text::nested_strips(d);
    EXPECT_TRUE(nested.empty()) << name << ": " << whole_text::joined(nested);
    const std::vector<std::string> cuts = whole_text::cut_texts(page);
    EXPECT_TRUE(cuts.empty()) << name << " as it opens: " << whole_text::joined(cuts);

    const std::vector<QWidget*> items = items_of(d, tab);
    if (tab == 2 || tab == 3)
        EXPECT_GE(items.size(), 6u) << name << ": the cards are not shown";
    for (QWidget* item : items) {
        const QRect part = item->rect();
        const bool whole = dialog_fit::reachable(item, part);
        EXPECT_TRUE(whole) << name << ": the card at " << rect_text(whole_text::global_rect(item))
                           << " cannot be brought whole into view";
        if (whole) {
            const std::vector<std::string> scrolled = whole_text::cut_texts(page);
            EXPECT_TRUE(scrolled.empty()) << name << " scrolled to " << rect_text(whole_text::global_rect(item)) << ": "
                                          << whole_text::joined(scrolled);
        }
    }
    // A text taller than the view is read line by line, and ends short of a scroll bar beside it.
    for (QLabel* text : page->findChildren<QLabel*>(QStringLiteral("helpText"))) {
        for (QWidget* up = text->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up); area != nullptr) {
                if (area->verticalScrollBar()->isVisible()) {
                    const int right = text->mapTo(area->viewport(), QPoint(whole_text::ink_right(text), 0)).x();
                    EXPECT_LE(right, area->viewport()->width() - 4)
                        << name << ": the guide's lines run to " << right << " of a view " << area->viewport()->width()
                        << " wide, into its scroll bar";
                }
                break;
            }
        const Bands lines = painted_lines(text);
        EXPECT_GE(lines.size(), 10u) << name << ": the guide is not shown";
        for (const auto& [top, bottom] : lines)
            EXPECT_TRUE(dialog_fit::reachable(text, QRect(0, top, text->width(), bottom - top)))
                << name << ": the guide's line at " << top << " of " << text->height() << " cannot be read whole";
    }
    for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
        ASSERT_GE(table->rowCount(), 20) << name << ": the searched row shows too few lines";
        for (int row = 0; row < table->rowCount(); ++row) {
            table->scrollTo(table->model()->index(row, 0));
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            const QRect line(0, cell.top(), table->viewport()->width(), cell.height());
            EXPECT_TRUE(dialog_fit::reachable(table->viewport(), line))
                << name << ": row " << row << " " << table->item(row, 0)->text().toStdString() << " at "
                << rect_text(line) << " of a view " << table->viewport()->height() << " high";
        }
        const std::vector<std::string> scrolled = whole_text::cut_rows(table);
        EXPECT_TRUE(scrolled.empty()) << name << ": " << whole_text::joined(scrolled);
    }
    const std::vector<std::string> nested_after = whole_text::nested_strips(d);
    EXPECT_TRUE(nested_after.empty()) << name << " scrolled: " << whole_text::joined(nested_after);
}

// Every tab of the dialog of the searched row, the profile's first.
inline void expect_every_tab_whole(LoadedDetail& t)
{
    ed::EquipmentDetailDialog* d = t.open_loaded();
    ASSERT_NE(d, nullptr);
    for (int tab = 0; tab < d->tabs->count(); ++tab) {
        SCOPED_TRACE(d->tabs->tabText(tab).toStdString());
        expect_tab_whole(t, d, tab);
    }
}

} // namespace kelvarn::testing::detail_fit
