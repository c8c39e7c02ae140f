/*
 * Supplies the constant data that the reference weapon calculation searches by exact match. The
 * file-local arrays come first because the exported tables hold spans into them, not copies; their
 * static storage keeps those spans valid for the whole run. A family row joins a weapon's level
 * and base attack to a reference base and a flame conversion, while the last two tables give
 * finished reference figures for complete sets of parts. Parts are listed as base, flame, scroll
 * and starforce attack.
 */
#include "kelvarn/core/combat_power/reference_weapon_tables.h"

namespace kelvarn::core::combat_power {

namespace {

// The first entry belongs to star 16 and the seventh to star 22; at this level all seven add 74.
constexpr std::array<std::int64_t, 7> kIncrements160 = {9, 9, 10, 10, 11, 12, 13};
constexpr std::array<std::int64_t, 7> kIncrements200 = {13, 13, 14, 14, 15, 16, 17};
constexpr std::array<std::int64_t, 7> kIncrements250 = {16, 16, 17, 17, 18, 19, 20};

// The 0, 0 row is what lets a weapon without flame convert; a flame missing from the list makes
// reference_flame give no value.
constexpr std::array<FlameConversion, 6> kFafnirFlames = {{{0, 0}, {21, 20}, {31, 29}, {42, 39}, {55, 52}, {71, 66}}};
constexpr std::array<FlameConversion, 6> kGenesisDesperadoFlames = {
    {{0, 0}, {62, 58}, {90, 84}, {124, 116}, {163, 153}, {210, 196}}};
constexpr std::array<FlameConversion, 6> kArcaneDesperadoFlames = {
    {{0, 0}, {54, 50}, {78, 73}, {108, 101}, {142, 133}, {182, 170}}};
constexpr std::array<FlameConversion, 6> kAbsolabDesperadoFlames = {
    {{0, 0}, {31, 29}, {46, 43}, {63, 59}, {82, 77}, {106, 99}}};
// There is no 0 row, so an unflamed weapon of this family is not converted; only flame 82 is.
constexpr std::array<FlameConversion, 1> kChallengerDesperadoFlames = {{{82, 77}}};
constexpr std::array<FlameConversion, 6> kDestinyDesperadoFlames = {
    {{0, 0}, {79, 74}, {115, 108}, {158, 148}, {209, 196}, {268, 251}}};

// Flames rise here, 46 to 58, as the base does, 255 to 318. The reference column equals that of
// kGenesisDesperadoFlames.
constexpr std::array<FlameConversion, 6> kGenesisEnergyFlames = {
    {{0, 0}, {46, 58}, {68, 84}, {93, 116}, {123, 153}, {157, 196}}};
constexpr std::array<FlameConversion, 6> kArcaneEnergyFlames = {
    {{0, 0}, {40, 50}, {59, 73}, {81, 101}, {106, 133}, {136, 170}}};
constexpr std::array<FlameConversion, 1> kChallengerEnergyFlames = {{{62, 77}}};

} // namespace

constinit const std::array<std::string_view, 8> REFERENCE_TYPES = {
    "활", "듀얼보우건", "에인션트 보우", "브레스 슈터", "단검", "체인", "부채", "차크람",
};

constinit const std::array<StarforceIncrements, 4> STARFORCE_INCREMENTS = {{
    {150, {}},
    {160, kIncrements160},
    {200, kIncrements200},
    {250, kIncrements250},
}};

constinit const std::array<WeaponFamily, 6> DESPERADO_FAMILIES = {{
    {"파프니르 데스브링어", 150, 171, 160, kFafnirFlames},
    {"제네시스 데스페라도", 200, 340, 318, kGenesisDesperadoFlames},
    {"아케인셰이드 데스페라도", 200, 295, 276, kArcaneDesperadoFlames},
    {"앱솔랩스 데스페라도", 160, 205, 192, kAbsolabDesperadoFlames},
    {"도전자의 데스페라도", 160, 205, 192, kChallengerDesperadoFlames},
    {"데스티니 데스페라도", 250, 373, 349, kDestinyDesperadoFlames},
}};

constinit const std::array<WeaponFamily, 3> ENERGY_FAMILIES = {{
    {"제네시스 에너지체인", 200, 255, 318, kGenesisEnergyFlames},
    {"아케인셰이드 에너지체인", 200, 221, 276, kArcaneEnergyFlames},
    {"도전자의 에너지소드", 160, 154, 192, kChallengerEnergyFlames},
}};

// The row with 25 stars lies beyond the 22 that STARFORCE_INCREMENTS can reach, so the star
// formula could not confirm it.
constinit const std::array<SpecialWeapon, 3> SPECIAL_WEAPONS = {{
    {"봉인된 제네시스 에너지체인", MagicMatch::No, "", "0", {255, 0, 0, 0}, std::nullopt, "", 318},
    {"데스티니 튜너", MagicMatch::Any, "", "25", {373, 268, 81, 400}, std::nullopt, "", 1072},
    {"도전자의 폭검", MagicMatch::No, "장검", "18", {205, 82, 81, 135}, 160, "9", 481},
}};

// No two rows share family, magic, stars and parts, so their order does not matter. Flame alone
// can change the result: 172, 83, 72, 195 gives 789, and with flame 106 it gives 832.
constinit const std::array<VerifiedCombination, 27> VERIFIED_COMBINATIONS = {{
    {"제네시스", false, "22", {337, 110, 72, 252}, 738}, {"제네시스", false, "22", {337, 151, 72, 252}, 776},
    {"데스티니", false, "22", {370, 193, 72, 285}, 877}, {"데스티니", false, "22", {189, 136, 72, 222}, 949},
    {"데스티니", false, "22", {273, 196, 72, 252}, 949}, {"데스티니", false, "22", {280, 201, 72, 255}, 949},
    {"데스티니", false, "22", {280, 201, 81, 257}, 961}, {"데스티니", false, "22", {334, 240, 81, 276}, 961},
    {"데스티니", false, "22", {358, 257, 72, 280}, 949}, {"데스티니", false, "22", {373, 268, 72, 285}, 949},
    {"데스티니", false, "22", {382, 275, 72, 289}, 949}, {"데스티니", true, "22", {439, 315, 72, 309}, 949},
    {"데스티니", true, "22", {445, 320, 72, 310}, 949},  {"제네시스", false, "22", {172, 83, 72, 195}, 789},
    {"제네시스", false, "22", {172, 106, 72, 195}, 832}, {"제네시스", false, "22", {249, 120, 72, 221}, 789},
    {"제네시스", false, "22", {255, 123, 72, 223}, 789}, {"제네시스", false, "22", {255, 157, 72, 223}, 832},
    {"제네시스", false, "22", {304, 146, 72, 241}, 789}, {"제네시스", false, "22", {326, 157, 72, 249}, 789},
    {"제네시스", false, "22", {326, 201, 72, 249}, 832}, {"제네시스", false, "22", {340, 163, 72, 253}, 789},
    {"제네시스", false, "22", {340, 210, 72, 253}, 832}, {"제네시스", true, "22", {400, 192, 72, 274}, 789},
    {"제네시스", true, "22", {400, 246, 72, 274}, 832},  {"제네시스", true, "22", {406, 195, 72, 276}, 789},
    {"제네시스", true, "22", {406, 250, 72, 276}, 832},
}};

} // namespace kelvarn::core::combat_power
