/*
 * Completes a typed option by taking the ranked matches of _option_candidates and wording each as
 * its label or, when the query holds a number, as its display text with that number and a unit.
 * The mode picked at construction decides which table suggest searches; entries_ itself is not
 * searched.
 */
#include "kelvarn/core/equipment_engine/option_catalog.h"

#include <algorithm>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace kelvarn::core::equipment_engine {

// mode_ is worked out from the member, because the parameter has been moved from by then; entries_
// must therefore stay declared before mode_.
OptionCatalog::OptionCatalog(OptionDefList entries)
    : entries_(std::move(entries)), mode_(entries_ == _defs_for_mode("potential") ? "potential" : "additional")
{
}

std::vector<std::string> OptionCatalog::suggest(const Json& query, int limit) const
{
    const std::string q = py::strip(detail::loose_text(query));
    std::vector<std::string> out;
    if (q.empty() || limit <= 0)
        return out;
    const Json text(q);
    const auto number = _first_number(text);
    for (const OptionTypeDef* d : _option_candidates(text, mode_)) {
        std::string option;
        if (!number) {
            option = d->label;
        } else {
            // The number is a magnitude, so "쿨감 -2초" suggests "스킬 재사용 대기시간 2초" without the minus.
            const std::string n = detail::number_text(*number);
            if (d->kind == "percent")
                option = d->display + " " + n + "%";
            else if (d->kind == "flat")
                option = d->display + " +" + n;
            else if (d->kind == "seconds")
                option = d->display + " " + n + "초";
            else
                option = d->label;
        }
        if (std::find(out.begin(), out.end(), option) == out.end())
            out.push_back(std::move(option));
        if (out.size() >= std::size_t(limit))
            break;
    }
    return out;
}

} // namespace kelvarn::core::equipment_engine
