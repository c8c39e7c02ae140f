// The alias lists and token groups of the soul fields.

#include "kelvarn/ui/character_finder_module/evaluation/nested_search.h"

namespace kelvarn::ui::character_finder_module {

// Holds two ways of recognising one soul field: the alias lists match a whole key, the token
// groups match parts of a key path. Both are compared in key_form, which drops underscores, so
// soul_pad and soulpad are the same alias. The lists are filled during static initialisation, so a
// static initialiser in another source file cannot count on finding them filled.
const AliasList SOUL_ATTACK_ALIASES = {"soul_pad",
                                       "soul_attack_power",
                                       "soul_attack_power_increase",
                                       "soul_attack_increase",
                                       "soul_attack_power_option",
                                       "soul_weapon_attack_power"};
const AliasList SOUL_MAGIC_ALIASES = {"soul_mad", "soul_magic_power", "soul_magic_power_increase",
                                      "soul_magic_increase", "soul_magic_power_option"};
const AliasList SOUL_AMPLIFICATION_ALIASES = {"soul_potential_amplified_grade", "soul_amplification",
                                              "soul_amplification_stage",       "soul_amplify_stage",
                                              "soul_amplification_level",       "soul_amplify_level"};
const AliasList SOUL_ACTIVATION_ALIASES = {"soul_activation_flag", "soul_active_flag", "soul_activation", "soul_active",
                                           "soul_activate_flag"};

// A path needs one token from each inner list besides the word soul: soul_attack_power meets both
// lists, soul_attack_option fails the second.
const TokenGroups SOUL_ATTACK_TOKENS = {{"attack", "공격"}, {"power", "증가"}};
const TokenGroups SOUL_MAGIC_TOKENS = {{"magic", "마력"}, {"power", "증가"}};
const TokenGroups SOUL_AMPLIFICATION_TOKENS = {{"ampl", "증폭"}};
const TokenGroups SOUL_ACTIVATION_TOKENS = {{"active", "activate", "activation", "활성"}};
const TokenGroups SOUL_OPTION_TOKENS = {{"potential", "잠재", "option", "옵션"}};

} // namespace kelvarn::ui::character_finder_module
