/*
 * Drives the equipment profile view's PNG export and its item popup from payload to finished file.
 * A test feeds a payload to an EquipmentProfile, selects cards or narrows the filter, then
 * triggers a save while a ScriptedDialogs object stands in for the user and records the dialogs
 * opened. Results are read back from three places: those records, the view's caption and the files
 * in a temporary directory owned by the fixture. An answer has to be queued before the save it
 * belongs to, since the dialog is answered during that call. Popup tests also flush Qt's deferred
 * deletions by hand, because no event loop is running.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include "kelvarn/export/equipment_image.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"
#include "support/qt_app.h"
#include "ui/equipment_profile_support.h"

namespace {

namespace profile = kelvarn::ui::equipment_profile;
namespace dialogs = kelvarn::ui::dialog_theme;
using kelvarn::Json;
using kelvarn::testing::items24;
using kelvarn::testing::profile_payload;
using kelvarn::testing::slot_item;
using profile::EquipmentCard;
using profile::EquipmentProfile;
using Popup = kelvarn::ui::equipment_tooltip::EquipmentItemPopup;

class Export : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kelvarn::testing::ensure_qt_app(); }
    void TearDown() override
    {
        // Ordinary events go first because handling them may schedule more deletions.
        // processEvents() does not deliver DeferredDelete events outside a running event loop, so
        // they are sent explicitly; the null receiver means all objects. Without this, widgets
        // released with deleteLater() would live on into the next test.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Only builds a name inside the temporary directory; nothing is created on disk.
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    static dialogs::DialogAnswer save_to(const QString& file) { return {true, std::nullopt, file, {}}; }

    // GoogleTest constructs a new fixture for each test, so the directory starts empty and is
    // removed afterwards. The checks on its whole contents depend on that.
    QTemporaryDir dir;
};

QByteArray read(const QString& file)
{
    QFile f(file);
    // The marker keeps a file that can't be opened distinct from an empty one, so a comparison of
    // contents fails visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST_F(Export, DefaultNamesReplaceReservedCharacters)
{
    struct Case
    {
        const char* name;
        Json row;
        Json basic_name; // null: no basic data
        Json item;
        const char* suggested;
    };
    // Reserved and control characters turn into one underscore apiece, and another underscore
    // joins the two names: "a/b" and "x:y?" give "a_b" + "_" + "x_y_". Spaces and dots survive, as
    // the nickname row shows. The last row has neither name, so both halves come from fixed
    // fallback words.
    const Case cases[] = {
        {"slash and colon", Json::object(), "a/b", slot_item("모자", "x:y?"), "a_b_x_y_.png"},
        {"control and quote", Json::object(), "가\t나", slot_item("모자", "\"별*\"|<>\\"), "가_나__별______.png"},
        {"row nickname", Json{{"닉네임", "닉 네임.v2"}}, nullptr, slot_item("모자", "모자"), "닉 네임.v2_모자.png"},
        {"no name at all", Json::object(), nullptr, Json{{"item_equipment_slot", "모자"}}, "캐릭터_장비.png"},
    };
    for (const Case& c : cases) {
        // Created inside the loop so that records start empty for each case. No answer is queued,
        // so the save stops at the dialog, which is enough to read the suggested name.
        dialogs::ScriptedDialogs script;
        EquipmentProfile view(c.row);
        Json data = profile_payload(Json::array({c.item}));
        // Dropping the whole "basic" object leaves the row passed to the constructor as the only
        // source of a character name.
        if (c.basic_name.is_null())
            data.erase("basic");
        else
            data["basic"]["character_name"] = c.basic_name;
        view.set_data(data);
        view._select_card(view._cards.at(view._visible_keys[0]));
        view._save_image(true);
        // Has to be an ASSERT, since the lines below index the first record.
        ASSERT_EQ(script.records().size(), 1u) << c.name;
        EXPECT_EQ(script.records()[0].kind, dialogs::DialogKind::SaveFile);
        EXPECT_EQ(script.records()[0].title, QStringLiteral("장비 이미지 저장"));
        EXPECT_EQ(script.records()[0].text.toStdString(), c.suggested) << c.name;
        EXPECT_EQ(script.records()[0].detail, QStringLiteral("PNG 이미지 (*.png)"));
    }
}

TEST_F(Export, TypedPathsGetThePngExtension)
{
    struct Case
    {
        const char* typed;
        const char* written;
    };
    // The extension test ignores case: "X.PNG" and "b.Png" stay as typed, while "a.jpg" keeps its
    // own ending and becomes "a.jpg.png".
    const Case cases[] = {{"x", "x.png"}, {"X.PNG", "X.PNG"}, {"a.jpg", "a.jpg.png"}, {"b.Png", "b.Png"}};
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    view._select_card(view._cards.at(view._visible_keys[3]));
    for (const Case& c : cases) {
        dialogs::ScriptedDialogs script;
        script.answer(save_to(path(QString::fromUtf8(c.typed))));
        view._save_image(true);
        EXPECT_TRUE(QFile::exists(path(QString::fromUtf8(c.written)))) << c.typed;
        EXPECT_EQ(view.caption->text(), QStringLiteral("PNG 저장 완료 · 1개 · 펼친 옵션 전체 포함"));
    }
    // The extension must be settled before writing, so no file may appear under the bare typed
    // name.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.jpg"))));
    // The file is the tooltip of the selected card's item.
    const QImage saved(path(QStringLiteral("x.png")));
    EXPECT_EQ(saved.width(), 360);
    EXPECT_EQ(saved.size(), kelvarn::ui::equipment_tooltip::tooltip_image(items24()[3]).size());
}

TEST_F(Export, TheWholePresetSheetHoldsEveryItemWhateverTheFilter)
{
    EquipmentProfile view(Json::object());
    const Json items = items24();
    view.set_data(profile_payload(items));
    view.filter->setText(QStringLiteral("반지"));
    // Brings the visible keys in line with the filter, leaving 4 of the 24 items showing when the
    // sheet is saved.
    view.render();
    ASSERT_EQ(view._visible_keys.size(), 4u);

    dialogs::ScriptedDialogs script;
    script.answer(save_to(path(QStringLiteral("sheet"))));
    view._save_image();
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].text, QStringLiteral("테스트캐릭_현재 장비.png"));
    EXPECT_EQ(view.caption->text(), QStringLiteral("PNG 저장 완료 · 24개 · 펼친 옵션 전체 포함"));

    // The sheet of all 24 records in the group's order, under the character and combat power.
    const QImage expected = kelvarn::export_::equipment_image::equipment_image(
        std::vector<Json>(items.begin(), items.end()), QStringLiteral("테스트캐릭 · 현재 장비"),
        QStringLiteral("테스트캐릭 · 루나 · 나이트로드 · Lv.285 · 현재 전투력 123,456,789"), 2,
        profile::sheet_card_maker());
    const QImage saved(path(QStringLiteral("sheet.png")));
    ASSERT_FALSE(saved.isNull());
    // A PNG may load in a different pixel format from the one it was painted in, so both images
    // are converted before being compared.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(Export, NothingToSaveIsSaidInTheCaption)
{
    const QString click_first = QStringLiteral("저장할 장비 카드를 먼저 클릭해 주세요.");
    dialogs::ScriptedDialogs script;
    EquipmentProfile view(Json::object());
    // A preset with a single item lets the sixth card, selected below, be absent from it.
    Json preset = Json::array({items24()[0]});
    view.set_data(profile_payload(items24(), preset));

    view._save_image(true);
    EXPECT_EQ(view.caption->text(), click_first); // nothing selected yet

    view._select_card(view._cards.at(view._visible_keys[5]));
    view.filter->setText(QStringLiteral("없는 장비"));
    view.render();
    // Cleared so that the same message has to come from the next save and not from the previous
    // one.
    view.caption->setText(QString());
    view._save_image(true);
    EXPECT_EQ(view.caption->text(), click_first); // filtered out

    // The filter is lifted first, so that the preset alone accounts for the next refusal.
    view.filter->clear();
    view.select_preset("1");
    view._save_image(true);
    EXPECT_EQ(view.caption->text(), click_first); // not in this preset

    view.select_preset("2");
    view._save_image(false);
    EXPECT_EQ(view.caption->text(), QStringLiteral("저장할 장비 정보가 없습니다."));
    // Refusals come before the file dialog, so the user isn't asked for a path when there is
    // nothing to write.
    EXPECT_TRUE(script.records().empty());
}

TEST_F(Export, ACancelledDialogChangesNothing)
{
    dialogs::ScriptedDialogs script; // no answer: cancelled
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    view._select_card(view._cards.at(view._visible_keys[0]));
    view.caption->setText(QStringLiteral("그대로"));
    view._save_image(true);
    // One record means the save dialog alone; cancelling must not raise the failure notice.
    EXPECT_EQ(script.records().size(), 1u);
    EXPECT_EQ(view.caption->text(), QStringLiteral("그대로"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(Export, AFailedWriteShowsTheNoticeAndKeepsWhatWasThere)
{
    // Serves twice: as existing data that must survive, and as a plain file used where a directory
    // is needed.
    QFile old(path(QStringLiteral("old.png")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.png/inside")));

    const QString targets[] = {
        path(QStringLiteral("old.png/x.png")),     // under a file
        path(QStringLiteral("folder.png")),        // a folder
        path(QStringLiteral("missing/dir/x.png")), // no such folder
    };
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    view._select_card(view._cards.at(view._visible_keys[0]));
    for (const QString& target : targets) {
        dialogs::ScriptedDialogs script;
        script.answer(save_to(target));
        view.caption->setText(QStringLiteral("이전 안내"));
        view._save_image(true);
        // The first record is the save dialog and the second the failure notice.
        ASSERT_EQ(script.records().size(), 2u) << target.toStdString();
        const dialogs::DialogRecord& notice = script.records()[1];
        EXPECT_EQ(notice.kind, dialogs::DialogKind::Notice);
        EXPECT_EQ(notice.title, QStringLiteral("저장 실패"));
        EXPECT_EQ(notice.text, QStringLiteral("이미지를 저장하지 못했습니다. 저장 위치를 확인해 주세요."));
        EXPECT_EQ(notice.level, QStringLiteral("warning"));
        EXPECT_EQ(view.caption->text(), QStringLiteral("이전 안내"));
    }
    EXPECT_EQ(read(path(QStringLiteral("old.png"))), QByteArray("old bytes"));
    EXPECT_TRUE(QDir(path(QStringLiteral("folder.png/inside"))).exists());
    // QDir sorts by name by default, which fixes the order of this list. An exact match also
    // exposes leftover partial files or a newly created "missing" folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("folder.png"), QStringLiteral("old.png")}));
}

TEST_F(Export, OnePopupAtATime)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    EquipmentCard* first_card = view._cards.at(view._visible_keys[0]);
    EquipmentCard* second_card = view._cards.at(view._visible_keys[1]);

    emit first_card->detailRequested(first_card);
    // A QPointer turns null when its object is destroyed, so the test can watch the popup's
    // lifetime without owning it.
    QPointer<Popup> first = view._item_popup;
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->item, first_card->item);
    EXPECT_TRUE(first->isVisible());

    view._open_item_popup(second_card);
    QPointer<Popup> second = view._item_popup;
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(first.data(), second.data());
    // The replaced popup may be deleted already or merely hidden while its deletion is pending;
    // both count as closed.
    EXPECT_FALSE(first.isNull() ? false : first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(view._item_popup.data(), second.data()); // the first one's end did not clear it

    view.close_item_popup();
    EXPECT_TRUE(view._item_popup.isNull());
    view.close_item_popup(); // harmless
    // The view lets go of its pointer at once, but the widget itself is destroyed only when the
    // deferred deletion is delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    view.close_item_popup();
}

TEST_F(Export, ThePopupSavesItsOwnItem)
{
    EquipmentProfile view(Json::object());
    view.set_data(profile_payload(items24()));
    view._select_card(view._cards.at(view._visible_keys[0]));
    EquipmentCard* other = view._cards.at(view._visible_keys[2]);
    // The popup shows the third card while the first stays selected, so a save that followed the
    // selection would suggest the wrong name.
    view._open_item_popup(other);
    ASSERT_FALSE(view._item_popup.isNull());

    dialogs::ScriptedDialogs script;
    script.answer(save_to(path(QStringLiteral("popup"))));
    emit view._item_popup->saveRequested(view._item_popup->item);
    view.close_item_popup(); // the popup may be gone before the save runs
    // Lets a save that was posted for later run now, while the scripted answer is still in scope.
    QCoreApplication::processEvents();
    ASSERT_EQ(script.records().size(), 1u);
    const std::string name = other->item.at("item_name").get<std::string>();
    EXPECT_EQ(script.records()[0].text.toStdString(), "테스트캐릭_" + name + ".png");
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("popup.png"))));
    EXPECT_EQ(view.caption->text(), QStringLiteral("PNG 저장 완료 · 1개 · 펼친 옵션 전체 포함"));
}

} // namespace
