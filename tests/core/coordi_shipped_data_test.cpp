// The outfit data files shipped in data/: they load, and a known hair is found and resolved.
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <gtest/gtest.h>

#include "kelvarn/paths.h"

namespace {

using kelvarn::Json;
namespace coordi = kelvarn::core::coordi_catalog;

class ShippedCoordiData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::paths::override_root(KELVARN_SOURCE_DIR);
        coordi::_reset();
    }
    void TearDown() override { coordi::_reset(); }
};

TEST_F(ShippedCoordiData, LoadsWithoutADataError)
{
    ASSERT_NO_THROW(coordi::catalog());
    ASSERT_NO_THROW(coordi::set_index());
    ASSERT_NO_THROW(coordi::exact_index());
    const Json& record = coordi::catalog();
    EXPECT_EQ(record["region"], "KMS");
    EXPECT_EQ(record["version"], "362");
    // 19,007 main records, 15 new additions and all eight built-in hairs, which the main file lacks.
    EXPECT_EQ(record["items"].size(), 19007u + 15u + 8u);
    EXPECT_TRUE(coordi::has_file_items());
    EXPECT_TRUE(coordi::has_file_sets());
    EXPECT_FALSE(coordi::related_sets("아기양 머리핀").empty());
}

TEST_F(ShippedCoordiData, FindsAndResolvesAKnownHair)
{
    const coordi::ItemList found = coordi::suggestions("설아헤어");
    EXPECT_GE(found.size(), 4u);
    for (const Json* item : found)
        EXPECT_NE((*item)["name"].get<std::string>().find("설아"), std::string::npos) << (*item)["name"];
    const coordi::Resolution result = coordi::resolve({"검은색 설아 헤어"});
    EXPECT_TRUE(result.missing.empty());
    ASSERT_EQ(result.resolved.size(), 1u);
    EXPECT_EQ((*result.resolved[0])["part"], "헤어");
}

} // namespace
