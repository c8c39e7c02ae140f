#include "kelvarn/ui/unified_equipment_module.h"

#include <exception>

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

#include "kelvarn/base/py.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

namespace kelvarn::ui::unified_equipment_module {

// The base constructor's own page switch and restore reach only the base show_page: nothing is
// connected yet, and the window reads page_index after building the page.
UnifiedEquipmentModule::UnifiedEquipmentModule(QWidget* parent) : DetailedCharacterFinderModule(parent, true)
{
    nickname_lookup = new QPushButton(QStringLiteral("닉네임 검색"));
    nickname_lookup->setObjectName(QStringLiteral("ghostButton"));
    connect(nickname_lookup, &QPushButton::clicked, this, [this] { _lookup_character(); });
    // Directly left of the data-source label, at the right end of the footer.
    if (auto* foot = qobject_cast<QHBoxLayout*>(footer->layout()))
        foot->insertWidget(foot->count() - 1, nickname_lookup);

    // The restore describes the statistics scope by itself only for the equipment mode.
    if (last_search_cfg && py::truthy(*last_search_cfg)) {
        with_results([cfg = *last_search_cfg](ResultsPage& r) {
            try {
                r.statistics->set_scope(cfg);
            } catch (const std::exception& error) {
                qWarning("restored statistics scope refused: %s", error.what());
            }
        });
    }
}

void UnifiedEquipmentModule::show_page(const QString& key)
{
    DetailedCharacterFinderModule::show_page(key);
    emit pageChanged(page_index());
}

void UnifiedEquipmentModule::_lookup_character()
{
    equipment_module::_lookup_character(this);
}

} // namespace kelvarn::ui::unified_equipment_module
