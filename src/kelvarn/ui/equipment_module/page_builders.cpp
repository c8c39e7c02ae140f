// The page header and numbered card shared by the tool pages; the look comes from EQUIP_QSS.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_module {

// The frame comes back without a parent, so the caller has to put it into a layout or delete it.
// right_widget may be null; otherwise the frame becomes its parent through the layout.
QFrame* EquipmentModule::_page_header(QWidget* /*owner*/, const QString& title, const QString& subtitle,
                                      QWidget* right_widget)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("pageHeader"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(L(title, QStringLiteral("pageTitle")));
    row->addWidget(L(subtitle, QStringLiteral("pageSub")));
    // The stretch takes the spare width, which keeps the titles on the left and right_widget at
    // the right edge.
    row->addStretch(1);
    if (right_widget != nullptr)
        row->addWidget(right_widget);
    return frame;
}

// The caller places the card and adds its content to the returned layout. That layout belongs to
// the card's body, so it must not be deleted separately or used after the card is gone.
std::pair<QFrame*, QVBoxLayout*> EquipmentModule::_card(QWidget* /*owner*/, int no, const QString& title,
                                                        const QString& hint)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("sectionPanel"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto* strip = new QHBoxLayout(header);
    // No bottom margin here: the gap below the header is the body's top margin of 10, as the outer
    // layout adds no spacing.
    strip->setContentsMargins(12, 8, 12, 0);
    strip->setSpacing(8);
    QLabel* badge = L(QString::number(no), QStringLiteral("sectionBadge"));
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    strip->addWidget(badge);
    strip->addWidget(L(title, QStringLiteral("subSectionTitle")));
    strip->addWidget(L(hint, QStringLiteral("mutedText")));
    strip->addStretch(1);
    layout->addWidget(header);

    auto* body = new QWidget;
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(12, 10, 12, 11);
    body_layout->setSpacing(7);
    layout->addWidget(body);
    return {card, body_layout};
}

} // namespace kelvarn::ui::equipment_module
