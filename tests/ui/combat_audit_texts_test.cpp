// The texts a combat audit report puts on the audit dialog: number forms, summary, context, status
// with its notes, the reference estimate's error text, the evidence summary and the ledger rows.

// The fixtures first: they name a variable `slots`, which Qt's headers make a keyword.
#include "core/combat_rerun_fixtures.h"

#include "kelvarn/ui/combat_audit/combat_audit.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/catalog_test_support.h"
#include "kelvarn/core/combat_validation.h"
#include "kelvarn/paths.h"

namespace {

using kelvarn::Json;
namespace ca = kelvarn::ui::combat_audit;
namespace audit = kelvarn::test::audit;
namespace cv = kelvarn::core::combat_validation;

// The base report most cases change one field of.
Json matched_report()
{
    // The numbers are stored as numbers but the percentage as text, the mix the text functions
    // have to accept.
    return Json{{"api_combat_power", 1234}, {"calculated_combat_power", 1234},
                {"difference", 0},          {"difference_percent", "0"},
                {"status", "matched"},      {"job", "히어로"}};
}

Json with(Json report, const Json& changes)
{
    // Adds or replaces whole top-level fields and does not merge nested objects. A null change is
    // stored as null and does not remove the key, which matters because some texts depend on a key
    // being present and not on its value.
    for (const auto& [key, value] : changes.items())
        report[key] = value;
    return report;
}

Json range(Json low, Json high)
{
    // The ends are taken as Json so that the cases can mix numbers and text, such as "-0.0125"
    // with 0.003.
    return Json{{"min_percent", std::move(low)}, {"max_percent", std::move(high)}};
}

Json reference_record(int cohort_count)
{
    // Only the cohort's size varies, because it decides whether the line about too few samples
    // appears. The other values are chosen for their rounding: "-0.0008226" becomes -0.000823 with
    // six decimals, and the ends "-0.0000005" and "0.0000015" lie exactly halfway between two
    // results.
    return Json{{"kind", "experimental_current_only"},
                {"blockers", Json::array()},
                {"note", "관측 오차 설명"},
                {"evidence_date", "2026-09-30"},
                {"cohort", {{"label", "1억~2억"}, {"count", cohort_count}}},
                {"overall", {{"count", 120}}},
                {"variants",
                 {{"label_only",
                   {{"label", "기본 추정"},
                    {"predicted_cp", 150000000},
                    {"difference", -1234},
                    {"error_percent", "-0.0008226"},
                    {"observed", range("-0.0125", 0.003)},
                    {"overall", range(-1, "2.5")}}},
                  {"source_fixes",
                   {{"label", "HP 출처 가설 적용"},
                    {"predicted_cp", 150001234},
                    {"difference", 0},
                    {"error_percent", 0},
                    {"observed", range(0, 0)},
                    {"overall", range("-0.0000005", "0.0000015")}}}}}};
}

std::vector<std::string> lines_of(const std::string& text)
{
    // Cuts at each line feed and keeps empty lines, so n line feeds give n + 1 entries. A text
    // that ends in a line feed gets an empty last entry, and an empty text gives one empty line; a
    // stray line feed therefore shows up in the comparisons.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

TEST(CombatAuditNumbers, GroupedSignedAndSixDecimalForms)
{
    // The minus sign is not counted as a digit when the groups are formed: -1234567 becomes
    // -1,234,567.
    const std::vector<std::pair<Json, std::string>> grouped = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456789, "123,456,789"}, {-1234567, "-1,234,567"}};
    for (const auto& [value, expected] : grouped)
        EXPECT_EQ(ca::grouped(value), expected) << value.dump();
    // Zero takes a plus sign here, while a negative number keeps its own sign and gets no second
    // one.
    const std::vector<std::pair<Json, std::string>> signed_grouped = {
        {0, "+0"}, {1234, "+1,234"}, {-56, "-56"}, {-1000, "-1,000"}};
    for (const auto& [value, expected] : signed_grouped)
        EXPECT_EQ(ca::signed_grouped(value), expected) << value.dump();
    // Exact halves go to the even digit: 0.0000025 ends in 2, 0.0000035 in 4, and 12.3456785 in 8.
    // The values are text because a binary floating-point number could not hold these halves
    // exactly. A small negative value keeps its sign when it rounds to zero, so -0.0000001 reads
    // -0.000000.
    const std::vector<std::pair<Json, std::string>> percents = {
        {"0", "+0.000000"},
        {"0.0000025", "+0.000002"},
        {"0.0000035", "+0.000004"},
        {"12.3456785", "+12.345678"},
        {"-3.333333333333333333333333333E-7", "-0.000000"},
        {"-0.0000001", "-0.000000"},
        {"0.001234", "+0.001234"},
        {"not a number", "not a number"}, // shown as stored rather than failing
    };
    for (const auto& [value, expected] : percents)
        EXPECT_EQ(ca::signed_percent(value), expected) << value.dump();
}

TEST(CombatAuditSummary, FirstApplicableFormWins)
{
    // The reconstruction only adds a third line to the plain form. It is also put into the cases
    // with current_api_combat_power and with the legacy estimate, where that line must not appear.
    const Json history = {{"calculated_combat_power", 1300}, {"difference", 66}, {"skills", Json::array()}};
    const Json legacy = {{"baseline_calculated_combat_power", 1100}, {"baseline_difference_percent", "-10.85899"}};
    // The key current_api_combat_power selects the two-line form for a chosen combination even
    // when its value is null. A reference estimate replaces the direct result, by its variants or,
    // with a blocker, by 참고 추정 보류. A missing difference or percentage gives a dash for the whole
    // difference, even where the difference itself is 1234. In the last legacy case the baseline
    // has no percentage, so the brackets are left out.
    const std::vector<std::pair<Json, std::string>> cases = {
        {matched_report(), "API 표시  1,234     직접 계산  1,234\n차이  +0 (+0.000000%)"},
        {with(matched_report(), {{"api_combat_power", nullptr}, {"difference", nullptr}}),
         "API 표시  정보 없음     직접 계산  1,234\n차이  —"},
        {Json{{"status", "unavailable"}}, "API 표시  정보 없음     직접 계산  계산 보류\n차이  —"},
        {with(matched_report(), {{"api_combat_power", 0}, {"difference", 1234}, {"difference_percent", nullptr}}),
         "API 표시  0     직접 계산  1,234\n차이  —"},
        {with(matched_report(),
              {{"calculated_combat_power", 2468}, {"difference", 1234}, {"difference_percent", "100"}}),
         "API 표시  1,234     직접 계산  2,468\n차이  +1,234 (+100.000000%)"},
        {with(matched_report(), {{"historical_event_reconstruction", history}}),
         "API 표시  1,234     직접 계산  1,234\n차이  +0 (+0.000000%)\n만료 효과 포함 과거 API값 재현  1,300  · 차이 "
         "+66"},
        {with(matched_report(), {{"current_api_combat_power", nullptr}, {"historical_event_reconstruction", history}}),
         "현재 API 전투력  정보 없음\n선택 조합 예상 전투력  1,234"},
        {with(matched_report(), {{"current_api_combat_power", 1200000}}),
         "현재 API 전투력  1,200,000\n선택 조합 예상 전투력  1,234"},
        {with(matched_report(), {{"da_reference", {{"blockers", {"표본 없음"}}, {"variants", Json::object()}}}}),
         "API 전투력  1,234\n참고 추정 보류"},
        {with(matched_report(), {{"da_reference", reference_record(7)}}),
         "API 전투력  1,234\n기본 추정  150,000,000  · API 대비 -1,234 (-0.000823%)\n"
         "HP 출처 가설 적용  150,001,234  · API 대비 +0 (+0.000000%)"},
        {with(matched_report(),
              {{"job", "제논"}, {"xenon_legacy_estimate", legacy}, {"historical_event_reconstruction", history}}),
         "API 표시  1,234\n구형 자료 추정 · 미검증  1,234  · 차이 +0 (+0.000000%)\n적용 전 계산  1,100 (-10.858990%)"},
        {with(matched_report(), {{"xenon_legacy_estimate", {{"baseline_calculated_combat_power", 1100}}}}),
         "API 표시  1,234\n구형 자료 추정 · 미검증  1,234  · 차이 +0 (+0.000000%)\n적용 전 계산  1,100"},
        {Json("no report at all"), "API 표시  정보 없음     직접 계산  계산 보류\n차이  —"},
    };
    // The report is printed with a failure because the cases carry no names. The last case is a
    // bare string, which must read like a report with no fields.
    for (const auto& [report, expected] : cases)
        EXPECT_EQ(ca::summary_text(report), expected) << report.dump();
}

TEST(CombatAuditContext, PresetLineAndStatBasis)
{
    const Json presets = {{"장비", 1}, {"하이퍼", 2}, {"어빌리티", 1}, {"유니온", 3}};
    // A preset kind that is absent is left out, while one stored as null reads 정보 없음. Without
    // main_stat there is no second line. The attack word is 마력 for magic and 공격력 otherwise, also
    // when the field is missing. champion_eligible has three outcomes: true, false, and null or
    // absent, which reads as too little information. A stored stat_formula_text takes the place of
    // the composed formula.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"active_presets", presets}}, "조회한 현재 프리셋 · 장비 1 · 하이퍼 2 · 어빌리티 1 · 유니온 3"},
        {Json{{"active_presets", Json::object()}}, "조회한 현재 프리셋 · "},
        {Json::object(), "조회한 현재 프리셋 · "},
        {Json{{"current_api_combat_power", 5}, {"active_presets", {{"장비", nullptr}, {"하이퍼", 3}}}},
         "선택한 프리셋 · 장비 정보 없음 · 하이퍼 3"},
        {Json{{"active_presets", presets},
              {"main_stat", "STR"},
              {"sub_stat", "DEX"},
              {"attack_stat", "atk"},
              {"champion_eligible", true}},
         "조회한 현재 프리셋 · 장비 1 · 하이퍼 2 · 어빌리티 1 · 유니온 3\n스탯 기준 · STR×4 + DEX / 공격력 · 챔피언 "
         "휘장 적용"},
        {Json{{"main_stat", "LUK"}, {"sub_stat", "DEX"}, {"extra_sub_stat", "STR"}, {"champion_eligible", false}},
         "조회한 현재 프리셋 · \n스탯 기준 · LUK×4 + DEX + STR / 공격력 · 챔피언 미등록 · 휘장 제외"},
        {Json{{"main_stat", "INT"}, {"sub_stat", "LUK"}, {"attack_stat", "magic"}, {"champion_eligible", nullptr}},
         "조회한 현재 프리셋 · \n스탯 기준 · INT×4 + LUK / 마력 · 챔피언 등록 정보 부족"},
        {Json{{"main_stat", "STR"}, {"stat_formula_text", "STR + DEX + LUK · 컨버전·구간 보정 검증식"}},
         "조회한 현재 프리셋 · \n스탯 기준 · STR + DEX + LUK · 컨버전·구간 보정 검증식 / 공격력 · 챔피언 등록 정보 "
         "부족"},
    };
    for (const auto& [report, expected] : cases)
        EXPECT_EQ(ca::context_text(report), expected) << report.dump();
}

// The base texts are constants because the note cases append to them. A case that expects one of
// them alone checks that its condition adds no note.
constexpr const char* MATCHED =
    "이번 조회의 API 전투력과 일치합니다. 게임 내 실제 착용 상태까지 검증한 결과는 아닙니다.";
constexpr const char* MISMATCH =
    "API 전투력과 차이가 있습니다. 계산 규칙을 확인 중이며, 이 계산값으로 검색 결과를 제외하지 않습니다.";
// Starts with a line feed because it is only ever appended to a base text, like the other notes.
constexpr const char* ACCESS =
    "\nAPI 접속 플래그가 미접속입니다. 공개 옵션과 표시 전투력의 갱신 시점이 같은지 확인되지 않았습니다.";

TEST(CombatAuditStatus, BaseTextsByStatus)
{
    // The missing reasons follow the base text one per line. With no reasons the text still ends
    // in the line feed that would come before them. Blockers of a reference estimate replace the
    // base text even when the status is matched.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"status", "preview"}},
         "선택한 공개 옵션으로 직접 계산한 예상값입니다. 현재 장비 검산은 API와 일치했지만, "
         "이 조합의 실제 전투력은 착용 후 확인이 필요합니다."},
        {Json{{"status", "matched"}}, MATCHED},
        {Json{{"status", "mismatch"}}, MISMATCH},
        {Json{{"status", "unavailable"}, {"missing", {"장비 정보 없음", "규칙 미확정"}}},
         "계산에 필요한 정보 또는 검증된 적용 규칙이 부족합니다.\n장비 정보 없음\n규칙 미확정"},
        {Json{{"status", "unavailable"}}, "계산에 필요한 정보 또는 검증된 적용 규칙이 부족합니다.\n"},
        {Json{{"status", "matched"}, {"da_reference", {{"blockers", {"A", "B"}}, {"variants", Json::object()}}}},
         "참고 추정 보류\nA\nB"},
    };
    for (const auto& [report, expected] : cases)
        EXPECT_EQ(ca::status_text(report), expected) << report.dump();
}

TEST(CombatAuditStatus, NotesInOrderAndTheirConditions)
{
    // 435 stars is the last value the rule covers, so the HP candidate is shown, grouped as
    // 12,345. The case with 436 expects the text for a value out of range instead.
    const Json da_rule = {{"equipped_stars", 435}, {"conversion_hp", 12345}};
    // With this estimate in the report, the job warning and the assumptions are not shown, but the
    // source consistency warning still is. The case that uses it sets all three to pin that down.
    const Json blocked = {{"blockers", {"보류"}}, {"variants", Json::object()}};
    // Repeated notes are shown once: 가정 2 is both an assumption and a warning, and 이유 A occurs
    // twice. The special sources are picked by the start of their name, so 이벤트 · 버닝 is listed and
    // 장비 · 이벤트 · 반지 is not. The access note needs a mismatch together with the text "false"; a
    // boolean false does not bring it. The reconstruction note needs a difference of exactly 0, so
    // 3 adds nothing.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"status", "matched"}, {"job_warning", "특수 직업"}}, std::string(MATCHED) + "\n⚠ 특수 직업"},
        {Json{{"status", "matched"},
              {"job", "데몬어벤져"},
              {"job_rule", da_rule},
              {"job_warning", "특수 직업"},
              {"assumptions", {"가정"}},
              {"source_consistency_warnings", {"시점 주의"}},
              {"da_reference", blocked}},
         "참고 추정 보류\n보류\n데벤 HP 가정 · 장비 추가 HP 80% · 컨버전 HP 후보 12,345 · 의지·HEXA·직업 보정 검증 "
         "중\n시점 주의"},
        {Json{{"status", "mismatch"}, {"job", "데몬어벤져"}, {"job_rule", {{"equipped_stars", 436}}}},
         std::string(MISMATCH) + "\n컨버전 증가 HP 미확정 · 확인된 표 범위 435성 초과"},
        {Json{{"status", "matched"},
              {"job", "제논"},
              {"job_rule", {{"conversion_raw_per_primary", "28"}, {"coefficient", "1.5"}}},
              {"xenon_legacy_estimate", {{"baseline_calculated_combat_power", 1}}}},
         std::string(MATCHED) + "\n제논 임시 추정식 · 컨버전 각 28 (퍼센트 적용 전) · 계수 1.5"},
        {Json{{"status", "matched"},
              {"job", "제논"},
              {"job_rule", {{"conversion_raw_per_primary", "28"}, {"coefficient", "1.5"}}}},
         std::string(MATCHED) + "\n제논 검증식 · 컨버전 각 28 (퍼센트 적용 전) · 계수 1.5"},
        {Json{{"status", "matched"}, {"job", "히어로"}, {"job_rule", {{"x", 1}}}}, MATCHED},
        {Json{{"status", "matched"}, {"snapshot_changed", true}},
         std::string(MATCHED) + "\n조회 중 능력치 또는 장비·유니온 입력이 변경되었습니다. 다시 조회해 비교하세요."},
        {Json{{"status", "preview"},
              {"current_api_combat_power", 1},
              {"historical_event_reconstruction", {{"difference", 0}, {"skills", Json::array()}}}},
         "선택한 공개 옵션으로 직접 계산한 예상값입니다. 현재 장비 검산은 API와 일치했지만, 이 조합의 실제 전투력은 "
         "착용 후 "
         "확인이 필요합니다.\n만료된 의 API 잔존 효과를 과거 스냅샷에만 복원하면 API 표시값과 일치합니다. 현재 프리셋 "
         "예상에는 반영하지 않습니다."},
        {Json{{"status", "mismatch"}, {"historical_event_reconstruction", {{"difference", 0}, {"skills", {"A", "B"}}}}},
         std::string(MISMATCH) +
             "\n만료된 A, B의 API 잔존 효과를 과거 스냅샷에만 복원하면 API 표시값과 일치합니다. 현재 "
             "프리셋 예상에는 반영하지 않습니다."},
        {Json{{"status", "mismatch"}, {"historical_event_reconstruction", {{"difference", 3}, {"skills", {"A"}}}}},
         MISMATCH},
        {Json{{"status", "mismatch"}, {"access_flag", "false"}}, std::string(MISMATCH) + ACCESS},
        {Json{{"status", "matched"}, {"access_flag", "false"}}, MATCHED},
        {Json{{"status", "mismatch"}, {"access_flag", false}}, MISMATCH},
        {Json{
             {"status", "matched"}, {"assumptions", {"가정 1", "가정 2"}}, {"source_consistency_warnings", {"가정 2"}}},
         std::string(MATCHED) + "\n가정 1\n가정 2"},
        {Json{{"status", "matched"},
              {"source_adjustments", {{{"reason", "이유 A"}}, {{"reason", "이유 B"}}, {{"reason", "이유 A"}}}}},
         std::string(MATCHED) + "\n이유 A\n이유 B"},
        {Json{{"status", "matched"},
              {"ledger",
               {{{"source", "세트 · 여명"}},
                {{"source", "장비 · 모자"}},
                {{"source", "세트 · 여명"}},
                {{"source", "장비 · 이벤트 · 반지"}},
                {{"source", "이벤트 · 버닝"}},
                {{"values", {{"atk", "1"}}}}}}},
         std::string(MATCHED) + "\n특수 적용 확인 · 세트 · 여명 / 이벤트 · 버닝"},
        {Json{{"status", "matched"}, {"expired_equipment", {{{"slot", "반지1"}, {"name", "링"}}, Json::object()}}},
         std::string(MATCHED) + "\n만료 장비 감지 · 반지1 링 / 부위 미상 이름 미상"},
        {Json{{"status", "matched"},
              {"source_date_evidence",
               {{"expired_artifacts", {{{"name", "크리스탈"}}}},
                {"expired_options", {{{"name", "칭호"}}, Json::object()}},
                {"invalid_options", Json::array()}}}},
         std::string(MATCHED) + "\n만료 옵션 제외 · 칭호 / 이름 미상\n만료 아티팩트 · 크리스탈"},
        {Json{{"status", "matched"}, {"title_info", {{"name", "칭호"}, {"shape_name", "외형"}}}},
         std::string(MATCHED) +
             "\nAPI 옵션 칭호: 칭호 / 외형: 외형\n실제 착용 칭호와 같은지 확인하세요. 칭호 불일치 제보가 "
             "있으며 원인은 미확정입니다."},
        {Json{{"status", "matched"}, {"title_info", {{"name", nullptr}, {"shape_name", "외형"}}}}, MATCHED},
        {Json{{"status", "matched"}, {"union_state_presets_available", true}, {"unavailable_union_presets", {2}}},
         std::string(MATCHED) +
             "\n유니온 배치 프리셋 정보는 조회했으며, 조합 예상값에는 현재 적용 유니온을 유지합니다."},
        {Json{{"status", "matched"}, {"union_state_presets_available", false}, {"unavailable_union_presets", {2}}},
         std::string(MATCHED) + "\n다른 유니온 프리셋 정보가 없어 유니온은 현재 적용 상태를 유지합니다."},
        // Odd shapes read as absent rather than failing.
        {Json{{"status", "matched"},
              {"ledger", "x"},
              {"expired_equipment", 3},
              {"title_info", "t"},
              {"source_date_evidence", {1, 2}},
              {"job_rule", Json::array()}},
         MATCHED},
    };
    // The whole text is compared, so a note too many fails just as a missing one does, and so does
    // a wrong order. This is also how the cases that expect only MATCHED or MISMATCH prove that a
    // half-filled title, a rule for an ordinary job or an odd shape stays silent.
    for (const auto& [report, expected] : cases)
        EXPECT_EQ(ca::status_text(report), expected) << report.dump();
}

TEST(CombatAuditStatus, ReferenceWithoutBlockersStartsWithItsErrorText)
{
    const Json report = {{"status", "experimental"},
                         {"job", "데몬어벤져"},
                         {"job_warning", "특수 직업"},
                         {"assumptions", {"가정"}},
                         {"da_reference", reference_record(7)}};
    // The job warning and the assumption in the report must not appear. Both sides use the same
    // function for the reference text, so this checks only that nothing is added; the wording is
    // checked line by line in the next test.
    EXPECT_EQ(ca::status_text(report), ca::reference_error_text(reference_record(7)));
}

TEST(CombatAuditReference, ErrorTextLines)
{
    const std::vector<std::string> lines = lines_of(ca::reference_error_text(reference_record(7)));
    // The order is fixed: heading, note, material line, observed range per variant, size of the
    // whole sample, overall range per variant, and the closing hypothesis line. Seven people are
    // enough to leave the shortage line out. The ends "-0.0000005" and "0.0000015" show the
    // rounding of halves to the even digit, as 0 and 2 in the sixth place.
    const std::vector<std::string> expected = {
        "참고 추정 · 공식 산식 미확정",
        "관측 오차 설명",
        "관측 자료 2026-09-30 · 현재 API 기준 1억~2억 · 7명",
        "기본 추정 관측 오차: -0.012500% ~ +0.003000%",
        "HP 출처 가설 적용 관측 오차: +0.000000% ~ +0.000000%",
        "전체 120명에는 상태 변경과 큰 오차 사례도 포함됩니다.",
        "기본 추정 전체 관측: -1.000000% ~ +2.500000%",
        "HP 출처 가설 적용 전체 관측: -0.000000% ~ +0.000002%",
        "HP 출처 가설 적용: 캐시 HP 80%·어빌리티 고정 HP에 HP% 적용. 일부 표본에서는 오차가 더 커집니다.",
    };
    EXPECT_EQ(lines, expected);

    const std::string shortage = "표본 부족: 이 구간의 일반적인 정확도를 판단하기 어렵습니다.";
    // The counts 4 and 5 stand on both sides of the limit: 4 still gets the shortage line, 5 no
    // longer does.
    for (const auto& [count, has_line] :
         std::vector<std::pair<int, bool>>{{1, true}, {4, true}, {5, false}, {40, false}}) {
        const std::vector<std::string> got = lines_of(ca::reference_error_text(reference_record(count)));
        // The shortage line makes ten lines out of nine and takes index 3, right after the
        // material line. The size is asserted first so that the access to got[3] stays within the
        // vector.
        ASSERT_EQ(got.size(), has_line ? 10u : 9u) << count;
        EXPECT_EQ(got[3] == shortage, has_line) << count;
        EXPECT_EQ(got.back(), expected.back()) << count;
    }
    // Whatever the variants, the hypothesis line closes the text with no line feed after it.
    Json no_variants = reference_record(9);
    no_variants["variants"] = Json::object();
    const std::string text = ca::reference_error_text(no_variants);
    EXPECT_FALSE(text.ends_with("\n"));
    EXPECT_TRUE(text.ends_with(expected.back()));
    // Each of the two variants contributes an observed and an overall line, so without them nine
    // lines shrink to five.
    EXPECT_EQ(lines_of(text).size(), 5u);
    EXPECT_NO_THROW(ca::reference_error_text(Json("odd")));
}

// An install folder whose evidence file holds one job row.
class CombatAuditEvidence : public ::testing::Test
{
protected:
    // The steps build on each other: the file is written first, then the root is pointed at it,
    // and the reset drops evidence read earlier, so the next lookup reads from the new folder.
    void SetUp() override
    {
        // The counts add up as in a real record, 10 + 1 + 1 = 12, and the two error ends are
        // numbers here, not text.
        const Json record = {{"schema", cv::EVIDENCE_SCHEMA},
                             {"jobs",
                              {{"히어로",
                                {{"count", 12},
                                 {"matched", 10},
                                 {"mismatch", 1},
                                 {"unavailable", 1},
                                 {"min_error_percent", -0.0125},
                                 {"max_error_percent", 0.003},
                                 {"observed_from", "2026-09-01T15:30:00Z"}}}}}};
        kelvarn::test::write_file(root.path() / "data" / std::string(cv::EVIDENCE_FILE), record.dump());
        kelvarn::paths::override_root(root.path());
        cv::_reset_evidence();
    }
    void TearDown() override
    {
        // Loaded evidence has to go together with the folder it came from. The copy test further
        // down also asks for 히어로 and expects no record, so evidence left behind from this fixture
        // would change its result.
        cv::_reset_evidence();
        kelvarn::paths::override_root(previous_root);
    }
    // Read when the fixture object is built, which is before SetUp moves the root, so it holds the
    // folder to go back to. The temporary folder is a member as well and is removed only after
    // TearDown has stopped using it.
    const std::filesystem::path previous_root = kelvarn::paths::ROOT_DIR();
    kelvarn::test::TempDir root;
};

TEST_F(CombatAuditEvidence, SummaryIsTwoLinesAndTheTipAddsTheDisclaimer)
{
    // Begins with a line feed because it is appended to the tip as a line of its own.
    const std::string disclaimer =
        "\n특정 저장 표본의 검증 기록이며 현재 캐릭터의 정확도나 오차 범위를 보장하지 않습니다.";
    const auto [lines, tip] = ca::evidence_summary_texts(Json{{"job", "히어로"}});
    EXPECT_EQ(
        lines,
        "히어로 저장 검증 · 12명 · 정수 일치 10 / 차이 1 / 보류 1\n기본 계산 관측 오차 · -0.012500% ~ +0.003000%");
    // The tip is built from the core's own evidence text, so the test pins how the two are joined
    // and not the wording of the first part.
    EXPECT_EQ(tip, cv::job_evidence_text("히어로") + disclaimer);
    // A job without a record, a report without a job and a job that is not text all lead to the
    // same answer, and the disclaimer stays in the tip each time.
    for (const Json& report : {Json{{"job", "팔라딘"}}, Json::object(), Json{{"job", 3}}}) {
        const auto [none, none_tip] = ca::evidence_summary_texts(report);
        EXPECT_EQ(none, "직업별 검증 기록 없음") << report.dump();
        EXPECT_EQ(none_tip, "직업별 검증 기록 없음" + disclaimer) << report.dump();
    }
}

TEST(CombatAuditLedger, EffectTextKeepsStoredValues)
{
    // Values are printed as stored, so "1.50" keeps its last zero, and they follow the order of
    // the fields. A field without a label shows its own key, like mystery. A zero is printed too:
    // leaving zeros out is the work of ledger_rows, not of this function.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"atk", "30"}, {"STRPer", "3"}}, "공격력 30 · STR% 3"},
        {Json::object(), ""},
        {Json{{"HPAbs", "-12"}, {"crit", "1.50"}, {"mystery", "7"}},
         "HP (% 미적용) -12 · 크리티컬 데미지% 1.50 · mystery 7"},
        {Json{{"boss", 0}}, "보스 데미지% 0"},
    };
    for (const auto& [values, expected] : cases)
        EXPECT_EQ(ca::effect_text(values), expected) << values.dump();
}

TEST(CombatAuditLedger, RowsHideZerosAndFieldsOutsideTheFormula)
{
    // The zeros come in three spellings, "0.00", "-0" and "0", and all must count as zero. 많음
    // cannot be read as a number, so it is kept and shown; dropping it would hide a source from
    // the reader.
    const Json report = {{"inputs", {{"STR", "100"}, {"atk", "0.00"}, {"HP", "500"}}},
                         {"combat_fields", {"STR", "atk"}},
                         {"ledger",
                          {{{"source", "장비 · 모자"}, {"values", {{"STR", "100"}, {"atk", "-0"}}}},
                           {{"source", "펫 · 체력"}, {"values", {{"HP", "500"}}}},
                           {{"source", "이상한 값"}, {"values", {{"atk", "많음"}}}},
                           {{"source", "영"}, {"values", {{"STR", "0"}}}}}}};
    // Joins the source with effect_text, so the comparison covers which rows remain and which
    // fields remain inside each row.
    auto sources = [](const std::vector<ca::LedgerRow>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.source + " = " + ca::effect_text(row.values));
        return out;
    };
    // The pet row disappears because its only field, HP, is outside the formula; the last row
    // because its only value is zero. The hat stays, but without its atk of "-0".
    EXPECT_EQ(sources(ca::ledger_rows(report, false)),
              (std::vector<std::string>{"합계 = STR 100", "장비 · 모자 = STR 100", "이상한 값 = 공격력 많음"}));
    // The switch brings HP back in the total and the pet row, while the zero row stays away.
    EXPECT_EQ(sources(ca::ledger_rows(report, true)),
              (std::vector<std::string>{"합계 = STR 100 · HP 500", "장비 · 모자 = STR 100", "펫 · 체력 = HP 500",
                                        "이상한 값 = 공격력 많음"}));

    // With a reference estimate the total is named apart and the extra rows come last; without
    // formula fields every field of the inputs counts.
    Json estimated = report;
    // HP now appears even though the second argument stays false, because no list of formula
    // fields narrows the choice any more.
    estimated.erase("combat_fields");
    estimated["da_reference"] = {{"blockers", Json::array()},
                                 {"extra_ledger", {{{"source", "추정 · HP"}, {"values", {{"HP", "9"}}}}}}};
    EXPECT_EQ(sources(ca::ledger_rows(estimated, false)),
              (std::vector<std::string>{"기본 원장 합계 · 추정 추가 전 = STR 100 · HP 500", "장비 · 모자 = STR 100",
                                        "펫 · 체력 = HP 500", "이상한 값 = 공격력 많음", "추정 · HP = HP 9"}));
}

TEST(CombatAuditLedger, CopyListsSourcesDatesAndEveryStoredValue)
{
    // The data holds one gap of each kind: an empty reference, an expired option without name or
    // date, and a ledger row with a field outside the formula and a zero.
    const Json report = {
        {"job", "히어로"},
        {"fetched_at", "2026-10-01T03:00:00+00:00"},
        {"source_adjustments", {{{"reference", "업데이트 안내 2026-09"}}, {{"reference", ""}}}},
        {"stat_rule_sources", {"직업 규칙 안내"}},
        {"expired_equipment", {{{"slot", "반지1"}, {"name", "링"}, {"date_expire", "2026-09-01T00:00+09:00"}}}},
        {"source_date_evidence",
         {{"expired_options", {Json::object(), {{"name", "칭호"}, {"date_option_expire", "2026-09-02"}}}},
          {"expired_artifacts", {{{"name", "크리스탈"}, {"date_expire", "2026-09-03"}}}}}},
        {"combat_fields", {"STR"}},
        {"ledger", {{{"source", "펫 · 체력"}, {"values", {{"HP", "500"}, {"STR", "0"}}}}}}};
    // The letters stand for the summary, context and status texts, which the caller passes in.
    // They must come out unchanged, right after the title.
    const std::string text = ca::copy_text(report, "닉 · 전투력 계산 내역", "S", "C", "T");
    // The empty reference gives no line. Unlike the table, the copy leaves nothing out of a ledger
    // row: HP is listed although only STR is a combat field, and STR although it is 0. The expired
    // option without details is kept, with words in place of the name and the date.
    const std::vector<std::string> expected = {
        "닉 · 전투력 계산 내역",
        "S",
        "C",
        "T",
        "직업별 검증 기록 없음",
        "직업별 오차는 특정 저장 표본의 관측 기록이며 보장 범위가 아닙니다.",
        "조회 시간: 2026-10-01T03:00:00+00:00",
        "방무: 전투력 계산에서 제외",
        "보정 근거: 업데이트 안내 2026-09",
        "직업 스탯 근거: 직업 규칙 안내",
        "만료 장비 · 반지1 · 링 · 2026-09-01T00:00+09:00",
        "만료 옵션 제외 · 이름 미상 · 날짜 미상",
        "만료 옵션 제외 · 칭호 · 2026-09-02",
        "만료 아티팩트 · 크리스탈 · 2026-09-03",
        "펫 · 체력: HP 500 · STR 0",
    };
    EXPECT_EQ(lines_of(text), expected);
}

TEST(CombatAuditLabels, AmmunitionLabels)
{
    // An attack of 0 reads as no projectile and as a direct choice, whatever name and selection
    // are stored. An empty name falls back to the word 투사체. A missing selection counts as the
    // default assumption, and the word 공격력 appears only in the label of a selected projectile.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"ammunition_attack", 9}, {"ammunition_name", "티타늄 화살"}, {"ammunition_selected", false}},
         "투사체 기준 · 티타늄 화살 +9 (기본 가정)"},
        {Json{{"ammunition_attack", 5}, {"ammunition_name", "티타늄 화살"}, {"ammunition_selected", true}},
         "투사체 기준 · 티타늄 화살 공격력 +5 (직접 선택)"},
        {Json{{"ammunition_attack", 0}, {"ammunition_name", "티타늄 화살"}, {"ammunition_selected", false}},
         "투사체 기준 · 투사체 미장착 +0 (직접 선택)"},
        {Json{{"ammunition_attack", 9}, {"ammunition_name", ""}}, "투사체 기준 · 투사체 +9 (기본 가정)"},
    };
    for (const auto& [entry, expected] : cases)
        EXPECT_EQ(ca::ammunition_label(entry), expected) << entry.dump();
}

// The audit's own reports read without surprises: the hero fixture matches.
TEST(CombatAuditFixtures, MatchedFixtureReport)
{
    const Json report = audit::audited(audit::fixture_h());
    // The texts below are those of a matched report, so the test stops here with the whole report
    // printed if the calculation itself gave another status.
    ASSERT_EQ(report["status"], "matched") << report.dump();
    EXPECT_EQ(ca::summary_text(report), "API 표시  40,912     직접 계산  40,912\n차이  +0 (+0.000000%)");
    // Only the beginning is compared here and in the status check, since the presets and any notes
    // that follow depend on the fixture's data.
    EXPECT_TRUE(ca::context_text(report).starts_with("조회한 현재 프리셋 · 장비 "));
    EXPECT_TRUE(ca::status_text(report).starts_with(MATCHED));
    EXPECT_FALSE(ca::ledger_rows(report, false).empty());
}

} // namespace
