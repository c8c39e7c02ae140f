/*
 * Drives attach_suggestions on a real line edit in a shown window and checks the completer it
 * leaves behind: settings, prefix, match count and popup visibility. A Field hands a completer to
 * the edit and attaches it; tests then feed text through edited(), a key event or plain setText().
 * The handler derives a prefix from the text, the completer filters the model by it, and the popup
 * is expected open only when the prefix is not empty, a name matches and the edit has focus.
 * CommaCompleter narrows the prefix to the last part, while a plain QCompleter gets the whole
 * trimmed text.
 */
#include "kelvarn/ui/name_suggestions.h"

#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

namespace ns = kelvarn::ui::name_suggestions;

// Suggests for the part after the last comma ("，" counts as one), as the item-name field's completer does.
class CommaCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;

    // Returns exactly one part, never an empty list: "데스티니，  제네 " gives "제네", text without a comma
    // comes back trimmed but whole, and text ending in a comma gives one empty string.
    QStringList splitPath(const QString& path) const override
    {
        QString text = path;
        text.replace(QChar(0xFF0C), QLatin1Char(','));
        const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
        return {(comma < 0 ? text : text.mid(comma + 1)).trimmed()};
    }
};

// The counts expected below rest on these names: "제" is in two of them, "제네" in one, and "ab" only
// inside "XABY".
const QStringList NAMES = {
    QStringLiteral("데스티니 라이트 이클레어"), QStringLiteral("제네시스 투핸드소드"),
    QStringLiteral("앱솔랩스 제로 스태프"),     QStringLiteral("XABY"),
    QStringLiteral("아케인셰이드 튜너"),
};

// A shown window with the field focused, or not, and the completer attached.
class Field
{
public:
    // The window ends up owning everything: the layout reparents both edits to it, the model is
    // its child, and the released completer becomes a child of the edit.
    Field(std::unique_ptr<QCompleter> made, bool focused)
    {
        kelvarn::testing::ensure_qt_app();
        window = std::make_unique<QWidget>();
        edit = new QLineEdit;
        other = new QLineEdit;
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(edit);
        layout->addWidget(other);
        model = new QStringListModel(NAMES, window.get());
        completer = made.release();
        completer->setModel(model);
        completer->setParent(edit);
        ns::attach_suggestions(edit, completer);
        window->show();
        // hasFocus() is true only inside the active window, so the window is shown and activated
        // before a field takes the focus.
        QApplication::setActiveWindow(window.get());
        (focused ? edit : other)->setFocus();
    }
    // The popup is a window of its own, so it is hidden while the completer still exists, before
    // the members are destroyed.
    ~Field() { completer->popup()->hide(); }

    // The user's edit as the field reports it; only the handler listens to the signal itself.
    void edited(const QString& text)
    {
        // setText() does not emit textEdited, so the signal is raised by hand once the field
        // already holds the same text.
        edit->setText(text);
        emit edit->textEdited(text);
    }
    bool shown() const { return completer->popup()->isVisible(); }

    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    QLineEdit* other = nullptr;
    QStringListModel* model = nullptr;
    QCompleter* completer = nullptr;
};

TEST(NameSuggestions, AttachSetsUpAndInstallsTheCompleter)
{
    Field field(std::make_unique<QCompleter>(), true);
    QCompleter* c = field.completer;
    EXPECT_EQ(field.edit->completer(), c);
    // A new QCompleter is case sensitive, matches from the start of a name and shows seven items,
    // so these values must come from attaching.
    EXPECT_EQ(c->caseSensitivity(), Qt::CaseInsensitive);
    EXPECT_EQ(c->filterMode(), Qt::MatchContains);
    EXPECT_EQ(c->completionMode(), QCompleter::PopupCompletion);
    EXPECT_EQ(c->maxVisibleItems(), 8);
    EXPECT_EQ(c->popup()->styleSheet(),
              QStringLiteral("QListView{background:#10263F;color:#EDF5FF;border:1px solid #365777;"
                             "selection-background-color:#245B85;selection-color:#FFFFFF;padding:4px;}"
                             "QListView::item{min-height:25px;padding:3px 6px;}"));
}

TEST(NameSuggestions, CommaSeparatedFieldSuggestsForItsLastPart)
{
    struct Case
    {
        const char* text;
        const char* prefix;
        int matches; // -1: the popup stays hidden
    };
    const Case cases[] = {
        {"데스티니, 제", "제", 2},
        {"데스티니,제네", "제네", 1},
        {"데스티니，  제네 ", "제네", 1}, // full-width comma
        {"데스티니, ", "", -1},
        {"데스티니,", "", -1},
        {"데스티니，", "", -1},
        {"   ", "", -1},
        {"ab", "ab", 1}, // case and position do not matter: "XABY"
        {"제네, 없는 이름", "없는 이름", -1},
        {"튜너", "튜너", 1},
    };
    Field field(std::make_unique<CommaCompleter>(), true);
    ASSERT_TRUE(field.edit->hasFocus());
    for (const Case& c : cases) {
        field.edited(QStringLiteral("제")); // an open popup first, so hiding shows
        ASSERT_TRUE(field.shown());
        field.edited(QString::fromUtf8(c.text));
        EXPECT_EQ(field.completer->completionPrefix(), QString::fromUtf8(c.prefix)) << c.text;
        EXPECT_EQ(field.shown(), c.matches >= 0) << c.text;
        // The count is no guide when the popup is hidden for a blank part: an empty prefix is
        // contained in every name.
        if (c.matches >= 0) {
            EXPECT_EQ(field.completer->completionCount(), c.matches) << c.text;
        }
    }
    field.edited(QStringLiteral("ab"));
    EXPECT_EQ(field.completer->currentCompletion(), QStringLiteral("XABY"));
}

TEST(NameSuggestions, PlainFieldUsesItsWholeTrimmedText)
{
    // A plain completer's own splitPath gives back its previous prefix; the new text must count.
    Field field(std::make_unique<QCompleter>(), true);
    // Plants a stale prefix: a handler that trusted the plain splitPath would stay at "XABY"
    // instead of moving to "제로".
    field.completer->setCompletionPrefix(QStringLiteral("XABY"));
    field.edited(QStringLiteral("  제로 \t"));
    EXPECT_EQ(field.completer->completionPrefix(), QStringLiteral("제로"));
    EXPECT_TRUE(field.shown());
    field.edited(QStringLiteral("데스티니, 제"));
    EXPECT_EQ(field.completer->completionPrefix(), QStringLiteral("데스티니, 제"));
    EXPECT_FALSE(field.shown());
}

TEST(NameSuggestions, EditWithoutFocusHidesThePopup)
{
    Field field(std::make_unique<CommaCompleter>(), false);
    ASSERT_FALSE(field.edit->hasFocus());
    field.completer->complete(); // open from an earlier focus
    ASSERT_TRUE(field.shown());
    // "제네" does match a name, so only the missing focus can keep the popup closed; the prefix is
    // still updated.
    field.edited(QStringLiteral("제네"));
    EXPECT_EQ(field.completer->completionPrefix(), QStringLiteral("제네"));
    EXPECT_FALSE(field.shown());
}

TEST(NameSuggestions, TextSetByTheProgramRunsNoHandler)
{
    Field field(std::make_unique<CommaCompleter>(), true);
    // A marker no edit below would produce: had the handler run, the prefix would have changed,
    // and "제네" would have opened the popup.
    field.completer->setCompletionPrefix(QStringLiteral("before"));
    field.edit->setText(QStringLiteral("데스티니, 제"));
    field.edit->clear();
    field.edit->setText(QStringLiteral("제네"));
    EXPECT_EQ(field.completer->completionPrefix(), QStringLiteral("before"));
    EXPECT_FALSE(field.shown());
}

TEST(NameSuggestions, TypingOpensTheFilteredListAndReplacedNamesCount)
{
    Field field(std::make_unique<CommaCompleter>(), true);
    field.edit->setText(QStringLiteral("데스티니, "));
    // The edit's own key handling inserts the event's text at the cursor, which setText() left at
    // the end, and emits textEdited itself.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("제"));
    QApplication::sendEvent(field.edit, &press);
    EXPECT_EQ(field.edit->text(), QStringLiteral("데스티니, 제"));
    EXPECT_TRUE(field.shown());
    EXPECT_EQ(field.completer->completionCount(), 2);

    // The page swaps in names learned from results; the next edit matches against them.
    field.model->setStringList(
        {QStringLiteral("제네시스 대검"), QStringLiteral("제로 블레이드"), QStringLiteral("제트")});
    // The field's text is unchanged, yet the count goes from 2 to 3, since all three new names
    // contain "제".
    field.edited(QStringLiteral("데스티니, 제"));
    EXPECT_EQ(field.completer->completionCount(), 3);
}

} // namespace
