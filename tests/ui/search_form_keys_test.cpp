// The keyboard in the four search forms: Enter in a field runs the form's "검색 시작" with its checks,
// a running search is not stopped by it, a button in the form takes Enter for itself; and in the main
// window a tool opens with the focus in its form's first field, from which Tab runs through the form.
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/unified_equipment_module.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/host.h"
#include "support/qt_events.h"
#include "ui/form_fit_support.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace dt = kelvarn::ui::dialog_theme;
namespace em = kelvarn::ui::equipment_module;
namespace uu = kelvarn::ui::union_ui;
using kelvarn::Json;
using kelvarn::ui::coordi_module::CoordiModule;

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Enter as the keyboard gives it: to the widget that has the focus, which may pass it on.
void press_enter()
{
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    kelvarn::testing::send_key(focused, Qt::Key_Return);
}

void focus(QWidget* window, QWidget* field)
{
    window->show();
    QApplication::setActiveWindow(window);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus()) << field->metaObject()->className();
}

// A worker of the union window that runs until it is asked to stop.
class HeldUnionWorker : public uu::SearchThread
{
public:
    using SearchThread::SearchThread;
    void run() override { stop_event()->wait(); }
};

class SearchFormKeys : public ::testing::Test
{
protected:
    SearchFormKeys() { kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "form-keys-key"); }

    kelvarn::testing::home_env::Fixture env;
    dt::ScriptedDialogs dialogs;
};

// Per tool: the page, its start button, fields of each kind, and how to make the form fail a check.
struct Tool
{
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<QAbstractButton*(QWidget*)> start;
    std::function<std::vector<QWidget*>(QWidget*)> fields;
    std::function<void(QWidget*)> spoil; // leaves the form failing one of the start's checks
};

std::vector<Tool> tools()
{
    const auto finder = [](QWidget* w) { return static_cast<cfm::DetailedCharacterFinderModule*>(w); };
    const auto equipment = [](QWidget* w) { return static_cast<em::EquipmentModule*>(w); };
    const auto union_window = [](QWidget* w) { return static_cast<uu::MainWindow*>(w); };
    const auto coordi = [](QWidget* w) { return static_cast<CoordiModule*>(w); };
    return {
        {"character finder", [] { return std::make_unique<cfm::DetailedCharacterFinderModule>(); },
         [=](QWidget* w) { return finder(w)->search_btn; },
         [=](QWidget* w) -> std::vector<QWidget*> {
             auto* p = finder(w);
             return {p->date_picker->edit, p->lv_min, p->job_group, p->item_name, p->include_presets};
         },
         [](QWidget*) {}}, // no condition besides the candidate range
        {"equipment search", [] { return std::make_unique<em::EquipmentModule>(); },
         [=](QWidget* w) { return equipment(w)->search_btn; },
         [=](QWidget* w) -> std::vector<QWidget*> {
             auto* p = equipment(w);
             return {p->date_picker->edit, p->lv_max, p->job_group, p->item};
         },
         [](QWidget*) {}}, // no equipment condition
        {"union finder", [] { return std::make_unique<uu::MainWindow>(); },
         [=](QWidget* w) { return union_window(w)->search_btn; },
         [=](QWidget* w) -> std::vector<QWidget*> {
             auto* p = union_window(w);
             return {p->world_type_combo, p->date_edit->edit, p->condition_cards[0]->level, p->condition_cards[2]->job};
         },
         [=](QWidget* w) {
             auto* card = union_window(w)->condition_cards[1];
             card->level->setText(QStringLiteral("0"));
             card->job->setCurrentIndex(3);
         }},
        {"outfit finder", [] { return std::make_unique<CoordiModule>(); },
         [=](QWidget* w) { return coordi(w)->search_button; },
         [=](QWidget* w) -> std::vector<QWidget*> {
             auto* p = coordi(w);
             return {p->date->edit, p->lv_min, p->group, p->match_mode};
         },
         [](QWidget*) {}}, // no outfit names
    };
}

TEST_F(SearchFormKeys, EnterInAFieldRunsTheStartButtonWithItsChecks)
{
    for (const Tool& tool : tools()) {
        SCOPED_TRACE(tool.name);
        std::unique_ptr<QWidget> page = tool.make();
        tool.spoil(page.get());
        QAbstractButton* start = tool.start(page.get());
        dialogs.clear();
        start->click();
        ASSERT_EQ(dialogs.records().size(), 1u);
        const dt::DialogRecord refused = dialogs.records()[0];
        ASSERT_FALSE(refused.text.isEmpty());

        int clicks = 0;
        QObject::connect(start, &QAbstractButton::clicked, page.get(), [&clicks] { ++clicks; });
        for (QWidget* field : tool.fields(page.get())) {
            SCOPED_TRACE(field->metaObject()->className());
            dialogs.clear();
            clicks = 0;
            focus(page.get(), field);

            press_enter();

            EXPECT_EQ(clicks, 1);
            ASSERT_EQ(dialogs.records().size(), 1u);
            EXPECT_EQ(dialogs.records()[0].title, refused.title);
            EXPECT_EQ(dialogs.records()[0].text, refused.text);
            EXPECT_EQ(dialogs.records()[0].level, refused.level);
        }
    }
}

// A field the keyboard brings the focus to is scrolled into view, whatever the page was scrolled to: the
// arrow keys then never change a box the player cannot see.
TEST_F(SearchFormKeys, AFieldTheFocusComesToIsScrolledIntoView)
{
    for (const Tool& tool : tools()) {
        SCOPED_TRACE(tool.name);
        std::unique_ptr<QWidget> page = tool.make();
        page->resize(1000, 420); // lower than every form
        page->show();
        settle();
        const std::vector<QWidget*> fields = tool.fields(page.get());
        for (QWidget* field : {fields.front(), fields.back()}) {
            SCOPED_TRACE(field->metaObject()->className());
            // Scrolled to the far end from the field, as a player does to read the results.
            for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
                QScrollBar* bar = area->verticalScrollBar();
                bar->setValue(field == fields.front() ? bar->maximum() : bar->minimum());
            }
            settle();
            page->setFocus(Qt::OtherFocusReason);
            field->setFocus(Qt::TabFocusReason);
            settle();
            QWidget* box = field;
            if (QWidget* up = field->parentWidget(); up != nullptr && (qobject_cast<QAbstractSpinBox*>(up) != nullptr ||
                                                                       qobject_cast<QComboBox*>(up) != nullptr))
                box = up;
            // Inside the view of every area around it (the union window may stand taller than this
            // screen: its place on the screen is another test's business).
            const QRect global = kelvarn::testing::form_fit::global_rect(box);
            for (QWidget* up = box->parentWidget(); up != nullptr; up = up->parentWidget())
                if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
                    EXPECT_TRUE(kelvarn::testing::form_fit::global_rect(area->viewport()).contains(global))
                        << kelvarn::testing::form_fit::rect_text(global) << " outside the view "
                        << kelvarn::testing::form_fit::rect_text(
                               kelvarn::testing::form_fit::global_rect(area->viewport()));
        }
    }
}

class UnionFormKeys : public SearchFormKeys
{
protected:
    UnionFormKeys()
    {
        window = std::make_unique<uu::MainWindow>();
        window->make_search_thread = [this](const Json& cfg, const Json& reqs, QObject* parent) {
            auto* worker = new HeldUnionWorker(cfg, reqs, parent);
            made.push_back(worker);
            return worker;
        };
        window->date_edit->setText(QStringLiteral("2025-03-09"));
        for (int card = 0; card < 2; ++card) {
            window->condition_cards[card]->level->setText(QString::number(280 + card));
            window->condition_cards[card]->job->setCurrentIndex(card + 1);
        }
    }
    ~UnionFormKeys() override
    {
        for (QPointer<uu::SearchThread>& worker : made)
            if (worker) {
                worker->stop();
                worker->wait();
            }
        window.reset();
    }

    std::unique_ptr<uu::MainWindow> window;
    std::vector<QPointer<uu::SearchThread>> made;
};

TEST_F(UnionFormKeys, EnterStartsTheSearchAndDoesNotStopARunningOne)
{
    focus(window.get(), window->condition_cards[1]->level);

    press_enter();

    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(dialogs.records().empty());
    EXPECT_EQ(window->search_btn->text(), QStringLiteral("검색 중지"));
    EXPECT_EQ(window->collect_requests().size(), 2u);

    focus(window.get(), window->condition_cards[0]->job);
    press_enter();

    EXPECT_EQ(made.size(), 1u);
    ASSERT_TRUE(made[0]);
    EXPECT_FALSE(made[0]->stop_event()->is_set());
    EXPECT_EQ(window->search_btn->text(), QStringLiteral("검색 중지"));
}

TEST_F(UnionFormKeys, EnterOnAButtonOfTheFormClicksThatButtonOnly)
{
    kelvarn::ui::town::install_focus_cues();
    uu::ConditionCard* card = window->condition_cards[0];
    focus(window.get(), card->clear_btn);

    press_enter();

    EXPECT_TRUE(card->level->text().isEmpty());
    EXPECT_EQ(card->job->currentIndex(), 0);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(dialogs.records().empty());
}

// The main window: a tool opened from the home screen has the focus in its form's first field, and
// Tab from there reaches every field the form shows before anything outside it; a tool switched back
// to keeps the field the user left.
class ToolFocus : public ::testing::Test
{
protected:
    kelvarn::testing::home_env::Fixture env;
};

QWidget* scroll_host(QWidget* inside)
{
    for (QWidget* up = inside; up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area->widget();
    return nullptr;
}

bool tab_visits(const QWidget* w, const QWidget* window)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr && w->isEnabled() &&
           w->isVisibleTo(window);
}

TEST_F(ToolFocus, AToolOpensInItsFirstFieldAndTabRunsThroughTheFormFirst)
{
    struct Case
    {
        const char* action;
        std::function<QWidget*(QWidget*)> first; // from the tool page
        std::function<QWidget*(QWidget*)> next;  // the stop after the form's last field
    };
    const Case cases[] = {
        {"open_equipment",
         [](QWidget* page) { return static_cast<cfm::DetailedCharacterFinderModule*>(page)->date_picker->edit; },
         [](QWidget* page) -> QWidget* {
             return static_cast<cfm::DetailedCharacterFinderModule*>(page)->saved_search_bar->names;
         }},
        {"open_union", [](QWidget* page) { return static_cast<uu::MainWindow*>(page)->world_type_combo; },
         [](QWidget* page) -> QWidget* { return static_cast<uu::MainWindow*>(page)->search_btn; }},
        {"open_coordi", [](QWidget* page) { return static_cast<CoordiModule*>(page)->date->edit; },
         [](QWidget* page) -> QWidget* { return static_cast<CoordiModule*>(page)->search_button; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        kelvarn::main::IntegratedMainWindow window;
        window.show();
        QApplication::setActiveWindow(&window);
        settle();

        window._home_action(QString::fromLatin1(c.action));
        settle();

        QWidget* page = window._module();
        ASSERT_NE(page, nullptr);
        QWidget* first = c.first(page);
        ASSERT_EQ(QApplication::focusWidget(), first);
        QWidget* form = scroll_host(first);
        ASSERT_NE(form, nullptr);
        std::set<QWidget*> fields;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (tab_visits(w, &window))
                fields.insert(w);

        std::vector<QWidget*> visited = {first};
        while (visited.size() <= fields.size()) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &tab);
            visited.push_back(QApplication::focusWidget());
        }

        EXPECT_EQ(std::set<QWidget*>(visited.begin(), visited.end() - 1), fields);
        EXPECT_EQ(visited.size() - 1, fields.size()) << "a field was visited twice";
        EXPECT_EQ(visited.back(), c.next(page));
    }
}

TEST_F(ToolFocus, AToolComeBackToKeepsTheFieldLeft)
{
    kelvarn::main::IntegratedMainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    window._home_action(QStringLiteral("open_equipment"));
    auto* finder = static_cast<cfm::DetailedCharacterFinderModule*>(window._module());
    finder->lv_max->setFocus(Qt::TabFocusReason);

    window.switch_app(QStringLiteral("union"));
    EXPECT_EQ(QApplication::focusWidget(), static_cast<uu::MainWindow*>(window._module())->world_type_combo);
    window.switch_app(QStringLiteral("equipment"));

    EXPECT_EQ(QApplication::focusWidget(), finder->lv_max);
}

} // namespace
