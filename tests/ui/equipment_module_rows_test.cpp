#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace {

namespace em = kelvarn::ui::equipment_module;
using kelvarn::InputError;
using kelvarn::Json;

class Rows : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
};

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i));
    return out;
}

QString caption(const QWidget* row)
{
    return row->findChild<QLabel*>(QStringLiteral("fieldLabel"))->text();
}

// Types one character as the keyboard would, so textEdited and the completer run.
void type_char(QLineEdit* edit, const QString& ch)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(edit, &press);
}

// The condition as compact JSON text (key order and float forms visible), or the error message.
std::string outcome(const std::function<std::optional<Json>()>& read)
{
    try {
        const std::optional<Json> c = read();
        return c ? c->dump() : "none";
    } catch (const InputError& e) {
        return std::string("error: ") + e.what();
    }
}

// ---------------------------------------------------------------- option row

TEST_F(Rows, NewOptionRowsListTheModeNamesAndStartEmpty)
{
    em::OptionRow potential(QStringLiteral("potential"), 0);
    const QStringList names = items(potential.kind);
    ASSERT_EQ(names.size(), 38);
    EXPECT_EQ(names.mid(0, 3), (QStringList{QStringLiteral("보스 몬스터 데미지"), QStringLiteral("몬스터 방어율 무시"),
                                            QStringLiteral("데미지")}));
    EXPECT_EQ(names.last(), QStringLiteral("모든 스킬의 MP 소모 감소"));
    EXPECT_EQ(potential._all_names, names);
    EXPECT_EQ(potential._comp_model->stringList(), names);

    em::OptionRow row(QStringLiteral("additional"), 1);
    EXPECT_EQ(caption(&row), QStringLiteral("옵션 2"));
    EXPECT_EQ(row.kind->count(), 28);
    EXPECT_EQ(row.kind->currentIndex(), -1);
    EXPECT_EQ(row.kind->currentText(), QString());
    EXPECT_TRUE(row.kind->isEditable());
    EXPECT_EQ(row.kind->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(row.unit->count(), 0);
    EXPECT_FALSE(row.unit->isEnabled());
    EXPECT_FALSE(row.value->isEnabled());
    EXPECT_EQ(row.value->placeholderText(), QStringLiteral("입력"));
    EXPECT_EQ(row.clear_btn->objectName(), QStringLiteral("miniButton"));
    EXPECT_EQ(row.clear_btn->text(), QStringLiteral("×"));
    EXPECT_EQ(row.clear_btn->toolTip(), QStringLiteral("이 옵션 비우기"));
    EXPECT_EQ(row.findChild<QLabel*>()->width(), 45);
    EXPECT_EQ(row.unit->minimumWidth(), 76);
    EXPECT_EQ(row.value->maximumWidth(), 100);
    EXPECT_EQ(row._completer->filterMode(), Qt::MatchContains);
    EXPECT_EQ(row._completer->caseSensitivity(), Qt::CaseInsensitive);
    EXPECT_EQ(row.kind->completer(), row._completer);
    EXPECT_EQ(row.condition(), std::nullopt);
}

TEST_F(Rows, OptionConditionReadsKindUnitAndValue)
{
    struct Case
    {
        const char* mode;
        int idx;
        const char* kind;
        const char* value;
        std::string expected;
    };
    const Case cases[] = {
        {"potential", 0, "데미지", "30",
         R"({"slot":0,"key":"damage_percent","op":"정확히","display":"데미지","kind":"percent","unit":"%","value":30.0})"},
        {"potential", 2, "보공", "12",
         R"({"slot":2,"key":"boss_damage","op":"정확히","display":"보스 몬스터 데미지","kind":"percent","unit":"%","value":12.0})"},
        {"potential", 1, "쓸만한 헤이스트", "",
         R"({"slot":1,"key":"skill_haste","op":"정확히","display":"쓸만한 헤이스트","kind":"skill","unit":"값 없음","value":null})"},
        {"potential", 0, "스킬 재사용 대기시간", "3",
         R"({"slot":0,"key":"cooldown","op":"정확히","display":"스킬 재사용 대기시간","kind":"seconds","unit":"초","value":2.0})"},
        {"additional", 0, "스킬 재사용 대기시간", "3",
         R"({"slot":0,"key":"cooldown","op":"정확히","display":"스킬 재사용 대기시간","kind":"seconds","unit":"초","value":1.0})"},
        {"potential", 0, "스킬 재사용 대기시간", "0.5", R"("value":0.5)"},
        {"potential", 0, "스킬 재사용 대기시간", "-1", R"("value":-1.0)"},
        {"potential", 0, "데미지", " 12 ", R"("value":12.0)"},
        {"potential", 0, "데미지", "１２", R"("value":12.0)"},
        {"potential", 0, "데미지", "1_000", R"("value":1000.0)"},
        {"potential", 0, "데미지", "0", R"("value":0.0)"},
        {"potential", 2, "데미지", "1,000", "error: 옵션 3의 수치는 숫자로 입력하세요."},
        {"potential", 2, "데미지", "30%", "error: 옵션 3의 수치는 숫자로 입력하세요."},
        {"potential", 2, "데미지", "1__0", "error: 옵션 3의 수치는 숫자로 입력하세요."},
        {"potential", 2, "데미지", "inf", "error: 옵션 3의 수치는 유한한 숫자로 입력하세요."},
        {"potential", 2, "데미지", "nan", "error: 옵션 3의 수치는 유한한 숫자로 입력하세요."},
        {"potential", 2, "데미지", "1e999", "error: 옵션 3의 수치는 유한한 숫자로 입력하세요."},
        {"potential", 1, "데미지", "", "error: 옵션 2의 수치를 입력하세요."},
        {"potential", 0, "", "5", "error: 옵션 1의 종류를 선택하세요."},
        {"additional", 0, "없는 옵션", "5", "error: 옵션 종류를 확인하세요: 없는 옵션"},
        {"potential", 0, "  ", "  ", "none"},
    };
    for (const Case& c : cases) {
        em::OptionRow row(QString::fromUtf8(c.mode), c.idx);
        row.kind->setEditText(QString::fromUtf8(c.kind));
        row.value->setText(QString::fromUtf8(c.value)); // code may fill the box whatever its state
        const std::string got = outcome([&] { return row.condition(); });
        if (c.expected.front() == '{' || c.expected.rfind("error", 0) == 0 || c.expected == "none")
            EXPECT_EQ(got, c.expected) << c.kind << " / " << c.value;
        else
            EXPECT_NE(got.find(c.expected), std::string::npos) << c.kind << " / " << c.value << " -> " << got;
    }
}

TEST_F(Rows, OptionConditionWithoutAFittingUnitNamesTheLine)
{
    em::OptionRow row(QStringLiteral("potential"), 1);
    row.kind->setEditText(QStringLiteral("공격력"));
    row.unit->clear(); // two units and none chosen
    row.value->setText(QStringLiteral("10"));
    EXPECT_EQ(outcome([&] { return row.condition(); }), "error: 옵션 2의 단위를 확인하세요.");

    em::OptionRow alone(QStringLiteral("potential"), 0);
    alone.unit->addItem(QStringLiteral("%"));
    EXPECT_EQ(alone.condition(), std::nullopt); // a unit alone is an empty line
}

TEST_F(Rows, OptionUnitsFollowTheKind)
{
    em::OptionRow row(QStringLiteral("potential"), 0);
    row.kind->setEditText(QStringLiteral("공격력"));
    EXPECT_EQ(items(row.unit), (QStringList{QStringLiteral("%"), QStringLiteral("수치")}));
    EXPECT_TRUE(row.unit->isEnabled());
    EXPECT_EQ(row.unit->currentText(), QStringLiteral("%"));
    EXPECT_TRUE(row.value->isEnabled());

    row.unit->setCurrentText(QStringLiteral("수치"));
    row.kind->setEditText(QStringLiteral("마력"));
    EXPECT_EQ(row.unit->currentText(), QStringLiteral("수치"));

    row.kind->setEditText(QStringLiteral("보스 몬스터 데미지"));
    EXPECT_EQ(items(row.unit), QStringList{QStringLiteral("%")});
    EXPECT_FALSE(row.unit->isEnabled());
    EXPECT_TRUE(row.value->isEnabled());

    row.value->setText(QStringLiteral("40"));
    row.kind->setEditText(QStringLiteral("쓸만한 헤이스트"));
    EXPECT_EQ(items(row.unit), QStringList{QStringLiteral("값 없음")});
    EXPECT_FALSE(row.unit->isEnabled());
    EXPECT_FALSE(row.value->isEnabled());
    EXPECT_EQ(row.value->text(), QString());

    row.kind->setEditText(QStringLiteral("데미지"));
    row.value->setText(QStringLiteral("40"));
    row.kind->setEditText(QStringLiteral("아무 말"));
    EXPECT_EQ(row.unit->count(), 0);
    EXPECT_FALSE(row.unit->isEnabled());
    EXPECT_FALSE(row.value->isEnabled());
    EXPECT_EQ(row.value->text(), QString()); // a typed value goes with an unreadable kind
}

TEST_F(Rows, TypingTheKindOffersSuggestions)
{
    em::OptionRow row(QStringLiteral("potential"), 0);
    row.show();
    type_char(row.kind->lineEdit(), QStringLiteral("힘"));
    EXPECT_EQ(row.kind->currentText(), QStringLiteral("힘"));
    EXPECT_EQ(row._comp_model->stringList(), QStringList{QStringLiteral("STR")});
    EXPECT_EQ(items(row.unit), (QStringList{QStringLiteral("%"), QStringLiteral("수치")}));
    EXPECT_TRUE(row.unit->isEnabled());

    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(row.kind->lineEdit(), &erase);
    EXPECT_EQ(row.kind->currentText(), QString());
    EXPECT_EQ(row._comp_model->stringList(), row._all_names);
    EXPECT_FALSE(row._completer->popup()->isVisible());

    // An alias's suggestion is offered although it does not contain the typed text.
    for (const QString& ch : {QStringLiteral("보"), QStringLiteral("공")})
        type_char(row.kind->lineEdit(), ch);
    const QStringList offered = row._comp_model->stringList();
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.front(), QStringLiteral("보스 몬스터 데미지"));
    EXPECT_EQ(row._completer->completionCount(), offered.size());
    EXPECT_EQ(row._completer->currentCompletion(), QStringLiteral("보스 몬스터 데미지"));
    row._completer->popup()->hide();

    row._update_suggestions(QStringLiteral("데미지"));
    const QStringList suggested = row._comp_model->stringList();
    EXPECT_LE(suggested.size(), 30);
    EXPECT_TRUE(suggested.contains(QStringLiteral("데미지")));

    row._accept_completion(QStringLiteral("  보스 몬스터 데미지 "));
    EXPECT_EQ(row.kind->currentText(), QStringLiteral("보스 몬스터 데미지"));
    EXPECT_EQ(row.unit->currentText(), QStringLiteral("%"));
    row._accept_completion(QStringLiteral("  "));
    EXPECT_EQ(row.kind->currentText(), QStringLiteral("보스 몬스터 데미지"));
}

TEST_F(Rows, EnterOnUnknownKindTextAddsNothingToTheList)
{
    em::OptionRow row(QStringLiteral("potential"), 0);
    row.kind->setEditText(QStringLiteral("내가 만든 옵션"));
    kelvarn::testing::send_key(row.kind->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(row.kind->count(), 38);

    em::FlameRow flame(0);
    flame.kind->setEditText(QStringLiteral("보공"));
    kelvarn::testing::send_key(flame.kind->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(flame.kind->count(), 15);
    EXPECT_EQ(flame.unit->currentText(), QStringLiteral("%"));
}

// What set_enabled and clear leave, for both kinds of row.
struct RowState
{
    bool kind, unit, value, button;
    QString kind_text, unit_text, value_text;
    bool operator==(const RowState&) const = default;
};

template <typename Row> RowState state(const Row& row)
{
    return {row.kind->isEnabled(),   row.unit->isEnabled(),   row.value->isEnabled(), row.clear_btn->isEnabled(),
            row.kind->currentText(), row.unit->currentText(), row.value->text()};
}

void PrintTo(const RowState& s, std::ostream* os)
{
    *os << s.kind << s.unit << s.value << s.button << " '" << s.kind_text.toStdString() << "' '"
        << s.unit_text.toStdString() << "' '" << s.value_text.toStdString() << "'";
}

TEST_F(Rows, OptionRowEnablingKeepsOrEmptiesTheTexts)
{
    const QString kind = QStringLiteral("공격력"), flat = QStringLiteral("수치"), twelve = QStringLiteral("12");
    em::OptionRow row(QStringLiteral("potential"), 0);
    row.kind->setEditText(kind);
    row.unit->setCurrentText(flat);
    row.value->setText(twelve);

    row.set_enabled(false);
    EXPECT_EQ(state(row), (RowState{false, false, false, false, kind, flat, twelve}));
    EXPECT_EQ(
        row.condition()->dump(),
        R"({"slot":0,"key":"attack_flat","op":"정확히","display":"공격력","kind":"flat","unit":"수치","value":12.0})");

    row.set_enabled(true);
    EXPECT_EQ(state(row), (RowState{true, true, true, true, kind, flat, twelve}));

    row.clear_btn->click();
    EXPECT_EQ(state(row), (RowState{true, false, false, true, {}, {}, {}}));

    row.kind->setEditText(kind);
    row.value->setText(twelve);
    row.set_enabled(false, true);
    EXPECT_EQ(state(row), (RowState{false, false, false, false, {}, {}, {}}));
    row.set_enabled(true, true);
    EXPECT_EQ(state(row), (RowState{true, false, false, true, {}, {}, {}}));

    // A kind restored into a disabled row fills the units but enables nothing.
    row.set_enabled(false);
    row.kind->setEditText(kind);
    EXPECT_EQ(state(row), (RowState{false, false, false, false, kind, QStringLiteral("%"), {}}));
}

// Odd typing never escapes as anything but a Korean input message, and reading changes no control.
TEST_F(Rows, AnyTypedTextGivesAConditionOrAMessage)
{
    const QString odd[] = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("\t\n"),
        QStringLiteral("😀"),
        QString(QChar(0xD800)),
        QStringLiteral("%"),
        QStringLiteral("+"),
        QStringLiteral("-"),
        QStringLiteral("_"),
        QStringLiteral("1e"),
        QStringLiteral("0x10"),
        QStringLiteral("١٢"),
        QStringLiteral("--1"),
        QStringLiteral("1e-400"),
        QString(5000, QLatin1Char('9')),
        QString(300, QChar(0xAC00)),
        QStringLiteral("DROP TABLE; --"),
        QStringLiteral("데미지"),
        QStringLiteral("보공"),
        QStringLiteral("str"),
        QStringLiteral("infinity"),
    };
    for (const QString& k : odd) {
        for (const QString& v : odd) {
            em::OptionRow row(QStringLiteral("potential"), 0);
            em::FlameRow flame(0);
            for (QComboBox* box : {row.kind, flame.kind})
                box->setEditText(k);
            row.value->setText(v);
            flame.value->setText(v);
            const QString units = row.unit->currentText(), flame_unit = flame.unit->currentText();
            for (const auto& read : std::vector<std::function<std::optional<Json>()>>{
                     [&] { return row.condition(); }, [&] { return flame.condition(); }}) {
                std::string got;
                EXPECT_NO_THROW(got = outcome(read)) << k.toStdString() << " / " << v.toStdString();
                const bool message = got.rfind("error: 옵션", 0) == 0 || got.rfind("error: 추가옵션", 0) == 0;
                EXPECT_TRUE(got == "none" || got.front() == '{' || message) << got;
            }
            EXPECT_EQ(row.kind->currentText(), k);
            EXPECT_EQ(row.value->text(), v);
            EXPECT_EQ(row.unit->currentText(), units);
            EXPECT_EQ(flame.unit->currentText(), flame_unit);
        }
    }
}

// ---------------------------------------------------------------- flame row

TEST_F(Rows, NewFlameRowListsTheFifteenLabels)
{
    em::FlameRow row(2);
    EXPECT_EQ(caption(&row), QStringLiteral("옵션 3"));
    ASSERT_EQ(row.kind->count(), 15);
    EXPECT_EQ(row.kind->itemText(0), QStringLiteral("STR"));
    EXPECT_EQ(row.kind->itemText(14), QStringLiteral("착용 제한 레벨 감소"));
    EXPECT_EQ(row.kind->currentIndex(), -1);
    EXPECT_EQ(row.kind->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(state(row), (RowState{true, false, false, true, {}, {}, {}}));
    EXPECT_EQ(row.value->placeholderText(), QStringLiteral("입력"));
    EXPECT_EQ(row.clear_btn->objectName(), QStringLiteral("miniButton"));
    EXPECT_EQ(row.clear_btn->toolTip(), QString());
    EXPECT_EQ(row.findChild<QLabel*>()->width(), 45);
    EXPECT_EQ(row.unit->minimumWidth(), 72);
    EXPECT_EQ(row.value->maximumWidth(), 78);
    EXPECT_EQ(row.kind->completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(row.condition(), std::nullopt);
}

TEST_F(Rows, FlameConditionReadsTypeAndValue)
{
    struct Case
    {
        int idx;
        const char* kind;
        const char* value;
        std::string expected;
    };
    const Case cases[] = {
        {0, "데미지", "2.5", R"({"field":"damage","label":"데미지","unit":"%","op":"정확히","value":2.5})"},
        {0, " str ", "12", R"({"field":"str","label":"STR","unit":"수치","op":"정확히","value":12.0})"},
        {1, "보공", "-3",
         R"({"field":"boss_damage","label":"보스 몬스터 데미지","unit":"%","op":"정확히","value":-3.0})"},
        {1, "착감", "0",
         R"({"field":"equipment_level_decrease","label":"착용 제한 레벨 감소","unit":"수치","op":"정확히","value":0.0})"},
        {3, "데미지", "", "error: 추가옵션 4의 종류와 수치를 입력하세요."},
        {3, "", "7", "error: 추가옵션 4의 종류와 수치를 입력하세요."},
        {1, "데미지", "1,000", "error: 추가옵션 2의 수치는 숫자로 입력하세요."},
        {1, "데미지", "1e999", "error: 추가옵션 2의 수치는 유한한 숫자로 입력하세요."},
        {1, "데미지", "inf", "error: 추가옵션 2의 수치는 유한한 숫자로 입력하세요."},
        {1, "데미지", "NaN", "error: 추가옵션 2의 수치는 유한한 숫자로 입력하세요."},
        {0, "아무거나", "5", "error: 추가옵션 종류를 확인하세요: 아무거나"},
    };
    for (const Case& c : cases) {
        em::FlameRow row(c.idx);
        row.kind->setEditText(QString::fromUtf8(c.kind));
        row.value->setText(QString::fromUtf8(c.value));
        EXPECT_EQ(outcome([&] { return row.condition(); }), c.expected) << c.kind << " / " << c.value;
    }
}

TEST_F(Rows, FlameUnitFollowsTheType)
{
    em::FlameRow row(0);
    const struct
    {
        const char* kind;
        QStringList units;
    } cases[] = {
        {"보스 몬스터 데미지", {QStringLiteral("%")}},
        {"STR", {QStringLiteral("수치")}},
        {"착용 제한 레벨 감소", {QStringLiteral("수치")}},
    };
    for (const auto& c : cases) {
        row.kind->setEditText(QString::fromUtf8(c.kind));
        EXPECT_EQ(items(row.unit), c.units) << c.kind;
        EXPECT_FALSE(row.unit->isEnabled());
        EXPECT_TRUE(row.value->isEnabled());
    }
    row.value->setText(QStringLiteral("9"));
    row.kind->setEditText(QStringLiteral("추")); // many aliases hold it
    EXPECT_EQ(state(row), (RowState{true, false, false, true, QStringLiteral("추"), {}, {}}));
}

TEST_F(Rows, FlameRowEnablingKeepsOrEmptiesTheTexts)
{
    const QString kind = QStringLiteral("데미지"), unit = QStringLiteral("%"), five = QStringLiteral("5");
    em::FlameRow row(0);
    row.kind->setEditText(kind);
    row.value->setText(five);

    row.set_enabled(false);
    EXPECT_EQ(state(row), (RowState{false, false, false, false, kind, unit, five}));
    EXPECT_EQ(row.condition()->dump(), R"({"field":"damage","label":"데미지","unit":"%","op":"정확히","value":5.0})");
    row.set_enabled(true);
    EXPECT_EQ(state(row), (RowState{true, false, true, true, kind, unit, five}));

    row.clear_btn->click();
    EXPECT_EQ(state(row), (RowState{true, false, false, true, {}, {}, {}}));

    row.kind->setEditText(kind);
    row.set_enabled(true, true);
    EXPECT_EQ(state(row), (RowState{true, false, false, true, {}, {}, {}}));

    row.set_enabled(false);
    row.kind->setEditText(kind);
    EXPECT_EQ(state(row), (RowState{false, false, false, false, kind, unit, {}}));
    row.set_enabled(true);
    EXPECT_TRUE(row.value->isEnabled());
}

} // namespace
