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
    // A page that scrolls keeps its least height when its view is lower: the view's resizes count.
    if (QWidget* view = page_view(page_))
        view->installEventFilter(this);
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
    const int desired = widget()->minimumSizeHint().height();
    int reserved = 0;
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (item->widget() != this)
            reserved += item->minimumSize().height();
    }
    const QMargins m = l->contentsMargins();
    reserved += l->spacing() * (l->count() - 1) + m.top() + m.bottom();
    const QWidget* view = page_view(page_);
    const int room = view != nullptr ? view->height() : page_->height();
    const int h = std::max(100, std::min(desired, room - reserved));
    if (height() != h || minimumHeight() != h)
        setFixedHeight(h);
}

} // namespace kelvarn::ui::responsive
