// The HEXA core loader: the job's ranking in both world types, the HEXA matrix of the six highest
// characters, then skill icons from up to three of them, all through one paced client, one call at a
// time.
#include "kelvarn/ui/character_finder_module/search/hexa_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

namespace kelvarn::ui::character_finder_module {

namespace engine = core::equipment_engine;
namespace hexa = core::hexa_catalog;

namespace {

// Larger than a real rank, so an unranked character sorts behind the ranked ones of its own level
// but still ahead of lower levels.
constexpr std::int64_t UNRANKED_POSITION = 999999999;
constexpr std::size_t SAMPLED_CHARACTERS = 6;
// With the sample size above this bounds the requests: 2 rankings + 6 characters x 2 (id, matrix)
// + 3 characters x 2 skill grades = 20.
constexpr std::size_t ICON_CHARACTERS = 3;
constexpr int SKILL_RETRIES = 2;
constexpr std::size_t FAILURE_LIMIT = 500;
// Used when the client gives no answer: null is no array, so that world type is passed over
// without counting as a failure.
const Json NO_ROWS;

struct Candidate
{
    std::int64_t level;
    std::int64_t position;
    std::string name;
};

// Runs before the client is built, so an unreadable interval ends the load before a request goes
// out.
double request_interval()
{
    const std::optional<double> seconds = py::to_float(json::member(dev_config::runtime_profile(), "request_interval"));
    if (!seconds)
        throw DataError("검색 속도 설정의 요청 간격을 읽을 수 없습니다.");
    return *seconds;
}

// A missing, empty or zero value is unranked; anything else must read as a whole number.
std::int64_t ranking_position(const Json& value)
{
    if (!py::truthy(value))
        return UNRANKED_POSITION;
    if (const std::optional<std::int64_t> position = py::to_int(value))
        return *position;
    throw DataError("랭킹 순위를 숫자로 읽을 수 없습니다: " + py::str(value));
}

// A group that is not an array is ignored and an empty map counts as complete, so fetch asks this
// only once it holds cores.
bool every_core_has_icon(const hexa::HexaGroups& groups)
{
    for (const auto& [type, entries] : groups.items()) {
        if (!entries.is_array())
            continue;
        for (const Json& entry : entries)
            if (!py::truthy(json::member(entry, "icon")))
                return false;
    }
    return true;
}

Json payload_or_empty(const engine::JsonPtr& answer)
{
    if (!answer || !py::truthy(*answer))
        return Json::object();
    return *answer;
}

} // namespace

// Job, folder and refresh flag are const and set before start, so the run reads them without a
// lock. The stop event is what the two threads share while it runs.
HexaCatalogLoadThread::HexaCatalogLoadThread(const QString& job_name, std::filesystem::path folder, QObject* parent,
                                             bool force)
    : QThread(parent), job(QString::fromStdString(_clean(Json(job_name.toStdString())))), app_dir(std::move(folder)),
      force_refresh(force), stop_event(std::make_shared<Event>())
{
}

HexaCatalogLoadThread::~HexaCatalogLoadThread()
{
    // Must come before the wait, which would otherwise last until the remaining requests are
    // through.
    stop();
    wait();
}

void HexaCatalogLoadThread::stop()
{
    stop_event->set();
}

// Turns the flag into an exception that unwinds fetch up to run. Fetch calls it at the head of its
// loop rounds; the client holds the same event.
void HexaCatalogLoadThread::check_stop() const
{
    if (stop_event->is_set())
        throw CancelledError();
}

Json HexaCatalogLoadThread::fetch(std::string& missing) const
{
    const std::string name = job.toStdString();
    engine::ClientOptions options;
    options.log_cb = [](const std::string&) {};
    // Signals are not const; the run only reports through them.
    options.reports = engine::reports_of(const_cast<HexaCatalogLoadThread*>(this));
    options.base_interval = request_interval();
    options.minimum_interval = options.base_interval;
    options.cache_dir = app_dir / "api_cache";
    engine::AdaptiveApiClient client(dev_config::_bundled_service_api_key(), stop_event, std::move(options));

    // Worked out once for both world types, so a change of day between the two requests cannot mix
    // rankings of different dates.
    const std::string day = engine::iso_date(engine::latest_available_ranking_date_kst());
    // Stays empty for a job without an entry in the table; the request then goes out without a
    // class and only the row test below picks the job's characters.
    std::string class_filter;
    if (const auto found = engine::JOB_API_FILTER.find(name); found != engine::JOB_API_FILTER.end())
        class_filter = found->second;

    std::vector<Candidate> candidates;
    std::set<std::string> taken;
    std::optional<std::string> first_failure;
    for (const int world_type : {0, 1}) {
        check_stop();
        Json params = {{"date", day}, {"world_type", world_type}, {"page", 1}};
        if (!class_filter.empty())
            params["class"] = class_filter;
        engine::JsonPtr answer;
        const std::string ranking = world_type == 0 ? "일반 월드" : "에오스·핼리오스";
        try {
            answer = client.get_json("ranking/overall", params, 8, false, force_refresh);
        } catch (const CancelledError&) {
            // Handled ahead of the general errors so that a stop is not taken for an unreadable
            // ranking, which would let the loop carry on.
            throw;
        } catch (const std::exception& error) {
            // The other world type's ranking still names characters to learn from; only when neither
            // can be read does the run fail, naming the first, and the stored cores stay in use.
            if (first_failure)
                throw DataError(*first_failure);
            first_failure = ranking + " 랭킹을 읽지 못해 HEXA 코어 목록을 불러오지 못했습니다 · " +
                            first_line(core::player_error::player_error_text(error), 300);
            missing = ranking + " 랭킹을 읽지 못해 " + (world_type == 0 ? "에오스·핼리오스" : "일반 월드") +
                      " 랭킹의 캐릭터로만 불러왔습니다";
            continue;
        }
        const Json& rows = answer ? json::member(*answer, "ranking") : NO_ROWS;
        if (!rows.is_array())
            continue;
        for (const Json& row : rows) {
            // The job may stand in either field, so a row is dropped only when both differ from
            // it.
            if (_clean(json::member(row, "class_name")) != name && _clean(json::member(row, "sub_class_name")) != name)
                continue;
            std::string character = _clean(json::member(row, "character_name"));
            // The first row of a name wins: a character already taken from the first world type is
            // not sampled again from the second.
            if (character.empty() || taken.contains(character))
                continue;
            const std::int64_t level = py::to_int(json::member(row, "character_level")).value_or(0);
            // An unreadable level merely counts as 0 and sorts last, but an unreadable position
            // throws. This is outside the try above, so one such row ends the whole load.
            const std::int64_t position = ranking_position(json::member(row, "ranking"));
            // Copies the name, so it has to precede the move into the candidate list.
            taken.insert(character);
            candidates.push_back({level, position, std::move(character)});
        }
    }
    // Swapping a and b for the level alone makes it descend while the rest ascends: level 280 rank
    // 5, then level 280 rank 9, then level 279 rank 1. Names are unique here, so the order is the
    // same on every run.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Highest level first, then the better rank; UTF-8 byte order is code-point order.
        return std::tie(b.level, a.position, a.name) < std::tie(a.level, b.position, b.name);
    });
    if (candidates.size() > SAMPLED_CHARACTERS)
        candidates.resize(SAMPLED_CHARACTERS);

    hexa::HexaGroups merged = Json::object();
    std::vector<std::string> icon_ids;
    // A character without an id or without cores is skipped and not replaced by a seventh. An
    // error of either request, unlike one of the skill requests below, ends the load.
    for (const Candidate& candidate : candidates) {
        check_stop();
        const engine::JsonPtr id =
            client.get_json("id", Json{{"character_name", candidate.name}}, 8, false, force_refresh);
        const std::string ocid = id ? _clean(json::member(*id, "ocid")) : std::string();
        if (ocid.empty())
            continue;
        const Json matrix =
            payload_or_empty(client.get_json("character/hexamatrix", Json{{"ocid", ocid}}, 8, true, force_refresh));
        const hexa::HexaGroups found = hexa::parse_hexa_groups(matrix);
        if (found.empty())
            continue;
        merged = hexa::merge_hexa_groups(merged, found);
        // Only characters whose matrix showed cores get here, still in sorted order, so the icon
        // requests below go to the highest of those.
        icon_ids.push_back(ocid);
    }
    // When one ranking could not be read, its error is the likelier cause and is reported instead
    // of the general text.
    if (merged.empty())
        throw DataError(first_failure ? *first_failure : "HEXA 코어 목록을 확인할 수 있는 캐릭터를 찾지 못했습니다.");

    if (icon_ids.size() > ICON_CHARACTERS)
        icon_ids.resize(ICON_CHARACTERS);
    for (const std::string& ocid : icon_ids) {
        // Grade 6 is asked first and grade 5 only while icons are missing. If the first
        // character's grade 6 answer completes them, a single skill request is spent.
        for (const char* grade : {"6", "5"}) {
            check_stop();
            if (every_core_has_icon(merged))
                break;
            // One try per request: if grade 6 fails, grade 5 and the next characters are still
            // asked.
            try {
                const Json skills = payload_or_empty(
                    client.get_json("character/skill", Json{{"ocid", ocid}, {"character_skill_grade", grade}},
                                    SKILL_RETRIES, true, force_refresh));
                merged = hexa::attach_hexa_skill_icons(merged, skills);
            } catch (const CancelledError&) {
                throw;
            } catch (...) {
                // Icons are optional: the cores are delivered without them.
            }
        }
        // The break inside the grade loop leaves only that loop; this test ends the walk over the
        // characters too.
        if (every_core_has_icon(merged))
            break;
    }
    return merged;
}

void HexaCatalogLoadThread::run()
{
    // The outer try also covers the inner handlers, where building the error text could itself
    // throw.
    try {
        if (job.isEmpty() || job == QStringLiteral("전체")) {
            emit loaded(job, Json::object(), QString());
            return;
        }
        try {
            std::string missing;
            Json groups = fetch(missing);
            emit loaded(job, groups, QString::fromStdString(missing));
        } catch (const CancelledError&) {
            // A stop is no failure: the page only sees `finished`.
        } catch (const std::exception& error) {
            // May come out empty, and the page would then get a failure with nothing to show,
            // hence the fixed text.
            std::string text = first_line(core::player_error::player_error_text(error), FAILURE_LIMIT);
            if (text.empty())
                text = "HEXA 코어 목록을 불러오지 못했습니다.";
            emit failed(job, QString::fromStdString(text));
        } catch (...) {
            emit failed(job, QStringLiteral("HEXA 코어 목록을 불러오지 못했습니다."));
        }
    } catch (...) {
        // Nothing may leave a thread's run.
    }
}

} // namespace kelvarn::ui::character_finder_module
