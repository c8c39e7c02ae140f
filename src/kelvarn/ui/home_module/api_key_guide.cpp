// The collapsible guide to key stages and call limits inside the settings dialog's key card.
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/service_settings.h"
#include "kelvarn/ui/home_module/home_module_tables.h"
#include "kelvarn/ui/home_module/settings_dialog.h"

namespace kelvarn::ui::home_module {

// The frame is returned without a parent, so the caller has to place it in a layout or give it a
// parent; the grid, labels and button belong to the frame.
QFrame* CommonSettingsDialog::_build_key_guide()
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("keyGuide"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(9);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    for (int r = 0; r < int(tables::LIMITS.size()); ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QLabel(QString::fromUtf8(tables::LIMITS[std::size_t(r)][std::size_t(c)]));
            // The third column has its own object name because SETTINGS_QSS selects by name and
            // highlights it, its header cell included.
            cell->setObjectName(c == 2 ? QStringLiteral("liveLimit") : QStringLiteral("limit"));
            cell->setAlignment(Qt::AlignCenter);
            cell->setWordWrap(true);
            grid->addWidget(cell, r, c);
        }
    }
    // The factors add up to 100, so each reads as a percentage of the width shared out.
    grid->setColumnStretch(0, 24);
    grid->setColumnStretch(1, 31);
    grid->setColumnStretch(2, 45);
    layout->addLayout(grid);

    const auto paragraph = [layout](const QString& text, const QString& name = QStringLiteral("guideCopy")) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        l->setWordWrap(true);
        layout->addWidget(l);
    };
    for (const tables::Paragraph& p : tables::KEY_GUIDE_PARAGRAPHS)
        paragraph(QString::fromUtf8(p.text), QString::fromLatin1(p.name));

    auto* open = new QPushButton(QStringLiteral("넥슨 공식 발급 안내 열기"));
    // Push buttons in a QDialog are auto-default, so Enter in an input field could otherwise press
    // this one.
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, frame, [] {
        // An exception must not travel from a slot into Qt's event loop, so it ends here.
        try {
            const QUrl page = guide_page_url(service_settings::current().openapi_site_url);
            if (page.isValid())
                QDesktopServices::openUrl(page);
        } catch (...) {
            // A slot: not opening the page is reported nowhere.
        }
    });
    layout->addWidget(open);
    return frame;
}

void CommonSettingsDialog::_toggle_key_guide(bool opened)
{
    key_guide->setVisible(opened);
    key_help->setText(QStringLiteral("API 키 종류와 호출 한도 ") +
                      (opened ? QStringLiteral("접기") : QStringLiteral("보기")));
    // Runs from the event loop, once the layout has taken in the guide's new visibility; before
    // that, the button position and the scroll range are stale. Mapping to the content widget
    // makes y independent of the current scroll position: a button at y 300 scrolls to 294, and
    // closing returns to 0. The timer's context object drops the call if the dialog is destroyed
    // first.
    const auto position = [this, opened] {
        QScrollBar* bar = settings_scroll->verticalScrollBar();
        const int value = opened ? key_help->mapTo(settings_scroll->widget(), QPoint(0, 0)).y() - 6 : 0;
        bar->setValue(value);
    };
    QTimer::singleShot(0, this, position);
}

} // namespace kelvarn::ui::home_module
