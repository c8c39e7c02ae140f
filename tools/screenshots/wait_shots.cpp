// The footers of searches that nothing can go out for: the finder during each kind of wait (the
// request limit, the pause after server errors, a server that cannot be reached), then ended by a stop,
// and the union tool ended by a stop with candidates left unchecked.
#include <memory>
#include <string>
#include <utility>

#include <QLabel>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/shared/api_wait.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "shots.h"
#include "ui/scene_looks_support.h"

namespace kelvarn::tools::screenshots {
namespace {

namespace api_wait = shared::api_wait;

// The footer as its window paints it, with a little of the page above.
void save_footer(QWidget* footer, const QString& stem, bool day)
{
    QRect where;
    const QImage image = testing::scene::window_image(footer, &where);
    // The rectangle is in the window's coordinates, the picture in device pixels.
    const qreal ratio = image.devicePixelRatio();
    const QRect shown = where.adjusted(0, -24, 0, 0);
    save(image.copy(QRectF(QPointF(shown.topLeft()) * ratio, QSizeF(shown.size()) * ratio).toRect()), stem, day);
}

} // namespace

void search_waits(bool day)
{
    QWidget host;
    put_scene(&host, day);
    {
        ui::character_finder_module::DetailedCharacterFinderModule finder;
        finder.resize(1060, 670);
        finder.show();
        finder._thread_status(QStringLiteral("후보 확인 중 · 1,204/6,000"));
        const std::pair<api_wait::WaitKind, const char*> waits[] = {
            {api_wait::WaitKind::rate_limit, "wait_rate_limit"},
            {api_wait::WaitKind::server_errors, "wait_server_errors"},
            {api_wait::WaitKind::unreachable, "wait_unreachable"}};
        for (const auto& [kind, stem] : waits) {
            finder.api_wait->set(api_wait::end_ms(clock::monotonic() + 62.0), kind);
            save_footer(finder.footer, QString::fromLatin1(stem), day);
            finder.api_wait->set(0, kind);
        }
        save_footer(finder.footer, QStringLiteral("wait_over"), day);
        finder.on_done(Json{{"stopped", true}, {"resumable", true}});
        settle();
        save_footer(finder.footer, QStringLiteral("finder_stopped"), day);
    }
    ui::union_ui::MainWindow union_window;
    union_window.resize(1100, 700);
    union_window.show();
    union_window.on_done(Json{{"stopped", true}, {"unresolved", 5351}}, Json::array());
    save_footer(union_window.footer, QStringLiteral("union_stopped_unchecked"), day);
}

} // namespace kelvarn::tools::screenshots
