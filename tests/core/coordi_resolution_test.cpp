// Turning typed names into single catalog items.
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <optional>

#include <gtest/gtest.h>

#include "core/coordi_outfit_fixture.h"

namespace {

using kelvarn::Json;
namespace coordi = kelvarn::core::coordi_catalog;
using Ids = std::vector<std::int64_t>;
using Strings = std::vector<std::string>;

using CoordiBuiltInResolution = kelvarn::test::CoordiData;

// Runs on the built-in items. "안젤로" is a fragment of both hairs named beside it, so it stays in
// missing, while the two full names resolve in the order they were passed, even when typed without
// spaces.
TEST_F(CoordiBuiltInResolution, ExactNamesResolveAndAmbiguousFragmentsStayMissing)
{
    const coordi::Resolution result = coordi::resolve({"안젤로헤어", "빨간색안젤로헤어", "안젤로"});
    EXPECT_EQ(ids(result.resolved), (Ids{65380, 65381}));
    EXPECT_EQ(result.missing, Strings{"안젤로"});
    // Shows that the fragment fails because it has several matches, not because it has none. A
    // limit of 2 is enough to tell one match from many.
    EXPECT_EQ(coordi::suggestions("안젤로", "", 2).size(), 2u);
}

using CoordiResolution = kelvarn::test::CoordiOutfit;

TEST_F(CoordiResolution, OneTextOneItemOrNothing)
{
    // Pairs a typed text with the expected id, where an empty optional means no single item. Outer
    // spaces, left-out spaces and a bracketed prefix must not prevent a match.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"빨간 모자", 1},  {" 빨간모자 ", 1}, {"[공용] 빨간 모자", 1}, {"드레", 21}, // a fragment with one match
        {"모자", {}},                                                                // a fragment with two matches
        {"쌍둥이", {}},                                                              // one name in two slots
        {"쌍둥", {}},                                                                // its fragment finds both as well
        {"없는 이름", {}},                                                           // nothing matches
        {"", {}},          {"이펙트", 41},
    };
    for (const auto& [name, expected] : cases) {
        const Json* item = coordi::identified_item(name);
        // The null pointer becomes nullopt before the id is read, so one comparison covers found
        // and not found.
        EXPECT_EQ(item ? std::optional<std::int64_t>((*item)["id"].get<std::int64_t>()) : std::nullopt, expected)
            << name;
        const coordi::Resolution result = coordi::resolve({name});
        // Compares addresses, so both functions must return the very same record and not merely
        // equal ones.
        EXPECT_EQ(result.resolved.empty() ? nullptr : result.resolved.front(), item) << name;
        EXPECT_EQ(result.missing, expected ? Strings{} : Strings{name}) << name;
    }
}

TEST_F(CoordiResolution, KeepsOrderRepeatsAndTheTextsAsPassed)
{
    const coordi::Resolution result =
        coordi::resolve({"파란 모자", " 모자 ", "빨간모자", "파란 모자", "쌍둥이", " 모자 "});
    // The second "파란 모자" yields id 2 again, since repeats are not merged.
    EXPECT_EQ(ids(result.resolved), (Ids{2, 1, 2}));
    EXPECT_EQ(result.missing, (Strings{" 모자 ", "쌍둥이", " 모자 "}));
    // The records are the catalog's own.
    EXPECT_EQ(result.resolved[0], &coordi::catalog()["items"][1]);

    const coordi::Resolution none = coordi::resolve({});
    EXPECT_TRUE(none.resolved.empty());
    EXPECT_TRUE(none.missing.empty());
}

} // namespace
