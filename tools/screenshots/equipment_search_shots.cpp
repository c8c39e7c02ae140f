// The standalone equipment search's log page while a run waits on the server, and the two questions
// a stored record of the same search asks at the start (reuse the results, resume the scan).
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QLineEdit>

#include "core/api_client_support.h"
#include "core/equipment_scan_support.h"
#include "kelvarn/base/event.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_module/equipment_search_thread.h"
#include "kelvarn/ui/town/town.h"
#include "shots.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"
#include "support/qt_events.h"

namespace kelvarn::tools::screenshots {
namespace {

namespace ee = core::equipment_engine;
using testing::process_events_until;
using ui::equipment_module::EquipmentModule;

// The page's record of its form's search.
ee::Checkpoint record_of(EquipmentModule& page)
{
    Json cfg = page.config();
    cfg["retry_failed"] = false;
    return ee::Checkpoint(page.runtime_dir, cfg);
}

// That record, holding `candidates` of which `completed` were scanned.
void store(EquipmentModule& page, const std::string& phase, int candidates, int completed)
{
    ee::Checkpoint cp = record_of(page);
    cp.data["phase"] = phase;
    Json list = Json::array();
    for (int i = 0; i < candidates; ++i)
        list.push_back(testing::scan_candidate("후보" + std::to_string(i)));
    for (int i = 0; i < completed; ++i)
        cp.mark_completed(list[i], "no_match");
    cp.data["candidates"] = std::move(list);
    cp.data["results"].push_back(Json{{"닉네임", "저장0"},
                                      {"월드", "스카니아"},
                                      {"레벨", 295},
                                      {"직업", "히어로"},
                                      {"장비명", testing::PASSING_ITEM},
                                      {"스타포스", 22},
                                      {"장비출처", "현재 장비"},
                                      {"_ocid", "ocid-저장0"}});
    cp.save();
}

void end_search(EquipmentModule& page)
{
    if (page.search_thread != nullptr)
        page.search_thread->stop();
    process_events_until([&] { return page.search_thread == nullptr; });
}

} // namespace

void equipment_search(bool day)
{
    testing::reset_api_process_state();
    std::filesystem::remove_all(paths::RUNTIME_DIR() / "api_cache"); // the other scene's answers
    testing::set_env("KELVARN_NEXON_API_KEY", "shots-key");
    // The ranking waits until released: the run stands on its first page.
    auto release = std::make_shared<Event>();
    testing::FakeOpenApiServer server;
    testing::ScopedApiBase base{server.base_url()};
    server.set_handler([release](const testing::RecordedRequest& request) -> std::optional<testing::ScriptedResponse> {
        if (request.endpoint != "ranking/overall")
            return std::nullopt;
        testing::ScriptedResponse answer = testing::ScriptedResponse::json(Json{{"ranking", Json::array()}});
        answer.hold = release;
        return answer;
    });
    {
        qApp->setProperty(ui::town::DAY_PROPERTY, day); // the page tones its own sheet as it is built
        auto page = std::make_unique<EquipmentModule>();
        put_scene(page.get(), day);
        page->resize(1060, 670);
        page->show();
        page->item->setText(QStringLiteral("아케인셰이드"));
        (void)record_of(*page).discard_files(); // the other scene's record would ask first
        page->start_search();
        process_events_until([&] { return !server.requests().empty(); });
        page->on_progress(QStringLiteral("scan"), 1234, 5000);
        page->show_page(QStringLiteral("logs"));
        save(page.get(), QStringLiteral("equipment_search_log"), day);
        page->search_thread->stop();
        release->set();
        end_search(*page);

        // Each question is taken inside its modal loop and then closed, which declines it.
        for (const std::string phase : {"done", "scanning"}) {
            page->date_picker->setText(QStringLiteral("2025-12-20"));
            store(*page, phase, 12345, 12345);
            const QString stem = phase == "done" ? QStringLiteral("equipment_search_reuse")
                                                 : QStringLiteral("equipment_search_resume");
            when_modal([stem, day](QWidget* question) {
                save(question, stem, day);
                question->close();
            });
            page->start_search();
            end_search(*page);
        }
    }
    testing::drain_cache_writes();
    testing::reset_api_process_state();
    testing::unset_env("KELVARN_NEXON_API_KEY");
}

} // namespace kelvarn::tools::screenshots
