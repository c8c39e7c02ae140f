#include "kelvarn/service_settings.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace ss = kelvarn::service_settings;
using ss::ServiceSettings;

class TempDir
{
public:
    TempDir()
    {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("kelvarn-settings-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(ServiceSettings, AddressRules)
{
    struct Case
    {
        const char* url;
        bool allowed;
        bool loopback;
    };
    const std::vector<Case> cases = {
        {"https://open.api.nexon.com/maplestory/v1", true, false},
        {"https://example.com:443/x?y=1#z", true, false},
        {"https://[2001:db8::1]/", true, false},
        {"http://127.0.0.1:8080/maplestory/v1", true, true},
        {"http://127.1.2.3/", true, true},
        {"http://localhost:5000", true, true},
        {"http://LocalHost/", true, true},
        {"http://[::1]:9000/static/", true, true},
        {"https://localhost/", true, true},
        {"http://example.com/", false, false},
        {"http://128.0.0.1/", false, false},
        {"http://127.0.0.1.example.com/", false, false},
        {"http://localhost.example.com/", false, false},
        {"http://127.0.0.01/", false, false},
        {"http://127.0.0.256/", false, false},
        {"http://127.0.0/", false, false},
        {"http://127.0.0.1@example.com/", false, false},
        {"http://user@127.0.0.1/", false, false},
        {"https://user:pass@example.com/", false, false},
        {"ftp://example.com/", false, false},
        {"HTTPS://example.com/", false, false},
        {"https://", false, false},
        {"https:///path", false, false},
        {"https://exa mple.com/", false, false},
        {"https://example.com:0/", false, false},
        {"https://example.com:99999/", false, false},
        {"https://example.com:abc/", false, false},
        {"https://a..b/", false, false},
        {"http://[::1", false, false},
        {"not an address", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ss::is_allowed_url(c.url), c.allowed);
        EXPECT_EQ(ss::is_loopback_url(c.url), c.loopback);
    }
}

TEST(ServiceSettings, DefaultsAndTheShippedFileAgree)
{
    const ServiceSettings defaults;
    EXPECT_EQ(defaults.openapi_base_url, "https://open.api.nexon.com/maplestory/v1");
    EXPECT_EQ(defaults.image_root_url, "https://open.api.nexon.com/static/maplestory/");
    // The key guide lives on the developer site, not on the API server's host.
    EXPECT_EQ(defaults.openapi_site_url, "https://openapi.nexon.com");
    EXPECT_EQ(defaults.avatar_effects_api_url, "");
    EXPECT_EQ(defaults.stats_site_url, "");
    EXPECT_EQ(defaults.lookcode_aes_key_hex, "");

    std::vector<std::string> problems;
    EXPECT_EQ(ss::load(std::filesystem::path(KELVARN_SOURCE_DIR) / "data" / "services.json", &problems), defaults);
    EXPECT_TRUE(problems.empty());
}

TEST(ServiceSettings, FilesThatCannotBeUsedGiveTheDefaults)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> content; // no value = no file
        std::string problem;                // before ": " and the path; empty = none
    };
    const std::string syntax = "서비스 설정 파일이 JSON 형식에 맞지 않습니다";
    const std::string not_object = "서비스 설정 파일의 내용이 { } 로 묶인 JSON 객체가 아닙니다";
    const std::vector<Case> cases = {
        {"missing", std::nullopt, ""},
        {"empty", "", syntax + "(1번째 줄, 1번째 글자)"},
        {"not json", "openapi_base_url = http://127.0.0.1", syntax + "(1번째 줄, 1번째 글자)"},
        {"truncated", R"({"openapi_base_url": "http://127.0.0.1:1/)", syntax + "(1번째 줄, 22번째 글자)"},
        {"a comma too many on line 3", "{\n  \"stats_site_name\": \"통계\",\n}\n", syntax + "(3번째 줄, 1번째 글자)"},
        {"array", R"(["http://127.0.0.1:1/maplestory/v1"])", not_object},
        {"text", R"("http://127.0.0.1:1/maplestory/v1")", not_object},
        {"invalid utf-8", "{\"stats_site_name\": \"\xff\xfe\xfd\"}", syntax + "(1번째 줄, 22번째 글자)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto file = c.content ? dir.write("services.json", *c.content) : dir.path() / "services.json";
        std::vector<std::string> problems;
        EXPECT_EQ(ss::load(file, &problems), ServiceSettings{});
        if (c.problem.empty()) {
            EXPECT_TRUE(problems.empty());
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0], c.problem + ": " + file.string());
            // The notice says once that the defaults stand in; the line says what is wrong.
            EXPECT_EQ(problems[0].find("기본값"), std::string::npos);
        }
        EXPECT_EQ(ss::load(file), ServiceSettings{}) << "no problem list is fine too";
    }

    TempDir dir;
    std::vector<std::string> problems;
    EXPECT_EQ(ss::load(dir.path(), &problems), ServiceSettings{}) << "a folder is not a file";
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "서비스 설정 파일을 읽을 수 없습니다: " + dir.path().string());
}

TEST(ServiceSettings, PartialFileKeepsDefaultsForTheRest)
{
    TempDir dir;
    auto file = dir.write("services.json", "\xEF\xBB\xBF"
                                           R"({
      "openapi_base_url": "http://127.0.0.1:8080/maplestory/v1//",
      "stats_site_name": "별빛 통계",
      "some_future_key": {"nested": true}
    })");
    std::vector<std::string> problems;
    auto settings = ss::load(file, &problems);
    EXPECT_TRUE(problems.empty());

    ServiceSettings expected;
    expected.openapi_base_url = "http://127.0.0.1:8080/maplestory/v1";
    expected.stats_site_name = "별빛 통계";
    EXPECT_EQ(settings, expected);
}

TEST(ServiceSettings, EveryValueIsTakenAndNormalised)
{
    TempDir dir;
    auto file = dir.write("services.json", R"({
      "openapi_base_url": "https://api.example.org/maplestory/v1/",
      "image_root_url": "https://api.example.org/static/maplestory",
      "openapi_site_url": "http://127.0.0.1:8123",
      "avatar_effects_api_url": "https://fx.example.org",
      "avatar_effects_image_url": "http://localhost:9000/img/",
      "stats_site_url": "https://stats.example.org",
      "stats_site_name": "통계 사이트",
      "lookcode_aes_key_hex": "00112233445566778899AABBCCDDEEFF",
      "lookcode_aes_iv_hex": "ffeeddccbbaa99887766554433221100"
    })");
    std::vector<std::string> problems;
    auto settings = ss::load(file, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(settings.openapi_base_url, "https://api.example.org/maplestory/v1");
    EXPECT_EQ(settings.image_root_url, "https://api.example.org/static/maplestory/");
    EXPECT_EQ(settings.openapi_site_url, "http://127.0.0.1:8123");
    EXPECT_EQ(settings.avatar_effects_api_url, "https://fx.example.org/");
    EXPECT_EQ(settings.avatar_effects_image_url, "http://localhost:9000/img/");
    EXPECT_EQ(settings.stats_site_url, "https://stats.example.org");
    EXPECT_EQ(settings.stats_site_name, "통계 사이트");
    EXPECT_EQ(settings.lookcode_aes_key_hex, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(settings.lookcode_aes_iv_hex, "ffeeddccbbaa99887766554433221100");
}

TEST(ServiceSettings, RefusedValuesFallBackOneByOne)
{
    struct Case
    {
        const char* key;
        const char* json_value;
        const char* problem;
    };
    const std::string address = "서비스 주소 설정이 잘못되었습니다: ";
    const std::string type = "서비스 설정 값의 형식이 잘못되었습니다(문자열이어야 합니다): ";
    const std::string hex = "서비스 설정 값이 잘못되었습니다(16진수 32자리여야 합니다): ";
    const std::vector<Case> cases = {
        {"openapi_base_url", "5", "address"},
        {"openapi_base_url", R"("")", "address"},
        {"openapi_base_url", R"("http://example.com/maplestory/v1")", "address"},
        {"openapi_base_url", R"("https://key:secret@example.com/maplestory/v1")", "address"},
        {"openapi_base_url", R"("https://example.com/maplestory/v1?x=1")", "address"},
        {"image_root_url", "null", "address"},
        {"image_root_url", R"("//example.com/static/")", "address"},
        {"openapi_site_url", "5", "address"},
        {"openapi_site_url", R"("")", "address"},
        {"openapi_site_url", R"("http://openapi.example.org")", "address"},
        {"openapi_site_url", R"("https://openapi.example.org/#guide")", "address"},
        {"avatar_effects_api_url", R"("http://fx.example.org/")", "address"},
        {"avatar_effects_image_url", "true", "address"},
        {"stats_site_url", R"("stats.example.org")", "address"},
        {"stats_site_name", R"(["이름"])", "type"},
        {"stats_site_name", "12", "type"},
        {"lookcode_aes_key_hex", R"("0011223344556677")", "hex"},
        {"lookcode_aes_key_hex", R"("00112233445566778899AABBCCDDEEFG")", "hex"},
        {"lookcode_aes_iv_hex", R"("00112233445566778899aabbccddeeff00")", "hex"},
        {"lookcode_aes_iv_hex", "1234", "type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json_value);
        TempDir dir;
        // A valid neighbour shows that only the refused value falls back.
        auto file = dir.write("services.json", std::string("{\"stats_site_url\": \"https://ok.example.org\", \"") +
                                                   c.key + "\": " + c.json_value + "}");
        std::vector<std::string> problems;
        auto settings = ss::load(file, &problems);
        const std::string prefix = std::string(c.problem) == "address" ? address
                                   : std::string(c.problem) == "type"  ? type
                                                                       : hex;
        EXPECT_EQ(problems, std::vector<std::string>{prefix + c.key});

        ServiceSettings expected;
        if (std::string(c.key) != "stats_site_url")
            expected.stats_site_url = "https://ok.example.org";
        EXPECT_EQ(settings, expected);
    }
}

TEST(ServiceSettings, CurrentReadsTheChosenDataFolderOnceAndCanBeOverridden)
{
    TempDir dir;
    dir.write("services.json", R"({"openapi_base_url": "http://127.0.0.1:1234/maplestory/v1", "stats_site_name": 7})");
    ss::set_data_dir(dir.path());
    EXPECT_EQ(ss::current().openapi_base_url, "http://127.0.0.1:1234/maplestory/v1");
    EXPECT_EQ(ss::current_problems(),
              std::vector<std::string>{"서비스 설정 값의 형식이 잘못되었습니다(문자열이어야 합니다): stats_site_name"});

    // Loaded once: a later change of the file is not seen.
    dir.write("services.json", R"({"openapi_base_url": "http://127.0.0.1:9999/maplestory/v1"})");
    EXPECT_EQ(ss::current().openapi_base_url, "http://127.0.0.1:1234/maplestory/v1");

    ServiceSettings fake;
    fake.openapi_base_url = "http://127.0.0.1:4321/maplestory/v1";
    ss::override_for_tests(fake);
    EXPECT_EQ(ss::current(), fake);
    EXPECT_TRUE(ss::current_problems().empty());

    ss::set_data_dir(dir.path() / "no-such-folder");
    EXPECT_EQ(ss::current(), ServiceSettings{});
}

} // namespace
