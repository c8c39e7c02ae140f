#pragma once
// UnifiedEquipmentModule: the main window's equipment tool, the finder page in embedded mode. It tells
// the window about every page switch, adds the nickname lookup to the footer and gives a restored last
// search's configuration to the statistics view. GUI thread only.

#include <array>

#include <QString>

#include "kelvarn/ui/character_finder_module/character_finder_module.h"

class QPushButton;

namespace kelvarn::ui::unified_equipment_module {

class UnifiedEquipmentModule : public character_finder_module::DetailedCharacterFinderModule
{
    Q_OBJECT

public:
    // The page keys and captions by stack index, the same as the finder's.
    static inline const std::array<QString, 5>& NAV_KEYS = character_finder_module::NAV_KEYS;
    static inline const std::array<QString, 5>& NAV_LABELS = character_finder_module::NAV_LABELS;

    explicit UnifiedEquipmentModule(QWidget* parent = nullptr);

    // The base switch, then pageChanged with the index now shown.
    void show_page(const QString& key) override;
    // Asks for a nickname and opens its detail dialog.
    void _lookup_character();

    QPushButton* nickname_lookup = nullptr;

signals:
    void pageChanged(int idx);
};

} // namespace kelvarn::ui::unified_equipment_module
