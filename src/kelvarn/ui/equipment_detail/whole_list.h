#pragma once
// The detail dialog's lists. The timeline's cards and the outfit grid are as tall as all they hold at
// their width and never scroll on their own: the dialog's body scrolls them as a whole, so on a low
// screen no list is a strip inside a body that scrolls. The searched row's table takes the height there
// is and never shows a row cut. GUI thread only.

#include <QScrollArea>

#include "kelvarn/shared/result_view/table_keys.h"

namespace kelvarn::ui::equipment_detail {

// A box over `content` (set with setWidget) that asks for the content's whole height at its width.
class WholeList : public QScrollArea
{
public:
    WholeList();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The body's layout asks a fixed least height: a height for width would make it ask for the
    // preferred heights of every block of the body.
    bool hasHeightForWidth() const override { return false; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int needed() const;
    void follow();

    QWidget* watched_ = nullptr;
    int reported_ = -1;
};

// A table whose edges never cut a row: it scrolls row by row, and a row its top or bottom edge would
// cut is left undrawn until a step brings it whole.
class WholeRowsTable : public shared::result_view::KeyboardTable
{
public:
    WholeRowsTable(int rows, int columns);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void clip();
};

} // namespace kelvarn::ui::equipment_detail
