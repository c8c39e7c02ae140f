// The equipment condition groups and the soul fields whose names the Open API does not fix.

#include "kelvarn/core/search_payloads/search_payloads.h"

namespace kelvarn::core::search_payloads {

// clang-format off
const std::vector<std::vector<std::string>> _FILTER_GROUPS = {
    {"item_name", "item_name_mode"},
    {"starforce", "equipment_starforce"},
    {"potential_grade", "potential_conditions", "potential_order"},
    {"additional_grade", "additional_conditions", "additional_order"},
    {"flame_presence", "flame_conditions"},
    {"equipment_part"},
    {"cuttable_count"},
    {"scroll_option_conditions"},
    {"exceptional_upgrade"},
    {"soul_name"},
    {"soul_option"},
    {"soul_attack_power"},
    {"soul_magic_power"},
    {"soul_amplification"},
    {"soul_activation"},
    {"soul_potential_grade", "soul_potential_conditions", "soul_potential_order"},
};

// Key names come first: each alias is compared in its soul key form with the last key alone.
// Failing that, the whole key path must contain "soul" and one token from each group. For example,
// {"soul_option": {"attack_power": 5}} gives the path "souloptionattackpower", which meets
// {"attack", "공격"} and {"power", "증가"}, so it names the attack power although "attackpower" is no
// alias. Tokens are searched as written in folded paths, so they must be lower-case without blanks
// or "_". "active", "activate" and "activation" are separate tokens because none contains another.
const std::vector<SoulField> soul_fields = {
    {"soul_attack_power",
     {"soul_pad", "soul_attack_power", "soul_attack_power_increase", "soul_attack_increase",
      "soul_attack_power_option", "soul_weapon_attack_power"},
     {{"attack", "공격"}, {"power", "증가"}}},
    {"soul_magic_power",
     {"soul_mad", "soul_magic_power", "soul_magic_power_increase", "soul_magic_increase", "soul_magic_power_option"},
     {{"magic", "마력"}, {"power", "증가"}}},
    {"soul_amplification",
     {"soul_potential_amplified_grade", "soul_amplification", "soul_amplification_stage", "soul_amplify_stage",
      "soul_amplification_level", "soul_amplify_level"},
     {{"ampl", "증폭"}}},
    {"soul_activation",
     {"soul_activation_flag", "soul_active_flag", "soul_activation", "soul_active", "soul_activate_flag"},
     {{"active", "activate", "activation", "활성"}}},
};
// clang-format on

} // namespace kelvarn::core::search_payloads
