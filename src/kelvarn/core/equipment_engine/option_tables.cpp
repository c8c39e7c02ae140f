// The fixed vocabularies of the equipment engine, exactly as the game and its players word them.

#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::equipment_engine {

namespace {

// Gives a followed by b, keeping order and repeats. It builds WORLDS from the two lists defined
// above it. Within one source file such objects are initialised from top to bottom, so WORLDS has
// to stay below both; placed above them, it would read vectors that are not yet constructed.
std::vector<std::string> joined(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> out = a;
    // Appending at the end keeps every entry of a at its old index; the entries of b start at
    // a.size(), which is 12 for WORLDS.
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace

// clang-format off
const std::map<std::string, OptionDefList, std::less<>> OPTION_TYPE_DEFS = {
{"potential", {
    {"boss_damage", "보스 몬스터 데미지 %증가", "보스 몬스터 데미지", "percent", {"보공", "보스", "보스 데미지", "보스 몬스터 데미지", "보스 몬스터 공격 시 데미지", "boss", "boss damage"}},
    {"ignore_defense", "몬스터 방어율 무시", "몬스터 방어율 무시", "percent", {"방무", "방어율 무시", "몬스터 방어율 무시", "ied", "ignore defense"}},
    {"damage_percent", "데미지 %증가", "데미지", "percent", {"데미지", "뎀", "뎀퍼", "damage"}},
    {"attack_percent", "공격력 %증가", "공격력", "percent", {"공격력", "공퍼", "공", "attack", "atk"}},
    {"magic_percent", "마력 %증가", "마력", "percent", {"마력", "마퍼", "마", "magic", "matk"}},
    {"all_stat_percent", "올스탯 %증가", "올스탯", "percent", {"올스탯", "올퍼", "올", "all stat", "allstat"}},
    {"str_percent", "STR %증가", "STR", "percent", {"str", "힘", "힘퍼"}},
    {"dex_percent", "DEX %증가", "DEX", "percent", {"dex", "민첩", "덱스", "민첩퍼", "덱퍼"}},
    {"int_percent", "INT %증가", "INT", "percent", {"int", "지능", "지력", "인트", "지능퍼", "지력퍼", "인트퍼"}},
    {"luk_percent", "LUK %증가", "LUK", "percent", {"luk", "럭", "운", "행운", "럭퍼", "행운퍼"}},
    {"crit_rate", "크리티컬 확률 증가", "크리티컬 확률", "percent", {"크리티컬 확률", "크확", "critical rate", "crit rate"}},
    {"crit_damage", "크리티컬 데미지 증가", "크리티컬 데미지", "percent", {"크리티컬 데미지", "크뎀", "critical damage", "crit damage"}},
    {"cooldown", "모든 스킬 재사용 대기시간 감소", "스킬 재사용 대기시간", "seconds", {"재사용", "재사용 대기시간", "쿨감", "재감", "쿨타임 감소", "cooldown", "cdr"}},
    {"item_drop", "아이템 드롭률", "아이템 드롭률", "percent", {"아이템 획득", "아이템 획득 확률", "아획", "드랍", "드랍률", "item drop", "drop rate", "아이템 획득 확률 증가", "드롭", "드롭률"}},
    {"max_hp_percent", "MaxHP %증가", "MaxHP", "percent", {"maxhp", "hp퍼", "체력퍼", "최대hp", "최대 체력"}},
    {"max_mp_percent", "MaxMP %증가", "MaxMP", "percent", {"maxmp", "mp퍼", "마나퍼", "최대mp", "최대 마나"}},
    {"attack_flat", "공격력 증가", "공격력", "flat", {"공격력 증가", "공증", "공격력", "공", "attack up"}},
    {"magic_flat", "마력 증가", "마력", "flat", {"마력 증가", "마증", "마력", "마", "magic up"}},
    {"skill_haste", "<쓸만한 헤이스트> 스킬", "쓸만한 헤이스트", "skill", {"헤이스트", "쓸헤이", "쓸만한 헤이스트"}},
    {"skill_mystic_door", "<쓸만한 미스틱 도어> 스킬", "쓸만한 미스틱 도어", "skill", {"미스틱 도어", "미도", "쓸미도", "쓸만한 미스틱 도어"}},
    {"skill_sharp_eyes", "<쓸만한 샤프 아이즈> 스킬", "쓸만한 샤프 아이즈", "skill", {"샤프 아이즈", "샤프", "쓸샾", "쓸만한 샤프 아이즈"}},
    {"skill_hyper_body", "<쓸만한 하이퍼 바디> 스킬", "쓸만한 하이퍼 바디", "skill", {"하이퍼 바디", "쓸하이", "쓸하이퍼", "쓸만한 하이퍼 바디"}},
    {"skill_combat_orders", "<쓸만한 컴뱃 오더스> 스킬", "쓸만한 컴뱃 오더스", "skill", {"컴뱃 오더스", "컴뱃", "쓸컴뱃", "쓸만한 컴뱃 오더스"}},
    {"skill_advanced_bless", "<쓸만한 어드밴스드 블레스> 스킬", "쓸만한 어드밴스드 블레스", "skill", {"어드밴스드 블레스", "어블", "쓸어블", "쓸만한 어드밴스드 블레스"}},
    {"skill_wind_booster", "<쓸만한 윈드 부스터> 스킬", "쓸만한 윈드 부스터", "skill", {"윈드 부스터", "윈부", "쓸윈부", "쓸만한 윈드 부스터"}},
    {"str_flat", "STR 증가", "STR", "flat", {"str 증가", "str", "힘 증가", "힘"}},
    {"dex_flat", "DEX 증가", "DEX", "flat", {"dex 증가", "dex", "민첩 증가", "덱스 증가", "민첩", "덱스"}},
    {"int_flat", "INT 증가", "INT", "flat", {"int 증가", "int", "지능 증가", "지력 증가", "인트 증가", "지능", "지력", "인트"}},
    {"luk_flat", "LUK 증가", "LUK", "flat", {"luk 증가", "luk", "럭 증가", "운 증가", "행운 증가", "럭", "운", "행운"}},
    {"max_hp_flat", "MaxHP 증가", "MaxHP", "flat", {"maxhp 증가", "maxhp", "hp 증가", "체력 증가", "최대hp 증가"}},
    {"max_mp_flat", "MaxMP 증가", "MaxMP", "flat", {"maxmp 증가", "maxmp", "mp 증가", "마나 증가", "최대mp 증가"}},
    {"attack_hp_recovery", "공격 시 HP 회복", "공격 시 HP 회복", "text", {"공격 시 hp 회복", "공격시 hp 회복", "타격 hp 회복", "흡혈 hp"}},
    {"attack_mp_recovery", "공격 시 MP 회복", "공격 시 MP 회복", "text", {"공격 시 mp 회복", "공격시 mp 회복", "타격 mp 회복"}},
    {"recovery_efficiency", "HP 회복 아이템 및 회복 스킬 효율", "HP 회복 아이템 및 회복 스킬 효율", "percent", {"회복 효율", "hp 회복 효율", "물약 효율", "회복 아이템 효율", "HP 회복 아이템 및 스킬 효율 증가", "HP 회복 아이템 및 스킬 효율"}},
    {"meso_gain", "메소 획득량 증가", "메소 획득량", "percent", {"메소 획득", "메획", "메소", "meso"}},
    {"status_on_attack", "공격 시 일정 확률로 상태이상 적용", "공격 시 상태이상 적용", "text", {"상태이상 적용", "공격 시 상태이상", "공격시 상태이상", "상태이상"}},
    {"damage_ignore_on_hit", "피격 시 일정 확률로 데미지% 무시", "피격 시 데미지 무시", "text", {"피격 데미지 무시", "피격 시 데미지 무시", "데미지 무시"}},
    {"defense_percent", "방어력 %증가", "방어력", "percent", {"방어력 %증가", "방퍼", "def%", "defense percent"}},
    {"defense_flat", "방어력 증가", "방어력", "flat", {"방어력 증가", "방어력", "defense"}},
    {"invincible_duration", "피격 후 무적 시간 증가", "피격 후 무적 시간", "seconds", {"피격 후 무적", "무적 시간", "무적시간 증가"}},
    {"chance_invincible", "피격 시 일정 확률로 일정 시간 무적", "피격 시 일정 확률로 무적", "text", {"피격 시 무적", "확률 무적", "일정 시간 무적"}},
    {"damage_reflect", "일정 확률로 받은 피해 반사", "받은 피해 반사", "text", {"피해 반사", "데미지 반사", "반사"}},
    {"speed_flat", "이동속도 증가", "이동속도", "flat", {"이동속도", "이속", "move speed"}},
    {"jump_flat", "점프력 증가", "점프력", "flat", {"점프력", "점프", "jump"}},
    {"kill_hp_recovery", "몬스터 처치 시 일정 확률로 HP 회복", "몬스터 처치 시 HP 회복", "text", {"처치 hp 회복", "몬스터 처치 hp", "킬 hp 회복"}},
    {"kill_mp_recovery", "몬스터 처치 시 일정 확률로 MP 회복", "몬스터 처치 시 MP 회복", "text", {"처치 mp 회복", "몬스터 처치 mp", "킬 mp 회복"}},
    {"mp_cost_reduction", "모든 스킬의 MP 소모 감소", "모든 스킬의 MP 소모 감소", "percent", {"mp 소모 감소", "마나 소모 감소", "mp 감소"}},
}},
{"additional", {
    {"boss_damage", "보스 몬스터 데미지 %증가", "보스 몬스터 데미지", "percent", {"보공", "보스", "보스 공격 시 데미지", "보스 몬스터 데미지", "보스 몬스터 공격 시 데미지", "boss damage"}},
    {"ignore_defense", "몬스터 방어율 무시", "몬스터 방어율 무시", "percent", {"방무", "방어율 무시", "몬스터 방어율 무시", "ied", "ignore defense"}},
    {"damage_percent", "데미지 %증가", "데미지", "percent", {"데미지", "뎀", "damage"}},
    {"attack_percent", "공격력 %증가", "공격력", "percent", {"공격력", "공퍼", "공", "attack", "atk"}},
    {"magic_percent", "마력 %증가", "마력", "percent", {"마력", "마퍼", "마", "magic", "matk"}},
    {"all_stat_percent", "올스탯 %증가", "올스탯", "percent", {"올스탯", "올퍼", "올", "all stat", "allstat"}},
    {"str_percent", "STR %증가", "STR", "percent", {"str", "힘", "힘퍼"}},
    {"dex_percent", "DEX %증가", "DEX", "percent", {"dex", "민첩", "덱스", "민첩퍼", "덱퍼"}},
    {"int_percent", "INT %증가", "INT", "percent", {"int", "지능", "지력", "인트", "지능퍼", "지력퍼", "인트퍼"}},
    {"luk_percent", "LUK %증가", "LUK", "percent", {"luk", "럭", "운", "행운", "럭퍼"}},
    {"crit_rate", "크리티컬 확률 증가", "크리티컬 확률", "percent", {"크리티컬 확률", "크확", "critical rate", "crit rate"}},
    {"crit_damage", "크리티컬 데미지 증가", "크리티컬 데미지", "percent", {"크리티컬 데미지", "크뎀", "critical damage", "crit damage"}},
    {"cooldown", "모든 스킬 재사용 대기시간 감소", "스킬 재사용 대기시간", "seconds", {"재사용", "쿨감", "재감", "cooldown", "cdr"}},
    {"item_drop", "아이템 드롭률", "아이템 드롭률", "percent", {"아이템 획득", "아획", "drop", "드랍", "드랍률", "아이템 획득 확률 증가", "아이템 획득 확률", "드롭", "드롭률"}},
    {"max_hp_percent", "MaxHP %증가", "MaxHP", "percent", {"maxhp", "hp퍼", "체력퍼", "최대hp"}},
    {"max_mp_percent", "MaxMP %증가", "MaxMP", "percent", {"maxmp", "mp퍼", "마나퍼", "최대mp"}},
    {"attack_flat", "공격력 증가", "공격력", "flat", {"공격력 증가", "공증", "공격력", "공"}},
    {"magic_flat", "마력 증가", "마력", "flat", {"마력 증가", "마증", "마력", "마"}},
    {"str_flat", "STR 증가", "STR", "flat", {"str 증가", "str", "힘 증가", "힘"}},
    {"dex_flat", "DEX 증가", "DEX", "flat", {"dex 증가", "dex", "민첩 증가", "덱스 증가", "민첩", "덱스"}},
    {"int_flat", "INT 증가", "INT", "flat", {"int 증가", "int", "지능 증가", "지력 증가", "인트 증가", "지능", "지력", "인트"}},
    {"luk_flat", "LUK 증가", "LUK", "flat", {"luk 증가", "luk", "럭 증가", "운 증가", "행운 증가", "럭", "운", "행운"}},
    {"max_hp_flat", "MaxHP 증가", "MaxHP", "flat", {"maxhp 증가", "hp 증가", "체력 증가", "최대hp 증가"}},
    {"max_mp_flat", "MaxMP 증가", "MaxMP", "flat", {"maxmp 증가", "mp 증가", "마나 증가", "최대mp 증가"}},
    {"attack_hp_recovery", "공격 시 HP 회복", "공격 시 HP 회복", "text", {"공격 시 hp 회복", "공격시 hp 회복", "타격 hp 회복"}},
    {"attack_mp_recovery", "공격 시 MP 회복", "공격 시 MP 회복", "text", {"공격 시 mp 회복", "공격시 mp 회복", "타격 mp 회복"}},
    {"per9_str", "캐릭터 9레벨 당 STR 증가", "캐릭터 9레벨 당 STR", "flat", {"9레벨당 str", "레벨당 str", "9레벨당 힘", "레벨당 힘"}},
    {"per9_dex", "캐릭터 9레벨 당 DEX 증가", "캐릭터 9레벨 당 DEX", "flat", {"9레벨당 dex", "레벨당 dex", "9레벨당 민첩", "레벨당 민첩", "레벨당 덱스"}},
    {"per9_int", "캐릭터 9레벨 당 INT 증가", "캐릭터 9레벨 당 INT", "flat", {"9레벨당 int", "레벨당 int", "9레벨당 지능", "레벨당 지능", "9레벨당 인트", "레벨당 인트"}},
    {"per9_luk", "캐릭터 9레벨 당 LUK 증가", "캐릭터 9레벨 당 LUK", "flat", {"9레벨당 luk", "레벨당 luk", "9레벨당 럭", "레벨당 럭", "9레벨당 운", "레벨당 운", "9레벨당 행운", "레벨당 행운"}},
    {"recovery_efficiency", "HP 회복 아이템 및 회복 스킬 효율", "HP 회복 아이템 및 회복 스킬 효율", "percent", {"회복 효율", "hp 회복 효율", "물약 효율", "HP 회복 아이템 및 스킬 효율 증가", "HP 회복 아이템 및 스킬 효율"}},
    {"meso_gain", "메소 획득량 증가", "메소 획득량", "percent", {"메소 획득", "메획", "메소", "meso"}},
    {"defense_percent", "방어력 %증가", "방어력", "percent", {"방어력 %증가", "방퍼", "def%"}},
    {"defense_flat", "방어력 증가", "방어력", "flat", {"방어력 증가", "방어력", "defense"}},
    {"speed_flat", "이동속도 증가", "이동속도", "flat", {"이동속도", "이속", "move speed"}},
    {"jump_flat", "점프력 증가", "점프력", "flat", {"점프력", "점프", "jump"}},
    {"mp_cost_reduction", "모든 스킬의 MP 소모 감소", "모든 스킬의 MP 소모 감소", "percent", {"mp 소모 감소", "마나 소모 감소", "mp 감소"}},
}},
};

// A row holds a key, a name, a kind and aliases; unlike OPTION_TYPE_DEFS it has one name instead
// of a label and a display. Kinds are "flat", "percent" and, for equipment_level_decrease alone,
// "level". The keys are a separate vocabulary: "damage" here is "damage_percent" there, while
// "boss_damage" occurs in both, so a key means something only together with its table. No alias
// stands in two rows, so a whole-alias lookup has one answer. A substring lookup does not: "공"
// lies inside "보공" and "마" inside "마나". Latin aliases are lower case, so typed text must be folded
// before it is compared.
const std::vector<FlameOptionDef> FLAME_OPTION_DEFS = {
    {"str", "STR", "flat", {"str", "힘", "힘추", "힘 추옵"}},
    {"dex", "DEX", "flat", {"dex", "민첩", "덱스", "덱", "민첩추", "덱추"}},
    {"int", "INT", "flat", {"int", "지능", "인트", "인", "지능추", "인트추"}},
    {"luk", "LUK", "flat", {"luk", "럭", "운", "행운", "럭추", "운추"}},
    {"max_hp", "MaxHP", "flat", {"maxhp", "hp", "체력", "hp추", "체력추"}},
    {"max_mp", "MaxMP", "flat", {"maxmp", "mp", "마나", "mp추"}},
    {"attack_power", "공격력", "flat", {"공격력", "공", "공추", "공격력추"}},
    {"magic_power", "마력", "flat", {"마력", "마", "마추", "마력추"}},
    {"armor", "방어력", "flat", {"방어력", "방어", "방추"}},
    {"speed", "이동속도", "flat", {"이동속도", "이속", "속도"}},
    {"jump", "점프력", "flat", {"점프력", "점프"}},
    {"boss_damage", "보스 몬스터 데미지", "percent", {"보공", "보스", "보스 데미지", "보스 몬스터 데미지"}},
    {"damage", "데미지", "percent", {"데미지", "뎀", "뎀추"}},
    {"all_stat", "올스탯", "percent", {"올스탯", "올", "올추", "올스탯추"}},
    {"equipment_level_decrease", "착용 제한 레벨 감소", "level", {"착용 레벨 감소", "레벨 감소", "착감", "착용 제한 레벨 감소"}},
};

// Short names by key. Every key of FLAME_OPTION_DEFS has an entry, so a flame row added there
// needs one here too; the other five keys belong to no flame row. Labels are not unique: max_hp
// and max_hp_rate both read "HP", and only _PERCENT_OPTION_KEYS tells the two apart. std::less<>
// lets find take a string_view without building a string. The map is const, so operator[] is not
// available, and a key that may be absent has to go through find. Iteration follows the byte order
// of the keys, not the order written here.
const std::map<std::string, std::string, std::less<>> _OPTION_SUMMARY_LABELS = {
    {"str", "STR"},
    {"dex", "DEX"},
    {"int", "INT"},
    {"luk", "LUK"},
    {"max_hp", "HP"},
    {"max_mp", "MP"},
    {"attack_power", "공격력"},
    {"magic_power", "마력"},
    {"armor", "방어력"},
    {"speed", "이속"},
    {"jump", "점프"},
    {"boss_damage", "보공"},
    {"damage", "데미지"},
    {"all_stat", "올스탯"},
    {"equipment_level_decrease", "착감"},
    {"ignore_monster_armor", "방무"},
    {"max_hp_rate", "HP"},
    {"max_mp_rate", "MP"},
    {"exceptional_upgrade", "익셉셔널 강화"},
    {"base_equipment_level", "기본 착용 레벨"},
};

// Keys whose values are percentages; any key not listed counts as a plain amount. It holds the
// three "percent" rows of FLAME_OPTION_DEFS and three keys that exist only among the summary
// labels. The kind of a flame option is thus recorded in two places, and a change of kind there
// has to be repeated here. For example, max_hp is absent and max_hp_rate present, which separates
// "HP" as an amount from "HP" as a percentage.
const std::set<std::string, std::less<>> _PERCENT_OPTION_KEYS = {
    "boss_damage", "damage", "all_stat", "ignore_monster_armor", "max_hp_rate", "max_mp_rate",
};

// The order carries meaning: the two entries for no grade come first, then the grades from lowest
// to highest, so "레어" has index 2 and "레전드리" index 5. An entry inserted in the middle shifts every
// index after it. The spelling counts as well, since "잠재없음" is written without a space and an
// exact comparison with a spaced form fails.
const std::vector<std::string> GRADES = {"미적용", "잠재없음", "레어", "에픽", "유니크", "레전드리"};

// Pairs a shown name with the key of its equipment list. A vector of pairs keeps the written
// order, current equipment first and then presets 1 to 3, where a map would sort by name. Finding
// a name means scanning the pairs. The current equipment has the key without a number; each
// preset's number appears in both its name and its key, so the two halves of a row must be changed
// together.
const std::vector<std::pair<std::string, std::string>> EQUIP_LIST_KEYS = {
    {"현재 장비", "item_equipment"},
    {"프리셋 1", "item_equipment_preset_1"},
    {"프리셋 2", "item_equipment_preset_2"},
    {"프리셋 3", "item_equipment_preset_3"},
};

// A new world goes into this list or into SPECIAL_WORLDS, never straight into WORLDS, which is put
// together from the two. The order here is also the order of the first 12 entries of WORLDS.
const std::vector<std::string> NORMAL_WORLDS = {
    "스카니아", "베라", "루나", "제니스", "크로아", "유니온", "엘리시움", "이노시스", "레드", "오로라", "아케인", "노바",
};
// Shares no name with NORMAL_WORLDS. This must stay so: joined does not look for repeats, and a
// name in both lists would appear twice in WORLDS. With 12 and 2 names, WORLDS has 14, these two
// at the end.
const std::vector<std::string> SPECIAL_WORLDS = {"에오스", "핼리오스"};
// clang-format on

const std::vector<std::string> WORLDS = joined(NORMAL_WORLDS, SPECIAL_WORLDS);

} // namespace kelvarn::core::equipment_engine
