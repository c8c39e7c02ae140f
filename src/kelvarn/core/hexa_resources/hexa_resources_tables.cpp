/*
 * Defines the lookup tables of the HEXA stat estimate; the chance of 0.0 at index 10 ends
 * main-level growth there.
 */
#include "kelvarn/core/hexa_resources/hexa_resources.h"

namespace kelvarn::core::hexa_resources {

const std::array<double, 11> _STAT_PROB = {0.35, 0.35, 0.35, 0.2, 0.2, 0.2, 0.2, 0.15, 0.1, 0.05, 0.0};
const std::array<int, 11> _STAT_COST = {10, 10, 10, 20, 20, 20, 20, 30, 30, 50, 50};
const std::array<std::pair<int, int>, 3> _STAT_ACTIVATION = {{{5, 10}, {10, 200}, {15, 350}}};

} // namespace kelvarn::core::hexa_resources
