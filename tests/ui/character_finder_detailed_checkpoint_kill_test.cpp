// A detailed search killed (SIGKILL) at random moments while its checkpoint writer works: every record
// file left on disk reads as a whole record of this search, and resuming from what is left ends with
// exactly the matching candidates among the results, none doubled.
//
// Each victim is this program started again (posix_spawn of /proc/self/exe; on Windows a QProcess of
// this program, ended by TerminateProcess) in its child role, so no process forks while threads run.
// The child resumes the stored search against the fake server's address with every "id" answer already
// in its process cache (so that a run takes milliseconds, not the seconds of real request pacing) and
// tells the parent through a pipe (on Windows its standard output) when its pool is about to start;
// the parent kills it after a random delay and looks at the files.

#ifdef _WIN32
#include <cstdio>

#include <QProcess>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/process_cache.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread_steps.h"
#include "kelvarn/version.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace ee = kelvarn::core::equipment_engine;
namespace fs = std::filesystem;
using kelvarn::Json;

constexpr const char* kRootVariable = "KELVARN_KILL_CHILD_ROOT";
constexpr const char* kBaseVariable = "KELVARN_KILL_CHILD_BASE";
constexpr const char* kChildFilter = "--gtest_filter=DetailedCheckpointKillChild.ResumesTheStoredSearch";
#ifdef _WIN32
constexpr const char* kReadyLine = "kelvarn-kill-child-ready";
#else
constexpr int kReadyFd = 3;
#endif
constexpr int kCandidates = 600; // within the process cache's 1,024 answers
constexpr int kKills = 200;
constexpr int kKillsPerRound = 12;
const std::string kKey = "test-key-kill";

std::string name_of(int index)
{
    return "후보" + std::to_string(index);
}

bool matches(const std::string& name)
{
    return std::stoi(name.substr(std::string("후보").size())) % 3 == 0;
}

Json config()
{
    return Json{{"date", "2025-12-30"},
                {"ranking_date", "2025-12-30"},
                {"live_search", false},
                {"job_group", "전체"},
                {"job", "전체"},
                {"world_name", ""},
                {"world_types", {0}},
                {"min_level", 200},
                {"max_level", 300},
                {"max_pages", 5},
                {"api_key", kKey},
                {"base_interval", 0.001},
                {"service_high_speed", true},
                {"rank_workers", 1},
                {"scan_workers", 8},
                {"max_inflight", 16},
                {"resume_previous", true}};
}

Json stored_candidate(const std::string& name)
{
    return Json{{"character_name", name},
                {"world_name", "스카니아"},
                {"character_level", 280},
                {"class_name", "전사"},
                {"sub_class_name", "히어로"}};
}

// The new record of the search: every candidate still to be looked at.
Json seed_record()
{
    Json run_cfg = config();
    run_cfg["use_equipment_filter"] = false;
    Json candidates = Json::array();
    for (int i = 0; i < kCandidates; ++i)
        candidates.push_back(stored_candidate(name_of(i)));
    return Json{{"version", std::string(kelvarn::version::APP_VERSION)},
                {"fingerprint", kelvarn::core::search_state::detailed_fingerprint(run_cfg)},
                {"completed_names", Json::array()},
                {"results", Json::array()},
                {"counters", Json::object()},
                {"failure_reasons", Json::object()},
                {"config", cfm::checkpoint_config(run_cfg)},
                {"phase", "scanning"},
                {"ranking_coverage", Json::array()},
                {"candidates", std::move(candidates)},
                {"failed_candidates", Json::object()},
                {"retry_history", Json::array()},
                {"saved_at", "2025-12-31T10:00:00"}};
}

// Every third candidate matches; rows are large enough that writes take a while.
cfm::EvaluateFactory evaluation()
{
    return [](const cfm::EvaluateBinding&) {
        cfm::BoundEvaluation bound;
        bound.evaluate = [](const Json& cand, const std::string&, const Json&, const cfm::EvaluateOptions&) {
            const std::string name = cand.at("character_name").get<std::string>();
            if (!matches(name))
                return Json{{"stage", "stat_fail"}};
            return Json{{"stage", "match"},
                        {"row", Json{{"닉네임", name}, {"월드", "스카니아"}, {"장비", std::string(600, 'x')}}}};
        };
        return bound;
    };
}

// The run's surroundings: install root, settings folder, API address and the warmed "id" answers.
void prepare_process(const fs::path& root, const std::string& base)
{
    kelvarn::paths::override_root(root);
    kelvarn::testing::set_env("KELVARN_CONFIG_DIR", root / "config");
    kelvarn::testing::reset_api_process_state();
    kelvarn::service_settings::ServiceSettings settings = kelvarn::service_settings::current();
    settings.openapi_base_url = base;
    kelvarn::service_settings::override_for_tests(std::move(settings));
    ee::clear_api_runtime_memory_cache();
    auto stop = std::make_shared<kelvarn::Event>();
    const ee::AdaptiveApiClient client(kKey, stop, ee::ClientOptions{.base_interval = 0.001});
    for (int i = 0; i < kCandidates; ++i) {
        const Json query = {{"character_name", name_of(i)}};
        ee::_process_cache_put({client._api_key_scope, client.build_url("id", query)},
                               std::make_shared<const Json>(Json{{"ocid", "ocid-" + std::to_string(i)}}), std::nullopt);
    }
}

fs::path checkpoint_path()
{
    return kelvarn::paths::USER_DATA_DIR() / cfm::DETAILED_CHECKPOINT_FILE;
}

std::set<std::string> expected_results()
{
    std::set<std::string> names;
    for (int i = 0; i < kCandidates; ++i) {
        if (matches(name_of(i)))
            names.insert(name_of(i));
    }
    return names;
}

// A record file as a resume would find it: a whole record of this search, whose rows all belong to
// completed candidates (so a resume never fetches a row again), nothing twice.
void expect_sound_record(const fs::path& path)
{
    SCOPED_TRACE(path.filename().string());
    Json record;
    ASSERT_NO_THROW(record = kelvarn::json::loads_strict(kelvarn::test::read_file(path)));
    Json run_cfg = config();
    run_cfg["use_equipment_filter"] = false;
    ASSERT_TRUE(kelvarn::core::search_state::matches_checkpoint(record, run_cfg));
    ASSERT_EQ(record["candidates"].size(), std::size_t(kCandidates));
    std::set<std::string> completed;
    for (const Json& name : record["completed_names"]) {
        EXPECT_TRUE(completed.insert(name.get<std::string>()).second) << name;
        EXPECT_LT(std::stoi(name.get<std::string>().substr(std::string("후보").size())), kCandidates);
    }
    std::set<std::string> rows;
    for (const Json& row : record["results"]) {
        const std::string name = row.at("닉네임").get<std::string>();
        EXPECT_TRUE(rows.insert(name).second) << name;
        EXPECT_TRUE(completed.contains(name)) << name;
        EXPECT_TRUE(matches(name)) << name;
    }
}

#ifdef _WIN32
// The parent reads this line among the test framework's own output.
void tell_ready()
{
    std::printf("\n%s\n", kReadyLine);
    std::fflush(stdout);
}

// A child run of this program in its child role.
class Child
{
public:
    Child(const fs::path& root, const std::string& base)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVariable), QString::fromStdWString(root.wstring()));
        env.insert(QString::fromLatin1(kBaseVariable), QString::fromStdString(base));
        process_.setProcessEnvironment(env);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QString::fromStdWString(kelvarn::testing::this_program().wstring()),
                       {QString::fromLatin1(kChildFilter)});
        started_ = process_.waitForStarted(30'000);
    }

    bool started() const { return started_; }

    // The child's line, or false when it ended first (or took 30 s).
    bool wait_ready()
    {
        while (!out_.contains(kReadyLine)) {
            if (!process_.waitForReadyRead(30'000))
                return false;
            out_ += process_.readAllStandardOutput();
        }
        return true;
    }

    void kill() { process_.kill(); }

    struct End
    {
        bool killed = false;
        bool exited_cleanly = false;
        int status = -1;
    };
    End wait()
    {
        process_.waitForFinished(60'000);
        End end;
        end.killed = process_.exitStatus() == QProcess::CrashExit;
        end.exited_cleanly = process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        end.status = process_.exitCode();
        return end;
    }

private:
    QProcess process_;
    QByteArray out_;
    bool started_ = false;
};
#else
void tell_ready()
{
    const char byte = 1;
    (void)!::write(kReadyFd, &byte, 1);
}

// A child run of this program in its child role.
class Child
{
public:
    Child(const fs::path& root, const std::string& base)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> env_text;
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with(kRootVariable) && !text.starts_with(kBaseVariable))
                env_text.emplace_back(text);
        }
        env_text.push_back(std::string(kRootVariable) + "=" + root.string());
        env_text.push_back(std::string(kBaseVariable) + "=" + base);
        std::vector<char*> envp;
        for (std::string& text : env_text)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string program = "/proc/self/exe";
        std::string filter = kChildFilter;
        char* argv[] = {program.data(), filter.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kReadyFd); // dup2 leaves the copy open across exec
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ready_ = fds[0];
    }
    ~Child()
    {
        if (ready_ >= 0)
            ::close(ready_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The child's byte, or false when it ended first (or took 30 s).
    bool wait_ready()
    {
        pollfd poll_fd{ready_, POLLIN, 0};
        if (::poll(&poll_fd, 1, 30'000) != 1)
            return false;
        char byte = 0;
        return ::read(ready_, &byte, 1) == 1;
    }

    void kill() { ::kill(pid_, SIGKILL); }

    struct End
    {
        bool killed = false;
        bool exited_cleanly = false;
        int status = -1;
    };
    End wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        End end;
        end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        end.exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        end.status = status;
        return end;
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1; // read end of the pipe
};
#endif

TEST(DetailedCheckpointKillChild, ResumesTheStoredSearch)
{
    const std::optional<std::string> root_text = kelvarn::testing::get_env(kRootVariable);
    const std::optional<std::string> base = kelvarn::testing::get_env(kBaseVariable);
    if (!root_text || !base)
        GTEST_SKIP() << "the child role of DetailedCheckpointKill";
    const fs::path root = kelvarn::path_text::from_utf8(*root_text);
    prepare_process(root, *base);
    bool told = false;
    cfm::DetailedSink sink;
    sink.progress = [&told](std::int64_t, std::int64_t) {
        if (told)
            return;
        told = true;
        tell_ready();
    };
    cfm::run_detailed_search(config(), root / "runtime", std::make_shared<kelvarn::Event>(), sink, evaluation());
}

TEST(DetailedCheckpointKill, EveryRecordLeftReadsAndResumesToTheExactResults)
{
    kelvarn::testing::FakeOpenApiServer server;
    server.set_api_key(kKey);
    server.set_handler(
        [](const kelvarn::testing::RecordedRequest& request) -> std::optional<kelvarn::testing::ScriptedResponse> {
            if (request.endpoint != "id")
                return std::nullopt;
            return kelvarn::testing::ScriptedResponse::json(
                Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
        });
    kelvarn::test::TempDir root;
    prepare_process(root.path(), server.base_url());
    const std::set<std::string> expected = expected_results();

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    double span_ms = 60.0; // adapts to how long a child lives after its signal
    int kills = 0;
    int rounds = 0;
    int torn = 0; // kills during a write
    while (kills < kKills && rounds < 200) {
        ++rounds;
        std::error_code ignored;
        fs::remove_all(kelvarn::paths::USER_DATA_DIR(), ignored);
        kelvarn::core::json_records::write_record(checkpoint_path(), seed_record());
        int temporary_before = 0;

        for (int attempt = 0; attempt < kKillsPerRound && kills < kKills; ++attempt) {
            Child child(root.path(), server.base_url());
            ASSERT_TRUE(child.started());
            const bool ready = child.wait_ready();
            if (ready) {
                const double delay = std::uniform_real_distribution<double>(0.0, span_ms)(random);
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay));
                child.kill();
            }
            const Child::End end = child.wait();
            const bool killed = end.killed;
            if (!killed) {
                ASSERT_TRUE(ready) << "the child ended before its pool started";
                ASSERT_TRUE(end.exited_cleanly) << end.status;
            }

            const fs::path path = checkpoint_path();
            for (const char* suffix : {"", ".bak", ".bak2"}) {
                const fs::path file = path.string() + suffix;
                if (fs::exists(file))
                    expect_sound_record(file);
            }
            ASSERT_NO_THROW(kelvarn::core::json_records::read_record(
                path, [](const Json& record) { return kelvarn::core::search_state::valid_detailed_record(record); }));
            if (::testing::Test::HasFailure())
                return;
            if (!killed) {
                span_ms = std::max(5.0, span_ms * 0.8);
                break; // this round's search has ended
            }
            ++kills;
            // A temporary file left behind: the kill came while a file was being written.
            int temporary = 0;
            for (const auto& entry : fs::directory_iterator(kelvarn::paths::USER_DATA_DIR()))
                temporary += entry.path().extension() == ".tmp";
            torn += temporary > temporary_before;
            temporary_before = temporary;
            span_ms = std::min(2000.0, span_ms * 1.05);
        }

        // The resume of whatever is left ends the round.
        std::vector<std::string> found;
        std::optional<Json> summary;
        cfm::DetailedSink sink;
        sink.result_found = [&found](const Json& row) { found.push_back(row.at("닉네임").get<std::string>()); };
        sink.completed = [&summary](const Json& value) { summary = value; };
        sink.failed = [](const std::string& text) { ADD_FAILURE() << text; };
        cfm::run_detailed_search(config(), root / "runtime", std::make_shared<kelvarn::Event>(), sink, evaluation());

        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->at("results"), expected.size());
        EXPECT_EQ(summary->at("unresolved"), 0);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, std::vector<std::string>(expected.begin(), expected.end()));
        const Json record = kelvarn::json::loads_strict(kelvarn::test::read_file(checkpoint_path()));
        EXPECT_EQ(record["phase"], "done");
        EXPECT_EQ(record["completed_names"].size(), std::size_t(kCandidates));
        std::vector<std::string> stored;
        for (const Json& row : record["results"])
            stored.push_back(row.at("닉네임").get<std::string>());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, std::vector<std::string>(expected.begin(), expected.end()));
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GE(kills, kKills);
    RecordProperty("kills", kills);
    RecordProperty("rounds", rounds);
    RecordProperty("kills_during_writes", torn);
}

} // namespace
