#pragma once
// FlameCatalog: reads the typed kind of an additional-option (flame) condition.

#include <string>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::equipment_engine {

class FlameCatalog
{
public:
    FlameCatalog() = default;

    // Trimmed, case-folded, without white space, "_", "+", "%" and "-".
    static std::string _norm(const Json& v);

    // Flame labels that fit the query with its numbers removed, exact matches first.
    std::vector<std::string> suggest(const Json& query, int limit = 30) const;
    // The one definition the text names: an exact label or alias wins, else a single loose match;
    // null when none or several fit.
    const FlameOptionDef* resolve(const Json& value) const;
};

} // namespace kelvarn::core::equipment_engine
