// Long names from the API in the outfit finder's preview panel and the union detail card: the panel
// and the card keep their usual width, and a cut name shows all of itself as the tool tip.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolTip>

#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/union_ui/union_detail.h"
#include "ui/coordi_picker_support.h"
#include "ui/long_text_support.h"
#include "support/host.h"

namespace {

using kelvarn::testing::long_text::Case;
using kelvarn::testing::long_text::long_runs;
using kelvarn::testing::long_text::tip_of;

using kelvarn::Json;
using kelvarn::test::outfit_item;
using kelvarn::ui::coordi_module::CoordiModule;
namespace uu = kelvarn::ui::union_ui;

// Builds a search result with one item. The character name is also the match source and the
// configuration label, and the item name is repeated in the outfit text, so one long text reaches
// several labels of the panel at once.
Json result_row(const std::string& name, const std::string& item)
{
    // The inner braces make one object and the outer list an array around it; the same array
    // serves as the items, the matched items and the items of the configuration.
    const Json items = Json::array({{{"name", item}, {"part", "모자"}}});
    return Json{{"character_name", name},
                {"world_name", "스카니아"},
                {"level", 285},
                {"class_name", "비숍"},
                {"match_sources", Json::array({name})},
                {"match_source", name},
                {"item_count", 1},
                {"look_mode", "0"},
                {"outfit_full", "모자:" + item},
                {"character_image_url", ""},
                {"query_date", "2026-09-15"},
                {"items", items},
                {"matched_configurations", Json::array({{{"label", name}, {"is_current", true}, {"items", items}}})},
                {"matched_items", items}};
}

class ToolPages : public kelvarn::test::PickerEnv
{
protected:
    void SetUp() override
    {
        PickerEnv::SetUp();
        // Set before a test body builds its page and removed again in TearDown, so that later
        // tests do not inherit it.
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "test-key-long-names");
    }
    void TearDown() override
    {
        // The tool tip belongs to the application and not to a page, so one left open would carry
        // over into the next test.
        QToolTip::hideText();
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        PickerEnv::TearDown();
    }
};

TEST_F(ToolPages, OutfitPreviewPanelKeepsItsWidth)
{
    // A page with short names gives the usual width to measure against. Selecting the row is what
    // fills the preview panel.
    CoordiModule ordinary;
    ordinary.add_result(result_row("사용중캐릭", "설아 모자"));
    ordinary.table->setCurrentCell(0, 0);
    const int ordinary_min = ordinary.preview_host->minimumSizeHint().width();
    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        CoordiModule page;
        page.add_result(result_row(c.text.toStdString(), c.text.toStdString()));
        page.table->setCurrentCell(0, 0);
        // The limit is 40 pixels plus 40 average characters, so 320 pixels at an average width of
        // 7. The ordinary width replaces it when that is larger, so a wide font does not fail the
        // test by itself.
        const int chars = page.preview_host->fontMetrics().averageCharWidth();
        EXPECT_LE(page.preview_host->minimumSizeHint().width(), std::max(ordinary_min, 40 + 20 * 2 * chars));

        // The label checks need real widths, so the page is shown and its events are run before
        // them.
        page.resize(1100, 800);
        page.show();
        kelvarn::test::drain();
        int named = 0;
        for (QLabel* label : page.preview_host->findChildren<QLabel*>()) {
            if (!label->text().contains(c.text))
                continue;
            ++named;
            // One-line names tip the whole text; wrapped lines show it all on more lines when narrower.
            if (label->wordWrap())
                EXPECT_GT(label->heightForWidth(200), label->heightForWidth(400)) << label->text().size();
            else
                EXPECT_EQ(tip_of(label), label->text());
        }
        // Without this count the loop would also pass if no label held the name.
        EXPECT_GE(named, 3); // the name line, the match line, the item line
        page.hide();
    }
}

TEST_F(ToolPages, UnionDetailCardKeepsItsSizeAndTipsTheWholeSummary)
{
    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        const std::string run = c.text.toStdString();
        // The long run goes into both records, so the summary holds it whichever one a name is
        // taken from.
        uu::DetailCard card(Json{{"name", run}, {"row", 1}}, Json{{"class", run}, {"level", 285}, {"name", run}}, {},
                            {});
        EXPECT_EQ(card.size(), QSize(uu::DetailCard::CARD_W, uu::DetailCard::CARD_H));
        // The label keeps the full text, and a cut is only in what is drawn.
        EXPECT_TRUE(card.summary->text().contains(c.text));
        // The strip beside the badge is 296 pixels wide, 20 of them its margins.
        EXPECT_LE(card.summary->minimumSizeHint().width(), 276);
        // The minimum hint was checked before showing, as a layout does not go below it and a long
        // one would push the strip wider. Once shown, the width the layout really gave is held to
        // the same 276 pixels.
        card.show();
        kelvarn::test::drain();
        EXPECT_LE(card.summary->width(), 276);
        // The tip is compared with the label's whole text, not just with the long name in it.
        EXPECT_EQ(tip_of(card.summary), card.summary->text());
        card.hide();
    }
}

} // namespace
