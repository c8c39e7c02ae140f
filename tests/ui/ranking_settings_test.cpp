/*
 * Tests the controls that set how many ranking pages are collected, and the popup that can hold
 * them. RankingLimits is the shared state: the building functions store the control pointers in
 * it, and ranking_config and reset_ranking_settings are then called with the same object. One
 * fixture lays the controls directly in an owner page, the other leaves them to ranking_header,
 * which makes a button row and a popup. The placement of the popup is also tested as plain
 * arithmetic on points and rectangles, without widgets.
 */
#include "kelvarn/ui/ranking_settings.h"

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "support/qt_app.h"

namespace {

namespace rs = kelvarn::ui::ranking_settings;

// An owner page with the controls in a layout of its own, as a page that builds them directly would.
class RankingControls : public ::testing::Test
{
protected:
    RankingControls()
    {
        // The application object has to exist before a QWidget is constructed, so the owner is
        // made here in the body and not in a member initializer.
        kelvarn::testing::ensure_qt_app();
        owner = std::make_unique<QWidget>();
        body = new QVBoxLayout(owner.get());
        rs::add_ranking_settings(owner.get(), limits, body);
    }

    std::string config() const { return kelvarn::json::dumps_compact(rs::ranking_config(owner.get(), limits)); }

    std::unique_ptr<QWidget> owner;
    QVBoxLayout* body = nullptr;
    rs::RankingLimits limits;
};

TEST_F(RankingControls, FreshControlsGiveTheDefaultConfiguration)
{
    // max_pages carries the value of rank_limit and rank_max_pages that of rank_ceiling, which is
    // easy to swap. The compact text is compared as a whole, so key order and spacing count too.
    EXPECT_EQ(config(), R"({"max_pages":300,"rank_auto_expand":true,"rank_max_pages":3000})");
    EXPECT_TRUE(limits.rank_ceiling->isEnabled());
    EXPECT_EQ(limits.ranking_popup, nullptr);
    EXPECT_EQ(limits.ranking_button, nullptr);
}

TEST_F(RankingControls, SpinBoxesAndCheckBox)
{
    struct Case
    {
        QSpinBox* spin;
        int minimum, maximum, value;
        const char* tip;
    };
    const Case cases[] = {
        {limits.rank_limit, 1, 5000, 300, "월드 유형별 랭킹 수집 한도입니다. 자동 확대를 끄면 이 페이지에서 멈춥니다."},
        {limits.rank_ceiling, 300, 5000, 3000,
         "자동 확대의 최대 페이지입니다. 최저 레벨 도달 또는 빈 페이지에서 먼저 멈춥니다. 최대 한도 도달 시 "
         "수집 범위 경고를 표시합니다."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spin->minimum(), c.minimum);
        EXPECT_EQ(c.spin->maximum(), c.maximum);
        EXPECT_EQ(c.spin->value(), c.value);
        EXPECT_EQ(c.spin->suffix(), QStringLiteral(" 페이지"));
        // The text of a spin box includes its suffix, and no thousands separator is expected: 3000
        // reads "3000 페이지".
        EXPECT_EQ(c.spin->text(), QString::number(c.value) + QStringLiteral(" 페이지"));
        EXPECT_EQ(c.spin->minimumWidth(), 0);
        EXPECT_EQ(c.spin->toolTip(), QString::fromUtf8(c.tip));
    }
    EXPECT_EQ(limits.rank_auto_expand->text(), QStringLiteral("한도 도달 시 자동 확대"));
    EXPECT_TRUE(limits.rank_auto_expand->isChecked());
    EXPECT_TRUE(limits.rank_auto_expand->toolTip().isEmpty());
}

TEST_F(RankingControls, GridHoldsTheLabelAboveTheCheckBox)
{
    ASSERT_EQ(body->count(), 1);
    QWidget* box = body->itemAt(0)->widget();
    ASSERT_NE(box, nullptr);
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins(0, 3, 0, 0));
    EXPECT_EQ(grid->horizontalSpacing(), 8);
    EXPECT_EQ(grid->verticalSpacing(), 5);
    ASSERT_EQ(grid->count(), 4);
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("초기 수집 한도"));
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), limits.rank_limit);
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget(), limits.rank_auto_expand);
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), limits.rank_ceiling);
}

TEST_F(RankingControls, CeilingMinimumFollowsTheFirstLimit)
{
    // Raising the first limit raises the ceiling's minimum with it. QSpinBox pulls its value up to
    // a new minimum, so the ceiling goes from 3000 to 4000 without being set itself.
    limits.rank_limit->setValue(4000);
    EXPECT_EQ(limits.rank_ceiling->value(), 4000);
    EXPECT_EQ(limits.rank_ceiling->minimum(), 4000);
    EXPECT_EQ(config(), R"({"max_pages":4000,"rank_auto_expand":true,"rank_max_pages":4000})");

    // Lowering works differently: the minimum drops to 100, but a lower minimum moves no value, so
    // the ceiling stays at 4000 until it is set.
    limits.rank_limit->setValue(100);
    EXPECT_EQ(limits.rank_ceiling->value(), 4000);
    EXPECT_EQ(limits.rank_ceiling->minimum(), 100);
    limits.rank_ceiling->setValue(100); // below the initial minimum of 300
    EXPECT_EQ(config(), R"({"max_pages":100,"rank_auto_expand":true,"rank_max_pages":100})");
}

TEST_F(RankingControls, ExtensionOffDisablesTheCeilingButStillReportsIt)
{
    // A value other than the default 3000 shows that switching the extension off disables the
    // ceiling without resetting it, and that the configuration still carries it.
    limits.rank_ceiling->setValue(4200);
    limits.rank_auto_expand->setChecked(false);
    EXPECT_FALSE(limits.rank_ceiling->isEnabled());
    EXPECT_EQ(limits.rank_ceiling->value(), 4200);
    EXPECT_EQ(config(), R"({"max_pages":300,"rank_auto_expand":false,"rank_max_pages":4200})");
    limits.rank_auto_expand->setChecked(true);
    EXPECT_TRUE(limits.rank_ceiling->isEnabled());
}

TEST_F(RankingControls, ResetFromHighLimitsAndExtensionOff)
{
    // This start makes the order inside the reset matter. With the ceiling's minimum at 4500,
    // setting the ceiling to 3000 first would be clamped to 4500 and stay there. The first limit
    // has to return to 300 before the ceiling can take 3000.
    limits.rank_limit->setValue(4500);
    limits.rank_ceiling->setValue(5000);
    limits.rank_auto_expand->setChecked(false);
    ASSERT_EQ(limits.rank_ceiling->minimum(), 4500);

    rs::reset_ranking_settings(owner.get(), limits);
    EXPECT_EQ(config(), R"({"max_pages":300,"rank_auto_expand":true,"rank_max_pages":3000})");
    EXPECT_TRUE(limits.rank_ceiling->isEnabled());
    EXPECT_EQ(limits.rank_ceiling->minimum(), 300);
}

TEST_F(RankingControls, SecondCallReplacesTheControls)
{
    QSpinBox* first_limit = limits.rank_limit;
    QSpinBox* first_ceiling = limits.rank_ceiling;
    // Moves the old pair off its defaults, so that a configuration read from the old controls
    // would show 1000 instead of 300.
    first_limit->setValue(1000);
    rs::add_ranking_settings(owner.get(), limits, body);
    EXPECT_NE(limits.rank_limit, first_limit);
    EXPECT_NE(limits.rank_ceiling, first_ceiling);
    EXPECT_EQ(config(), R"({"max_pages":300,"rank_auto_expand":true,"rank_max_pages":3000})");
    // The new controls are linked to each other, not to the old ones.
    limits.rank_limit->setValue(3500);
    EXPECT_EQ(limits.rank_ceiling->value(), 3500);
    // Reads an old widget, so the second call must not have destroyed it on the spot. A link from
    // the new limit to the old ceiling would have raised this value to 3500.
    EXPECT_EQ(first_ceiling->value(), 3000);
}

TEST(RankingPopupPosition, BelowTheButtonWithinTheArea)
{
    // Built from two corner points, the rectangle includes both, so right() is 1919, bottom() is
    // 1039 and the area measures 1920 by 1040.
    const QRect area(QPoint(0, 0), QPoint(1919, 1039));
    struct Case
    {
        QPoint button;
        QSize popup;
        QPoint expected;
    };
    // The wanted place is the button's x, and its y plus the height 30 plus a gap of 4. The
    // largest x is 1919 - 300 + 1 = 1620 and the largest y is 1039 - 120 + 1 = 920. In the second
    // case 1000 + 34 = 1034 is cut to 920. For the popup 2000 wide the right bound gives 1919 -
    // 2000 + 1 = -80, which beats the left bound 0.
    const Case cases[] = {
        {{1800, 500}, {300, 120}, {1620, 534}}, // pushed left: the right edge stays in the area
        {{100, 1000}, {300, 120}, {100, 920}},  // pulled up over the button
        {{100, 200}, {300, 120}, {100, 234}},   // fits as it is
        {{-50, 200}, {300, 120}, {0, 234}},     // pushed right onto the area's left edge
        {{10, -500}, {300, 120}, {10, -466}},   // no bound at the top
        {{100, 200}, {2000, 120}, {-80, 234}},  // wider than the area: the right bound wins
        {{1620, 916}, {300, 120}, {1620, 920}}, // exactly at the last column and row
    };
    for (const Case& c : cases)
        EXPECT_EQ(rs::popup_position(c.button, 30, c.popup, area), c.expected) << c.button.x() << "," << c.button.y();

    // Here the area spans x 1920 to 3199 and y 40 to 1023, so the bounds must come from its edges
    // and not from its size alone: 3199 - 300 + 1 = 2900 and 1023 - 120 + 1 = 904.
    const QRect offset(QPoint(1920, 40), QSize(1280, 984)); // a second screen below a top bar
    EXPECT_EQ(rs::popup_position({1800, 10}, 30, {300, 120}, offset), QPoint(1920, 44));
    EXPECT_EQ(rs::popup_position({3100, 980}, 30, {300, 120}, offset), QPoint(2900, 904));
}

class RankingHeader : public ::testing::Test
{
protected:
    RankingHeader()
    {
        kelvarn::testing::ensure_qt_app();
        owner = std::make_unique<QWidget>();
        // Made without a parent. Once ranking_header puts it into the row's layout, the row
        // becomes its parent and deletes it.
        reset = new QPushButton(QStringLiteral("조건 초기화"));
    }

    std::unique_ptr<QWidget> owner;
    QPushButton* reset = nullptr;
    rs::RankingLimits limits;
};

TEST_F(RankingHeader, RowAndPopupWithTheThreeControls)
{
    std::unique_ptr<QWidget> row(rs::ranking_header(owner.get(), limits, reset));
    ASSERT_NE(limits.ranking_popup, nullptr);
    ASSERT_NE(limits.ranking_button, nullptr);

    auto* line = qobject_cast<QHBoxLayout*>(row->layout());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(line->spacing(), 8);
    ASSERT_EQ(line->count(), 2); // no stretch
    EXPECT_EQ(line->itemAt(0)->widget(), limits.ranking_button);
    EXPECT_EQ(line->itemAt(1)->widget(), reset);
    EXPECT_EQ(limits.ranking_button->text(), QStringLiteral("수집 한도"));
    EXPECT_EQ(limits.ranking_button->objectName(), QStringLiteral("ghostButton"));
    EXPECT_EQ(limits.ranking_button->accessibleName(), QStringLiteral("수집 한도 설정"));
    EXPECT_EQ(limits.ranking_button->toolTip(), QStringLiteral("랭킹 조회 범위와 검색 시간을 조절합니다."));

    QDialog* popup = limits.ranking_popup;
    EXPECT_EQ(popup->parentWidget(), owner.get());
    EXPECT_EQ(popup->objectName(), QStringLiteral("rankingPopup"));
    // Window types share bits: Qt::Tool contains those of Qt::Popup, so testFlag would accept a
    // tool window as well. Comparing the masked type settles it.
    EXPECT_EQ(popup->windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(popup->styleSheet(),
              QStringLiteral("QDialog#rankingPopup{background:#0b1c31;border:1px solid #31577e;border-radius:8px;} "
                             "QLabel,QCheckBox{color:#d8e9ff;background:transparent;}"));
    ASSERT_NE(popup->layout(), nullptr);
    EXPECT_EQ(popup->layout()->contentsMargins(), QMargins(14, 12, 14, 12));
    // The casts give the list one element type. window() stops at the nearest ancestor that is a
    // window, which is the popup even though the popup's parent is the owner.
    for (QWidget* control : {static_cast<QWidget*>(limits.rank_limit), static_cast<QWidget*>(limits.rank_auto_expand),
                             static_cast<QWidget*>(limits.rank_ceiling)}) {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->window(), popup); // outside the owner's page, so form capture leaves them out
    }
    EXPECT_EQ(kelvarn::json::dumps_compact(rs::ranking_config(owner.get(), limits)),
              R"({"max_pages":300,"rank_auto_expand":true,"rank_max_pages":3000})");
}

TEST_F(RankingHeader, SingleLimitHoldsTheLabelAndThatWidgetOnly)
{
    // Given a widget of the caller's, ranking_header is expected to put that one into the popup
    // and leave the three control pointers null, so code using them has to allow for this mode.
    auto* pages = new QSpinBox;
    pages->setRange(1, 1000);
    std::unique_ptr<QWidget> row(rs::ranking_header(owner.get(), limits, reset, pages));
    ASSERT_NE(limits.ranking_popup, nullptr);
    ASSERT_NE(limits.ranking_button, nullptr);
    EXPECT_EQ(limits.rank_limit, nullptr);
    EXPECT_EQ(limits.rank_auto_expand, nullptr);
    EXPECT_EQ(limits.rank_ceiling, nullptr);

    QLayout* body = limits.ranking_popup->layout();
    ASSERT_EQ(body->count(), 1);
    // The popup's first item is a nested layout and not a wrapping widget, so it is fetched with
    // layout().
    auto* single = qobject_cast<QHBoxLayout*>(body->itemAt(0)->layout());
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->count(), 2);
    auto* label = qobject_cast<QLabel*>(single->itemAt(0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("수집 한도"));
    EXPECT_EQ(single->itemAt(1)->widget(), pages);
    EXPECT_EQ(limits.ranking_popup->findChildren<QLabel*>().size(), 1);
    EXPECT_TRUE(limits.ranking_popup->findChildren<QCheckBox*>().isEmpty());
    EXPECT_EQ(limits.ranking_popup->findChildren<QSpinBox*>(), QList<QSpinBox*>{pages});
}

TEST_F(RankingHeader, ClickOpensTheSamePopupUnderTheButtonEachTime)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto* layout = new QVBoxLayout(owner.get());
    layout->addWidget(rs::ranking_header(owner.get(), limits, reset));
    layout->addStretch(1);
    owner->setGeometry(area.left() + 40, area.top() + 60, 400, 300);
    owner->show();

    QDialog* popup = limits.ranking_popup;
    QPushButton* button = limits.ranking_button;
    button->click();
    ASSERT_TRUE(popup->isVisible());
    // The same gap of 4 below the button as in the position test, here in global coordinates of a
    // shown window. No clamping is expected this far from the screen edges.
    const QPoint below = button->mapToGlobal(QPoint(0, button->height() + 4));
    EXPECT_EQ(popup->pos(), below);

    // A changed value serves as a marker: if the second click built a new popup, the limit would
    // be back at 300. Hiding the popup makes the later visibility check depend on that click.
    limits.rank_limit->setValue(1234);
    popup->hide();
    // Moved near the right edge, the popup is pushed left to stay on the screen.
    owner->move(area.right() - 100, area.top() + 60);
    // Lets the move of the window be handled before the button's global position is used again.
    QCoreApplication::processEvents();
    button->click();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->geometry().right(), area.right());
    EXPECT_EQ(popup->y(), button->mapToGlobal(QPoint(0, button->height() + 4)).y());
    EXPECT_EQ(owner->findChildren<QDialog*>().size(), 1);
    EXPECT_EQ(limits.rank_limit->value(), 1234);
    popup->hide();
}

} // namespace
