// The blocks the finder's pages are put together from: page header, card, subgroup and collapsible
// section. Each makes a new parentless tree and touches no page state; the sheet styles the names.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::character_finder_module {
namespace {

using equipment_module::L;

// A collapsible's header: a left press anywhere on it flips the toggle, as a click on it would; other
// buttons do nothing.
class CollapseHeader : public QFrame
{
public:
    QToolButton* toggle = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && toggle != nullptr)
            toggle->click();
        event->accept();
    }
};

// Brings a section the player opened into view: every area around it scrolls so that its end shows,
// its head never above the view's top. The page lays the opened body out over several turns of the
// loop (the form's area fits its height in one of them), so it is tried again as the section and the
// areas resize, until it holds.
class SectionReveal : public QObject
{
public:
    explicit SectionReveal(QWidget* box) : QObject(box), box_(box) { box->installEventFilter(this); }

    void start()
    {
        pending_ = true;
        for (QWidget* up = box_->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up); area != nullptr && watched_.indexOf(area) < 0) {
                watched_.append(area);
                connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { reveal(); });
                // The player scrolling on takes over.
                connect(area->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { stop(); });
            }
        QMetaObject::invokeMethod(
            this, [this] { reveal(); }, Qt::QueuedConnection);
    }
    void stop() { pending_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == box_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            QMetaObject::invokeMethod(
                this, [this] { reveal(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void reveal()
    {
        if (!pending_ || !box_->isVisible())
            return;
        bool whole = true;
        for (QScrollArea* area : watched_) {
            if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(box_))
                continue;
            const QRect r(box_->mapTo(area->widget(), QPoint(0, 0)), box_->size());
            QScrollBar* bar = area->verticalScrollBar();
            const int view = area->viewport()->height();
            int value = bar->value();
            if (r.bottom() + 1 > value + view)
                value = r.bottom() + 1 - view;
            if (r.top() < value)
                value = r.top();
            bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
            whole = whole && (bar->value() == value || r.height() > view);
        }
        // Laid out whole: a body not yet as tall as it asks is still coming.
        if (whole && box_->height() >= box_->minimumSizeHint().height())
            pending_ = false;
    }

    QPointer<QWidget> box_;
    QList<QPointer<QScrollArea>> watched_;
    bool pending_ = false;
};

QLabel* badge(int no)
{
    QLabel* label = L(QString::number(no), QStringLiteral("sectionBadge"));
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

QFrame* DetailedCharacterFinderModule::_page_header(const QString& title, const QString& subtitle,
                                                    QWidget* right_widget)
{
    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("pageHeader"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(L(title, QStringLiteral("pageTitle")));
    QLabel* sub = L(subtitle, QStringLiteral("pageSub"));
    sub->setWordWrap(true);
    row->addWidget(sub, 1);
    if (right_widget != nullptr)
        row->addWidget(right_widget);
    return strip;
}

QWidget* DetailedCharacterFinderModule::_page_header(const QString& title, const QString& subtitle)
{
    return _page_header(title, subtitle, nullptr);
}

std::pair<QFrame*, QVBoxLayout*> DetailedCharacterFinderModule::_card(std::optional<int> no, const QString& title,
                                                                      const QString& hint)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("sectionPanel"));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 0);
    row->setSpacing(8);
    if (no.has_value())
        row->addWidget(badge(*no));
    row->addWidget(L(title, QStringLiteral("subSectionTitle")));
    QLabel* hint_label = L(hint, QStringLiteral("mutedText"));
    hint_label->setWordWrap(true);
    row->addWidget(hint_label, 1);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(header);

    auto* body = new QWidget;
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(12, 10, 12, 11);
    bl->setSpacing(7);
    outer->addWidget(body);
    return {card, bl};
}

std::pair<QFrame*, QVBoxLayout*> DetailedCharacterFinderModule::_subgroup(const QString& title, const QString& hint)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("detailSubPanel"));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 9, 10, 10);
    layout->setSpacing(7);
    auto* title_row = new QHBoxLayout;
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->setSpacing(6);
    auto* title_label = new QLabel(title);
    title_label->setObjectName(QStringLiteral("detailGroupTitle"));
    title_row->addWidget(title_label);
    if (!hint.isEmpty()) {
        auto* hint_label = new QLabel(hint);
        hint_label->setObjectName(QStringLiteral("detailGroupHint"));
        title_row->addWidget(hint_label);
    }
    title_row->addStretch(1);
    layout->addLayout(title_row);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    layout->addLayout(body);
    return {box, body};
}

std::tuple<QFrame*, QVBoxLayout*, QToolButton*> DetailedCharacterFinderModule::_collapsible(const QString& title,
                                                                                            const QString& hint,
                                                                                            bool expanded,
                                                                                            std::optional<int> no)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("detailCollapse"));
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new CollapseHeader;
    header->setObjectName(QStringLiteral("detailCollapseHeader"));
    header->setCursor(Qt::PointingHandCursor);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(10, 2, 10, 2);
    hh->setSpacing(8);
    if (no.has_value()) {
        hh->addWidget(badge(*no));
        hh->setContentsMargins(12, 5, 12, 5);
    }

    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("detailCollapseButton"));
    toggle->setCheckable(true);
    toggle->setChecked(expanded);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    toggle->setText(title);
    toggle->setCursor(Qt::PointingHandCursor);
    hh->addWidget(toggle);
    header->toggle = toggle;
    if (!hint.isEmpty()) {
        auto* hint_label = new QLabel(hint);
        hint_label->setObjectName(QStringLiteral("detailCollapseHint"));
        hh->addWidget(hint_label);
    }
    hh->addStretch(1);
    outer->addWidget(header);

    auto* body_widget = new QWidget;
    auto* body = new QVBoxLayout(body_widget);
    body->setContentsMargins(12, 9, 12, 11);
    body->setSpacing(7);
    outer->addWidget(body_widget);
    // Set after the body has its parent: an explicit hide keeps a closed section closed when shown.
    body_widget->setVisible(expanded);

    connect(toggle, &QToolButton::toggled, body_widget, [toggle, body_widget](bool opened) {
        toggle->setArrowType(opened ? Qt::DownArrow : Qt::RightArrow);
        body_widget->setVisible(opened);
    });
    // Only the player's opening scrolls: a restored form opens its sections where the page stands.
    auto* reveal = new SectionReveal(box);
    connect(toggle, &QToolButton::clicked, reveal, [reveal](bool opened) {
        if (opened)
            reveal->start();
        else
            reveal->stop();
    });
    return {box, body, toggle};
}

} // namespace kelvarn::ui::character_finder_module
