#pragma once
// What the fit checks of the main window on low and scaled screens share: a few passes of the event
// loop for a layout to land, and a rectangle as the messages print it.

#include <string>

#include <QCoreApplication>
#include <QRect>

namespace kelvarn::testing::fit {

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline std::string rect_text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

} // namespace kelvarn::testing::fit
