#pragma once
// The keyboard in the tools' search forms: Enter in a field starts the search as the form's "검색 시작"
// does, the tab order runs through the fields first, and a tool that opens puts the focus in its first
// field. GUI thread only.

#include <functional>

#include <QList>

class QAbstractButton;
class QWidget;

namespace kelvarn::ui::form_keys {

// Makes `form`, the widget that holds a search form's fields, a search form for the keyboard:
//  - Enter or Return that a field (a line edit, spin box, combo box, check box or radio button) leaves
//    to its parents clicks `start`, so the search begins exactly as by a click, with the same checks.
//    While `busy` (may be empty) says a search runs, the key starts nothing: the same button stops it.
//  - The tab order runs through the fields in layout order, then through `after` and its own stops.
//    Fields added later (rows drawn from a catalog) join it when the focus next comes into the form.
//  - A field the focus comes to other than by a click is scrolled into view in every area around it.
void make_search_form(QWidget* form, QAbstractButton* start, std::function<bool()> busy = {},
                      const QList<QWidget*>& after = {});

// The stops of `form` that Tab visits, in layout order (a grid by rows, then columns): its focusable
// descendants, hidden ones included;
// a widget that hands its focus to a child of its own (a tab widget) stands for all its children.
QList<QWidget*> tab_stops(QWidget* form);

// The first field of the search form that `page` shows (not hidden within it) that can take the
// focus; null when the page shows none.
QWidget* first_field(QWidget* page);

// Gives that field the focus (it takes effect when the window is next active); false when there is none.
bool focus_first_field(QWidget* page);

// Focuses `page` as it opens: its first field the first time; later the control that had the focus
// when the page was left, or the first field again when that one is gone from sight.
void focus_on_open(QWidget* page);

} // namespace kelvarn::ui::form_keys
