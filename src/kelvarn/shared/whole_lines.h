#pragma once
// A scroll area whose view never ends inside a line of the texts it shows: its top edge stops between
// lines as it scrolls (ahead in the direction of the scroll, so a small step still moves), and its
// bottom edge is drawn up to the last whole line, the rest of the height left empty. Its arrow keys
// move to the next or previous line and its page keys by what is shown, each press stopping between
// lines. The rows a table inside it shows count as lines; texts inside other list views are the list's
// own business. GUI thread only.

#include <limits>
#include <utility>
#include <vector>

#include <QPointer>
#include <QScrollArea>

class QLabel;
class QTableView;

namespace kelvarn::shared::whole_lines {

// The lines `label` draws now, each as its top and bottom (one past) in the label's coordinates.
std::vector<std::pair<int, int>> label_lines(const QLabel* label);

class WholeLinesScroll : public QScrollArea
{
public:
    explicit WholeLinesScroll(QWidget* parent = nullptr);

    // The vertical bands of text lines in the content's coordinates (top, bottom), as drawn now; with a
    // range, only the texts that reach into it are read (a long page lays out only what it must).
    std::vector<std::pair<int, int>> line_bands(int from = std::numeric_limits<int>::min(),
                                                int to = std::numeric_limits<int>::max());

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    int key_target(int key);

    QWidget* watched_ = nullptr;
    std::vector<QPointer<QTableView>> watched_tables_;
    int extra_ = 0;
    int last_value_ = 0;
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
