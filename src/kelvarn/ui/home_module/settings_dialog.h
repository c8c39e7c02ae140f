#pragma once

#include <string_view>

#include <QDialog>
#include <QUrl>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kelvarn::ui::home_module {

// The dialog's height on a screen whose available height is `available`: min(560, max(380, available - 56)).
int settings_height(int available);

// The publisher's Open API guide page on the developer site `openapi_site_url`
// ("<scheme>://<host>/ko/guide/prepare-in-advance/"); an empty URL when the address has no host.
QUrl guide_page_url(std::string_view openapi_site_url);

// The common settings dialog: the Open API key, the search speed mode and the start-up screen, read once
// when built; "설정 저장" writes them (the public settings file, then the start-up store) and accepts.
// A refused or unwritable save shows "설정 저장 실패" and keeps the dialog open.
class CommonSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CommonSettingsDialog(QWidget* parent = nullptr);

    // The key guide panel (hidden by the caller), built once.
    QFrame* _build_key_guide();
    // Shows or hides the guide, retitles its button and then scrolls to it (or back to the top).
    void _toggle_key_guide(bool opened);
    void _refresh_api();
    void _save();

    QScrollArea* settings_scroll;
    QLabel* api_status;
    QLineEdit* api_edit;
    QPushButton* key_help;
    QFrame* key_guide;
    QComboBox* speed;
    QComboBox* startup;
};

} // namespace kelvarn::ui::home_module
