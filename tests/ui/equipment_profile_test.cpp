/*
 * Builds equipment profile views directly, without the dialog around them, and checks what they
 * show, remember and emit. A view starts from a row of player data, takes a payload through
 * set_data() and is then read back through its labels, buttons, groups and card map. A card's key
 * joins the digest of its record with an occurrence number, and that key links the entries of a
 * group, the visible cards and the card widgets. Saved session states are static, shared by the
 * views of the process, so the fixture clears them around a test. Deferred deletes are sent by
 * hand because the tests do not return to an event loop.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/combat_power/job_warnings.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "support/qt_app.h"
#include "support/qt_events.h"
#include "ui/equipment_profile_support.h"

namespace {

namespace profile = kelvarn::ui::equipment_profile;
using kelvarn::Json;
using kelvarn::testing::profile_payload;
using kelvarn::testing::slot_item;
using profile::EquipmentCard;
using profile::EquipmentProfile;

class Profile : public ::testing::Test
{
protected:
    // Widgets cannot be constructed before the application object exists, so this runs once ahead
    // of the first test of the suite.
    static void SetUpTestSuite() { kelvarn::testing::ensure_qt_app(); }
    // The saved states outlive a view. A state left under "abc" by one test would otherwise be
    // restored by the next view whose row has that `_ocid`.
    void SetUp() override { EquipmentProfile::_session_state.clear(); }
    void TearDown() override
    {
        EquipmentProfile::_session_state.clear();
        // A null receiver means the events of all objects. Without a running event loop, widgets
        // handed to deleteLater() would stay alive past the test that made them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Call this between the set_data() that drops a card and the check that the card is gone; until
// then a dropped widget may still exist with its delete pending.
void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns the keys in entry order, so a comparison checks order as well as content. A group name
// that is not in the map throws from at() and fails the test instead of passing for an empty
// group.
std::vector<std::string> keys_of(const EquipmentProfile& view, const std::string& group)
{
    std::vector<std::string> keys;
    for (const auto& entry : view._group_entries.at(group))
        keys.push_back(entry.key);
    return keys;
}

// The fields stand in unsorted order on purpose of the digest check: sorted, item_equipment_slot
// would come first and starforce last. The digest literal below belongs to exactly this record, so
// a changed field here needs a new literal there.
const Json RING = Json::parse(R"({"starforce":"22","item_name":"테스트 반지","item_equipment_slot":"반지1"})");

TEST_F(Profile, CardKeysAreTheSortedJsonDigestAndTheOccurrence)
{
    // The literal pins the serialized form, not just the sorting: how 1.0, null and the Korean
    // text are written all enter the digest. A change there would give every card a new key even
    // though no item changed.
    EXPECT_EQ(profile::signature(Json::parse(R"({"b":{"y":1.0,"x":[1,"가"]},"a":null})")),
              "b998f4c2f108cf0911701725448e5cf848c1c9cf1476008604f8b2869bfbbac0");
    // Key order inside the record does not matter.
    EXPECT_EQ(profile::signature(Json::parse(R"({"a":null,"b":{"x":[1,"가"],"y":1.0}})")),
              profile::signature(Json::parse(R"({"b":{"y":1.0,"x":[1,"가"]},"a":null})")));

    EquipmentProfile view(Json::object());
    const Json hat = slot_item("모자", "모자A");
    // The ring lies in both "current" and preset 2, the same hat lies twice in preset 1, and
    // preset 3 stays at its empty default.
    view.set_data(profile_payload(Json::array({RING}), Json::array({hat, hat}), Json::array({RING})));

    const std::string ring = "d3698a50401a02a3c352964683d11e9297b72734796024802f74b6f49ea4b733";
    EXPECT_EQ(keys_of(view, "current"), std::vector<std::string>{ring + ":0"});
    EXPECT_EQ(keys_of(view, "2"), std::vector<std::string>{ring + ":0"});
    const std::string hat_signature = profile::signature(hat);
    // The occurrence is counted from 0 within one group. The second hat therefore ends in ":1",
    // while the ring of preset 2 starts again at ":0" and so shares its key with the ring of
    // "current".
    EXPECT_EQ(keys_of(view, "1"), (std::vector<std::string>{hat_signature + ":0", hat_signature + ":1"}));
    EXPECT_TRUE(keys_of(view, "3").empty());

    // Two identical records are two cards; the ring of "current" and preset 2 is one card widget.
    view.select_preset("1");
    EXPECT_EQ(view._visible_keys.size(), 2u);
    EXPECT_NE(view._cards.at(hat_signature + ":0"), view._cards.at(hat_signature + ":1"));
    view.select_preset("current");
    EquipmentCard* ring_card = view._cards.at(ring + ":0");
    view.select_preset("2");
    EXPECT_EQ(view._cards.at(ring + ":0"), ring_card);
    // Four entries give three cards: two hats with different occurrences and one ring used by two
    // groups. The hat cards also remain in the map while another preset is shown.
    EXPECT_EQ(view._cards.size(), 3u);
}

TEST_F(Profile, AChangedStarForceMakesANewCardAndDropsTheOldOne)
{
    EquipmentProfile view(Json::object());
    // The star force is part of the signed record, so going from "17" to "18" changes the key. The
    // view has no notion of an upgraded item; it sees one record gone and another one new.
    const Json hat = slot_item("모자", "모자A", "17");
    const Json cape = slot_item("망토", "망토A", "17");
    view.set_data(profile_payload(Json::array({hat, cape})));
    ASSERT_EQ(view._cards.size(), 2u);
    const std::string hat_key = profile::signature(hat) + ":0";
    const std::string cape_key = profile::signature(cape) + ":0";
    // A QPointer becomes null when its widget is destroyed, which makes the deletion observable.
    // The cape needs just a plain pointer, since it is compared by address and expected to stay.
    QPointer<EquipmentCard> old_hat = view._cards.at(hat_key);
    EquipmentCard* kept_cape = view._cards.at(cape_key);

    Json upgraded = hat;
    upgraded["starforce"] = "18";
    view.set_data(profile_payload(Json::array({upgraded, cape})));
    flush_deletes();

    EXPECT_TRUE(old_hat.isNull());
    EXPECT_EQ(view._cards.count(hat_key), 0u);
    // The same address shows that an unchanged record keeps its widget across set_data() and is
    // not rebuilt with the rest.
    EXPECT_EQ(view._cards.at(cape_key), kept_cape);
    const std::string new_key = profile::signature(upgraded) + ":0";
    ASSERT_EQ(view._cards.count(new_key), 1u);
    EXPECT_EQ(view._visible_keys, (std::vector<std::string>{new_key, cape_key})); // 모자 ranks before 망토

    // No equipment at all drops every card.
    view.set_data(Json{{"equipment", Json::object()}});
    EXPECT_TRUE(view._cards.empty());
}

// A non-empty `_ocid` is the key by itself. Otherwise the key is world, colon, nickname, with an
// absent part left empty, so an empty `_ocid` counts as absent and a row without any of the fields
// gives the bare ":".
TEST_F(Profile, StateKeysNameTheCharacter)
{
    struct Case
    {
        const char* row;
        const char* key;
    };
    const Case cases[] = {
        {R"({"_ocid":"abc","월드":"루나","닉네임":"가나다"})", "abc"},
        {R"({"_ocid":"","월드":"루나","닉네임":"가나다"})", "루나:가나다"},
        {R"({"월드":"루나","닉네임":"가나다"})", "루나:가나다"},
        {R"({"닉네임":"가나다"})", ":가나다"},
        {R"({})", ":"},
    };
    for (const Case& c : cases) {
        EquipmentProfile view(Json::parse(c.row));
        EXPECT_EQ(view._state_key, c.key) << c.row;
    }
}

TEST_F(Profile, ANicknameOnlyKeyRestoresButTheEmptyKeyNeverDoes)
{
    // The same state is planted under a usable key and under the bare ":". A row that names nobody
    // must not read it, or unrelated unnamed rows would share one saved preset.
    profile::ProfileSessionState state;
    state.preset = "3";
    EquipmentProfile::_session_state.set(":가나다", state);
    EquipmentProfile::_session_state.set(":", state);

    EXPECT_EQ(EquipmentProfile(Json{{"닉네임", "가나다"}}).selected, "3");
    EquipmentProfile nobody(Json::object());
    EXPECT_EQ(nobody.selected, "current");
    // Saving is checked as well as restoring: preset "2" is selected and saved by the unnamed
    // view, yet the record under ":" still holds "3".
    nobody.select_preset("2");
    nobody.save_state();
    EXPECT_EQ(EquipmentProfile::_session_state.find(":")->preset, "3"); // untouched
}

TEST_F(Profile, ReopensWithTheSavedPresetFilterAndSortWithoutRendering)
{
    profile::ProfileSessionState state;
    state.preset = "2";
    state.filter = QStringLiteral("반지");
    // The sort is stored as the index in the combo box; index 1 is the entry "스타포스 높은 순" expected
    // below.
    state.sort = 1;
    EquipmentProfile::_session_state.set("abc", state);

    EquipmentProfile view(Json{{"_ocid", "abc"}});
    EXPECT_TRUE(view.buttons.at("2")->isChecked());
    EXPECT_FALSE(view.buttons.at("current")->isChecked());
    EXPECT_EQ(view.filter->text(), QStringLiteral("반지"));
    EXPECT_EQ(view.sort->currentText(), QStringLiteral("스타포스 높은 순"));
    // Restoring happens in the constructor, before there is data. Filling in the filter and the
    // sort must neither lay out cards nor start a timer, as a change made by the player could.
    EXPECT_EQ(view.grid->count(), 0);
    EXPECT_FALSE(view._view_key.has_value());
    EXPECT_FALSE(view._filter_timer->isActive());
    EXPECT_FALSE(view._restore_timer->isActive());
    EXPECT_FALSE(view._geometry_timer->isActive());
    EXPECT_EQ(view.caption->text(), QStringLiteral("현재 장비 · 조회 중..."));

    // Without a saved record: the worn equipment, no filter, "부위 순".
    EquipmentProfile fresh(Json{{"_ocid", "other"}});
    EXPECT_TRUE(fresh.buttons.at("current")->isChecked());
    EXPECT_TRUE(fresh.filter->text().isEmpty());
    EXPECT_EQ(fresh.sort->currentText(), QStringLiteral("부위 순"));
    EXPECT_EQ(fresh.combat->text(), QStringLiteral("전투력 —"));
    EXPECT_EQ(fresh.metric("유니온")->text(), QStringLiteral("유니온 —"));
    // isHidden() is asked because the view itself is not shown: isVisible() would be false for its
    // children whether or not they had been hidden.
    EXPECT_TRUE(fresh.combat_job_warning->isHidden());
}

TEST_F(Profile, CombatButtonSwitchesBetweenShortAndExact)
{
    EquipmentProfile view(Json::object());
    // Sets the value without a payload and refreshes by hand. 123456789 is about 1.23 times 억
    // (100,000,000), hence the short form "1.2억"; the accessible name carries the exact number in
    // both states.
    view._combat_value = 123456789;
    view._combat_changed();
    const QString exact = QStringLiteral("전투력 123,456,789");
    const QString expected[] = {QStringLiteral("전투력 1.2억"), exact, QStringLiteral("전투력 1.2억")};
    // Round 0 reads the initial text without a click; the two clicks after it switch to the exact
    // form and back.
    for (int click = 0; click < 3; ++click) {
        if (click > 0)
            view.combat->click();
        EXPECT_EQ(view.combat->text(), expected[click]) << click;
        EXPECT_EQ(view.combat->accessibleName(), exact) << click;
    }

    Json data = profile_payload(Json::array());
    data["stat"] = Json::object();
    view.set_data(data);
    EXPECT_EQ(view.combat->text(), QStringLiteral("전투력 —"));
    EXPECT_EQ(view.combat->accessibleName(), QStringLiteral("전투력 —"));
    EXPECT_FALSE(view.combat->isEnabled());
    // The handler is called directly because a disabled button ignores click(). Without a value
    // the dash must stay in the short form too.
    view.combat->setChecked(false);
    view._combat_changed();
    EXPECT_EQ(view.combat->text(), QStringLiteral("전투력 —"));
}

TEST_F(Profile, SetDataFillsLabelsButtonsAndWarning)
{
    const std::string xenon = kelvarn::core::combat_power::combat_job_warning(Json("제논"));
    // With an empty warning the text comparisons below would still pass on the bare prefix, so the
    // test first makes sure that this job has one.
    ASSERT_FALSE(xenon.empty());
    const QString base = QStringLiteral("현재 착용 장비 기준의 API 전투력입니다. 클릭하면 정확한 수치를 표시합니다.");

    EquipmentProfile view(Json{{"직업", "제논"}});
    Json data = profile_payload(Json::array(), Json::array(), Json::array(), Json::array(), "2");
    data["basic"].erase("character_class"); // the job comes from the row
    // Zero is a real union level and is shown as "유니온 0"; the dash is kept for a payload without
    // the union, checked at the end.
    data["union"]["union_level"] = 0;
    view.set_data(data);
    EXPECT_EQ(view.buttons.at("current")->text(), QStringLiteral("현재 장비"));
    EXPECT_EQ(view.buttons.at("1")->text(), QStringLiteral("프리셋 1"));
    EXPECT_EQ(view.buttons.at("2")->text(), QStringLiteral("프리셋 2 · 적용 중"));
    EXPECT_EQ(view.buttons.at("3")->text(), QStringLiteral("프리셋 3"));
    EXPECT_FALSE(view.combat_job_warning->isHidden());
    EXPECT_EQ(view.combat_job_warning->text(), QStringLiteral("⚠ ") + QString::fromStdString(xenon));
    EXPECT_EQ(view.combat->toolTip(), base + QStringLiteral("\n") + QString::fromStdString(xenon));
    EXPECT_TRUE(view.combat->isEnabled());
    EXPECT_EQ(view.combat->text(), QStringLiteral("전투력 1.2억"));
    EXPECT_EQ(view.metric("유니온")->text(), QStringLiteral("유니온 0"));
    EXPECT_EQ(view.metric("아케인포스")->text(), QStringLiteral("아케인포스 1,320"));
    EXPECT_EQ(view.metric("어센틱포스")->toolTip(), QStringLiteral("어센틱포스 500"));

    // Any other job hides the warning; an empty "basic" keeps the earlier one; no union shows "—".
    Json next = profile_payload(Json::array());
    next["basic"]["character_class"] = "아크메이지(불,독)";
    view.set_data(next);
    EXPECT_TRUE(view.combat_job_warning->isHidden());
    EXPECT_EQ(view.combat->toolTip(), base);
    // This payload has no "preset_no", so the mark for the applied preset must go away again
    // instead of lingering from the first call.
    EXPECT_EQ(view.buttons.at("2")->text(), QStringLiteral("프리셋 2"));
    next["basic"] = Json::object();
    next.erase("union");
    view.set_data(next);
    EXPECT_EQ(view.basic.at("character_class"), "아크메이지(불,독)");
    EXPECT_EQ(view.metric("유니온")->text(), QStringLiteral("유니온 —"));
}

TEST_F(Profile, SetDataRefusesANonMapAndChangesNothing)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(Json::array({RING})));
    const QString caption = view.caption->text();
    // A copy of the map holds the card pointers, so comparing it afterwards catches cards that
    // were rebuilt under the same keys as well as cards that were dropped.
    const auto cards = view._cards;
    for (const Json& bad : {Json(nullptr), Json("text"), Json::array({1, 2})}) {
        EXPECT_THROW(view.set_data(bad), kelvarn::DataError) << bad.dump();
        EXPECT_EQ(view._cards, cards);
        EXPECT_EQ(view.caption->text(), caption);
        EXPECT_EQ(view.groups[0].items->size(), 1u);
        EXPECT_EQ(view.combat->text(), QStringLiteral("전투력 1.2억"));
    }
}

TEST_F(Profile, SummaryCopyPutsFiveLinesOnTheClipboard)
{
    EquipmentProfile view(Json::object());
    view.select_preset("1");
    // The filter matches no item, yet the summary must say three: it counts the records of the
    // chosen preset, the repeated ring twice, not the cards left visible.
    view.filter->setText(QStringLiteral("없는이름"));
    Json data = profile_payload(Json::array({RING}), Json::array({RING, RING, slot_item("모자", "모자A")}));
    view.set_data(data);
    view._copy_summary();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("테스트캐릭 · 루나 · 나이트로드 · Lv.285\n"
                                                                "현재 전투력 123,456,789\n"
                                                                "유니온 9,000 · 아케인포스 1,320 · 어센틱포스 500\n"
                                                                "프리셋 1 · 장비 3개\n"
                                                                "프리셋별 전투력은 별도 계산하지 않습니다."));
    EXPECT_EQ(view.caption->text(), QStringLiteral("프로필 요약을 복사했습니다."));

    // Fallbacks: the row first, then "캐릭터" and "—".
    struct Case
    {
        const char* row;
        const char* first_line;
    };
    // A level of 0 counts as unknown and gives "Lv.—", whereas a level sent as the text "270" is
    // taken as it is.
    const Case cases[] = {
        {R"({})", "캐릭터 · — · — · Lv.—"},
        {R"({"닉네임":"가나다","월드":"스카니아","직업":"비숍","레벨":0})", "가나다 · 스카니아 · 비숍 · Lv.—"},
        {R"({"닉네임":"가나다","레벨":"270"})", "가나다 · — · — · Lv.270"},
    };
    for (const Case& c : cases) {
        EquipmentProfile bare(Json::parse(c.row));
        bare.set_data(Json{{"basic", Json::object()}});
        EXPECT_EQ(bare.profile_summary().split(QLatin1Char('\n')).value(0), QString::fromUtf8(c.first_line)) << c.row;
        EXPECT_EQ(bare.profile_summary().split(QLatin1Char('\n')).value(1), QStringLiteral("현재 전투력 —"));
        EXPECT_EQ(bare.profile_summary().split(QLatin1Char('\n')).value(3), QStringLiteral("현재 장비 · 장비 0개"));
    }
}

TEST_F(Profile, TheMenuOpensThePresetComparisonOverTheShownPreset)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(Json::array({RING}), Json::array(), Json::array({slot_item("모자", "모자A")})));
    view.select_preset("2");

    QStringList entries;
    QAction* compare = nullptr;
    for (QAction* action : view.actions->menu()->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
        if (action->text() == QStringLiteral("프리셋별 장비 비교"))
            compare = action;
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("현재 프리셋 전체 PNG 저장"), QStringLiteral("선택한 장비 PNG 저장"),
                                    QStringLiteral("프로필 요약 복사"), QStringLiteral("|"),
                                    QStringLiteral("프리셋별 장비 비교")}));
    ASSERT_NE(compare, nullptr);

    // These stay empty if no comparison dialog was active when the callback ran, so the
    // expectations after the trigger fail in that case.
    QString left, right, summary;
    // Queued before the trigger, because the trigger does not come back while the modal dialog is
    // open. The callback runs inside the dialog's own loop, copies the texts and accepts it;
    // without accept() the test would hang.
    kelvarn::testing::later([&] {
        auto* dialog = qobject_cast<profile::PresetComparisonDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        left = dialog->left->currentText();
        right = dialog->right->currentText();
        summary = dialog->summary->text();
        dialog->accept();
    });
    compare->trigger();
    EXPECT_EQ(left, QStringLiteral("프리셋 2"));
    EXPECT_EQ(right, QStringLiteral("현재 장비"));
    // Preset 2 holds just a hat and the worn equipment just a ring. Between them they fill two
    // slots, and both differ because one side is empty: "2/2".
    EXPECT_TRUE(summary.startsWith(QStringLiteral("프리셋 2 → 현재 장비 · 2/2개 부위 차이"))) << summary.toStdString();
    EXPECT_TRUE(view.findChildren<profile::PresetComparisonDialog*>().isEmpty());
}

TEST_F(Profile, ButtonsEmitTheDialogsRequests)
{
    EquipmentProfile view(Json::object());
    int refreshes = 0, audits = 0;
    QObject::connect(&view, &EquipmentProfile::refreshRequested, [&] { ++refreshes; });
    QObject::connect(&view, &EquipmentProfile::combatAuditRequested, [&] { ++audits; });
    view.refresh->click();
    view.refresh->click();
    // The audit button is found by its label. Two clicks on refresh must give two signals, so
    // requests are not merged.
    for (QPushButton* button : view.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("계산 내역"))
            button->click();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(audits, 1);
}

} // namespace
