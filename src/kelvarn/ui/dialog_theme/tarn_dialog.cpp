/*
 * Lays the dialog out once, in the constructor, from top to bottom: header, scrolling body,
 * footer. Callers then work through header_label, content and footer, which point into widgets and
 * layouts that the dialog's own tree holds.
 */
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"

namespace kelvarn::ui::dialog_theme {

TarnDialog::TarnDialog(const QString& title, QWidget* parent, int minimum_width) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(title);
    setObjectName(QStringLiteral("tarnPopup"));
    setModal(true);
    setMinimumWidth(minimum_width);
    shared::dark_surfaces::dark_surface(this, QStringLiteral("#07162A"));
    setStyleSheet(QString::fromUtf8(POPUP_QSS));

    // The one-pixel margin leaves a rim of the dialog itself uncovered by its children.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);

    auto* header = new PopupHeader(this);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(20, 12, 12, 12);
    header_layout->setSpacing(12);
    header_label = new QLabel(title);
    header_label->setObjectName(QStringLiteral("popupTitle"));
    // The stretch of 1 gives the title all the spare width, which keeps the close button at the
    // right edge.
    header_layout->addWidget(header_label, 1);
    auto* close = new QPushButton(QStringLiteral("×"));
    close->setObjectName(QStringLiteral("popupClose"));
    close->setAccessibleName(QStringLiteral("창 닫기"));
    close->setFixedSize(30, 30);
    // Closing this way makes exec() return Rejected, as the Escape key does.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header_layout->addWidget(close);
    root->addWidget(header);

    auto* body = new QFrame;
    body->setObjectName(QStringLiteral("tarnPopupBody"));
    content = new QVBoxLayout(body);
    content->setContentsMargins(22, 20, 22, 20);
    content->setSpacing(13);
    root->addWidget(scrolling_body(body), 1);
    // Empty, it takes no room (its margins neither).
    footer = new QVBoxLayout;
    footer->setContentsMargins(22, 0, 22, 20);
    // The spacing is copied here once; a caller who changes content's spacing later must change
    // footer's too.
    footer->setSpacing(content->spacing());
    root->addLayout(footer);
    settle_on_show(this);
}

} // namespace kelvarn::ui::dialog_theme
