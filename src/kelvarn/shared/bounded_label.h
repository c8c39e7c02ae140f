#pragma once
// The label for text the user typed or the API sent (scope lines, condition summaries, status lines,
// names): however long a run without a blank, it never asks its page for more width than about 80
// characters, and when it cannot show all of it the whole text is the tool tip (unless the label has a
// tool tip of its own).
// Layout and paint take time linear in the text's length in any script, however long its runs or clusters.
// Plain text only. GUI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QLabel>
#include <QString>

class QPaintEvent;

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
    ~BoundedLabel() override;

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
    struct Measured;
    struct Lines;
    // What the layout at any width needs of the text; kept until the text or the font changes.
    const Measured& measured() const;
    // The text laid out in `width` pixels, all lines one step apart; the last few widths are kept.
    // With `enough`, the layout may stop once it holds that many lines (the rest is made when asked for).
    const Lines& lay_out(int width, size_t enough = SIZE_MAX) const;
    int shown_lines(const Lines& lines) const;
    // Whether the painted text leaves part of the text out (the tool tip shows it then).
    bool cut() const;
    // QLabel measures the whole text several times for its size hints: a long text is sized from the
    // part of each line that can be seen.
    bool long_text() const;
    QSize long_text_hint() const;
    int chrome_width() const;
    int chrome_height() const;
    // Selectable text is painted by QLabel's own text control, which only breaks at words.
    bool own_painting() const;

    Fit fit_;
    int max_lines_ = 0;
    mutable std::unique_ptr<Measured> measured_;
    mutable std::vector<std::unique_ptr<Lines>> laid_; // the latest first
};

} // namespace kelvarn::shared::bounded_label
