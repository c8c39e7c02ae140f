#pragma once
// Small profile payloads for the equipment profile tests and benchmarks.

#include <string>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::testing {

// An item of one slot with a name and a star force (a number or a text, as the API sends either).
inline Json slot_item(const std::string& slot, const std::string& name, Json stars = "0")
{
    return Json{{"item_equipment_part", slot},
                {"item_equipment_slot", slot},
                {"item_name", name},
                {"item_icon", ""},
                {"starforce", std::move(stars)},
                {"potential_option_grade", "레전드리"},
                {"potential_option_1", "STR : +12%"},
                {"potential_option_2", "STR : +9%"},
                {"item_total_option", {{"str", "120"}, {"attack_power", "20"}}},
                {"item_add_option", {{"str", "30"}, {"all_stat", "6"}}}};
}

// The 24 worn slots, in the order the API lists them (not the display order).
inline Json items24()
{
    const std::vector<std::pair<std::string, std::string>> worn = {
        {"무기", "제네시스 아대"},       {"모자", "앱솔랩스 시프캡"},        {"상의", "이글아이 어새신셔츠"},
        {"하의", "트릭스터 어새신팬츠"}, {"신발", "앱솔랩스 시프슈즈"},      {"장갑", "앱솔랩스 시프글러브"},
        {"망토", "앱솔랩스 시프케이프"}, {"보조무기", "블레이드"},           {"엠블렘", "골드 메이플리프 엠블렘"},
        {"반지1", "어웨이크 링"},        {"반지2", "가디언 엔젤 링"},        {"반지3", "마이스터링"},
        {"반지4", "이터널 플레임 링"},   {"펜던트1", "도미네이터 펜던트"},   {"펜던트2", "데이브레이크 펜던트"},
        {"벨트", "골든 클로버 벨트"},    {"얼굴장식", "트와일라이트 마크"},  {"눈장식", "블랙빈 마크"},
        {"귀고리", "에스텔라 이어링"},   {"어깨장식", "로얄 블랙메탈 숄더"}, {"포켓 아이템", "핑크빛 성배"},
        {"기계 심장", "티타늄 하트"},    {"뱃지", "크리스탈 웬투스 뱃지"},   {"훈장", "칠흑의 보스 사냥꾼"},
    };
    Json items = Json::array();
    int stars = 22;
    for (const auto& [slot, name] : worn) {
        items.push_back(slot_item(slot, name, std::to_string(stars)));
        stars = stars == 12 ? 22 : stars - 1;
    }
    return items;
}

// A profile payload: current equipment and presets 1 to 3, with "preset_no" when given.
inline Json profile_payload(Json current, Json preset1 = Json::array(), Json preset2 = Json::array(),
                            Json preset3 = Json::array(), Json preset_no = nullptr)
{
    Json equipment = {{"item_equipment", std::move(current)},
                      {"item_equipment_preset_1", std::move(preset1)},
                      {"item_equipment_preset_2", std::move(preset2)},
                      {"item_equipment_preset_3", std::move(preset3)}};
    if (!preset_no.is_null())
        equipment["preset_no"] = std::move(preset_no);
    return Json{{"basic",
                 {{"character_name", "테스트캐릭"},
                  {"world_name", "루나"},
                  {"character_class", "나이트로드"},
                  {"character_level", 285}}},
                {"equipment", std::move(equipment)},
                {"stat",
                 {{"final_stat",
                   {{{"stat_name", "전투력"}, {"stat_value", "123456789"}},
                    {{"stat_name", "아케인포스"}, {"stat_value", "1320"}},
                    {{"stat_name", "어센틱포스"}, {"stat_value", "500"}}}}}},
                {"union", {{"union_level", 9000}}},
                {"missing", Json::array()}};
}

} // namespace kelvarn::testing
