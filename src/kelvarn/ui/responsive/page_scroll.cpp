/*
 * Wraps a page in a transparent, vertically scrolling area and, from a content widget, finds that
 * area's viewport again. The two functions share no state: page_view relies on the parent chain
 * and the object name that scrolling_page sets up.
 */
#include "kelvarn/ui/responsive/page_scroll.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kelvarn/shared/whole_lines.h"

namespace kelvarn::ui::responsive {

// The page must not have a layout yet, because this one becomes its layout. The caller lays out
// its widgets in the returned content, not in the page.
QWidget* scrolling_page(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new shared::whole_lines::WholeLinesScroll;
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A header row wider than the page is cut at the right, as on a page without the area.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("#pageScroll,#pageScroll > #qt_scrollarea_viewport,#pageContent"
                                         "{background:transparent;border:none;}"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("pageContent"));
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    return content;
}

// A scroll area's widget is a child of the viewport, which is a child of the area, hence the two
// steps up. The name check keeps other scroll areas from passing as the page scroll.
QWidget* page_view(const QWidget* content)
{
    QWidget* port = content != nullptr ? content->parentWidget() : nullptr;
    auto* scroll = port != nullptr ? qobject_cast<QScrollArea*>(port->parentWidget()) : nullptr;
    return scroll != nullptr && scroll->widget() == content && scroll->objectName() == QLatin1String("pageScroll")
               ? port
               : nullptr;
}

} // namespace kelvarn::ui::responsive
