#pragma once
// The candidate list of a search as it runs: encoded once, decoded one candidate at a time.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/ranking.h"

namespace kelvarn::core::equipment_engine {

// A search's candidate list, held once and encoded as its record writes it, with where each candidate
// starts: the text is shared with the record's saves and a candidate is decoded when it is looked up.
// About 160 bytes a candidate, where the decoded maps took 570 more. Copies share the list, which never
// changes: a copy can be read on any thread.
class CandidateList
{
public:
    // The list of maps held so; throws as assign does.
    static CandidateList of(const Json& list);
    std::size_t size() const { return held_ ? held_->starts.size() : 0; }
    bool empty() const { return size() == 0; }
    // The candidate's map, decoded.
    Json at(std::size_t index) const;
    // The list of maps, instead of this one. Throws InputError when it is no list of maps.
    void assign(const Json& list);
    // The rows as their maps, each freed once it is encoded.
    void assign(std::vector<RankingCandidate> rows);
    void clear() { held_.reset(); }
    // The list, decoded.
    Json to_json() const;
    // The list in compact form, brackets included.
    std::shared_ptr<const std::string> encoded() const;

private:
    void hold(std::size_t count, const std::function<std::string(std::size_t)>& encoded_at);

    struct Held
    {
        std::shared_ptr<const std::string> text;
        std::vector<std::size_t> starts; // of each candidate in text; each one ends before the next ',' or ']'
    };
    std::shared_ptr<const Held> held_;
};

} // namespace kelvarn::core::equipment_engine
