/*
 * Checks _condition_number against a slower reference reading, over a table of option lines
 * crossed with the option definitions of both modes, plus a null one. For keys starting with
 * "per9_" the last number in the text counts, for other targets the first. A second test runs the
 * same two rules on very long texts with fixed expected values.
 */
#include "kelvarn/core/equipment_engine/options.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

// The reading as it was first written: the last of the successive matches, each found by a fresh
// find_number call (which looks at the whole text again every time).
std::optional<double> reference(const Json& actual, const ee::OptionTypeDef* target)
{
    if (!target || !target->key.starts_with("per9_"))
        return ee::_first_number(actual);
    const std::string text = ee::detail::loose_text(actual);
    std::optional<ee::detail::NumberMatch> found;
    // Each search resumes at the end of the previous match, so the loop leaves the last one in
    // found. Moving from an optional leaves it engaged, which is why the step can still read
    // m->end.
    for (auto m = ee::detail::find_number(text, 0, true); m; m = ee::detail::find_number(text, m->end, true))
        found = std::move(m);
    return found ? ee::detail::match_magnitude(*found) : std::nullopt;
}

// Option lines as the Open API and the other option tests give them, and odd numbers around them.
const std::vector<Json>& option_lines()
{
    static const std::vector<Json> lines = {
        "캐릭터 기준 9레벨 당 STR : +2",
        "캐릭터 기준 9레벨 당 DEX +2",
        "캐릭터 기준 99999999999999999999레벨 당 LUK +1",
        "STR : +12%",
        "STR : +9%",
        "보스 몬스터 공격 시 데미지 : +40%",
        "몬스터 방어율 무시 : +30%",
        "모든 스킬의 재사용 대기시간 : -2초",
        "크리티컬 데미지 : +8%",
        "올스탯 : +9%",
        "공격 시 3% 확률로 138의 HP 회복",
        "<쓸만한 헤이스트> 스킬 사용 가능",
        "ＳＴＲ ： ＋１２％",
        "캐릭터 기준 ９레벨 당 ＤＥＸ ： ＋３",
        "STR :\u3000+10",
        "공격력 : +10, 마력 : +10",
        "크리티컬 데미지 : +0.5%",
        "보스 몬스터 공격 시 데미지 : +" + std::string(400, '9') + "%",
        "1,234",
        ".5",
        "2.",
        "1.2.3",
        "+-5",
        "--5 +",
        "9레벨 당 +",
        "STR",
        "",
        "   ",
        Json(),
        Json(0),
        Json(12),
        Json(3.5),
        Json(false),
        Json::array({"STR +1", "DEX +2"}),
    };
    return lines;
}

} // namespace

TEST(ConditionNumber, SameAsTheFirstReadingForEveryDefinition)
{
    std::vector<const ee::OptionTypeDef*> targets = {nullptr};
    for (const char* mode : {"potential", "additional"})
        for (const ee::OptionTypeDef& def : ee::_defs_for_mode(mode))
            targets.push_back(&def);
    int per_level = 0;
    for (const ee::OptionTypeDef* target : targets) {
        // The null target is tested first; the bool then adds 1 for a matching key and 0
        // otherwise.
        per_level += target && target->key.starts_with("per9_");
        for (const Json& line : option_lines())
            EXPECT_EQ(ee::_condition_number(line, target), reference(line, target))
                << line.dump() << " " << (target ? target->key : "null");
    }
    EXPECT_EQ(per_level, 4); // the four "per 9 levels" definitions were among them
}

TEST(ConditionNumber, SixteenThousandNumbersInOneText)
{
    const ee::OptionTypeDef* per9 = ee::_def_by_key("additional", "per9_str");
    const ee::OptionTypeDef* flat = ee::_def_by_key("additional", "str_flat");
    ASSERT_NE(per9, nullptr);
    ASSERT_NE(flat, nullptr);
    std::string numbers;
    // 15999 times " +1" and one " -7.5" make 16000 numbers in about 48 KB of text.
    for (int i = 0; i < 15999; ++i)
        numbers += " +1";
    numbers += " -7.5";
    struct Case
    {
        std::string text;
        std::optional<double> last;
        std::optional<double> first;
    };
    // Results are magnitudes, so " -7.5" reads as 7.5. In the second case the level count is the
    // first number, hence 9 for the flat definition and 7.5 for the per-level one. The last case
    // is as long but holds no number, and both readings give nullopt.
    const std::vector<Case> cases = {
        {numbers, 7.5, 1.0},
        {"캐릭터 기준 9레벨 당 STR" + numbers, 7.5, 9.0},
        {"ＳＴＲ ： ＋３" + numbers, 7.5, 3.0}, // full-width: the Unicode reading
        {numbers + " ＋１２％", 12.0, 1.0},     // the last number is a full-width one
        {"STR" + std::string(48000, ' '), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The label is cut to 40 bytes to keep a failure message from printing the whole text.
        EXPECT_EQ(ee::_condition_number(c.text, per9), c.last) << c.text.substr(0, 40);
        EXPECT_EQ(ee::_condition_number(c.text, flat), c.first) << c.text.substr(0, 40);
    }
}
