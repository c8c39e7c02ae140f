// The profile stage: identity checks of the verification pass, then guild, creation year, recent
// access and liberation in every pass.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_evaluation_support.h"
#include "kelvarn/base/errors.h"

namespace kelvarn::testing::evaluation {
namespace {

// One row of the table: what differs from the base search and the basic payload, which pass is
// run, and the complete result expected as text.
struct ProfileCase
{
    const char* name;
    Json cfg;   // merged over the base search
    Json basic; // merged over the basic payload
    bool verify;
    std::string result;
};

// A search for an 아델 of level 260 to 290 on 스카니아, normal worlds only.
Json base_search()
{
    // The braces around 0 make a list with one world type, as the cases with {1} and {0, 1} do.
    return {{"min_level", 260}, {"max_level", 290}, {"job", "아델"}, {"world_name", "스카니아"}, {"world_types", {0}}};
}

// Serves TEST_P and TEST_F alike. The TEST_F bodies run without a parameter, so they must not call
// GetParam.
class ProfileTest : public EvaluationTest, public ::testing::WithParamInterface<ProfileCase>
{
};

constexpr const char* MATCH = R"({"stage":"match"})";
constexpr const char* BASIC_FAIL = R"({"stage":"basic_fail"})";

// The reason is inserted without escaping, so it must not contain a quote or a backslash.
std::string fresh(const char* reason)
{
    return std::string(R"({"stage":"fresh_fail","fresh_reason":")") + reason + "\"}";
}

TEST_P(ProfileTest, JudgesTheBasicPayload)
{
    const ProfileCase& c = GetParam();
    Json cfg = base_search();
    // A case written with {} holds a null value, which iterates as empty and leaves the base
    // search as it is. Other keys replace the base value whole, so {"world_name", ""} lifts the
    // restriction to 스카니아.
    for (auto it = c.cfg.begin(); it != c.cfg.end(); ++it)
        cfg[it.key()] = *it;
    server.set_default("character/basic", basic_payload(c.basic));
    // Without a row the result is just the stage and its reason, short enough to compare as a
    // whole.
    const Json result = evaluate(cfg, {.verify_identity = c.verify, .build_row = false});
    EXPECT_EQ(result.dump(), c.result);
    // A complete payload is fetched once whether it passes or fails. Only incomplete data leads to
    // a second request, as VerificationRequiresTheIdentityFields shows.
    EXPECT_EQ(server.hit_count("character/basic"), 1u);
}

// Level bounds are inclusive: 260 and 290 pass, 259 and 291 fail. With level and job both wrong,
// the level is reported, so it is judged first. The world type cases empty world_name, since
// otherwise the name check could decide them. Job and guild ignore spacing and case. A liberation
// code fits its own stage only: 2 passes 데스티니 1차 해방 but not 제네시스 해방, and an unknown condition
// matches nothing. The case names become test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileTest,
    ::testing::Values(
        // Identity, verification pass only.
        ProfileCase{"level_at_min", {}, {{"character_level", 260}}, true, MATCH},
        ProfileCase{"level_at_max", {}, {{"character_level", 290}}, true, MATCH},
        ProfileCase{"level_below", {}, {{"character_level", 259}}, true, fresh("레벨 변경")},
        ProfileCase{"level_above", {}, {{"character_level", 291}}, true, fresh("레벨 변경")},
        ProfileCase{
            "level_and_job", {}, {{"character_level", 259}, {"character_class", "카인"}}, true, fresh("레벨 변경")},
        ProfileCase{"job_changed", {}, {{"character_class", "카인"}}, true, fresh("직업 변경")},
        ProfileCase{"job_spacing_and_case", {{"job", "Ark Mage"}}, {{"character_class", "arkmage"}}, true, MATCH},
        ProfileCase{"job_all", {{"job", "전체"}}, {{"character_class", "카인"}}, true, MATCH},
        ProfileCase{"world_changed", {}, {{"world_name", "루나"}}, true, fresh("월드 변경")},
        ProfileCase{"world_any", {{"world_name", ""}}, {{"world_name", "루나"}}, true, MATCH},
        ProfileCase{
            "normal_only_on_eos", {{"world_name", ""}}, {{"world_name", "에오스"}}, true, fresh("월드 유형 변경")},
        ProfileCase{"special_only_on_helios",
                    {{"world_name", ""}, {"world_types", {1}}},
                    {{"world_name", "핼리오스"}},
                    true,
                    MATCH},
        ProfileCase{
            "special_only_on_normal", {{"world_name", ""}, {"world_types", {1}}}, {}, true, fresh("월드 유형 변경")},
        ProfileCase{
            "both_types", {{"world_name", ""}, {"world_types", {0, 1}}}, {{"world_name", "에오스"}}, true, MATCH},
        // The first pass judges no identity.
        ProfileCase{"first_pass_level_and_world",
                    {{"guild", "길드A"}, {"world_name", ""}},
                    {{"character_level", 100}, {"world_name", "에오스"}},
                    false,
                    MATCH},
        // Profile conditions, every pass.
        ProfileCase{"guild_spacing_and_case", {{"guild", "길 드a"}}, {}, false, MATCH},
        ProfileCase{"no_guild", {{"guild", "길드A"}}, {{"character_guild_name", nullptr}}, false, BASIC_FAIL},
        ProfileCase{"guild_changed_in_verification", {{"guild", "길드B"}}, {}, true, BASIC_FAIL},
        ProfileCase{"create_year", {{"create_year", 2021}}, {}, false, MATCH},
        ProfileCase{"create_year_other", {{"create_year", 2020}}, {}, false, BASIC_FAIL},
        ProfileCase{"recent_access_yes", {{"access", "최근 7일 접속"}}, {{"access_flag", "true"}}, false, MATCH},
        ProfileCase{"recent_access_no", {{"access", "최근 7일 접속"}}, {{"access_flag", "false"}}, false, BASIC_FAIL},
        ProfileCase{"other_access_no", {{"access", "최근 7일 미접속"}}, {{"access_flag", "false"}}, false, MATCH},
        ProfileCase{"other_access_yes", {{"access", "최근 7일 미접속"}}, {{"access_flag", "true"}}, false, BASIC_FAIL},
        ProfileCase{
            "genesis_code_1", {{"liberation", "제네시스 해방"}}, {{"liberation_quest_clear", "1"}}, false, MATCH},
        ProfileCase{
            "genesis_yes_word", {{"liberation", "제네시스 해방"}}, {{"liberation_quest_clear", "true"}}, false, MATCH},
        ProfileCase{
            "genesis_code_0", {{"liberation", "제네시스 해방"}}, {{"liberation_quest_clear", "0"}}, false, BASIC_FAIL},
        ProfileCase{
            "genesis_code_2", {{"liberation", "제네시스 해방"}}, {{"liberation_quest_clear", "2"}}, false, BASIC_FAIL},
        ProfileCase{
            "destiny_code_2", {{"liberation", "데스티니 1차 해방"}}, {{"liberation_quest_clear", "2"}}, false, MATCH},
        ProfileCase{
            "unknown_liberation", {{"liberation", "해방 완료"}}, {{"liberation_quest_clear", "1"}}, false, BASIC_FAIL}),
    [](const auto& info) { return std::string(info.param.name); });

// Level, job and world are set in the base search, but they belong to the verification pass. A
// creation year of 0 means no condition, so nothing here needs the basic payload.
TEST_F(ProfileTest, FirstPassWithoutProfileConditionAsksNoBasicPayload)
{
    Json cfg = base_search();
    cfg["create_year"] = 0;
    // The row has to be off, because building one requests the basic payload even when no
    // condition needs it.
    const Json result = evaluate(cfg, {.build_row = false});
    EXPECT_EQ(result.dump(), MATCH);
    EXPECT_TRUE(asked().empty());
}

TEST_F(ProfileTest, VerificationRequiresTheIdentityFields)
{
    // Without a class the payload is incomplete for the verification pass, whatever the first pass says.
    Json incomplete = basic_payload();
    // The key is removed altogether, which leaves the job comparison nothing to work with. The
    // outcome is a data issue under basic_fail, not the fresh_fail of a changed job.
    incomplete.erase("character_class");
    server.set_default("character/basic", incomplete);
    auto ctx = context(base_search());
    EXPECT_EQ(ctx->evaluate(candidate(), "ocid-1", live, {.verify_identity = true, .build_row = false}).dump(),
              R"({"stage":"basic_fail","data_issue":"기본정보 필수 항목 누락·응답 없음"})");
    // An incomplete answer is requested a second time before the stage gives up, both within the
    // single evaluate call above.
    EXPECT_EQ(server.hit_count("character/basic"), 2u);
}

// A bad search setting throws instead of producing a stage, so it cannot be mistaken for a
// candidate that failed.
TEST_F(ProfileTest, MalformedConfigurationValuesAreErrors)
{
    server.set_default("character/basic", basic_payload());
    Json no_bounds = base_search();
    no_bounds.erase("max_level");
    // The level bounds are read by the identity checks, so the missing max_level is provoked in
    // the verification pass. The creation year below is judged in every pass and needs no such
    // option.
    EXPECT_THROW(evaluate(no_bounds, {.verify_identity = true}), DataError);
    Json bad_year = base_search();
    bad_year["create_year"] = "올해";
    EXPECT_THROW(evaluate(bad_year), DataError);
}

} // namespace
} // namespace kelvarn::testing::evaluation
