/*
 * Pins down how option text, such as a stat label followed by a signed number, turns into a
 * ValueMap of decimal fields. In the table tests expect_cases parses each text, nonzero drops the
 * fields at zero, and what remains is compared as decimal text, so a field left out of a table is
 * asserted to be zero or absent. HP fields enter the result on request, which is why include_hp is
 * passed with each table. The remaining tests cover absent values, numbers with too many digits,
 * _winter_powerup and parallel calls.
 */
#include "kelvarn/core/combat_power/combat_power.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace cp = kelvarn::core::combat_power;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

// The non-zero fields of a parse result, as decimal text.
std::map<std::string, std::string> nonzero(const cp::ValueMap& values)
{
    // The std::map sorts by name, so a case may list its fields in any order; the order inside the
    // ValueMap goes unchecked here.
    std::map<std::string, std::string> out;
    // str() keeps trailing zeros, so the tables compare digits as well as value: 1.50 would not
    // match 1.5.
    for (const auto& [field, value] : values)
        if (!value.is_zero())
            out[std::string(field)] = value.str();
    return out;
}

struct Case
{
    std::string text;
    std::map<std::string, std::string> fields;
};

void expect_cases(const std::vector<Case>& cases, bool include_hp)
{
    for (const Case& c : cases)
        EXPECT_EQ(nonzero(cp::parse_options(c.text, include_hp)), c.fields) << c.text;
}

} // namespace

TEST(ParseOptions, ReadsEachLabelIntoItsFields)
{
    // A list of three stats gives the number to all three, yet "STR, DEX +5" reaches DEX alone.
    // "보스 데미지" without "몬스터" counts as damage here, while _winter_powerup reads it as boss. The
    // per-level line gives its bare number, 2, with no multiplication by level.
    expect_cases(
        {
            {"", {}},
            {"STR : +10", {{"STR", "10"}}},
            {"STR : +10%", {{"STRPer", "10"}}},
            {"힘 : +10", {{"STR", "10"}}},
            {"행운 +5", {{"LUK", "5"}}},
            {"민첩성 : +7%", {{"DEXPer", "7"}}},
            {"지능 +3", {{"INT", "3"}}},
            {"올스탯 : +5%", {{"STRPer", "5"}, {"DEXPer", "5"}, {"INTPer", "5"}, {"LUKPer", "5"}}},
            {"모든 능력치 +2", {{"STR", "2"}, {"DEX", "2"}, {"INT", "2"}, {"LUK", "2"}}},
            {"STR, DEX, LUK : +3", {{"STR", "3"}, {"DEX", "3"}, {"LUK", "3"}}},
            {"STR,DEX,  LUK +4%", {{"STRPer", "4"}, {"DEXPer", "4"}, {"LUKPer", "4"}}},
            {"STR, DEX +5", {{"DEX", "5"}}},
            {"공격력 : +10", {{"atk", "10"}}},
            {"공격력 : +10%", {{"atkPer", "10"}}},
            {"공격력/마력 +10", {{"atk", "10"}, {"magic", "10"}}},
            {"공격력과 마력 +6", {{"atk", "6"}, {"magic", "6"}}},
            {"공격력, 마력 : +2%", {{"atkPer", "2"}, {"magicPer", "2"}}},
            {"공격력 : +10, 마력 : +10", {{"atk", "10"}, {"magic", "10"}}},
            {"마력 : +3%", {{"magicPer", "3"}}},
            {"보스 몬스터 공격 시 데미지 : +30%", {{"boss", "30"}}},
            {"보스 몬스터 데미지 +12", {{"boss", "12"}}},
            {"보스 데미지 +20%", {{"damage", "20"}}},
            {"데미지 : +10%", {{"damage", "10"}}},
            {"데미지 : +10", {{"damage", "10"}}},
            {"크리티컬 데미지 : +0.5%", {{"crit", "0.5"}}},
            {"캐릭터 기준 9레벨 당 STR : +2", {{"STR", "2"}}},
        },
        false);
}

TEST(ParseOptions, IgnoresWhatItDoesNotRead)
{
    // Several texts end in a label that is read when it stands alone, such as 데미지, so this table
    // guards against matching the tail of a longer label.
    expect_cases(
        {
            {"최종 데미지 +10%", {}},
            {"일반 몬스터 공격 시 데미지 : +10%", {}},
            {"몬스터 데미지 +10%", {}},
            {"크리티컬 확률 : +12%", {}},
            {"방어율 무시 : +30%", {}},
            {"최대 MP : +5%", {}},
            {"STR - 5", {}},
            {"STR : ", {}},
            {"A힘 +5", {}},    // 힘 directly after a Latin letter
            {"재민첩 +5", {}}, // 민첩 directly after a Hangul syllable
        },
        false);
}

TEST(ParseOptions, SignsSumsAndOtherDigits)
{
    // Repeated labels add up, 10 + 10 giving 20. A sum starts at integral zero, so 0 + 1.50 keeps
    // both decimals.
    expect_cases(
        {
            {"STR : -5", {{"STR", "-5"}}},
            {"STR + 5", {{"STR", "5"}}},
            {"STR : +10\nSTR : +10", {{"STR", "20"}}},
            {"STR : +1.50%", {{"STRPer", "1.50"}}},
            {"STR : +３０", {{"STR", "30"}}}, // full-width digits read as Python's decimal does
            {"최종 데미지 +10%, 데미지 +3%", {{"damage", "3"}}},
            // Only the colon-less final damage form is removed; this one reads as plain damage.
            {"최종 데미지 : +10%", {{"damage", "10"}}},
        },
        false);
}

TEST(ParseOptions, WhiteSpaceIsPythonsIsspace)
{
    // U+3000 and U+00A0 take several bytes in UTF-8, so a byte-wise isspace would miss them. The
    // escape \x1c ends at the colon; a following hex digit would be taken into it.
    expect_cases(
        {
            {"STR :\u3000+10", {{"STR", "10"}}},
            {"STR\u00a0:\n+10", {{"STR", "10"}}},
            {"STR\x1c: +10", {{"STR", "10"}}}, // U+001C is white space to Python
            {"STR\u180e: +10", {}},            // U+180E is not
        },
        false);
}

TEST(ParseOptions, HpOnlyWhenAsked)
{
    // Where HP and MP share one number, HP takes it although the number follows the MP label; MP
    // alone gives nothing.
    const std::vector<Case> with_hp = {
        {"최대 HP : +10%", {{"HPPer", "10"}}},
        {"최대HP / 최대MP : +300", {{"HP", "300"}}},
        {"최대\t HP +5", {{"HP", "5"}}},
        {"HP/MP +100", {{"HP", "100"}}},
        {"최대 데미지 제한, 최대HP +5, 최대HP+6%", {{"HP", "5"}, {"HPPer", "6"}}},
        {"최대 MP : +5%", {}},
    };
    expect_cases(with_hp, true);
    for (const Case& c : with_hp) {
        const cp::ValueMap values = cp::parse_options(c.text);
        EXPECT_TRUE(nonzero(values).empty()) << c.text;
        // contains tells an absent field from one at zero, which nonzero cannot do.
        EXPECT_FALSE(values.contains("HP"));
    }
    // The fifteen base fields plus HP and HPPer.
    const cp::ValueMap hp = cp::parse_options("STR +1", true);
    EXPECT_EQ(hp.size(), 17u);
}

TEST(ParseOptions, AbsentAndNonTextValues)
{
    EXPECT_EQ(cp::parse_options(Json()), cp::zero());
    EXPECT_EQ(cp::parse_options(static_cast<const char*>(nullptr), true), cp::zero(true));
    EXPECT_EQ(nonzero(cp::parse_options(Json("STR : +1"))), (std::map<std::string, std::string>{{"STR", "1"}}));
    // A list is read in its text form, like str(value).
    EXPECT_EQ(nonzero(cp::parse_options(Json::array({"LUK +2"}))), (std::map<std::string, std::string>{{"LUK", "2"}}));
    // The text form is "12", a number without a label.
    EXPECT_EQ(nonzero(cp::parse_options(Json(12))), (std::map<std::string, std::string>{}));
}

TEST(ParseOptions, OverlongNumberReadsAsNoValue)
{
    // One digit past the longest number accepted: 10000 sevens are read further down, 10001 are
    // not. Digits after the point count too, so "1." with 10000 zeros is also over.
    const std::string sevens(10001, '7');
    const cp::ValueMap unreadable = cp::parse_options("STR : ");
    for (const std::string& text : {"STR : +" + sevens, "STR : -" + sevens + "%", "공격력 : +" + sevens + ".5",
                                    "STR : +1." + std::string(10000, '0')}) {
        // Whole maps are compared, so an overlong number must leave the same result as a label
        // with no number.
        EXPECT_EQ(cp::parse_options(text), unreadable) << text.substr(0, 12);
        EXPECT_EQ(cp::parse_options(text, true), cp::parse_options("STR : ", true)) << text.substr(0, 12);
    }
    // Up to 28 digits are kept exactly. Longer numbers are rounded to 28, hence the final 8 after
    // the sevens, and 10000 digits give the exponent 9999.
    expect_cases(
        {
            {"STR : +" + sevens + "\nDEX : +3", {{"DEX", "3"}}}, // the other lines still count
            {"STR : +1234567890123456789012345678", {{"STR", "1234567890123456789012345678"}}},
            {"STR : +" + std::string(10000, '7'), {{"STR", "7.777777777777777777777777778E+9999"}}},
            {"STR : +" + std::string(10001, '0') + "5", {{"STR", "5"}}}, // leading zeros are no digits to count
        },
        false);
}

TEST(WinterPowerup, ReadsBossAttackAndMagic)
{
    // Unlike nonzero, this keeps zeros and map order, so it shows that fields not found are left
    // out.
    const auto fields = [](const cp::ValueMap& map) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [field, value] : map)
            out.emplace_back(field, value.str());
        return out;
    };
    using Fields = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(fields(cp::_winter_powerup("보스 데미지 +20%")), (Fields{{"boss", "20"}}));
    // The text names magic first, but the result runs boss, atk, magic: the order does not follow
    // the text.
    EXPECT_EQ(fields(cp::_winter_powerup("마력 +30, 공격력 +30, 보스 데미지 +20%")),
              (Fields{{"boss", "20"}, {"atk", "30"}, {"magic", "30"}}));
    EXPECT_EQ(fields(cp::_winter_powerup("공격력 +5%")), Fields{});
    EXPECT_EQ(fields(cp::_winter_powerup(Json())), Fields{});
    EXPECT_EQ(fields(cp::_winter_powerup(Json(20))), Fields{});
}

TEST(ParseOptions, ConcurrentParsesAgree)
{
    const std::string text = "STR : +12%\n보스 몬스터 공격 시 데미지 : +40%\n최대HP : +300\n크리티컬 데미지 : +8%";
    const cp::ValueMap expected = cp::parse_options(text, true);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    // t is captured by value because the loop goes on changing it. A thread writes to its own slot
    // of mismatches, which is read after the joins, so no lock is needed.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i)
                if (!(cp::parse_options(text, true) == expected))
                    ++mismatches[t];
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
    // Checks the shared expectation itself; without this the threads could agree on a wrong
    // result.
    EXPECT_EQ(nonzero(expected),
              (std::map<std::string, std::string>{{"STRPer", "12"}, {"boss", "40"}, {"HP", "300"}, {"crit", "8"}}));
}
