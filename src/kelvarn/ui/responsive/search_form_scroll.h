#pragma once

#include <QScrollArea>

class QTimer;

namespace kelvarn::ui::responsive {

// The scroll area of a search form ("searchFormScroll", host "searchFormHost") that fixes its own
// height to what the form needs. On a page that scrolls as a whole (a page scroll holds it) that is the
// whole form: its fields come first and the page scrolls, never a strip of the form. On a page laid out
// on its own it is held within what the page's other items leave, never below 100 px.
class SearchFormScroll : public QScrollArea
{
    Q_OBJECT
public:
    SearchFormScroll(QWidget* page, QWidget* host);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void fit_height();

private:
    QWidget* page_;
    QTimer* timer_;
};

} // namespace kelvarn::ui::responsive
