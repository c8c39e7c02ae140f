#pragma once
// The help page of a tool: a rail of topic buttons and a scrollable paper with the selected topic's
// title, example and three steps, plus a button leading to the page the topic is about. Its look
// comes from the object names of its widgets, styled by the theme's shared rules.

#include <array>
#include <string_view>
#include <utility>

#include <QString>
#include <QWidget>

#include "kelvarn/ui/help_topics.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kelvarn::ui::help_view {

using Topics = std::array<help_topics::Topic, 6>;

struct Guide
{
    std::string_view tool; // "equipment", "union", "coordi"
    std::string_view name; // the display name in the title
    const Topics* topics;
};
extern const std::array<Guide, 3> GUIDES;

struct Action
{
    std::string_view destination; // a topic destination
    std::string_view text;        // the action button text
    int index;                    // the navigation index of the target page
};
extern const std::array<Action, 5> ACTIONS;

// Look-ups in GUIDES and ACTIONS; std::out_of_range for an unknown key.
const Guide& guide_for(std::string_view tool);
const Action& action_for(std::string_view destination);

class HelpView;

// What a tool page offers its help view.
class HelpOwner
{
public:
    virtual ~HelpOwner() = default;
    // The entry `key` of the page's `pages` ("help" is a plain widget without a layout); nullptr when absent.
    virtual QWidget* page_widget(const QString& key) const = 0;
    // Shows the page for a page key; used only when the top-level window has no show_current_page.
    virtual void show_page(const QString& key) = 0;

    HelpView* guide = nullptr; // set by build_help
};

// The rich text of a step body: the body escaped for HTML inside a 132 % line-height block.
QString step_html(std::string_view body);

// A label of the view: plain text, selectable with the mouse, expanding horizontally.
QLabel* label(const QString& object_name, bool wrap = false);

class HelpView : public QWidget
{
    Q_OBJECT

public:
    // Builds the view on the owner's help page and shows the first topic. std::out_of_range for a tool
    // key that GUIDES does not hold or an owner without a help page.
    HelpView(HelpOwner& owner, const QString& tool);

    // Shows topic `index` (0 to 5, the rail order); std::out_of_range for another index.
    void select(int index);
    // Leads to the page of the selected topic's destination: through the top-level window's
    // `show_current_page(int)` slot or invokable when it has one, else the owner's show_page.
    void open_page();

    HelpOwner& owner;
    const QString tool;
    const Topics& topics;
    QPushButton* action;
    QButtonGroup* menu;
    QScrollArea* scroll;
    QLabel* heading;
    QLabel* example;
    std::array<std::pair<QLabel*, QLabel*>, 3> steps; // (step heading, step body)
};

// Fills the owner's help page with a new help view and stores it as the owner's guide.
void build_help(HelpOwner& owner, const QString& tool);

} // namespace kelvarn::ui::help_view
