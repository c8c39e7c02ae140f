// The identity worker, the workers' client and the Korea-time day of the detail module.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include "kelvarn/shared/api_wait.h"

#include "equipment_detail_support.h"

namespace kelvarn::testing {
namespace {

using namespace std::chrono;

// These texts are compared literally, so a change of wording in the worker has to be made here
// too.
const std::string kStatus1 = "캐릭터 식별자 확인 중...";
const std::string kStatus2 = "현재 캐릭터 정보 확인 중...";
const std::string kNotFound = "캐릭터 식별자를 찾을 수 없습니다.";

// Level 285 differs from the 200 and 286 used in other records below, so a payload shows which
// source it came from.
const Json kBasic = {{"character_name", "단풍"}, {"world_name", "스카니아"}, {"character_level", 285}};

class DetailIdentityWorker : public DetailWorkerTest
{
protected:
    void SetUp() override
    {
        DetailWorkerTest::SetUp();
        server.set_default("id", Json{{"ocid", "ocid-1"}});
        server.set_default("character/basic", kBasic);
    }

    // Each worker built here reports to the shared `events`. Tests that judge one run among
    // several attach a recorder of their own instead.
    std::unique_ptr<ed::DetailIdentityThread> worker(const std::string& name = "단풍")
    {
        auto thread = std::make_unique<ed::DetailIdentityThread>(name, app_dir());
        events.attach(*thread);
        return thread;
    }

    WorkerSignals events;
};

// Before two o'clock the function still gives the day before yesterday, and from two o'clock on it
// gives yesterday.
TEST(DetailCalendar, YesterdayInKoreaTimeTurnsAtTwoInTheMorning)
{
    struct Case
    {
        sys_seconds kst_wall; // the Korea-time wall clock, written as if it were UTC
        year_month_day expected;
    };
    // One minute decides the first two cases: 01:59 on March 10 gives March 8, and 02:00 gives
    // March 9. The third goes back two days across a month's end, from April 1 to March 30.
    const Case cases[] = {
        {sys_days{2026y / March / 10} + 1h + 59min, 2026y / March / 8},
        {sys_days{2026y / March / 10} + 2h, 2026y / March / 9},
        {sys_days{2026y / April / 1} + 1h, 2026y / March / 30},
    };
    for (const Case& c : cases) {
        // Taking the offset off turns the wall clock into the UTC instant the clock source
        // expects: 02:00 on March 10 in Korea is 17:00 on March 9 in UTC. The source is scoped to
        // one round of the loop.
        clock::ScopedSource at(std::make_shared<clock::FakeSource>(c.kst_wall - clock::KST_OFFSET));
        EXPECT_EQ(ed::_calendar_yesterday_kst(), c.expected) << c.kst_wall.time_since_epoch().count();
    }
}

// A known id saves the "id" request and a known, non-empty basic saves the "character/basic"
// request. The statuses do not depend on that: a successful run shows both even when nothing is
// sent.
TEST_F(DetailIdentityWorker, KnownValuesDecideWhichRequestsAreSent)
{
    struct Case
    {
        const char* name;
        std::string known_ocid;
        Json known_basic;
        bool force_refresh;
        std::vector<std::string> endpoints; // requests in order
        std::vector<std::string> kinds;
        std::optional<Json> payload;
        std::optional<std::string> failure;
    };
    const Json own_basic = {{"character_name", "단풍"}, {"character_level", 200}};
    const std::vector<std::string> two_then_ready = {"status", "status", "ready"};
    // An empty id and a blank one differ. "" means not known and starts the name lookup, while "
    // " is trimmed to nothing and fails without any request. For the basic data, null and an empty
    // object both count as not known.
    const Case cases[] = {
        {"nothing known",
         "",
         Json(),
         false,
         {"id", "character/basic"},
         two_then_ready,
         Json{{"ocid", "ocid-1"}, {"basic", kBasic}},
         std::nullopt},
        {"known id is trimmed",
         " abc ",
         Json(),
         false,
         {"character/basic"},
         two_then_ready,
         Json{{"ocid", "abc"}, {"basic", kBasic}},
         std::nullopt},
        {"blank id", "   ", Json(), false, {}, {"status", "failed"}, std::nullopt, kNotFound},
        {"id and basic known",
         "abc",
         own_basic,
         false,
         {},
         two_then_ready,
         Json{{"ocid", "abc"}, {"basic", own_basic}},
         std::nullopt},
        {"empty basic is fetched",
         "abc",
         Json::object(),
         false,
         {"character/basic"},
         two_then_ready,
         Json{{"ocid", "abc"}, {"basic", kBasic}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        WorkerSignals seen;
        ed::DetailIdentityThread thread("단풍", app_dir());
        seen.attach(thread);
        thread.known_ocid = c.known_ocid;
        thread.known_basic = c.known_basic;
        thread.force_refresh = c.force_refresh;
        run(thread);

        std::vector<std::string> endpoints;
        for (const RecordedRequest& request : server.requests())
            endpoints.push_back(request.endpoint);
        EXPECT_EQ(endpoints, c.endpoints);
        EXPECT_EQ(seen.kinds(), c.kinds);
        const std::vector<std::string> statuses = seen.texts("status");
        // Stops the test here if nothing was reported, since front() on an empty vector is
        // undefined.
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), kStatus1);
        if (c.payload) {
            EXPECT_EQ(statuses, (std::vector<std::string>{kStatus1, kStatus2}));
            ASSERT_EQ(seen.of("ready").size(), 1u);
            EXPECT_EQ(seen.of("ready").front(), *c.payload);
        }
        if (c.failure) {
            EXPECT_EQ(seen.texts("failed"), std::vector<std::string>{*c.failure});
        }
        // The second and the last case both fetch the basic data of "abc". Without the reset the
        // last one could be answered from the caches, and its expected request would not be seen.
        reset_api_process_state();
    }
}

// The name goes out with its spaces, unlike a known id, which is trimmed. Comparing the whole
// parameter list also shows that nothing else is sent along.
TEST_F(DetailIdentityWorker, SendsTheNameAsHeldAndTheFoundIdOnBasic)
{
    auto thread = worker(" 단풍 ");
    run(*thread);
    const auto ids = requests_to("id");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].params, (Pairs{{"character_name", " 단풍 "}}));
    const auto basics = requests_to("character/basic");
    ASSERT_EQ(basics.size(), 1u);
    EXPECT_EQ(basics[0].params, (Pairs{{"ocid", "ocid-1"}}));
}

TEST_F(DetailIdentityWorker, ForcedRefreshFetchesBasicPastTheCaches)
{
    // A first worker leaves the answer in the caches.
    auto first = worker();
    // With the id known, no name lookup takes part and the counts below concern the basic request
    // alone.
    first->known_ocid = "abc";
    run(*first);
    ASSERT_EQ(requests_to("character/basic").size(), 1u);

    const Json newer = {{"character_name", "단풍"}, {"character_level", 286}};
    // From here the server and the caches disagree, so the level in a payload tells which of them
    // answered: 286 is the server, 285 the caches.
    server.set_default("character/basic", newer);
    auto cached = worker();
    cached->known_ocid = "abc";
    run(*cached);
    EXPECT_EQ(requests_to("character/basic").size(), 1u) << "an unforced lookup is answered from the caches";

    WorkerSignals seen;
    ed::DetailIdentityThread forced("단풍", app_dir());
    seen.attach(forced);
    forced.known_ocid = "abc";
    // Set on purpose: without force_refresh a known basic would be handed back with no request at
    // all. The forced run has to pass over both this value and the cached answer, which makes the
    // second request.
    forced.known_basic = kBasic;
    forced.force_refresh = true;
    run(forced);
    EXPECT_EQ(requests_to("character/basic").size(), 2u);
    ASSERT_EQ(seen.of("ready").size(), 1u);
    EXPECT_EQ(seen.of("ready")[0]["basic"], newer);
}

TEST_F(DetailIdentityWorker, AnIdAnswerWithoutOcidFailsBeforeTheBasicRequest)
{
    // Covers a missing, empty and null ocid, and answers that are no object. The array does hold
    // an object with an ocid, which must not be picked out of it.
    const Json answers[] = {Json::object(),
                            Json{{"ocid", ""}},
                            Json{{"ocid", nullptr}},
                            Json{{"name", "x"}},
                            Json::array({Json{{"ocid", "x"}}}),
                            Json("ocid")};
    for (const Json& answer : answers) {
        SCOPED_TRACE(answer.dump());
        server.clear_requests();
        reset_api_process_state();
        server.set_default("id", answer);
        WorkerSignals seen;
        // The answer's text is part of the name, so each round looks up a name of its own and
        // cannot meet an id result kept from an earlier round.
        ed::DetailIdentityThread thread("단풍" + answer.dump(), app_dir());
        seen.attach(thread);
        run(thread);
        // A single status means the worker failed before it announced the second step.
        EXPECT_EQ(seen.kinds(), (std::vector<std::string>{"status", "failed"}));
        EXPECT_EQ(seen.texts("failed"), std::vector<std::string>{kNotFound});
        EXPECT_TRUE(requests_to("character/basic").empty());
    }
}

// Unlike the id, the basic data may be absent: {}, null and [1] all end in ready with an empty
// object, so a receiver can rely on "basic" being an object.
TEST_F(DetailIdentityWorker, AnEmptyOrUnusableBasicAnswerIsAnEmptyMap)
{
    for (const Json& answer : {Json::object(), Json(nullptr), Json::array({1})}) {
        SCOPED_TRACE(answer.dump());
        // Each round asks for the same id, so the reset keeps one round's answer from serving the
        // next.
        reset_api_process_state();
        server.set_default("character/basic", answer);
        WorkerSignals seen;
        ed::DetailIdentityThread thread("단풍", app_dir());
        seen.attach(thread);
        thread.known_ocid = "abc";
        run(thread);
        ASSERT_EQ(seen.of("ready").size(), 1u);
        EXPECT_EQ(seen.of("ready")[0], (Json{{"ocid", "abc"}, {"basic", Json::object()}}));
        EXPECT_TRUE(seen.of("failed").empty());
    }
}

TEST_F(DetailIdentityWorker, AnOpenApiErrorIsReportedWithItsText)
{
    // The queued error is used once, and the default id answer stands behind it. A worker that
    // repeated the request would therefore end in ready, which the last check rules out.
    server.push_response("id", ScriptedResponse::error(400, "OPENAPI00004", "bad"));
    auto thread = worker();
    run(*thread);
    ASSERT_EQ(events.texts("failed").size(), 1u);
    // The text is the table's message for the code followed by the HTTP status and the code in
    // brackets.
    EXPECT_EQ(events.texts("failed")[0], ee::OPENAPI_ERROR_MESSAGES.at("OPENAPI00004") + " [HTTP 400 OPENAPI00004]");
    EXPECT_TRUE(events.of("ready").empty());
}

// A refused key says so in Korean (the dialog's header shows it), not as the client's internal marker.
TEST_F(DetailIdentityWorker, RejectedKeyFailsWithTheOpenApiMessage)
{
    server.push_response("id", ScriptedResponse::error(401, "OPENAPI00005", "x"));
    auto thread = worker();
    run(*thread);
    // The whole text is compared, so this message must come without the bracketed status and code
    // that other API errors carry.
    EXPECT_EQ(events.texts("failed"), std::vector<std::string>{"API Key가 유효하지 않습니다."});
}

TEST_F(DetailIdentityWorker, TellsWhenTheNameLookupFoundNoCharacter)
{
    // Only the name lookup's own "no such name" marks the name unknown; any other failure may pass.
    struct Case
    {
        const char* name;
        std::string known_ocid;
        std::optional<ScriptedResponse> id;
        std::optional<ScriptedResponse> basic;
        bool unknown;
        bool fails = true;
    };
    // The same code means different things by request: from "id" it says that no such name exists,
    // while from "character/basic" the name has already led to an id. An id answer without an ocid
    // counts as unknown too. A blank known id fails without a lookup, so it says nothing about the
    // name.
    const Case cases[] = {
        {"name lookup answers OPENAPI00004", "", ScriptedResponse::error(400, "OPENAPI00004", "x"), std::nullopt, true},
        {"name lookup answers without id", "", ScriptedResponse::json(Json::object()), std::nullopt, true},
        {"name lookup answers another error", "", ScriptedResponse::error(400, "OPENAPI00005", "x"), std::nullopt,
         false},
        {"blank known id", "   ", std::nullopt, std::nullopt, false},
        {"basic answers OPENAPI00004", "", std::nullopt, ScriptedResponse::error(400, "OPENAPI00004", "x"), false},
        {"found", "", std::nullopt, std::nullopt, false, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_api_process_state();
        // A case without a scripted answer falls back to the fixture's defaults, which succeed.
        if (c.id)
            server.push_response("id", *c.id);
        if (c.basic)
            server.push_response("character/basic", *c.basic);
        WorkerSignals seen;
        // The counter gives each case a new name, so no lookup result from an earlier case can
        // answer it.
        ed::DetailIdentityThread thread("없는캐릭터" + std::to_string(++round), app_dir());
        seen.attach(thread);
        thread.known_ocid = c.known_ocid;
        run(thread);
        EXPECT_EQ(seen.of("failed").size(), c.fails ? 1u : 0u);
        EXPECT_EQ(thread.name_unknown.load(), c.unknown);
    }
}

TEST_F(DetailIdentityWorker, NoKeyFailsBeforeAnyStatusAndSendsNothing)
{
    // The key is checked before the first status, so "failed" is the only signal, and the request
    // counter stays at zero.
    remove_key();
    auto thread = worker();
    run(*thread);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"failed"});
    EXPECT_EQ(events.texts("failed"), std::vector<std::string>{kNoKeyText});
    EXPECT_EQ(server.hit_count(), 0u);
}

TEST_F(DetailIdentityWorker, StopBeforeStartEndsSilentlyAfterTheFirstStatus)
{
    auto thread = worker();
    // A stop requested before the start must survive it. The run still shows its first status,
    // then ends with neither ready nor failed; the second call checks that stopping twice does no
    // harm.
    thread->stop();
    thread->stop();
    run(*thread);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"status"});
    EXPECT_EQ(server.hit_count(), 0u);
    thread->stop(); // after the end: no effect
}

TEST_F(DetailIdentityWorker, RetryWaitsAppearOnStatus)
{
    // A positive number is shown as the seconds left, and zero means the wait is over and the
    // request is being tried again.
    EXPECT_EQ(py::u8(ed::DetailApiThread::cooldown_text(1)), "API 제한 대기 1초...");
    EXPECT_EQ(py::u8(ed::DetailApiThread::cooldown_text(12)), "API 제한 대기 12초...");
    EXPECT_EQ(py::u8(ed::DetailApiThread::cooldown_text(0)), "API 재시도 중...");

    // Through a real client: a 429 asking for one second, then the answer.
    server.push_response("id", ScriptedResponse::too_many("1"));
    auto thread = worker();
    run(*thread);
    const std::vector<std::string> statuses = events.texts("status");
    // Searched for by text, not by position, because the statuses around the wait are not fixed
    // here.
    const auto wait_text = std::find(statuses.begin(), statuses.end(), "API 제한 대기 1초...");
    ASSERT_NE(wait_text, statuses.end());
    // The search starts at the wait text, so it also proves the order: the retry text has to come
    // after the wait.
    EXPECT_NE(std::find(wait_text, statuses.end(), "API 재시도 중..."), statuses.end());
    EXPECT_EQ(statuses.back(), kStatus2);
    EXPECT_EQ(events.of("ready").size(), 1u);
}

// A request the server failed, or that never reached it, is sent again after a pause: the status names
// the pause a retry, not the request limit, which no answer asked for.
TEST_F(DetailIdentityWorker, ARetryAfterAFailedRequestIsNoRequestLimit)
{
    const std::pair<const char*, ScriptedResponse> failures[] = {
        {"HTTP 500", ScriptedResponse::error(500, "OPENAPI00001", "server error")},
        {"dropped",
         [] {
             // Built in a lambda because the dropped connection is a field to set on a response,
             // with no status or body of its own.
             ScriptedResponse dropped;
             dropped.drop_connection = true;
             return dropped;
         }()},
    };
    for (const auto& [name, failure] : failures) {
        SCOPED_TRACE(name);
        server.push_response("id", failure);
        ed::DetailIdentityThread thread(std::string("단풍 ") + name, app_dir()); // a name no cache holds
        WorkerSignals seen;
        seen.attach(thread);
        run(thread);
        const std::vector<std::string> statuses = seen.texts("status");
        // The pause has its own wording and its own one-second text, even though no answer named a
        // length.
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "요청 재시도 대기 1초..."), statuses.end());
        // Compares the beginning only, so the limit text is caught with any number of seconds.
        for (const std::string& status : statuses)
            EXPECT_FALSE(status.starts_with("API 제한 대기")) << status;
        EXPECT_EQ(statuses.back(), kStatus2);
        EXPECT_EQ(seen.of("ready").size(), 1u);
    }
}

// Another search's cooldown or pause holds this window's requests too: the worker reports the wait at
// once, not only after a 429 of its own, with its end and its own kind for the dialog's countdown (a
// server away is no request limit), and then its end.
TEST_F(DetailIdentityWorker, WaitItDidNotCauseIsReportedWithItsEndAndKind)
{
    namespace ee = kelvarn::core::equipment_engine;
    namespace aw = kelvarn::shared::api_wait;
    // Each kind is run separately, since the worker must pass on the kind it finds and not turn
    // every wait into a request limit.
    for (const ee::WaitKind shown :
         {ee::WaitKind::rate_limit, ee::WaitKind::server_errors, ee::WaitKind::unreachable, ee::WaitKind::unreadable}) {
        SCOPED_TRACE(int(shown));
        reset_api_process_state();
        const double end = clock::monotonic() + 40.0;
        // The hold is in place before the worker exists, so no request of its own can have caused
        // it.
        hold_process(shown, end);
        ed::DetailIdentityThread thread("단풍 " + std::to_string(int(shown)), app_dir()); // a name no cache holds
        WorkerSignals seen;
        seen.attach(thread);
        std::mutex mutex;
        std::vector<std::pair<qint64, ee::WaitKind>> waits;
        QObject::connect(
            &thread, &ed::DetailApiThread::api_wait, &thread,
            [&](qint64 end_ms, ee::WaitKind kind) {
                // The connection is direct, so this runs on the emitting thread and the shared
                // list is locked while it grows.
                std::lock_guard lock(mutex);
                waits.emplace_back(end_ms, kind);
            },
            Qt::DirectConnection);
        run(thread);
        // Exactly two reports are expected: the wait with its end, then an end of 0, which says
        // that it is over.
        ASSERT_EQ(waits.size(), 2u);
        // The hold is given in seconds of the monotonic clock and the signal carries milliseconds,
        // so the expected value goes through the same conversion.
        EXPECT_EQ(waits[0], std::make_pair(aw::end_ms(end), shown));
        EXPECT_EQ(waits[1].first, 0);
        EXPECT_EQ(seen.texts("status").back(), kStatus2);
        EXPECT_EQ(seen.of("ready").size(), 1u);
    }
}

TEST_F(DetailIdentityWorker, SignalsReachAGuiThreadReceiverQueuedWithTheirPayload)
{
    // The receiver belongs to the test's thread. With no connection type given, Qt compares
    // threads when the signal is emitted and queues the call, as the worker emits from its own
    // thread.
    QObject receiver;
    std::vector<Json> payloads;
    std::vector<std::string> statuses;
    bool on_gui_thread = true;
    ed::DetailIdentityThread thread("단풍", app_dir());
    thread.known_ocid = "abc";
    QObject::connect(&thread, &ed::DetailIdentityThread::ready, &receiver, [&](const Json& payload) {
        // The flag is only ever narrowed, so one delivery on the wrong thread keeps it false to
        // the end.
        on_gui_thread = on_gui_thread && QThread::currentThread() == receiver.thread();
        payloads.push_back(payload);
    });
    QObject::connect(&thread, &ed::DetailApiThread::status, &receiver, [&](const QString& text) {
        on_gui_thread = on_gui_thread && QThread::currentThread() == receiver.thread();
        statuses.push_back(py::u8(text));
    });
    QEventLoop loop;
    // Connected before the start, so even a very short run cannot finish unnoticed and leave the
    // loop waiting.
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    // `finished` is emitted just before the thread really ends, and a QThread must not be
    // destroyed while it still runs.
    thread.wait();
    // Delivers any queued calls that were still pending when the loop quit, before the results are
    // compared.
    QCoreApplication::processEvents();
    EXPECT_TRUE(on_gui_thread);
    EXPECT_EQ(statuses, (std::vector<std::string>{kStatus1, kStatus2}));
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0], (Json{{"ocid", "abc"}, {"basic", kBasic}}));
}

} // namespace
} // namespace kelvarn::testing
