#pragma once
// A scroll area whose view never starts inside a line of the texts it shows. Each scroll step (wheel,
// arrow and page keys, the bar, Tab to a control inside) is put between lines before Qt applies it, so
// the view moves once per step: ahead in the direction of the step, so a small step still moves; an
// arrow goes to the next or previous line and a page by what is shown, no line passed without being
// drawn whole. At the end of the range the view stops between lines too: the last step may leave room
// below the last line. The bottom edge shows the last whole line, the rest of a cut line left empty.
// The rows a table inside it shows count as lines where a step stops, but one the bottom edge cuts is
// drawn as far as it shows, as in the table's own view; texts inside other list views are the list's
// own business. The lines are read again after a change of what they depend on (a layout, a size, a
// font, a style or a label's text anywhere in the content), not on each step. GUI thread only.

#include <utility>
#include <vector>

#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>
#include <QPointer>
#include <QScrollArea>

class QAbstractScrollArea;
class QLabel;

namespace kelvarn::shared::whole_lines {

// `edge` moved up off every line of `lines` (sorted bands, top and bottom) it cuts, to the bottom of the
// last line drawn whole above it: lines may overlap, so a move can land inside the next one up.
int above_cut_lines(const std::vector<std::pair<int, int>>& lines, int edge);

class WholeLinesScroll : public QScrollArea
{
public:
    explicit WholeLinesScroll(QWidget* parent = nullptr);

    // The vertical bands of text lines in the content's coordinates (top, bottom), as drawn now, sorted
    // by their tops.
    std::vector<std::pair<int, int>> line_bands() { return bands(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A label's lines as last read, kept until its text, font, size or wrapping changes.
    struct LabelLines
    {
        QString text;
        QString font;
        QSize size;
        QRect inside;
        int flags = 0;
        std::vector<std::pair<int, int>> lines;
    };

    const std::vector<std::pair<int, int>>& bands();
    void forget_bands() { bands_valid_ = false; }
    // A label's text changes without an event: whether one differs from the text its lines were read of.
    bool texts_changed() const;
    // Forgets the lines and fits again once the events in hand are done.
    void refit_later();
    // Where a step from `value` stops: `wanted` moved off any line it cuts, ahead of `value`.
    int between(int value, int wanted) const;
    int arrow_target(int value, bool down);
    int page_target(int value, bool down);
    void step_taken(int action);
    // The range reaches to a stop between lines at its end.
    void extend_range();
    void clip_bottom();
    // After a new layout: the width, the range's end, and a top edge the texts moved into.
    void fit();
    void watch(QAbstractScrollArea* inner);

    QWidget* watched_ = nullptr;
    std::vector<QPointer<QAbstractScrollArea>> watched_areas_;
    std::vector<std::pair<int, int>> bands_;
    std::vector<std::pair<int, int>> text_bands_; // the labels' lines of bands_, without the table rows
    bool bands_valid_ = false;
    QHash<const QLabel*, LabelLines> label_cache_;
    // Every label under the content with the text its lines were read of, empty ones too.
    QHash<const QObject*, std::pair<QPointer<const QLabel>, QString>> texts_;
    bool extending_ = false;
    bool fitting_ = false;
    bool pending_ = false;
};

// A see-through whole-line area over `content` that asks for the content's whole height at its width
// and, short of room, gives way down to least_height(). Its content's changes reach the layout.
class GivingWayScroll : public WholeLinesScroll
{
public:
    GivingWayScroll(QWidget* content, const QString& object_name);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    virtual int least_height() const = 0;
    bool event(QEvent* event) override;
};

} // namespace kelvarn::shared::whole_lines
