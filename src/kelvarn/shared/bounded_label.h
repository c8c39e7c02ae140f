#pragma once
// The label for text the user typed or the API sent (scope lines, condition summaries, status lines,
// names): however long a run without a blank, it never asks its page for more width than about 80
// characters, and when it cannot show all of it the whole text is the tool tip (unless the label has a
// tool tip of its own).
// Plain text only. GUI thread only.

#include <QLabel>
#include <QString>

class QPaintEvent;
class QTextLayout;

namespace kelvarn::shared::bounded_label {

enum class Fit
{
    Wrap,  // breaks at word boundaries, inside a run that has none at any character
    Elide, // one line, cut with "…"
};

class BoundedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit BoundedLabel(const QString& text = QString(), Fit fit = Fit::Wrap, QWidget* parent = nullptr);

    Fit fit() const { return fit_; }
    // Wrapping stops after this many lines, the last one elided; 0 (the default) for no limit.
    int max_lines() const { return max_lines_; }
    void set_max_lines(int lines);
    // The distance between two lines at the current width, the step of a scroll area that shows
    // whole lines.
    int line_height() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in `width` pixels, all lines one step apart; returns its height.
    int lay_out(QTextLayout& layout, int width, int* step = nullptr) const;
    int shown_lines(const QTextLayout& layout) const;
    // Whether the painted text leaves part of the text out (the tool tip shows it then).
    bool cut() const;
    int chrome_width() const;
    int chrome_height() const;
    // Selectable text is painted by QLabel's own text control, which only breaks at words.
    bool own_painting() const;

    Fit fit_;
    int max_lines_ = 0;
};

} // namespace kelvarn::shared::bounded_label
