// Form reading, reset and the applied-conditions display of the finder page. Until they are built
// the page reads no configuration (an empty map) and resets nothing.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

namespace kelvarn::ui::character_finder_module {

Json DetailedCharacterFinderModule::_condition_rows(const std::vector<equipment_module::OptionRow*>& rows,
                                                    QComboBox* grade)
{
    (void)rows;
    (void)grade;
    return Json::array();
}

std::optional<std::int64_t> DetailedCharacterFinderModule::_parse_optional_int(QLineEdit* edit, const QString& label)
{
    (void)edit;
    (void)label;
    return std::nullopt;
}

bool DetailedCharacterFinderModule::_equipment_filter_active()
{
    return false;
}

Json DetailedCharacterFinderModule::config()
{
    return Json::object();
}

void DetailedCharacterFinderModule::reset_all() {}

void DetailedCharacterFinderModule::show_applied_config(const Json& cfg)
{
    (void)cfg;
}

void DetailedCharacterFinderModule::_expand_applied_sections() {}

} // namespace kelvarn::ui::character_finder_module
