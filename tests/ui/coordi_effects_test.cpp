/*
 * Checks how a cape manifest is turned into a sorted list of sprites, and how the loader fetches
 * manifest and atlas over HTTP and answers through its ready signal. The first tests call
 * first_sprites directly on JSON built here. The others point the service settings at a local
 * server, connect a collector before calling load, and run the Qt event loop until an answer
 * arrives. Finished effects sit in a cache shared by all loaders, so the fixture resets it around
 * a test. A null effect is the answer for a load that failed.
 */
#include "kelvarn/ui/coordi_effects.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkDiskCache>

#include "kelvarn/base/errors.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/test_listener.h"

namespace {

namespace fx = kelvarn::ui::coordi_effects;
using fx::CapeEffectLoader;
using fx::CapeEffectPtr;
using fx::CapeSprite;
using kelvarn::Event;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;
using kelvarn::testing::TestListener;

// The arguments are Json, not integers, so that a test can pass text, fractions, booleans or
// arrays where a number is expected.
Json sprite(Json sx, Json width, Json z = 0)
{
    return Json{{"sx", std::move(sx)}, {"sy", 0}, {"width", std::move(width)}, {"height", 10}, {"x", 0}, {"y", 0},
                {"z", std::move(z)},   {"pos", 0}};
}

// Builds the smallest full manifest: one motion with one frame holding the given sprites. Sizes
// are Json too, so "512" as text can be tried.
Json manifest(Json width, Json height, Json sprites, const char* motion = "stand1")
{
    return Json{{"atlasWidth", std::move(width)},
                {"atlasHeight", std::move(height)},
                {"motions", Json{{motion, Json{{"frames", Json::array({Json{{"sprites", std::move(sprites)}}})}}}}}};
}

// Reduces sprites to their z values in the order returned, which is enough to compare drawing
// order.
std::vector<std::int64_t> zs(const std::vector<CapeSprite>& sprites)
{
    std::vector<std::int64_t> out;
    for (const auto& s : sprites)
        out.push_back(s.z);
    return out;
}

TEST(FirstSprites, KeepsTheSpritesThatFitInDrawingOrder)
{
    // The z values 1, -1, 0, 1 must come out as -1, 0, 1, 1. The two sprites with z 1 have sx 0
    // and 30, which tells them apart and shows that the sort is stable.
    const Json ordered =
        manifest(512, 256, Json::array({sprite(0, 10, 1), sprite(10, 10, -1), sprite(20, 10, 0), sprite(30, 10, 1)}));
    const auto sorted = fx::first_sprites(ordered);
    EXPECT_EQ(zs(sorted), (std::vector<std::int64_t>{-1, 0, 1, 1}));
    EXPECT_EQ(sorted[2].sx, 0); // equal z keeps manifest order
    EXPECT_EQ(sorted[3].sx, 30);

    struct Case
    {
        const char* what;
        Json manifest;
        std::size_t kept;
    };
    // The first 32 sprites have width 0 and are invalid, the last 8 are fine. The result is still
    // empty, so the limit of 32 counts the entries looked at, not the ones kept.
    std::vector<Json> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(sprite(0, i < 32 ? 0 : 10));
    // Readable values of other kinds are converted: the text " 12 " becomes 12, 10.9 is cut to 10,
    // and true becomes 1.
    Json converted = sprite(" 12 ", 10.9, true);
    // Limits come in pairs. With an atlas 512 wide, 502 + 10 ends on the edge and is kept, while
    // 503 + 10 = 513 is dropped. The sprite width cases use an atlas of 4096 so that the atlas is
    // not what refuses them. Without frames the unreadable width "x" does no harm, because the
    // result is empty before the size matters.
    const std::vector<Case> cases = {
        {"width 2048", manifest(4096, 256, Json::array({sprite(0, 2048)})), 1},
        {"width 2049", manifest(4096, 256, Json::array({sprite(0, 2049)})), 0},
        {"ends on the atlas edge", manifest(512, 256, Json::array({sprite(502, 10)})), 1},
        {"one pixel past the edge", manifest(512, 256, Json::array({sprite(503, 10)})), 0},
        {"atlas 8192", manifest(8192, 8192, Json::array({sprite(0, 10)})), 1},
        {"atlas 8193", manifest(8193, 256, Json::array({sprite(0, 10)})), 0},
        {"atlas width as text", manifest("512", 256, Json::array({sprite(0, 10)})), 1},
        {"first 32 invalid", manifest(512, 256, Json(forty)), 0},
        {"no frames, width unreadable",
         Json{{"atlasWidth", "x"}, {"motions", Json{{"stand1", Json{{"frames", Json::array()}}}}}}, 0},
        {"default when stand1 is empty",
         [] {
             // stand1 is present but holds no frames, so the reading has to move on to "default".
             Json m = manifest(512, 256, Json::array({sprite(0, 10)}), "default");
             m["motions"]["stand1"] = Json::object();
             return m;
         }(),
         1},
        {"frames of another kind",
         Json{{"atlasWidth", 512}, {"atlasHeight", 256}, {"motions", Json{{"stand1", Json{{"frames", "x"}}}}}}, 0},
        {"no motions", Json{{"atlasWidth", 512}, {"atlasHeight", 256}}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fx::first_sprites(c.manifest).size(), c.kept) << c.what;

    const auto read = fx::first_sprites(manifest(512, 256, Json::array({converted})));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].sx, 12);
    EXPECT_EQ(read[0].width, 10);
    EXPECT_EQ(read[0].z, 1);

    // With two standing motions present, the sprites come from stand1 alone: z 5 is returned and 7
    // is not.
    Json both = manifest(512, 256, Json::array({sprite(0, 10, 5)}));
    both["motions"]["stand2"] = Json{{"frames", Json::array({Json{{"sprites", Json::array({sprite(0, 10, 7)})}}})}};
    EXPECT_EQ(zs(fx::first_sprites(both)), (std::vector<std::int64_t>{5}));
}

TEST(FirstSprites, UnreadableValuesRaise)
{
    // Width 0 would drop this sprite quietly, yet the null pos must raise: values are converted
    // before sizes are judged. A pos that is absent altogether is accepted.
    Json null_pos = sprite(0, 0);
    null_pos["pos"] = nullptr;
    Json no_pos = sprite(0, 10);
    no_pos.erase("pos");
    EXPECT_THROW(fx::first_sprites(manifest(512, 256, Json::array({null_pos}))), kelvarn::InputError);
    EXPECT_EQ(fx::first_sprites(manifest(512, 256, Json::array({no_pos}))).size(), 1u);
    // The number 10.9 is cut to 10 elsewhere, but the text "1.5" is refused, as are an array and a
    // NaN.
    for (const Json& bad : {Json("1.5"), Json::array(), Json(std::nan(""))})
        EXPECT_THROW(fx::first_sprites(manifest(512, 256, Json::array({sprite(0, bad)}))), kelvarn::InputError)
            << bad.dump();
    // The same unreadable width that passes when there are no frames raises once there is a sprite
    // to check against it.
    EXPECT_THROW(fx::first_sprites(manifest("x", 256, Json::array({sprite(0, 10)}))), kelvarn::InputError);
}

// --- the loader against the loopback server ---

QByteArray png(int width, int height)
{
    // The pixels stay transparent, since these tests care about an atlas's size and whether it
    // decodes, not its picture.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the event loop until done() holds or the limit passes. The condition is asked once more at
// the end, so one met during the last pass still counts. A condition that is always false turns
// this into a plain wait that keeps events flowing.
bool wait_for(const std::function<bool()>& done, int limit_ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) {
        // Replies and timers are delivered through this loop; a test that merely slept would block
        // the loader it waits for.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Gives a surplus answer or a stray request some time to show up before a test counts them.
void drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class EffectLoader : public ::testing::Test
{
protected:
    FakeOpenApiServer server;
    std::filesystem::path root;
    // Parent of the loaders and receiver of their signals. Loaders on a test's stack are destroyed
    // before it and take themselves off its list of children.
    QObject owner;

    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        // The process id and test name keep runs side by side apart; a folder left behind under
        // the same name is removed first.
        root = std::filesystem::temp_directory_path() /
               ("kelvarn-effects-" + std::to_string(kelvarn::testing::process_id()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        kelvarn::paths::override_root(root);
        // The memory cache outlives a loader. Without this reset, code 1102000 could be answered
        // from an earlier test in the same process, and the test with unset addresses, which
        // expects null for it, would fail.
        CapeEffectLoader::_reset_shared();
        // The transfer limit comes first, then the deadline for the load.
        CapeEffectLoader::_set_time_limits(4000, 5000);
        point_at_server(true);
    }
    void TearDown() override
    {
        // The shared state goes before the folder does, because the disk cache keeps its files
        // under root.
        CapeEffectLoader::_reset_shared();
        kelvarn::service_settings::override_for_tests({});
        std::filesystem::remove_all(root);
    }
    // With false, both addresses stay empty, which is the state of an installation without this
    // service.
    void point_at_server(bool set)
    {
        kelvarn::service_settings::ServiceSettings s;
        if (set) {
            s.avatar_effects_api_url = server.static_base_url() + "fx-api/";
            s.avatar_effects_image_url = server.static_base_url() + "fx-img/";
        }
        kelvarn::service_settings::override_for_tests(s);
    }
    // Path below the server's static base. For 1102000 it is "fx-api/api/v1/effects/1102000", so
    // it must begin with the part that point_at_server puts in the address.
    static std::string manifest_path(std::int64_t code) { return "fx-api/api/v1/effects/" + std::to_string(code); }
    static std::string atlas_path(std::int64_t code) { return "fx-img/effects/" + std::to_string(code) + ".png"; }
    // Takes the manifest as raw text, so that broken JSON can be served as well.
    void serve(std::int64_t code, const std::string& manifest_text, const QByteArray& atlas)
    {
        server.set_static(manifest_path(code), manifest_text, "application/json");
        server.set_static(atlas_path(code), atlas.toStdString());
    }
    // The two sprites are listed with z 1 before -1, the reverse of their drawing order, so a
    // delivered effect also shows that sorting took place.
    void serve(std::int64_t code, int width = 512, int height = 256)
    {
        serve(code, manifest(width, height, Json::array({sprite(0, 10, 1), sprite(10, 10, -1)})).dump(),
              png(width, height));
    }
    // Counts recorded requests whose whole path matches, since the last clear_requests.
    std::size_t hits(const std::string& path) const
    {
        const std::string full = "/static/maplestory/" + path;
        std::size_t n = 0;
        for (const RecordedRequest& r : server.requests())
            n += r.path == full;
        return n;
    }

    struct Received
    {
        std::vector<CapeEffectPtr> values;
    };
    // Call this before load: an answer from memory or a refusal is emitted before load returns and
    // would be missed. The lambda shares ownership of the collector, so it stays valid for as long
    // as the connection exists.
    std::shared_ptr<Received> watch(CapeEffectLoader& loader)
    {
        auto got = std::make_shared<Received>();
        QObject::connect(&loader, &CapeEffectLoader::ready, &owner,
                         [got](const CapeEffectPtr& effect) { got->values.push_back(effect); });
        return got;
    }
    // Loads `code` and waits for its one answer.
    CapeEffectPtr load_and_wait(CapeEffectLoader& loader, std::int64_t code)
    {
        auto got = watch(loader);
        loader.load(code);
        // EXPECT is used because ASSERT needs a function returning void. A missing answer is
        // reported here and the function then returns null.
        EXPECT_TRUE(wait_for([&] { return !got->values.empty(); })) << code;
        drain();
        EXPECT_EQ(got->values.size(), 1u) << code;
        // Without this, a collector from an earlier call would stay connected when the same loader
        // is used again. It removes all ready connections from this loader to owner, including
        // those made by a separate watch.
        QObject::disconnect(&loader, &CapeEffectLoader::ready, &owner, nullptr);
        return got->values.empty() ? nullptr : got->values.front();
    }
};

TEST_F(EffectLoader, DeliversAnEffectAndSharesIt)
{
    serve(1102000);
    CapeEffectLoader first(&owner);
    const CapeEffectPtr effect = load_and_wait(first, 1102000);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->atlas.size(), QSize(512, 256));
    EXPECT_EQ(zs(effect->sprites), (std::vector<std::int64_t>{-1, 1}));
    EXPECT_NE(CapeEffectLoader::_disk_cache(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(root / "runtime" / "coordi_effect_cache"));

    // Another loader is answered from memory before load returns, with no request.
    server.clear_requests();
    CapeEffectLoader second(&owner);
    auto got = watch(second);
    second.load(1102000);
    // There is no wait between load and this check, so it passes only if the answer came during
    // the call.
    ASSERT_EQ(got->values.size(), 1u);
    // Compares pointers: both loaders hand out the same object, not equal copies.
    EXPECT_EQ(got->values[0], effect);
    got->values.clear();
    // Code 0 stands for no cape and is answered with null at once.
    second.load(0);
    ASSERT_EQ(got->values.size(), 1u);
    EXPECT_EQ(got->values[0], nullptr);
    drain();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EffectLoader, FailedLoadsShowNothingAndAreNotRemembered)
{
    CapeEffectLoader loader(&owner);
    EXPECT_EQ(load_and_wait(loader, 1102001), nullptr); // 404
    EXPECT_EQ(load_and_wait(loader, 1102001), nullptr);
    // Two requests for two loads: the failure was not stored, so the second attempt asked the
    // server again. The atlas is not requested once the manifest has failed.
    EXPECT_EQ(hits(manifest_path(1102001)), 2u);
    EXPECT_EQ(hits(atlas_path(1102001)), 0u);

    const std::string good = manifest(512, 256, Json::array({sprite(0, 10)})).dump();
    // The three bytes are the UTF-8 byte order mark; the manifest behind them is valid, so the
    // mark alone causes the refusal.
    const std::string bom = "\xEF\xBB\xBF" + good;
    Json null_pos = manifest(512, 256, Json::array({sprite(0, 10)}));
    null_pos["motions"]["stand1"]["frames"][0]["sprites"][0]["pos"] = nullptr;
    struct Case
    {
        const char* what;
        std::string manifest;
        QByteArray atlas;
    };
    // In these cases one part is wrong and the other is good, so the null answer can be traced to
    // the part named.
    const std::vector<Case> cases = {
        {"atlas one pixel too wide", good, png(513, 256)},
        {"atlas width as text", manifest("512", 256, Json::array({sprite(0, 10)})).dump(), png(512, 256)},
        {"atlas not an image", good, QByteArray("not a png")},
        {"manifest not JSON", "{\"atlasWidth\": ", png(512, 256)},
        {"manifest with a BOM", bom, png(512, 256)},
        {"manifest a list", "[1, 2]", png(512, 256)},
        {"pos null", null_pos.dump(), png(512, 256)},
        {"motions a text", "{\"atlasWidth\": 512, \"atlasHeight\": 256, \"motions\": \"x\"}", png(512, 256)},
        {"sprites a map", manifest(512, 256, Json{{"a", sprite(0, 10)}}).dump(), png(512, 256)},
    };
    std::int64_t code = 1103000;
    for (const auto& c : cases) {
        // A fresh code for a case keeps earlier results out of it. The count starts at 1103001,
        // which makes 1103002 the case with the width as text.
        serve(++code, c.manifest, c.atlas);
        EXPECT_EQ(load_and_wait(loader, code), nullptr) << c.what;
        EXPECT_FALSE(CapeEffectLoader::_cached(code)) << c.what;
    }
    // first_sprites accepts "512" as text, so the atlas was fetched; the load failed after that,
    // when the text did not pass as the atlas's real width.
    EXPECT_EQ(hits(atlas_path(1103002)), 1u); // the text width passed the sprite reading
}

TEST_F(EffectLoader, ManifestsAreReadUpToOneMebibyte)
{
    const std::string body = manifest(512, 256, Json::array({sprite(0, 10)})).dump();
    // Trailing spaces are legal JSON, so the two manifests differ in length alone: one is exactly
    // at the limit, the other one byte over. The longer one fails before its atlas is requested.
    const std::string exact = body + std::string(std::size_t(fx::MANIFEST_LIMIT) - body.size(), ' ');
    serve(1104001, exact, png(512, 256));
    serve(1104002, exact + " ", png(512, 256));
    CapeEffectLoader loader(&owner);
    EXPECT_NE(load_and_wait(loader, 1104001), nullptr);
    EXPECT_EQ(load_and_wait(loader, 1104002), nullptr);
    EXPECT_EQ(hits(atlas_path(1104002)), 0u);
}

TEST_F(EffectLoader, OnlyTheLatestLoadAnswers)
{
    serve(1105001);
    serve(1105002);
    CapeEffectLoader loader(&owner);
    auto got = watch(loader);
    // The second call comes before the event loop has run, so the first load is replaced while
    // still in progress.
    loader.load(1105001);
    loader.load(1105002);
    ASSERT_TRUE(wait_for([&] { return !got->values.empty(); }));
    drain();
    ASSERT_EQ(got->values.size(), 1u);
    ASSERT_TRUE(got->values[0]);
    // Both effects are served with the same content, so the cache is what tells which of the two
    // loads was completed.
    EXPECT_TRUE(CapeEffectLoader::_cached(1105002));
    EXPECT_FALSE(CapeEffectLoader::_cached(1105001));
}

TEST_F(EffectLoader, CancelDuringTheAtlasSilencesTheLoad)
{
    serve(1106000);
    const std::string slow = "/static/maplestory/" + atlas_path(1106000);
    // The atlas is answered only after the cancel, however slowly this test runs.
    const auto release = std::make_shared<Event>();
    // Returning nullopt lets the fixed answers from serve through; the atlas path alone is held
    // back. The event is captured by value, so it lives as long as the handler does.
    server.set_static_handler([slow, release](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.path != slow)
            return std::nullopt;
        ScriptedResponse answer;
        answer.hold = release;
        answer.body = png(512, 256).toStdString();
        answer.content_type = "image/png";
        return answer;
    });
    CapeEffectLoader loader(&owner);
    auto got = watch(loader);
    loader.load(1106000);
    // Waits until the server has seen the atlas request, which places the cancel after the
    // manifest and during the atlas.
    ASSERT_TRUE(wait_for([&] { return hits(atlas_path(1106000)) == 1; }));
    loader.cancel();
    release->set();
    // The answer has been let go by now. Events keep running for 400 ms so that a load that
    // ignored the cancel would have time to deliver.
    wait_for([] { return false; }, 400); // past the server's answer
    EXPECT_TRUE(got->values.empty());
    EXPECT_FALSE(CapeEffectLoader::_cached(1106000));
}

TEST_F(EffectLoader, SlowAnswersMeetTheDeadline)
{
    serve(1107000);
    // The manifest is held until the end: only a time limit can end each load.
    const auto release = std::make_shared<Event>();
    server.set_static_handler([release](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.path.find("/effects/1107000") == std::string::npos || r.path.ends_with(".png"))
            return std::nullopt;
        ScriptedResponse answer;
        answer.hold = release;
        answer.body = manifest(512, 256, Json::array({sprite(0, 10)})).dump();
        return answer;
    });
    // One limit is short and the other long, then the reverse, so each of them is shown to end a
    // load without help from the other.
    for (auto [transfer, deadline] : {std::pair{2000, 50}, std::pair{50, 2000}}) {
        CapeEffectLoader::_set_time_limits(transfer, deadline);
        CapeEffectLoader loader(&owner);
        auto got = watch(loader);
        loader.load(1107000);
        ASSERT_TRUE(wait_for([&] { return !got->values.empty(); }, 30000)) << transfer << " " << deadline;
        EXPECT_EQ(got->values[0], nullptr);
    }
    // Lets the held answers go, so that no server handler is still waiting on the event when the
    // server shuts down.
    release->set();
}

TEST_F(EffectLoader, MemoryCacheKeepsTheTwelveMostRecent)
{
    // Answers for whatever code is asked, so the loop below needs no serve call per effect.
    server.set_static_handler([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        ScriptedResponse answer;
        if (r.path.ends_with(".png")) {
            answer.body = png(64, 64).toStdString();
            answer.content_type = "image/png";
        } else {
            answer.body = manifest(64, 64, Json::array({sprite(0, 10)})).dump();
        }
        return answer;
    });
    CapeEffectLoader loader(&owner);
    // Codes 1108001 to 1108012 fill the cache exactly, with 1108001 the oldest.
    for (std::int64_t code = 1; code <= 12; ++code)
        ASSERT_NE(load_and_wait(loader, 1108000 + code), nullptr);
    EXPECT_EQ(CapeEffectLoader::_cache_size(), 12u);
    auto got = watch(loader);
    // After this use 1108002 is the oldest. Loading 1108013 must therefore push out 1108002 and
    // keep 1108001, which a cache ordered by insertion would have dropped.
    loader.load(1108001); // from memory, now the most recently used
    EXPECT_EQ(got->values.size(), 1u);
    // Ends this collector before load_and_wait connects its own.
    QObject::disconnect(&loader, &CapeEffectLoader::ready, &owner, nullptr);
    ASSERT_NE(load_and_wait(loader, 1108013), nullptr);
    EXPECT_EQ(CapeEffectLoader::_cache_size(), 12u);
    EXPECT_TRUE(CapeEffectLoader::_cached(1108001));
    EXPECT_FALSE(CapeEffectLoader::_cached(1108002));
    EXPECT_TRUE(CapeEffectLoader::_cached(1108013));
}

TEST_F(EffectLoader, UnsetAddressesAnswerAtOnce)
{
    point_at_server(false);
    CapeEffectLoader loader(&owner);
    auto got = watch(loader);
    // Without addresses there is nothing to ask, so null arrives before load returns, and the
    // drain below confirms that no request follows.
    loader.load(1102000);
    ASSERT_EQ(got->values.size(), 1u);
    EXPECT_EQ(got->values[0], nullptr);
    drain();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EffectLoader, RedirectsAreFollowedOnlyToHttps)
{
    CapeEffectLoader::_set_time_limits(600000, 600000); // only the refusal can end a load in time
    const std::string good = manifest(512, 256, Json::array({sprite(0, 10)})).dump();
    const std::string atlas = png(512, 256).toStdString();
    // The redirect targets serve a good manifest and atlas. A loader that followed the redirect
    // would end with a usable effect, and the null check would catch it.
    const auto answer = [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path.ends_with(".png"))
            res.set_content(atlas, "image/png");
        else
            res.set_content(good, "application/json");
    };
    const kelvarn::testing::OffLoopback off = kelvarn::testing::off_loopback();
    TestListener elsewhere(off.bind_host, answer, off.url_host); // stands for another machine
    // Another loopback address over plain http: being on the same machine does not make a redirect
    // acceptable.
    TestListener plain_local("127.0.0.2", answer);
    ASSERT_TRUE(elsewhere.listening());
    ASSERT_TRUE(plain_local.listening());
    struct Case
    {
        const char* what;
        std::int64_t code;
        bool atlas_redirects; // else the manifest does
        const TestListener* target;
    };
    const std::vector<Case> cases = {
        {"manifest to another machine", 1110001, false, &elsewhere},
        {"atlas to another machine", 1110002, true, &elsewhere},
        {"manifest to plain http on this machine", 1110003, false, &plain_local},
    };
    for (const Case& c : cases)
        serve(c.code, good, png(512, 256));
    // This handler is asked before the fixed answers, so the redirecting half of a case gets a 302
    // and the other half comes from serve. For 1110002 the manifest is served normally and the
    // atlas is redirected.
    server.set_static_handler([&](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        for (const Case& c : cases) {
            const std::string path = c.atlas_redirects ? atlas_path(c.code) : manifest_path(c.code);
            if (r.path != "/static/maplestory/" + path)
                continue;
            ScriptedResponse moved = ScriptedResponse::raw(302, "", "text/plain");
            moved.headers.emplace_back("Location", c.target->url() + "/" + path);
            return moved;
        }
        return std::nullopt;
    });
    CapeEffectLoader loader(&owner);
    for (const Case& c : cases) {
        EXPECT_EQ(load_and_wait(loader, c.code), nullptr) << c.what;
        EXPECT_EQ(hits(manifest_path(c.code)), 1u) << c.what;
        // A redirected manifest ends the load before the atlas is asked for; a redirected atlas
        // was requested once from the first server.
        EXPECT_EQ(hits(atlas_path(c.code)), c.atlas_redirects ? 1u : 0u) << c.what;
    }
    // A null answer could also come from a failed fetch, so the targets themselves must report
    // that nobody contacted them.
    EXPECT_EQ(elsewhere.hits(), 0u);
    EXPECT_EQ(plain_local.hits(), 0u);
}

// Atlases around the 8 MiB limit, streamed so that only the loader can hold them.
TEST_F(EffectLoader, AtlasesPastTheLimitFailWithoutBeingHeld)
{
    // Generous limits, so that streaming 64 MiB on a slow machine does not end a load before the
    // size limit does.
    CapeEffectLoader::_set_time_limits(60000, 60000);
    constexpr std::size_t limit = std::size_t(fx::ATLAS_LIMIT);
    constexpr std::size_t huge = 64u << 20;
    // A valid atlas padded after its end: decodable at any size, so only the limit refuses it.
    const std::string atlas = png(512, 256).toStdString();
    TestListener streams("127.0.0.1", [&atlas](const httplib::Request& req, httplib::Response& res) {
        // "/<size>/<declared 0|1>/effects/<code>.png"
        const std::size_t first = req.path.find('/', 1);
        // For "/64/1/effects/5.png" the second slash is at index 3, so the size is the two
        // characters "64", and the flag is the character at index 4.
        const std::size_t size = std::stoull(req.path.substr(1, first - 1));
        kelvarn::testing::stream_body(res, atlas, size, req.path[first + 1] == '1', "image/png");
    });
    ASSERT_TRUE(streams.listening());
    const std::string sprites = manifest(512, 256, Json::array({sprite(0, 10)})).dump();
    CapeEffectLoader loader(&owner);
    // The manifest comes from the usual server and the atlas from the streaming one. Size and flag
    // are written into the image base address, so the loader carries them into its request without
    // knowing.
    const auto load = [&](std::int64_t code, std::size_t size, bool declared) {
        server.set_static(manifest_path(code), sprites, "application/json");
        kelvarn::service_settings::ServiceSettings s;
        s.avatar_effects_api_url = server.static_base_url() + "fx-api/";
        s.avatar_effects_image_url = streams.url() + "/" + std::to_string(size) + "/" + (declared ? "1" : "0") + "/";
        kelvarn::service_settings::override_for_tests(s);
        return load_and_wait(loader, code);
    };
    EXPECT_NE(load(1111000, atlas.size(), true), nullptr); // the connection and its thread exist

    struct Case
    {
        std::size_t size;
        bool declared;
        bool loads;
    };
    // The measured case comes first: a refused chunked body can still be arriving in the network layer
    // while the next case runs, and its buffers would count against that case.
    const std::vector<Case> cases = {
        {huge, true, false}, {limit, true, true}, {limit, false, true}, {limit + 1, false, false}, {huge, false, false},
    };
    std::int64_t code = 1111000;
    for (const Case& c : cases) {
        // A chunked body from a sender on this machine can outrun the network layer before its read
        // limit takes hold, so the peak is measured where the loader alone decides: the declared length.
        const bool measured = c.declared && c.size > limit;
        // Resetting the peak makes VmHWM start again from current use; otherwise an earlier,
        // higher peak would be charged to this case.
        if (kelvarn::testing::kCanResetPeakMemory) {
            ASSERT_TRUE(kelvarn::testing::reset_peak_memory());
        }
        const std::int64_t before = kelvarn::testing::status_bytes("VmRSS");
        const CapeEffectPtr effect = load(++code, c.size, c.declared);
        EXPECT_EQ(effect != nullptr, c.loads) << c.size << " " << c.declared;
        if (measured && kelvarn::testing::kCanResetPeakMemory) {
            // The load may add the limit plus 4 MiB, 12 MiB in all. Holding the 64 MiB body would
            // go far past that.
            EXPECT_LE(kelvarn::testing::status_bytes("VmHWM") - before, std::int64_t(limit) + (4 << 20));
        }
    }
    // One atlas request for each case and one for the load before the loop.
    EXPECT_EQ(streams.hits(), cases.size() + 1);
}

TEST_F(EffectLoader, WorksWithoutACacheFolder)
{
    // Drops shared state tied to the earlier root, so that the cache is set up again under the new
    // one.
    CapeEffectLoader::_reset_shared();
    std::filesystem::create_directories(root / "blocked");
    // The cache belongs in runtime/coordi_effect_cache. A plain file named "runtime" makes that
    // folder impossible to create, without depending on file permissions.
    std::ofstream(root / "blocked" / "runtime") << "a file where the folder should be";
    kelvarn::paths::override_root(root / "blocked");
    serve(1109000);
    CapeEffectLoader loader(&owner);
    EXPECT_EQ(CapeEffectLoader::_disk_cache(), nullptr);
    // Having no disk cache costs nothing but the stored files: the effect still arrives over the
    // network.
    EXPECT_NE(load_and_wait(loader, 1109000), nullptr);
}

} // namespace
