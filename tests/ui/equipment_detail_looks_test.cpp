// The detail dialog in the day and the night scene: the statistics button, disabled while no site is
// set, reads as disabled beside an enabled one, the union and force values read as values beside the
// buttons, and the timeline's event kinds keep badge colours of their own.
#include <iterator>
#include <map>
#include <string>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include "kelvarn/service_settings.h"
#include "scene_looks_support.h"
#include "ui/equipment_detail_tabs_support.h"
#include "ui/equipment_profile_support.h"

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

// The union and force values beside the combat and audit buttons are readouts: no box of their own (the
// ground and the edge of each are the ground around it) and no border under the pointer, while the
// buttons beside them draw their box and take one; in both scenes.
TEST_F(DetailLooks, TheUnionAndForceValuesDrawNoButtonBoxAndTakeNoHover)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QWidget theme_host;
        scene::put(&theme_host, day);
        ui::equipment_profile::EquipmentProfile profile(Json{{"닉네임", "단풍"}});
        profile.set_data(profile_payload(Json::array()));
        profile.resize(1000, 600);
        profile.show();
        // The focus ring stays away from the row measured.
        profile.sort->setFocus();
        scene::settle();
        // The left edge at mid height, a pixel inside it, and the ground just outside it.
        struct Edge
        {
            QColor edge;
            QColor inside;
            QColor outside;
        };
        // The pointer moved onto `w`, or away to the window's corner, as the window system reports it.
        const auto point = [](QWidget* w, bool onto) {
            QWidget* window = w->window();
            const QPoint at = onto ? w->mapTo(window, w->rect().center()) : QPoint(1, 1);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(window->mapToGlobal(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window->windowHandle(), &move);
        };
        const auto edge_of = [&point](QWidget* w, bool pointer) {
            point(w, pointer);
            QRect at;
            const QImage image = scene::window_image(w, &at);
            const int mid = at.center().y();
            return Edge{QColor(image.pixel(at.left(), mid)), QColor(image.pixel(at.left() + 3, mid)),
                        QColor(image.pixel(at.left() - 4, mid))};
        };
        for (const auto& [name, box] : profile.metrics) {
            SCOPED_TRACE(name);
            for (const bool pointer : {false, true}) {
                const Edge e = edge_of(box, pointer);
                EXPECT_LT(ct::delta_e(e.edge, e.outside), 3.0)
                    << (pointer ? "under the pointer: " : "") << e.edge.name().toStdString() << " beside "
                    << e.outside.name().toStdString();
                EXPECT_LT(ct::delta_e(e.inside, e.outside), 3.0)
                    << e.inside.name().toStdString() << " inside, " << e.outside.name().toStdString() << " outside";
            }
            point(box, false);
        }
        // The buttons: a box, and a border that changes under the pointer.
        for (QPushButton* button : {profile.combat, profile.audit}) {
            SCOPED_TRACE(button->text().toStdString());
            const Edge plain = edge_of(button, false);
            const Edge hovered = edge_of(button, true);
            point(button, false);
            EXPECT_GE(ct::delta_e(plain.edge, plain.outside), 3.0);
            EXPECT_GE(ct::delta_e(hovered.edge, plain.edge), 10.0)
                << hovered.edge.name().toStdString() << " against " << plain.edge.name().toStdString();
        }
        scene::shoot(profile.combat->parentWidget(), QStringLiteral("profile_metrics"), day);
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
