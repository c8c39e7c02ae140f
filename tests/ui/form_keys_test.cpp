// The search-form keyboard helper on a small form of its own: which keys in which widgets start the
// search, and the tab order with a field added later and a tab widget (whose focus goes to its tab
// bar) among the fields.
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/ui/form_keys.h"
#include "support/qt_app.h"

namespace {

namespace fk = kelvarn::ui::form_keys;

// Handling one event can post others, so a single pass may leave layout or focus work queued;
// three passes give those follow-ups a chance to run.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The key goes to whichever widget holds the focus at the moment of the call, so a focus must
// exist. sendEvent delivers synchronously: the effects of the handler can be checked on return.
// Only a press is sent, no release.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

// A page: a header button made first (so it leads the window's chain), the form, and the start
// button after it.
struct Page
{
    // The layouts reparent the widgets to `window` or `form`, so destroying `window` frees them
    // all and the raw pointers need no delete.
    Page()
    {
        auto* layout = new QVBoxLayout(&window);
        header = new QPushButton(QStringLiteral("조건 초기화"));
        layout->addWidget(header);
        form = new QWidget;
        auto* fields = new QVBoxLayout(form);
        name = new QLineEdit;
        level = new QSpinBox;
        job = new QComboBox;
        job->addItems({QStringLiteral("전체"), QStringLiteral("비숍")});
        presets = new QCheckBox(QStringLiteral("프리셋 확인"));
        list = new QListWidget;
        list->addItems({QStringLiteral("가"), QStringLiteral("나")});
        // A current row gives Enter an item to act on in the list case.
        list->setCurrentRow(0);
        tabs = new QTabWidget;
        auto* tab_page = new QWidget;
        tab_button = new QPushButton(QStringLiteral("미리보기"), tab_page);
        tabs->addTab(tab_page, QStringLiteral("미리보기"));
        // The order here is the layout order that the Tab test expects, and the insert index used
        // there counts from it: name 0, level 1, job 2.
        for (QWidget* w : std::initializer_list<QWidget*>{name, level, job, presets, list, tabs})
            fields->addWidget(w);
        layout->addWidget(form);
        start = new QPushButton(QStringLiteral("검색 시작"));
        layout->addWidget(start);
        QObject::connect(start, &QPushButton::clicked, [this] { ++starts; });
    }
    // Call it after the form is set up and before any focus check: hasFocus() is true only inside
    // the active window.
    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
    }

    QWidget window;
    QPushButton* header;
    QWidget* form;
    QLineEdit* name;
    QSpinBox* level;
    QComboBox* job;
    QCheckBox* presets;
    QListWidget* list;
    QTabWidget* tabs;
    QPushButton* tab_button;
    QPushButton* start;
    int starts = 0;
};

// Each row builds a fresh page, focuses one field, sends Return and compares the clicks counted on
// the start button, so no row sees state left by another.
TEST(FormKeys, EnterInAFieldStartsButNotInAListWithModifiersHeldOrWhileBusy)
{
    kelvarn::testing::ensure_qt_app();
    struct Case
    {
        const char* name;
        // A function rather than a pointer, because the page of a row does not exist yet when the
        // table is built.
        std::function<QWidget*(Page&)> field;
        Qt::KeyboardModifiers modifiers;
        bool busy;
        int starts;
    };
    const Case cases[] = {
        {"line edit", [](Page& p) { return p.name; }, Qt::NoModifier, false, 1},
        {"spin box", [](Page& p) { return p.level; }, Qt::NoModifier, false, 1},
        {"combo box", [](Page& p) { return p.job; }, Qt::NoModifier, false, 1},
        {"check box", [](Page& p) { return p.presets; }, Qt::NoModifier, false, 1},
        {"keypad Enter", [](Page& p) { return p.name; }, Qt::KeypadModifier, false, 1},
        {"list: Enter is for its item", [](Page& p) { return p.list; }, Qt::NoModifier, false, 0},
        {"Ctrl+Enter", [](Page& p) { return p.name; }, Qt::ControlModifier, false, 0},
        {"a search runs", [](Page& p) { return p.name; }, Qt::NoModifier, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        const bool busy = c.busy;
        // The busy state is asked through a callback; the last row answers true and expects 0
        // starts from the same line edit that gives 1 in the first row.
        fk::make_search_form(page.form, page.start, [busy] { return busy; }, {page.start});
        page.show();
        c.field(page)->setFocus();
        // Without this check, the rows that expect 0 starts could pass merely because the key went
        // to another widget.
        ASSERT_TRUE(c.field(page)->hasFocus());

        press(Qt::Key_Return, c.modifiers);

        EXPECT_EQ(page.starts, c.starts);
        // Enter on the check box must start the search without also ticking the box.
        EXPECT_FALSE(page.presets->isChecked());
    }
}

// Nine Tabs after the first field give the ten stops of `expected`; the tenth Tab closes the ring.
TEST(FormKeys, TabRunsThroughTheFieldsInLayoutOrderThenOnOnceRound)
{
    kelvarn::testing::ensure_qt_app();
    Page page;
    fk::make_search_form(page.form, page.start, {}, {page.start});
    page.show();
    // A field drawn after the form was built joins the chain at the window's end, and the form puts
    // it back in its place when the focus next comes in.
    auto* later = new QLineEdit;
    // Index 2 puts the new field between level and job, and the layout makes it a child of the
    // form, though it was created after every other widget.
    static_cast<QVBoxLayout*>(page.form->layout())->insertWidget(2, later);
    settle();

    ASSERT_EQ(fk::first_field(&page.window), page.name);
    // Moving the focus into the form is what gives it the occasion to reorder the chain, so this
    // comes after the insert and before the first Tab.
    ASSERT_TRUE(fk::focus_first_field(&page.window));
    ASSERT_TRUE(page.name->hasFocus());
    std::vector<QWidget*> visited = {QApplication::focusWidget()};
    for (int i = 0; i < 9; ++i) {
        press(Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }

    // The tab bar stands in for the tab widget, and the header comes last although it is drawn on
    // top, since the walk starts inside the form.
    const std::vector<QWidget*> expected = {page.name, page.level,          later,           page.job,   page.presets,
                                            page.list, page.tabs->tabBar(), page.tab_button, page.start, page.header};
    EXPECT_EQ(visited, expected);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page.name) << "round the window once, then the first field again";
}

// The window is never shown, so isVisible() is false for every field here; what counts is whether
// a field was hidden explicitly. A hidden name and a disabled level are both passed over, leaving
// job. Hiding the form rules out all its fields at once, and the focus call then reports false.
TEST(FormKeys, FirstFieldIsTheFirstTheFormShows)
{
    kelvarn::testing::ensure_qt_app();
    Page page;
    fk::make_search_form(page.form, page.start);
    EXPECT_EQ(fk::first_field(&page.window), page.name);
    page.name->hide();
    page.level->setEnabled(false);
    EXPECT_EQ(fk::first_field(&page.window), page.job);
    page.form->hide();
    EXPECT_EQ(fk::first_field(&page.window), nullptr);
    EXPECT_FALSE(fk::focus_first_field(&page.window));
}

} // namespace
