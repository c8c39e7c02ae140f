/*
 * Checks how the equipment view sizes its cards, adapts to its window, and remembers selection,
 * scroll positions and session state. Geometry tests call `_sync_card_geometry` directly or let
 * its timer fire; window tests resize a shown view and pump events with `settle`. Rendering,
 * geometry and scroll restoring run partly on timers, so a test must settle before it reads a
 * position or switches view. Positions are kept per `ViewKey` inside one view, while `save_state`
 * copies them with the other choices into the static `_session_state`, from which a later view
 * with the same `_ocid` starts.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_profile/profile_internal.h"
#include "support/qt_app.h"
#include "ui/equipment_profile_support.h"

namespace {

namespace profile = kelvarn::ui::equipment_profile;
using kelvarn::Json;
using kelvarn::testing::items24;
using kelvarn::testing::profile_payload;
using kelvarn::testing::slot_item;
using profile::EquipmentCard;
using profile::EquipmentProfile;
using profile::ViewKey;

class Layout : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kelvarn::testing::ensure_qt_app(); }
    void SetUp() override { EquipmentProfile::_session_state.clear(); }
    void TearDown() override
    {
        // The state is static, so clearing it here as well keeps entries saved by these tests from
        // reaching views built by other fixtures.
        EquipmentProfile::_session_state.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// One round of events can start a timer or post an event that only the next round handles, such as
// a render followed by a geometry pass and a scroll restore. Several rounds let such a chain
// finish.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Leaves only a fixed pad in the card, so that it needs exactly `target` pixels at `width`.
void force_height(EquipmentCard* card, int width, int target)
{
    // Layouts skip hidden widgets, so afterwards the card needs only its fixed share, `base`.
    // Direct children are enough, since hiding a parent hides what is inside it. `target` must not
    // be below `base`, or the pad's height would be negative.
    for (QWidget* child : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    const int base = card->required_height(width);
    auto* pad = new QWidget(card);
    pad->setFixedHeight(target - base);
    card->layout()->addWidget(pad);
    // A failed ASSERT in a helper leaves only the helper, so the calling test would go on and
    // report its own mismatches too.
    ASSERT_EQ(card->required_height(width), target);
}

TEST(CardWidth, SharesTheViewportBetweenColumns)
{
    struct Case
    {
        int viewport, columns, width;
    };
    // The width is the viewport less 4 for the margins and 10 for each gap between columns,
    // divided by the columns and rounded down, but at least 80. For 741 and two columns: 741 - 4 -
    // 10 = 727, and 727 / 2 gives 363. For 60 and one column, 56 is raised to 80.
    const Case cases[] = {{500, 1, 496}, {741, 2, 363}, {60, 1, 80}, {0, 2, 80}, {764, 2, 375}};
    for (const Case& c : cases)
        EXPECT_EQ(profile::internal::card_width(c.viewport, 10, c.columns), c.width) << c.viewport << "/" << c.columns;
}

TEST_F(Layout, GeometryPassSizesCardsRowsAndHost)
{
    struct Case
    {
        const char* name;
        int columns;
        int viewport;
        std::vector<int> heights; // 0: that key has no card
        std::vector<int> rows;
        int host;
    };
    // A row is as high as its tallest card, and the host adds a 10 pixel gap between rows and 4
    // for its margins. Two columns with 200, 260 and 180 give rows of 260 and 180, so 260 + 10 +
    // 180 + 4 = 454. Without the second card the first row is 200 and the host 394.
    const Case cases[] = {
        {"two columns", 2, 741, {200, 260, 180}, {260, 180}, 454},
        {"one column", 1, 500, {300}, {300}, 304},
        {"a key without a card", 2, 741, {200, 0, 180}, {200, 180}, 394},
    };
    for (const Case& c : cases) {
        EquipmentProfile view(Json::object());
        Json items = Json::array();
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            items.push_back(slot_item("모자", "모자" + std::to_string(i)));
        // The column count has to be in place before `set_data`, because the pass in there puts
        // the cards into the grid.
        view._columns = c.columns;
        view.set_data(profile_payload(items));
        view.scroll->viewport()->resize(c.viewport, 400);
        // Cards are measured at the width the geometry pass will work out for this viewport.
        // Padding them for another width could give other heights, since text may wrap
        // differently.
        const int width = profile::internal::card_width(c.viewport, 10, c.columns);
        std::vector<EquipmentCard*> cards;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            EquipmentCard* card = view._cards.at(view._visible_keys[i]);
            if (c.heights[i] == 0) {
                // The key stays in `_visible_keys` while its card is gone from the map, so the
                // pass has to tolerate a visible key it cannot look up.
                view._cards.erase(view._visible_keys[i]);
                delete card; // as a dropped card is once its deletion runs
                card = nullptr;
            } else {
                force_height(card, width, c.heights[i]);
            }
            cards.push_back(card);
        }
        for (int r = 0; r < view.grid->rowCount(); ++r)
            view.grid->setRowMinimumHeight(r, 999); // left over from an earlier, longer grid

        view._sync_card_geometry();
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (c.heights[i] != 0) {
                EXPECT_EQ(cards[i]->minimumHeight(), c.heights[i]) << c.name << " card " << i;
            }
        }
        // Rows beyond the ones in use must go back to 0. A grid layout keeps the minimum height of
        // a row even when the row is empty, so the 999 set above would otherwise remain as blank
        // space.
        for (int r = 0; r < view.grid->rowCount(); ++r)
            EXPECT_EQ(view.grid->rowMinimumHeight(r), r < int(c.rows.size()) ? c.rows[std::size_t(r)] : 0)
                << c.name << " row " << r;
        EXPECT_EQ(view.host->minimumHeight(), c.host) << c.name;
    }
}

TEST_F(Layout, WithoutCardsTheHostKeepsOnlyItsMargins)
{
    EquipmentProfile view(Json::object());
    view.scroll->viewport()->resize(741, 400);
    view._sync_card_geometry(); // nothing rendered: an empty grid
    EXPECT_EQ(view.host->minimumHeight(), 4);

    view.set_data(profile_payload(items24()));
    view._sync_card_geometry();
    // Confirms that the rows really had large minimum heights; without that, the zero checks below
    // would prove nothing.
    ASSERT_GT(view.host->minimumHeight(), 1000);
    view.filter->setText(QStringLiteral("없는 장비"));
    view.render();
    view._sync_card_geometry();
    for (int r = 0; r < view.grid->rowCount(); ++r)
        EXPECT_EQ(view.grid->rowMinimumHeight(r), 0) << r;
    // The grid's minimum-size constraint adds what its notice needs to the margins.
    EXPECT_EQ(view.host->minimumHeight(), 4 + view.empty->minimumSizeHint().height());
}

TEST_F(Layout, ACollapsedCardLowersItsRowOnTheNextPass)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(Json::array({kelvarn::testing::slot_item("모자", "모자A")})));
    view.scroll->viewport()->resize(500, 400);
    EquipmentCard* card = view._cards.at(view._visible_keys[0]);
    card->expand->setChecked(true);
    view._sync_card_geometry();
    // The open height is only a reference. The second pass must measure the card afresh and not
    // treat the minimum height set by the first as a lower bound.
    const int open = view.grid->rowMinimumHeight(0);
    card->expand->setChecked(false);
    view._sync_card_geometry();
    EXPECT_LT(view.grid->rowMinimumHeight(0), open);
    EXPECT_EQ(card->minimumHeight(), view.grid->rowMinimumHeight(0));
    EXPECT_EQ(card->minimumHeight(), card->required_height(496));
}

TEST_F(Layout, TwentyGeometryRequestsInOneTurnAreOnePass)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    // Loading the data may itself leave a geometry pass waiting. It has to run before the counter
    // is connected, or it would be counted or merged with the twenty requests.
    settle();
    int passes = 0;
    QObject::connect(view._geometry_timer, &QTimer::timeout, [&] { ++passes; });
    for (int i = 0; i < 20; ++i)
        emit view._cards.at(view._visible_keys[std::size_t(i)])->geometryChanged();
    settle();
    EXPECT_EQ(passes, 1);
}

TEST_F(Layout, HeightDecidesCompactAndWidthDecidesColumns)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    view.show();
    struct Case
    {
        int width, height;
        bool compact;
        int columns;
    };
    // The pairs sit on both sides of the limits: compact starts below a height of 440, and two
    // columns need a width of at least 760. The third case crosses both, which shows that each
    // dimension decides its own setting.
    const Case cases[] = {
        {800, 440, false, 2}, {800, 439, true, 2}, {759, 439, true, 1}, {760, 600, false, 2}, {759, 600, false, 1}};
    for (const Case& c : cases) {
        view.resize(c.width, c.height);
        settle();
        // A minimum size could make the window refuse the requested size, and the expectations
        // below would then be tested against the wrong dimensions.
        ASSERT_EQ(view.size(), QSize(c.width, c.height));
        EXPECT_EQ(view.property("compact").toBool(), c.compact) << c.width << "x" << c.height;
        const int margin = c.compact ? 8 : 12;
        EXPECT_EQ(view.layout()->contentsMargins(), QMargins(margin, margin, margin, margin));
        EXPECT_EQ(view.layout()->spacing(), c.compact ? 6 : 10);
        EXPECT_EQ(view._columns, c.columns);
        EXPECT_EQ(view._rendered_columns, c.columns);
        for (const auto& entry : view._cards)
            EXPECT_EQ(entry.second->layout()->contentsMargins(),
                      c.compact ? QMargins(12, 8, 12, 8) : QMargins(14, 12, 14, 12));
    }
    // A resize that changes neither the look nor the columns does not render.
    ASSERT_FALSE(view._restore_timer->isActive());
    view.resize(750, 650);
    EXPECT_FALSE(view._restore_timer->isActive());
    view.resize(800, 650);
    EXPECT_TRUE(view._restore_timer->isActive());
    EXPECT_EQ(view._rendered_columns, 2);
}

TEST_F(Layout, TheFirstResizeSetsTheCompactPropertyEvenWhenNotCompact)
{
    EquipmentProfile view(Json::object());
    // An unset property is an invalid QVariant, which also reads as false through `toBool`. A
    // change check against plain false would skip the first assignment, so the test looks at
    // validity before the value.
    EXPECT_FALSE(view.property("compact").isValid());
    view.resize(900, 700);
    view.show();
    settle();
    ASSERT_TRUE(view.property("compact").isValid());
    EXPECT_FALSE(view.property("compact").toBool());
}

TEST_F(Layout, SelectionMarksOneCard)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    EquipmentCard* first = view._cards.at(view._visible_keys[0]);
    EquipmentCard* second = view._cards.at(view._visible_keys[1]);
    view._select_card(second);
    EXPECT_EQ(view._selected_card_key, view._visible_keys[1]);
    for (const auto& [key, card] : view._cards)
        EXPECT_EQ(card->property("selected").toBool(), card == second) << key;
    // A press on the card selects it, as the card reports it activated.
    emit first->activated(first);
    EXPECT_EQ(view._selected_card_key, view._visible_keys[0]);
    EXPECT_TRUE(first->property("selected").toBool());
    EXPECT_FALSE(second->property("selected").toBool());

    // This card is not in the view's map. Selecting it matches no key, so the selection becomes
    // empty and the previously marked card loses its mark.
    EquipmentCard stranger(slot_item("모자", "남"));
    view._select_card(&stranger);
    EXPECT_FALSE(view._selected_card_key.has_value());
    for (const auto& [key, card] : view._cards)
        EXPECT_FALSE(card->property("selected").toBool()) << key;
}

TEST_F(Layout, PositionsKeepTheNewest128Views)
{
    EquipmentProfile view(Json::object());
    view._remember_position(); // nothing rendered yet
    EXPECT_EQ(view._positions.size(), 0u);

    // The key is replaced by hand so that each call stores under a new view. With q0 to q128 that
    // is 129 entries, one over the limit, and q0, the oldest, is dropped.
    for (int i = 0; i < 129; ++i) {
        view._view_key = ViewKey{"current", "q" + std::to_string(i), 0};
        view._remember_position();
    }
    EXPECT_EQ(view._positions.size(), 128u);
    EXPECT_EQ(view._positions.find(ViewKey{"current", "q0", 0}), nullptr);
    ASSERT_NE(view._positions.find(ViewKey{"current", "q1", 0}), nullptr);

    // Revisiting a view updates it in place: it is still the next to go.
    view._view_key = ViewKey{"current", "q1", 0};
    view._remember_position();
    view._view_key = ViewKey{"current", "new", 0};
    view._remember_position();
    EXPECT_EQ(view._positions.find(ViewKey{"current", "q1", 0}), nullptr);
    EXPECT_NE(view._positions.find(ViewKey{"current", "q2", 0}), nullptr);

    // A pending restore records nothing.
    view._restore_timer->start(0);
    view._view_key = ViewKey{"current", "pending", 0};
    view._remember_position();
    EXPECT_EQ(view._positions.find(ViewKey{"current", "pending", 0}), nullptr);
    view._restore_timer->stop();
}

TEST_F(Layout, EachViewComesBackToItsScrollPosition)
{
    EquipmentProfile view(Json::object());
    view.resize(500, 700);
    view.show();
    view.set_data(profile_payload(items24(), items24()));
    settle();
    QScrollBar* bar = view.scroll->verticalScrollBar();
    // The content must be long enough to reach 400, or the bar would be clamped and the
    // comparisons below would mean little.
    ASSERT_GT(bar->maximum(), 400);
    // Dragged as a player drags the bar: the grid's view stops between lines, near where it was sent.
    bar->setSliderPosition(400);
    settle();
    const int current = bar->value();
    EXPECT_NEAR(current, 400, 40);

    // Leaving a view stores its position, but not while a restore is pending. Hence the settle
    // after each switch and each move of the bar.
    view.select_preset("1");
    settle();
    EXPECT_EQ(bar->value(), 0); // never shown before
    bar->setSliderPosition(120);
    settle();
    const int first = bar->value();
    EXPECT_NEAR(first, 120, 40);
    view.buttons.at("current")->click();
    settle();
    EXPECT_EQ(bar->value(), current);
    view.buttons.at("1")->click();
    settle();
    EXPECT_EQ(bar->value(), first);
}

TEST_F(Layout, SavedStatesKeepTheLast20Characters)
{
    for (int i = 0; i < 21; ++i) {
        EquipmentProfile view(Json{{"_ocid", "c" + std::to_string(i)}});
        view.save_state();
        if (i == 19) {
            // At this point c0 to c19 fill all 20 places. Saving c0 again moves it to the newest
            // end, so c20 pushes out c1. Scroll positions differ here: a revisited view keeps its
            // old place in the queue.
            EquipmentProfile again(Json{{"_ocid", "c0"}}); // saved again before the 21st
            again.save_state();
        }
    }
    EXPECT_EQ(EquipmentProfile::_session_state.size(), 20u);
    EXPECT_NE(EquipmentProfile::_session_state.find("c0"), nullptr);
    EXPECT_EQ(EquipmentProfile::_session_state.find("c1"), nullptr);
    EXPECT_EQ(EquipmentProfile::_session_state.entries().back().first, "c20");
}

TEST_F(Layout, SaveStateRoundTripsTheView)
{
    const Json hat = slot_item("모자", "모자A");
    const Json cape = slot_item("망토", "망토A");
    const Json unvisited = slot_item("신발", "신발A");
    const std::string hat_key = profile::signature(hat) + ":0";
    const std::string cape_key = profile::signature(cape) + ":0";
    const std::string unvisited_key = profile::signature(unvisited) + ":0";
    profile::ProfileSessionState state;
    // The unvisited card belongs to a preset that is not opened here, so no card is made for it.
    // Saving must carry its key over, although no card can tell whether it is open.
    state.expanded = {hat_key, unvisited_key};
    EquipmentProfile::_session_state.set("abc", state);

    {
        EquipmentProfile view(Json{{"_ocid", "abc"}});
        view.set_data(
            profile_payload(Json::array({hat, cape}), Json::array(), Json::array(), Json::array({unvisited})));
        settle();
        ASSERT_TRUE(view._cards.at(hat_key)->expand->isChecked());
        view._cards.at(hat_key)->expand->setChecked(false); // the user closes it
        view._cards.at(cape_key)->expand->setChecked(true); // and opens another
        view.sort->setCurrentIndex(2);
        // This settle finishes the restore for the new sort order, so that leaving the view below
        // can store a position under {"current", "", 2}.
        settle();
        view.filter->setText(QStringLiteral(" 망토 "));
        // Selecting the preset applies the waiting filter text in the same pass. The view key
        // holds the trimmed "망토", while the saved filter keeps the spaces as typed.
        view.select_preset("1");
        settle();
        view.save_state();
    }
    const profile::ProfileSessionState* saved = EquipmentProfile::_session_state.find("abc");
    ASSERT_NE(saved, nullptr);
    std::vector<std::string> expanded = saved->expanded;
    // The order of the open cards does not matter, so both lists are sorted before they are
    // compared.
    std::sort(expanded.begin(), expanded.end());
    std::vector<std::string> expected = {cape_key, unvisited_key};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expanded, expected);
    EXPECT_EQ(saved->selected_card, cape_key); // expanding selects
    EXPECT_EQ(saved->preset, "1");
    EXPECT_EQ(saved->filter, QStringLiteral(" 망토 "));
    EXPECT_EQ(saved->sort, 2);
    EXPECT_NE(saved->positions.find(ViewKey{"current", "", 2}), nullptr);
    EXPECT_NE(saved->positions.find(ViewKey{"1", "망토", 2}), nullptr);

    // The constructor alone restores the preset, filter, selection and positions; no data has been
    // set yet.
    EquipmentProfile next(Json{{"_ocid", "abc"}});
    EXPECT_TRUE(next.buttons.at("1")->isChecked());
    EXPECT_EQ(next.filter->text(), QStringLiteral(" 망토 "));
    EXPECT_EQ(next._selected_card_key, cape_key);
    EXPECT_EQ(next._positions.size(), saved->positions.size());
}

} // namespace
