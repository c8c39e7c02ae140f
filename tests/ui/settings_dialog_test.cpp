/*
 * Drives the common settings dialog through its widgets and buttons, then checks the results in
 * the widgets, the JSON settings file and the startup entry in the settings store. Stored values,
 * the environment key and service settings are put in place before a dialog is built, and several
 * tests build a second one to see what was kept. Refused saves are read back as recorded notices,
 * and pages sent to the desktop are caught by a URL handler. A fixed layout of three fake screens
 * makes the expected dialog sizes and scroll behaviour exact numbers.
 */
#include "kelvarn/ui/home_module/home_module.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/json.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/key_protection.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"

namespace {

namespace fs = std::filesystem;
namespace hm = kelvarn::ui::home_module;
namespace dt = kelvarn::ui::dialog_theme;
using kelvarn::testing::home_env::store;

// Three screens whose available heights are 900, 600 and 400 pixels.
const bool SCREENS = [] {
    // Runs while this file's globals are initialised, through the reference that the call returns,
    // so the tests already find these screens. They stand side by side: x 0 to 1399 is A, 1400 to
    // 2599 is B and 2600 to 3599 is C. The positions used in the tests below pick a screen by
    // these ranges.
    kelvarn::testing::home_env::screens_json() =
        R"([{"name":"A","x":0,"y":0,"width":1400,"height":900,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
        R"({"name":"B","x":1400,"y":0,"width":1200,"height":600,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
        R"({"name":"C","x":2600,"y":0,"width":1000,"height":400,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}])";
    // The value is of no interest; it gives the constant something to be initialised with, so that
    // the assignment above runs.
    return true;
}();

// Records what the dialogs ask the desktop to open.
class Opened : public QObject
{
    Q_OBJECT
public:
    // Qt calls the receiver by method name, so `open` has to stay an invokable slot of a Q_OBJECT
    // class. While registered, a URL of this scheme comes here instead of starting a browser.
    explicit Opened(const QString& scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme, this, "open"); }
    // Handlers are registered per scheme for the whole process, so the scheme is kept to end
    // exactly this registration.
    ~Opened() override { QDesktopServices::unsetUrlHandler(scheme_); }
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }

private:
    QString scheme_;
};

// Searches the whole widget tree, so buttons inside the scroll area are found too, and returns the
// first whose label matches exactly. Without a match the result is null, and most callers use it
// unchecked: changing a label in the dialog means changing it here as well.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The file's text. A file that can't be opened gives an empty string, not an error, so a test that
// needs the file to exist has to notice that through the contents.
std::string read(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Members are built in this order and destroyed in reverse, so the environment outlasts the
// scripted dialogs. Both are new for each test, which is why tests can assume no stored key, no
// settings file and an empty record list at the start.
class SettingsDialog : public ::testing::Test
{
protected:
    kelvarn::testing::home_env::Fixture env;
    dt::ScriptedDialogs dialogs;
};

TEST(SettingsHeight, BoundedBetween380And560)
{
    // The expected heights are the available height less 56, held between 380 and 560. So 616
    // gives exactly 560 and 600 gives 544; 437 gives 381 and 436 gives 380, the last value before
    // the lower bound takes over. 400 would give 344 and is raised to 380.
    const std::pair<int, int> cases[] = {{900, 560}, {616, 560}, {600, 544}, {437, 381},
                                         {436, 380}, {400, 380}, {0, 380}};
    for (const auto& [available, height] : cases)
        EXPECT_EQ(hm::settings_height(available), height) << available;
}

TEST_F(SettingsDialog, SizeFollowsTheScreenOfItsParent)
{
    struct Case
    {
        QPoint on;
        QSize size;
    };
    // The width stays 648 and the height follows the screen under the point: 900 is capped at 560,
    // 600 gives 544, and 400 is raised to 380.
    const Case cases[] = {{{100, 100}, {648, 560}}, {{1500, 100}, {648, 544}}, {{2700, 50}, {648, 380}}};
    for (const Case& c : cases) {
        // Declared before the dialog so that the dialog is destroyed first. The other way round
        // the parent would delete its child, which lives on the stack. The parent is not shown;
        // its geometry alone decides the screen.
        QWidget parent;
        parent.setGeometry(QRect(c.on, QSize(200, 150)));
        hm::CommonSettingsDialog dialog(&parent);
        EXPECT_EQ(dialog.size(), c.size) << c.on.x();
    }
}

TEST_F(SettingsDialog, ShowsTheStoredValues)
{
    // Saved with blanks around it and expected without them below, so a stored key reaches the
    // edit trimmed.
    kelvarn::dev_config::save_public_settings("  stored-key  ", "fast");
    store().settings.setValue(QLatin1String(kelvarn::shared::startup::STARTUP_KEY), QStringLiteral("finder"));
    hm::CommonSettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kelvarn 설정"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.api_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.api_edit->text(), QStringLiteral("stored-key"));
    EXPECT_EQ(dialog.api_edit->placeholderText(), QStringLiteral("본인의 NEXON Open API Key 입력"));
    EXPECT_EQ(dialog.api_status->text(), QStringLiteral("● API 키가 등록되어 있습니다."));
    EXPECT_EQ(dialog.api_status->objectName(), QStringLiteral("statusOk"));

    ASSERT_EQ(dialog.speed->count(), 2);
    EXPECT_EQ(dialog.speed->itemText(0), QStringLiteral("일반 모드 · 개발 단계 API 키 (초당 약 5회)"));
    EXPECT_EQ(dialog.speed->itemData(1).toString(), QStringLiteral("fast"));
    EXPECT_EQ(dialog.speed->currentData().toString(), QStringLiteral("fast"));
    const char* views[][2] = {{"Kelvarn 홈", "home"},
                              {"장비 검색기", "equipment"},
                              {"유니온챔피언 검색기", "union"},
                              {"코디 검색기", "coordi"}};
    ASSERT_EQ(dialog.startup->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog.startup->itemText(i), QString::fromUtf8(views[i][0]));
        EXPECT_EQ(dialog.startup->itemData(i).toString(), QString::fromLatin1(views[i][1]));
    }
    EXPECT_EQ(dialog.startup->currentData().toString(), QStringLiteral("equipment")); // the older "finder"

    // The shell header comes first and shows the window title; three cards hold the entries.
    auto* root = qobject_cast<QVBoxLayout*>(dialog.layout());
    // The checks below go through this pointer, so a different kind of layout has to end the test
    // here.
    ASSERT_NE(root, nullptr);
    auto* header = qobject_cast<dt::PopupHeader*>(root->itemAt(0)->widget());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->findChild<QLabel*>()->text(), QStringLiteral("Kelvarn 설정"));
    EXPECT_EQ(root->itemAt(1)->widget(), dialog.settings_scroll);
    EXPECT_EQ(dialog.settings_scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(dialog.findChildren<QFrame*>(QStringLiteral("card")).size(), 3);
    EXPECT_EQ(dialog.findChildren<QLabel*>(QStringLiteral("section")).size(), 2);
    EXPECT_EQ(dialog.findChildren<QLabel*>(QStringLiteral("dlgSub")).size(), 2);
    EXPECT_EQ(button(dialog, QStringLiteral("키 지우기"))->objectName(), QStringLiteral("danger"));
    EXPECT_EQ(button(dialog, QStringLiteral("설정 저장"))->objectName(), QStringLiteral("primary"));
    // In a dialog, Enter presses an auto-default button. Without this being off, Enter in the key
    // field could open the guide instead of saving.
    EXPECT_FALSE(dialog.key_help->autoDefault());
    EXPECT_TRUE(dialog.key_help->isCheckable());
    // The dialog has not been shown, so isVisible() would be false for every child. isHidden()
    // tells that the panel itself was hidden.
    EXPECT_TRUE(dialog.key_guide->isHidden());
}

TEST_F(SettingsDialog, UnknownStoredScreenAndNoKey)
{
    // A screen name the dialog does not offer falls back to the home entry instead of leaving the
    // box without a selection.
    store().settings.setValue(QLatin1String(kelvarn::shared::startup::STARTUP_KEY), QStringLiteral("atlas"));
    hm::CommonSettingsDialog dialog;
    EXPECT_EQ(dialog.startup->currentData().toString(), QStringLiteral("home"));
    EXPECT_EQ(dialog.speed->currentData().toString(), QStringLiteral("normal"));
    EXPECT_TRUE(dialog.api_edit->text().isEmpty());
    EXPECT_EQ(dialog.api_status->text(), QStringLiteral("● API 키 미등록 · 검색 전 등록이 필요합니다."));
    EXPECT_EQ(dialog.api_status->objectName(), QStringLiteral("statusWarn"));
}

TEST_F(SettingsDialog, SheetIsTheDialogSheetAndItsOwnRules)
{
    hm::CommonSettingsDialog dialog;
    const QString own = QStringLiteral(
        "QLabel#dlgSub {font-size:12px;}\n"
        "QPushButton#guideToggle {text-align:left;color:#ffbd61;padding:8px 12px;}\n"
        "QFrame#keyGuide {background:#08182B;border-radius:8px;}\n"
        "QFrame#keyGuide QLabel {font-size:13px;}\n"
        "QFrame#keyGuide QLabel#guideHead {font-weight:700;color:#ffbd61;}\n"
        "QFrame#keyGuide QLabel#limit {background:#102842;border-radius:4px;padding:6px;}\n"
        "QFrame#keyGuide QLabel#liveLimit {background:#102842;color:#ffbd61;font-weight:700;border-radius:4px;"
        "padding:6px;}\n");
    // Compared as one exact string, so a changed blank or line break fails too. The dialog's own
    // rules come last because, between rules of equal weight, the later one wins.
    EXPECT_EQ(dialog.styleSheet(), QString::fromUtf8(hm::DIALOG_QSS) + own);
}

TEST_F(SettingsDialog, SavingWritesTheProtectedKeyTheModeAndTheStartupScreen)
{
    hm::CommonSettingsDialog dialog;
    dialog.show();
    // Blanks and the tab at the ends are dropped on saving; the checks below expect the bare key.
    dialog.api_edit->setText(QStringLiteral("  my-open-api-key \t"));
    dialog.speed->setCurrentIndex(1);
    dialog.startup->setCurrentIndex(3);
    button(dialog, QStringLiteral("설정 저장"))->click();

    // A successful save raises no notice.
    EXPECT_TRUE(dialogs.records().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    const kelvarn::Json saved = kelvarn::Json::parse(read(env.settings_file()));
    const std::string stored = saved.at("api_key").get<std::string>();
    // The file must hold the key in protected form, not as typed. Reading it back through
    // get_saved_api_key() below shows that the protection can be undone to the same text.
    EXPECT_EQ(stored.find("my-open-api-key"), std::string::npos);
    EXPECT_TRUE(kelvarn::key_protection::is_protected(stored));
    EXPECT_EQ(saved.at("speed_mode"), "fast");
    EXPECT_EQ(kelvarn::dev_config::get_saved_api_key(), "my-open-api-key");
    EXPECT_EQ(store().settings.value(QLatin1String(kelvarn::shared::startup::STARTUP_KEY)).toString(),
              QStringLiteral("coordi"));

    hm::CommonSettingsDialog again;
    EXPECT_EQ(again.api_edit->text(), QStringLiteral("my-open-api-key"));
    EXPECT_EQ(again.startup->currentData().toString(), QStringLiteral("coordi"));
}

TEST_F(SettingsDialog, RefusedKeyKeepsTheDialogOpenAndWritesNothing)
{
    // One character over the limit of 512, and line breaks inside the key, where trimming the ends
    // doesn't remove them.
    const QString cases[] = {QString(513, QLatin1Char('k')), QStringLiteral("abc\ndef"), QStringLiteral("abc\rdef")};
    for (const QString& key : cases) {
        // The records outlive one pass of the loop; without clearing, the count of one below would
        // fail from the second key on.
        dialogs.clear();
        hm::CommonSettingsDialog dialog;
        dialog.show();
        const QString status = dialog.api_status->text();
        dialog.api_edit->setText(key);
        // Changed along with the key to show that a refused key stops the whole save: the startup
        // screen must not be stored either.
        dialog.startup->setCurrentIndex(2);
        button(dialog, QStringLiteral("설정 저장"))->click();

        ASSERT_EQ(dialogs.records().size(), 1u);
        const dt::DialogRecord& notice = dialogs.records()[0];
        EXPECT_EQ(notice.kind, dt::DialogKind::Notice);
        EXPECT_EQ(notice.title, QStringLiteral("설정 저장 실패"));
        EXPECT_EQ(notice.text, QStringLiteral("API 키 형식을 확인해 주세요."));
        EXPECT_EQ(notice.level, QStringLiteral("warning"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.api_edit->text(), key);
        EXPECT_EQ(dialog.api_status->text(), status);
        EXPECT_FALSE(fs::exists(env.settings_file()));
        EXPECT_FALSE(store().settings.contains(QLatin1String(kelvarn::shared::startup::STARTUP_KEY)));
    }
    // 512 characters are still a key.
    hm::CommonSettingsDialog dialog;
    dialog.api_edit->setText(QString(512, QLatin1Char('k')));
    button(dialog, QStringLiteral("설정 저장"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(SettingsDialog, UnwritableSettingsFolderShowsTheFileError)
{
    fs::create_directories(env.config);
    // A plain file takes the name the settings folder needs, so the folder can't be made and the
    // save fails. The temporary stream is closed at the end of this statement, before the dialog
    // tries to write.
    std::ofstream(env.config / "Kelvarn") << "not a folder";
    hm::CommonSettingsDialog dialog;
    dialog.startup->setCurrentIndex(1);
    button(dialog, QStringLiteral("설정 저장"))->click();
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].title, QStringLiteral("설정 저장 실패"));
    EXPECT_FALSE(dialogs.records()[0].text.isEmpty());
    EXPECT_EQ(dialogs.records()[0].level, QStringLiteral("warning"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The startup screen stays unstored when the file can't be written, so a failed save leaves no
    // half of the settings behind.
    EXPECT_FALSE(store().settings.contains(QLatin1String(kelvarn::shared::startup::STARTUP_KEY)));
}

TEST_F(SettingsDialog, ClearingTheKey)
{
    kelvarn::dev_config::save_public_settings("old-key", "normal");
    // The raw text is kept, not the decoded key, so that any rewrite of the file that changes it
    // shows up.
    const std::string before = read(env.settings_file());
    {
        hm::CommonSettingsDialog dialog;
        // Clearing empties the edit and writes nothing; closing the dialog afterwards therefore
        // leaves the old key in the file.
        button(dialog, QStringLiteral("키 지우기"))->click();
        EXPECT_TRUE(dialog.api_edit->text().isEmpty());
        EXPECT_EQ(dialog.api_status->objectName(), QStringLiteral("statusOk")); // the state at opening
        button(dialog, QStringLiteral("닫기"))->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(read(env.settings_file()), before);

    hm::CommonSettingsDialog dialog;
    button(dialog, QStringLiteral("키 지우기"))->click();
    button(dialog, QStringLiteral("설정 저장"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(kelvarn::dev_config::get_saved_api_key(), "");
    // A cleared key is stored as a plain empty string, not as a protected form of one.
    EXPECT_EQ(kelvarn::Json::parse(read(env.settings_file())).at("api_key"), "");
}

TEST_F(SettingsDialog, EnvironmentKeyCountsButIsNeverShown)
{
    kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "env-key");
    {
        hm::CommonSettingsDialog dialog;
        EXPECT_EQ(dialog.api_status->objectName(), QStringLiteral("statusOk"));
        EXPECT_TRUE(dialog.api_edit->text().isEmpty());
        // Saving with the empty edit must not copy the environment's key into the file, which the
        // empty saved key below confirms. The next dialog still reports a key, since the variable
        // is still set.
        button(dialog, QStringLiteral("설정 저장"))->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(kelvarn::dev_config::get_saved_api_key(), "");
    hm::CommonSettingsDialog dialog;
    EXPECT_EQ(dialog.api_status->text(), QStringLiteral("● API 키가 등록되어 있습니다."));
}

TEST_F(SettingsDialog, KeyGuidePanelContents)
{
    hm::CommonSettingsDialog dialog;
    QFrame* guide = dialog.key_guide;
    EXPECT_EQ(guide->objectName(), QStringLiteral("keyGuide"));
    auto* grid = guide->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->columnStretch(0), 24);
    EXPECT_EQ(grid->columnStretch(1), 31);
    EXPECT_EQ(grid->columnStretch(2), 45);
    struct Cell
    {
        int row, column;
        const char* text;
        const char* name;
    };
    const Cell cells[] = {{0, 0, "구분", "limit"},
                          {0, 1, "개발 단계", "limit"},
                          {0, 2, "서비스 단계(라이브)", "liveLimit"},
                          {2, 2, "2,000만 건", "liveLimit"},
                          {3, 1, "일반 · 약 5건/초", "limit"}};
    for (const Cell& c : cells) {
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(c.row, c.column)->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(label->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        EXPECT_TRUE(label->wordWrap());
    }
    std::vector<QLabel*> paragraphs;
    // Takes the panel's own labels and filters them by name, which leaves out table cells such as
    // "limit". The children come in the order they were added, so the list below also fixes the
    // order of the paragraphs.
    for (QLabel* l : guide->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->objectName().startsWith(QStringLiteral("guide")))
            paragraphs.push_back(l);
    const std::pair<const char*, const char*> want[] = {
        {"guideCopy", "서비스 단계의 한도는 개발 단계의 초당 100배"},
        {"guideHead", "500명 조회 예시"},
        {"guideCopy", "저장된 정보 없이 닉네임으로"},
        {"guideCopy", "랭킹·장비·유니온 조회와 재시도는"},
        {"guideHead", "발급 조건과 사용량 확인"},
        {"guideCopy", "NEXON Open API에서 애플리케이션 등록 시"},
        {"guideCopy", "사용량은 넥슨의 내 애플리케이션 → 애플리케이션 상세에서"},
    };
    // The loop indexes `want` by the paragraphs' count, so the sizes must match before it runs.
    ASSERT_EQ(paragraphs.size(), std::size(want));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        EXPECT_EQ(paragraphs[i]->objectName(), QString::fromLatin1(want[i].first)) << i;
        EXPECT_TRUE(paragraphs[i]->text().startsWith(QString::fromUtf8(want[i].second))) << i;
        EXPECT_TRUE(paragraphs[i]->wordWrap());
    }
    EXPECT_EQ(paragraphs[1]->text(), QStringLiteral("500명 조회 예시"));
    QPushButton* open = button(dialog, QStringLiteral("넥슨 공식 발급 안내 열기"));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->autoDefault());
    EXPECT_TRUE(open->objectName().isEmpty());
}

TEST_F(SettingsDialog, TogglingTheGuideRetitlesAndScrolls)
{
    QWidget parent;
    parent.setGeometry(2700, 50, 200, 150); // the 400 px screen: the dialog is 380 high and scrolls
    hm::CommonSettingsDialog dialog(&parent);
    dialog.show();
    QScrollBar* bar = dialog.settings_scroll->verticalScrollBar();

    dialog.key_help->setChecked(true);
    EXPECT_TRUE(dialog.key_guide->isVisible());
    EXPECT_EQ(dialog.key_help->text(), QStringLiteral("API 키 종류와 호출 한도 접기"));
    // Title and visibility change at once, but the scroll position is set in a later step.
    // Processing events lets the layout grow and that step run.
    QCoreApplication::processEvents();
    // The button's place within the scrolled content, which does not depend on the current scroll
    // position, less a gap of 6 pixels. With the button at 200 the target is 194, or the bar's
    // maximum if that is smaller.
    const int wanted = dialog.key_help->mapTo(dialog.settings_scroll->widget(), QPoint(0, 0)).y() - 6;
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), std::clamp(wanted, 0, bar->maximum()));
    // Keeps the comparison above from passing with both sides at 0, when nothing has scrolled.
    EXPECT_GT(bar->value(), 0);

    dialog.key_help->setChecked(false);
    EXPECT_FALSE(dialog.key_guide->isVisible());
    EXPECT_EQ(dialog.key_help->text(), QStringLiteral("API 키 종류와 호출 한도 보기"));
    bar->setValue(bar->maximum()); // scrolled elsewhere meanwhile
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    // Two quick toggles: the second one's step decides.
    dialog.key_help->setChecked(true);
    dialog.key_help->setChecked(false);
    // No events ran between the two toggles, so any step left from the first runs only now and
    // must not scroll to the button.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(dialog.key_help->text().endsWith(QStringLiteral("보기")));
}

TEST(GuidePage, OnTheDevelopersSite)
{
    // The site is given with and without a closing slash, and both must yield a single slash
    // before the path. A port is kept, and an empty site gives an empty URL instead of a bare
    // path.
    const std::pair<const char*, const char*> cases[] = {
        {"https://openapi.nexon.com", "https://openapi.nexon.com/ko/guide/prepare-in-advance/"},
        {"https://openapi.nexon.com/", "https://openapi.nexon.com/ko/guide/prepare-in-advance/"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/ko/guide/prepare-in-advance/"},
        {"", ""},
    };
    for (const auto& [site, page] : cases)
        EXPECT_EQ(hm::guide_page_url(site).toString(), QString::fromLatin1(page)) << site;
}

TEST_F(SettingsDialog, GuideButtonOpensThePublishersGuide)
{
    struct Case
    {
        const char* scheme;
        std::optional<std::string> site; // none: the default
        const char* page;
    };
    const Case cases[] = {
        // Not the API server's host (open.api.nexon.com): the guide is on the developer site.
        {"https", std::nullopt, "https://openapi.nexon.com/ko/guide/prepare-in-advance/"},
        {"http", "http://127.0.0.1:8123", "http://127.0.0.1:8123/ko/guide/prepare-in-advance/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Starts from the defaults in each pass, so the case without a site tests the built-in one
        // and not the site of another case.
        kelvarn::service_settings::ServiceSettings settings;
        settings.openapi_base_url = "http://127.0.0.1:9999/maplestory/v1"; // never where the guide is
        if (c.site)
            settings.openapi_site_url = *c.site;
        kelvarn::service_settings::override_for_tests(settings);
        // The scheme has to match the expected page's; otherwise the click would go past this
        // handler to the desktop.
        Opened opened(QString::fromLatin1(c.scheme));
        hm::CommonSettingsDialog dialog;
        dialog.show();
        button(dialog, QStringLiteral("넥슨 공식 발급 안내 열기"))->click();
        ASSERT_EQ(opened.urls.size(), 1u);
        EXPECT_EQ(opened.urls[0], QUrl(QString::fromLatin1(c.page)));
        EXPECT_TRUE(dialog.isVisible());
    }
}

} // namespace

#include "settings_dialog_test.moc"
#include "support/host.h"
