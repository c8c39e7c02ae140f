#include "kelvarn/ui/responsive/search_form_scroll.h"

#include <algorithm>

#include <QEvent>
#include <QLayout>
#include <QTimer>

#include "kelvarn/ui/responsive/page_scroll.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::responsive {

SearchFormScroll::SearchFormScroll(QWidget* page, QWidget* host) : QScrollArea(page), page_(page), timer_(nullptr)
{
    setObjectName(QStringLiteral("searchFormScroll"));
    host->setObjectName(QStringLiteral("searchFormHost"));
    town::set_toned_sheet(
        this, QStringLiteral("QScrollArea#searchFormScroll,QWidget#searchFormHost{background:#061224;border:0;}"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(host);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        try {
            fit_height();
        } catch (...) {
        }
    });
    page_->installEventFilter(this);
    // The page scrolls as a whole: the form never shows a scroll bar of its own, even for the moment
    // between a change of its height and the next fit.
    if (page_view(page_) != nullptr)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host->installEventFilter(this);
    timer_->start(0);
}

bool SearchFormScroll::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (timer_ != nullptr && (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::Show))
        timer_->start(0);
    return QScrollArea::eventFilter(watched, event);
}

void SearchFormScroll::fit_height()
{
    QLayout* l = page_->layout();
    if (l == nullptr || widget() == nullptr)
        return;
    int desired = widget()->minimumSizeHint().height();
    if (page_view(page_) != nullptr) {
        // A wrapped text may need more lines at this width than the least size says.
        if (widget()->hasHeightForWidth())
            desired = std::max(desired, widget()->heightForWidth(viewport()->width()));
        if (height() != desired || minimumHeight() != desired)
            setFixedHeight(desired);
        return;
    }
    int reserved = 0;
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (item->widget() != this)
            reserved += item->minimumSize().height();
    }
    const QMargins m = l->contentsMargins();
    reserved += l->spacing() * (l->count() - 1) + m.top() + m.bottom();
    const int h = std::max(100, std::min(desired, page_->height() - reserved));
    if (height() != h || minimumHeight() != h)
        setFixedHeight(h);
}

} // namespace kelvarn::ui::responsive
