// The union detail dialog in the day and the night scene: the outside-site button, disabled while no
// site is set, reads as disabled beside the enabled footer buttons.
#include "kelvarn/ui/union_ui/union_detail.h"

#include <filesystem>
#include <functional>

#include <QMainWindow>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/layout_theme.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "scene_looks_support.h"
#include "support/fake_openapi_server.h"

namespace kelvarn::testing {
namespace {

namespace uu = ui::union_ui;

class UnionDetailLooks : public ::testing::Test
{
protected:
    UnionDetailLooks()
    {
        // The window's own sheet, as the union window carries it.
        host.setStyleSheet(QString::fromUtf8(uu::UNION_QSS) + QString::fromUtf8(ui::layout_theme::RESULT_PANEL_QSS));
        host.resize(1060, 670);
        previous = service_settings::current();
        service_settings::ServiceSettings unset = previous;
        unset.stats_site_url.clear();
        unset.stats_site_name.clear();
        service_settings::override_for_tests(unset);
    }
    ~UnionDetailLooks() override { service_settings::override_for_tests(previous); }

    // The dialog once its load has ended (no fixture knows the names: it fails, and the footer's
    // refresh is enabled again).
    static void settle(uu::DetailDialog& dialog)
    {
        if (dialog.worker)
            dialog.worker->wait(60000);
        scene::settle();
    }
    static Json result()
    {
        return Json{{"candidate", {{"name", "가나다"}, {"world", "스카니아"}}},
                    {"score", 3},
                    {"total", 4},
                    {"matched_chars", Json::array({Json{{"name", "캐릭1"}, {"row", 1}}})}};
    }

    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource scoped{fake};
    home_env::Fixture env;
    FakeOpenApiServer server{std::filesystem::path(KELVARN_TEST_FIXTURES) / "union"};
    ScopedApiBase base{server.base_url()};
    QMainWindow host;
    service_settings::ServiceSettings previous;
    std::function<QString()> key = [] { return QStringLiteral("detail-key"); };
};

TEST_F(UnionDetailLooks, TheUnsetSiteButtonReadsAsDisabledInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QWidget theme_host;
        scene::put(&theme_host, day);
        host.show();
        uu::DetailDialog dialog(&host, result(), key);
        dialog.show();
        settle(dialog);
        scene::expect_reads_disabled(dialog.site_btn, dialog.refresh_btn);
        dialog.hide();
        host.hide(); // its next show tones its sheet for the next scene
    }
}

} // namespace
} // namespace kelvarn::testing
