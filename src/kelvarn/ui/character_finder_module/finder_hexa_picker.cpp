// The HEXA core picker's page methods, as far as the page needs them before the picker exists: a
// job request answers "전체" and an empty job with its prompt, any other job with a waiting note,
// and nothing is drawn or loaded.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <QLabel>
#include <QLayout>

#include "kelvarn/ui/character_finder_module/hexa_loader.h"

namespace kelvarn::ui::character_finder_module {

void DetailedCharacterFinderModule::_clear_layout_widgets(QLayout* layout)
{
    (void)layout;
}

void DetailedCharacterFinderModule::_render_hexa_groups(const Json& groups)
{
    (void)groups;
}

void DetailedCharacterFinderModule::_on_hexa_job_changed(const QString& job_name)
{
    _request_hexa_catalog(job_name, false);
}

void DetailedCharacterFinderModule::_request_hexa_catalog(const QString& job_name, bool force)
{
    (void)force;
    if (hexa_status == nullptr)
        return;
    const QString clean = job_name.trimmed();
    if (clean.isEmpty() || clean == QStringLiteral("전체")) {
        hexa_status->setText(QStringLiteral("HEXA 검색은 세부 직업을 하나 선택했을 때 사용할 수 있습니다."));
        _render_hexa_groups(Json::object());
        return;
    }
    hexa_status->setText(QStringLiteral("HEXA 코어 목록은 지금 준비 중입니다."));
}

void DetailedCharacterFinderModule::_on_hexa_catalog_loaded(const QString& job_name, const Json& groups)
{
    (void)job_name;
    (void)groups;
}

void DetailedCharacterFinderModule::_on_hexa_catalog_failed(const QString& job_name, const QString& message)
{
    (void)job_name;
    (void)message;
}

void DetailedCharacterFinderModule::_on_hexa_catalog_finished() {}

Json DetailedCharacterFinderModule::_hexa_conditions()
{
    return Json::array();
}

} // namespace kelvarn::ui::character_finder_module
