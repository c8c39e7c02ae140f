// Long item names and option texts from the API: an equipment card, the profile around it and the
// preset comparison keep their usual width, and a cut text shows all of itself as the tool tip.
#include "kelvarn/ui/equipment_profile/equipment_profile.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QToolTip>

#include "support/qt_app.h"
#include "ui/equipment_profile_support.h"
#include "ui/long_text_support.h"

namespace {

using kelvarn::testing::long_text::Case;
using kelvarn::testing::long_text::long_runs;
using kelvarn::testing::long_text::tip_of;

namespace ep = kelvarn::ui::equipment_profile;
using kelvarn::Json;

// An item whose name, slot and potential lines are all `text`.
Json long_item(const QString& text)
{
    const std::string run = text.toStdString();
    Json item = kelvarn::testing::slot_item(run, run, "22");
    item["potential_option_1"] = run;
    return item;
}

class ProfileLongNames : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
    void TearDown() override { QToolTip::hideText(); }
};

TEST_F(ProfileLongNames, CardsKeepTheirWidthAndTipTheWholeText)
{
    QWidget host;
    host.setStyleSheet(QString::fromUtf8(ep::PROFILE_QSS));
    auto* ordinary = new ep::EquipmentCard(kelvarn::testing::slot_item("무기", "제네시스 아대", "22"));
    ordinary->setParent(&host);
    ordinary->ensurePolished();
    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        auto* card = new ep::EquipmentCard(long_item(c.text));
        card->setParent(&host);
        card->expand->setChecked(true);
        card->ensurePolished();
        auto* name = card->findChild<QLabel*>(QStringLiteral("equipmentName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), c.text);
        // Icon, margins and spacing beside at most 80 characters of the largest font, 20 at the narrowest.
        const int chrome = 64 + 2 * 14 + 16;
        const int chars = name->fontMetrics().averageCharWidth();
        EXPECT_LE(card->sizeHint().width(), std::max(ordinary->sizeHint().width(), chrome + 80 * chars));
        EXPECT_LE(card->minimumSizeHint().width(), std::max(ordinary->minimumSizeHint().width(), chrome + 20 * chars));

        card->resize(360, card->required_height(360));
        host.resize(400, card->height());
        host.show();
        // Name and slot stop after a few lines and tip the rest; an option line wraps at any character.
        for (const char* object : {"equipmentName", "equipmentMeta"}) {
            auto* label = card->findChild<QLabel*>(QString::fromLatin1(object));
            ASSERT_NE(label, nullptr) << object;
            EXPECT_TRUE(label->text().contains(c.text)) << object;
            EXPECT_LE(label->height(), 3 * 2 * label->fontMetrics().height()) << object;
            EXPECT_EQ(tip_of(label), label->text()) << object;
        }
        auto* option = card->findChild<QLabel*>(QStringLiteral("equipmentOption"));
        ASSERT_NE(option, nullptr);
        EXPECT_TRUE(option->text().contains(c.text));
        EXPECT_GT(option->heightForWidth(200), option->heightForWidth(400) * 3 / 2);
        host.hide();
        delete card;
    }
}

TEST_F(ProfileLongNames, ProfileAndPresetComparisonKeepTheirWidth)
{
    ep::EquipmentProfile ordinary(Json::object());
    ordinary.set_data(kelvarn::testing::profile_payload(kelvarn::testing::items24()));
    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        Json current = kelvarn::testing::items24();
        current.push_back(long_item(c.text));
        Json preset = Json::array({kelvarn::testing::slot_item("무기", c.text.toStdString(), "17")});
        ep::EquipmentProfile profile(Json::object());
        profile.set_data(kelvarn::testing::profile_payload(current, preset));
        // Two columns of cards, each at most about 20 characters of its largest font at its narrowest.
        const int chars = 2 * profile.fontMetrics().averageCharWidth();
        EXPECT_LE(profile.minimumSizeHint().width(), std::max(ordinary.minimumSizeHint().width(), 2 * 20 * chars));
        EXPECT_LE(profile.host->minimumSizeHint().width(),
                  std::max(ordinary.host->minimumSizeHint().width(), 2 * (20 * chars + 120)));

        // The comparison of the worn equipment with preset 1: the weapon's names differ.
        ep::PresetComparisonDialog dialog(profile.groups, "current");
        dialog.right->setCurrentIndex(1);
        EXPECT_LE(dialog.layout()->minimumSize().width(), 840);
        EXPECT_LE(dialog.host->minimumSizeHint().width(), 840);
        bool named = false;
        for (QLabel* label : dialog.host->findChildren<QLabel*>())
            named = named || label->text().contains(c.text);
        EXPECT_TRUE(named);
    }
}

} // namespace
