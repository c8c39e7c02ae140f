#include "kelvarn/ui/search_settings.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "support/host.h"
#include "support/qt_events.h"

namespace {

namespace fs = std::filesystem;
namespace ss = kelvarn::ui::search_settings;
using kelvarn::shared::startup::STARTUP_KEY;
using kelvarn::testing::home_env::store;

// A tool with a stack of two pages, the second its settings page.
class Tool : public ss::SettingsOwner
{
public:
    // A stacked widget shows the page added first, so the settings page starts hidden behind the
    // blank one. It gets no layout here; build_search_settings gives it one.
    Tool()
    {
        stack.addWidget(new QWidget);
        settings = new QWidget;
        stack.addWidget(settings);
    }

    QWidget* settings_page() override { return settings; }
    // The header is returned without a parent; the page layout it is added to gives it one. The
    // title goes in before the subtitle, and the builder test reads the two labels in that order.
    QWidget* _page_header(const QString& title, const QString& subtitle) override
    {
        auto* header = new QFrame;
        header->setObjectName(QStringLiteral("pageHeader"));
        auto* row = new QHBoxLayout(header);
        row->addWidget(new QLabel(title));
        row->addWidget(new QLabel(subtitle));
        return header;
    }

    QStackedWidget stack;
    // Owned by `stack` since addWidget, so it must not be deleted separately.
    QWidget* settings = nullptr;
};

// Counting the store's announcements lets a test tell showing a value, where `changes` stays 0,
// from saving one.
class SettingsPanel : public ::testing::Test
{
protected:
    SettingsPanel()
    {
        // `counter` is the context object: its destruction drops the connection, so the lambda
        // cannot run on a fixture that is gone.
        QObject::connect(&store(), &kelvarn::shared::startup::SharedStartupStore::changed, &counter,
                         [this](const QString& code) {
                             ++changes;
                             last_change = code;
                         });
    }

    // The raw stored text, before any trimming or mapping to a screen. An invalid QVariant means
    // that nothing has been stored.
    static QVariant stored() { return store().settings.value(QLatin1String(STARTUP_KEY)); }
    // Goes past set_startup_view, so no change is announced and `changes` still counts only what a
    // panel causes.
    static void store_raw(const QString& value) { store().settings.setValue(QLatin1String(STARTUP_KEY), value); }

    // The folder is made first because ofstream does not create it. Binary mode keeps the bytes
    // exactly as given, and the temporary stream closes at the end of its statement, so a panel
    // built next reads the full content.
    void write_settings(const std::string& content) const
    {
        fs::create_directories(env.settings_file().parent_path());
        std::ofstream(env.settings_file(), std::ios::binary) << content;
    }

    // The first member, so it is set up before the constructor connects to the store and outlives
    // that connection.
    kelvarn::testing::home_env::Fixture env;
    QObject counter;
    int changes = 0;
    QString last_change;
};

TEST_F(SettingsPanel, LookAndCells)
{
    ss::SearchSettingsPanel panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("sharedSearchSettings"));
    EXPECT_EQ(panel.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(panel.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Compared as one string, line breaks included, so a change of colour, rule order or spacing
    // must be made here too.
    EXPECT_EQ(panel.styleSheet(),
              QStringLiteral(
                  "#sharedSearchSettings{background:#091A30;border:1px solid #20496F;border-radius:8px;}\n"
                  "#sharedSearchSettings QLabel{background:transparent;border:none;color:#DCE8F8;font-size:12px;}\n"
                  "#sharedSearchSettings QComboBox{background:#081A2C;border:1px solid #315B7D;border-radius:5px;"
                  "padding:8px;min-height:24px;color:#EEF5FF;font-size:12px;font-weight:400;}\n"
                  "#sharedSearchSettings QPushButton{background:#273D85;border:1px solid #697BE0;border-radius:6px;"
                  "padding:10px 16px;color:white;font-size:12px;font-weight:700;}\n"
                  "#sharedSearchSettings QPushButton:hover{background:#354FA1;}"));

    auto* grid = qobject_cast<QGridLayout*>(panel.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins(20, 18, 20, 18));
    EXPECT_EQ(grid->horizontalSpacing(), 20);
    EXPECT_EQ(grid->verticalSpacing(), 14);
    EXPECT_EQ(grid->columnStretch(0), 0);
    EXPECT_EQ(grid->columnStretch(1), 1);
    EXPECT_EQ(grid->columnStretch(2), 0);

    struct Cell
    {
        int row, column, rows, columns;
        QWidget* widget; // null: a plain label with `text`
        const char* text;
    };
    // The spans tile the whole grid of 4 rows by 3 columns: 1+1+2 cells for the items starting in
    // row 0, 1+1 in row 1, 1+2 in row 2 and 3 in row 3 make 12. The button reaches down into row
    // 1, which is why that row lists only two items.
    const Cell cells[] = {
        {0, 0, 1, 1, nullptr, "API 키"},
        {0, 1, 1, 1, panel.api_state, nullptr},
        {0, 2, 2, 1, panel.configure, nullptr},
        {1, 0, 1, 1, nullptr, "검색 속도"},
        {1, 1, 1, 1, panel.speed_state, nullptr},
        {2, 0, 1, 1, nullptr, "다음 실행 첫 화면"},
        {2, 1, 1, 2, panel.startup, nullptr},
        {3, 0, 1, 3, nullptr, "첫 화면을 선택하면 다음 실행부터 바로 열려요."},
    };
    // Makes the table exhaustive: an item added to the grid without a row above fails here.
    ASSERT_EQ(grid->count(), 8);
    for (const Cell& c : cells) {
        // itemAtPosition also finds an item that merely covers the cell: (1, 2) would give the
        // button that starts at (0, 2). The origin and the span are therefore read back from the
        // grid.
        QLayoutItem* item = grid->itemAtPosition(c.row, c.column);
        ASSERT_NE(item, nullptr) << c.row << "," << c.column;
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(item), &row, &column, &rows, &columns);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(rows, c.rows) << c.row << "," << c.column;
        EXPECT_EQ(columns, c.columns) << c.row << "," << c.column;
        if (c.widget != nullptr) {
            EXPECT_EQ(item->widget(), c.widget);
            continue;
        }
        auto* label = qobject_cast<QLabel*>(item->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(label->objectName().isEmpty());
        EXPECT_EQ(label->wordWrap(), c.row == 3);
    }
    EXPECT_EQ(panel.configure->text(), QStringLiteral("API 키 · 검색 속도 설정"));
    EXPECT_EQ(panel.configure->maximumWidth(), 205);

    // Other tests rely on this order: they pick coordi as index 3, and expect union at 2 and the
    // fallback, home, at 0.
    const char* items[][2] = {{"Kelvarn 홈", "home"},
                              {"장비 검색기", "equipment"},
                              {"유니온챔피언 검색기", "union"},
                              {"코디 검색기", "coordi"}};
    ASSERT_EQ(panel.startup->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(panel.startup->itemText(i), QString::fromUtf8(items[i][0]));
        EXPECT_EQ(panel.startup->itemData(i), QVariant(QString::fromLatin1(items[i][1])));
    }
    EXPECT_EQ(panel.startup->currentIndex(), 0);
    EXPECT_EQ(panel.api_state->text(), QStringLiteral("미등록"));
    EXPECT_EQ(panel.speed_state->text(), QStringLiteral("일반 모드"));
}

TEST_F(SettingsPanel, PickingAScreenStoresItOnceAndEveryPanelFollows)
{
    ss::SearchSettingsPanel first;
    ss::SearchSettingsPanel second;
    ss::SearchSettingsPanel third;
    first.startup->setCurrentIndex(3); // as a user's pick: currentIndexChanged runs
    // Three combo boxes move but one change is announced: the panels that follow do not announce
    // another.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(last_change, QStringLiteral("coordi"));
    EXPECT_EQ(stored(), QVariant(QStringLiteral("coordi")));
    for (const ss::SearchSettingsPanel* panel : {&first, &second, &third})
        EXPECT_EQ(panel->startup->currentText(), QStringLiteral("코디 검색기"));

    // A change made elsewhere (the common settings dialog writes the same store) reaches every panel.
    store().set_startup_view(QStringLiteral("union"));
    EXPECT_EQ(changes, 2);
    for (const ss::SearchSettingsPanel* panel : {&first, &second, &third})
        EXPECT_EQ(panel->startup->currentData(), QVariant(QStringLiteral("union")));
}

TEST_F(SettingsPanel, BuildingShowsTheStoreAndWritesNothing)
{
    struct Case
    {
        const char* raw;
        const char* shown;
    };
    // Spaces around a code are ignored, and "finder" stands for the equipment search. The code
    // must match whole: "finder2" is unknown and falls back to home.
    const Case cases[] = {
        {"union", "유니온챔피언 검색기"}, {" coordi ", "코디 검색기"}, {"finder", "장비 검색기"},
        {"finder2", "Kelvarn 홈"},        {"", "Kelvarn 홈"},
    };
    for (const Case& c : cases) {
        store_raw(QString::fromUtf8(c.raw));
        ss::SearchSettingsPanel panel;
        EXPECT_EQ(panel.startup->currentText(), QString::fromUtf8(c.shown)) << c.raw;
        panel.refresh();
        // Tolerant reading does not rewrite the store: " coordi " is shown as its screen but keeps
        // its spaces.
        EXPECT_EQ(stored(), QVariant(QString::fromUtf8(c.raw))) << c.raw;
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(SettingsPanel, KeyAndSpeedStates)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> file; // the settings file's bytes; none: no file
        std::optional<std::string> env;  // KELVARN_NEXON_API_KEY; none: unset
        const char* api;
        const char* speed;
    };
    // A blank key counts as none, and a blank variable gives way to the file's key. The mode must
    // be exactly "fast"; another case, padding or word means normal. The malformed file lacks its
    // closing brace, so its key is dropped along with its speed.
    const Case cases[] = {
        {"nothing saved", std::nullopt, std::nullopt, "미등록", "일반 모드"},
        {"blank keys", R"({"api_key":"  \t ","speed_mode":"normal"})", " \t  ", "미등록", "일반 모드"},
        {"key in the environment", std::nullopt, "  env-key ", "등록됨", "일반 모드"},
        {"key in the file", R"({"api_key":"file-key","speed_mode":"fast"})", std::nullopt, "등록됨", "고속 모드"},
        {"blank variable, file key", R"({"api_key":"file-key"})", "   ", "등록됨", "일반 모드"},
        {"upper-case mode", R"({"speed_mode":"FAST"})", std::nullopt, "미등록", "일반 모드"},
        {"padded mode", R"({"speed_mode":" fast"})", std::nullopt, "미등록", "일반 모드"},
        {"unknown mode", R"({"speed_mode":"turbo"})", std::nullopt, "미등록", "일반 모드"},
        {"malformed file", R"({"api_key":"file-key","speed_mode":"fast")", std::nullopt, "미등록", "일반 모드"},
        {"not an object", R"(["file-key","fast"])", std::nullopt, "미등록", "일반 모드"},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // Without this, a case that has no file would read the one left by the case before it.
        fs::remove(env.settings_file(), ignored);
        if (c.file)
            write_settings(*c.file);
        // Unsetting matters as much as setting: with "  env-key " left over, the next case would
        // show a registered key whatever its file held.
        if (c.env)
            kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", *c.env);
        else
            kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        ss::SearchSettingsPanel panel;
        EXPECT_EQ(panel.api_state->text(), QString::fromUtf8(c.api)) << c.name;
        EXPECT_EQ(panel.speed_state->text(), QString::fromUtf8(c.speed)) << c.name;
    }
}

TEST_F(SettingsPanel, UnreadableSettingsFile)
{
    // Opening this path as a file fails, and the panel must then show the same states as with no
    // file.
    fs::create_directories(env.settings_file()); // a folder where the file should be
    ss::SearchSettingsPanel panel;
    EXPECT_EQ(panel.api_state->text(), QStringLiteral("미등록"));
    EXPECT_EQ(panel.speed_state->text(), QStringLiteral("일반 모드"));
}

TEST_F(SettingsPanel, SyncStartupLeavesSignalBlockingAsFound)
{
    ss::SearchSettingsPanel panel;
    // The blocked round catches a sync that always unblocks at its end. The unblocked round shows
    // that sync silences the box itself: the index goes from 0 to 2 and back, yet nothing is
    // announced or stored.
    for (const bool blocked : {true, false}) {
        panel.startup->blockSignals(blocked);
        panel.sync_startup(QStringLiteral("union"));
        EXPECT_EQ(panel.startup->signalsBlocked(), blocked);
        EXPECT_EQ(panel.startup->currentIndex(), 2);
        // An unknown code selects home instead of leaving the former choice.
        panel.sync_startup(QStringLiteral("atlas"));
        EXPECT_EQ(panel.startup->signalsBlocked(), blocked);
        EXPECT_EQ(panel.startup->currentIndex(), 0);
    }
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(stored().isValid());
}

TEST_F(SettingsPanel, EmptyComboBoxStoresNothing)
{
    store_raw(QStringLiteral("equipment"));
    ss::SearchSettingsPanel panel;
    panel.startup->clear(); // currentIndexChanged(-1) reaches save_startup with no item
    panel.save_startup();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(stored(), QVariant(QStringLiteral("equipment")));
}

TEST_F(SettingsPanel, ClosingTheSettingsDialogStillRefreshes)
{
    QWidget window;
    auto* panel = new ss::SearchSettingsPanel(&window);
    window.show();
    ASSERT_EQ(panel->api_state->text(), QStringLiteral("미등록"));

    const QWidget* dialog_parent = nullptr;
    bool was_common_dialog = false;
    // Queued before the click because the click returns only when the modal dialog has closed;
    // this runs inside the dialog's own event loop. The locals captured by reference are still
    // alive then.
    kelvarn::testing::later([&] {
        auto* dialog = qobject_cast<kelvarn::ui::home_module::CommonSettingsDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        was_common_dialog = true;
        // Taken while the dialog is open, since it may no longer exist when the parent is compared
        // below.
        dialog_parent = dialog->parentWidget();
        // Saved by another part of the program while the dialog is open; the dialog itself saves nothing.
        kelvarn::dev_config::save_public_settings("elsewhere-key", "fast");
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("닫기"))
                button->click();
    });
    panel->configure->click();
    ASSERT_TRUE(was_common_dialog);
    EXPECT_EQ(dialog_parent, panel);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(panel->api_state->text(), QStringLiteral("등록됨"));
    EXPECT_EQ(panel->speed_state->text(), QStringLiteral("고속 모드"));
    EXPECT_EQ(changes, 0); // closed, not saved
}

TEST_F(SettingsPanel, ShowingThePageAgainReadsAKeySavedElsewhere)
{
    Tool tool;
    ss::build_search_settings(tool);
    tool.stack.setCurrentWidget(tool.settings);
    // The stack itself must be visible, or switching its pages would send them no show events.
    tool.stack.show();
    ASSERT_EQ(tool.shared_settings->api_state->text(), QStringLiteral("미등록"));

    // Leaving the page hides it, so that coming back is a new showing.
    tool.stack.setCurrentIndex(0);
    kelvarn::dev_config::save_public_settings("saved-elsewhere", "normal");
    // Saving alone does not reach the panel; the new key appears only once the page is shown
    // again.
    EXPECT_EQ(tool.shared_settings->api_state->text(), QStringLiteral("미등록"));
    tool.stack.setCurrentWidget(tool.settings);
    EXPECT_EQ(tool.shared_settings->api_state->text(), QStringLiteral("등록됨"));
}

TEST_F(SettingsPanel, BuilderFillsTheSettingsPageWithHeaderAndPanelOnly)
{
    Tool tool;
    const auto [layout, panel] = ss::build_search_settings(tool);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(tool.settings->layout(), layout);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 4, 0, 0));
    EXPECT_EQ(layout->spacing(), 10);
    // A stretch or spacer would count as an item too, so 2 rules those out as well.
    ASSERT_EQ(layout->count(), 2);
    QWidget* header = layout->itemAt(0)->widget();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->objectName(), QStringLiteral("pageHeader"));
    const QList<QLabel*> texts = header->findChildren<QLabel*>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("설정"));
    EXPECT_EQ(texts[1]->text(), QStringLiteral("세 검색 도구에서 함께 사용하는 설정이에요."));
    EXPECT_EQ(layout->itemAt(1)->widget(), panel);
    EXPECT_EQ(panel->parentWidget(), tool.settings);
    // The panel is both returned and kept in the tool, where the page test above finds it.
    EXPECT_EQ(tool.shared_settings, panel);
    EXPECT_EQ(changes, 0);
}

} // namespace
