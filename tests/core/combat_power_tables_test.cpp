/*
 * Checks the constant tables and value types behind the combat power calculation, from field names
 * and job stats to ammunition, event windows and endpoints. Order counts as much as content, so
 * the keys and names helpers flatten a map, table or list into strings that are compared as one
 * sequence. Tables on the same subject are also checked against one another, so a new ammunition
 * or endpoint row has to be entered in its companion tables as well. Time limits are tested on
 * both sides of a boundary, with the at helper turning ISO text into a Moment.
 */
#include "kelvarn/core/combat_power/combat_power.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace cp = kelvarn::core::combat_power;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

// Copies the names into strings, so the result outlives the map; one caller passes a temporary
// from zero(true).
std::vector<std::string> keys(const cp::ValueMap& map)
{
    std::vector<std::string> out;
    for (const auto& [field, value] : map)
        out.emplace_back(field);
    return out;
}

// Table rows carry a key member where a ValueMap yields pairs, hence a second overload. The value
// type T plays no part.
template <typename T> std::vector<std::string> keys(const cp::Table<T>& table)
{
    std::vector<std::string> out;
    for (const auto& row : table)
        out.emplace_back(row.key);
    return out;
}

std::vector<std::string> names(const cp::Names& list)
{
    return {list.begin(), list.end()};
}

// Precondition: the text parses and carries an offset or Z, since a local time alone does not fix
// an instant.
cp::Moment at(std::string_view iso)
{
    const auto parsed = kelvarn::py::fromisoformat(iso);
    EXPECT_TRUE(parsed && parsed->offset_seconds) << iso;
    return parsed->to_utc();
}

// The sequence is part of the expectation: zero() and FIELDS are both compared with it element by
// element.
const std::vector<std::string> kFields = {"STR", "DEX",   "INT",    "LUK",      "STRPer", "DEXPer", "INTPer", "LUKPer",
                                          "atk", "magic", "atkPer", "magicPer", "damage", "boss",   "crit"};

} // namespace

TEST(CombatZero, HoldsTheFifteenFieldsAtIntegralZero)
{
    const cp::ValueMap plain = cp::zero();
    EXPECT_EQ(keys(plain), kFields);
    EXPECT_EQ(names(cp::FIELDS), kFields);
    // Text is compared rather than the value, because "0.0" is also zero but would add a decimal
    // place to sums started from it.
    for (const auto& [field, value] : plain)
        EXPECT_EQ(value.str(), "0") << field;

    std::vector<std::string> with_hp = kFields;
    with_hp.insert(with_hp.end(), {"HP", "HPPer"});
    EXPECT_EQ(keys(cp::zero(true)), with_hp);
    // STRAbs has a label in STAT_LABELS but no place in a fresh zero map; it enters through set.
    EXPECT_FALSE(plain.contains("STRAbs"));
    EXPECT_FALSE(plain.contains("HP"));
}

TEST(CombatZero, EveryCallMakesAnIndependentMap)
{
    cp::ValueMap first = cp::zero();
    const cp::ValueMap second = cp::zero();
    // at gives access to the stored value, so += changes the map itself. If calls shared one map,
    // second would show 5 as well.
    first.at("STR") += Decimal(5);
    EXPECT_EQ(first.at("STR").str(), "5");
    EXPECT_EQ(second.at("STR").str(), "0");
}

TEST(CombatValueMap, KeepsInsertionOrderAndRefusesUnknownFields)
{
    cp::ValueMap values = cp::zero();
    // set appends a field the map does not hold yet and replaces the value of one it does.
    values.set("STRAbs", Decimal(0));
    values.at("crit") += Decimal("0.5");
    values.set("STR", Decimal(3)); // in place, not moved to the end
    EXPECT_EQ(keys(values).back(), "STRAbs");
    EXPECT_EQ(keys(values).front(), "STR");
    // Values become JSON strings, so decimals such as 0.5 keep their exact digits.
    const Json text = values.to_json();
    EXPECT_EQ(text["crit"], "0.5");
    EXPECT_EQ(text["STR"], "3");
    EXPECT_EQ(text.begin().key(), "STR");
    // Reading an absent field throws instead of adding it, even for a name that STAT_LABELS knows.
    EXPECT_THROW(values.at("HPAbs"), kelvarn::DataError);
    // A name outside the vocabulary is kept by the map itself, in copies too.
    cp::ValueMap copy;
    {
        // The name is built from a temporary string and other ends with this block, so copy passes
        // only if it holds its own key text.
        cp::ValueMap other;
        other.set(std::string("extra") + "Field", Decimal(4));
        copy = other;
    }
    EXPECT_EQ(copy.at("extraField").str(), "4");
    // Equality ignores order and trailing zeros, as 2.0 equals 2, but not presence: the next check
    // has boss at 0 on one side and absent on the other.
    EXPECT_EQ(cp::ValueMap({{"atk", 1}, {"boss", Decimal("2.0")}}),
              cp::ValueMap({{"boss", 2}, {"atk", Decimal("1.00")}}));
    EXPECT_FALSE(cp::ValueMap({{"atk", 1}}) == cp::ValueMap({{"atk", 1}, {"boss", 0}}));
}

TEST(CombatVocabulary, StatLabelsAndAliases)
{
    // Twenty-two labels: the seventeen fields of zero(true) and five Abs fields.
    const std::vector<std::string> label_fields = {
        "STR",    "DEX", "INT",   "LUK",    "STRPer",   "DEXPer", "INTPer", "LUKPer", "STRAbs", "DEXAbs", "INTAbs",
        "LUKAbs", "atk", "magic", "atkPer", "magicPer", "damage", "boss",   "crit",   "HP",     "HPPer",  "HPAbs"};
    EXPECT_EQ(keys(cp::STAT_LABELS), label_fields);
    const std::vector<std::pair<std::string_view, std::string_view>> labels = {
        {"INTAbs", "INT (% 미적용)"}, {"HPAbs", "HP (% 미적용)"},   {"LUKPer", "LUK%"},
        {"boss", "보스 데미지%"},     {"crit", "크리티컬 데미지%"}, {"magicPer", "마력%"},
    };
    for (const auto& [field, label] : labels)
        EXPECT_EQ(*cp::STAT_LABELS.find(field), label) << field;

    EXPECT_EQ(names(cp::STATS), (std::vector<std::string>{"STR", "DEX", "INT", "LUK"}));
    // 민첩성 stands before 민첩 and 행운 before 운, so a first-match scan in table order meets the longer
    // word before the one it contains.
    EXPECT_EQ(keys(cp::STAT_ALIASES), (std::vector<std::string>{"힘", "민첩성", "민첩", "지력", "지능", "행운", "운"}));
    EXPECT_EQ(*cp::STAT_ALIASES.find("민첩성"), "DEX");
    EXPECT_EQ(*cp::STAT_ALIASES.find("운"), "LUK");
    EXPECT_EQ(names(cp::XENON_STATS), (std::vector<std::string>{"STR", "DEX", "LUK"}));
    EXPECT_EQ(names(cp::TWO_SUBSTAT_JOBS), (std::vector<std::string>{"듀얼블레이더", "섀도어", "카데나"}));
}

TEST(CombatVocabulary, JobMainStats)
{
    EXPECT_EQ(cp::JOB_MAIN_STATS.size(), 46u);
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"아크메이지(불,독)", "INT"},
        {"아크메이지(썬,콜)", "INT"},
        {"듀얼블레이더", "LUK"},
        {"히어로", "STR"},
        {"렌", "STR"},
        {"카인", "DEX"},
        {"레테", "INT"},
        {"호영", "LUK"},
    };
    for (const auto& [job, stat] : cases) {
        ASSERT_TRUE(cp::JOB_MAIN_STATS.contains(job)) << job;
        EXPECT_EQ(*cp::JOB_MAIN_STATS.find(job), stat) << job;
    }
    // Lookup is by exact name: 아크메이지 without its bracketed suffix is not found, and 제논 and 데몬어벤져
    // have no row.
    for (std::string_view job : {"제논", "데몬어벤져", "아크메이지", ""})
        EXPECT_FALSE(cp::JOB_MAIN_STATS.contains(job)) << job;
    // Order: the STR text first, then DEX, INT, LUK.
    const std::vector<std::string> order = keys(cp::JOB_MAIN_STATS);
    // The positions shift when a job joins an earlier group: one more STR job moves 17 to 18 and
    // 27 to 28, and the size of 46 changes with them.
    EXPECT_EQ(order.front(), "히어로");
    EXPECT_EQ(order[17], "보우마스터");
    EXPECT_EQ(order[27], "아크메이지(불,독)");
    EXPECT_EQ(order.back(), "호영");
}

TEST(CombatVocabulary, AmmunitionTables)
{
    EXPECT_EQ(keys(cp::AMMUNITION),
              (std::vector<std::string>{"보우마스터", "신궁", "윈드브레이커", "나이트로드", "나이트워커", "캡틴"}));
    EXPECT_EQ(keys(cp::AMMUNITION_OPTIONS),
              (std::vector<std::string>{"보우마스터", "신궁", "윈드브레이커", "와일드헌터", "나이트로드", "나이트워커",
                                        "캡틴"}));
    EXPECT_EQ(keys(cp::AMMUNITION_NAMES), (std::vector<std::string>{"보우마스터", "신궁", "윈드브레이커", "나이트로드",
                                                                    "나이트워커", "캡틴", "와일드헌터"}));
    // 와일드헌터 has options and a name but no AMMUNITION row, and its place differs between the other
    // two tables: fourth in the options, last in the names.
    EXPECT_FALSE(cp::AMMUNITION.contains("와일드헌터"));
    EXPECT_EQ(*cp::AMMUNITION_NAMES.find("와일드헌터"), "석궁 화살");
    const auto crossbow = *cp::AMMUNITION_OPTIONS.find("와일드헌터");
    EXPECT_EQ(std::vector<int>(crossbow.begin(), crossbow.end()), (std::vector<int>{9, 7, 0}));
    // Attack and name are held twice, so they must change together: the first option of a job
    // equals the attack in its AMMUNITION row.
    for (const auto& row : cp::AMMUNITION) {
        EXPECT_EQ(cp::AMMUNITION_OPTIONS.find(row.key)->front(), row.value.attack) << row.key;
        EXPECT_EQ(*cp::AMMUNITION_NAMES.find(row.key), row.value.name) << row.key;
    }
    EXPECT_EQ(cp::AMMUNITION.find("캡틴")->name, "자이언트 불릿");
    const auto stars = *cp::AMMUNITION_OPTIONS.find("나이트로드");
    EXPECT_EQ(std::vector<int>(stars.begin(), stars.end()), (std::vector<int>{29, 27, 0}));
}

TEST(CombatVocabulary, MomentsCompareAsInstants)
{
    // 15:00 UTC is midnight of the next day at +09:00, so the two patch moments are the same
    // instant written with different offsets.
    EXPECT_EQ(at("2026-09-16T15:00:00Z"), cp::XENON_PATCH);
    EXPECT_EQ(cp::ANGELIC_CASH_PATCH, at("2026-09-17T00:00:00+09:00"));

    // The range is half-open: the start instant belongs to it, the end instant does not.
    const auto in_challenger = [](cp::Moment t) { return cp::CHALLENGER_SET_START <= t && t < cp::CHALLENGER_SET_END; };
    const cp::Window& winter = *cp::HISTORICAL_COMBAT_EVENT_WINDOWS.find("윈터 파워업");
    const cp::Window& training = *cp::HISTORICAL_COMBAT_EVENT_WINDOWS.find("훈련 일지");
    // At this instant the challenger range is over while the winter window still runs; one second
    // earlier both hold.
    const cp::Moment end = at("2026-11-19T00:00:00+09:00");
    EXPECT_FALSE(in_challenger(end));
    EXPECT_TRUE(in_challenger(end - std::chrono::seconds(1)));
    EXPECT_TRUE(winter.contains(end));
    EXPECT_TRUE(in_challenger(at("2026-06-18T12:00:00+09:00")));

    // One second before the challenger range starts at noon, the training window is already open,
    // so the two must be tested separately.
    const cp::Moment before_noon = at("2026-06-18T11:59:59+09:00");
    EXPECT_TRUE(training.contains(before_noon));
    EXPECT_FALSE(in_challenger(before_noon));
    EXPECT_FALSE(training.contains(at("2026-09-24T00:00:00+09:00")));
    EXPECT_FALSE(winter.contains(at("2026-12-31T00:00:00+09:00")));
    EXPECT_EQ(keys(cp::HISTORICAL_COMBAT_EVENT_WINDOWS), (std::vector<std::string>{"윈터 파워업", "훈련 일지"}));

    // Stored as text, read when used.
    EXPECT_EQ(at(*cp::ENDED_COMBAT_EVENT_SKILLS.find("메이플 아지트 특별 메뉴")), at("2025-11-26T14:59:59+00:00"));
    EXPECT_EQ(keys(cp::ENDED_COMBAT_EVENT_SKILLS), (std::vector<std::string>{"훈련 일지", "메이플 아지트 특별 메뉴"}));
}

TEST(CombatVocabulary, ItemsAndEventSkills)
{
    EXPECT_TRUE(cp::DESCRIPTION_CRIT_ITEMS.contains("어드벤처 딥다크 크리티컬 링"));
    EXPECT_EQ(cp::DESCRIPTION_CRIT_ITEMS.size(), 1u);
    EXPECT_EQ(keys(cp::FIXED_ITEM_CRIT), (std::vector<std::string>{"용연도", "드래고닉 용연도"}));
    // The table stores the amount as text, and it is converted on use.
    EXPECT_EQ(Decimal(*cp::FIXED_ITEM_CRIT.find("드래고닉 용연도")).str(), "10");
    EXPECT_EQ(names(cp::ACTIVE_COMBAT_EVENT_SKILLS), (std::vector<std::string>{"환영의 마법", "메이플 스위츠"}));
}

TEST(CombatVocabulary, Endpoints)
{
    EXPECT_EQ(cp::ENDPOINTS.size(), 15u);
    EXPECT_EQ(cp::LIVE_ENDPOINTS.size(), 16u);
    EXPECT_EQ(cp::LIVE_ENDPOINTS[15], "character/android-equipment");
    EXPECT_EQ(cp::ANDROID_ENDPOINT, "character/android-equipment");
    // The live list repeats ENDPOINTS in order and adds the android endpoint at index 15, so an
    // index below 15 means the same endpoint in both.
    for (std::size_t i = 0; i < cp::ENDPOINTS.size(); ++i)
        EXPECT_EQ(cp::LIVE_ENDPOINTS[i], cp::ENDPOINTS[i]);
    EXPECT_EQ(cp::SOURCE_NAMES.size(), 15u);
    EXPECT_EQ(keys(cp::SOURCE_NAMES), names(cp::ENDPOINTS));
    EXPECT_EQ(*cp::SOURCE_NAMES.find("character/skill:0"), "축복·펫·이벤트 스킬");
    EXPECT_EQ(*cp::SOURCE_NAMES.find("character/basic"), "캐릭터 기본 정보");
    EXPECT_EQ(*cp::SOURCE_NAMES.find("user/union-raider"), "유니온 배치·대원 효과");
    EXPECT_FALSE(cp::SOURCE_NAMES.contains(cp::ANDROID_ENDPOINT));
}

TEST(CombatJobWarning, BlanksOnlyAreIgnored)
{
    const std::string xenon = cp::combat_job_warning("제논");
    // Without this stop, an empty warning for 제논 would let the xenon rows below pass while proving
    // nothing.
    ASSERT_FALSE(xenon.empty());
    // Spaces are dropped wherever they stand in the name, but a tab or line feed is kept and
    // spoils the match. The short form 데벤 gets the same warning as the full name, and a null job
    // gets none.
    const std::vector<std::pair<Json, std::string>> cases = {
        {" 제 논", xenon},
        {"제논 ", xenon},
        {"데몬 어벤져", std::string(cp::SPECIAL_JOB_WARNING)},
        {"데벤", std::string(cp::SPECIAL_JOB_WARNING)},
        {"제\t논", ""},
        {"제\n논", ""},
        {"제논2", ""},
        {Json(), ""},
        {"히어로", ""},
    };
    for (const auto& [job, warning] : cases)
        EXPECT_EQ(cp::combat_job_warning(job), warning) << job.dump();
}
