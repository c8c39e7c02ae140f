// Long event texts from the API in the timeline tab: the cards and the tab keep their usual width, and
// a cut text shows all of itself as the tool tip.
#include <algorithm>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "ui/equipment_detail_tabs_support.h"
#include "ui/long_text_support.h"

namespace kelvarn::testing {
namespace {

using kelvarn::testing::long_text::Case;
using kelvarn::testing::long_text::long_runs;
using kelvarn::testing::long_text::tip_of;

// Sends very long runs of text into the timeline tab, through a scripted worker's result and
// through a direct failure call, and checks widths and tool tips. Both tests measure the ordinary
// widths first, so most limits are the larger of that baseline and a bound in average character
// widths. Tips are read while the dialog is shown, and TearDown hides the tool tip before the base
// closes the dialogs.
class TimelineLongText : public DetailTabsTest
{
protected:
    void TearDown() override
    {
        QToolTip::hideText();
        DetailTabsTest::TearDown();
    }
    static QWidget* first_card(EquipmentDetailDialog* d)
    {
        // The layout ends in a stretch, so it takes at least two items before item 0 can be a
        // widget.
        return d->timeline_layout->count() > 1 ? d->timeline_layout->itemAt(0)->widget() : nullptr;
    }
};

TEST_F(TimelineLongText, CardsAndTheTabKeepTheirWidthAndTipTheWholeText)
{
    auto* d = open();
    // Showing tab 2 starts the load, which is what puts a worker into `timelines`.
    d->tabs->setCurrentIndex(2);
    emit timelines.back()->ready(
        timeline_payload(Json::array({event("nickname", "2025-02-01", "새이름", "이전: 옛이름")})));
    QWidget* ordinary = first_card(d);
    ASSERT_NE(ordinary, nullptr);
    const int ordinary_min = ordinary->minimumSizeHint().width();
    const int ordinary_hint = ordinary->sizeHint().width();
    const int page_min = d->tabs->widget(2)->minimumSizeHint().width();

    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        const std::string run = c.text.toStdString();
        emit timelines.back()->ready(timeline_payload(Json::array({event("nickname", run, run, run)})));
        QWidget* card = first_card(d);
        ASSERT_NE(card, nullptr);
        auto* title = card->findChild<QLabel*>(QStringLiteral("historyTitle"));
        auto* detail = card->findChild<QLabel*>(QStringLiteral("historyDetail"));
        auto* date = card->findChild<QLabel*>(QStringLiteral("historyDate"));
        ASSERT_TRUE(title != nullptr && detail != nullptr && date != nullptr);
        // With an average character of 7 pixels the hint may reach 105 + 48 + 80 * 7 = 713 and the
        // minimum 105 + 48 + 20 * 7 = 293, unless the ordinary card is already wider.
        const int chars = title->fontMetrics().averageCharWidth();
        // The date and the badge column beside at most 80 (20 at the narrowest) characters of the title.
        EXPECT_LE(card->sizeHint().width(), std::max(ordinary_hint, 105 + 48 + 80 * chars));
        EXPECT_LE(card->minimumSizeHint().width(), std::max(ordinary_min, 105 + 48 + 20 * chars));
        EXPECT_LE(d->tabs->widget(2)->minimumSizeHint().width(), std::max(page_min, 105 + 96 + 20 * chars));
        EXPECT_EQ(date->width(), 105);

        // What is cut depends on the laid-out width, so the labels need their real geometry before
        // their tips are read.
        d->show();
        settle();
        for (QLabel* label : {title, detail, date})
            EXPECT_EQ(tip_of(label), c.text) << label->objectName().toStdString();
        d->hide();
    }
}

TEST_F(TimelineLongText, AFailureWithALongRunWrapsInTheTabStatus)
{
    auto* d = open();
    d->tabs->setCurrentIndex(2);
    const int page_min = d->tabs->widget(2)->minimumSizeHint().width();
    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        // Calls the dialog's failure handler directly; the worker started by the tab plays no
        // part.
        d->_timeline_failed(c.text);
        EXPECT_EQ(d->timeline_status->text(), QStringLiteral("조회 실패: ") + c.text);
        const int chars = d->timeline_status->fontMetrics().averageCharWidth();
        EXPECT_LE(d->timeline_status->sizeHint().width(), 80 * chars);
        EXPECT_LE(d->tabs->widget(2)->minimumSizeHint().width(), std::max(page_min, 40 + 20 * chars));
        // Wrapped at any character: the narrower the tab, the more lines.
        EXPECT_GT(d->timeline_status->heightForWidth(300), d->timeline_status->heightForWidth(600));
    }
}

} // namespace
} // namespace kelvarn::testing
