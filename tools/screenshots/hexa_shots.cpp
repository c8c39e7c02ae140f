// The finder's HEXA section for a hero whose cores the catalog already knows.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QToolButton>

#include "core/api_client_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/character_finder_module/search/hexa_loader.h"
#include "shots.h"
#include "support/fake_openapi_server.h"
#include "support/qt_events.h"

namespace kelvarn::tools::screenshots {
namespace {

Json entries(const std::vector<std::string>& names)
{
    Json list = Json::array();
    for (const std::string& name : names)
        list.push_back(Json{{"name", name}, {"linked_skill", Json::array()}});
    return list;
}

} // namespace

void hexa_picker(bool day)
{
    namespace cfm = ui::character_finder_module;
    // A server that answers nothing: the catalog is fresh, and no request leaves the machine.
    testing::FakeOpenApiServer server;
    testing::ScopedApiBase base{server.base_url()};
    auto fake = std::make_shared<clock::FakeSource>();
    const clock::ScopedSource scoped{fake};
    {
        // Written an hour before now.
        const clock::ScopedSource earlier{std::make_shared<clock::FakeSource>(fake->now_utc() - std::chrono::hours{1})};
        core::hexa_catalog::HexaCoreCatalog catalog(paths::USER_DATA_DIR() / "hexa_core_catalog.json");
        catalog.update("히어로",
                       Json{{"스킬 코어", entries({"레이지 업라이징", "소드 일루전 VI", "스파이럴 어택"})},
                            {"마스터리 코어", entries({"레이징 블로우 VI", "인사이징 VI", "퓨리 VI", "버프 VI"})},
                            {"강화 코어", entries({"어드밴스드 콤보", "레이지 업라이징 강화"})},
                            {"공용 코어", entries({"솔 야누스", "솔 야누스 : 새벽"})}});
    }
    {
        auto page = std::make_unique<cfm::DetailedCharacterFinderModule>();
        page->resize(1200, 1000);
        page->show();
        put_scene(page.get(), day);
        page->job_box->setCurrentText(QStringLiteral("히어로"));
        page->hexa_toggle->setChecked(true);
        testing::process_events_until([&] { return page->hexa_loader == nullptr && !page->_hexa_pending; }, 20000);
        save(page->hexa_groups_host->parentWidget()->parentWidget(), QStringLiteral("hexa_picker"), day);
    }
    // Loaders handed to the application end before the clock and the server go.
    testing::process_events_until([] { return qApp->findChildren<cfm::HexaCatalogLoadThread*>().isEmpty(); });
}

} // namespace kelvarn::tools::screenshots
