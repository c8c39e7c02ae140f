#include "kelvarn/core/equipment_engine/matching.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"

namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

Json condition(const char* key, Json value, const char* op = "정확히", int slot = 0)
{
    return {{"slot", slot}, {"key", key}, {"op", op}, {"value", std::move(value)}};
}

Json config(const char* grade, Json conditions, const char* order)
{
    return {{"item_name", ""},
            {"item_name_mode", "이름 포함"},
            {"starforce", ""},
            {"potential_grade", grade},
            {"potential_conditions", std::move(conditions)},
            {"potential_order", order},
            {"additional_grade", "미적용"},
            {"flame_presence", "미적용"}};
}

// An item whose fields stand in the order given by `leading`: the matcher's position hints must
// not depend on one layout.
Json item(const char* grade, const std::vector<std::string>& lines, bool leading)
{
    Json out = Json::object();
    if (leading)
        out["item_name"] = "앱솔랩스 숄더";
    out["potential_option_grade"] = grade;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out["potential_option_" + std::to_string(i + 1)] = lines[i];
    if (!leading) {
        out["item_name"] = "앱솔랩스 숄더";
        out["item_add_option"] = Json::object();
    }
    return out;
}

} // namespace

// The matcher read once must judge every item as the per-item reading of the same group does,
// whatever the order of items, layouts and configurations on one thread.
TEST(ItemMatcher, AgreesWithThePerItemReading)
{
    const std::vector<Json> configs = {
        config("레전드리",
               Json::array({condition("str_percent", 12), condition("str_percent", 9), condition("str_percent", 9)}),
               "순서 무관"),
        config("레전드리",
               Json::array({condition("str_percent", 9, "이상", 1), condition("str_percent", 12, "정확히", 0)}),
               "순서까지 일치"),
        config("레전드리", Json::array({condition("str_percent", 13, "이상")}), "순서 무관"),
        config("유니크", Json::array({condition("str_percent", "9")}), "순서 무관"),
        config("레전드리", Json::array(), "순서 무관"),
        config("잠재없음", Json::array(), "순서 무관"),
        config("미적용", Json::array({condition("str_percent", 9)}), "순서 무관"),
        config("레전드리",
               Json::array({condition("str_percent", 9), condition("str_percent", 9), condition("str_percent", 9),
                            condition("str_percent", 9)}),
               "순서 무관"),
    };
    const std::vector<Json> items = {
        item("레전드리", {"STR : +12%", "STR : +9%", "STR : +9%"}, true),
        item("레전드리", {"STR : +9%", "STR : +12%", "STR : +9%"}, false),
        item("레전드리", {"STR : +12%", "STR : +9%"}, true),
        item("유니크", {" STR : +9% ", "DEX : +9%", "STR : +12"}, false),
        item("레전드리", {"STR : +13%", "보스 몬스터 공격 시 데미지 : +40%", "STR : +9%"}, true),
        item("", {}, false),
        item("레전드리", {"STR : +9%", "STR : +9%", "STR : +9%"}, true),
    };
    std::vector<ee::ItemMatcher> matchers;
    for (const Json& cfg : configs)
        matchers.emplace_back(cfg);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t c = 0; c < configs.size(); ++c) {
            const Json& cfg = configs[c];
            EXPECT_TRUE(matchers[c].read_ahead()) << c;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const bool expected = ee::potential_group_match(
                    items[i], "potential", cfg["potential_grade"].get<std::string>(), cfg["potential_conditions"],
                    cfg["potential_order"].get<std::string>(), "potential");
                EXPECT_EQ(matchers[c].matches(items[i]), expected) << "config " << c << ", item " << i;
            }
        }
    }
}

TEST(ItemMatcher, RaisesItsErrorsOnlyWhenAnItemReachesThem)
{
    const Json legendary = item("레전드리", {"STR : +12%", "STR : +9%", "STR : +9%"}, true);
    const Json unique = item("유니크", {"STR : +12%"}, true);

    // A wanted value that is no number: raised only for a line of its option.
    const Json bad_value = config("레전드리", Json::array({condition("str_percent", "많이")}), "순서 무관");
    const ee::ItemMatcher by_value(bad_value);
    EXPECT_FALSE(by_value.read_ahead());
    EXPECT_FALSE(by_value.matches(unique));
    EXPECT_THROW(by_value.matches(legendary), kelvarn::InputError);

    // A slot that is no number, in a positional group.
    Json bad_slot = config("레전드리", Json::array({condition("str_percent", 12)}), "순서까지 일치");
    bad_slot["potential_conditions"][0]["slot"] = "첫째";
    EXPECT_FALSE(ee::ItemMatcher(bad_slot).matches(unique));
    EXPECT_THROW(ee::ItemMatcher(bad_slot).matches(legendary), kelvarn::InputError);

    // A malformed list, raised by any item of the wanted grade or not.
    const Json bad_list = config("레전드리", Json::array({"STR"}), "순서 무관");
    EXPECT_THROW(ee::ItemMatcher(bad_list).matches(unique), kelvarn::DataError);

    // A missing key: raised only once an item passes the checks before it.
    Json no_starforce = config("레전드리", Json::array(), "순서 무관");
    no_starforce.erase("starforce");
    no_starforce["item_name"] = "숄더";
    const ee::ItemMatcher by_key(no_starforce);
    EXPECT_FALSE(by_key.read_ahead());
    Json other = legendary;
    other["item_name"] = "반지";
    EXPECT_FALSE(by_key.matches(other));
    EXPECT_THROW(by_key.matches(legendary), kelvarn::DataError);

    // An item that is no map reaches the flame check.
    const Json fine = config("미적용", Json::array(), "순서 무관");
    EXPECT_TRUE(ee::ItemMatcher(fine).read_ahead());
    EXPECT_THROW(ee::ItemMatcher(fine).matches(Json::array()), kelvarn::DataError);
}
