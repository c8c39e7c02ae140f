// The slot rules of an outfit: filling the slots, the violations of a list, and choosing one more name.
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <optional>

#include <gtest/gtest.h>

#include "core/coordi_outfit_fixture.h"
#include "kelvarn/base/errors.h"

namespace {

using kelvarn::Json;
namespace coordi = kelvarn::core::coordi_catalog;
using Strings = std::vector<std::string>;

// selection_errors joins slot name and limit into this sentence, and the tests compare it whole,
// so a change of wording or particle has to be made here too.
const std::string HATS = "모자은 최대 1개 선택할 수 있어요.";
const std::string RINGS = "반지은 최대 4개 선택할 수 있어요.";
const std::string OVERALL = "한벌옷과 상의·하의는 함께 선택할 수 없어요.";
// Thrown by select_name as the text of an InputError. RINGS is what selection_errors returns for
// the same limit.
const std::string RING_LIMIT = "반지는 최대 4개예요. 기존 반지를 하나 빼고 선택해 주세요.";

using CoordiSlotRules = kelvarn::test::CoordiOutfit;

TEST_F(CoordiSlotRules, SlotsHoldTheNamesAsTheListSpellsThem)
{
    const coordi::SlotMap empty = coordi::selected_slots({});
    for (const auto& names : empty.names)
        EXPECT_TRUE(names.empty());

    // The spellings differ from the other tables ("빨간모자" without its blank, " 반지1" with one in
    // front) and still find their slot.
    const coordi::SlotMap slots =
        coordi::selected_slots({"빨간모자", "없는 것", "반지2", "이펙트", "쌍둥이", " 반지1", "모자", "셔츠"});
    for (std::size_t i = 0; i < coordi::SLOT_ORDER.size(); ++i) {
        const std::string_view slot = coordi::SLOT_ORDER[i];
        // Every other slot has to stay empty, so the four names missing here ("없는 것", "이펙트", "쌍둥이"
        // and the bare "모자") may not turn up anywhere.
        const Strings expected = slot == "모자"   ? Strings{"빨간모자"}
                                 : slot == "반지" ? Strings{"반지2", " 반지1"}
                                 : slot == "상의" ? Strings{"셔츠"}
                                                  : Strings{};
        EXPECT_EQ(slots.names[i], expected) << slot;
        EXPECT_EQ(slots.of(slot), expected) << slot;
    }
    EXPECT_TRUE(slots.of("기타").empty());
}

TEST_F(CoordiSlotRules, ErrorsTable)
{
    // Repeats count towards a limit: one ring five times fails like five rings. A dress with both
    // shirt and trousers gives one message, not two. HATS comes before RINGS even where the rings
    // are listed first.
    const std::vector<std::pair<Strings, Strings>> cases{
        {{}, {}},
        {{"빨간 모자", "파란 모자"}, {HATS}},
        {{"반지1", "반지2", "반지3", "반지4", "반지5"}, {RINGS}},
        {{"반지1", "반지2", "반지3", "반지4"}, {}},
        {{"반지1", "반지1", "반지1", "반지1", "반지1"}, {RINGS}},
        {{"드레스", "셔츠"}, {OVERALL}},
        {{"바지", "드레스"}, {OVERALL}},
        {{"드레스", "셔츠", "바지"}, {OVERALL}},
        {{"셔츠", "바지"}, {}},
        {{"드레스", "셔츠", "빨간 모자", "파란 모자"}, {HATS, OVERALL}},
        {{"반지1", "반지2", "반지3", "반지4", "반지5", "빨간 모자", "파란 모자"}, {HATS, RINGS}},
        {{"모자", "모자", "쌍둥이", "쌍둥이", "없는 것", "없는 것", "이펙트", "오라"}, {}},
    };
    for (const auto& [names, expected] : cases)
        EXPECT_EQ(coordi::selection_errors(names), expected) << testing::PrintToString(names);
}

TEST_F(CoordiSlotRules, ChoosingANameTable)
{
    struct Case
    {
        Strings names;
        std::string name;
        // Zero-based position in names of the entry being typed; empty when there is none.
        std::optional<std::int64_t> fragment;
        Strings expected;
    };
    const Strings four_rings{"반지1", "반지2", "반지3", "반지4"};
    // A new hat drops the old one and goes to the end. A dress drops shirt and trousers, but a
    // shirt drops only the dress and keeps the trousers. Rings may repeat while there is room.
    // With fragment 3 the entry "반지4" goes first, so "반지5" fits as the fourth ring.
    const std::vector<Case> cases{
        {{"빨간 모자", "셔츠"}, "파란 모자", {}, {"셔츠", "파란 모자"}},
        {{"셔츠", "빨간 모자", "바지"}, "드레스", {}, {"빨간 모자", "드레스"}},
        {{"드레스", "바지", "빨간 모자"}, "셔츠", {}, {"바지", "빨간 모자", "셔츠"}},
        {{"드레스"}, "바지", {}, {"바지"}},
        {{"빨간 모자", "셔츠"}, "빨간모자", {}, {"셔츠", "빨간모자"}},
        {{"모자", "빨간 모자"}, "모자", {}, {"모자", "빨간 모자"}},
        {{"빨간 모자"}, "모자", {}, {"빨간 모자", "모자"}},
        {{"빨간 모자", "쌍둥이"}, "쌍둥이", {}, {"빨간 모자", "쌍둥이"}},
        {{"빨간 모자"}, "쌍둥이", {}, {"빨간 모자", "쌍둥이"}},
        {{"반지1", "반지2"}, "반지1", {}, {"반지1", "반지2", "반지1"}},
        {four_rings, "반지5", 3, {"반지1", "반지2", "반지3", "반지5"}},
        {{"이펙트", "셔츠"}, "오라", {}, {"셔츠", "오라"}},
        // The entry being typed gives way to the chosen text.
        {{"셔츠", "빨"}, "빨간 모자", 1, {"셔츠", "빨간 모자"}},
        {{"셔츠", "모자"}, "모자", 1, {"셔츠", "모자"}},
        // Positions that are none of the list's remove nothing.
        {{"셔츠", "빨"}, "빨간 모자", -1, {"셔츠", "빨", "빨간 모자"}},
        {{"셔츠", "빨"}, "빨간 모자", 2, {"셔츠", "빨", "빨간 모자"}},
    };
    for (const Case& c : cases) {
        const Strings before = c.names;
        EXPECT_EQ(coordi::select_name(c.names, c.name, c.fragment), c.expected)
            << testing::PrintToString(c.names) << " + " << c.name;
        EXPECT_EQ(c.names, before);
    }
}

TEST_F(CoordiSlotRules, AFifthRingIsRefused)
{
    // The fifth entry is half-typed text. Taking it out at position 4 still leaves four rings, so
    // both rounds must be refused.
    const Strings four_rings{"반지1", "반지2", "반지3", "반지4", "반지"};
    for (std::optional<std::int64_t> fragment : {std::optional<std::int64_t>(), std::optional<std::int64_t>(4)}) {
        try {
            coordi::select_name(four_rings, "반지5", fragment);
            ADD_FAILURE() << "no error";
        } catch (const kelvarn::InputError& error) {
            EXPECT_EQ(error.what(), RING_LIMIT);
        }
    }
    EXPECT_EQ(four_rings.size(), 5u);
}

} // namespace
