// The shipped cost tables: their shape, and totals priced with them.
#include "kelvarn/core/hexa_resources/hexa_resources.h"

#include <gtest/gtest.h>

#include "kelvarn/paths.h"

namespace {

using kelvarn::Json;
namespace hr = kelvarn::core::hexa_resources;

// Points the path root at the source tree, so the loader reads the real cost file, not a fixture.
// The parsed tables stay cached in the process, so they are dropped before each test, to get rid
// of tables another suite loaded, and again afterwards, so that later suites do not price with
// these.
class ShippedHexaCosts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::paths::override_root(KELVARN_SOURCE_DIR);
        hr::_reset_cost_data();
    }
    void TearDown() override { hr::_reset_cost_data(); }
};

Json core(const char* name, const char* type, int level)
{
    return Json{{"hexa_core_name", name}, {"hexa_core_type", type}, {"hexa_core_level", level}};
}

// The index is the level, so levels 0 to 30 need 31 entries. Entries are running totals: the first
// is 0 and none may fall, or a core would get cheaper by being raised.
TEST_F(ShippedHexaCosts, EveryTableHas31NonDecreasingEntries)
{
    const auto data = hr::_cost_data();
    for (const char* family : {"origin", "ascent", "overdrive_2026", "mastery", "enhancement"})
        EXPECT_TRUE(data->families.contains(family)) << family;
    for (const auto& [family, table] : data->families.items()) {
        for (const char* key : {"erda", "fragment"}) {
            const Json& values = table.at(key);
            ASSERT_EQ(values.size(), 31u) << family << " " << key;
            EXPECT_EQ(values[0], 0) << family;
            for (std::size_t level = 1; level < values.size(); ++level)
                EXPECT_GE(values[level].get<double>(), values[level - 1].get<double>()) << family << " " << level;
        }
        // A table without the key has a base of 0. The base is itself a level of the table, hence
        // the limits 0 and 30.
        const int base = table.value("free_base_level", 0);
        EXPECT_GE(base, 0);
        EXPECT_LE(base, 30);
    }
}

TEST_F(ShippedHexaCosts, EveryNamedCommonCoreHasItsFamily)
{
    const auto data = hr::_cost_data();
    EXPECT_FALSE(data->names.empty());
    for (const auto& [key, family] : data->names)
        EXPECT_TRUE(data->families.contains(family.get<std::string>())) << key;
    // The name map is keyed without spaces: "솔 야누스" in a payload is found under "솔야누스".
    EXPECT_EQ(data->names.count("솔야누스"), 1u);
}

// One Sol Erda counts as 1000 energy. Passing false leaves Sol Janus out, so its 208 and 6268 drop
// away and the origin core's 145 and 4400 remain.
TEST_F(ShippedHexaCosts, OriginAndSolJanusAtThirty)
{
    const Json payload{{"character_hexa_core_equipment",
                        Json::array({core("오리진 코어", "스킬 코어", 30), core("솔 야누스", "공용 코어", 30)})}};
    const Json totals = hr::hexa_resources(payload);
    EXPECT_EQ(totals["erda"], 145 + 208);
    EXPECT_EQ(totals["energy"], (145 + 208) * 1000);
    EXPECT_EQ(totals["fragments"], 4400 + 6268);

    const Json origin_only = hr::hexa_resources(payload, false);
    EXPECT_EQ(origin_only["erda"], 145);
    EXPECT_EQ(origin_only["fragments"], 4400);
}

// A common core missing from the name map has no family to price it, so the result is null with
// one reason, not a sum that is too low.
TEST_F(ShippedHexaCosts, UnmappedThirdCommonCoreHasNoTable)
{
    std::vector<std::string> issues;
    const Json payload{{"character_hexa_core_equipment", Json::array({core("직업 전용 공용", "공용 코어", 1)})}};
    EXPECT_TRUE(hr::hexa_resources(payload, true, nullptr, &issues).is_null());
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0], "직업 전용 공용의 검증된 강화 비용표가 없습니다. 누락 코어를 0으로 처리하지 않습니다.");
}

} // namespace
