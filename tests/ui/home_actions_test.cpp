// The home screen inside the main window: every card and link leads to its tool or dialog.
#include "kelvarn/ui/home_module/home_module.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/main/main.h"
#include "support/qt_events.h"

namespace {

namespace fs = std::filesystem;
namespace hm = kelvarn::ui::home_module;
namespace km = kelvarn::main;

// Takes over http and https while it lives, so a URL opened through QDesktopServices lands in urls
// instead of starting a browser. The handlers refer to this object, so the destructor has to
// unregister both schemes.
class Opened : public QObject
{
    Q_OBJECT
public:
    Opened()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~Opened() override
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<QUrl> urls;

public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it must remain a slot
    // called "open" that takes a QUrl.
    void open(const QUrl& url) { urls.push_back(url); }
};

// The footer buttons share one object name, so the visible text tells them apart; null means no
// match.
QPushButton* link(hm::HomeWidget& home, const QString& text)
{
    for (QPushButton* b : home.findChildren<QPushButton*>(QStringLiteral("extra")))
        if (b->text() == text)
            return b;
    return nullptr;
}

class HomeActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(kelvarn::paths::USER_DATA_DIR());
        window = std::make_unique<km::IntegratedMainWindow>();
        // Replaces the flush with one that reports success at once, before a test can trigger it.
        window->flush_api_cache = [](double) { return true; };
        window->show();
        // qobject_cast gives null for another class, and the fatal assertion then keeps the test
        // body from running with a null home.
        home = qobject_cast<hm::HomeWidget*>(window->home);
        ASSERT_NE(home, nullptr) << "the main window's home page is not the village home screen";
    }

    // What a click showed modally: its class and parent, noted inside the modal loop (the dialog is gone
    // once the click returns).
    struct Seen
    {
        // The static meta-object outlives the dialog, so it can still be compared after the click;
        // equality means exactly that class, not one derived from it.
        const QMetaObject* type = nullptr;
        QWidget* parent = nullptr;
    };

    // Clicks `button`; inside the modal loop that follows, notes the dialog shown, lets `step` act on
    // it and closes it if it is still open.
    Seen click_and_catch(QAbstractButton* button, std::function<void(QWidget*)> step = {})
    {
        Seen seen;
        // Queued before the click, because click() does not return while a modal dialog it opened
        // is still running its loop.
        kelvarn::testing::later([&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            seen = {modal->metaObject(), modal->parentWidget()};
            if (step)
                step(modal);
            // Asks for the modal widget again, since step may already have closed the first one; a
            // dialog left open would block the click for good.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        button->click();
        // Gives the queued lambda a chance to run here if the click opened no modal loop, as it
        // refers to locals that end with this function. Seen then stays null in both fields.
        QCoreApplication::processEvents();
        return seen;
    }

    // Members are destroyed in reverse order, so the window is gone before env removes the folders
    // it works in.
    kelvarn::testing::home_env::Fixture env;
    kelvarn::ui::dialog_theme::ScriptedDialogs dialogs;
    std::unique_ptr<km::IntegratedMainWindow> window;
    hm::HomeWidget* home = nullptr;
};

TEST_F(HomeActions, CardsOpenTheirTools)
{
    const char* tools[] = {"equipment", "union", "coordi"};
    for (std::size_t i = 0; i < 3; ++i) {
        // Back to the home screen each round, since the card clicked in the previous round left
        // its tool in front.
        window->switch_app(QStringLiteral("home"));
        ASSERT_EQ(window->app_stack->currentWidget(), window->home);
        home->shortcuts[i].second->click();
        EXPECT_EQ(window->current_app, QString::fromLatin1(tools[i]));
        EXPECT_EQ(window->app_stack->currentWidget(), window->_module());
        EXPECT_TRUE(window->titlebar->isVisible());
        EXPECT_TRUE(window->titlebar->nav[0]->isChecked()) << tools[i];
    }
}

TEST_F(HomeActions, ChipAndSettingsLinkOpenTheSettingsDialog)
{
    // The chip and the footer link must lead to the same dialog, parented to the main window,
    // while the current app stays "home".
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(home->api),
                                    static_cast<QAbstractButton*>(link(*home, QStringLiteral("설정")))}) {
        ASSERT_NE(button, nullptr);
        const Seen seen = click_and_catch(button);
        EXPECT_EQ(seen.type, &hm::CommonSettingsDialog::staticMetaObject);
        EXPECT_EQ(seen.parent, window.get());
        EXPECT_EQ(window->current_app, QStringLiteral("home"));
    }
}

TEST_F(HomeActions, GuideLinkOpensTheUsageGuide)
{
    const Seen seen = click_and_catch(link(*home, QStringLiteral("이용 안내")));
    EXPECT_EQ(seen.type, &hm::CommonGuideDialog::staticMetaObject);
    EXPECT_EQ(seen.parent, window.get());
    EXPECT_EQ(window->current_app, QStringLiteral("home"));
}

TEST_F(HomeActions, SavingAKeyTurnsTheChipRegistered)
{
    ASSERT_EQ(home->api->text(), QStringLiteral("API 키 등록"));
    const Seen seen = click_and_catch(home->api, [](QWidget* dialog) {
        // A wrong dialog type just returns here; the assertion on seen.type after the click
        // reports it.
        auto* settings = qobject_cast<hm::CommonSettingsDialog*>(dialog);
        if (settings == nullptr)
            return;
        settings->api_edit->setText(QStringLiteral("fresh-key"));
        for (QPushButton* b : settings->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("설정 저장"))
                b->click();
    });
    ASSERT_EQ(seen.type, &hm::CommonSettingsDialog::staticMetaObject);
    EXPECT_EQ(home->api->text(), QStringLiteral("API 키 등록됨"));
}

TEST_F(HomeActions, WindowControlsDriveTheWindow)
{
    // The starting mode is read, not assumed. The tooltip names the mode a further click would
    // bring: starting by day, the click turns to night and the tip then offers day.
    const bool day = kelvarn::ui::town::is_day();
    home->switch_->click();
    EXPECT_NE(kelvarn::ui::town::is_day(), day);
    EXPECT_EQ(home->switch_->toolTip(), day ? QStringLiteral("낮으로 전환") : QStringLiteral("밤으로 전환"));

    hm::SceneControl* maximize = nullptr;
    for (hm::SceneControl* c : home->hero->findChildren<hm::SceneControl*>())
        if (c->action == QLatin1String("maximize"))
            maximize = c;
    ASSERT_NE(maximize, nullptr);
    maximize->click();
    EXPECT_TRUE(window->isMaximized());
    maximize->click();
    EXPECT_FALSE(window->isMaximized());
}

TEST_F(HomeActions, WebsiteLinkOpensOnlyAConfiguredSite)
{
    Opened opened;
    QPushButton* site = link(*home, QStringLiteral("홈페이지"));
    ASSERT_NE(site, nullptr);
    // click() also works on a hidden button, so the branch without a site checks that the action
    // itself opens nothing, not merely that the link is out of sight.
    click_and_catch(site);
    const QString configured = QString::fromUtf8(km::OFFICIAL_SITE);
    if (configured.isEmpty()) {
        EXPECT_FALSE(site->isVisible());
        EXPECT_TRUE(opened.urls.empty());
    } else {
        ASSERT_EQ(opened.urls.size(), 1u);
        EXPECT_EQ(opened.urls[0], QUrl(configured));
    }
}

} // namespace

#include "home_actions_test.moc"
