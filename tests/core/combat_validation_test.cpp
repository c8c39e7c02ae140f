// The per-job validation record: its once-per-process reading with the fallback, and the texts of
// error ranges, observation days and a job's evidence lines.

#include "kelvarn/core/combat_validation.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalog_test_support.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/paths.h"

namespace {

using kelvarn::InputError;
using kelvarn::Json;
using kelvarn::test::TempDir;
using kelvarn::test::write_file;
namespace cv = kelvarn::core::combat_validation;

// The value evidence() must equal when the file cannot be used. It has no "schema" key and the
// whole record is compared, so nothing from an unusable file may show through.
Json fallback()
{
    return Json{{"jobs", Json::object()}, {"scope", cv::FALLBACK_SCOPE}};
}

// An install folder of its own whose data folder holds the evidence file written by the test.
class EvidenceFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root has to point at the temporary folder before the first evidence() call. The
        // reset drops a record read earlier in the process, which would otherwise be returned
        // without looking here.
        kelvarn::paths::override_root(root.path());
        cv::_reset_evidence();
    }
    void TearDown() override
    {
        // A record read from the temporary folder would otherwise stay cached for later tests in
        // the process.
        cv::_reset_evidence();
        kelvarn::paths::override_root(previous_root);
    }
    void write(std::string_view bytes) { write_file(file(), bytes); }
    std::filesystem::path file() const { return root / "data" / std::string(cv::EVIDENCE_FILE); }

    // Initialised during construction, before SetUp changes the root, and held as a copy, so
    // TearDown can put the old path back.
    const std::filesystem::path previous_root = kelvarn::paths::ROOT_DIR();
    TempDir root;
};

Json record_with(Json jobs)
{
    return Json{{"schema", cv::EVIDENCE_SCHEMA}, {"jobs", std::move(jobs)}, {"scope", "표본 설명"}};
}

// ---------------------------------------------------------------------------------------------
// The six-decimal text and error ranges

TEST(CombatValidationTexts, SignedSixDecimalsRoundsHalfEvenAndKeepsTheSign)
{
    // Numbers and numeric text with surrounding blanks are accepted alike. Ties are decided on the
    // decimal digits: 0.0000025 lies midway between 0.000002 and 0.000003 and goes to the even 2,
    // while 0.0000035 goes to 4.
    const std::vector<std::pair<Json, std::string>> cases = {
        {0.0000025, "+0.000002"},                               // a tie rounds to even
        {0.0000035, "+0.000004"},    {-0.0000001, "-0.000000"}, // the sign of a value rounded to zero stays
        {-0.0, "-0.000000"},         {0, "+0.000000"},
        {0.0, "+0.000000"},          {-0.0125, "-0.012500"},
        {0.003, "+0.003000"},        {12, "+12.000000"},
        {1e-7, "+0.000000"},         {123456.0000005, "+123456.000000"}, // the stored text, not its binary neighbour
        {"-0.0000015", "-0.000002"}, {" 2.5 ", "+2.500000"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(cv::signed_six_decimals(value), expected) << value.dump();
}

TEST(CombatValidationTexts, SignedSixDecimalsRefusesWhatIsNoNumber)
{
    // "1e40" is a finite number and is still refused, so readable syntax alone is not enough. A
    // boolean is refused too, not taken as 1.
    for (const Json& value : {Json(nullptr), Json(true), Json("abc"), Json("NaN"), Json("Infinity"), Json::array({1}),
                              Json(std::numeric_limits<double>::quiet_NaN()), Json("1e40")}) {
        try {
            cv::signed_six_decimals(value);
            ADD_FAILURE() << value.dump();
        } catch (const InputError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("검증 기록의 오차 값을 읽을 수 없습니다"))
                << error.what();
        }
    }
}

TEST(CombatValidationTexts, ErrorRangeWritesBothEndsOrHoldsBack)
{
    // The lower end decides whether there is a range: when it is absent or null the text holds
    // back, even with an upper end of 0.1. Zero is a real value and is written out.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "계산 보류 / 표본 없음"},
        {nullptr, "계산 보류 / 표본 없음"},
        {Json{{"count", 3}}, "계산 보류 / 표본 없음"},
        {Json{{"min_error_percent", nullptr}, {"max_error_percent", 0.1}}, "계산 보류 / 표본 없음"},
        {Json{{"min_error_percent", -0.0125}, {"max_error_percent", 0.003}}, "-0.012500% ~ +0.003000%"},
        {Json{{"min_error_percent", 0}, {"max_error_percent", 0}}, "+0.000000% ~ +0.000000%"},
    };
    for (const auto& [row, expected] : cases)
        EXPECT_EQ(cv::error_range(row), expected) << row.dump();
    // With a lower end present, a missing upper end is an error and not a held-back range.
    EXPECT_THROW(cv::error_range(Json{{"min_error_percent", 0.1}}), InputError);
}

// ---------------------------------------------------------------------------------------------
// Observation days

TEST(CombatValidationTexts, ObservationDatesInKoreaTime)
{
    // Days are taken after moving to UTC+9: 15:30Z on 1 May is 00:30 on 2 May, while 14:59:59Z is
    // 23:59:59 and stays on 1 May. Two ends on the same Korean day are written once, and an empty
    // string counts as absent, like null.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"observed_from", "2024-05-01T15:30:00Z"}}, "2024-05-02"},
        {Json{{"observed_from", "2024-05-01T14:59:59+00:00"}}, "2024-05-01"},
        {Json{{"observed_from", "2024-05-01T15:00:00"}}, "2024-05-02"}, // no zone: UTC
        {Json{{"observed_from", "2024-05-02T08:00:00+09:00"}}, "2024-05-02"},
        {Json{{"observed_from", "2024-05-01T15:30:00Z"}, {"observed_to", "2024-05-02T03:00:00+09:00"}}, "2024-05-02"},
        {Json{{"observed_from", "2024-05-01T00:00:00Z"}, {"observed_to", "2024-05-09T00:00:00Z"}},
         "2024-05-01 ~ 2024-05-09"},
        {Json{{"observed_to", "2024-05-09T00:00:00Z"}}, "2024-05-09"},
        {Json{{"observed_from", ""}, {"observed_to", nullptr}}, "—"},
        {Json::object(), "—"},
    };
    for (const auto& [row, expected] : cases)
        EXPECT_EQ(cv::observation_dates(row), expected) << row.dump();
}

TEST(CombatValidationTexts, ObservationDatesRefuseATimeThatIsNotIso)
{
    // A readable start does not excuse a bad end: month 13 in observed_to is refused. So is the
    // number 20240501, although its digits look like a date.
    for (const Json& row : {Json{{"observed_from", "yesterday"}},
                            Json{{"observed_from", "2024-05-01T00:00:00Z"}, {"observed_to", "2024-13-01"}},
                            Json{{"observed_from", 20240501}}}) {
        try {
            cv::observation_dates(row);
            ADD_FAILURE() << row.dump();
        } catch (const InputError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("관측 시각이 ISO 8601 형식이 아닙니다")) << error.what();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The record and a job's lines

TEST_F(EvidenceFileTest, JobLinesOfFixtureRows)
{
    // The rows take different branches of the text. The second has no error ends, no observation
    // times and a warning count of 0, so its range is held back and its date and warning lines are
    // left out. The third pairs a readable minimum with an unreadable maximum and has no
    // preset_search.
    write(kelvarn::json::dumps(record_with(Json{
        {"히어로",
         {{"count", 120},
          {"matched", 118},
          {"mismatch", 1},
          {"unavailable", 1},
          {"min_error_percent", -0.0125},
          {"max_error_percent", 0.003},
          {"observed_from", "2024-05-01T15:30:00Z"},
          {"observed_to", "2024-05-03T00:00:00"},
          {"source_warning_count", 2},
          {"preset_search", "included"}}},
        {"데몬어벤져",
         {{"count", 12},
          {"matched", 0},
          {"mismatch", 0},
          {"unavailable", 12},
          {"source_warning_count", 0},
          {"reference_estimates",
           {{"count", 12},
            {"date", "2024-05-04"},
            {"variants",
             {{"label_only", {{"min_percent", -0.5}, {"max_percent", 0.25}}},
              {"source_fixes", {{"min_percent", "-0.0000001"}, {"max_percent", 0}}}}}}},
          {"preset_search", "excluded"}}},
        {"제논",
         {{"count", 3},
          {"matched", 3},
          {"mismatch", 0},
          {"unavailable", 0},
          {"min_error_percent", 0.1},
          {"max_error_percent", "abc"},
          {"observed_from", "yesterday"}}},
    })));

    // error_range and observation_dates throw InputError on unreadable input, but here only the
    // affected line becomes a dash and the rest is still written. A row without preset_search ends
    // with the same line as one marked "included".
    const std::vector<std::pair<std::optional<std::string_view>, std::string>> cases = {
        {"히어로", "히어로 저장 검증 · 120명 · 정수 일치 118 / 차이 1 / 보류 1\n"
                   "기본 계산 관측 오차 · -0.012500% ~ +0.003000%\n"
                   "관측일 (한국시간) · 2024-05-02 ~ 2024-05-03\n"
                   "입력 시점 주의 2명 포함\n"
                   "프리셋 예상 검색: 이번 조회의 정수 일치 및 입력 검증 통과 시 사용"},
        {"데몬어벤져", "데몬어벤져 저장 검증 · 12명 · 정수 일치 0 / 차이 0 / 보류 12\n"
                       "기본 계산 관측 오차 · 계산 보류 / 표본 없음\n"
                       "공식 산식 미확정 · 별도 참고 추정 12명 (2024-05-04)\n"
                       "기본 추정 관측 오차 · -0.500000% ~ +0.250000%\n"
                       "HP 출처 가설 관측 오차 · -0.000000% ~ +0.000000%\n"
                       "다른 프리셋의 예상 전투력 검색 제외 · 현재 API 전투력 검색 지원"},
        // Values that cannot be read write "—" on their own lines.
        {"제논", "제논 저장 검증 · 3명 · 정수 일치 3 / 차이 0 / 보류 0\n"
                 "기본 계산 관측 오차 · —\n"
                 "관측일 (한국시간) · —\n"
                 "프리셋 예상 검색: 이번 조회의 정수 일치 및 입력 검증 통과 시 사용"},
        {"아델", "직업별 검증 기록 없음"},
        {std::nullopt, "직업별 검증 기록 없음"},
    };
    for (const auto& [job, expected] : cases)
        EXPECT_EQ(cv::job_evidence_text(job), expected) << job.value_or("(none)");
}

TEST_F(EvidenceFileTest, UnusableFilesGiveTheFallbackReadOnce)
{
    // The schema and BOM cases carry these same jobs, so only the schema or the leading mark can
    // cause the fallback there.
    const Json valid = record_with(Json{{"히어로", {{"count", 1}}}});
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"missing", std::nullopt},
        {"invalid JSON", "{\"schema\": "},
        {"BOM", "\xEF\xBB\xBF" + kelvarn::json::dumps(valid)},
        {"wrong schema", kelvarn::json::dumps(Json{{"schema", "kelvarn-combat-evidence-v0"}, {"jobs", valid["jobs"]}})},
        {"no schema", kelvarn::json::dumps(Json{{"jobs", valid["jobs"]}})},
        {"jobs no map", kelvarn::json::dumps(Json{{"schema", cv::EVIDENCE_SCHEMA}, {"jobs", Json::array()}})},
        {"top level no object", "[]"},
        {"not UTF-8", "{\"schema\": \"\xFF\"}"},
    };
    for (const auto& [name, bytes] : cases) {
        // Each pass ends by writing a good file, so it is removed first. Removing a file that does
        // not exist is no error, which the first pass relies on.
        std::filesystem::remove(file());
        if (bytes)
            write(*bytes);
        // Without this the record kept from the previous pass would be returned and the new bytes
        // never read.
        cv::_reset_evidence();
        const auto record = cv::evidence();
        EXPECT_EQ(*record, fallback()) << name;
        EXPECT_EQ(cv::job_evidence_text("히어로"), "직업별 검증 기록 없음") << name;
        // A failed read is not retried: a good file written now is not seen.
        write(kelvarn::json::dumps(valid));
        // Compares shared pointers, so the same record object must come back, not merely an equal
        // one.
        EXPECT_EQ(cv::evidence(), record) << name;
    }
}

TEST_F(EvidenceFileTest, AGoodFileIsReadOnceForEveryThread)
{
    write(kelvarn::json::dumps(record_with(Json{{"히어로", {{"count", 1}}}})));
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // vector never reallocates under them.
    std::vector<std::shared_ptr<const Json>> seen(8);
    std::vector<std::thread> threads;
    // Nothing has called evidence() since the reset in SetUp, so the threads compete for the first
    // read. The index is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = cv::evidence(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& record : seen)
        EXPECT_EQ(record, seen[0]);
    EXPECT_EQ((*seen[0])["scope"], "표본 설명");

    std::filesystem::remove(file());
    EXPECT_EQ(cv::evidence(), seen[0]);
    // The row holds only a count, so the absent matched, mismatch and unavailable counts are
    // written as 0.
    EXPECT_TRUE(
        cv::job_evidence_text("히어로").starts_with("히어로 저장 검증 · 1명 · 정수 일치 0 / 차이 0 / 보류 0\n"));
}

TEST_F(EvidenceFileTest, ShippedRecordHoldsNoJobs)
{
    // SetUp has already dropped the kept record, so the next evidence() reads from the source
    // folder.
    kelvarn::paths::override_root(KELVARN_SOURCE_DIR);
    const auto record = cv::evidence();
    EXPECT_EQ((*record)["schema"], cv::EVIDENCE_SCHEMA);
    EXPECT_EQ((*record)["jobs"], Json::object());
    const std::string scope = (*record)["scope"].get<std::string>();
    // The fallback has no jobs either, so the empty map above proves little by itself. A different
    // scope shows that the file was read.
    EXPECT_NE(scope, cv::FALLBACK_SCOPE);
    EXPECT_NE(scope.find("포함되어 있지 않습니다"), std::string::npos) << scope;
    EXPECT_EQ(cv::job_evidence_text("데몬어벤져"), "직업별 검증 기록 없음");
}

} // namespace
