#pragma once
// The screenshot tool's shots: each puts a view in front in the day and the night scene and saves it as
// <folder>/<stem>_<day|night>.png for a person to look at. Nothing here checks anything.

#include <functional>

#include <QImage>
#include <QString>

class QWidget;

namespace kelvarn::tools::screenshots {

// The folder the shots go to; a save that fails is counted and makes the tool's exit status 1.
void save(QWidget* widget, const QString& stem, bool day);
void save(const QImage& image, const QString& stem, bool day);

// Runs the event loop until the posted events, layouts and paints queued so far are done.
void settle();

// Runs `step` once the modal dialog that the caller opens next is in front (and polished), then
// returns; the step closes it.
void when_modal(std::function<void(QWidget* dialog)> step);

// A fresh install root with the shipped assets and throw-away settings, and `day`'s scene on a theme
// controller owned by `host` (every widget shown from now on carries its toned sheet).
void put_scene(QWidget* host, bool day);

void save_picker(bool day);          // the save picker listing files of several sizes
void picked_rows(bool day);          // a result table with its selected row, and its current one focused
void equipment_pages(bool day);      // the equipment search's pages after thirty results
void statistics_long_name(bool day); // the equipment page's statistics tab with a 10,000-character item name
void save_dialog_korean(bool day);   // the save dialog with the toolkit's Korean texts
void combat_audit_status(bool day);  // the combat audit's status box with thirty lines
void calendar_popup(bool day);       // a date picker's dropped-down calendar with a limited range
void check_boxes(bool day);          // the finder's and the union tool's check boxes, unchecked and checked
void coordi_results(bool day);       // the outfit tool after a search in a made-up world (the README's)
void detail_dialog(bool day);        // the detail dialog with a loaded profile, full and compact (the README's)
void detail_timeline(bool day);      // the detail dialog's timeline of a character older than the API's history
void equipment_results(bool day);    // the equipment tool after a weapon search in a made-up world (the README's)
void focus_rings(bool day);      // the focus ring around the finder's named controls, a union slot's ×, a dialog
void hexa_picker(bool day);      // the finder's HEXA section for a hero whose cores the catalog knows
void item_suggestions(bool day); // the finder's item-name list open, then after Down and Enter
void scroll_bars(bool day);      // every scroll bar that scrolls in the ledger, dialogs, item popup and finder
void union_results(bool day);    // the union tool after a search in a made-up world (the README's)
void finder_form(bool day);      // the finder with a saved set loaded, and its results with a combat note
void finder_sections(bool day);  // the finder's sections 3, 5 and 6 open at two sizes, and the evidence dialog
void small_screen_dialogs(bool day); // the detail dialog and the combat audit over a window, opened and scrolled
void scaled_screens(bool day);   // the guide tab, the combat audit and the result lists at the smallest window
void every_dialog(bool day);     // the screen with each dialog over the window, its buttons in sight
void coordi_picker(bool day);    // the outfit picker with three names chosen, its picture and item tabs
void detail_tabs(bool day);      // the detail dialog's timeline of every kind of event, its outfits with a popup
void detail_missing(bool day);   // the detail dialog of a name no character has, and a profile that failed
void equipment_search(bool day); // the equipment search's log during a run, and its reuse and resume questions
void focus_pages(bool day);      // where the focus stands after a header click, a Tab, an opening dialog
void search_waits(bool day);     // the finder's footer in each kind of wait and stopped, the union's stopped
void save_name_too_long(bool day);     // the save picker refusing a Hangul name and a letters' name too long
void statistics_current_row(bool day); // the statistics' framed current row, alone and beside a pick
void coordi_closed_controls(bool day); // the outfit tool's closed world list and preview button, its note open
void union_page_scrolled(bool day);    // the union page after a search, scrolled down and back up
void scaled_texts(bool day);     // the finder's results with their notice, the detail dialog's tabs, fully loaded

} // namespace kelvarn::tools::screenshots
