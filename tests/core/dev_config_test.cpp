/*
 * Checks how the program's settings are found, read, saved and cleaned up, against a temporary
 * folder that the environment variables point to. The tests write or damage the settings file
 * directly, then read it back through the same functions the program uses. One long test kills
 * saving child processes at random moments and checks that a complete save is always readable. The
 * others cover speed profiles, key protection, refused input, leftover temporary files and, on
 * POSIX, the folder's mode and owner. The environment is shared by the whole process, so SetUp
 * sets each variable again for every test.
 */
#include "kelvarn/dev_config.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/key_protection.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace cfg = kelvarn::dev_config;
using kelvarn::Json;

// Gives each test a fresh base folder with the home and configuration folders inside it, none of
// which exist until something creates them.
class DevConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base_ = kelvarn::testing::make_temp_dir("kelvarn-config");
        kelvarn::testing::set_env("HOME", base_ / "home");
        kelvarn::testing::set_env("USERPROFILE", base_ / "home"); // the home folder on Windows
        kelvarn::testing::set_env("XDG_CONFIG_HOME", base_ / "xdg");
        // This variable comes first in the search for the settings folder, so it decides the path
        // in nearly every test here.
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", base_ / "F");
        kelvarn::testing::unset_env("LOCALAPPDATA");
        // A key in the environment would win over the saved one and hide what the tests store.
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        file_ = base_ / "F" / "Kelvarn" / "public_settings.json";
    }
    void TearDown() override
    {
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        fs::remove_all(base_);
    }

    static std::string bytes_of(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Writes the bytes as given, past the save function, so a test can install content that a save
    // would never produce.
    void put_settings(const std::string& bytes)
    {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << bytes;
    }
    // Keeps the permission bits and drops the rest of the status, so modes compare as plain octal
    // values.
    static fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }
    std::set<std::string> names_in_folder() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(file_.parent_path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Sets a file's or folder's modification time `age` before now (a negative age: ahead of now).
    static void set_age(const fs::path& path, std::chrono::seconds age)
    {
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // A failed ASSERT leaves only this helper, not the test that called it, which goes on with
        // the failure recorded.
        ASSERT_TRUE(kelvarn::testing::set_modified_time(path, now - double(age.count()))) << path;
    }

    fs::path base_, file_;
};

constexpr auto kOwnerOnlyFile = fs::perms::owner_read | fs::perms::owner_write;

#ifdef _WIN32
// Windows files carry an access list, not POSIX modes (std::filesystem shows 0666 or 0444 there).
constexpr bool kPosixModes = false;
// The key is sealed by the user's DPAPI key: no key file beside the settings.
const std::set<std::string> kSettledNames = {"public_settings.json"};
#else
// A constant rather than an #ifdef around each check, so the mode checks are compiled on both
// platforms.
constexpr bool kPosixModes = true;
// After a save with a key the folder holds the settings and, beside them, the file with the key
// that seals it.
const std::set<std::string> kSettledNames = {"public_settings.json", "public_settings.key"};
#endif

TEST_F(DevConfigTest, SettingsPathFollowsTheEnvironmentChain)
{
    EXPECT_EQ(cfg::_settings_path(), base_ / "F" / "Kelvarn" / "public_settings.json");
    kelvarn::testing::set_env("KELVARN_CONFIG_DIR", "  "); // blanks count as set
    EXPECT_EQ(cfg::_settings_path(), fs::path("  ") / "Kelvarn" / "public_settings.json");
    // An empty value counts as not set, unlike the blanks above, so the next variable in the chain
    // decides.
    kelvarn::testing::set_env("KELVARN_CONFIG_DIR", "");
    kelvarn::testing::set_env("LOCALAPPDATA", base_ / "local");
    EXPECT_EQ(cfg::_settings_path(), base_ / "local" / "Kelvarn" / "public_settings.json");
    kelvarn::testing::unset_env("LOCALAPPDATA");
    // XDG_CONFIG_HOME is set by the fixture, yet the path goes through the home folder: the
    // variable is not consulted.
    EXPECT_EQ(cfg::_settings_path(), base_ / "home" / ".config" / "Kelvarn" / "public_settings.json");
}

TEST_F(DevConfigTest, SavesFastModeExactly)
{
    cfg::save_public_settings("", "fast");
    // Member order and spacing are part of the check, because the whole file is compared.
    EXPECT_EQ(bytes_of(file_), R"({"api_key": "", "speed_mode": "fast"})");
    if (kPosixModes) {
        EXPECT_EQ(mode_of(file_), kOwnerOnlyFile);
        // The folder did not exist before; the save creates it and leaves it open to its owner
        // alone.
        EXPECT_EQ(mode_of(file_.parent_path()), fs::perms::owner_all);
    }
    EXPECT_EQ(cfg::get_saved_api_key(), "");
    EXPECT_EQ(cfg::get_speed_mode(), "fast");

    const Json profile = cfg::get_speed_profile();
    // The interval is one second divided by target_rps: 1 / 400 = 0.0025. max_inflight is twice
    // scan_workers, 80 for 40. The order of the keys is compared too.
    EXPECT_EQ(kelvarn::json::dumps_compact(profile),
              R"({"target_rps":400.0,"rank_workers":16,"scan_workers":40,"timeline_workers":32,)"
              R"("timeline_chunk_days":60,"mode":"fast","request_interval":0.0025,"max_inflight":80})");
    EXPECT_EQ(profile["request_interval"].get<double>(), 0.0025);
    EXPECT_EQ(profile["max_inflight"].get<int>(), 80);
}

TEST_F(DevConfigTest, NoFileMeansTheNormalDefaults)
{
    EXPECT_EQ(cfg::get_saved_api_key(), "");
    EXPECT_EQ(cfg::get_speed_mode(), "normal");
    // The same relations hold in the normal mode: 1 / 5 = 0.2 and 2 * 4 = 8.
    EXPECT_EQ(kelvarn::json::dumps_compact(cfg::get_speed_profile()),
              R"({"target_rps":5.0,"rank_workers":2,"scan_workers":4,"timeline_workers":3,)"
              R"("timeline_chunk_days":16,"mode":"normal","request_interval":0.2,"max_inflight":8})");
    EXPECT_EQ(kelvarn::json::dumps_compact(cfg::service_search_options()),
              R"({"base_interval":0.2,"service_high_speed":false,"rank_workers":2,"scan_workers":4,"max_inflight":8})");
    EXPECT_EQ(cfg::_bundled_service_api_key(), ""); // no built-in key
}

TEST_F(DevConfigTest, MalformedFilesReadLikeNoFile)
{
    // Besides broken text these are valid JSON values that are no object, a string that is not
    // valid UTF-8, and a good object behind a byte order mark. Even the last is given up whole, so
    // its "fast" must not come through.
    const std::vector<std::string> contents = {"[1, 2]",
                                               "{",
                                               "\"text\"",
                                               "3",
                                               "{\"speed_mode\": \"\xFF\"}",
                                               "\xEF\xBB\xBF{\"speed_mode\": \"fast\", \"api_key\": \"k\"}"};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        put_settings(content);
        EXPECT_EQ(cfg::_read(), Json::object());
        EXPECT_EQ(cfg::get_speed_mode(), "normal");
        EXPECT_EQ(cfg::get_saved_api_key(), "");
    }
}

TEST_F(DevConfigTest, OnlyAnExactModeNameCounts)
{
    // The first of each pair is raw JSON put into the file unquoted, so numbers, null and lists
    // can stand where the mode name belongs.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("fast")", "fast"}, {R"("FAST")", "normal"}, {R"(" fast")", "normal"},
        {"1", "normal"},       {"null", "normal"},      {R"(["fast"])", "normal"}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        put_settings("{\"speed_mode\": " + value + "}");
        EXPECT_EQ(cfg::get_speed_mode(), expected);
        EXPECT_EQ(cfg::runtime_profile()["mode"], expected);
    }
}

TEST_F(DevConfigTest, ExplicitProfileModeWinsOnlyWhenItNamesAMode)
{
    // Nothing is saved yet, so the default would be normal; the argument alone selects the fast
    // profile.
    EXPECT_EQ(cfg::get_speed_profile("fast")["target_rps"].get<double>(), 400.0);
    cfg::save_public_settings("", "fast");
    // An unknown name falls back to the saved mode, not to normal, which is why "fast" was saved
    // first.
    const Json profile = cfg::get_speed_profile("turbo");
    EXPECT_EQ(profile["mode"], "fast");
    EXPECT_EQ(profile["max_inflight"], 80);
    const Json options = cfg::service_search_options();
    // service_high_speed is true for the fast mode and false for the normal one, and the interval
    // and counts follow the profile.
    EXPECT_EQ(
        kelvarn::json::dumps_compact(options),
        R"({"base_interval":0.0025,"service_high_speed":true,"rank_workers":16,"scan_workers":40,"max_inflight":80})");
}

TEST_F(DevConfigTest, EnvironmentKeyWinsWhenNotBlank)
{
    cfg::save_public_settings("saved-key", "normal");
    // Blanks and tabs around the key are trimmed before it is returned.
    kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", "  env-key \t");
    EXPECT_EQ(cfg::get_nexon_api_key(), "env-key");
    // A value of blanks counts as no key, so the saved one is used. This differs from
    // KELVARN_CONFIG_DIR, where blanks count as set.
    kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", " \t ");
    EXPECT_EQ(cfg::get_nexon_api_key(), "saved-key");
    EXPECT_EQ(cfg::_bundled_service_api_key(), "saved-key");
}

TEST_F(DevConfigTest, SavedKeyIsProtectedNeverClearText)
{
    const std::string key = "test_0123456789abcdef0123456789abcdef";
    // The newline at the end is trimmed before the key is checked; inside a key it would be
    // refused.
    cfg::save_public_settings("  " + key + "\n", "normal");
    const std::string bytes = bytes_of(file_);
    EXPECT_EQ(bytes.find(key), std::string::npos);
    // Looking for a part as well catches a file that holds the key in pieces or without its
    // beginning.
    EXPECT_EQ(bytes.find("0123456789abcdef"), std::string::npos);
    const Json stored = kelvarn::json::loads_strict(bytes);
    EXPECT_TRUE(kelvarn::key_protection::is_protected(stored["api_key"].get<std::string>()));
    EXPECT_EQ(stored["speed_mode"], "normal");
    EXPECT_EQ(cfg::get_saved_api_key(), key);
    if (kPosixModes) {
        // The sealing key opens the saved key, so its file needs the same narrow mode as the
        // settings.
        EXPECT_EQ(mode_of(kelvarn::key_protection::key_file(file_.parent_path())), kOwnerOnlyFile);
    }
}

TEST_F(DevConfigTest, LegacyClearTextKeyIsReadAndProtectedOnNextSave)
{
    put_settings(R"({"api_key": "  legacy-key  ", "speed_mode": "fast", "extra": 1})");
    EXPECT_EQ(cfg::get_saved_api_key(), "legacy-key");
    // A save always writes both members, so a caller that changes one has to pass the other's
    // current value along.
    cfg::save_public_settings(cfg::get_saved_api_key(), cfg::get_speed_mode());
    const std::string bytes = bytes_of(file_);
    EXPECT_EQ(bytes.find("legacy-key"), std::string::npos);
    EXPECT_EQ(bytes.find("extra"), std::string::npos); // only the two members remain
    EXPECT_EQ(cfg::get_saved_api_key(), "legacy-key");
    EXPECT_EQ(cfg::get_speed_mode(), "fast");
}

TEST_F(DevConfigTest, UnrecoverableOrOddKeysRead)
{
    // Values with the protection prefix that cannot be opened read as no key; the sealed text
    // itself is never handed out as one. A nonzero number is read as its text, while 0, false and
    // null count as empty.
    const std::vector<std::pair<std::string, std::string>> cases = {{R"("kelvarn-aesgcm1:not base64!")", ""},
                                                                    {R"("kelvarn-aesgcm1:AAAA")", ""},
                                                                    {"12345", "12345"},
                                                                    {"0", ""},
                                                                    {"false", ""},
                                                                    {"null", ""},
                                                                    {R"("")", ""}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        put_settings("{\"api_key\": " + value + "}");
        EXPECT_EQ(cfg::get_saved_api_key(), expected);
    }
}

TEST_F(DevConfigTest, RefusedSavesLeaveTheFileUnchanged)
{
    cfg::save_public_settings("", "fast");
    const std::string before = bytes_of(file_);
    // 513 characters, one more than a key may have.
    std::string long_key;
    for (int i = 0; i < 513; ++i)
        long_key += "가";
    const char* bad_key = "API 키 형식을 확인해 주세요.";
    const char* bad_mode = "검색 속도 설정이 잘못되었습니다.";
    // The mode is judged before the key: the long key with "Fast" gives the message about the
    // mode. Line breaks inside a key are refused, and so is an empty mode.
    const std::vector<std::tuple<std::string, std::string, const char*>> cases = {
        {long_key, "normal", bad_key}, {"ab\ncd", "normal", bad_key}, {"ab\rcd", "fast", bad_key},
        {"key", "turbo", bad_mode},    {long_key, "Fast", bad_mode},  {"key", "", bad_mode}};
    for (const auto& [key, mode, message] : cases) {
        SCOPED_TRACE(mode);
        try {
            cfg::save_public_settings(key, mode);
            ADD_FAILURE() << "no error";
        } catch (const kelvarn::InputError& error) {
            EXPECT_STREQ(error.what(), message);
        }
        // Compared after each refusal, so a save that wrote first and checked later would fail
        // here.
        EXPECT_EQ(bytes_of(file_), before);
    }
}

TEST_F(DevConfigTest, KeyLengthLimitIsInCodePointsAfterTrimming)
{
    // Each character takes three bytes in UTF-8, so the key is 1536 bytes long and passes only if
    // code points are counted.
    std::string key;
    for (int i = 0; i < 512; ++i)
        key += "가";
    // With the blanks and newlines around it the text has 516 code points, so it must be trimmed
    // before its length is measured.
    cfg::save_public_settings(" \n" + key + "\n ", "normal");
    EXPECT_EQ(cfg::get_saved_api_key(), key);
}

TEST_F(DevConfigTest, StaleTemporaryFileIsGoneAfterASave)
{
    fs::create_directories(file_.parent_path());
    // The fixed temporary name is cleared however young it is; the grace period applies to the
    // random names only.
    std::ofstream(file_.string() + ".tmp") << "half";
    cfg::save_public_settings("", "normal");
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file_.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"public_settings.json"}); // no key file for an empty key
}

using Saves = std::vector<std::pair<std::string, std::string>>;

// The pairs are chosen so that a mixed result shows: "key-alpha" with "fast", for example, is not
// among them. The empty key and the one with Korean letters take the other paths through a save.
const Saves kKilledSaves = {{"key-alpha", "normal"}, {"key-beta", "fast"}, {"", "fast"}, {"key-gamma 한글", "normal"}};

// Saves kKilledSaves in turn from `first` on, for ever; a failed save ends the process with 3.
[[noreturn]] void save_until_killed(std::size_t first)
{
    // The index wraps around the list, so the round number decides only which save comes first.
    for (std::size_t i = first;; ++i) {
        try {
            cfg::save_public_settings(kKilledSaves[i % kKilledSaves.size()].first,
                                      kKilledSaves[i % kKilledSaves.size()].second);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "save failed: %s\n", error.what());
            // Ends at once without running exit handlers. The parent sees an ordinary exit and not
            // a kill, and so reports the failed save.
            std::_Exit(3);
        }
    }
}

#ifdef _WIN32
// Carries the round to the child and also tells it that it is one.
constexpr const char* kSaveLoopRound = "KELVARN_TEST_SAVE_LOOP_ROUND";
constexpr const char* kChildReady = "kelvarn-save-loop-ready";

// Child half of SavesKilledAtRandomMomentsLeaveOneCompleteSave: Windows has no fork, so the saving
// child is this program started again.
TEST(DevConfigChild, SavesUntilKilled)
{
    // In an ordinary run the variable is missing and the test is skipped; otherwise it would save
    // for ever. It uses no fixture, whose SetUp would turn the child to a folder of its own.
    const std::optional<std::string> round = kelvarn::testing::get_env(kSaveLoopRound);
    if (!round)
        GTEST_SKIP() << "runs only as the child of SavesKilledAtRandomMomentsLeaveOneCompleteSave";
    std::printf("%s\n", kChildReady);
    // Output to a pipe is buffered, so without the flush the parent would wait for a line that
    // never leaves the child.
    std::fflush(stdout);
    save_until_killed(std::stoul(*round));
}

// Starts a child that saves from round `round` on, lets it save for `pause` once it runs, and ends it
// as a kill does (TerminateProcess); "" when it died so, else what happened.
std::string kill_a_saving_child(int round, std::chrono::nanoseconds pause)
{
    QProcess child;
    child.setProgram(QString::fromStdWString(kelvarn::testing::this_program().wstring()));
    child.setArguments({QStringLiteral("--gtest_filter=DevConfigChild.SavesUntilKilled")});
    // Starts from this process's environment so that the child inherits the configuration folder
    // and saves where the parent looks.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSaveLoopRound), QString::number(round));
    child.setProcessEnvironment(env);
    child.start();
    QByteArray out;
    // The marker can arrive in pieces and behind the test framework's own output, so everything
    // read is collected and searched again. The loop also ends when nothing arrives for 20 seconds
    // or the child is gone.
    while (!out.contains(kChildReady) && child.waitForReadyRead(20000))
        out += child.readAllStandardOutput();
    if (!out.contains(kChildReady))
        return "the child never ran: " + out.toStdString() + child.readAllStandardError().toStdString();
    std::this_thread::sleep_for(pause);
    // A child that has already ended failed by itself, and its error output says why; killing it
    // now would hide that.
    if (child.state() != QProcess::Running)
        return "the child ended by itself: " + child.readAllStandardError().toStdString();
    child.kill();
    if (!child.waitForFinished(20000) || child.exitStatus() != QProcess::CrashExit)
        return "the child did not die by the kill";
    return {};
}
#else
// Forks a child that saves from round `round` on, lets it save for `pause` once it runs, and kills it
// (SIGKILL); "" when it died so, else what happened.
std::string kill_a_saving_child(int round, std::chrono::nanoseconds pause)
{
    // The child sends one byte through this pipe when it runs, so the pause is measured from then
    // and not from the fork.
    int ready[2];
    if (::pipe(ready) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::alarm(20); // a child the test failed to kill still ends
        ::close(ready[0]);
        const char byte = 'r';
        // _exit rather than exit: the forked copy must not run the parent's exit handlers or write
        // out its copied buffers.
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(2);
        // On a thread of its own: the temporary names come from a per-thread generator, and this
        // thread's forked copy would repeat the names of every other child.
        std::thread([round] { save_until_killed(std::size_t(round)); }).join();
        ::_exit(4);
    }
    ::close(ready[1]);
    char byte = 0;
    // If the child dies before writing, the read ends with 0 instead of blocking, because the
    // parent has closed its own writing end by now.
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // Nanoseconds here must stay below one second; the caller's longest pause is 3,000,000, or 3
    // ms.
    const timespec wait = {0, long(pause.count())};
    ::nanosleep(&wait, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    // The child is collected before its start is judged, so one that never ran does not remain as
    // a zombie.
    if (::waitpid(child, &status, 0) != child)
        return "waitpid failed";
    if (!started)
        return "the child never ran";
    // A failed save (exit 3), a failed write to the pipe (exit 2) and the alarm all end up here,
    // since none of them is a death by SIGKILL.
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
        return "wait status " + std::to_string(status);
    return {};
}
#endif

// A save killed anywhere leaves the last complete save readable; each kill inside the write leaves a
// temporary file (a protected copy of the key) that the next save or the start-up sweep removes once it
// is past the grace period.
TEST_F(DevConfigTest, SavesKilledAtRandomMomentsLeaveOneCompleteSave)
{
    const Saves& saves = kKilledSaves;
    // One complete save before the first kill, so there is always an earlier state to fall back
    // on, and the folder and key file already exist.
    cfg::save_public_settings(saves[0].first, saves[0].second);
    const std::set<std::string> settled = names_in_folder();
    EXPECT_EQ(settled, kSettledNames);

    // A new seed for each run; the trace prints it with any failure so that the same delays can be
    // drawn again.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Zero to three milliseconds, so that the kills land at different steps of a save.
    std::uniform_int_distribution<long> delay_ns(0, 3'000'000);
    std::set<std::string> seen_leftovers;
    for (int round = 0; round < 300; ++round) {
        const std::string failure = kill_a_saving_child(round, std::chrono::nanoseconds(delay_ns(random)));
        ASSERT_EQ(failure, "") << "round " << round;

        // A half-written file would not parse, and the exception would fail the test.
        const Json stored = kelvarn::json::loads_strict(bytes_of(file_));
        ASSERT_EQ(stored.size(), 2u) << "round " << round;
        // Key and mode are looked up as a pair, since each could be right by itself while coming
        // from different saves.
        const std::pair<std::string, std::string> read_back{cfg::get_saved_api_key(), cfg::get_speed_mode()};
        EXPECT_NE(std::find(saves.begin(), saves.end(), read_back), saves.end())
            << "round " << round << ": " << read_back.first << " " << read_back.second;
        // Gathered in every round, because a later save may already have removed a leftover by the
        // time the loop ends.
        for (const std::string& name : names_in_folder())
            if (!settled.contains(name))
                seen_leftovers.insert(name);
    }
    // Killed saves do leave files behind: this run tests their removal, not an empty folder.
    ASSERT_FALSE(seen_leftovers.empty());
    for (const std::string& name : names_in_folder()) {
        if (settled.contains(name))
            continue;
        EXPECT_TRUE(kelvarn::atomic_file::is_temp_name_for("public_settings.json", name)) << name;
        // Dated back instead of waited for: five minutes is well past the grace period.
        set_age(file_.parent_path() / name, std::chrono::minutes(5));
    }
    // Its name fits the pattern of a temporary file, so only its fresh date keeps it from being
    // removed.
    const fs::path young = file_.parent_path() / "public_settings.json.young123.tmp";
    std::ofstream(young) << "a save of another instance, still being written";

    cfg::save_public_settings("", "normal"); // clearing the key
    std::set<std::string> with_young = settled;
    with_young.insert(young.filename().string());
    // On POSIX the key file stays although the key was cleared; only the old leftovers are gone.
    EXPECT_EQ(names_in_folder(), with_young);
    EXPECT_EQ(cfg::get_saved_api_key(), "");
    // Now past the grace period as well, and this time the start-up sweep has to remove it without
    // a save.
    set_age(young, std::chrono::minutes(1));
    cfg::remove_stale_temp_files();
    EXPECT_EQ(names_in_folder(), settled);
}

TEST_F(DevConfigTest, OnlyTheSettingsFilesOwnLeftoversGo)
{
    struct Case
    {
        std::string name;
        std::chrono::seconds age;
        bool removed;
    };
    using std::chrono::hours;
    using std::chrono::seconds;
    // For the random names, five seconds is still within the grace period and 31 seconds is past
    // it. A date ahead of now never makes a file old, however far ahead it is. The names that stay
    // despite their two hours each miss the pattern in one respect: letter case, length, an ending
    // or another file's name.
    const std::vector<Case> cases = {
        {"public_settings.json.kelvarn-k3x9a0zq.tmp", hours(2), true},
        {"public_settings.json.k3x9a0zq.tmp", hours(2), true}, // older versions': the settings file is the program's
        {"public_settings.json.00000000.tmp", seconds(31), true},
        {"public_settings.json.k3x9a0zr.tmp", seconds(5), false},           // another instance may be writing it
        {"public_settings.json.kelvarn-k3x9a0zr.tmp", seconds(5), false},   //
        {"public_settings.json.k3x9a0zs.tmp", seconds(-5), false},          // a coarse file clock
        {"public_settings.json.k3x9a0zt.tmp", -hours(24), false},           // stamped ahead: maybe another
        {"public_settings.json.kelvarn-k3x9a0zt.tmp", -seconds(45), false}, // instance's, its clock ahead
        {"public_settings.json.tmp", seconds(0), true},                     // the old fixed name
        {"public_settings.json.K3X9A0ZU.tmp", hours(2), false},             // not the writer's alphabet (no name above
                                                                            // but for case: Windows names ignore case)
        {"public_settings.json.k3x9a0z.tmp", hours(2), false},              // seven characters
        {"public_settings.json.k3x9a0zqq.tmp", hours(2), false},            // nine characters
        {"public_settings.json.k3x9a0zq.tmp.bak", hours(2), false},         //
        {"public_settings.key.1234567890.tmp", hours(2), true},             // the key file's, each a copy of the key
        {"public_settings.key.kelvarn-k3x9a0zq.tmp", hours(2), true},
        {"public_settings.key.kelvarn-k3x9a0zr.tmp", seconds(5), false},
        {"public_settings.key.12345x7890.tmp", hours(2), false},
        {"other.json.k3x9a0zq.tmp", hours(2), false},
        {"Integrated.conf", hours(2), false},
    };
    // A save and the start-up sweep must remove the same files, so both go through the whole
    // table.
    for (const bool at_start_up : {false, true}) {
        SCOPED_TRACE(at_start_up ? "start-up" : "save");
        // The first pass has removed part of the files, so the folder is built again.
        fs::remove_all(file_.parent_path());
        fs::create_directories(file_.parent_path());
        for (const Case& c : cases) {
            std::ofstream(file_.parent_path() / c.name) << "x";
            // The stream above is closed at the end of its statement; a later write would set the
            // date back to now.
            set_age(file_.parent_path() / c.name, c.age);
        }
        // Neither a folder nor a link with the pattern's name is a leftover file of a save.
        const fs::path folder = file_.parent_path() / "public_settings.json.d1r2d3r4.tmp";
        const fs::path link = file_.parent_path() / "public_settings.json.l1n2k3s4.tmp";
        fs::create_directory(folder);
        if (kelvarn::testing::kSymlinks)
            fs::create_symlink(file_.parent_path() / "Integrated.conf", link);
        // Made old so that it survives because it is a folder and not because of the grace period.
        set_age(folder, hours(2));

        if (at_start_up)
            cfg::remove_stale_temp_files();
        else
            cfg::save_public_settings("", "normal");
        const std::set<std::string> names = names_in_folder();
        for (const Case& c : cases)
            EXPECT_EQ(!names.contains(c.name), c.removed) << c.name;
        EXPECT_TRUE(names.contains(folder.filename().string()));
        // Where the platform gives no links, none was created and the name has to be missing.
        EXPECT_EQ(names.contains(link.filename().string()), kelvarn::testing::kSymlinks);
        EXPECT_EQ(bytes_of(file_.parent_path() / "Integrated.conf"), "x");
    }
    fs::remove_all(file_.parent_path());
    cfg::remove_stale_temp_files(); // no folder yet: nothing to do, no error
    EXPECT_FALSE(fs::exists(file_.parent_path()));
}

// The folder's mode and owner: POSIX only. On Windows the user's own profile folder guards the settings
// and DPAPI seals the key.
#ifndef _WIN32
// On a first start, Qt's settings of the program create the folder with the default mode before any
// key is saved.
TEST_F(DevConfigTest, KeySavedAfterQtSettingsClosesTheFolder)
{
    // Fixes the mask so that a folder made with the default mode gets 0755 whatever the machine's
    // own setting is.
    const ::mode_t old_mask = ::umask(022);
    // Leads Qt to the same Kelvarn folder that the settings use, so Qt is the one that creates it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((base_ / "F").string()));
    {
        QSettings qt_settings(QStringLiteral("Kelvarn"), QStringLiteral("Integrated"));
        qt_settings.setValue(QStringLiteral("ui/startup_view_v2"), QStringLiteral("home"));
        // Writes the file now, while the chosen mask is still in force.
        qt_settings.sync();
        ASSERT_EQ(qt_settings.status(), QSettings::NoError);
    }
    ::umask(old_mask);
    const fs::path folder = file_.parent_path();
    ASSERT_TRUE(fs::exists(folder / "Integrated.conf"));
    ASSERT_EQ(mode_of(folder), fs::perms(0755)); // what the fault started from

    cfg::save_public_settings("first-key", "normal");
    EXPECT_EQ(mode_of(folder), fs::perms::owner_all);
    EXPECT_EQ(mode_of(file_), kOwnerOnlyFile);
    EXPECT_EQ(mode_of(kelvarn::key_protection::key_file(folder)), kOwnerOnlyFile);
    EXPECT_EQ(cfg::get_saved_api_key(), "first-key");
    EXPECT_TRUE(fs::exists(folder / "Integrated.conf"));

    // Wider modes, one that lets others only pass through, and one that is already right: each has
    // to end as 0700.
    for (const fs::perms before :
         {fs::perms(0755), fs::perms(0750), fs::perms(0701), fs::perms(0770), fs::perms(0700)}) {
        // The trace shows the mode in decimal, so 0755 appears as 493.
        SCOPED_TRACE(std::to_string(int(before)));
        fs::permissions(folder, before);
        cfg::save_public_settings("next-key", "fast");
        EXPECT_EQ(mode_of(folder), fs::perms::owner_all);
        EXPECT_EQ(mode_of(file_), kOwnerOnlyFile);
        EXPECT_EQ(cfg::get_saved_api_key(), "next-key");
    }
}

TEST_F(DevConfigTest, SomeoneElsesFolderIsRefusedAndLeftAlone)
{
    const fs::path folder = file_.parent_path();
    fs::create_directories(folder);
    const fs::path leftover = folder / "public_settings.json.k3x9a0zq.tmp";
    std::ofstream(leftover) << "x";
    // Old enough to be swept from a folder of the user's own, so its survival shows that the
    // folder was refused.
    set_age(leftover, std::chrono::hours(2));
    fs::permissions(folder, fs::perms(0755));
    // Only root can give a folder away. Any other user gets a link to the root folder, which
    // belongs to someone else just the same.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    } else {
        // Without the right to give a folder away, the settings folder is a link to one of root's.
        fs::remove_all(folder);
        fs::create_directory_symlink("/", folder);
    }
    // Taken after the folder has changed hands; through the link these are the entries and the
    // mode of the root folder.
    const std::set<std::string> before = names_in_folder();
    const fs::perms mode_before = mode_of(folder);

    try {
        cfg::save_public_settings("k", "normal");
        ADD_FAILURE() << "no error";
    } catch (const kelvarn::FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "설정 폴더가 다른 사용자의 것이어서 설정을 저장하지 않았습니다: '" + folder.string() + "'");
    }
    // The sweep meets the same folder but raises no error; it just leaves everything in place.
    cfg::remove_stale_temp_files();
    EXPECT_EQ(names_in_folder(), before);
    EXPECT_EQ(mode_of(folder), mode_before);
}
#endif

TEST_F(DevConfigTest, UnwritableFolderRaisesFileError)
{
    fs::create_directories(base_ / "F");
    // A plain file in the folder's place stops root too, whom missing write permission would not.
    std::ofstream(base_ / "F" / "Kelvarn") << "a file where the folder belongs";
    EXPECT_THROW(cfg::save_public_settings("k", "normal"), kelvarn::FileError);
    EXPECT_EQ(bytes_of(base_ / "F" / "Kelvarn"), "a file where the folder belongs");
}

TEST_F(DevConfigTest, ServiceConstantsHoldTheNormalProfile)
{
    // The constants stand apart from the table, so this comparison is what notices when only one
    // of them is changed.
    const Json& normal = cfg::MODES().at("normal");
    EXPECT_EQ(cfg::SERVICE_TARGET_RPS, normal["target_rps"].get<double>());
    EXPECT_EQ(cfg::SERVICE_REQUEST_INTERVAL, 0.2);
    EXPECT_EQ(cfg::SERVICE_RANK_WORKERS, normal["rank_workers"]);
    EXPECT_EQ(cfg::SERVICE_SCAN_WORKERS, normal["scan_workers"]);
    EXPECT_EQ(cfg::SERVICE_MAX_INFLIGHT, 8);
    EXPECT_EQ(cfg::SERVICE_TIMELINE_WORKERS, normal["timeline_workers"]);
    EXPECT_EQ(cfg::SERVICE_TIMELINE_CHUNK_DAYS, normal["timeline_chunk_days"]);
    // The modes are collected in the order the table lists them, which is part of what is checked.
    std::vector<std::string> order;
    for (const auto& [name, row] : cfg::MODES().items())
        order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"normal", "fast"}));
}

} // namespace
