/*
 * Checks that the startup view setting is read leniently and written strictly. A read turns
 * whatever is stored under ui/startup_view_v2 into one of four keys, while a write throws on
 * anything that is not such a key once the spaces around it are trimmed. The fixture points the
 * environment and the native settings at a fresh temporary directory before a test body builds its
 * store. Tests plant odd values through the store's public settings object, because the setter
 * would refuse them.
 */
#include "kelvarn/shared/startup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
using kelvarn::shared::startup::SharedStartupStore;

class StartupStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The directory has to exist first, as the paths below are built from it. All of this must
        // run before a store is constructed, since QSettings settles its location on construction.
        temp_ = kelvarn::testing::make_temp_dir("kelvarn-startup");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            kelvarn::testing::set_env(name, temp_ / "home");
        QStandardPaths::setTestModeEnabled(true);
        kelvarn::testing::isolate_native_settings(temp_ / "qsettings");
    }
    // Stores local to a test body are destroyed before this runs, so the last write of their
    // QSettings still finds the directory.
    void TearDown() override { fs::remove_all(temp_); }

    // The settings file as written to disk.
    std::string file_text() const
    {
        // If the file is missing the stream fails quietly and the result is an empty string, so a
        // caller's search simply finds nothing.
        std::ifstream in(temp_ / "qsettings" / "Kelvarn" / "Integrated.conf");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path temp_;
};

TEST_F(StartupStore, NothingStoredReadsHome)
{
    SharedStartupStore store;
    EXPECT_EQ(store.get_startup_view(), QStringLiteral("home"));
    // Falling back to "home" must stay a pure read: the default is not written into the settings.
    EXPECT_FALSE(store.settings.contains(QStringLiteral("ui/startup_view_v2")));
}

TEST_F(StartupStore, StoredValuesReadAsOneValidKey)
{
    struct Case
    {
        QVariant stored;
        const char* expected;
    };
    // Trimming comes before the match and the match is case-sensitive: "  union \t" reads as
    // "union", but "Union" matches nothing and falls back to "home". The older value "finder"
    // stands for "equipment" and is trimmed the same way.
    const Case cases[] = {
        {QStringLiteral("home"), "home"},        {QStringLiteral("equipment"), "equipment"},
        {QStringLiteral("union"), "union"},      {QStringLiteral("coordi"), "coordi"},
        {QStringLiteral("  union \t"), "union"}, {QStringLiteral("Union"), "home"},
        {QStringLiteral("finder"), "equipment"}, {QStringLiteral(" finder "), "equipment"},
        {QStringLiteral("Finder"), "home"},      {QString(), "home"},
        {QStringLiteral("settings"), "home"},    {QVariant(3), "home"},
    };
    SharedStartupStore store;
    for (const Case& c : cases) {
        // The same store serves every case, so the getter has to look at the settings on each
        // call; a value cached from the first case would fail the next ones.
        store.settings.setValue(QStringLiteral("ui/startup_view_v2"), c.stored);
        EXPECT_EQ(store.get_startup_view(), QString::fromLatin1(c.expected)) << c.stored.toString().toStdString();
    }
}

TEST_F(StartupStore, ReadingNeverRewritesALegacyValue)
{
    SharedStartupStore store;
    store.settings.setValue(QStringLiteral("ui/startup_view_v2"), QStringLiteral("finder"));
    EXPECT_EQ(store.get_startup_view(), QStringLiteral("equipment"));
    EXPECT_EQ(store.settings.value(QStringLiteral("ui/startup_view_v2")).toString(), QStringLiteral("finder"));
}

TEST_F(StartupStore, SetStoresTrimmedKeyOnDiskAndSignals)
{
    SharedStartupStore store;
    QStringList signalled;
    QObject::connect(&store, &SharedStartupStore::changed, [&](const QString& key) { signalled << key; });
    store.set_startup_view(QStringLiteral("  coordi "));
    EXPECT_EQ(store.get_startup_view(), QStringLiteral("coordi"));
#ifdef _WIN32
    EXPECT_EQ(kelvarn::testing::user_registry_text("Software\\Kelvarn\\Integrated\\ui", "startup_view_v2"), "coordi");
#else
    // The store is still alive and no event loop runs here, so the setter itself has to sync;
    // QSettings would otherwise put off the write.
    EXPECT_NE(file_text().find("startup_view_v2=coordi"), std::string::npos) << file_text();
#endif
    store.set_startup_view(QStringLiteral("coordi")); // the same key again: written and signalled again
    // The signal carries the trimmed key, not the "  coordi " that was passed in.
    EXPECT_EQ(signalled, (QStringList{QStringLiteral("coordi"), QStringLiteral("coordi")}));
    // Another store over the same settings sees the value.
    EXPECT_EQ(SharedStartupStore().get_startup_view(), QStringLiteral("coordi"));
}

TEST_F(StartupStore, SetRefusesInvalidValuesAndKeepsTheStoredOne)
{
    SharedStartupStore store;
    store.set_startup_view(QStringLiteral("union"));
    int signals_after = 0;
    // Connected after the first valid set, so that its signal is not counted.
    QObject::connect(&store, &SharedStartupStore::changed, [&](const QString&) { ++signals_after; });
    // "finder" is refused here although a read accepts it: the old name is understood but can no
    // longer be stored.
    const QVariant refused[] = {
        QStringLiteral("finder"), QString(),  QVariant(), QStringLiteral("Home"), QStringLiteral("EQUIPMENT"),
        QStringLiteral("search"), QVariant(1)};
    for (const QVariant& value : refused) {
        try {
            store.set_startup_view(value);
            // Reached only if the setter did not throw. The failure is recorded without ending the
            // test, so the remaining values are still tried.
            ADD_FAILURE() << "accepted " << value.toString().toStdString();
        } catch (const kelvarn::InputError& e) {
            EXPECT_STREQ(e.what(), "지원하지 않는 시작 화면입니다.");
        }
    }
    EXPECT_EQ(signals_after, 0);
    EXPECT_EQ(store.get_startup_view(), QStringLiteral("union"));
}

TEST_F(StartupStore, SharedInstanceIsOneObjectWithoutParent)
{
    SharedStartupStore& a = kelvarn::shared::startup::STARTUP_STORE();
    SharedStartupStore& b = kelvarn::shared::startup::STARTUP_STORE();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(a.settings.organizationName(), QStringLiteral("Kelvarn"));
    EXPECT_EQ(a.settings.applicationName(), QStringLiteral("Integrated"));
    // The native format is the registry on Windows and a .conf file on Linux, which is why the
    // disk check above has two branches.
    EXPECT_EQ(a.settings.format(), QSettings::NativeFormat);
}

} // namespace
