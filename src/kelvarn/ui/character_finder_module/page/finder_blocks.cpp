// The blocks the finder's pages are put together from: page header, card, subgroup and collapsible
// section. Each makes a new parentless tree and touches no page state; the sheet styles the names.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::character_finder_module {
namespace {

using equipment_module::L;

// A collapsible's header: a left press anywhere on it flips the toggle; other buttons do nothing.
class CollapseHeader : public QFrame
{
public:
    QToolButton* toggle = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && toggle != nullptr)
            toggle->setChecked(!toggle->isChecked());
        event->accept();
    }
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
    return {box, body, toggle};
}

} // namespace kelvarn::ui::character_finder_module
