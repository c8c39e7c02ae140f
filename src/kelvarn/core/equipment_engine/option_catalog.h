#pragma once
// OptionCatalog: completes a partly typed potential or additional-potential option into option texts.

#include <string>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::equipment_engine {

class OptionCatalog
{
public:
    // Built from the potential list, it suggests from mode "potential"; from any other list, from
    // mode "additional".
    explicit OptionCatalog(OptionDefList entries);

    // Labels when the query has no number, else display texts with the number in the option's unit
    // ("보스 몬스터 데미지 12%", "공격력 +12", "스킬 재사용 대기시간 12초"), best first.
    std::vector<std::string> suggest(const Json& query, int limit = 30) const;

    const OptionDefList& entries() const { return entries_; }
    const std::string& mode() const { return mode_; }

private:
    OptionDefList entries_;
    std::string mode_;
};

} // namespace kelvarn::core::equipment_engine
