// Search configuration and control of the standalone equipment page.
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_module {

Json EquipmentModule::config()
{
    return Json::object();
}

Json EquipmentModule::_conditions(const std::vector<OptionRow*>& /*rows*/, QComboBox* /*grade*/)
{
    return Json::array();
}

bool EquipmentModule::_has_equipment_filter()
{
    return false;
}

void EquipmentModule::start_search(bool /*retry_failed*/, bool /*resume_previous*/) {}

void EquipmentModule::retry_failed() {}

void EquipmentModule::resume_last_search() {}

void EquipmentModule::stop() {}

void EquipmentModule::_release_search() {}

} // namespace kelvarn::ui::equipment_module
