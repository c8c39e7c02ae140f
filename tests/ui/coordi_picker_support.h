/*
 * Gives picker tests a fixture and the means to move Qt's event loop by hand. PickerEnv fills the
 * folder and the settings in SetUp, so a test builds its pickers in its body and may call
 * settings() again first to switch features. Timers are then fired directly, while network answers
 * are awaited by polling, and the server's recorded requests show what was asked for.
 */
#pragma once
// A throw-away install folder for the outfit picker tests: a small catalog and set file, the default
// try-on picture, service settings pointing at the loopback server, and helpers to fire the timers.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "core/coordi_test_support.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/coordi_effects.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "support/fake_openapi_server.h"
#include "support/qt_app.h"

namespace kelvarn::test {

namespace picker = kelvarn::ui::coordi_picker;

// The condition is evaluated once more after the loop and that value is returned, so it must bear
// repeated calls. With limit_ms 0 no events run and the current state is reported.
inline bool wait_for(const std::function<bool()>& done, int limit_ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// For checks with no condition to wait for, such as that no request was sent. A round ends early
// once nothing is pending, so this is no fixed delay.
inline void drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs a single-shot timer's timeout now, as if its interval had passed.
inline void fire(QTimer* timer)
{
    ASSERT_TRUE(timer->isActive());
    // Invoking timeout by hand does not stop the timer, so without this it would run out a second
    // time. Stopping first also lets a slot start it again.
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

class PickerEnv : public CoordiData
{
protected:
    testing::FakeOpenApiServer server;

    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        CoordiData::SetUp();
        const std::filesystem::path assets =
            std::filesystem::path(KELVARN_TEST_FIXTURES) / ".." / ".." / ".." / "assets";
        std::filesystem::create_directories(dir_ / "assets");
        std::filesystem::copy_file(assets / "coordi_default_preview.png",
                                   dir_ / "assets" / "coordi_default_preview.png");
        // "설아" matches four entries in four different slots, and the five rings are one more than
        // the four a preview takes.
        write_catalog({
            outfit_item(1002001, "설아 모자", "모자"),
            outfit_item(1002002, "메르헨 모자", "모자"),
            outfit_item(1052001, "설아 드레스", "한벌옷"),
            outfit_item(1042001, "뽀송 셔츠", "상의"),
            outfit_item(1062001, "뽀송 바지", "하의"),
            outfit_item(1102000, "별빛 망토", "망토"),
            outfit_item(1112001, "반지 하나", "반지"),
            outfit_item(1112002, "반지 둘", "반지"),
            outfit_item(1112003, "반지 셋", "반지"),
            outfit_item(1112004, "반지 넷", "반지"),
            outfit_item(1112005, "반지 다섯", "반지"),
            outfit_item(1072001, "설아 신발", "신발"),
            outfit_item(20000, "설아 얼굴", "성형"),
        });
        settings(true);
    }
    void TearDown() override
    {
        // These resets clear state that outlives the fixture object, so the next test does not
        // inherit it.
        kelvarn::ui::coordi_effects::CapeEffectLoader::_reset_shared();
        service_settings::override_for_tests({});
        core::nexon_avatar::_reset();
        CoordiData::TearDown();
    }
    // The image root at the loopback server; look codes on or off; cape effects set or not.
    void settings(bool look_codes, bool effects = false)
    {
        // Each call starts from a fresh struct and replaces the whole override: settings(false)
        // after settings(true) drops the look codes again.
        service_settings::ServiceSettings s;
        s.image_root_url = server.static_base_url();
        if (look_codes) {
            s.lookcode_aes_key_hex = "009e604a6e419cd6a010ed980eea3d8a";
            s.lookcode_aes_iv_hex = "0f0e0d0c0b0a09080706050403020100";
        }
        if (effects) {
            s.avatar_effects_api_url = server.static_base_url() + "fx-api/";
            s.avatar_effects_image_url = server.static_base_url() + "fx-img/";
        }
        service_settings::override_for_tests(s);
        core::nexon_avatar::_reset();
    }
    // Matches any part of the path and counts repeats, so a retry of the same picture raises the
    // count from 1 to 2.
    std::size_t requests_containing(const std::string& part) const
    {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            n += r.path.find(part) != std::string::npos;
        return n;
    }
    std::filesystem::path cache_folder() const { return dir_ / "runtime" / "coordi_preview_cache"; }
};

} // namespace kelvarn::test
