#pragma once
// A small outfit catalog for the resolution and slot-rule tests: two hats, five rings, an overall, a top,
// a bottom, one name in two slots and two items of a part outside the slots.

#include "core/coordi_test_support.h"

namespace kelvarn::test {

class CoordiOutfit : public CoordiData
{
protected:
    void SetUp() override
    {
        CoordiData::SetUp();
        write_catalog({
            outfit_item(1, "빨간 모자", "모자"),
            outfit_item(2, "파란 모자", "모자"),
            outfit_item(11, "반지1", "반지"),
            outfit_item(12, "반지2", "반지"),
            outfit_item(13, "반지3", "반지"),
            outfit_item(14, "반지4", "반지"),
            outfit_item(15, "반지5", "반지"),
            outfit_item(21, "드레스", "한벌옷"),
            outfit_item(22, "셔츠", "상의"),
            outfit_item(23, "바지", "하의"),
            outfit_item(31, "쌍둥이", "모자"),
            outfit_item(32, "쌍둥이", "신발"),
            outfit_item(41, "이펙트", "기타"),
            outfit_item(42, "오라", "기타"),
        });
    }
};

} // namespace kelvarn::test
