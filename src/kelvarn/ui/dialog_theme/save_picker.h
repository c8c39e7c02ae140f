#pragma once
// The save picker's places: the folder it opens in (remembered per kind of file across runs, in the
// native settings) and its side bar and list in the player's words (Korean places, Korean dates).

#include <QString>

class QFileDialog;

namespace kelvarn::ui::dialog_theme::save_picker {

// The native settings' group of the last folders, one key per kind ("csv", "png", "pdf", ...).
inline constexpr const char* LAST_FOLDER_GROUP = "dialogs/last_save_folder";

// The kind of file a name filter saves: its default suffix in lower case, "file" when it has none.
QString kind_of(const QString& filter);

// The folder a picker for `suggested` opens in: the folder `suggested` names; for a bare file name the
// folder of the last save of the kind of `filter` while it exists, else the player's Documents folder
// (their home folder when there is none).
QString start_folder(const QString& suggested, const QString& filter);

// Remembers the folder of `path` as the last save of the kind of `filter`.
void remember(const QString& path, const QString& filter);

// Gives the picker's side bar the player's places (the computer, home, desktop, documents and
// downloads that exist) under Korean names, and its list sizes, kinds and dates in the Korean form,
// each column wide enough for them.
void localise(QFileDialog* picker);

// The arrow of the picker's combo boxes (the folder and the file type) in the scene's picture: the
// dialog's sheet gives them the scene's colours, and an arrow drawn there needs a picture.
// Its tool buttons too (see scene_buttons), on the scene's grounds.
void scene_arrows(QFileDialog* picker, bool day);

// The picker's tool buttons (back, forward, up, new folder, list and detail view) with the scene's
// pictures, drawn to show on the scene's button ground.
void scene_buttons(QFileDialog* picker, bool day);

} // namespace kelvarn::ui::dialog_theme::save_picker
