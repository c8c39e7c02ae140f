#include "kelvarn/ui/coordi_picker/coordi_picker.h"

#include <string>
#include <vector>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/ui/town/town.h"
#include "support/qt_events.h"
#include "ui/coordi_picker_support.h"

namespace {

using kelvarn::Json;
using kelvarn::test::fire;
using kelvarn::test::PickerEnv;
using kelvarn::ui::coordi_picker::CoordiPicker;
using kelvarn::ui::coordi_picker::RemoteImageLabel;

class Picker : public PickerEnv
{
protected:
    // Types `text` as the user would (the text-changed signal runs) and puts the cursor at `cursor`
    // (the end when negative), then lets the delayed refresh run.
    static void type(CoordiPicker& p, const QString& text, int cursor = -1)
    {
        p.query->setPlainText(text);
        QTextCursor c = p.query->textCursor();
        c.setPosition(cursor < 0 ? int(text.size()) : cursor);
        p.query->setTextCursor(c);
        fire(p.timer);
    }
    static QString button(CoordiPicker& p, const char* slot)
    {
        return p.slot_buttons.value(QString::fromUtf8(slot))->text();
    }
    static QString tip(CoordiPicker& p, const char* slot)
    {
        return p.slot_buttons.value(QString::fromUtf8(slot))->toolTip();
    }
    static QStringList rows(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    static QListWidgetItem* suggestion(CoordiPicker& p, const QString& name)
    {
        for (int i = 0; i < p.list->count(); ++i)
            if (p.list->item(i)->data(Qt::AccessibleTextRole).toString() == name)
                return p.list->item(i);
        return nullptr;
    }
};

TEST_F(Picker, EmptyBoxShowsTheFirstState)
{
    CoordiPicker p;
    EXPECT_EQ(p.list->count(), 0);
    EXPECT_FALSE(p.empty->isHidden());
    EXPECT_EQ(p.empty->text(), "코디 이름을 입력해 주세요.");
    EXPECT_EQ(p.selected->count(), 0);
    EXPECT_EQ(p.selected_title->text(), "선택한 조건 · 0개 · 모두 일치");
    for (const auto slot : kelvarn::core::coordi_catalog::SLOT_ORDER) {
        const QString name = QString::fromUtf8(slot.data(), qsizetype(slot.size()));
        QPushButton* b = p.slot_buttons.value(name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), name == "반지" ? QString("○ 반지 0/4") : "○ " + name);
        EXPECT_EQ(b->toolTip(), "미선택 · 검색 제한 없음");
        EXPECT_EQ(b->objectName(), "slotFilter");
        EXPECT_FALSE(b->property("equipped").toBool());
    }
    EXPECT_TRUE(p.slot_note->isHidden());
    EXPECT_EQ(p.slot_note->text(), "");
    EXPECT_EQ(p.stage->caption->text(), "기본 외형 · 뽀송 라벤더 / 조용한 눈 / 안젤로");
    EXPECT_FALSE(p._fragment_index.has_value());
    EXPECT_EQ(p.part->count(), 16);
    EXPECT_EQ(p.part->itemText(0), "전체 부위");
    EXPECT_EQ(p.part->itemText(15), "피부");
    // The default look goes straight to the stage with no request for it.
    EXPECT_EQ(p.stage->image->current_url().toStdString(), kelvarn::core::coordi_catalog::preview_url(Json::array()));
    EXPECT_FALSE(p.stage->image->body().isNull());
    EXPECT_EQ(requests_containing("character/look"), 0u);
    EXPECT_EQ(p.selected->sizeHint().height(), 96);
    EXPECT_EQ(p.preview_panel->parent(), nullptr);
    EXPECT_EQ(p.selected_title->parent(), nullptr);
}

TEST_F(Picker, TheFragmentUnderTheCursorIsCompleted)
{
    CoordiPicker p;
    struct Case
    {
        int cursor;
        std::int64_t fragment;
        const char* text;
    };
    for (const Case c : {Case{1, 0, "설아"}, Case{2, 0, "설아"}, Case{3, 1, "뽀송"}, Case{6, 1, "뽀송"}}) {
        type(p, "설아, 뽀송", c.cursor);
        ASSERT_TRUE(p._fragment_index.has_value()) << c.cursor;
        EXPECT_EQ(*p._fragment_index, c.fragment) << c.cursor;
        EXPECT_EQ(p._suggestion_fragment, c.text) << c.cursor;
    }
    // Suggestions for "뽀송", filtered by part at once.
    EXPECT_EQ(p.list->count(), 2);
    p.part->setCurrentText("하의");
    ASSERT_EQ(p.list->count(), 1);
    EXPECT_EQ(p.list->item(0)->data(Qt::AccessibleTextRole).toString(), "뽀송 바지");
    p.part->setCurrentIndex(0);

    type(p, "a, , b", 5);
    EXPECT_EQ(*p._fragment_index, 1);
    EXPECT_EQ(rows(p.selected), (QStringList{"a", "b"}));
    EXPECT_EQ(p.selected_title->text(), "선택한 조건 · 2개 · 모두 일치");

    // After a finished name and ", " the cursor at the end completes nothing; an unfinished one stays.
    // The hint waits for the next name: the box is not empty, so it asks for none.
    type(p, "설아 모자, ");
    EXPECT_FALSE(p._fragment_index.has_value());
    EXPECT_EQ(p.empty->text(), "다음 코디 이름을 입력하면 추천 이름을 보여 드려요.");
    type(p, "설아, ");
    EXPECT_EQ(p._fragment_index, 0);
}

// Return after a name in the box starts a new line for the next one, as the player types it.
TEST_F(Picker, ReturnAfterAFilledNameAsksForNoName)
{
    CoordiPicker p;
    p.show();
    type(p, "설아 모자");
    kelvarn::testing::send_key(p.query, Qt::Key_Return);
    fire(p.timer);
    EXPECT_EQ(p.query->toPlainText(), "설아 모자\n");
    EXPECT_FALSE(p._fragment_index.has_value());
    EXPECT_FALSE(p.empty->isHidden());
    EXPECT_EQ(p.empty->text(), "다음 코디 이름을 입력하면 추천 이름을 보여 드려요.");
    // Emptied again, the box asks for a name.
    type(p, "");
    EXPECT_EQ(p.empty->text(), "코디 이름을 입력해 주세요.");
}

TEST_F(Picker, SlotBoardCountsAndChecksTheNames)
{
    CoordiPicker p;
    type(p, "설아 모자, 메르헨 모자");
    EXPECT_EQ(button(p, "모자"), "● 모자 2/1");
    EXPECT_EQ(tip(p, "모자"), "설아 모자\n메르헨 모자");
    EXPECT_TRUE(p.slot_buttons.value("모자")->property("equipped").toBool());
    EXPECT_FALSE(p.slot_note->isHidden());

    type(p, "설아 드레스, 뽀송 셔츠");
    EXPECT_EQ(button(p, "한벌옷"), "● 한벌옷 1/1");
    EXPECT_EQ(button(p, "상의"), "● 상의 1/1");
    EXPECT_EQ(button(p, "하의"), "○ 하의");
    EXPECT_EQ(tip(p, "하의"), "선택하면 현재 의상과 교체");
    EXPECT_EQ(p.slot_note->text(), "한벌옷과 상의·하의는 함께 선택할 수 없어요.");
    EXPECT_EQ(p.slot_note->styleSheet(), "color:#ffabb5;");
    EXPECT_FALSE(p.slot_note->isHidden());

    type(p, "설아 모자, 없는 이름");
    EXPECT_TRUE(p.preview_timer->isActive());
    fire(p.preview_timer);
    EXPECT_EQ(p.stage->caption->text(), "이미지 미선택: 없는 이름\n이름 검색에는 그대로 포함됩니다.");
    EXPECT_EQ(button(p, "모자"), "● 모자 1/1");
    EXPECT_TRUE(p.slot_note->isHidden());
    EXPECT_EQ(rows(p.selected), (QStringList{"설아 모자", "없는 이름"}));

    type(p, "반지 하나, 반지 둘, 반지 셋, 반지 넷, 반지 다섯");
    EXPECT_EQ(button(p, "반지"), "● 반지 5/4");
    EXPECT_FALSE(p._preview.has_value());
    EXPECT_FALSE(p.preview_timer->isActive());
    EXPECT_FALSE(p.stage->loading->isHidden());
    EXPECT_EQ(p.stage->loading->text(), "반지는 최대 4개까지 미리 볼 수 있어요.");
    const QString shown = p.stage->image->current_url();
    p.render_preview(); // nothing to show: the stage keeps what it has
    EXPECT_EQ(p.stage->image->current_url(), shown);

    // Back to four rings: the address builds again and the error goes, even for an address on show.
    type(p, "반지 하나, 반지 둘, 반지 셋, 반지 넷");
    EXPECT_TRUE(p.stage->loading->isHidden());
    EXPECT_TRUE(p.preview_timer->isActive());
}

TEST_F(Picker, EditsWaitForAPauseAndUnchangedSuggestionsStay)
{
    CoordiPicker p;
    for (const char* text : {"설", "설아", "설아 "}) {
        p.query->setPlainText(QString::fromUtf8(text));
        EXPECT_TRUE(p.timer->isActive());
        EXPECT_FALSE(p.preview_timer->isActive());
        EXPECT_EQ(p.list->count(), 0) << text; // nothing refreshed yet
    }
    QTextCursor c = p.query->textCursor();
    c.movePosition(QTextCursor::End);
    p.query->setTextCursor(c);
    fire(p.timer);
    EXPECT_FALSE(p.timer->isActive());
    EXPECT_TRUE(p.preview_timer->isActive());
    ASSERT_EQ(p.list->count(), 4);
    QListWidgetItem* first = p.list->item(0);
    QWidget* row = p.list->itemWidget(first);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChildren<RemoteImageLabel*>().size(), 1);

    // Same fragment, another part filter of all: rows and icons stay when the suggestions do.
    p.refresh(true);
    EXPECT_EQ(p.list->item(0), first);
    EXPECT_EQ(p.list->itemWidget(first), row);

    type(p, "설아 모자, 설아 신발, 없는 이름, 설아");
    p.select_slot("신발");
    EXPECT_EQ(p.part->currentText(), "신발");
    EXPECT_EQ(p.selected->currentRow(), 1);
    p.select_slot("반지");
    EXPECT_EQ(p.selected->currentRow(), -1);
    EXPECT_TRUE(p.selected->selectedItems().isEmpty());

    // The preview follows 300 ms after the refresh; retry asks again.
    fire(p.preview_timer);
    EXPECT_EQ(p.stage->caption->text(), "이미지 미선택: 없는 이름, 설아\n이름 검색에는 그대로 포함됩니다.");
    const std::string look = QUrl(p.stage->image->current_url()).path().toStdString();
    ASSERT_NE(look.find("character/look/"), std::string::npos);
    EXPECT_TRUE(kelvarn::test::wait_for([&] { return requests_containing(look) == 1; }));
    ASSERT_TRUE(p.retry->isEnabled());
    EXPECT_EQ(p.retry->toolTip(), QString());
    p.retry->click();
    EXPECT_TRUE(kelvarn::test::wait_for([&] { return requests_containing(look) == 2; }));

    EXPECT_TRUE(p.resource_note->isHidden());
    p.info->click();
    EXPECT_FALSE(p.resource_note->isHidden());
    p.info->click();
    EXPECT_TRUE(p.resource_note->isHidden());
}

TEST_F(Picker, ChoosingRewritesTheNamesInTheWrittenForm)
{
    CoordiPicker p;
    // The typed fragment is replaced, the cursor goes to the end.
    type(p, "없는 이름; 설아 모", 9);
    ASSERT_NE(suggestion(p, "설아 모자"), nullptr);
    p.choose(suggestion(p, "설아 모자"));
    EXPECT_EQ(p.query->toPlainText(), "없는 이름, 설아 모자, ");
    EXPECT_EQ(p.query->textCursor().position(), p.query->toPlainText().size());
    EXPECT_FALSE(p.timer->isActive()); // written with the box's signals blocked
    EXPECT_EQ(rows(p.selected), (QStringList{"없는 이름", "설아 모자"}));

    // A finished name of another slot under the cursor stays; the choice goes beside it.
    type(p, "설아 모자, 뽀송", 2);
    ASSERT_EQ(p._fragment_index, 0);
    p.append_name("뽀송 셔츠");
    EXPECT_EQ(p.query->toPlainText(), "설아 모자, 뽀송, 뽀송 셔츠, ");

    // A pending edit is refreshed first, so the fragment typed last is the one replaced.
    p.query->setPlainText("설아 모자, 메르");
    QTextCursor c = p.query->textCursor();
    c.movePosition(QTextCursor::End);
    p.query->setTextCursor(c);
    p.append_name("메르헨 모자");
    EXPECT_EQ(p.query->toPlainText(), "메르헨 모자, ");

    type(p, "반지 하나, 반지 둘, 반지 셋, 반지 넷, ");
    const QString before = p.query->toPlainText();
    p.append_name("반지 다섯");
    EXPECT_EQ(p.query->toPlainText(), before);
    EXPECT_EQ(p.slot_note->text(), "반지는 최대 4개예요. 기존 반지를 하나 빼고 선택해 주세요.");
    EXPECT_EQ(p.slot_note->styleSheet(), "color:#ffabb5;");
    EXPECT_FALSE(p.slot_note->isHidden());

    type(p, "설아 모자");
    p.selected->setCurrentRow(0);
    p.remove->click();
    EXPECT_EQ(p.query->toPlainText(), "");
    EXPECT_EQ(p.selected->count(), 0);
    p.remove->click(); // no current row: nothing happens
    EXPECT_EQ(p.query->toPlainText(), "");
}

TEST_F(Picker, WithoutLookCodesTheStageExplainsAndNothingIsAsked)
{
    settings(false);
    CoordiPicker p;
    EXPECT_EQ(p.stage->loading->text(), kelvarn::core::nexon_avatar::NO_LOOK_SETTINGS);
    EXPECT_FALSE(p.stage->loading->isHidden());
    // Nothing to show again: the button is closed and says why; the note still opens.
    EXPECT_FALSE(p.retry->isEnabled());
    EXPECT_EQ(p.retry->toolTip(), kelvarn::core::nexon_avatar::NO_LOOK_SETTINGS);
    EXPECT_TRUE(p.info->isEnabled());
    type(p, "설아");
    // The face row's look icon cannot be built: it keeps its placeholder and the row stays usable.
    QListWidgetItem* face = suggestion(p, "설아 얼굴");
    ASSERT_NE(face, nullptr);
    const auto icons = p.list->itemWidget(face)->findChildren<RemoteImageLabel*>();
    ASSERT_EQ(icons.size(), 1);
    EXPECT_EQ(icons[0]->text(), "—");
    EXPECT_TRUE(icons[0]->current_url().isEmpty());
    p.choose(face);
    EXPECT_EQ(p.query->toPlainText(), "설아 얼굴, ");
    p.render_preview(true);
    kelvarn::test::drain();
    EXPECT_EQ(requests_containing("character/look"), 0u);
    EXPECT_EQ(p.stage->loading->text(), kelvarn::core::nexon_avatar::NO_LOOK_SETTINGS);
}

TEST_F(Picker, HelpNoteNamesTheEffectServiceOrSaysItIsUnset)
{
    CoordiPicker unset;
    EXPECT_EQ(unset.resource_note->text().split('\n').value(1),
              "망토 이펙트 서비스가 설정되지 않아 이펙트를 표시하지 않아요.");
    settings(true, true);
    CoordiPicker set;
    EXPECT_EQ(
        set.resource_note->text().split('\n').value(1),
        "망토 이펙트는 외부 아바타 이펙트 서비스의 공개 리소스로 보완해요. 미지원 이펙트는 표시되지 않을 수 있어요.");
    EXPECT_EQ(set.resource_note->text().split('\n').size(), 4);
}

TEST_F(Picker, CatalogDataErrorsAreShownAndThePickerStaysUsable)
{
    write_data_bytes(kelvarn::core::coordi_catalog::CATALOG_FILE, "[1, 2]");
    CoordiPicker broken;
    type(broken, "설아, 없는 이름");
    EXPECT_EQ(broken.empty->text(), "코디 데이터 파일 형식이 올바르지 않습니다: coordi_catalog.json");
    EXPECT_FALSE(broken.empty->isHidden());
    EXPECT_EQ(rows(broken.selected), (QStringList{"설아", "없는 이름"}));
    broken.append_name("설아 모자");
    broken.select_slot("모자");
    broken.render_preview(true);

    // A catalog without items of its own says why suggestions are few.
    write_data(kelvarn::core::coordi_catalog::CATALOG_FILE, kelvarn::test::outfit_file({}));
    kelvarn::core::coordi_catalog::_reset();
    CoordiPicker bare;
    type(bare, "설아");
    EXPECT_EQ(bare.empty->text(),
              "코디 목록 데이터가 비어 있어 추천할 이름이 적어요. 이름을 직접 입력해도 검색할 수 있어요.");
}

TEST_F(Picker, RightClickOpensTheSetsOfTheRowAndAddsFromThem)
{
    using kelvarn::test::set_entry;
    write_sets(Json::array({Json{
        {"name", "설아 세트"},
        {"items", Json::array({set_entry("설아 모자", 1002001, "모자"), set_entry("설아 신발", 1072001, "신발")})}}}));
    CoordiPicker p;
    p.show();
    p.preview_panel->show();
    p.preview_panel->setCurrentIndex(1);
    type(p, "설아 모자, 없는 이름");
    QListWidgetItem* row = p.selected->item(0);
    p.show_related_at(p.selected, p.selected->visualItemRect(row).center());
    EXPECT_EQ(p.selected->currentRow(), 0);
    auto* popup = p.findChild<kelvarn::ui::coordi_picker::CoordiSetDialog*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    const QRect rect = p.selected->visualItemRect(row);
    EXPECT_EQ(popup->pos().y(), p.selected->viewport()->mapToGlobal(rect.topLeft()).y());
    ASSERT_EQ(popup->entries.size(), 2u);
    EXPECT_EQ(popup->entries[0].badge->text(), "선택됨");
    EXPECT_EQ(popup->entries[1].badge->text(), "");
    emit popup->list->doubleClicked(popup->list->indexFromItem(popup->list->item(1)));
    kelvarn::test::drain();
    // The unfinished name under the cursor is the one the added item replaces.
    EXPECT_EQ(p.query->toPlainText(), "설아 모자, 설아 신발, ");
    EXPECT_EQ(p.findChild<kelvarn::ui::coordi_picker::CoordiSetDialog*>(), nullptr);

    // A name of no set, or a click beside the rows, opens nothing.
    EXPECT_EQ(p.show_related("없는 이름"), nullptr);
    p.selected->setCurrentRow(1);
    p.show_related_at(p.selected, QPoint(5, 2000));
    EXPECT_EQ(p.findChild<kelvarn::ui::coordi_picker::CoordiSetDialog*>(), nullptr);
    EXPECT_EQ(p.selected->currentRow(), 1);
}

} // namespace
