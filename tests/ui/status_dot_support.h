#pragma once
// The colour a tool page's footer dot ("statusDot") is drawn in, and the scene's colours to compare it
// with.

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include "kelvarn/ui/town/town.h"

namespace kelvarn::testing {

inline QColor status_dot_colour(QWidget* page)
{
    auto* dot = page->findChild<QLabel*>(QStringLiteral("statusDot"));
    if (dot == nullptr) {
        ADD_FAILURE() << "the page has no status dot";
        return {};
    }
    dot->ensurePolished();
    return dot->palette().color(QPalette::WindowText);
}

inline QColor failure_colour()
{
    return ui::town::colors().color("danger");
}

inline QColor plain_dot_colour()
{
    return ui::town::colors().color("success");
}

} // namespace kelvarn::testing
