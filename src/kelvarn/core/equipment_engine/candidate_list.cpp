/*
 * Keeps a list of JSON maps as one compact text plus the offset at which each map begins. Both
 * forms of assign go through hold, which builds a new shared block and swaps it in last, so copies
 * made earlier keep their old list and a failed encoding leaves this one as it was.
 */
#include "kelvarn/core/equipment_engine/candidate_list.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "kelvarn/base/errors.h"

namespace kelvarn::core::equipment_engine {

namespace {

constexpr const char* BAD_LIST = "저장 기록 형식이 올바르지 않습니다.";

} // namespace

CandidateList CandidateList::of(const Json& list)
{
    CandidateList held;
    held.assign(list);
    return held;
}

// Needs a held list: index must be below size().
Json CandidateList::at(std::size_t index) const
{
    const std::string& text = *held_->text;
    const std::size_t start = held_->starts.at(index);
    // A candidate ends one before the next start, where the comma is, or at the closing bracket
    // for the last one. In [{},{}] the starts are 1 and 4, so index 0 ends at 3 and index 1 at 6.
    const std::size_t end = index + 1 < held_->starts.size() ? held_->starts[index + 1] - 1 : text.size() - 1;
    return json::loads_strict(std::string_view(text).substr(start, end - start));
}

void CandidateList::assign(const Json& list)
{
    if (!list.is_array() || !std::all_of(list.begin(), list.end(), [](const Json& v) { return v.is_object(); }))
        throw InputError(BAD_LIST);
    hold(list.size(), [&list](std::size_t i) { return json::dumps_compact(list[i]); });
}

void CandidateList::assign(std::vector<RankingCandidate> rows)
{
    hold(rows.size(), [&rows](std::size_t i) {
        std::string text = json::dumps_compact(rows[i].to_json());
        rows[i] = RankingCandidate(); // its long texts go as the list grows
        return text;
    });
}

void CandidateList::hold(std::size_t count, const std::function<std::string(std::size_t)>& encoded_at)
{
    auto held = std::make_shared<Held>();
    std::string text = "[";
    held->starts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        held->starts.push_back(text.size());
        text += encoded_at(i);
    }
    text += ']';
    text.shrink_to_fit();
    held->text = std::make_shared<const std::string>(std::move(text));
    held_ = std::move(held);
}

Json CandidateList::to_json() const
{
    Json list = Json::array();
    auto& maps = list.get_ref<Json::array_t&>();
    maps.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        maps.push_back(at(i));
    return list;
}

std::shared_ptr<const std::string> CandidateList::encoded() const
{
    static const auto empty = std::make_shared<const std::string>("[]");
    // clear() and a fresh object hold no block, and both read as "[]".
    return held_ ? held_->text : empty;
}

} // namespace kelvarn::core::equipment_engine
