// The union engine's vocabulary, normalisation and champion matching.

#include <gtest/gtest.h>

#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/core/union_engine/union_engine.h"

namespace {

using kelvarn::Json;
namespace ue = kelvarn::core::union_engine;

Json ch(const std::string& name, int level, const std::string& job, const std::string& world = "스카니아")
{
    return Json{{"name", name}, {"level", level}, {"class", job}, {"world", world}};
}

// An empty world accepts characters of every world. row is the condition's own number and not its
// place in the array: matchings are keyed by position, so row 1 usually sits at 0.
Json req(int level, const std::string& job, int row, const std::string& world = "")
{
    return Json{{"level", level}, {"class", job}, {"row", row}, {"world", world}};
}

// Condition position -> name of the character given to it.
std::map<std::size_t, std::string> names(const ue::Matching& matching)
{
    // The map sorts by position, so the order in which the conditions were decided is not
    // compared.
    std::map<std::size_t, std::string> out;
    for (const auto& [position, c] : matching)
        out[position] = c->at("name").get<std::string>();
    return out;
}

TEST(UnionVocabulary, CanonicalJobAndNorm)
{
    struct Case
    {
        Json value;
        std::string canonical;
        std::string normed;
    };
    // Aliases are looked up on the trimmed text, before inner blanks go: 듀얼블레이드 becomes 듀얼블레이더,
    // but 듀얼 블레이드 is no alias and norm turns it into 듀얼블레이드. norm also lower-cases and drops
    // blanks such as U+00A0 and U+3000.
    const std::vector<Case> cases = {
        {Json(), "", ""},
        {"", "", ""},
        {" 듀얼블레이드 ", "듀얼블레이더", "듀얼블레이더"},
        {"듀얼 블레이드", "듀얼 블레이드", "듀얼블레이드"},
        {"히어로", "히어로", "히어로"},
        {"아크메이지(불독)", "아크메이지(불,독)", "아크메이지(불,독)"},
        {"아크메이지 (불독)", "아크메이지 (불독)", "아크메이지(불독)"},
        {"\t Ab C\u00a0데\u3000F \t", "Ab C\u00a0데\u3000F", "abc데f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const std::string canonical = ue::canonical_job(c.value);
        EXPECT_EQ(canonical, c.canonical);
        EXPECT_EQ(ue::norm(canonical), c.normed);
    }
    EXPECT_EQ(ue::norm(" Scania\tWorld\n "), "scaniaworld");
    EXPECT_EQ(ue::norm(Json()), "");
    // The blank before the bracket keeps the alias from applying, so one text still lacks the
    // comma after norm. Dropping blanks before the alias lookup would make the two equal and break
    // this.
    EXPECT_NE(ue::norm(ue::canonical_job("아크메이지 (불독)")), ue::norm(ue::canonical_job("아크메이지(불,독)")));
    EXPECT_EQ(ue::JOB_ALIASES().size(), 3u);
}

TEST(UnionVocabulary, ClassesAndWorlds)
{
    EXPECT_EQ(ue::CLASSES(), kelvarn::core::job_catalog::JOB_ORDER());
    ASSERT_EQ(ue::CLASSES().size(), 48u);
    EXPECT_EQ(ue::CLASSES().front(), "히어로");
    EXPECT_EQ(ue::CLASSES().back(), "레테");
    // A class name must not itself be an alias, or it would turn into another name as soon as it
    // is compared.
    for (const std::string& job : ue::CLASSES())
        EXPECT_EQ(ue::canonical_job(job), job);

    const auto& worlds = ue::WORLDS();
    ASSERT_EQ(worlds.size(), 15u);
    // The empty entry is the value with which a condition accepts every world; 14 named worlds
    // follow it.
    EXPECT_EQ(worlds[0], "");
    EXPECT_EQ(worlds[1], "스카니아");
    EXPECT_EQ(worlds[12], "노바");
    EXPECT_EQ(worlds[13], "에오스");
    EXPECT_EQ(worlds[14], "핼리오스");
}

TEST(UnionVocabulary, ApiErrorCarriesItsTextOnly)
{
    const ue::ApiError error("HTTP 401 OPENAPI00005: API Key가 유효하지 않습니다.");
    EXPECT_STREQ(error.what(), "HTTP 401 OPENAPI00005: API Key가 유효하지 않습니다.");
    // ApiError derives from Error but is not a RuntimeError, so a handler for RuntimeError does
    // not catch it. The cast to the base makes this a check of the object's real type.
    EXPECT_EQ(dynamic_cast<const kelvarn::RuntimeError*>(static_cast<const kelvarn::Error*>(&error)), nullptr);
}

TEST(UnionMatching, CharMatchesReq)
{
    struct Case
    {
        Json c;
        Json r;
        bool matches;
    };
    // The level must be equal, not merely reached: 251 fails a condition of 250. The string "250"
    // is read as a number, and a missing level means no match. Jobs and worlds are compared after
    // normalisation, so inner blanks do not matter. An empty world in the condition accepts every
    // world, but an empty job matches only an empty job.
    const std::vector<Case> cases = {
        {ch("a", 250, "비숍"), req(250, "비숍", 1), true},
        {ch("a", 251, "비숍"), req(250, "비숍", 1), false},
        {ch("a", 249, "비숍"), req(250, "비숍", 1), false},
        {Json{{"name", "a"}, {"class", "비숍"}}, req(250, "비숍", 1), false},
        {ch("a", 250, "듀얼블레이드"), req(250, "듀얼블레이더", 1), true},
        {ch("a", 250, "아크메이지(불독)"), req(250, "아크메이지(불,독)", 1), true},
        {ch("a", 250, " 비 숍 "), req(250, "비숍", 1), true},
        {ch("a", 250, "비숍", "베라"), req(250, "비숍", 1, "스카니아"), false},
        {ch("a", 250, "비숍", " 스카 니아"), req(250, "비숍", 1, "스카니아"), true},
        {ch("a", 250, "비숍", "베라"), req(250, "비숍", 1), true},
        {Json{{"name", "a"}, {"level", "250"}, {"class", "비숍"}}, req(250, "비숍", 1), true},
        {ch("a", 250, ""), req(250, "", 1), true},
        {ch("a", 250, "비숍"), req(250, "", 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c.dump() + " / " + c.r.dump());
        EXPECT_EQ(ue::char_matches_req(c.c, c.r), c.matches);
    }
}

TEST(UnionMatching, ChooseMatchingSearchOrder)
{
    struct Case
    {
        std::string title;
        Json reqs;
        Json chars;
        std::optional<std::int64_t> pin_idx;
        std::optional<std::string> pin_name;
        // A condition expected to stay unfilled may be listed with an empty name; such entries are
        // removed before comparing.
        std::map<std::size_t, std::string> expected;
    };
    const Json a_both = ch("A", 250, "비숍");
    // In the second case, giving A to condition 0 would leave condition 1 empty, so A goes to 1
    // and B to 0. Among equal choices, earlier conditions and characters come first. A pin
    // outranks the number filled: in the fourth case A is held at 1, although A at 0 and B at 1
    // would fill both. It takes effect only if the name is exactly equal and the character meets
    // the condition. Characters sharing a name count as one.
    const std::vector<Case> cases = {
        {"the condition with fewer candidates is decided first",
         Json::array({req(250, "비숍", 1), req(260, "히어로", 2)}),
         Json::array({Json{{"name", "A"}, {"level", 250}, {"class", "비숍"}}, ch("B", 250, "비숍")}),
         std::nullopt,
         std::nullopt,
         {{0, "A"}, {1, ""}}},
        {"condition 0 met by A then B, condition 1 only by A",
         Json::array({req(250, "비숍", 1), req(250, "비숍", 2, "스카니아")}),
         Json::array({ch("A", 250, "비숍", "스카니아"), ch("B", 250, "비숍", "베라")}),
         std::nullopt,
         std::nullopt,
         {{1, "A"}, {0, "B"}}},
        {"three equal conditions, two characters",
         Json::array({req(250, "비숍", 1), req(250, "비숍", 2), req(250, "비숍", 3)}),
         Json::array({ch("A", 250, "비숍"), ch("B", 250, "비숍")}),
         std::nullopt,
         std::nullopt,
         {{0, "A"}, {1, "B"}}},
        {"the main character keeps the main condition",
         Json::array({req(250, "비숍", 1, "스카니아"), req(250, "비숍", 2)}),
         Json::array({ch("B", 250, "비숍", "베라"), ch("A", 250, "비숍", "스카니아")}),
         1,
         "A",
         {{1, "A"}}},
        {"a main condition at position 0 is pinned too",
         Json::array({req(250, "비숍", 1), req(250, "비숍", 2)}),
         Json::array({ch("A", 250, "비숍"), ch("B", 250, "비숍")}),
         0,
         "B",
         {{0, "B"}, {1, "A"}}},
        {"a pin name differing in case pins nothing",
         Json::array({req(250, "warrior", 1, "스카니아"), req(250, "warrior", 2)}),
         Json::array({ch("B", 250, "warrior", "베라"), ch("abc", 250, "warrior", "스카니아")}),
         1,
         "ABC",
         {{0, "abc"}, {1, "B"}}},
        {"a main character failing the main condition competes like others",
         Json::array({req(260, "히어로", 1), req(250, "비숍", 2)}),
         Json::array({ch("A", 250, "비숍"), ch("B", 260, "히어로")}),
         0,
         "A",
         {{0, "B"}, {1, "A"}}},
        {"two characters of one name fill one condition",
         Json::array({req(250, "비숍", 1), req(250, "비숍", 2)}),
         Json::array({ch("A", 250, "비숍"), ch("A", 250, "비숍", "베라")}),
         std::nullopt,
         std::nullopt,
         {{0, "A"}}},
        {"no conditions", Json::array(), Json::array({a_both}), std::nullopt, std::nullopt, {}},
        {"no characters", Json::array({req(250, "비숍", 1)}), Json::array(), 0, "A", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto expected = c.expected;
        std::erase_if(expected, [](const auto& entry) { return entry.second.empty(); });
        const ue::Matching matching = ue::choose_matching(c.reqs, c.chars, c.pin_idx, c.pin_name);
        EXPECT_EQ(names(matching), expected);
        // The matching points into the caller's array, so chars must outlive it, and copies would
        // fail this check. Without characters the matching is empty and chars[0] is not touched.
        for (const auto& [position, character] : matching)
            EXPECT_TRUE(character >= &c.chars[0] && character <= &c.chars[c.chars.size() - 1]);
    }
}

TEST(UnionMatching, BadRecordsRaise)
{
    const Json reqs = Json::array({req(250, "비숍", 1), req(250, "비숍", 2)});
    try {
        // One nameless record fails the whole call, although A alone could fill a condition.
        ue::choose_matching(reqs, Json::array({ch("A", 250, "비숍"), Json{{"level", 250}, {"class", "비숍"}}}));
        FAIL() << "a character without a name was accepted";
    } catch (const kelvarn::DataError& error) {
        EXPECT_STREQ(error.what(), "캐릭터 정보에 name 항목이 없습니다.");
    }
    EXPECT_THROW(ue::choose_matching(reqs, Json::array({Json{{"name", "A"}, {"level", "12a"}}})), kelvarn::DataError);
    EXPECT_THROW(ue::choose_matching(Json::array({Json{{"class", "비숍"}}}), Json::array({ch("A", 250, "비숍")})),
                 kelvarn::DataError);
    // Two conditions have the positions 0 and 1, so a pin at 2 is out of range. A wrong argument
    // raises InputError, while bad records raise DataError.
    EXPECT_THROW(ue::choose_matching(reqs, Json::array({ch("A", 250, "비숍")}), 2, "A"), kelvarn::InputError);
}

} // namespace
