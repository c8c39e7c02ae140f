// Form reading, reset and the applied-conditions display of the finder page. Reading only looks at
// the controls: a refused form raises the first bad entry's message and stays as it was.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <chrono>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/job_warnings.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/ranking_settings.h"

namespace kelvarn::ui::character_finder_module {
namespace {

namespace engine = core::equipment_engine;
using py::qs;
using py::u8;

// Turns the form's controls into the configuration map of a search, puts them back to their
// defaults, and shows a configuration on the results page. config() checks dates, levels and
// number ranges first, then fills the map, and last derives the need_ and use_ flags from what was
// filled. A bad entry leaves through refuse(), which throws, so no partly filled map reaches the
// caller. The string 미적용 is the neutral choice in several boxes and is compared by text, so it
// must stay equal to their entries.
const QString NOT_APPLIED = QStringLiteral("미적용");

// The text goes through clean_text, and both filled() and config() read it here, so they agree on
// which fields count as blank.
std::string trimmed(const QLineEdit* edit)
{
    return clean_text(u8(edit->text()));
}

bool filled(const QLineEdit* edit)
{
    return !trimmed(edit).empty();
}

// An unset bound becomes JSON null, while an entered 0 stays the number 0; the two mean different
// things to a filter.
Json optional_value(const std::optional<std::int64_t>& value)
{
    return value ? Json(*value) : Json();
}

Json optional_value(const std::optional<double>& value)
{
    return value ? Json(*value) : Json();
}

// Marked noreturn because callers go on to use values that the refused check has just ruled out.
[[noreturn]] void refuse(const QString& message)
{
    throw InputError(u8(message));
}

// An empty side is an open end. Pairs that come from read_pair have min no greater than max when
// both are set.
struct Bounds
{
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
};

// The chrono month and day convert explicitly to unsigned, not to int, hence the double casts.
QDate to_qdate(const engine::Day& day)
{
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

bool any_filled(std::initializer_list<const QLineEdit*> edits)
{
    for (const QLineEdit* edit : edits)
        if (filled(edit))
            return true;
    return false;
}

bool any_filled(const std::vector<std::pair<QString, QLineEdit*>>& edits)
{
    for (const auto& [key, edit] : edits)
        if (filled(edit))
            return true;
    return false;
}

bool any_filled(const std::vector<QLineEdit*>& edits)
{
    for (const QLineEdit* edit : edits)
        if (filled(edit))
            return true;
    return false;
}

} // namespace

// Collects the conditions of one potential block in row order. Rows without a condition are left
// out, so the array can be shorter than the rows and a position in it is not a row number.
Json DetailedCharacterFinderModule::_condition_rows(const std::vector<equipment_module::OptionRow*>& rows,
                                                    QComboBox* grade)
{
    Json out = Json::array();
    // An unused block never asks its rows, so a half-filled line cannot stop the search.
    if (grade->currentText() == NOT_APPLIED)
        return out;
    for (const equipment_module::OptionRow* row : rows)
        if (std::optional<Json> cond = row->condition())
            out.push_back(std::move(*cond));
    return out;
}

// A blank field gives nullopt, which is not an error. Anything else must be a whole number from 0
// up, or the message built from label is thrown.
std::optional<std::int64_t> DetailedCharacterFinderModule::_parse_optional_int(QLineEdit* edit, const QString& label)
{
    const std::string text = trimmed(edit);
    if (text.empty())
        return std::nullopt;
    // The text is read twice, as an integer and as a general number, and both must agree. Were 3.5
    // read as the integer 3, the comparison with 3.5 would still refuse it instead of quietly
    // searching for 3.
    const std::optional<std::int64_t> whole = _as_int(Json(text));
    const std::optional<double> value = core::profile_display::parse_human_number(Json(text));
    if (!whole || !value || *value != double(*whole) || *whole < 0)
        refuse(label + QStringLiteral("은 0 이상의 정수로 입력하세요."));
    return whole;
}

// Answers from the controls as they stand, without building a configuration, so it can be asked
// while other parts of the form are invalid. The use_equipment_filter flag in config() is decided
// separately, from the finished map.
bool DetailedCharacterFinderModule::_equipment_filter_active()
{
    if (soul_potential_grade->currentText() != NOT_APPLIED)
        return true;
    if (any_filled(soul_potential_edits) || any_filled({item_name, item_star}) || any_filled(extra_edits) ||
        any_filled(scroll_option_edits))
        return true;
    if (pot_grade->currentText() != NOT_APPLIED || add_grade->currentText() != NOT_APPLIED)
        return true;
    // Flames are tested for the one active choice, as in config(), where other choices leave the
    // flame rows unread.
    if (flame_presence->currentText() == QStringLiteral("적용"))
        return true;
    // The neutral entry of this box carries blank data, whereas soul_active below carries 미적용 as
    // its data.
    if (!clean_text(u8(cuttable->currentData().toString())).empty())
        return true;
    return soul_active->currentData().toString() != NOT_APPLIED;
}

// Reads and checks the whole form and returns the search configuration, or throws at the first
// refused entry. The order of the checks decides which message the user sees when several entries
// are bad.
Json DetailedCharacterFinderModule::config()
{
    const engine::Day day = engine::parse_flexible_search_date(Json(u8(date_picker->text())));
    engine::validate_ranking_day(day);
    // The latest complete day itself passes; a later day is refused.
    if (std::chrono::sys_days(day) > std::chrono::sys_days(engine::latest_complete_historical_date_kst()))
        refuse(QStringLiteral("아직 공식 조회 데이터가 준비되지 않은 날짜입니다. 선택 가능한 최신 기준일까지 조회해 "
                              "주세요."));
    if (lv_max->value() < lv_min->value())
        refuse(QStringLiteral("레벨 범위를 확인하세요."));

    const QString world_kind = world_type->currentText();
    // 전체 gives both types [0, 1], 에오스·핼리오스 gives [1], and every other choice falls through to [0].
    Json world_types = world_kind == QStringLiteral("전체")              ? Json::array({0, 1})
                       : world_kind == QStringLiteral("에오스·핼리오스") ? Json::array({1})
                                                                         : Json::array({0});

    // A pair of optional counts named "<label> 최소" and "<label> 최대"; an upper bound below the lower is refused.
    const auto read_pair = [this](QLineEdit* low, QLineEdit* high, const QString& label) {
        Bounds b;
        b.min = _parse_optional_int(low, label + QStringLiteral(" 최소"));
        b.max = _parse_optional_int(high, label + QStringLiteral(" 최대"));
        // Compared only when both ends are given: 100 to 50 is refused, 100 to 100 passes, and 100
        // with an empty upper end stays open.
        if (b.min && b.max && *b.max < *b.min)
            refuse(label + QStringLiteral(" 범위를 확인하세요."));
        return b;
    };
    const Bounds star = read_pair(total_star_min, total_star_max, QStringLiteral("총 스타포스"));
    const Bounds resource = read_pair(hexa_resource_min, hexa_resource_max, QStringLiteral("HEXA 기운"));
    const Bounds fragment = read_pair(hexa_fragment_min, hexa_fragment_max, QStringLiteral("HEXA 조각"));

    // Combat power is read as a number that may carry a unit, as in 3.4억, so it does not go
    // through read_pair and may be fractional.
    const std::optional<double> cmin = core::profile_display::parse_human_number(Json(u8(combat_min->text())));
    const std::optional<double> cmax = core::profile_display::parse_human_number(Json(u8(combat_max->text())));
    // A missing result can mean a blank field or an unreadable one. Only the second is an error,
    // so the field's text is asked as well.
    if (filled(combat_min) && !cmin)
        refuse(QStringLiteral("최소 전투력 형식을 확인하세요. 예: 3.4억"));
    if (filled(combat_max) && !cmax)
        refuse(QStringLiteral("최대 전투력 형식을 확인하세요. 예: 3.6억"));
    // An absent bound skips its sign test, so 0 and a blank both pass.
    if ((cmin && *cmin < 0) || (cmax && *cmax < 0))
        refuse(QStringLiteral("전투력은 0 이상으로 입력하세요."));
    if (cmin && cmax && *cmax < *cmin)
        refuse(QStringLiteral("전투력 범위를 확인하세요."));

    const Bounds arcane = read_pair(arcane_min, arcane_max, QStringLiteral("아케인포스"));
    const Bounds authentic = read_pair(authentic_min, authentic_max, QStringLiteral("어센틱포스"));
    const Bounds union_level = read_pair(union_level_min, union_level_max, QStringLiteral("유니온 레벨"));
    const Bounds artifact = read_pair(artifact_level_min, artifact_level_max, QStringLiteral("아티팩트 레벨"));

    // Rows are asked only while flames are applied, so what is left in them otherwise neither
    // filters nor stops the search.
    Json flames = Json::array();
    if (flame_presence->currentText() == QStringLiteral("적용"))
        for (const equipment_module::FlameRow* row : flame_rows)
            if (std::optional<Json> cond = row->condition())
                flames.push_back(std::move(*cond));

    Json hexa = _hexa_conditions();

    Json soul_lines = Json::array();
    for (std::size_t i = 0; i < soul_potential_edits.size(); ++i) {
        std::string text = trimmed(soul_potential_edits[i]);
        if (!text.empty())
            soul_lines.push_back(Json{{"line", std::int64_t(i + 1)}, {"value", std::move(text)}});
    }
    // This grade asks for items without soul potential, so potential text beside it would
    // contradict it.
    if (soul_potential_grade->currentText() == QStringLiteral("잠재없음") && !soul_lines.empty())
        refuse(QStringLiteral("소울 잠재능력이 없는 장비를 찾으려면 잠재능력 문구를 비워 주세요."));

    // Looks a field up by its key and returns its cleaned text. An unknown key gives the same
    // empty string as a blank field, so a misspelt key raises no error.
    const auto extra = [this](const char* key) {
        for (const auto& [name, edit] : extra_edits)
            if (name == QLatin1String(key))
                return trimmed(edit);
        return std::string();
    };

    Json cfg = Json::object();
    cfg["api_key"] = dev_config::get_nexon_api_key();
    cfg["date"] = engine::iso_date(day);
    cfg["min_level"] = std::int64_t(lv_min->value());
    cfg["max_level"] = std::int64_t(lv_max->value());
    cfg["job_group"] = u8(job_group->currentText());
    cfg["job"] = u8(job_box->currentText());
    cfg["world_types"] = std::move(world_types);
    cfg["world_name"] = u8(world->currentData().toString());
    // These two maps are merged key by key. They overwrite equal keys set above, the second
    // overwrites the first, and assignments further down overwrite both.
    for (const Json& part : {ranking_settings::ranking_config(this, *this), dev_config::service_search_options()})
        for (const auto& [key, value] : part.items())
            cfg[key] = value;
    cfg["guild"] = trimmed(guild);
    // Kept as an optional because the final check also needs it, where an entered 0 does not count
    // as a condition.
    const std::optional<std::int64_t> year = _parse_optional_int(create_year, QStringLiteral("생성년도"));
    cfg["create_year"] = optional_value(year);
    cfg["liberation"] = u8(liberation->currentText());
    cfg["combat_min"] = optional_value(cmin);
    cfg["combat_max"] = optional_value(cmax);
    cfg["total_starforce_min"] = optional_value(star.min);
    cfg["total_starforce_max"] = optional_value(star.max);
    cfg["infer_preset_combat"] = infer_preset_combat->isChecked();
    cfg["arcane_force_min"] = optional_value(arcane.min);
    cfg["arcane_force_max"] = optional_value(arcane.max);
    cfg["authentic_force_min"] = optional_value(authentic.min);
    cfg["authentic_force_max"] = optional_value(authentic.max);
    cfg["union_level_min"] = optional_value(union_level.min);
    cfg["union_level_max"] = optional_value(union_level.max);
    cfg["artifact_level_min"] = optional_value(artifact.min);
    cfg["artifact_level_max"] = optional_value(artifact.max);
    // Copied rather than moved: use_hexa below still asks whether the array is empty.
    cfg["hexa_conditions"] = hexa;
    cfg["hexa_resource_min"] = optional_value(resource.min);
    cfg["hexa_resource_max"] = optional_value(resource.max);
    cfg["hexa_resource_unit"] = "erda";
    cfg["hexa_include_janus"] = true;
    cfg["hexa_include_stat"] = hexa_include_stat->isChecked();
    cfg["hexa_fragment_min"] = optional_value(fragment.min);
    cfg["hexa_fragment_max"] = optional_value(fragment.max);
    cfg["item_name"] = trimmed(item_name);
    cfg["item_name_mode"] = u8(item_name_mode->currentText());
    cfg["equipment_part"] = "";
    cfg["equipment_starforce"] = trimmed(item_star);
    cfg["include_presets"] = include_presets->isChecked();
    cfg["potential_grade"] = u8(pot_grade->currentText());
    // With the grade at 미적용 this is an empty array, whatever the rows hold.
    cfg["potential_conditions"] = _condition_rows(pot_rows, pot_grade);
    cfg["potential_order"] = u8(pot_order->currentText());
    cfg["additional_grade"] = u8(add_grade->currentText());
    cfg["additional_conditions"] = _condition_rows(add_rows, add_grade);
    cfg["additional_order"] = u8(add_order->currentText());
    cfg["flame_presence"] = u8(flame_presence->currentText());
    cfg["flame_conditions"] = std::move(flames);
    // Only filled options get a key, so a blank field is absent from the map rather than present
    // with an empty value.
    Json scroll = Json::object();
    for (const auto& [key, edit] : scroll_option_edits) {
        std::string text = trimmed(edit);
        if (!text.empty())
            scroll[u8(key)] = std::move(text);
    }
    cfg["scroll_option_conditions"] = std::move(scroll);
    cfg["cuttable_count"] = clean_text(u8(cuttable->currentData().toString()));
    cfg["exceptional_upgrade"] = extra("exceptional");
    cfg["soul_potential_grade"] = u8(soul_potential_grade->currentText());
    cfg["soul_potential_conditions"] = std::move(soul_lines);
    cfg["soul_potential_order"] = u8(soul_potential_order->currentText());
    cfg["soul_name"] = extra("soul_name");
    cfg["soul_option"] = extra("soul_option");
    cfg["soul_amplification"] = extra("soul_amp");
    cfg["soul_attack_power"] = extra("soul_atk");
    cfg["soul_magic_power"] = extra("soul_matk");
    cfg["soul_activation"] = u8(soul_active->currentData().toString());

    // Tests whether a bound was given, not its value: a minimum of 0 alone sets need_combat. The
    // flags below work the same way.
    const bool need_combat = cmin || cmax;
    const bool need_star = star.min || star.max;
    const bool need_arcane = arcane.min || arcane.max;
    const bool need_authentic = authentic.min || authentic.max;
    const bool use_stat = need_combat || need_star || need_arcane || need_authentic;
    const bool use_union = union_level.min || union_level.max || artifact.min || artifact.max;
    const bool use_resource = resource.min || resource.max || fragment.min || fragment.max;
    // Either a core condition or a bound on 기운 or 조각 turns the HEXA filter on.
    const bool use_hexa = !hexa.empty() || use_resource;
    cfg["need_combat_stat"] = need_combat;
    cfg["need_starforce_total"] = need_star;
    cfg["need_arcane_force"] = need_arcane;
    cfg["need_authentic_force"] = need_authentic;
    cfg["use_stat_filter"] = use_stat;
    cfg["use_union_filter"] = use_union;
    cfg["use_hexa_resource_filter"] = use_resource;
    cfg["use_hexa_filter"] = use_hexa;
    // Must come after the equipment, potential, flame, scroll and soul keys are in the map,
    // because the answer is drawn from the map and not from the controls.
    const bool use_equipment = engine::has_equipment_conditions(cfg);
    cfg["use_equipment_filter"] = use_equipment;
    // Asked again: the clock may have passed 02:00 KST since the first check.
    const bool live = day == engine::latest_complete_historical_date_kst();
    cfg["live_search"] = live;
    // A live search takes the latest available ranking day, which is asked for separately from the
    // searched day; a past search takes the ranking of its own day.
    cfg["ranking_date"] = live ? engine::iso_date(engine::latest_available_ranking_date_kst()) : engine::iso_date(day);

    // Level, job and world do not count as conditions here. get_ref needs the stored value to be a
    // string, which trimmed() guarantees for guild.
    const bool any_condition = !cfg["guild"].get_ref<const std::string&>().empty() || (year && *year != 0) ||
                               liberation->currentText() != NOT_APPLIED || use_stat || use_union || use_hexa ||
                               use_equipment;
    if (!any_condition)
        refuse(QStringLiteral("검색 조건을 최소 하나 입력해 주세요. 레벨·직업·월드만으로 전체 후보를 스캔하지 "
                              "않습니다."));
    return cfg;
}

// Puts the controls back to their defaults without touching results. The page must be built, since
// most controls are used without a null check.
void DetailedCharacterFinderModule::reset_all()
{
    ranking_settings::reset_ranking_settings(this, *this);
    date_picker->setDate(to_qdate(engine::latest_complete_historical_date_kst()));
    lv_min->setValue(290);
    lv_max->setValue(295);

    const QString all = QStringLiteral("전체");
    job_group->setCurrentText(all);
    // Called directly because Qt sends no change signal when the box already shows 전체. The job is
    // chosen after this call, so the choice is made on the synchronised list.
    sync_jobs(all);
    job_box->setCurrentText(all);
    world_type->setCurrentText(all);
    sync_worlds(all);

    for (QLineEdit* edit : {combat_min,
                            combat_max,
                            total_star_min,
                            total_star_max,
                            hexa_resource_min,
                            hexa_resource_max,
                            hexa_fragment_min,
                            hexa_fragment_max,
                            arcane_min,
                            arcane_max,
                            authentic_min,
                            authentic_max,
                            guild,
                            create_year,
                            union_level_min,
                            union_level_max,
                            artifact_level_min,
                            artifact_level_max,
                            item_name,
                            item_star})
        edit->clear();
    for (const auto& [key, edit] : extra_edits)
        edit->clear();
    for (const auto& [key, edit] : scroll_option_edits)
        edit->clear();

    // On a box that cannot be edited, setCurrentText selects a matching entry and does nothing
    // when there is none, so these defaults rely on the exact wording.
    liberation->setCurrentText(NOT_APPLIED);
    cuttable->setCurrentIndex(0);
    item_name_mode->setCurrentText(QStringLiteral("이름 포함"));

    for (QComboBox* box : {pot_grade, add_grade, flame_presence})
        box->setCurrentText(NOT_APPLIED);
    // Both equipment blocks default to matching in order, unlike the soul lines below, which
    // default to any order.
    for (QComboBox* box : {pot_order, add_order})
        box->setCurrentText(QStringLiteral("순서까지 일치"));

    for (equipment_module::OptionRow* row : pot_rows)
        row->clear();
    for (equipment_module::OptionRow* row : add_rows)
        row->clear();
    for (equipment_module::FlameRow* row : flame_rows)
        row->clear();

    for (QLineEdit* edit : soul_potential_edits)
        edit->clear();
    soul_potential_grade->setCurrentText(NOT_APPLIED);
    soul_potential_order->setCurrentText(QStringLiteral("순서 무관"));

    hexa_include_stat->setChecked(false);
    infer_preset_combat->setChecked(false);
    soul_potential_toggle->setChecked(false);
    scroll_work_toggle->setChecked(false);

    soul_active->setCurrentIndex(0);
    include_presets->setChecked(true);
    include_presets->setToolTip(QString::fromUtf8(INCLUDE_PRESETS_TIP));

    // None before the core grid is first built.
    for (const auto& [core, spin] : hexa_spins)
        spin->setValue(0);

    // These pointers may still be null, so each is tested before use.
    for (QToolButton* toggle : {equipment_options_toggle, hexa_toggle, profile_toggle, state_toggle})
        if (toggle != nullptr)
            toggle->setChecked(false);

    status(QStringLiteral("초기화되었습니다."));
}

// Shows a given configuration on the results page and never reads the form, so it also works for a
// stored search whose values differ from the controls.
void DetailedCharacterFinderModule::show_applied_config(const Json& cfg)
{
    namespace summary = core::search_summary;
    const auto flag = [&cfg](std::string_view key) { return py::truthy(json::member(cfg, key)); };
    // A stored search from an older version may hold values the summary cannot word; the rest still shows.
    QString brief;
    QString full;
    // Both texts are assigned after the summary has returned, so if it throws they stay empty
    // together.
    try {
        const summary::SummaryTexts texts = summary::search_summary(cfg);
        brief = qs(texts.brief);
        full = qs(texts.full);
    } catch (const std::exception&) {
    }

    std::string note = "⚠ ";
    // Guarded on its own: a basis that cannot be worded still leaves the general warning and the
    // job note below.
    try {
        note += summary::combat_basis(cfg);
    } catch (const std::exception&) {
    }
    note += " · ";
    note += summary::COMBAT_WARNING;
    if (flag("infer_preset_combat")) {
        note += "\n";
        note += summary::PRESET_COMBAT_WARNING;
    }
    const Json& job = json::member(cfg, "job");
    const std::string job_note = core::combat_power::combat_job_warning(job);
    // A job's own note comes first. The general warning stands in only when there is no such note
    // and the job is 전체; another job without a note adds nothing.
    if (!job_note.empty() || (job.is_string() && job.get_ref<const std::string&>() == "전체")) {
        note += "\n";
        note += job_note.empty() ? std::string(core::combat_power::SPECIAL_JOB_WARNING) : job_note;
    }
    const bool combat = flag("need_combat_stat");
    const bool resources = flag("use_hexa_resource_filter");
    // Everything is captured by value, so the function needs neither cfg nor this call's locals
    // when it runs.
    with_results([brief, full, warning = qs(note), combat, resources](ResultsPage& r) {
        r.applied_conditions->setText(brief);
        r.applied_conditions->setToolTip(full);
        // Updated even while hidden, so a later combat search shows the right note at once.
        r.result_combat_warning->setText(warning);
        r.result_combat_warning->setVisible(combat);
        // Columns 12 and 13 are 기운 and 조각 in the result headers. They show only when the
        // configuration's resource filter is on, which config() sets for a bound on either.
        for (int column : {12, 13})
            r.table->setColumnHidden(column, !resources);
    });
}

// Decides from the controls, so the form must already hold the applied values. An item name, item
// starforce or cuttable count alone does not open the equipment options.
void DetailedCharacterFinderModule::_expand_applied_sections()
{
    // Only opens: a section the user opened stays open.
    if (equipment_options_toggle != nullptr && _equipment_filter_active() &&
        (pot_grade->currentText() != NOT_APPLIED || add_grade->currentText() != NOT_APPLIED ||
         flame_presence->currentText() == QStringLiteral("적용") || any_filled(extra_edits) ||
         any_filled(scroll_option_edits) || any_filled(soul_potential_edits) ||
         soul_potential_grade->currentText() != NOT_APPLIED || soul_active->currentData().toString() != NOT_APPLIED))
        equipment_options_toggle->setChecked(true);
    // setChecked emits toggled but not clicked, so a section made by _collapsible opens here
    // without scrolling into view.
    if (hexa_toggle != nullptr && !_hexa_conditions().empty())
        hexa_toggle->setChecked(true);
    if (profile_toggle != nullptr && any_filled({combat_min, combat_max, total_star_min, total_star_max, arcane_min,
                                              arcane_max, authentic_min, authentic_max, guild, create_year}))
        profile_toggle->setChecked(true);
    // Covers union, artifact, both HEXA amounts and liberation; combat, force, guild and creation
    // year belong to the profile section above.
    if (state_toggle != nullptr &&
        (any_filled({union_level_min, union_level_max, artifact_level_min, artifact_level_max, hexa_resource_min,
                     hexa_resource_max, hexa_fragment_min, hexa_fragment_max}) ||
         liberation->currentText() != NOT_APPLIED))
        state_toggle->setChecked(true);
}

} // namespace kelvarn::ui::character_finder_module
