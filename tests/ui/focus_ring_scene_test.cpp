// The focus ring in the day and the night scene, measured on the window's pixels: around the focused
// control a closed ring of the scene's focus colour, at least 3:1 against the ground next to it. Every
// Tab stop of the three tools and of the settings dialog is checked, and by name the controls whose
// focus used to be invisible: the section headers 3/4/5, the calendar button, the union slot ×, the
// stop after 삭제, the settings dialog's first stop and the check boxes.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "main_window_scene.h"
#include "scene_looks_support.h"

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace ct = kelvarn::testing::contrast;
namespace scene = kelvarn::testing::scene;
namespace town = kelvarn::ui::town;
namespace uu = kelvarn::ui::union_ui;
using kelvarn::main::IntegratedMainWindow;
using kelvarn::ui::coordi_module::CoordiModule;

QString name_of(const QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* e = qobject_cast<const QLineEdit*>(w))
        text = e->placeholderText();
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentText();
    return QStringLiteral("%1 #%2 '%3'").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
}

// What the window shows around the focused control.
struct Ring
{
    bool found = false;
    QRect box;              // the ring's outer edge, window coordinates
    bool surrounds = false; // the box holds the whole control
    double closed = 0.0;    // the least share of ring-coloured pixels along one side's two outer lines
    double contrast = 21.0; // the ratio to the ground around the ring
};

// The pixel line `line` steps in from `side` of `box` (0 left, 1 top, 2 right, 3 bottom), `corner` pixels
// clear of both ends.
std::vector<QPoint> side_points(const QRect& box, int side, int line, int corner)
{
    std::vector<QPoint> points;
    const bool vertical = side == 0 || side == 2;
    const int from = (vertical ? box.top() : box.left()) + corner;
    const int to = (vertical ? box.bottom() : box.right()) - corner;
    for (int t = from; t <= to; ++t) {
        switch (side) {
        case 0:
            points.emplace_back(box.left() + line, t);
            break;
        case 1:
            points.emplace_back(t, box.top() + line);
            break;
        case 2:
            points.emplace_back(box.right() - line, t);
            break;
        default:
            points.emplace_back(t, box.bottom() - line);
            break;
        }
    }
    return points;
}

Ring ring_of(QWidget* focused)
{
    // Twice: the first scroll may set off a layout pass that moves the control again.
    for (int pass = 0; pass < 2; ++pass) {
        // The whole control with room for its ring (ensureWidgetVisible keeps only a text cursor in view).
        for (QWidget* up = focused->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up); area != nullptr && area->widget() != nullptr) {
                const QRect box(focused->mapTo(area->widget(), QPoint(0, 0)), focused->size());
                area->ensureVisible(box.center().x(), box.center().y(), box.width() / 2 + 12, box.height() / 2 + 12);
            }
        scene::settle();
    }
    Ring ring;
    QWidget* control = town::focus_ring_target(focused);
    QWidget* window = control->window();
    const QRect where(control->mapTo(window, QPoint(0, 0)), control->size());
    const int reach = town::FOCUS_RING_OUTSET;
    const QRect grabbed = where.adjusted(-reach - 8, -reach - 8, reach + 8, reach + 8) & window->rect();
    const QImage image = window->grab(grabbed).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = grabbed.topLeft();
    const QRgb focus = town::colors().color("focus").rgb();
    const auto at = [&](QPoint p) { return image.pixel(p - origin) | 0xff000000u; };

    // The ring lies within FOCUS_RING_OUTSET of the control.
    const QRect zone = where.adjusted(-reach, -reach, reach, reach) & grabbed;
    int left = zone.right() + 1, top = zone.bottom() + 1, right = zone.left() - 1, bottom = zone.top() - 1;
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x)
            if (at({x, y}) == focus) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left)
        return ring;
    ring.found = true;
    ring.box = QRect(QPoint(left, top), QPoint(right, bottom));
    ring.surrounds = ring.box.contains(where);
    ring.closed = 1.0;

    const int corner = 7;     // past the rounded corners
    std::vector<QPoint> band; // the line just outside the ring, where the window has one
    for (int side = 0; side < 4; ++side) {
        int hits = 0, total = 0;
        for (int line = 0; line < town::FOCUS_RING_WIDTH; ++line)
            for (const QPoint& p : side_points(ring.box, side, line, corner)) {
                ++total;
                hits += at(p) == focus;
            }
        if (total > 0)
            ring.closed = std::min(ring.closed, double(hits) / total);
        for (const QPoint& p : side_points(ring.box.adjusted(-1, -1, 1, 1), side, 0, corner + 1))
            if (grabbed.contains(p))
                band.push_back(p);
    }
    // The ground: what lies around the ring for the most part (a neighbour's edge may touch one side).
    if (!band.empty()) {
        QImage strip(int(band.size()), 1, QImage::Format_RGB32);
        for (std::size_t i = 0; i < band.size(); ++i)
            strip.setPixel(int(i), 0, at(band[i]));
        ring.contrast = ct::ratio(QColor::fromRgb(focus), ct::ground(strip, strip.rect()));
    }
    return ring;
}

void expect_ring(QWidget* focused, const QString& what)
{
    ASSERT_TRUE(focused->hasFocus()) << what.toStdString();
    const Ring ring = ring_of(focused);
    ASSERT_TRUE(ring.found) << "no focus ring: " << what.toStdString();
    EXPECT_TRUE(ring.surrounds) << what.toStdString();
    EXPECT_GE(ring.closed, 0.95) << what.toStdString();
    EXPECT_GE(ring.contrast, 3.0) << what.toStdString();
}

void tab()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
}

// The main window in a scene, at the size it opens with.
class FocusRingScene : public scene::MainWindowScene
{
protected:
    cfm::DetailedCharacterFinderModule* finder() const
    {
        return static_cast<cfm::DetailedCharacterFinderModule*>(window->_module());
    }
    uu::MainWindow* union_page() const { return static_cast<uu::MainWindow*>(window->_module()); }
    void open_all_sections() const
    {
        cfm::DetailedCharacterFinderModule* f = finder();
        for (QToolButton* toggle : {f->equipment_options_toggle, f->soul_potential_toggle, f->scroll_work_toggle,
                                    f->hexa_toggle, f->profile_toggle, f->state_toggle})
            toggle->setChecked(true);
        scene::settle();
    }
    // Tab from the focused control round the whole window, checking each stop; the stops met.
    std::set<QWidget*> walk() const
    {
        std::set<QWidget*> met;
        QWidget* start = QApplication::focusWidget();
        for (int i = 0; i < 400; ++i) {
            QWidget* focused = QApplication::focusWidget();
            if (focused == nullptr || !met.insert(focused).second)
                break;
            expect_ring(focused, name_of(focused));
            tab();
            if (QApplication::focusWidget() == start)
                return met;
        }
        ADD_FAILURE() << "Tab did not come round to " << name_of(start).toStdString();
        return met;
    }
};

TEST_F(FocusRingScene, EveryStopOfTheToolsShowsTheRingInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        open(day, QStringLiteral("open_equipment"));
        open_all_sections();
        const std::set<QWidget*> met = walk();
        cfm::DetailedCharacterFinderModule* f = finder();
        for (QWidget* named :
             std::initializer_list<QWidget*>{f->equipment_options_toggle, f->hexa_toggle, f->profile_toggle,
                                             f->date_picker->button, f->include_presets, f->infer_preset_combat,
                                             f->hexa_include_stat, f->saved_search_bar->delete_button, f->search_btn})
            EXPECT_TRUE(met.count(named)) << "not reached by Tab: " << name_of(named).toStdString();

        open(day, QStringLiteral("open_union"));
        const std::set<QWidget*> union_met = walk();
        EXPECT_TRUE(union_met.count(union_page()->condition_cards[0]->clear_btn));

        open(day, QStringLiteral("open_coordi"));
        walk();
    }
}

TEST_F(FocusRingScene, NamedControlsShowTheRingInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        open(day, QStringLiteral("open_equipment"));
        open_all_sections();
        cfm::DetailedCharacterFinderModule* f = finder();
        // The stop after 삭제, whatever it is.
        f->saved_search_bar->delete_button->setFocus(Qt::TabFocusReason);
        tab();
        const std::vector<std::pair<const char*, QWidget*>> finder_controls = {
            {"section 3", f->equipment_options_toggle},
            {"section 4", f->hexa_toggle},
            {"section 5", f->profile_toggle},
            {"calendar button", f->date_picker->button},
            {"stop after 삭제", QApplication::focusWidget()},
            {"check box", f->include_presets},
            {"check box, checked", f->infer_preset_combat},
        };
        f->infer_preset_combat->setChecked(true);
        for (const auto& [what, control] : finder_controls) {
            control->setFocus(Qt::TabFocusReason);
            expect_ring(control, QString::fromLatin1(what));
        }

        open(day, QStringLiteral("open_union"));
        uu::MainWindow* u = union_page();
        u->condition_cards[0]->clear_btn->setFocus(Qt::TabFocusReason);
        expect_ring(u->condition_cards[0]->clear_btn, QStringLiteral("union slot ×"));
        u->show_page(QStringLiteral("settings"));
        scene::settle();
        u->perfect_check->setFocus(Qt::TabFocusReason);
        expect_ring(u->perfect_check, QStringLiteral("union check box"));

        kelvarn::ui::home_module::CommonSettingsDialog dialog(window.get());
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        scene::settle();
        QWidget* first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->window(), &dialog);
        expect_ring(first, QStringLiteral("settings dialog's first stop"));
        for (int i = 0; i < 12 && !::testing::Test::HasFailure(); ++i) {
            tab();
            expect_ring(QApplication::focusWidget(), name_of(QApplication::focusWidget()));
        }
    }
}

} // namespace
