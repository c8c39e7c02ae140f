// Form reading, reset and search control of the finder page. Until the search control is built the
// page reads no configuration (an empty map), resets nothing and starts no search.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include "kelvarn/ui/character_finder_module/detailed_thread.h"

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

void DetailedCharacterFinderModule::retry_failed() {}

void DetailedCharacterFinderModule::resume_last_search() {}

void DetailedCharacterFinderModule::show_applied_config(const Json& cfg)
{
    (void)cfg;
}

void DetailedCharacterFinderModule::start_search(bool retry, bool resume_previous)
{
    (void)retry;
    (void)resume_previous;
}

void DetailedCharacterFinderModule::_release_search() {}

void DetailedCharacterFinderModule::_expand_applied_sections() {}

void DetailedCharacterFinderModule::stop() {}

} // namespace kelvarn::ui::character_finder_module
