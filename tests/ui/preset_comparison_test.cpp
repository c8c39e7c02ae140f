/*
 * Tests the dialog that compares two equipment sets slot by slot. Helpers build a JSON payload
 * with the current set and three presets, display::equipment_groups turns it into groups, and the
 * dialog is built from those groups plus the key of the set on show. The tests then move the left
 * and right combo boxes and the changed-only check box, and read the outcome from the summary
 * label and the card layout. In both combo boxes index 0 is the current set and 1 to 3 are the
 * presets.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "support/qt_app.h"

namespace {

namespace profile = kelvarn::ui::equipment_profile;
namespace display = kelvarn::core::profile_display;
using kelvarn::Json;
using profile::PresetComparisonDialog;

class Comparison : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kelvarn::testing::ensure_qt_app(); }
};

Json item(int slot, const std::string& name)
{
    return Json{{"item_equipment_slot", "부위" + std::to_string(slot)}, {"item_name", name}};
}

// `count` slots named "장비<i>"; the slots in `changed` carry another name.
Json items(int count, std::vector<int> changed = {})
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        // Slots count from 1, so items(4, {1, 2}) gives 다른장비1, 다른장비2, 장비3, 장비4. Against items(4,
        // {1}) that leaves slot 2 as the one difference, since slot 1 has the other name on both
        // sides.
        const bool differs = std::find(changed.begin(), changed.end(), i) != changed.end();
        list.push_back(item(i, (differs ? "다른장비" : "장비") + std::to_string(i)));
    }
    return list;
}

Json payload(Json current, Json one, Json two, Json three)
{
    return Json{{"item_equipment", std::move(current)},
                {"item_equipment_preset_1", std::move(one)},
                {"item_equipment_preset_2", std::move(two)},
                {"item_equipment_preset_3", std::move(three)}};
}

std::string first_line(const PresetComparisonDialog& dialog)
{
    return dialog.summary->text().section('\n', 0, 0).toStdString();
}

// What the card area holds: per card its label texts joined by " / ", or the message label's text.
std::vector<std::string> shown(const PresetComparisonDialog& dialog)
{
    std::vector<std::string> out;
    for (int i = 0; i < dialog.cards->count(); ++i) {
        QWidget* widget = dialog.cards->itemAt(i)->widget();
        if (widget == nullptr)
            continue;
        // A message is a bare QLabel in the layout, while a card is a widget with labels inside.
        // Searching a bare label for child labels would find no text, so it is read directly.
        if (auto* message = qobject_cast<QLabel*>(widget)) {
            out.push_back(message->text().toStdString());
            continue;
        }
        std::string card;
        for (QLabel* label : widget->findChildren<QLabel*>())
            card += (card.empty() ? "" : " / ") + label->text().toStdString();
        out.push_back(card);
    }
    return out;
}

// Cards and messages, then exactly one stretch.
void expect_one_stretch_after(const PresetComparisonDialog& dialog, int widgets)
{
    // A failed ASSERT_EQ leaves this helper but not the calling test. It keeps the loop from using
    // items past the end, where itemAt returns null.
    ASSERT_EQ(dialog.cards->count(), widgets + 1);
    for (int i = 0; i < widgets; ++i)
        EXPECT_NE(dialog.cards->itemAt(i)->widget(), nullptr) << i;
    EXPECT_NE(dialog.cards->itemAt(widgets)->spacerItem(), nullptr);
}

TEST_F(Comparison, BuildsTitledAndSizedWithTheCurrentAgainstTheFirstFilledPreset)
{
    // Preset 1 is empty, so the right side is expected to skip it and start at preset 2. Slots 3,
    // 9 and 17 differ, hence 3/24 and three cards while the filter is on.
    const Json data = payload(items(24), Json::array(), items(24, {3, 9, 17}), Json::array());
    PresetComparisonDialog dialog(display::equipment_groups(data), "current");
    EXPECT_EQ(dialog.windowTitle(), "프리셋별 장비 비교");
    EXPECT_EQ(dialog.objectName(), "presetComparison");
    EXPECT_EQ(dialog.size(), QSize(840, 680));
    EXPECT_EQ(dialog.styleSheet(), profile::PROFILE_QSS);
    EXPECT_TRUE(dialog.changed_only->isChecked());
    EXPECT_EQ(dialog.left->count(), 4);
    EXPECT_EQ(dialog.left->itemData(2).toString(), "2");
    EXPECT_EQ(first_line(dialog), "현재 장비 → 프리셋 2 · 3/24개 부위 차이");
    EXPECT_EQ(dialog.summary->text().section('\n', 1).toStdString(),
              "현재 API의 장비 옵션을 비교합니다. 프리셋별 전투력은 별도 계산하지 않습니다.");
    EXPECT_EQ(shown(dialog), (std::vector<std::string>{"부위3 · 변경 / 장비  장비3 → 다른장비3",
                                                       "부위9 · 변경 / 장비  장비9 → 다른장비9",
                                                       "부위17 · 변경 / 장비  장비17 → 다른장비17"}));
    expect_one_stretch_after(dialog, 3);
}

TEST_F(Comparison, StartingChoices)
{
    // The expected right side is the first filled set whose key is not the requested one, or
    // preset 1 when there is none, even if the left side shows preset 1 too. For the unknown key
    // "9" the left side falls back to the current set, and since "current" is not "9", the filled
    // current set lands on the right as well.
    const struct
    {
        const char* what;
        Json data;
        std::string selected;
        std::string left, right;
    } cases[] = {
        {"preset 2 on show, current filled", payload(items(3), items(3), items(3), Json::array()), "2", "프리셋 2",
         "현재 장비"},
        {"current on show, presets empty", payload(items(3), {}, {}, {}), "current", "현재 장비", "프리셋 1"},
        {"preset 1 on show, others empty", payload({}, items(3), {}, {}), "1", "프리셋 1", "프리셋 1"},
        {"unknown key", payload(items(3), {}, {}, items(2)), "9", "현재 장비", "현재 장비"},
        {"all empty", payload({}, {}, {}, {}), "current", "현재 장비", "프리셋 1"},
    };
    for (const auto& c : cases) {
        PresetComparisonDialog dialog(display::equipment_groups(c.data), c.selected);
        EXPECT_EQ(dialog.left->currentText().toStdString(), c.left) << c.what;
        EXPECT_EQ(dialog.right->currentText().toStdString(), c.right) << c.what;
    }
}

TEST_F(Comparison, OneSideEmptyCountsEverySlotAsWorn)
{
    // With no filled preset the right side falls back to preset 1. A slot present on one side
    // counts as a difference, so two worn items give 2/2, titled 착용 instead of 장비.
    const Json data = payload(items(2), {}, {}, {});
    PresetComparisonDialog dialog(display::equipment_groups(data), "current");
    EXPECT_EQ(first_line(dialog), "현재 장비 → 프리셋 1 · 2/2개 부위 차이 · 한쪽 프리셋의 장비 정보가 없습니다.");
    EXPECT_EQ(shown(dialog),
              (std::vector<std::string>{"부위1 · 변경 / 착용  장비1 → 없음", "부위2 · 변경 / 착용  장비2 → 없음"}));
}

TEST_F(Comparison, BothEmpty)
{
    const Json data = payload({}, {}, {}, {});
    PresetComparisonDialog dialog(display::equipment_groups(data), "current");
    EXPECT_EQ(first_line(dialog), "현재 장비 → 프리셋 1 · 0/0개 부위 차이 · 한쪽 프리셋의 장비 정보가 없습니다.");
    EXPECT_EQ(shown(dialog), std::vector<std::string>{"비교할 장비 정보가 없습니다."});
    expect_one_stretch_after(dialog, 1);
}

TEST_F(Comparison, EqualSlotsHiddenByTheFilterOrListedWithTheLeftName)
{
    Json same = items(2);
    same.push_back(Json{{"item_equipment_slot", "부위3"}});
    const Json data = payload({}, same, {}, {});
    // Preset 1 is the one filled set and is compared with itself. Slot 3 has no item name, yet it
    // counts toward the total of 3 and is listed as 없음.
    PresetComparisonDialog dialog(display::equipment_groups(data), "1");
    EXPECT_EQ(first_line(dialog), "프리셋 1 → 프리셋 1 · 0/3개 부위 차이");
    EXPECT_EQ(shown(dialog), std::vector<std::string>{"공개 장비 옵션이 동일합니다."});
    dialog.changed_only->setChecked(false);
    EXPECT_EQ(shown(dialog),
              (std::vector<std::string>{"부위1 · 동일 / 장비1", "부위2 · 동일 / 장비2", "부위3 · 동일 / 없음"}));
    expect_one_stretch_after(dialog, 3);
}

// Counts what each render adds to the card area.
struct ChildCounter : QObject
{
    int added = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The && guards the cast, because an event may be treated as a QChildEvent only after its
        // type is known. Non-widget children such as layouts add 0.
        added += event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType();
        return false;
    }
};

TEST_F(Comparison, EachChangeRendersOnceAndLeavesOnlyTheCurrentCards)
{
    // The sets have 0, 1, 2 and 3 renamed slots, and a slot renamed in both is equal. The number
    // of differences is therefore the distance between the indexes: left 3 and right 0 differ in 3
    // slots, left 3 and right 2 in one.
    const Json data = payload(items(4), items(4, {1}), items(4, {1, 2}), items(4, {1, 2, 3}));
    PresetComparisonDialog dialog(display::equipment_groups(data), "current");
    ChildCounter counter;
    // Installed after construction, so the first render is not counted. The host gets ChildAdded
    // for direct children, which leaves out the labels inside a card.
    dialog.host->installEventFilter(&counter);

    // (left, right, changed only) -> cards on show.
    const struct
    {
        int left, right;
        bool changed_only;
        int cards;
    } steps[] = {
        {0, 1, true, 1},  {0, 2, true, 2}, {0, 3, true, 3}, {0, 3, false, 4}, {1, 3, false, 4},
        {1, 1, false, 4}, {1, 1, true, 0}, {2, 1, true, 1}, {3, 0, true, 3},  {3, 2, true, 1},
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& s : steps) {
            const int before = counter.added;
            // Going from {2, 1, true} to {3, 0, true} moves two controls and passes through an
            // in-between state, so added widgets are compared just for steps with a single change.
            int changes = 0;
            if (dialog.left->currentIndex() != s.left) {
                dialog.left->setCurrentIndex(s.left);
                ++changes;
            }
            if (dialog.right->currentIndex() != s.right) {
                dialog.right->setCurrentIndex(s.right);
                ++changes;
            }
            if (dialog.changed_only->isChecked() != s.changed_only) {
                dialog.changed_only->setChecked(s.changed_only);
                ++changes;
            }
            if (changes == 1) { // one render adds exactly the cards on show (or the message)
                EXPECT_EQ(counter.added - before, std::max(s.cards, 1)) << s.left << s.right;
            }
            expect_one_stretch_after(dialog, std::max(s.cards, 1));
            // Runs deletions posted with deleteLater, which no event loop does during the test.
            // Until then a replaced card could still be found among the host's children.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(dialog.host->findChildren<QFrame*>("comparisonCard", Qt::FindDirectChildrenOnly).size(), s.cards);
        }
    }
    // Choosing the entry already current renders nothing.
    const int before = counter.added;
    dialog.left->setCurrentIndex(dialog.left->currentIndex());
    EXPECT_EQ(counter.added, before);
}

TEST_F(Comparison, KeepsItsOwnGroupsWhenThePayloadGoes)
{
    auto data = std::make_unique<Json>(payload(items(3), items(3, {2}), {}, {}));
    auto groups = std::make_unique<std::vector<display::EquipmentGroup>>(display::equipment_groups(*data));
    PresetComparisonDialog dialog(*groups, "current");
    groups.reset();
    *data = payload({}, {}, {}, {}); // a newer payload replaces the old one
    data.reset();
    // Forces a render after both sources are destroyed, so the cards must come from data the
    // dialog holds itself. With the filter off, the changed slot 2 is the second card, index 1.
    dialog.changed_only->setChecked(false);
    EXPECT_EQ(first_line(dialog), "현재 장비 → 프리셋 1 · 1/3개 부위 차이");
    EXPECT_EQ(shown(dialog)[1], "부위2 · 변경 / 장비  장비2 → 다른장비2");
}

TEST_F(Comparison, CloseAcceptsAndTheHeaderIsThemed)
{
    const Json data = payload(items(1), {}, {}, {});
    PresetComparisonDialog dialog(display::equipment_groups(data), "current");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QPushButton* close = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "닫기")
            close = button;
    ASSERT_NE(close, nullptr);
    // A dialog that was not shown is not visible either, so without this the last check would
    // prove nothing.
    dialog.show();
    close->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
