/*
 * Builds a tool's help page: a column of topic buttons beside a scrolling sheet, with one action
 * button that leads to the page the topic is about. The tool key picks a guide, whose topics label
 * the buttons. The sheet's labels are created once and refilled on each topic change. The checked
 * button is the record of the current topic, which the action button reads back when clicked. An
 * unknown tool, destination or page throws; clicks catch and log that, while construction lets it
 * reach the caller.
 */
#include "kelvarn/ui/help_view/help_view.h"

#include <exception>
#include <stdexcept>
#include <string>

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizePolicy>
#include <QVBoxLayout>

namespace kelvarn::ui::help_view {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// html.escape with quotes: the body shows its characters literally.
QString escape_html(std::string_view text)
{
    // One pass over the input, so the ampersand of an entity just written is not escaped again:
    // a<b & c becomes a&lt;b &amp; c. Surrogate halves take the default branch in order, so
    // characters beyond 16 bits survive.
    QString out;
    for (const QChar c : qs(text)) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#x27;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Turns a null page into an exception, so callers can use the result unchecked.
QWidget* help_page_of(const HelpOwner& owner)
{
    QWidget* page = owner.page_widget(QStringLiteral("help"));
    if (!page)
        throw std::out_of_range("help page missing");
    return page;
}

// Wraps the click handlers, since an exception must not travel through Qt's signal delivery. The
// failure is logged and the view keeps whatever was set before the throw.
template <class F> void guarded(const char* what, F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        qWarning("help view %s failed: %s", what, error.what());
    } catch (...) {
        qWarning("help view %s failed", what);
    }
}

} // namespace

const Guide& guide_for(std::string_view tool)
{
    for (const Guide& guide : GUIDES) {
        if (guide.tool == tool)
            return guide;
    }
    throw std::out_of_range("unknown help tool: " + std::string(tool));
}

// Supplies both the action button's text and the page index used by the jump, so every topic
// destination needs an entry in ACTIONS.
const Action& action_for(std::string_view destination)
{
    for (const Action& action : ACTIONS) {
        if (action.destination == destination)
            return action;
    }
    throw std::out_of_range("unknown help destination: " + std::string(destination));
}

// The wrapper sets the line height, which needs rich text; escaping the body first keeps its own
// characters from being read as markup.
QString step_html(std::string_view body)
{
    return QStringLiteral("<div style=\"line-height:132%\">") + escape_html(body) + QStringLiteral("</div>");
}

// The new size policy replaces the label's own, so height-for-width is set again to match
// wrapping; layouts need it to give wrapped text enough height. The label has no parent until a
// layout adopts it.
QLabel* label(const QString& object_name, bool wrap)
{
    auto* widget = new QLabel();
    widget->setObjectName(object_name);
    widget->setWordWrap(wrap);
    widget->setTextFormat(Qt::PlainText);
    widget->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(wrap);
    widget->setSizePolicy(policy);
    return widget;
}

// The page lookup runs first, as the base class needs its parent, and the tool lookup follows
// before the body, so a bad owner or tool throws before any child widget is made.
HelpView::HelpView(HelpOwner& owner, const QString& tool)
    : QWidget(help_page_of(owner)), owner(owner), tool(tool), topics(*guide_for(tool.toStdString()).topics)
{
    const Guide& guide = guide_for(tool.toStdString());
    setObjectName(QStringLiteral("toolGuide"));
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 4, 0, 8);
    main->setSpacing(12);

    auto* title_row = new QHBoxLayout();
    QLabel* title = label(QStringLiteral("pageTitle"));
    title->setText(qs(guide.name) + QStringLiteral(" 검색 도움말"));
    title_row->addWidget(title, 1);
    action = new QPushButton();
    action->setObjectName(QStringLiteral("ghostButton"));
    action->setCursor(Qt::PointingHandCursor);
    connect(action, &QPushButton::clicked, this, [this] { guarded("action", [this] { open_page(); }); });
    title_row->addWidget(action);
    main->addLayout(title_row);

    auto* body = new QHBoxLayout();
    body->setSpacing(14);
    main->addLayout(body, 1);

    auto* rail = new QVBoxLayout();
    rail->setSpacing(5);
    body->addLayout(rail);
    menu = new QButtonGroup(this);
    for (int i = 0; i < int(topics.size()); ++i) {
        auto* button = new QPushButton(qs(topics[std::size_t(i)].label()));
        button->setObjectName(QStringLiteral("guideTopic"));
        button->setFixedSize(174, 42);
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        // The button id is the topic index, which lets idClicked and checkedId index topics
        // directly. The group is exclusive by default, so checking one button releases the former
        // one.
        menu->addButton(button, i);
        rail->addWidget(button);
    }
    rail->addStretch();
    // idClicked fires on clicks, not on setChecked, so select can check a button without calling
    // itself again.
    connect(menu, &QButtonGroup::idClicked, this, [this](int id) { guarded("topic", [this, id] { select(id); }); });

    scroll = new QScrollArea();
    // The host follows the viewport's width, so the labels wrap to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName(QStringLiteral("guideScroll"));
    scroll->viewport()->setAutoFillBackground(false);
    body->addWidget(scroll, 1);

    auto* paper = new QFrame();
    paper->setObjectName(QStringLiteral("guidePaper"));
    auto* sheet = new QVBoxLayout(paper);
    sheet->setContentsMargins(24, 22, 24, 22);
    sheet->setSpacing(0);
    heading = label(QStringLiteral("guideHeading"), true);
    sheet->addWidget(heading);
    sheet->addSpacing(14);
    example = label(QStringLiteral("guideExample"), true);
    sheet->addWidget(example);
    // Bound by reference: the new labels are stored in steps, where select finds them.
    for (auto& [step_heading, step_body] : steps) {
        sheet->addSpacing(20);
        step_heading = label(QStringLiteral("guideStep"), true);
        sheet->addWidget(step_heading);
        sheet->addSpacing(5);
        step_body = label(QStringLiteral("guideBody"), true);
        // Overrides the plain text format from label(), as step_html delivers markup.
        step_body->setTextFormat(Qt::RichText);
        sheet->addWidget(step_body);
    }

    auto* host = new QWidget();
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    host_layout->setSpacing(0);
    host_layout->addWidget(paper);
    // Takes up spare height, so a short topic does not stretch the paper.
    host_layout->addStretch();
    scroll->setWidget(host);
    // Must follow setWidget, which turns background filling on for the widget it receives.
    host->setAutoFillBackground(false);

    // Comes last because select uses the buttons, labels, action and scroll area made above.
    select(0);
}

void HelpView::select(int index)
{
    // Both lookups precede any text change, so a bad index or destination throws with the former
    // topic's texts intact.
    const help_topics::Topic& topic = topics.at(std::size_t(index));
    const Action& target = action_for(topic.destination());
    if (auto* button = menu->button(index))
        button->setChecked(true);
    heading->setText(qs(topic.title()));
    example->setText(qs(topic.example()));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const help_topics::Step& step = topic.steps()[i];
        steps[i].first->setText(qs(step.heading));
        steps[i].second->setText(step_html(step.body));
    }
    action->setText(qs(target.text));
    // A new topic starts at its top, even if the former one was scrolled down.
    scroll->verticalScrollBar()->setValue(0);
}

void HelpView::open_page()
{
    // With nothing checked the id is -1, which becomes a huge index, and at() throws instead of
    // reading out of bounds.
    const int checked = menu->checkedId();
    const help_topics::Topic& topic = topics.at(std::size_t(checked));
    const std::string_view destination = topic.destination();
    const Action& target = action_for(destination);
    QWidget* top = window();
    // The window is asked for the method by signature, so this view needs no knowledge of its
    // class; without it, the owner switches pages by key.
    if (top && top != this && top->metaObject()->indexOfMethod("show_current_page(int)") >= 0) {
        QMetaObject::invokeMethod(top, "show_current_page", Qt::DirectConnection, Q_ARG(int, target.index));
        return;
    }
    QString key = qs(destination);
    // Applies to the owner route alone: for union, search becomes home, while other keys pass
    // unchanged.
    if (tool == QLatin1String("union") && destination == "search")
        key = QStringLiteral("home");
    owner.show_page(key);
}

void build_help(HelpOwner& owner, const QString& tool)
{
    QWidget* page = help_page_of(owner);
    // A widget holds one layout, so this expects a help page that has none yet.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new HelpView(owner, tool);
    owner.guide = view;
    layout->addWidget(view);
}

} // namespace kelvarn::ui::help_view
