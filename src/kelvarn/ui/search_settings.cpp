/*
 * Builds the settings panel and places it on a tool's page. The panel keeps no copy of the
 * settings: refresh() reads them when it is built, when it is shown and after the settings dialog.
 * Choosing a start-up screen goes through save_startup() to the shared store, whose changed signal
 * comes back through sync_startup(), which blocks the combo box's signals so the round trip ends
 * there. Slots and the show handler swallow exceptions, because these must not reach Qt's event
 * loop.
 */
#include "kelvarn/ui/search_settings.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "kelvarn/dev_config.h"
#include "kelvarn/shared/startup.h"
#include "kelvarn/ui/home_module/settings_dialog.h"

namespace kelvarn::ui::search_settings {
namespace {

// The selectors start from the panel's object name, which keeps the style off other widgets.
// Renaming the object in the constructor without changing them here would leave the panel
// unstyled.
const char* const PANEL_QSS =
    "#sharedSearchSettings{background:#091A30;border:1px solid #20496F;border-radius:8px;}\n"
    "#sharedSearchSettings QLabel{background:transparent;border:none;color:#DCE8F8;font-size:12px;}\n"
    "#sharedSearchSettings QComboBox{background:#081A2C;border:1px solid #315B7D;border-radius:5px;padding:8px;"
    "min-height:24px;color:#EEF5FF;font-size:12px;font-weight:400;}\n"
    "#sharedSearchSettings QPushButton{background:#273D85;border:1px solid #697BE0;border-radius:6px;"
    "padding:10px 16px;color:white;font-size:12px;font-weight:700;}\n"
    "#sharedSearchSettings QPushButton:hover{background:#354FA1;}";

// The start-up screens in item order; the codes are the ones the start-up store accepts.
const char* const SCREENS[][2] = {
    {"Kelvarn 홈", "home"},
    {"장비 검색기", "equipment"},
    {"유니온챔피언 검색기", "union"},
    {"코디 검색기", "coordi"},
};

} // namespace

// Lays out a grid with captions in column 0, values in the stretching column 1 and the settings
// button in column 2.
SearchSettingsPanel::SearchSettingsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("sharedSearchSettings"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QString::fromUtf8(PANEL_QSS));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 18, 20, 18);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    grid->setColumnStretch(1, 1);

    // Created without a parent; adding them to the grid makes the panel their owner.
    api_state = new QLabel;
    speed_state = new QLabel;
    startup = new QComboBox;
    for (const auto& [text, code] : SCREENS)
        startup->addItem(QString::fromUtf8(text), QString::fromLatin1(code));

    // The two arrays run in parallel, so an entry's index is its grid row in both.
    const char* const captions[] = {"API 키", "검색 속도", "다음 실행 첫 화면"};
    QWidget* const values[] = {api_state, speed_state, startup};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[row])), row, 0);
        // The button fills column 2 beside rows 0 and 1, so only the combo box in row 2 can span
        // both columns.
        grid->addWidget(values[row], row, 1, 1, row == 2 ? 2 : 1);
    }

    configure = new QPushButton(QStringLiteral("API 키 · 검색 속도 설정"));
    connect(configure, &QPushButton::clicked, this, [this] { open_settings(); });
    configure->setMaximumWidth(205);
    grid->addWidget(configure, 0, 2, 2, 1);

    auto* note = new QLabel(QStringLiteral("첫 화면을 선택하면 다음 실행부터 바로 열려요."));
    note->setWordWrap(true);
    grid->addWidget(note, 3, 0, 1, 3);

    // Connected after filling, so adding the items (which makes item 0 current) stores nothing.
    connect(startup, &QComboBox::currentIndexChanged, this, [this] { save_startup(); });
    // With the panel as context object, Qt drops the connection when the panel is destroyed, so
    // the shared store does not call into a deleted panel.
    connect(&shared::startup::STARTUP_STORE(), &shared::startup::SharedStartupStore::changed, this,
            [this](const QString& code) {
                try {
                    sync_startup(code);
                } catch (...) {
                    // A slot: the panel keeps its selection.
                }
            });
    refresh();
}

void SearchSettingsPanel::refresh()
{
    // Shows only whether a key exists, not the key itself.
    api_state->setText(dev_config::get_nexon_api_key().empty() ? QStringLiteral("미등록") : QStringLiteral("등록됨"));
    // A speed mode other than "fast" is shown as the normal mode.
    speed_state->setText(dev_config::get_speed_mode() == "fast" ? QStringLiteral("고속 모드")
                                                                : QStringLiteral("일반 모드"));
    sync_startup(shared::startup::STARTUP_STORE().get_startup_view());
}

void SearchSettingsPanel::sync_startup(const QString& value)
{
    // Unblocked, the index change would call save_startup(). For a code that no item holds,
    // findData gives -1, max turns it into 0, and the first screen would then overwrite the stored
    // value.
    const bool was_blocked = startup->blockSignals(true);
    startup->setCurrentIndex(std::max(0, startup->findData(value)));
    startup->blockSignals(was_blocked);
}

void SearchSettingsPanel::save_startup()
{
    try {
        const QString code = startup->currentData().toString();
        // An empty combo box has no current data, which reads as an empty string and is not
        // stored.
        if (!code.isEmpty())
            shared::startup::STARTUP_STORE().set_startup_view(code);
    } catch (...) {
        // A slot: the items hold only codes the store accepts, so nothing is expected here.
    }
}

void SearchSettingsPanel::open_settings()
{
    try {
        // exec() returns once the dialog is closed. The refresh below has a separate try, so it
        // still runs when the dialog could not be opened.
        home_module::CommonSettingsDialog dialog(this);
        dialog.exec();
    } catch (...) {
        // A slot: a dialog that failed to open leaves the settings as they were.
    }
    try {
        refresh();
    } catch (...) {
        // The panel shows what it showed before.
    }
}

void SearchSettingsPanel::showEvent(QShowEvent* event)
{
    try {
        // The key and speed labels have no change signal connected here, so changes made while the
        // page was hidden are picked up at this point.
        refresh();
    } catch (...) {
        // An event handler: the panel shows what it showed before.
    }
    QFrame::showEvent(event);
}

// The page owns the layout and the panel; the returned pointers are for adding further widgets and
// must not be deleted by the caller.
std::pair<QVBoxLayout*, SearchSettingsPanel*> build_search_settings(SettingsOwner& owner)
{
    QWidget* page = owner.settings_page();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(
        owner._page_header(QStringLiteral("설정"), QStringLiteral("세 검색 도구에서 함께 사용하는 설정이에요.")));
    auto* panel = new SearchSettingsPanel(page);
    layout->addWidget(panel);
    // Lets the tool reach the panel later; the pointer is valid only while the page exists.
    owner.shared_settings = panel;
    return {layout, panel};
}

} // namespace kelvarn::ui::search_settings
