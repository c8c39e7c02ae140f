#pragma once
// The settings panel that the three search tools show on their settings pages: whether an Open API key
// is registered, the saved search speed and the start-up screen, which is edited in place and written to
// the start-up store at once. Every open panel follows the store. GUI thread only.

#include <utility>

#include <QFrame>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QVBoxLayout;

namespace kelvarn::ui::search_settings {

class SearchSettingsPanel : public QFrame
{
    Q_OBJECT
public:
    explicit SearchSettingsPanel(QWidget* parent = nullptr);

    // Reads the key, the speed mode and the stored start-up screen again and shows them.
    void refresh();
    // Selects the item of `value` (item 0 when none holds it) without writing back to the store; the
    // combo box's signal blocking is left as it was found.
    void sync_startup(const QString& value);
    // Stores the current item's screen (nothing for an empty combo box).
    void save_startup();
    // Runs the common settings dialog, then refreshes however it was closed.
    void open_settings();

    QLabel* api_state;
    QLabel* speed_state;
    QComboBox* startup;
    QPushButton* configure;

protected:
    void showEvent(QShowEvent* event) override;
};

// What build_search_settings needs of a tool: its "settings" page, a widget without a layout yet, and
// its page header. The builder sets `shared_settings`.
class SettingsOwner
{
public:
    virtual ~SettingsOwner() = default;
    virtual QWidget* settings_page() = 0;
    // A new header widget with the title and the subtitle side by side.
    virtual QWidget* _page_header(const QString& title, const QString& subtitle) = 0;

    SearchSettingsPanel* shared_settings = nullptr;
};

// Gives the settings page a vertical layout holding the header "설정" and a new panel, and returns both;
// no stretch, each tool adds what follows the panel.
std::pair<QVBoxLayout*, SearchSettingsPanel*> build_search_settings(SettingsOwner& owner);

} // namespace kelvarn::ui::search_settings
