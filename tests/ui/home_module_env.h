#pragma once
// The isolated surroundings of the home module's widget tests: one temporary folder per program for
// HOME, XDG, QSettings and the offscreen screens (the start-up store opens its settings once), and per
// test an install root whose assets are the shipped ones and an empty settings folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include "kelvarn/paths.h"
#include "kelvarn/shared/startup.h"
#include "kelvarn/ui/town/town.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace kelvarn::testing::home_env {

namespace fs = std::filesystem;

// One 1280 x 800 screen unless the program asks for others before its first test.
inline std::string& screens_json()
{
    static std::string json = R"([{"name":"Screen","x":0,"y":0,"width":1280,"height":800,)"
                              R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}])";
    return json;
}

// The folder of process_temp(), removed when the program ends normally. It is made before anything
// that writes into it, so every such static is gone by then. A forked child that exits leaves it alone.
struct ProcessTemp
{
    explicit ProcessTemp(fs::path folder) : dir(std::move(folder)) {}
    ProcessTemp(const ProcessTemp&) = delete;
    ProcessTemp& operator=(const ProcessTemp&) = delete;
    ~ProcessTemp()
    {
        std::error_code ignored;
        if (kelvarn::testing::process_id() == owner)
            fs::remove_all(dir, ignored);
    }

    const fs::path dir;
    const long owner = kelvarn::testing::process_id();
};

inline const fs::path& process_temp()
{
    static const ProcessTemp temp([] {
        const fs::path dir = kelvarn::testing::make_temp_dir("kelvarn-home");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LOCALAPPDATA"})
            kelvarn::testing::set_env(name, dir / "home");
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        QStandardPaths::setTestModeEnabled(true);
        kelvarn::testing::isolate_native_settings(dir / "qsettings");
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform == nullptr || std::string(platform).rfind("offscreen", 0) == 0) {
            const fs::path config = dir / "screens.json";
            std::ofstream(config) << R"({"screens":)" << screens_json() << "}";
            kelvarn::testing::set_env("QT_QPA_PLATFORM", "offscreen:configfile=" + config.string());
        }
        return dir;
    }());
    return temp.dir;
}

inline shared::startup::SharedStartupStore& store()
{
    return shared::startup::STARTUP_STORE();
}

// Per test: a fresh install root (assets linked to the shipped folder), settings folder and scene.
class Fixture
{
public:
    Fixture()
    {
        process_temp();
        ensure_qt_app();
        static int counter = 0;
        root = process_temp() / ("root-" + std::to_string(++counter));
        fs::create_directories(root);
#ifdef _WIN32
        // No links on Windows (see kSymlinks); the shipped folder is small.
        fs::copy(fs::path(KELVARN_SOURCE_DIR) / "assets", root / "assets", fs::copy_options::recursive);
#else
        fs::create_directory_symlink(fs::path(KELVARN_SOURCE_DIR) / "assets", root / "assets");
#endif
        paths::override_root(root);
        config = root / "config";
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", config);
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        store().settings.remove(QLatin1String(shared::startup::STARTUP_KEY));
        qApp->setProperty(ui::town::DAY_PROPERTY, QVariant());
    }
    ~Fixture()
    {
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    fs::path settings_file() const
    {
        return config / "Kelvarn" / "public_settings.json";
    }

    fs::path root;
    fs::path config;
};

} // namespace kelvarn::testing::home_env
