#pragma once
// Shared surroundings of the finder page's search tests: isolated settings and user-data folders, the
// fake clock at 10:00 Korea time on 2025-03-10 (so 2025-03-09 is the ranking day), the fake Open API
// server answering the ranking and "id", the API key in the environment and the dialog seam.

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "character_finder_detailed_support.h"
#include "core/api_client_support.h"
#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace kelvarn::testing {

namespace fs = std::filesystem;

inline const std::string kPageKey = "finder-page-key";

// The character/basic answer of a level 285 히어로 on 스카니아, liberated, in `guild`.
inline Json ranker_basic(const std::string& name, const std::string& guild)
{
    return Json{{"character_name", name},
                {"world_name", "스카니아"},
                {"character_gender", "남"},
                {"character_class", "히어로"},
                {"character_level", 285},
                {"character_guild_name", guild},
                {"character_date_create", "2021-06-10T00:00+09:00"},
                {"access_flag", "true"},
                {"liberation_quest_clear", "1"}};
}

inline clock::UtcTime kst_morning()
{
    using namespace std::chrono;
    return sys_days(year_month_day{year{2025}, month{3}, day{10}}) + hours(10) - clock::KST_OFFSET;
}

// The ranking rows of `names`, level 285 in 스카니아.
inline Json ranking_page(const std::vector<std::string>& names)
{
    Json rows = Json::array();
    int rank = 0;
    for (const std::string& name : names)
        rows.push_back(Json{{"character_name", name},
                            {"world_name", "스카니아"},
                            {"character_level", 285},
                            {"class_name", "전사"},
                            {"sub_class_name", "히어로"},
                            {"ranking", ++rank}});
    return Json{{"ranking", rows}};
}

class FinderSearchEnv
{
public:
    FinderSearchEnv()
    {
        reset_api_process_state();
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", kPageKey);
        server.set_api_key(kPageKey);
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (answer)
                if (auto scripted = answer(request))
                    return scripted;
            if (request.endpoint == "id")
                return ScriptedResponse::json(Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
            if (request.endpoint != "ranking/overall")
                return std::nullopt;
            std::lock_guard lock(mutex);
            const bool listed =
                request.param("page").value_or("1") == "1" && request.param("world_type").value_or("0") == "0";
            return ScriptedResponse::json(ranking_page(listed ? names : std::vector<std::string>{}));
        });
    }
    ~FinderSearchEnv() { reset_api_process_state(); }
    FinderSearchEnv(const FinderSearchEnv&) = delete;
    FinderSearchEnv& operator=(const FinderSearchEnv&) = delete;

    void rank(std::vector<std::string> list)
    {
        std::lock_guard lock(mutex);
        names = std::move(list);
    }

    // Asked first for every request when set (before the server starts answering).
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> answer;

    home_env::Fixture home;
    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>(kst_morning());
    clock::ScopedSource seam{fake};
    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    ui::dialog_theme::ScriptedDialogs dialogs;
    std::mutex mutex;
    std::vector<std::string> names;
};

// A stub evaluation: every name matches with a small row; while `hold` is set each evaluation waits
// (in real time, briefly) until it is cleared.
struct StubEvaluation
{
    cfm::EvaluateFactory factory()
    {
        return [this](const cfm::EvaluateBinding&) {
            cfm::BoundEvaluation bound;
            bound.evaluate = [this](const Json& cand, const std::string&, const Json&,
                                    const cfm::EvaluateOptions&) -> Json {
                ++entered;
                while (hold.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const std::string name = cand.at("character_name").get<std::string>();
                return evaluation("match", Json{{"row", match_row(name)}});
            };
            return bound;
        };
    }
    std::atomic<bool> hold{false};
    std::atomic<int> entered{0};
};

// Four rankers, 가, 나, 다 and 라, each a ranker_basic; 나 alone is in "길드B", the others in "길드A".
inline void rank_guild_rankers(FinderSearchEnv& env)
{
    env.rank({"가", "나", "다", "라"});
    for (const auto& [name, guild] : {std::pair{"가", "길드A"}, {"나", "길드B"}, {"다", "길드A"}, {"라", "길드A"}})
        env.server.set_fixture("character/basic", {{"ocid", std::string("ocid-") + name}}, ranker_basic(name, guild));
}

// Runs the GUI event loop until the page holds no worker (real time, at most `seconds`).
inline bool wait_released(cfm::DetailedCharacterFinderModule& page, double seconds = 30.0)
{
    QElapsedTimer timer;
    timer.start();
    while (page.search_thread != nullptr) {
        if (timer.elapsed() > qint64(seconds * 1000))
            return false;
        page.search_thread->wait(QDeadlineTimer(5));
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

} // namespace kelvarn::testing
