// Enter while a field's suggestion list is open: the list closes, the entry the player moved to (if
// any) goes into the field, and the same key starts the form's search, as in a browser's address bar.
// The lists are the fields' real completer popups, and the keys go where the keyboard sends them.
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/form_keys.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace dt = kelvarn::ui::dialog_theme;
namespace em = kelvarn::ui::equipment_module;

// A key as the keyboard gives it: while a popup is open Qt hands keys to it, otherwise to the focused
// widget.
void key(int code, const QString& text = {})
{
    QWidget* to = QApplication::activePopupWidget();
    if (to == nullptr)
        to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr);
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

void type(const QString& text)
{
    for (const QChar ch : text)
        key(0, QString(ch));
}

// An option row's kind box in a form of its own: a combo box whose completer's widget is the box.
struct OptionForm : QWidget
{
    OptionForm()
    {
        auto* layout = new QVBoxLayout(this);
        row = new em::OptionRow(QStringLiteral("potential"), 0);
        layout->addWidget(row);
        start = new QPushButton(QStringLiteral("검색 시작"));
        layout->addWidget(start);
        kelvarn::ui::form_keys::make_search_form(row, start);
    }
    em::OptionRow* row;
    QPushButton* start;
};

struct Case
{
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<QAbstractButton*(QWidget*)> start;
    std::function<QWidget*(QWidget*)> field;
    std::function<QCompleter*(QWidget*)> completer;
    QString typed;
    QString chosen; // the field's text after Down then Enter
    std::function<QString(QWidget*)> text;
};

// The catalog has learned the name: it is in the finder's list of names.
void learn(cfm::DetailedCharacterFinderModule* page, const QString& name)
{
    QStringList names = page->item_model->stringList();
    names.prepend(name);
    page->item_model->setStringList(names);
}

std::vector<Case> cases()
{
    const QString learned = QStringLiteral("켈반 시험용 투구");
    const auto finder = [](QWidget* w) { return static_cast<cfm::DetailedCharacterFinderModule*>(w); };
    const auto equipment = [](QWidget* w) { return static_cast<em::EquipmentModule*>(w); };
    const auto option = [](QWidget* w) { return static_cast<OptionForm*>(w); };
    return {
        {"finder 장비명",
         [=] {
             auto page = std::make_unique<cfm::DetailedCharacterFinderModule>();
             learn(page.get(), learned);
             return page;
         },
         [=](QWidget* w) { return finder(w)->search_btn; }, [=](QWidget* w) { return finder(w)->item_name; },
         [=](QWidget* w) { return finder(w)->item_name->completer(); }, QStringLiteral("켈반 시험"), learned,
         [=](QWidget* w) { return finder(w)->item_name->text(); }},
        {"finder 장비명 after a comma",
         [=] {
             auto page = std::make_unique<cfm::DetailedCharacterFinderModule>();
             learn(page.get(), learned);
             return page;
         },
         [=](QWidget* w) { return finder(w)->search_btn; }, [=](QWidget* w) { return finder(w)->item_name; },
         [=](QWidget* w) { return finder(w)->item_name->completer(); }, QStringLiteral("데스티니, 켈반 시험"),
         QStringLiteral("데스티니, ") + learned, [=](QWidget* w) { return finder(w)->item_name->text(); }},
        {"equipment search 장비명",
         [=] {
             auto page = std::make_unique<em::EquipmentModule>();
             auto* model = qobject_cast<QStringListModel*>(page->item_completer->model());
             model->setStringList({learned});
             return page;
         },
         [=](QWidget* w) { return equipment(w)->search_btn; }, [=](QWidget* w) { return equipment(w)->item; },
         [=](QWidget* w) { return equipment(w)->item->completer(); }, QStringLiteral("켈반"), learned,
         [=](QWidget* w) { return equipment(w)->item->text(); }},
        {"option kind", [] { return std::make_unique<OptionForm>(); }, [=](QWidget* w) { return option(w)->start; },
         [=](QWidget* w) { return option(w)->row->kind; }, [=](QWidget* w) { return option(w)->row->_completer; },
         QStringLiteral("STR"), QString(), [=](QWidget* w) { return option(w)->row->kind->currentText(); }},
    };
}

class SuggestionEnter : public ::testing::Test
{
protected:
    kelvarn::testing::home_env::Fixture env;
    dt::ScriptedDialogs dialogs;
};

TEST_F(SuggestionEnter, EnterWithTheListOpenStartsTheSearchAtOnce)
{
    for (const bool moved : {false, true}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (moved ? " · moved to an entry" : " · typed only"));
            std::unique_ptr<QWidget> page = c.make();
            int starts = 0;
            QObject::connect(c.start(page.get()), &QAbstractButton::clicked, page.get(), [&starts] { ++starts; });
            page->show();
            QApplication::setActiveWindow(page.get());
            c.field(page.get())->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(c.field(page.get())->hasFocus());

            type(c.typed);
            QAbstractItemView* list = c.completer(page.get())->popup();
            ASSERT_TRUE(list->isVisible());
            ASSERT_EQ(QApplication::activePopupWidget(), list);
            if (moved)
                key(Qt::Key_Down);
            const QString highlighted = c.text(page.get());
            key(Qt::Key_Return);

            EXPECT_FALSE(list->isVisible());
            EXPECT_EQ(starts, 1);
            if (moved && !c.chosen.isEmpty())
                EXPECT_EQ(c.text(page.get()), c.chosen);
            else if (moved)
                EXPECT_EQ(c.text(page.get()), highlighted);
            else
                EXPECT_EQ(c.text(page.get()), c.typed);
        }
    }
}

// A running search is not stopped by Enter in a list, as it is not by Enter in a field.
TEST_F(SuggestionEnter, EnterInTheListWhileBusyOnlyClosesIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* form = new QWidget;
    auto* field = new QLineEdit(form);
    (new QVBoxLayout(form))->addWidget(field);
    layout->addWidget(form);
    auto* start = new QPushButton(QStringLiteral("검색 중지"));
    layout->addWidget(start);
    auto* completer = new QCompleter(QStringList{QStringLiteral("아케인셰이드 튜너")}, field);
    completer->setFilterMode(Qt::MatchContains);
    field->setCompleter(completer);
    kelvarn::ui::form_keys::make_search_form(form, start, [] { return true; });
    int starts = 0;
    QObject::connect(start, &QAbstractButton::clicked, [&starts] { ++starts; });
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus(Qt::TabFocusReason);

    type(QStringLiteral("아케인"));
    ASSERT_TRUE(completer->popup()->isVisible());
    key(Qt::Key_Return);

    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_EQ(starts, 0);
}

} // namespace
