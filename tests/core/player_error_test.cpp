// What the player reads for an error that ends a run or a lookup: never the client's internal marker,
// never a parser's or a library's English alone.
#include "kelvarn/core/player_error.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/core/equipment_engine/api_client.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
namespace pe = kelvarn::core::player_error;
using kelvarn::Json;

std::string parse_error(const std::string& text)
{
    try {
        kelvarn::json::loads_strict(text);
    } catch (const std::exception& error) {
        return pe::player_error_text(error);
    }
    return "parsed";
}

TEST(PlayerError, TheRejectedKeyReadsAsTheOpenApiMessage)
{
    const ee::ApiKeyInvalidError rejected;
    EXPECT_TRUE(pe::is_rejected_key(rejected));
    EXPECT_EQ(pe::player_error_text(rejected), "API Key가 유효하지 않습니다.");
    // Only the client's error type is the refusal; another error with the same text is not.
    EXPECT_FALSE(pe::is_rejected_key(kelvarn::DataError("API_KEY_INVALID")));
    EXPECT_FALSE(pe::is_rejected_key(kelvarn::RuntimeError("API_KEY_INVALID")));
}

TEST(PlayerError, EnglishTextsGetAKoreanSentenceFirst)
{
    EXPECT_EQ(parse_error(""),
              "데이터 형식이 올바르지 않아 읽을 수 없습니다. (Expecting value: line 1 column 1 (char 0))");
    EXPECT_EQ(parse_error("\"\xff\""),
              "데이터 형식이 올바르지 않아 읽을 수 없습니다. (Invalid UTF-8 data: line 1 column 2 (char 1))");
    try {
        (void)Json::parse("[]").at(3);
    } catch (const Json::exception& error) {
        const std::string text = pe::player_error_text(error);
        EXPECT_TRUE(text.starts_with("데이터 형식이 올바르지 않아 읽을 수 없습니다. ([json.exception.")) << text;
    }
    // A file failure names its cause from the errno table, also with a Korean folder in its path.
    EXPECT_EQ(pe::player_error_text(kelvarn::native_file::os_error(ENOSPC, "/home/유저/a.json")),
              "디스크 공간이 부족합니다.");
    EXPECT_EQ(pe::player_error_text(std::runtime_error("std::bad_alloc")),
              "알 수 없는 오류가 발생했습니다. (std::bad_alloc)");
}

TEST(PlayerError, KoreanTextsStandAsTheyAre)
{
    const ee::NexonApiError api(400, "OPENAPI00004", "bad", "https://x/id?character_name=[redacted]");
    EXPECT_EQ(pe::player_error_text(api), std::string(api.what()));
    for (const char* text :
         {"NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요.",
          "HTTP 401 OPENAPI00005: API Key가 유효하지 않습니다.", "유효한 저장 기록과 백업을 읽을 수 없습니다.", ""})
        EXPECT_EQ(pe::player_error_text(kelvarn::InputError(text)), text);
}

// The library's file failure is named from its own error code, not from its English words; a code the
// table does not know still reads Korean first, the library's words after it.
TEST(PlayerError, FilesystemErrorsAreNamedFromTheirOwnCode)
{
#ifdef _WIN32
    const std::string refused = "권한이 없거나 다른 프로그램이 파일을 사용 중입니다.";
#else
    const std::string refused = "파일이나 폴더에 쓸 권한이 없습니다.";
#endif
    struct Case
    {
        std::errc code;
        std::string starts;
    };
    const Case cases[] = {
        {std::errc::permission_denied, refused},
        {std::errc::no_space_on_device, "디스크 공간이 부족합니다."},
        {std::errc::read_only_file_system, "읽기 전용 디스크라 쓸 수 없습니다."},
        {std::errc::no_such_file_or_directory, "폴더나 파일을 찾을 수 없습니다."},
        {std::errc::network_unreachable,
         "네트워크 위치에 연결할 수 없습니다. 네트워크 연결과 공유 폴더 주소를 확인하세요."},
        {std::errc::protocol_error, "파일 작업 중 오류가 발생했습니다. (filesystem error: cannot create directories"},
    };
    for (const Case& c : cases) {
        const std::filesystem::filesystem_error error("cannot create directories", "/home/유저",
                                                      std::make_error_code(c.code));
        const std::string text = pe::player_error_text(error);
        if (c.code == std::errc::protocol_error)
            EXPECT_TRUE(text.starts_with(c.starts)) << text;
        else
            EXPECT_EQ(text, c.starts);
    }
}

} // namespace
