#include "kelvarn/core/soul_catalog.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/catalog_test_support.h"
#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "support/file_size_limit.h"

namespace {

using kelvarn::Json;
namespace sc = kelvarn::core::soul_catalog;
using sc::SoulCatalog;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// ---- text cleaners ----

TEST(SoulText, CleanersTable)
{
    EXPECT_EQ(sc::soul_text(nullptr), "");
    EXPECT_EQ(sc::soul_text(""), "");
    EXPECT_EQ(sc::soul_text(0), "");
    EXPECT_EQ(sc::soul_text(false), "");
    EXPECT_EQ(sc::soul_text(Json::array()), "");
    EXPECT_EQ(sc::soul_text(" \n 위대한 카링의 소울\t\n"), "위대한 카링의 소울");
    EXPECT_EQ(sc::soul_text(42), "42");

    EXPECT_EQ(sc::soul_key("공격력 +3%"), sc::soul_key("공격력＋３％"));
    EXPECT_EQ(sc::soul_key(" Boss  DAMAGE\u3000+7% "), "bossdamage+7%");
    EXPECT_EQ(sc::soul_key("Straße"), "strasse");
    EXPECT_EQ(sc::soul_key(" \u00a0\u2003 "), "");

    const std::vector<std::pair<std::string, std::string>> names{
        {"위대한 카링의 소울 적용", "위대한 카링의 소울"},
        {"위대한 카링의 소울적용", "위대한 카링의 소울"},
        {"적용", ""},
        {" 적용 적용 ", "적용"},
        {"  위대한 카링의 소울 ", "위대한 카링의 소울"},
        {"적용 위대한 소울", "적용 위대한 소울"},
    };
    for (const auto& [text, expected] : names)
        EXPECT_EQ(sc::soul_name(text), expected) << text;
}

// ---- soul_potential_matches ----

Json item(Json grade, Json l1 = nullptr, Json l2 = nullptr, Json l3 = nullptr)
{
    Json i = Json::object();
    if (!grade.is_null())
        i["soul_potential_grade"] = grade;
    for (auto [key, line] :
         {std::pair{"soul_potential_option_1", l1}, {"soul_potential_option_2", l2}, {"soul_potential_option_3", l3}})
        if (!line.is_null())
            i[key] = line;
    return i;
}

Json cfg(Json grade, Json order, Json conditions)
{
    Json c = Json::object();
    if (!grade.is_null())
        c["soul_potential_grade"] = grade;
    if (!order.is_null())
        c["soul_potential_order"] = order;
    if (!conditions.is_null())
        c["soul_potential_conditions"] = conditions;
    return c;
}

Json lines(std::initializer_list<std::pair<Json, Json>> list)
{
    Json out = Json::array();
    for (const auto& [line, value] : list)
        out.push_back(Json{{"line", line}, {"value", value}});
    return out;
}

TEST(SoulPotential, ItemWithoutSoulData)
{
    const Json bare = Json::object();
    EXPECT_TRUE(sc::soul_potential_matches(bare, Json::object()));
    EXPECT_TRUE(sc::soul_potential_matches(bare, cfg("미적용", nullptr, Json::array())));
    EXPECT_FALSE(sc::soul_potential_matches(bare, cfg("레전드리", nullptr, nullptr)));
    EXPECT_FALSE(sc::soul_potential_matches(bare, cfg("미적용", nullptr, lines({{1, "STR +3%"}}))));
    EXPECT_TRUE(sc::soul_potential_matches(bare, cfg("잠재없음", nullptr, nullptr)));
}

TEST(SoulPotential, NoPotentialWantsNothingAtAll)
{
    EXPECT_FALSE(sc::soul_potential_matches(item("레어"), cfg("잠재없음", nullptr, nullptr)));
    EXPECT_FALSE(sc::soul_potential_matches(item(nullptr, nullptr, "STR +3%"), cfg("잠재없음", nullptr, nullptr)));
    EXPECT_FALSE(sc::soul_potential_matches(Json::object(), cfg("잠재없음", nullptr, lines({{1, ""}}))));
}

TEST(SoulPotential, GradeComparedByKey)
{
    const Json legendary = item("레전드리", "STR +3%");
    for (const Json& grade : {Json("미적용"), Json(""), Json(" 레전 드리 "), Json(nullptr)})
        EXPECT_TRUE(sc::soul_potential_matches(legendary, cfg(grade, nullptr, nullptr))) << grade.dump();
    EXPECT_FALSE(sc::soul_potential_matches(legendary, cfg("유니크", nullptr, nullptr)));
    EXPECT_TRUE(sc::soul_potential_matches(item("Epic"), cfg("ＥＰＩＣ", nullptr, nullptr)));
}

TEST(SoulPotential, UnorderedCountsEachWantedText)
{
    const Json one = item("레어", "STR +3%", "DEX +3%", "");
    const Json two = item("레어", "DEX +3%", "STR +3%", "str +3 %");
    const Json twice = lines({{1, "STR +3%"}, {2, "STR+3%"}});
    for (const Json& order : {Json("순서 무관"), Json(""), Json(nullptr)}) {
        EXPECT_FALSE(sc::soul_potential_matches(one, cfg("레어", order, twice))) << order.dump();
        EXPECT_TRUE(sc::soul_potential_matches(two, cfg("레어", order, twice))) << order.dump();
    }
    // Empty wanted texts are no conditions; an empty line satisfies nothing.
    EXPECT_TRUE(sc::soul_potential_matches(one, cfg("미적용", nullptr, lines({{3, "  "}}))));
    EXPECT_TRUE(sc::soul_potential_matches(one, cfg("미적용", nullptr, lines({{9, "DEX +3%"}}))));
    EXPECT_FALSE(sc::soul_potential_matches(one, cfg("미적용", nullptr, lines({{1, "LUK +3%"}}))));
}

TEST(SoulPotential, OrderedChecksEachLineAtItsPosition)
{
    const Json it = item("유니크", "A", "보스 +7%", "C");
    const std::vector<std::pair<Json, bool>> cases{
        {lines({{2, "보스+7%"}}), true},     {lines({{1, "보스 +7%"}}), false},
        {lines({{1, "a"}, {3, "c"}}), true}, {lines({{0, "A"}}), false},
        {lines({{4, "A"}}), false},          {lines({{"1", "A"}}), false},
        {lines({{1.0, "A"}}), false},        {lines({{2, "보스 +7%"}, {2, "B"}}), false},
        {lines({{3, ""}}), false},           {Json::array(), true},
    };
    for (const auto& [conditions, expected] : cases)
        EXPECT_EQ(sc::soul_potential_matches(it, cfg("미적용", "순서까지 일치", conditions)), expected)
            << conditions.dump();
    EXPECT_TRUE(sc::soul_potential_matches(item("유니크", "A", "B"), cfg("미적용", "순서까지 일치", lines({{3, ""}}))));
    // Only the exact order text selects the ordered mode.
    EXPECT_TRUE(sc::soul_potential_matches(it, cfg("미적용", " 순서까지 일치", lines({{1, "C"}}))));
}

// ---- SoulCatalog ----

class SoulCatalogTest : public ::testing::Test
{
protected:
    kelvarn::test::TempDir dir;
    fs::path seed = dir / "data" / "soul_catalog.json";
    fs::path user = dir / "user_data" / "soul_catalog_user.json";

    SoulCatalog open() { return SoulCatalog(seed, user); }
};

Json soul_item(Json name, Json option = nullptr, Json p1 = nullptr, Json p2 = nullptr, Json p3 = nullptr)
{
    return Json{{"soul_name", name},
                {"soul_option", option},
                {"soul_potential_option_1", p1},
                {"soul_potential_option_2", p2},
                {"soul_potential_option_3", p3}};
}

TEST_F(SoulCatalogTest, NoFilesAtAll)
{
    SoulCatalog catalog = open();
    for (std::string_view key : SoulCatalog::KEYS)
        EXPECT_TRUE(catalog.suggestions(key).empty());
    catalog.save();
    EXPECT_FALSE(fs::exists(user.parent_path()));
    EXPECT_TRUE(catalog.observe(soul_item("위대한 카링의 소울 적용")));
    catalog.save();
    EXPECT_TRUE(fs::exists(user));
    EXPECT_FALSE(catalog.dirty);
}

TEST_F(SoulCatalogTest, WrittenFileIsExact)
{
    kelvarn::test::write_file(seed, R"({"names": ["위대한 반 레온의 소울"], "options": ["보공 +7%"]})");
    SoulCatalog catalog = open();
    EXPECT_TRUE(catalog.observe(soul_item("위대한 카링의 소울 적용", "공격력 +3%", "STR +3%", "DEX +3%", "STR +3%")));
    EXPECT_TRUE(catalog.observe(soul_item("Ab", "보공 +7%", "Abc")));
    EXPECT_FALSE(catalog.observe(soul_item("위대한 반 레온의 소울 적용", "보공 +7%", "STR +3%")));
    catalog.save();
    EXPECT_EQ(kelvarn::test::read_file(user), kelvarn::atomic_file::platform_text("{\n"
                                                                                  "  \"version\": 1,\n"
                                                                                  "  \"names\": [\n"
                                                                                  "    \"Ab\",\n"
                                                                                  "    \"위대한 카링의 소울\"\n"
                                                                                  "  ],\n"
                                                                                  "  \"options\": [\n"
                                                                                  "    \"공격력 +3%\"\n"
                                                                                  "  ],\n"
                                                                                  "  \"potentials\": [\n"
                                                                                  "    \"Abc\",\n"
                                                                                  "    \"DEX +3%\",\n"
                                                                                  "    \"STR +3%\"\n"
                                                                                  "  ]\n"
                                                                                  "}"));
    EXPECT_EQ(kelvarn::test::temp_files_in(user.parent_path()), 0);

    SoulCatalog reread = open();
    EXPECT_EQ(reread.learned, catalog.learned);
    EXPECT_FALSE(reread.dirty);
}

TEST_F(SoulCatalogTest, EmptyListsAreWrittenAsEmptyArrays)
{
    SoulCatalog catalog = open();
    catalog.observe(soul_item(nullptr, "옵션"));
    catalog.save();
    EXPECT_EQ(
        kelvarn::test::read_file(user),
        kelvarn::atomic_file::platform_text(
            "{\n  \"version\": 1,\n  \"names\": [],\n  \"options\": [\n    \"옵션\"\n  ],\n  \"potentials\": []\n}"));
}

TEST_F(SoulCatalogTest, UnusableFilesContributeNothing)
{
    kelvarn::test::write_file(seed, R"({"names": ["시드"]})");
    for (std::string_view bytes :
         {"not json", "[\"names\"]", "\xEF\xBB\xBF{\"names\": [\"BOM\"]}", "{\"names\": [\"\xff\"]}"}) {
        kelvarn::test::write_file(user, bytes);
        SoulCatalog catalog = open();
        EXPECT_EQ(catalog.suggestions("names"), Strings{"시드"}) << bytes;
        EXPECT_TRUE(catalog.learned["names"].empty());
    }
    // The first save replaces the bad file with this run's learned texts only.
    SoulCatalog catalog = open();
    catalog.observe(soul_item("새 소울"));
    catalog.save();
    EXPECT_EQ(Json::parse(kelvarn::test::read_file(user))["names"], Json::array({"새 소울"}));
}

TEST_F(SoulCatalogTest, ElementsAreCleanedAndLimited)
{
    const std::string max(200, 'x'), over(201, 'y');
    Json seed_doc{{"names", Json::array({"위대한 카링의 소울 적용", "적용", 5, "  ", max, over})},
                  {"options", "not a list"},
                  {"potentials", Json::array({"  STR +3%  "})}};
    kelvarn::test::write_file(seed, seed_doc.dump());
    kelvarn::test::write_file(user, R"({"version": 1, "names": ["위대한 카링의 소울"], "other": ["x"]})");
    SoulCatalog catalog = open();
    EXPECT_EQ(catalog.suggestions("names"), (Strings{"위대한 카링의 소울", "", max}));
    EXPECT_TRUE(catalog.suggestions("options").empty());
    EXPECT_EQ(catalog.suggestions("potentials"), Strings{"STR +3%"});
    // A learned text the shipped file also holds stays learned.
    EXPECT_EQ(catalog.learned["names"], (std::set<std::string>{"위대한 카링의 소울"}));

    EXPECT_FALSE(catalog.observe(soul_item(over)));
    EXPECT_TRUE(catalog.observe(soul_item(nullptr, std::string(200, 'z'))));
}

TEST_F(SoulCatalogTest, ObserveLearnsOnlyNewExactTexts)
{
    kelvarn::test::write_file(seed, R"({"potentials": ["STR +3%"]})");
    SoulCatalog catalog = open();
    EXPECT_FALSE(catalog.observe(soul_item(nullptr, nullptr, " STR +3% ")));
    EXPECT_FALSE(catalog.dirty);
    EXPECT_TRUE(catalog.observe(soul_item(nullptr, nullptr, "STR  +3%")));
    EXPECT_TRUE(catalog.dirty);
    EXPECT_TRUE(catalog.observe(
        Json{{"soul_potential_option_1", "X"}, {"soul_potential_option_2", "X"}, {"soul_potential_option_3", "X"}}));
    EXPECT_EQ(catalog.learned["potentials"], (std::set<std::string>{"STR  +3%", "X"}));
    EXPECT_FALSE(catalog.observe(Json::object()));
}

TEST_F(SoulCatalogTest, GreatSoulsComeFirst)
{
    kelvarn::test::write_file(seed,
                              R"({"names": ["위대한카링", "B", "위대한 힐라", "A", "위대한 아카이럼", "위대한"]})");
    EXPECT_EQ(open().suggestions("names"),
              (Strings{"위대한 아카이럼", "위대한 힐라", "A", "B", "위대한", "위대한카링"}));
}

TEST_F(SoulCatalogTest, FailedSaveKeepsTheOldFileAndStaysDirty)
{
    kelvarn::test::write_file(user, R"({"version": 1, "names": ["옛 소울"], "options": [], "potentials": []})");
    const std::string before = kelvarn::test::read_file(user);
    SoulCatalog catalog = open();
    catalog.observe(soul_item("새 소울"));
    // A non-empty folder in place of the learned file makes the rename fail.
    fs::remove(user);
    fs::create_directories(user / "keep");
    EXPECT_THROW(catalog.save(), kelvarn::FileError);
    EXPECT_TRUE(catalog.dirty);
    EXPECT_EQ(kelvarn::test::temp_files_in(user.parent_path()), 0);
    fs::remove_all(user);
    kelvarn::test::write_file(user, before);
    catalog.save();
    EXPECT_EQ(Json::parse(kelvarn::test::read_file(user))["names"], Json::array({"새 소울", "옛 소울"}));

    // A file where the folder should be.
    kelvarn::test::write_file(dir / "blocker", "x");
    SoulCatalog blocked(seed, dir / "blocker" / "soul_catalog_user.json");
    blocked.observe(soul_item("소울"));
    EXPECT_THROW(blocked.save(), kelvarn::FileError);
    EXPECT_TRUE(blocked.dirty);
}

TEST_F(SoulCatalogTest, AWriteCutShortNamesTheCatalogAndTheCauseInKorean)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    SoulCatalog catalog = open();
    catalog.observe(soul_item("새 소울"));
    std::string error;
    {
        const kelvarn::testing::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.applied());
        try {
            catalog.save();
        } catch (const kelvarn::FileError& e) {
            error = e.what();
        }
    }
    EXPECT_EQ(error, "소울 목록을 저장하지 못했습니다: '" + user.string() + "'\n파일 크기가 허용 한도를 넘었습니다.");
    EXPECT_TRUE(catalog.dirty);
    EXPECT_EQ(kelvarn::test::temp_files_in(user.parent_path()), 0);
}

TEST(ShippedSoulCatalog, SeedsTheSoulNamesOnly)
{
    SoulCatalog catalog(fs::path(KELVARN_SOURCE_DIR) / "data" / "soul_catalog.json", "/nonexistent/user.json");
    const Strings names = catalog.suggestions("names");
    EXPECT_EQ(names.size(), 416u);
    EXPECT_EQ(names.front().rfind("위대한 ", 0), 0u);
    EXPECT_NE(std::find(names.begin(), names.end(), "위대한 카링의 소울"), names.end());
    EXPECT_TRUE(catalog.suggestions("options").empty());
    EXPECT_TRUE(catalog.suggestions("potentials").empty());
    const Json shipped =
        Json::parse(kelvarn::test::read_file(fs::path(KELVARN_SOURCE_DIR) / "data" / "soul_catalog.json"));
    EXPECT_EQ(shipped["options"], Json::array());
    EXPECT_EQ(shipped["potentials"], Json::array());
}

} // namespace
