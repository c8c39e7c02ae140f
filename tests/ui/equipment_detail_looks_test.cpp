// The detail dialog in the day and the night scene: the statistics button, disabled while no site is
// set, reads as disabled beside an enabled one, and the timeline's event kinds keep badge colours of
// their own.
#include <iterator>
#include <map>
#include <string>

#include <QLabel>
#include <QPushButton>

#include "kelvarn/service_settings.h"
#include "scene_looks_support.h"
#include "ui/equipment_detail_tabs_support.h"

namespace kelvarn::testing {
namespace {

namespace ct = contrast;

const char* const KINDS[] = {"nickname", "guild", "world", "gender", "level"};

class DetailLooks : public DetailTabsTest
{
protected:
    void SetUp() override
    {
        DetailTabsTest::SetUp();
        original = service_settings::current();
    }
    void TearDown() override
    {
        service_settings::override_for_tests(original);
        DetailTabsTest::TearDown();
    }
    void set_stats_site(const std::string& url, const std::string& name)
    {
        service_settings::ServiceSettings settings = original;
        settings.stats_site_url = url;
        settings.stats_site_name = name;
        service_settings::override_for_tests(settings);
    }
    EquipmentDetailDialog* shown(const std::string& site_url)
    {
        set_stats_site(site_url, site_url.empty() ? "" : "통계");
        EquipmentDetailDialog* dialog = open();
        dialog->show();
        scene::settle();
        return dialog;
    }

    service_settings::ServiceSettings original;
};

TEST_F(DetailLooks, TheUnsetStatisticsButtonReadsAsDisabledInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QWidget theme_host;
        scene::put(&theme_host, day);
        EquipmentDetailDialog* off = shown("");
        EquipmentDetailDialog* on = shown("https://stats.example.com");
        scene::expect_reads_disabled(off->top->stats_button, on->top->stats_button);
        off->reject();
        on->reject();
        settle();
    }
}

TEST_F(DetailLooks, TimelineKindsKeepBadgeColoursOfTheirOwnInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QWidget theme_host;
        scene::put(&theme_host, day);
        EquipmentDetailDialog* d = shown("");
        d->tabs->setCurrentIndex(2);
        Json events = Json::array();
        for (const char* kind : KINDS)
            events.push_back(event(kind, "2025-01-02", std::string("변경 ") + kind));
        emit timelines.back()->ready(timeline_payload(events));
        settle();

        std::map<std::string, QColor> fills;
        for (QLabel* badge : d->findChildren<QLabel*>(QStringLiteral("timelineBadge"))) {
            const QImage image = badge->grab().toImage();
            const scene::Look look = scene::look_of(image, image.rect().adjusted(3, 3, -3, -3));
            const std::string kind = badge->property("kind").toString().toStdString();
            EXPECT_GE(look.contrast, 4.5) << kind;
            fills[kind] = look.ground;
        }
        ASSERT_EQ(fills.size(), std::size(KINDS));
        for (auto a = fills.begin(); a != fills.end(); ++a)
            for (auto b = std::next(a); b != fills.end(); ++b)
                EXPECT_GE(ct::delta_e(a->second, b->second), 10.0)
                    << a->first << " " << a->second.name().toStdString() << " / " << b->first << " "
                    << b->second.name().toStdString();
        d->reject();
        settle();
    }
}

} // namespace
} // namespace kelvarn::testing
