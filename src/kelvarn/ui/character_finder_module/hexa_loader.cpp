// The HEXA core loader's shape; the fetch itself comes with the HEXA core picker.
#include "kelvarn/ui/character_finder_module/hexa_loader.h"

#include <memory>
#include <utility>

#include "kelvarn/ui/character_finder_module/finder_values.h"

namespace kelvarn::ui::character_finder_module {

HexaCatalogLoadThread::HexaCatalogLoadThread(const QString& job_name, std::filesystem::path folder, QObject* parent,
                                             bool force)
    : QThread(parent), job(QString::fromStdString(_clean(Json(job_name.toStdString())))), app_dir(std::move(folder)),
      force_refresh(force), stop_event(std::make_shared<Event>())
{
}

HexaCatalogLoadThread::~HexaCatalogLoadThread()
{
    stop();
    wait();
}

void HexaCatalogLoadThread::run()
{
    // Nothing to fetch yet: the run ends at once and the page sees only `finished`.
}

void HexaCatalogLoadThread::stop()
{
    stop_event->set();
}

} // namespace kelvarn::ui::character_finder_module
