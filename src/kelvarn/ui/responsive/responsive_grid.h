#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>

class QGridLayout;
class QTimer;
class QWidget;

namespace kelvarn::ui::responsive {

// Re-places a fixed list of widgets in a grid with `wide_columns` columns when the watched viewport is
// at least `breakpoint` wide, else `narrow_columns`; works from a 0 ms single-shot timer, so a burst of
// resize or show events ends in one placement. Child of the viewport (a QScrollArea's).
class ResponsiveGrid : public QObject
{
    Q_OBJECT
public:
    ResponsiveGrid(QWidget* viewport, QGridLayout* layout, const QList<QWidget*>& widgets, int breakpoint = 1000,
                   int wide_columns = 2, int narrow_columns = 1, bool last_full = false, bool fill_vertical = false);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void reflow();

    std::optional<int> columns() const { return columns_; }

private:
    QWidget* viewport_;
    QGridLayout* layout_;
    QList<QPointer<QWidget>> widgets_;
    int breakpoint_;
    int wide_columns_;
    int narrow_columns_;
    bool last_full_;
    bool fill_vertical_;
    std::optional<int> columns_;
    QTimer* timer_;
};

} // namespace kelvarn::ui::responsive
