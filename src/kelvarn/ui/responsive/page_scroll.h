#pragma once

class QWidget;

namespace kelvarn::ui::responsive {

// Puts a page's content in a scroll area of its own ("pageScroll") and returns the content widget to
// lay out. The area scrolls only while the page is lower than its content's least height, so a result
// list keeps its rows whole and the page scrolls to them, in whole lines, instead of squeezing them.
QWidget* scrolling_page(QWidget* page);

// The viewport of the page scroll that holds `content`, or null when it is laid out on its own.
QWidget* page_view(const QWidget* content);

} // namespace kelvarn::ui::responsive
