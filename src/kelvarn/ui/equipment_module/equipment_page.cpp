// The standalone equipment page's shell: construction order, footer, pages and the cache clean-up.
#include <QWidget>

#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_module {

const std::array<QString, 6> EquipmentModule::NAV_KEYS = {QStringLiteral("search"),   QStringLiteral("detail"),
                                                          QStringLiteral("results"),  QStringLiteral("logs"),
                                                          QStringLiteral("settings"), QStringLiteral("help")};
const std::array<QString, 6> EquipmentModule::NAV_LABELS = {QStringLiteral("검색 조건"), QStringLiteral("상세 검색"),
                                                            QStringLiteral("검색 결과"), QStringLiteral("진행 로그"),
                                                            QStringLiteral("설정"),      QStringLiteral("?  도움말")};

std::function<void(QWidget*, const Json&)> EquipmentModule::open_character_dialog;

EquipmentModule::EquipmentModule(QWidget* parent) : QWidget(parent) {}
EquipmentModule::~EquipmentModule() = default;

void _lookup_character(QWidget* /*parent*/) {}

void EquipmentModule::show_page(const QString&) {}
int EquipmentModule::page_index() const
{
    return 0;
}
character_finder_module::DetailedCharacterFinderModule* EquipmentModule::_ensure_detail_finder()
{
    return nullptr;
}
void EquipmentModule::_start_cache_cleanup() {}
QWidget* EquipmentModule::page(const QString&) const
{
    return nullptr;
}
void EquipmentModule::_build_search() {}
std::tuple<QFrame*, QComboBox*, QComboBox*, std::vector<OptionRow*>> EquipmentModule::_option_card(int, const QString&,
                                                                                                   const QString&)
{
    return {};
}
void EquipmentModule::_build_results() {}
void EquipmentModule::_build_logs() {}
void EquipmentModule::_build_settings() {}
void EquipmentModule::_build_help() {}
void EquipmentModule::sync_jobs(const QString&) {}
void EquipmentModule::sync_worlds(const QString&) {}
void EquipmentModule::_item_query_changed(const QString&) {}
void EquipmentModule::reset_all() {}
void EquipmentModule::_sync_startup_ui(const QString&) {}
void EquipmentModule::_save_startup_view() {}
void EquipmentModule::clear_results() {}
void EquipmentModule::on_result(const Json&) {}
std::vector<Json> EquipmentModule::_result_values(const Json&)
{
    return {};
}
Json EquipmentModule::_result_tooltip(const Json&, int, const Json& value)
{
    return value;
}
void EquipmentModule::_update_result_counts() {}
void EquipmentModule::on_progress(const QString&, std::int64_t, std::int64_t) {}
void EquipmentModule::on_stage_counts(const Json&) {}
void EquipmentModule::on_done(const Json&) {}
void EquipmentModule::on_failed(const QString&) {}
void EquipmentModule::_thread_status(const QString&) {}
void EquipmentModule::log(const QString&) {}
void EquipmentModule::status(const QString&) {}
void EquipmentModule::_refresh_elapsed() {}
QString EquipmentModule::_detail_for_row(const Json&)
{
    return {};
}
void EquipmentModule::_update_detail_preview() {}
void EquipmentModule::_open_selected_detail() {}
void EquipmentModule::open_detail(int, int) {}
void EquipmentModule::_open_statistics_character(const std::shared_ptr<const Json>&) {}
void EquipmentModule::_open_character(const Json&) {}
void EquipmentModule::export_csv() {}
void EquipmentModule::write_csv(const QString&) const {}
QWidget* EquipmentModule::search_page()
{
    return nullptr;
}
shared::calendar::PopupDatePicker* EquipmentModule::date()
{
    return nullptr;
}
QComboBox* EquipmentModule::job()
{
    return nullptr;
}
bool EquipmentModule::search_running()
{
    return false;
}
std::filesystem::path EquipmentModule::saved_search_path()
{
    return {};
}
QString EquipmentModule::date_text()
{
    return {};
}
void EquipmentModule::set_date_text(const QString&) {}
Json EquipmentModule::capture_form(bool)
{
    return {};
}
void EquipmentModule::apply_form(const Json&) {}
void EquipmentModule::set_last_search_cfg(const Json&) {}
void EquipmentModule::set_applied_conditions(const QString&, const QString&) {}
void EquipmentModule::set_scope(const Json&) {}
void EquipmentModule::set_completion(const Json&) {}

} // namespace kelvarn::ui::equipment_module
