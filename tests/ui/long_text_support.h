#pragma once
// Text that no label can break, and the tool tip a widget shows, for the long-text layout tests.

#include <vector>

#include <QApplication>
#include <QHelpEvent>
#include <QString>
#include <QToolTip>
#include <QWidget>

namespace kelvarn::testing::long_text {

struct Case
{
    const char* name;
    QString text;
};

// Runs of 10,000 characters without a single break opportunity.
inline std::vector<Case> long_runs()
{
    return {{"hangul", QString(10000, QChar(0xAC00))}, {"latin", QString(10000, QLatin1Char('a'))}};
}

// The tool tip `widget` shows when hovered, with the line breaks the tip adds taken out.
inline QString tip_of(QWidget* widget)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &help);
    QString tip = QToolTip::text();
    return tip.remove(QLatin1Char('\n'));
}

} // namespace kelvarn::testing::long_text
