/*
 * Checks the estimate of what HEXA stat cores cost, from single probability records up to whole
 * payloads. A path record holds the chance of reaching a state of three levels, the spend weighted
 * by that chance, and the lowest and highest spend; weighted divided by probability is the
 * expected spend. The payload function turns each filled slot into such a state, adds a fixed cost
 * for the slot and sums the slots. One unusable slot makes the whole estimate null.
 */
#include "kelvarn/core/hexa_resources/hexa_resources.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using kelvarn::Json;
namespace hr = kelvarn::core::hexa_resources;

// The arguments are Json and not int, so tests can pass text, floats and booleans as levels.
Json slot(Json main, Json sub1, Json sub2, Json grade)
{
    return Json::array({Json{
        {"main_stat_level", main}, {"sub_stat_level_1", sub1}, {"sub_stat_level_2", sub2}, {"stat_grade", grade}}});
}

// The second and third slots default to empty arrays, not to missing keys, because a missing key
// makes the payload unusable.
Json payload(Json first, Json second = Json::array(), Json third = Json::array())
{
    return Json{{"character_hexa_stat_core", first},
                {"character_hexa_stat_core_2", second},
                {"character_hexa_stat_core_3", third}};
}

// The first step raises the main stat with a chance of 0.35 and each sub stat with half the rest,
// 0.325. It costs 10 fragments, so the weighted spend is 0.35 x 10 = 3.5.
TEST(HexaStatPaths, RecordsOfTheFirstStates)
{
    const auto origin = hr::_stat_paths(0, 0, 0);
    EXPECT_EQ(origin.probability, 1.0);
    EXPECT_EQ(origin.weighted, 0.0);
    EXPECT_EQ(origin.minimum, 0);
    EXPECT_EQ(origin.maximum, 0);

    const auto main = hr::_stat_paths(1, 0, 0);
    EXPECT_DOUBLE_EQ(main.probability, 0.35);
    EXPECT_DOUBLE_EQ(main.weighted, 3.5);
    EXPECT_EQ(main.minimum, 10);
    EXPECT_EQ(main.maximum, 10);

    const auto sub = hr::_stat_paths(0, 1, 0);
    EXPECT_DOUBLE_EQ(sub.probability, 0.325);
    EXPECT_DOUBLE_EQ(sub.weighted, 3.25);
}

TEST(HexaStatPaths, SpendOfFullCores)
{
    const auto full = hr::_stat_paths(10, 5, 5);
    EXPECT_NEAR(full.weighted / full.probability, 498.03, 0.005);
    EXPECT_EQ(full.minimum, 320);
    EXPECT_EQ(full.maximum, 720);

    // With the main stat still at 0, all 20 steps cost 10, so lowest, expected and highest spend
    // are all 200.
    const auto subs = hr::_stat_paths(0, 10, 10);
    EXPECT_DOUBLE_EQ(subs.weighted / subs.probability, 200.0);
    EXPECT_EQ(subs.minimum, 200);
    EXPECT_EQ(subs.maximum, 200);

    // Every state is reachable.
    for (int m = 0; m <= 10; ++m)
        for (int a = 0; a <= 10; ++a)
            for (int b = 0; b <= 10; ++b)
                ASSERT_GT(hr::_stat_paths(m, a, b).probability, 0.0) << m << a << b;
    EXPECT_THROW(hr::_stat_paths(11, 0, 0), std::out_of_range);
}

// The second argument picks the stat: 0 is the main one, 1 and 2 are the subs. At main level 3 the
// main chance is 0.2 and the subs share 0.8. A full stat gets 0 and its share goes to what is
// left, so one open sub takes the whole 0.8, and a full main leaves 0.5 for each sub.
TEST(HexaStatPaths, TransitionChances)
{
    EXPECT_DOUBLE_EQ(hr::_stat_transition({3, 0, 0}, 0), 0.2);
    EXPECT_DOUBLE_EQ(hr::_stat_transition({3, 0, 0}, 1), 0.4);
    EXPECT_DOUBLE_EQ(hr::_stat_transition({3, 10, 0}, 2), 0.8);
    EXPECT_DOUBLE_EQ(hr::_stat_transition({3, 10, 0}, 1), 0.0);
    EXPECT_DOUBLE_EQ(hr::_stat_transition({10, 4, 4}, 0), 0.0);
    EXPECT_DOUBLE_EQ(hr::_stat_transition({10, 4, 4}, 2), 0.5);
}

TEST(HexaStatPaths, ConcurrentFirstUseAgrees)
{
    // The results are sized beforehand and each thread writes only its own element, so the vector
    // needs no lock. They are read after the joins.
    std::vector<std::thread> threads;
    std::vector<double> spends(8);
    for (std::size_t i = 0; i < spends.size(); ++i)
        threads.emplace_back([&, i] {
            const auto r = hr::_stat_paths(7, 7, 6);
            spends[i] = r.weighted / r.probability;
        });
    for (auto& t : threads)
        t.join();
    for (double spend : spends)
        EXPECT_EQ(spend, spends[0]);
}

// The path alone gives about 498 expected, 320 lowest and 720 highest. The slot itself adds 5 Sol
// Erda and 10 fragments, which gives 508, 330 and 730.
TEST(HexaStatEstimate, OneCore)
{
    EXPECT_EQ(hr::hexa_stat_resources(payload(slot(10, 5, 5, 20))).dump(),
              R"({"erda":5,"fragments":508,"fragment_min":330,"fragment_max":730,"cores":1,"estimated":true})");
}

TEST(HexaStatEstimate, ThreeCoresRoundTheSumOnce)
{
    // The third core has no levels yet still counts, because its fixed cost is due once it exists.
    // The slots cost 5, 10 and 15 Sol Erda, together 30.
    const Json estimate = hr::hexa_stat_resources(payload(slot(10, 5, 5, 20), slot(6, 7, 7, 20), slot(0, 0, 0, 0)));
    EXPECT_EQ(estimate.dump(),
              R"({"erda":30,"fragments":1385,"fragment_min":1110,"fragment_max":1650,"cores":3,"estimated":true})");
}

TEST(HexaStatEstimate, EmptySlotsCountNothing)
{
    EXPECT_EQ(hr::hexa_stat_resources(payload(Json::array())).dump(),
              R"({"erda":0,"fragments":0,"fragment_min":0,"fragment_max":0,"cores":0,"estimated":true})");
}

// Besides wrong shapes and number forms, the levels must agree with each other: the main stat is
// at most 10, the three add up to the grade, and the grade is at most 20. So 3 + 3 + 3 with grade
// 10 is refused.
TEST(HexaStatEstimate, UnusablePayloadsGiveNull)
{
    Json missing_third = payload(Json::array());
    missing_third.erase("character_hexa_stat_core_3");
    Json two_entries = payload(slot(1, 0, 0, 1));
    two_entries["character_hexa_stat_core"].push_back(two_entries["character_hexa_stat_core"][0]);
    Json missing_field = payload(slot(1, 0, 0, 1));
    missing_field["character_hexa_stat_core"][0].erase("stat_grade");
    const std::vector<Json> bad{
        Json(nullptr),
        Json::array(),
        missing_third,
        payload(Json::array(), Json::array(), nullptr),
        two_entries,
        payload(Json::array({5})),
        missing_field,
        payload(slot("05", 0, 0, 5)),
        payload(slot("+5", 0, 0, 5)),
        payload(slot("5.0", 0, 0, 5)),
        payload(slot(" 5", 0, 0, 5)),
        payload(slot(5.0, 0, 0, 5)),
        payload(slot(true, 0, 0, 1)),
        payload(slot(11, 5, 4, 20)),
        payload(slot(10, 6, 5, 21)),
        payload(slot(3, 3, 3, 10)),
        payload(slot(-1, 1, 0, 0)),
        // One bad slot spoils the others.
        payload(slot(1, 0, 0, 1), Json::array(), slot(0, 0, 0, 1)),
    };
    for (const Json& p : bad)
        EXPECT_TRUE(hr::hexa_stat_resources(p).is_null()) << p.dump();
}

TEST(HexaStatEstimate, AcceptedForms)
{
    EXPECT_EQ(hr::hexa_stat_resources(payload(slot("5", "0", 0, "5")))["cores"], 1);
    EXPECT_EQ(hr::hexa_stat_resources(payload(slot(10, 10, 0, 20)))["cores"], 1);
    // The fixed cost follows the slot's position: a lone core in the second slot costs 10, not 5.
    EXPECT_EQ(hr::hexa_stat_resources(payload(Json::array(), slot(0, 0, 0, 0)))["erda"], 10);
}

} // namespace
