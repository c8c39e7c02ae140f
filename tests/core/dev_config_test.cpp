#include "kelvarn/dev_config.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/key_protection.h"

namespace {

namespace fs = std::filesystem;
namespace cfg = kelvarn::dev_config;
using kelvarn::Json;

class DevConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kelvarn-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        ::setenv("HOME", (base_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (base_ / "xdg").c_str(), 1);
        ::setenv("KELVARN_CONFIG_DIR", (base_ / "F").c_str(), 1);
        ::unsetenv("LOCALAPPDATA");
        ::unsetenv("KELVARN_NEXON_API_KEY");
        file_ = base_ / "F" / "Kelvarn" / "public_settings.json";
    }
    void TearDown() override
    {
        ::unsetenv("KELVARN_NEXON_API_KEY");
        fs::remove_all(base_);
    }

    static std::string bytes_of(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void put_settings(const std::string& bytes)
    {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << bytes;
    }
    static fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

    fs::path base_, file_;
};

constexpr auto kOwnerOnlyFile = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(DevConfigTest, SettingsPathFollowsTheEnvironmentChain)
{
    EXPECT_EQ(cfg::_settings_path(), base_ / "F" / "Kelvarn" / "public_settings.json");
    ::setenv("KELVARN_CONFIG_DIR", "  ", 1); // blanks count as set
    EXPECT_EQ(cfg::_settings_path(), fs::path("  ") / "Kelvarn" / "public_settings.json");
    ::setenv("KELVARN_CONFIG_DIR", "", 1);
    ::setenv("LOCALAPPDATA", (base_ / "local").c_str(), 1);
    EXPECT_EQ(cfg::_settings_path(), base_ / "local" / "Kelvarn" / "public_settings.json");
    ::unsetenv("LOCALAPPDATA");
    EXPECT_EQ(cfg::_settings_path(), base_ / "home" / ".config" / "Kelvarn" / "public_settings.json");
}

TEST_F(DevConfigTest, SavesFastModeExactly)
{
    cfg::save_public_settings("", "fast");
    EXPECT_EQ(bytes_of(file_), R"({"api_key": "", "speed_mode": "fast"})");
    EXPECT_EQ(mode_of(file_), kOwnerOnlyFile);
    EXPECT_EQ(mode_of(file_.parent_path()), fs::perms::owner_all);
    EXPECT_EQ(cfg::get_saved_api_key(), "");
    EXPECT_EQ(cfg::get_speed_mode(), "fast");

    const Json profile = cfg::get_speed_profile();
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
    EXPECT_EQ(kelvarn::json::dumps_compact(cfg::get_speed_profile()),
              R"({"target_rps":5.0,"rank_workers":2,"scan_workers":4,"timeline_workers":3,)"
              R"("timeline_chunk_days":16,"mode":"normal","request_interval":0.2,"max_inflight":8})");
    EXPECT_EQ(kelvarn::json::dumps_compact(cfg::service_search_options()),
              R"({"base_interval":0.2,"service_high_speed":false,"rank_workers":2,"scan_workers":4,"max_inflight":8})");
    EXPECT_EQ(cfg::_bundled_service_api_key(), ""); // no built-in key
}

TEST_F(DevConfigTest, MalformedFilesReadLikeNoFile)
{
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
    EXPECT_EQ(cfg::get_speed_profile("fast")["target_rps"].get<double>(), 400.0);
    cfg::save_public_settings("", "fast");
    const Json profile = cfg::get_speed_profile("turbo");
    EXPECT_EQ(profile["mode"], "fast");
    EXPECT_EQ(profile["max_inflight"], 80);
    const Json options = cfg::service_search_options();
    EXPECT_EQ(
        kelvarn::json::dumps_compact(options),
        R"({"base_interval":0.0025,"service_high_speed":true,"rank_workers":16,"scan_workers":40,"max_inflight":80})");
}

TEST_F(DevConfigTest, EnvironmentKeyWinsWhenNotBlank)
{
    cfg::save_public_settings("saved-key", "normal");
    ::setenv("KELVARN_NEXON_API_KEY", "  env-key \t", 1);
    EXPECT_EQ(cfg::get_nexon_api_key(), "env-key");
    ::setenv("KELVARN_NEXON_API_KEY", " \t ", 1);
    EXPECT_EQ(cfg::get_nexon_api_key(), "saved-key");
    EXPECT_EQ(cfg::_bundled_service_api_key(), "saved-key");
}

TEST_F(DevConfigTest, SavedKeyIsProtectedNeverClearText)
{
    const std::string key = "test_0123456789abcdef0123456789abcdef";
    cfg::save_public_settings("  " + key + "\n", "normal");
    const std::string bytes = bytes_of(file_);
    EXPECT_EQ(bytes.find(key), std::string::npos);
    EXPECT_EQ(bytes.find("0123456789abcdef"), std::string::npos);
    const Json stored = kelvarn::json::loads_strict(bytes);
    EXPECT_TRUE(kelvarn::key_protection::is_protected(stored["api_key"].get<std::string>()));
    EXPECT_EQ(stored["speed_mode"], "normal");
    EXPECT_EQ(cfg::get_saved_api_key(), key);
    EXPECT_EQ(mode_of(kelvarn::key_protection::key_file(file_.parent_path())), kOwnerOnlyFile);
}

TEST_F(DevConfigTest, LegacyClearTextKeyIsReadAndProtectedOnNextSave)
{
    put_settings(R"({"api_key": "  legacy-key  ", "speed_mode": "fast", "extra": 1})");
    EXPECT_EQ(cfg::get_saved_api_key(), "legacy-key");
    cfg::save_public_settings(cfg::get_saved_api_key(), cfg::get_speed_mode());
    const std::string bytes = bytes_of(file_);
    EXPECT_EQ(bytes.find("legacy-key"), std::string::npos);
    EXPECT_EQ(bytes.find("extra"), std::string::npos); // only the two members remain
    EXPECT_EQ(cfg::get_saved_api_key(), "legacy-key");
    EXPECT_EQ(cfg::get_speed_mode(), "fast");
}

TEST_F(DevConfigTest, UnrecoverableOrOddKeysRead)
{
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
    std::string long_key;
    for (int i = 0; i < 513; ++i)
        long_key += "가";
    const char* bad_key = "API 키 형식을 확인해 주세요.";
    const char* bad_mode = "검색 속도 설정이 잘못되었습니다.";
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
        EXPECT_EQ(bytes_of(file_), before);
    }
}

TEST_F(DevConfigTest, KeyLengthLimitIsInCodePointsAfterTrimming)
{
    std::string key;
    for (int i = 0; i < 512; ++i)
        key += "가";
    cfg::save_public_settings(" \n" + key + "\n ", "normal");
    EXPECT_EQ(cfg::get_saved_api_key(), key);
}

TEST_F(DevConfigTest, StaleTemporaryFileIsGoneAfterASave)
{
    fs::create_directories(file_.parent_path());
    std::ofstream(file_.string() + ".tmp") << "half";
    cfg::save_public_settings("", "normal");
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file_.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"public_settings.json"}); // no key file for an empty key
}

TEST_F(DevConfigTest, UnwritableFolderRaisesFileError)
{
    fs::create_directories(base_ / "F");
    std::ofstream(base_ / "F" / "Kelvarn") << "a file where the folder belongs";
    EXPECT_THROW(cfg::save_public_settings("k", "normal"), kelvarn::FileError);
    EXPECT_EQ(bytes_of(base_ / "F" / "Kelvarn"), "a file where the folder belongs");
}

TEST_F(DevConfigTest, ServiceConstantsHoldTheNormalProfile)
{
    const Json& normal = cfg::MODES().at("normal");
    EXPECT_EQ(cfg::SERVICE_TARGET_RPS, normal["target_rps"].get<double>());
    EXPECT_EQ(cfg::SERVICE_REQUEST_INTERVAL, 0.2);
    EXPECT_EQ(cfg::SERVICE_RANK_WORKERS, normal["rank_workers"]);
    EXPECT_EQ(cfg::SERVICE_SCAN_WORKERS, normal["scan_workers"]);
    EXPECT_EQ(cfg::SERVICE_MAX_INFLIGHT, 8);
    EXPECT_EQ(cfg::SERVICE_TIMELINE_WORKERS, normal["timeline_workers"]);
    EXPECT_EQ(cfg::SERVICE_TIMELINE_CHUNK_DAYS, normal["timeline_chunk_days"]);
    std::vector<std::string> order;
    for (const auto& [name, row] : cfg::MODES().items())
        order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"normal", "fast"}));
}

} // namespace
