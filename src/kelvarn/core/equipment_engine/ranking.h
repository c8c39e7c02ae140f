#pragma once
// Ranking candidate collection: the overall ranking of one day, page by page from rank 1 over a pool
// of ranking workers, narrowed to the search's job, world and level range, until the ranking falls
// below the minimum level, runs out or reaches the page limit.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/api_client.h"

namespace kelvarn::core::equipment_engine {

// Job name of the search forms -> the ranking request's "class" value (48 jobs).
extern const std::map<std::string, std::string, std::less<>> JOB_API_FILTER;

// (stage "rank", the page just processed, the page limit at that moment)
using ProgressCallback = std::function<void(const std::string&, int, int)>;

// One RankingCandidate as a search holds it while it runs: its texts and numbers, not a map of seven
// members (about 580 bytes a candidate where these take under 200). to_json gives the map.
struct RankingCandidate
{
    std::string character_name;
    std::string world_name;
    std::string class_name;
    std::string guild_name;
    std::int64_t level = 0;
    Json ranking; // as the row had it, "" when it had none
    Json world_type;
    // The name, world or guild value of a row that did not give it as a text, under its key in the
    // map; absent for every row the Open API sends.
    std::shared_ptr<const Json> others;

    const Json* other(std::string_view key) const;
    Json name_value() const;
    Json world_value() const;
    // The RankingCandidate map: character_name, world_name, level, class_name, guild_name, ranking,
    // world_type.
    Json to_json() const;
    // A RankingCandidate map back as a candidate (a stored list); a level that is no whole number is 0.
    static RankingCandidate from_json(const Json& map);
};

// A walk that fails on a later page keeps what it read. Given to the collection, it receives every
// candidate taken so far, and cfg["_ranking_coverage"] ends with the record of the world type that was
// under way, with "next_page" (the page the walk stood at), "date" and "class_filter". With `resume`,
// the collection takes such a walk up: its candidates are these, and it goes on from that page.
struct RankingWalk
{
    bool resume = false;
    std::vector<RankingCandidate> candidates;
    bool kept = false; // out: the walk failed after reading a page, and left its candidates and position
};

// True when a coverage list ends with the record of a walk that did not finish.
bool walk_unfinished(const Json& coverage);

// A ranking page as the player reads it: "랭킹 2p(일반 월드)", "랭킹 3p(에오스·핼리오스)"; without a
// world type "랭킹 2p", without a page "랭킹".
std::string ranking_page_label(const Json& world_type, const Json& page);

// collect_candidates, with the candidates held as above.
std::vector<RankingCandidate> collect_candidate_rows(AdaptiveApiClient& client, Json& cfg, const LogCallback& log_cb,
                                                     const ProgressCallback& progress_cb, RankingWalk* walk = nullptr);

// The RankingCandidate maps of every world type of cfg["world_types"], highest level first, then by
// world and character name. Stores a new list under cfg["_ranking_coverage"] and appends one
// RankingCoverage record per world type completed. Runs on the calling thread; pages are fetched on
// a pool of cfg["rank_workers"] threads, while every callback runs on the calling thread in page
// order. Throws InputError (date, page limits, whole-number settings), DataError for a missing
// setting, CancelledError, the client's errors, and RuntimeError for a page without its ranking list.
Json collect_candidates(AdaptiveApiClient& client, Json& cfg, const LogCallback& log_cb,
                        const ProgressCallback& progress_cb);

} // namespace kelvarn::core::equipment_engine
