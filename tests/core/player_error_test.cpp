// What the player reads for an error that ends a run or a lookup: never the client's internal marker,
// never a parser's or a library's English alone.
#include "kelvarn/core/equipment_engine/player_error.h"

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
using kelvarn::Json;

std::string parse_error(const std::string& text)
{
    try {
        kelvarn::json::loads_strict(text);
    } catch (const std::exception& error) {
        return ee::player_error_text(error);
    }
    return "parsed";
}

TEST(PlayerError, TheRejectedKeyReadsAsTheOpenApiMessage)
{
    const kelvarn::RuntimeError rejected("API_KEY_INVALID");
    EXPECT_TRUE(ee::is_rejected_key(rejected));
    EXPECT_EQ(ee::player_error_text(rejected), "API Key가 유효하지 않습니다.");
    // Only the client's runtime error is the marker; a data error with the same text is not.
    EXPECT_FALSE(ee::is_rejected_key(kelvarn::DataError("API_KEY_INVALID")));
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
        const std::string text = ee::player_error_text(error);
        EXPECT_TRUE(text.starts_with("데이터 형식이 올바르지 않아 읽을 수 없습니다. ([json.exception.")) << text;
    }
    // A file failure names its cause from the errno table, also with a Korean folder in its path.
    EXPECT_EQ(ee::player_error_text(kelvarn::native_file::os_error(ENOSPC, "/home/유저/a.json")),
              "디스크 공간이 부족합니다.");
    const std::filesystem::filesystem_error fs_error("cannot create directories", "/home/유저",
                                                     std::make_error_code(std::errc::permission_denied));
    EXPECT_TRUE(ee::player_error_text(fs_error).starts_with("파일 작업 중 오류가 발생했습니다. (")) << fs_error.what();
    EXPECT_EQ(ee::player_error_text(std::runtime_error("std::bad_alloc")),
              "알 수 없는 오류가 발생했습니다. (std::bad_alloc)");
}

TEST(PlayerError, KoreanTextsStandAsTheyAre)
{
    const ee::NexonApiError api(400, "OPENAPI00004", "bad", "https://x/id?character_name=[redacted]");
    EXPECT_EQ(ee::player_error_text(api), std::string(api.what()));
    for (const char* text :
         {"NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요.",
          "HTTP 401 OPENAPI00005: API Key가 유효하지 않습니다.", "유효한 저장 기록과 백업을 읽을 수 없습니다.", ""})
        EXPECT_EQ(ee::player_error_text(kelvarn::InputError(text)), text);
}

} // namespace
