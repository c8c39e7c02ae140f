/*
 * Feeds hand-made character rows into EquipmentStatistics and checks what it stores and reports.
 * Rows enter through add, which either merges them into a record keyed by world and name or counts
 * them as unidentified; levels, select, distribution and matrix then read those records. Each test
 * builds its own statistics object, so nothing carries over between tests. The job groups passed
 * to the constructor decide the group of each job and the columns of the matrix. The helpers at
 * the top build rows and turn results into plain strings for comparison.
 */
#include "kelvarn/core/equipment_statistics.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace es = kelvarn::core::equipment_statistics;
namespace jc = kelvarn::core::job_catalog;
using kelvarn::Json;

namespace {

// Builds one input row, leaving out the key of any argument that is discarded. A null argument is
// still written, so a missing field and a null field can be tested separately.
Json row(const Json& name, const Json& world, const Json& level, const Json& job)
{
    Json out = Json::object();
    if (!name.is_discarded())
        out["닉네임"] = name;
    if (!world.is_discarded())
        out["월드"] = world;
    if (!level.is_discarded())
        out["레벨"] = level;
    if (!job.is_discarded())
        out["직업"] = job;
    out["길드"] = "길드";
    return out;
}

// Discarded serves as the marker because null is itself a tested value; it must never be stored in
// a row.
const Json kAbsent = Json(Json::value_t::discarded);

// Sums the rows merged into each record. Together with unidentified this must equal row_count.
std::int64_t total_matches(const es::EquipmentStatistics& stats)
{
    std::int64_t sum = 0;
    for (const auto& entry : stats.characters)
        sum += entry.record.matches;
    return sum;
}

// An unknown level has no number and comes out as "미상", which lets expected lists mix both kinds
// of key.
std::vector<std::string> level_texts(const std::vector<es::LevelKey>& keys)
{
    std::vector<std::string> out;
    for (const es::LevelKey& key : keys)
        out.push_back(key.text());
    return out;
}

// get<std::string> throws on a value of another type, so pass string columns only.
std::vector<std::string> texts(const std::vector<Json>& values)
{
    std::vector<std::string> out;
    for (const Json& value : values)
        out.push_back(value.get<std::string>());
    return out;
}

} // namespace

TEST(EquipmentStatisticsLevelOf, ReadsIntegersOnly)
{
    struct Case
    {
        Json level;
        std::optional<std::int64_t> expected;
    };
    // Text must be a whole integer after trimming, so "250.5" gives nothing, whereas the number
    // 250.7 is cut toward zero to 250 and -250.7 to -250. Values that do not fit a signed 64-bit
    // integer, such as the largest uint64, give nothing instead of wrapping. A boolean is not read
    // as 1.
    const std::vector<Case> cases = {
        {250, 250},
        {"250", 250},
        {" 250 ", 250},
        {"-3", -3},
        {"+7", 7},
        {250.7, 250},
        {-250.7, -250},
        {"Lv.250", std::nullopt},
        {"250.5", std::nullopt},
        {"", std::nullopt},
        {"1_000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
        {Json::array({250}), std::nullopt},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(es::level_of(Json{{"레벨", c.level}}), c.expected) << c.level.dump();
    // A row without the level key and a value that is not an object both give nullopt.
    EXPECT_EQ(es::level_of(Json{{"닉네임", "a"}}), std::nullopt);
    EXPECT_EQ(es::level_of(Json("250")), std::nullopt);
}

TEST(EquipmentStatistics, MergesRowsOfOneCharacter)
{
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    // Held by shared_ptr so that the test can later check that the record points to this very row
    // and not to a copy.
    const auto first = std::make_shared<const Json>(row("홍길동", "스카니아", 250, "히어로"));
    stats.add(first);
    stats.add(row("  홍길동 ", "스카니아", 260, "비숍"));
    stats.add(row("홍길동", "루나", "201", "비숍"));
    // Trimming must cover Unicode spaces as well: the ideographic space, no-break space, tab and
    // em space here all go, leaving the key of the first row.
    stats.add(row("\u3000홍길동\u00a0", "\t스카니아\u2003", 1, "비숍"));

    ASSERT_EQ(stats.characters.size(), 2u);
    const es::StatisticsCharacter* rec = stats.characters.find("스카니아", "홍길동");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->row, first);
    // Rows one, two and four share world and name, giving 3 matches; the 루나 row forms the second
    // character. Level and job stay those of the first row, so the later 260 and 비숍 change
    // nothing.
    EXPECT_EQ(rec->matches, 3);
    EXPECT_EQ(rec->level, 250);
    EXPECT_EQ(rec->job, "히어로");
    EXPECT_EQ(rec->group, "전사");
    EXPECT_EQ(stats.row_count, 4);
    EXPECT_EQ(stats.unidentified, 0);

    const Json record = rec->to_json();
    // Comparing the dumped text fixes the order of the keys too, which a comparison of parsed
    // objects might not.
    EXPECT_EQ(record.dump(), R"({"row":)" + first->dump() +
                                 R"(,"world":"스카니아","level":250,"job":"히어로","group":"전사","matches":3})");
    EXPECT_EQ(stats.characters.begin()->key(), (std::pair<std::string_view, std::string_view>("스카니아", "홍길동")));
}

TEST(EquipmentStatistics, CountsRowsWithoutNameOrWorldAsUnidentified)
{
    // Empty, blank, null, zero and false all count as no name or no world, as does a value that is
    // not an object.
    const std::vector<Json> rows = {
        row("a", kAbsent, 200, "비숍"),
        row(kAbsent, "스카니아", 200, "비숍"),
        row("   ", "스카니아", 200, "비숍"),
        row("a", "", 200, "비숍"),
        row("a", nullptr, 200, "비숍"),
        row(0, "스카니아", 200, "비숍"),
        row("a", false, 200, "비숍"),
        Json("not a row"),
        Json(),
    };
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    for (const Json& r : rows)
        stats.add(r);
    stats.add(std::shared_ptr<const Json>());
    EXPECT_TRUE(stats.characters.empty());
    // The nine rows plus the null pointer make ten; a null pointer is counted and not
    // dereferenced.
    EXPECT_EQ(stats.unidentified, static_cast<std::int64_t>(rows.size()) + 1);
    EXPECT_EQ(stats.row_count, stats.unidentified);

    // A non-zero number is a valid name and is stored under its text, "7".
    stats.add(row(7, "스카니아", 200, "비숍"));
    EXPECT_NE(stats.characters.find("스카니아", "7"), nullptr);
}

TEST(EquipmentStatistics, NamesMissingJobsAndUngroupedJobs)
{
    // 아란 is listed in two groups, and the later one wins.
    es::EquipmentStatistics stats({{"전사", {"히어로", "아란"}}, {"특수", {"아란"}}});
    EXPECT_EQ(stats.group_for.at("아란"), "특수");
    stats.add(row("a", "w", 1, kAbsent));
    stats.add(row("b", "w", 1, "  "));
    stats.add(row("c", "w", 1, " 히어로 "));
    stats.add(row("d", "w", 1, "제논"));
    stats.add(row("e", "w", 1, "아란"));
    // A missing or blank job becomes "미상", while 제논 keeps its name although no group lists it.
    // Both end in the group "기타/미상".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"미상", "기타/미상"}, {"미상", "기타/미상"}, {"히어로", "전사"}, {"제논", "기타/미상"}, {"아란", "특수"}};
    std::vector<std::pair<std::string, std::string>> got;
    for (const es::StatisticsCharacter* rec : stats.select())
        got.emplace_back(rec->job, rec->group);
    EXPECT_EQ(got, expected);
}

TEST(EquipmentStatistics, ListsLevelsWithBoundsAndUnknownLast)
{
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    EXPECT_TRUE(stats.levels().empty());
    stats.add(row("a", "w", 260, "히어로"));
    stats.add(row("b", "w", 201, "히어로"));
    stats.add(row("c", "w", "Lv.3", "히어로"));
    stats.add(row("d", "w", 260, "히어로"));

    struct Case
    {
        std::optional<es::Bounds> bounds;
        std::vector<std::string> expected;
    };
    // Bounds add each level inside them, used or not, and levels found outside stay listed: 200 to
    // 203 adds 200, 202 and 203 around the existing 201, and 260 remains. Reversed bounds add
    // nothing. Two characters at 260 give one entry, and the unknown level comes last.
    const std::vector<Case> cases = {
        {es::Bounds{200, 203}, {"200", "201", "202", "203", "260", "미상"}},
        {es::Bounds{205, 200}, {"201", "260", "미상"}},
        {std::nullopt, {"201", "260", "미상"}},
        {es::Bounds{260, 260}, {"201", "260", "미상"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(level_texts(stats.levels(c.bounds)), c.expected);

    // The stored levels lie near both ends of the 64-bit range, so only the span of the bounds may
    // be filled in; walking from the lowest to the highest stored level would never finish.
    es::EquipmentStatistics wide(jc::JOB_GROUPS());
    for (const char* level : {"9000000000000000000", "5", "-9000000000000000000", "5"})
        wide.add(row(level, "w", level, "히어로"));
    EXPECT_EQ(level_texts(wide.levels(es::Bounds{4, 6})),
              (std::vector<std::string>{"-9000000000000000000", "4", "5", "6", "9000000000000000000"}));

    // A default LevelKey means unknown and sorts after numbers, which is what puts "미상" at the end
    // of the lists.
    EXPECT_LT(es::LevelKey{300}, es::LevelKey{});
    EXPECT_LT(es::LevelKey{-5}, es::LevelKey{3});
    EXPECT_EQ(es::LevelKey{}.to_json(), Json("미상"));
    EXPECT_EQ(es::LevelKey{250}.to_json(), Json(250));
}

TEST(EquipmentStatistics, SelectsStoredRecordsByExactFilters)
{
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    stats.add(row("a", "스카니아", 200, "히어로"));
    stats.add(row("b", "루나", 200, "비숍"));
    stats.add(row("c", "스카니아", 201, "비숍"));
    stats.add(row("d", "스카니아", 200, "비숍"));
    stats.add(row("e", "스카니아", kAbsent, "비숍"));

    auto names = [&](const std::vector<const es::StatisticsCharacter*>& records) {
        std::vector<std::string> out;
        for (const es::StatisticsCharacter* rec : records)
            out.push_back(rec->row->at("닉네임").get<std::string>());
        return out;
    };
    struct Case
    {
        es::Filter filter;
        std::vector<std::string> expected;
    };
    // Set fields must all match, and an unset field matches anything. An empty string counts as
    // set: group "" selects nothing.
    const std::vector<Case> cases = {
        {{}, {"a", "b", "c", "d", "e"}},
        {{.level = 200, .world = "스카니아"}, {"a", "d"}},
        {{.group = "마법사"}, {"b", "c", "d", "e"}},
        {{.job = "히어로", .world = "루나"}, {}},
        {{.group = ""}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(stats.select(c.filter)), c.expected);

    const auto selected = stats.select({.world = "루나"});
    ASSERT_EQ(selected.size(), 1u);
    // This row merges into the existing character, so the pointer obtained earlier sees matches
    // rise to 2. Select hands out the stored records, not copies.
    stats.add(row("b", "루나", 300, "히어로"));
    EXPECT_EQ(selected[0]->matches, 2);
}

TEST(EquipmentStatistics, CountsDistributionsInFirstAppearanceOrder)
{
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    stats.add(row("a", "w", 210, "비숍"));
    stats.add(row("b", "w", kAbsent, "히어로"));
    stats.add(row("c", "w", 200, "에반"));
    stats.add(row("d", "w", 210, "비숍"));
    stats.add(row("e", "v", "", "에반"));

    // Dumping the key keeps types apart: the number 210 prints bare, while the text "미상" carries
    // quotes.
    auto entries = [](const auto& counts) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& [key, n] : counts)
            out.emplace_back(key.dump(), n);
        return out;
    };
    using Entries = std::vector<std::pair<std::string, std::int64_t>>;
    const auto levels = stats.distribution("level");
    EXPECT_EQ(entries(levels), (Entries{{"210", 2}, {"\"미상\"", 2}, {"200", 1}}));
    // Looking up a level that never occurred gives 0.
    EXPECT_EQ(levels[Json(999)], 0);
    EXPECT_EQ(entries(stats.distribution("job", {.group = "마법사"})), (Entries{{"\"비숍\"", 2}, {"\"에반\"", 2}}));
    EXPECT_EQ(entries(stats.distribution("world", {.job = "에반"})), (Entries{{"\"w\"", 1}, {"\"v\"", 1}}));
    // An unknown field name does not fail; the five characters are counted under "미상".
    EXPECT_EQ(entries(stats.distribution("no such field")), (Entries{{"\"미상\"", 5}}));
}

TEST(EquipmentStatistics, OffersJobsInCatalogOrder)
{
    // The catalogue sets the order, not the groups: 렌 is given before 히어로 but comes out last. A
    // job missing from the catalogue is dropped even when a group lists it.
    es::EquipmentStatistics stats({{"전사", {"렌", "히어로"}}, {"궁수", {"신궁", "없는 직업"}}});
    EXPECT_EQ(stats.job_choices(), (std::vector<std::string>{"히어로", "신궁", "렌"}));
    // Here an empty group means no filter, the opposite of an empty group in select.
    EXPECT_EQ(stats.job_choices(""), stats.job_choices());
    EXPECT_EQ(stats.job_choices("궁수"), (std::vector<std::string>{"신궁"}));
    EXPECT_TRUE(stats.job_choices("해적").empty());

    es::EquipmentStatistics full(jc::JOB_GROUPS());
    EXPECT_EQ(full.job_choices(), jc::JOB_ORDER());
}

TEST(EquipmentStatistics, CrossTablesGroupsWithUngroupedLast)
{
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    stats.add(row("a", "w", 200, "히어로"));
    stats.add(row("b", "w", 200, "없는 직업"));
    stats.add(row("c", "w", kAbsent, "비숍"));
    stats.add(row("d", "w", 200, "팔라딘"));

    // Groups without characters keep their columns, and level 199 keeps its row because the bounds
    // include it.
    const es::Matrix m = stats.matrix("group", {.bounds = es::Bounds{199, 200}});
    EXPECT_EQ(texts(m.columns), (std::vector<std::string>{"전사", "마법사", "궁수", "도적", "해적", "기타/미상"}));
    EXPECT_EQ(level_texts(m.rows), (std::vector<std::string>{"199", "200", "미상"}));
    EXPECT_EQ(m.cell({200}, "전사"), 2);
    EXPECT_EQ(m.cell({200}, "기타/미상"), 1);
    EXPECT_EQ(m.cell({}, "마법사"), 1);
    EXPECT_EQ(m.cell({199}, "전사"), 0);

    const es::Matrix one = stats.matrix("group", {.group = "마법사"});
    EXPECT_EQ(texts(one.columns), (std::vector<std::string>{"마법사"}));
}

TEST(EquipmentStatistics, CrossTablesJobsOfOneGroupAndWorld)
{
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    stats.add(row("a", "스카니아", 250, "아델"));
    stats.add(row("b", "스카니아", 250, "히어로"));
    stats.add(row("c", "루나", 270, "히어로"));
    stats.add(row("d", "스카니아", 260, "비숍"));
    stats.add(row("e", "스카니아", 255, "히어로"));

    // Filters narrow the counts but not the rows: level 270 exists only in 루나 and still has a row,
    // with 0 under 히어로. Columns list the whole group, including jobs nobody has.
    const es::Matrix m = stats.matrix("job", {.group = "전사", .world = "스카니아"});
    EXPECT_EQ(texts(m.columns),
              (std::vector<std::string>{"히어로", "팔라딘", "다크나이트", "소울마스터", "아란", "데몬슬레이어",
                                        "미하일", "카이저", "데몬어벤져", "제로", "블래스터", "아델", "렌"}));
    EXPECT_EQ(level_texts(m.rows), (std::vector<std::string>{"250", "255", "260", "270"}));
    EXPECT_EQ(m.cell({250}, "히어로"), 1);
    EXPECT_EQ(m.cell({250}, "아델"), 1);
    EXPECT_EQ(m.cell({270}, "히어로"), 0);
    EXPECT_EQ(m.cell({260}, "비숍"), 0);
    std::int64_t cells = 0;
    for (const auto& entry : m.counts)
        cells += entry.second;
    // The three are a, b and e; c fails on world and d on group.
    EXPECT_EQ(cells, 3);
}

TEST(EquipmentStatistics, AppendsExtraColumnsInCodePointOrder)
{
    es::EquipmentStatistics stats(jc::JobGroups{{"전사", {"히어로"}}});
    stats.add(row("a", "w", 1, "히어로"));
    stats.add(row("b", "w", 1, "제논"));
    stats.add(row("c", "w", 1, kAbsent));
    stats.add(row("d", "w", 1, "Zed"));
    const es::Matrix m = stats.matrix("job");
    // Grouped jobs come first, so 히어로 leads although its code point is the highest. The rest
    // follow by code point, with Latin "Zed" before Hangul, and "미상" gets no special place.
    EXPECT_EQ(texts(m.columns), (std::vector<std::string>{"히어로", "Zed", "미상", "제논"}));
}

TEST(EquipmentStatistics, RowCountIsUnidentifiedPlusMatches)
{
    es::EquipmentStatistics stats(jc::JOB_GROUPS());
    const std::vector<Json> rows = {
        row("a", "w", 1, "히어로"), row("a", "w", 2, "비숍"),   row("", "w", 1, "히어로"), row("b", "v", 1, "히어로"),
        row("a", "v", 1, "히어로"), row(" a", "w ", 1, "비숍"), row("c", kAbsent, 1, "x"), row("b", "v", 1, "x"),
    };
    // Checking after each row shows which one breaks the balance. The final 8 is 2 unidentified
    // plus 3, 2 and 1 matches for the three characters.
    for (const Json& r : rows) {
        stats.add(r);
        EXPECT_EQ(stats.row_count, stats.unidentified + total_matches(stats));
    }
    EXPECT_EQ(stats.row_count, 8);
    EXPECT_EQ(stats.unidentified, 2);
    EXPECT_EQ(stats.characters.size(), 3u);

    // Clearing drops records and counters but keeps the job groups, so the object can be filled
    // again.
    stats.clear();
    EXPECT_TRUE(stats.characters.empty());
    EXPECT_EQ(stats.row_count, 0);
    EXPECT_EQ(stats.unidentified, 0);
    EXPECT_EQ(stats.group_for.at("히어로"), "전사");
}
