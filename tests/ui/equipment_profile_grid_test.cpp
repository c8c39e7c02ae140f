/*
 * Checks how an equipment view turns a payload, a preset, a sort order and a query into a grid of
 * cards or a notice. The tests set the view's widgets or state, start a pass through `set_data`,
 * `select_preset`, a sort change or `render`, then compare the caption, the ordered
 * `_visible_keys`, the `_cards` map and the grid layout. Filter text reaches the grid through a
 * 150 ms timer, so tests that do not wait for it call `render` themselves or set the text before
 * the data. The static `_session_state` outlives a view, so the fixture empties it before each
 * test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "kelvarn/ui/equipment_profile/equipment_profile.h"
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

class Grid : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kelvarn::testing::ensure_qt_app(); }
    void SetUp() override { EquipmentProfile::_session_state.clear(); }
    // Objects released with deleteLater are destroyed when their deferred-delete event is
    // delivered. Sending those events here keeps them from living on into the next test.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// The item names of the cards in grid order.
std::vector<std::string> shown_names(const EquipmentProfile& view)
{
    std::vector<std::string> names;
    // The order comes from `_visible_keys`; the map only supplies the item. `at` throws on a
    // visible key without a card, so a broken pairing fails the test instead of being skipped.
    for (const std::string& key : view._visible_keys) {
        const Json& name = kelvarn::json::member(view._cards.at(key)->item, "item_name");
        names.push_back(name.is_string() ? name.get<std::string>() : std::string("<none>"));
    }
    return names;
}

// Returns a changed copy: the item is taken by value, so the caller's record stays as it was. A
// null value removes the key, which gives a test an absent field rather than one that holds null.
Json named(Json item, const char* key, Json value)
{
    if (value.is_null())
        item.erase(key);
    else
        item[key] = std::move(value);
    return item;
}

TEST_F(Grid, CaptionsAndNotices)
{
    struct Case
    {
        const char* name;
        Json data;
        const char* preset;
        const char* query;
        const char* caption;
        const char* notice; // "" when cards are shown
    };
    Json missing = profile_payload(items24());
    missing["missing"] = Json::array({"stat"});
    const Case cases[] = {
        {"no match", profile_payload(items24()), "current", "없는 장비", "현재 API 조회 · 현재 장비 · 0/24개",
         "일치하는 장비가 없습니다."},
        {"empty preset", profile_payload(items24()), "2", "", "현재 API 조회 · 프리셋 2 · 0/0개",
         "이 프리셋의 장비 정보가 없습니다."},
        {"blank query", profile_payload(items24()), "current", "   ", "현재 API 조회 · 현재 장비 · 24/24개", ""},
        {"some match", profile_payload(items24()), "current", "반지", "현재 API 조회 · 현재 장비 · 4/24개", ""},
        {"part missing", missing, "current", "", "현재 API 조회 · 현재 장비 · 24/24개 · 일부 정보 조회 실패", ""},
    };
    for (const Case& c : cases) {
        EquipmentProfile view(Json::object());
        view.set_data(c.data);
        view.buttons.at(c.preset)->click();
        view.filter->setText(QString::fromUtf8(c.query));
        // The click above rendered with the filter still empty, and the new text would otherwise
        // wait for the timer.
        view.render();
        EXPECT_EQ(view.caption->text().toStdString(), c.caption) << c.name;
        if (*c.notice != '\0') {
            EXPECT_TRUE(view._visible_keys.empty()) << c.name;
            EXPECT_EQ(view.empty->text().toStdString(), c.notice) << c.name;
            EXPECT_EQ(view.grid->indexOf(view.empty), 0) << c.name;
            int row = -1, column = -1, rows = 0, columns = 0;
            // The notice is the grid's first item and spans all columns. Row 1 below it takes the
            // stretch, so the spare height goes under the notice.
            view.grid->getItemPosition(0, &row, &column, &rows, &columns);
            EXPECT_EQ(columns, view._columns) << c.name;
            EXPECT_EQ(view.grid->rowStretch(1), 1) << c.name;
        } else {
            EXPECT_EQ(view.grid->indexOf(view.empty), -1) << c.name;
        }
    }
}

TEST_F(Grid, TheNoticeIsChosenWhenTheGridIsRebuilt)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    // Preset 3 has no records, so its key list is empty. A query cannot make it emptier: keys and
    // columns stay equal, the grid is not rebuilt, and the notice stays the preset one although a
    // query is now set. The caption is still written in that pass.
    view.select_preset("3");
    ASSERT_EQ(view.empty->text(), QStringLiteral("이 프리셋의 장비 정보가 없습니다."));
    // Still no card: the grid stays as it is, notice included.
    view.filter->setText(QStringLiteral("반지"));
    view.render();
    EXPECT_EQ(view.empty->text(), QStringLiteral("이 프리셋의 장비 정보가 없습니다."));
    EXPECT_EQ(view.caption->text(), QStringLiteral("현재 API 조회 · 프리셋 3 · 0/0개"));
    // A pass before any data shows the restored filter's notice.
    profile::ProfileSessionState state;
    state.filter = QStringLiteral("반지");
    // The state has to be stored before the view is constructed, because the constructor looks it
    // up by `_ocid` and fills the filter from it.
    EquipmentProfile::_session_state.set("abc", state);
    EquipmentProfile restored(Json{{"_ocid", "abc"}});
    restored.render();
    EXPECT_EQ(restored.empty->text(), QStringLiteral("일치하는 장비가 없습니다."));
    EXPECT_EQ(restored.caption->text(), QStringLiteral("현재 API 조회 · 현재 장비 · 0/0개"));
    EquipmentProfile::_session_state.clear();
}

TEST_F(Grid, SortOrders)
{
    const Json ring = slot_item("반지1", "반지");
    const Json weapon = slot_item("무기", "무기");
    const Json odd1 = slot_item("기타부위", "기타1");
    // Without `item_equipment_slot` this record ranks as unlisted, even though it is a hat by its
    // other slot text. It therefore keeps its input place between the two odd slots instead of
    // moving up to a hat's rank.
    const Json part_only = named(slot_item("모자", "파트만"), "item_equipment_slot", nullptr);
    const Json odd2 = slot_item("또다른부위", "기타2");
    const Json by_slot = Json::array({odd1, weapon, part_only, ring, odd2});

    // Star force arrives as a number or as text, and both compare as numbers: 22 and "22" tie and
    // keep their input order, 17 follows, then the absent and the empty value tie at 0.
    const Json s17 = slot_item("모자", "열일곱", "17");
    const Json none = named(slot_item("모자", "없음"), "starforce", nullptr);
    const Json s22a = slot_item("모자", "스물둘A", 22);
    const Json empty_star = slot_item("모자", "빈칸", "");
    const Json s22b = slot_item("모자", "스물둘B", "22");
    const Json by_stars = Json::array({s17, none, s22a, empty_star, s22b});

    // Code point order puts "B" (U+0042) before "a" (U+0061) and "b" (U+0062), with "가" (U+AC00)
    // last. A case-insensitive or locale-aware comparison would give another order.
    const Json b = slot_item("모자", "b");
    const Json ga = slot_item("모자", "가");
    const Json nameless = named(slot_item("모자", ""), "item_name", nullptr);
    const Json upper = slot_item("모자", "B");
    const Json a = slot_item("모자", "a");
    const Json by_name = Json::array({b, ga, nameless, upper, a});

    struct Case
    {
        const char* name;
        Json items;
        int sort;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"slot rank, unlisted last in group order", by_slot, 0, {"반지", "무기", "기타1", "파트만", "기타2"}},
        {"star force descending, stable, absent as 0", by_stars, 1, {"스물둘A", "스물둘B", "열일곱", "없음", "빈칸"}},
        {"names by code point, no name first", by_name, 2, {"<none>", "B", "a", "b", "가"}},
    };
    for (const Case& c : cases) {
        EquipmentProfile view(Json::object());
        // The order is chosen before the data arrives, so the pass inside `set_data` already sorts
        // by it.
        view.sort->setCurrentIndex(c.sort);
        view.set_data(profile_payload(c.items));
        EXPECT_EQ(shown_names(view), c.order) << c.name;
    }
}

TEST_F(Grid, QueriesFoldCaseAndSpanNameAndSlot)
{
    const Json items = Json::array({slot_item("반지1", "Ring Of Test"), slot_item("무기", "Blade"),
                                    named(slot_item("모자", "Hat"), "item_equipment_slot", nullptr)});
    struct Case
    {
        const char* query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"ring of", {"Ring Of Test"}}, {"TEST 반지", {"Ring Of Test"}},        {"  BLADE  ", {"Blade"}},
        {"hat 모자", {"Hat"}},         {"", {"Ring Of Test", "Blade", "Hat"}},
    };
    for (const Case& c : cases) {
        EquipmentProfile view(Json::object());
        view.filter->setText(QString::fromUtf8(c.query));
        view.set_data(profile_payload(items));
        EXPECT_EQ(shown_names(view), c.names) << c.query;
    }
    // A blank query is no query: the same view key as the empty filter.
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items));
    // Scroll positions are stored by view key. If blanks made a key of their own, the same list of
    // cards would have two remembered positions.
    const auto plain = view._view_key;
    view.filter->setText(QStringLiteral("   "));
    view.render();
    EXPECT_EQ(view._view_key, plain);
}

TEST_F(Grid, MatchedCardsFollowEitherPairOfRowKeys)
{
    const Json ring = slot_item("반지1", "테스트 반지", "22");
    struct Case
    {
        const char* row;
        bool matched;
    };
    // A row matches on name and star force, plus the slot when the row gives one. An absent or
    // empty slot matches any slot, so the third and fourth rows pass, while "반지2" against "반지1"
    // fails.
    const Case cases[] = {
        {R"({"장비명":"테스트 반지","장비스타포스":"22","장비부위":"반지1"})", true},
        {R"({"장비명":"테스트 반지","스타포스":22,"부위":"반지1"})", true},
        {R"({"장비명":"테스트 반지","스타포스":"22"})", true},
        {R"({"장비명":"테스트 반지","스타포스":"22","부위":""})", true},
        {R"({"장비명":"테스트 반지","스타포스":"21","부위":"반지1"})", false},
        {R"({"장비명":"테스트 반지","장비스타포스":"22","장비부위":"반지2"})", false},
        // "장비스타포스" present wins over "스타포스"; "부위" present wins over "장비부위".
        {R"({"장비명":"테스트 반지","장비스타포스":"17","스타포스":"22"})", false},
        {R"({"장비명":"테스트 반지","스타포스":"22","부위":"반지2","장비부위":"반지1"})", false},
        {R"({"장비명":"다른 반지","스타포스":"22"})", false},
    };
    for (const Case& c : cases) {
        EquipmentProfile view(Json::parse(c.row));
        view.set_data(profile_payload(Json::array({ring})));
        ASSERT_EQ(view._visible_keys.size(), 1u);
        EXPECT_EQ(view._cards.at(view._visible_keys[0])->property("matched").toBool(), c.matched) << c.row;
    }
    // Zero and absent star force read as "0" on both sides.
    EquipmentProfile zero(Json::parse(R"({"장비명":"테스트 반지","스타포스":0})"));
    // The row holds the number 0 and the item has no star force at all. Both become "0", so the
    // comparison succeeds.
    zero.set_data(profile_payload(Json::array({named(ring, "starforce", nullptr)})));
    EXPECT_TRUE(zero._cards.at(zero._visible_keys[0])->property("matched").toBool());
}

TEST_F(Grid, AFractionalStarForceEndsThePassAndKeepsThePreviousView)
{
    EquipmentProfile view(Json::object());
    view.sort->setCurrentIndex(1);
    // The current list has star forces that sort cleanly; the fractional one sits in preset 1, so
    // the first pass succeeds and gives the test a view to fall back on.
    view.set_data(profile_payload(items24(), Json::array({slot_item("모자", "소수", "22.5")})));
    ASSERT_EQ(view.caption->text(), QStringLiteral("현재 API 조회 · 현재 장비 · 24/24개"));
    const auto keys = view._visible_keys;
    const auto view_key = view._view_key;
    const auto target = view._restore_target;
    // The address of the first layout item shows whether the grid was rebuilt: an untouched grid
    // still returns the same item.
    QLayoutItem* first = view.grid->itemAt(0);

    view.select_preset("1"); // int("22.5") refuses under "스타포스 높은 순"
    EXPECT_EQ(view.caption->text(), QStringLiteral("현재 API 조회 · 현재 장비 · 24/24개"));
    EXPECT_EQ(view._visible_keys, keys);
    EXPECT_EQ(view._view_key, view_key);
    EXPECT_EQ(view._restore_target, target);
    EXPECT_EQ(view.grid->itemAt(0), first);
    // A pass that ends early must still leave painting enabled on the host, or the kept cards
    // would stop repainting.
    EXPECT_TRUE(view.host->updatesEnabled());

    // Another order shows the preset.
    view.sort->setCurrentIndex(0);
    EXPECT_EQ(view.caption->text(), QStringLiteral("현재 API 조회 · 프리셋 1 · 1/1개"));
    EXPECT_EQ(view._visible_keys.size(), 1u);
}

TEST_F(Grid, PassesReuseCardsAndTouchTheGridOnlyWhenKeysOrColumnsChange)
{
    EquipmentProfile view(Json::object());
    Json preset = items24();
    preset.erase(preset.begin()); // the same records but the weapon
    view.set_data(profile_payload(items24(), preset));
    ASSERT_EQ(view._cards.size(), 24u);
    // This copies the map of keys and card pointers. Later equality therefore means that the same
    // card objects are still there, not merely equal items.
    const auto cards = view._cards;
    QLayoutItem* first = view.grid->itemAt(0);

    // A query that hides nothing changes the caption and the view key only.
    view.filter->setText(QStringLiteral(" "));
    view.render();
    // Both edits happen before `render`, so the query "a" is never applied; the pass sees the
    // empty text.
    view.filter->setText(QStringLiteral("a"));
    view.filter->setText(QString());
    view.render();
    EXPECT_EQ(view.grid->itemAt(0), first);

    // The preset's 23 records have the same keys as in the current list, so switching shows or
    // hides the weapon's card without creating or dropping a card.
    for (int round = 0; round < 3; ++round) {
        view.select_preset("1");
        EXPECT_EQ(view._visible_keys.size(), 23u);
        view.select_preset("current");
        EXPECT_EQ(view._visible_keys.size(), 24u);
    }
    EXPECT_EQ(view._cards, cards);

    // A column change re-places every card (two columns become one).
    view._columns = 1;
    view.render();
    EXPECT_NE(view.grid->itemAt(0), first);
    int row = 0, column = 0, rows = 0, columns = 0;
    view.grid->getItemPosition(view.grid->indexOf(view._cards.at(view._visible_keys[1])), &row, &column, &rows,
                               &columns);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
    // In one column the 24 cards fill rows 0 to 23, and the stretch sits on row 25, below the last
    // card.
    EXPECT_EQ(view.grid->rowStretch(25), 1);
    EXPECT_EQ(view._cards, cards);
}

TEST_F(Grid, NewCardsTakeTheRememberedSelectionAndExpansion)
{
    const Json hat = slot_item("모자", "모자A");
    const Json cape = slot_item("망토", "망토A");
    const std::string hat_key = profile::signature(hat) + ":0";
    const std::string cape_key = profile::signature(cape) + ":0";
    profile::ProfileSessionState state;
    state.selected_card = hat_key;
    // Opening a card by hand also selects it. Restoring an open card must not do that, or the cape
    // would replace the remembered hat as the selection.
    state.expanded = {cape_key};
    EquipmentProfile::_session_state.set("abc", state);

    EquipmentProfile view(Json{{"_ocid", "abc"}});
    view.set_data(profile_payload(Json::array({hat, cape})));
    EXPECT_TRUE(view._cards.at(hat_key)->property("selected").toBool());
    EXPECT_FALSE(view._cards.at(cape_key)->property("selected").toBool());
    EXPECT_TRUE(view._cards.at(cape_key)->expand->isChecked());
    EXPECT_FALSE(view._cards.at(hat_key)->expand->isChecked());
    EXPECT_EQ(view._selected_card_key, hat_key); // opening a card did not select it
}

TEST_F(Grid, ThreeFilterEditsRenderOnce)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    int passes = 0;
    QObject::connect(view._filter_timer, &QTimer::timeout, [&] { ++passes; });
    view.filter->setText(QStringLiteral("반"));
    view.filter->setText(QStringLiteral("반지"));
    view.filter->setText(QStringLiteral("반지1"));
    EXPECT_EQ(view._filter_timer->interval(), 150);
    EXPECT_TRUE(view._filter_timer->isActive());
    EXPECT_EQ(view.caption->text(), QStringLiteral("현재 API 조회 · 현재 장비 · 24/24개")); // not yet

    QElapsedTimer guard;
    guard.start();
    // The loop ends when the single timeout has fired. The 30 second guard stops a timer that
    // stays active from hanging the run.
    while (view._filter_timer->isActive() && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(view.caption->text(), QStringLiteral("현재 API 조회 · 현재 장비 · 1/24개"));

    // Any other pass drops a pending filter pass.
    view.filter->setText(QStringLiteral("반지2"));
    // The preset is already the current one, but selecting it still runs a pass that applies the
    // new text, so the waiting timer has nothing left to do.
    view.select_preset("current");
    EXPECT_FALSE(view._filter_timer->isActive());
}

} // namespace
