/*
 * Puts a saved condition back into the search form. apply_form first checks the record's outline
 * and its day, then resets the form, sets the controls in dependency order, sets the date and
 * finally restores the HEXA levels. Values are checked against their control as they are applied,
 * so an error after the reset leaves the form partly filled, and the caller has to put its earlier
 * state back. The HEXA step relies on the job already being selected, because it reads the job
 * from the form.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/base/py.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"
#include "kelvarn/ui/saved_searches/saved_searches_internal.h"

namespace kelvarn::ui::saved_searches {

namespace ee = core::equipment_engine;

namespace {

// Fillers first (job group, world type), then what they fill, then the option rows: every name, every
// unit, every value.
int priority(const std::string& path)
{
    // Lower numbers are applied earlier. For example "job_group" gives 0, "job" gives 1 and a path
    // such as "pot_rows/0/kind" gives 3; a path that matches no test gives 2, after the jobs and
    // worlds but before the option rows.
    if (path == "job_group" || path == "world_type" || path == "world_type_combo" || path == "rank_limit")
        return 0;
    if (path == "job" || path == "world" || path == "world_combo")
        return 1;
    const auto ends = [&](std::string_view tail) { return path.ends_with(tail); };
    if (ends("/kind"))
        return 3;
    if (ends("/unit"))
        return 4;
    if (ends("/value"))
        return 5;
    return 2;
}

// Exactly "yyyy-MM-dd" naming a real day.
bool is_iso_day(const Json& value)
{
    if (!value.is_string())
        return false;
    const std::string& text = value.get_ref<const std::string&>();
    // The fixed width with zero-padded digits is what lets apply_form compare days as plain
    // strings. "2023-02-30" passes this shape test and is refused by QDate below.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    return QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd")).isValid();
}

// Selects a saved text. A fixed list must contain it exactly, while an editable box takes whatever
// text was saved.
void apply_combo(QComboBox* box, const std::string& path, const Json& value)
{
    if (!value.is_string())
        throw InputError("저장된 선택 조건이 올바르지 않습니다.");
    std::string text = value.get<std::string>();
    const std::string head = path.substr(0, path.find('/'));
    // Option names in these two row groups go through _resolve_family, which may give a different
    // name to look for. When it gives none, the saved text is used as it stands.
    if (path.ends_with("/kind") && (head == "pot_rows" || head == "add_rows")) {
        const bool potential = path.starts_with("pot_rows/");
        if (auto family = ee::_resolve_family(potential ? "potential" : "additional", value))
            text = *family;
    }
    const QString qtext = QString::fromStdString(text);
    if (box->isEditable()) {
        box->setCurrentText(qtext);
        return;
    }
    // An empty text that is not among the items clears the selection. Other unknown texts are
    // refused, so a condition is not quietly loaded with a different choice.
    const int index = box->findText(qtext, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (text.empty())
        box->setCurrentIndex(-1);
    else
        throw InputError("사용할 수 없는 저장 조건: " + text);
}

// control_kind decides both the cast and the JSON type demanded, so a value of the wrong type
// throws before its widget is touched.
void apply_control(QWidget* widget, const std::string& path, const Json& value)
{
    switch (control_kind(widget)) {
    case ControlKind::Combo:
        apply_combo(static_cast<QComboBox*>(widget), path, value);
        return;
    case ControlKind::Line:
        if (!value.is_string())
            throw InputError("저장된 입력 조건이 올바르지 않습니다.");
        static_cast<QLineEdit*>(widget)->setText(QString::fromStdString(value.get<std::string>()));
        return;
    case ControlKind::Spin: {
        auto* spin = static_cast<QSpinBox*>(widget);
        // The bounds in force now, after the values applied before this one.
        const bool integer = value.is_number_integer();
        // A number stored as 5.0 is a float to the JSON library and is refused, as are strings and
        // booleans.
        if (!integer)
            throw InputError("저장된 수치 범위가 올바르지 않습니다.");
        // Unsigned values are kept apart because reading a huge one as int64 would wrap:
        // 18446744073709551615 would turn into -1 and could pass a box with a negative minimum. As
        // a long double it stays large and fails the range test.
        const bool negative = value.is_number_unsigned() ? false : value.get<std::int64_t>() < 0;
        const long double number =
            negative ? (long double)value.get<std::int64_t>() : (long double)value.get<std::uint64_t>();
        if (number < spin->minimum() || number > spin->maximum())
            throw InputError("저장된 수치 범위가 올바르지 않습니다.");
        // The range test has passed and the bounds are ints, so the cast cannot overflow.
        spin->setValue(int(number));
        return;
    }
    default:
        if (!value.is_boolean())
            throw InputError("저장된 체크 조건이 올바르지 않습니다.");
        static_cast<QCheckBox*>(widget)->setChecked(value.get<bool>());
        return;
    }
}

// One saved HEXA entry after checking: type and name are not empty and level lies between 1 and
// HEXA_MAX_LEVEL.
struct HexaRow
{
    std::string type;
    std::string name;
    int level;
};

// Checks the whole list before returning any of it, so restore_hexa changes neither the catalog
// nor the form when a row is bad. An empty array gives no rows.
std::vector<HexaRow> hexa_rows(const Json& hexa)
{
    const char* refused = "저장된 HEXA 조건을 확인할 수 없습니다.";
    if (!hexa.is_array())
        throw InputError(refused);
    std::vector<HexaRow> rows;
    for (const Json& row : hexa) {
        if (!row.is_object())
            throw InputError(refused);
        const auto text = [&](const char* key) -> std::string {
            const auto it = row.find(key);
            if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
                throw InputError(refused);
            return it->get<std::string>();
        };
        std::string name = text("name");
        std::string type = text("type");
        const auto level = row.find("level");
        if (level == row.end() || !level->is_number_integer() || level->get<std::int64_t>() < 1 ||
            level->get<std::int64_t>() > core::hexa_catalog::HEXA_MAX_LEVEL)
            throw InputError(refused);
        rows.push_back({std::move(type), std::move(name), int(level->get<std::int64_t>())});
    }
    return rows;
}

// Makes the catalog know the saved skills for the current job, renders the groups from it and then
// sets the levels. The job combo box must already hold the restored job, since its text is the
// catalog key.
void restore_hexa(FormOwner& owner, core::hexa_catalog::HexaCoreCatalog& catalog, const Json& hexa)
{
    const std::string job = owner.job()->currentText().toStdString();
    const std::vector<HexaRow> rows = hexa_rows(hexa);

    Json groups = Json::object();
    for (const HexaRow& row : rows) {
        // Indexing a new type creates a null member, which becomes an array at its first row. Two
        // rows of type A and one of type B give A a list of two and B a list of one.
        Json& list = groups[row.type];
        if (!list.is_array())
            list = Json::array();
        list.push_back(Json{{"name", row.name}, {"linked_skill", Json::array()}});
    }

    // Taught in memory only: the catalog writes it with its next save.
    Json& jobs = catalog.data["jobs"];
    if (!jobs.is_object())
        jobs = Json::object();
    Json& entry = jobs[job];
    if (!entry.is_object())
        entry = Json::object();
    const auto known = entry.find("groups");
    // Copied before entry["groups"] is assigned. Missing or empty groups count as an empty object,
    // so the merge starts from the saved rows alone.
    const Json old = known != entry.end() && py::truthy(*known) ? *known : Json::object();
    entry["groups"] = core::hexa_catalog::merge_hexa_groups(old, groups);

    // Must come after the merge and before the loop: the level boxes searched below belong to the
    // rendered groups.
    owner._render_hexa_groups(catalog.get(job));
    for (const HexaRow& row : rows) {
        QSpinBox* box = nullptr;
        if (const HexaLevelSpins* spins = owner.hexa_level_spins()) {
            const std::pair<QString, QString> key{QString::fromStdString(row.type), QString::fromStdString(row.name)};
            for (const auto& [spin_key, spin] : *spins)
                if (spin_key == key) {
                    box = spin;
                    break;
                }
        }
        // A saved row without a level box fails the load instead of being dropped. A null spin map
        // ends here too.
        if (!box)
            throw MissingEntryError("(" + row.type + ", " + row.name + ")");
        box->setValue(row.level);
    }
}

} // namespace

// Needs an object with a "controls" object; other members may be absent. Exceptions thrown before
// reset_all() leave the form alone, later ones do not, which is why load_named takes a snapshot
// first.
void apply_form(FormOwner& owner, const Json& state)
{
    if (!state.is_object() || !state.contains("controls") || !state["controls"].is_object())
        throw InputError("저장 조건의 형식을 확인할 수 없습니다.");

    const ee::Day latest_day = ee::latest_complete_historical_date_kst();
    const std::string latest = ee::iso_date(latest_day);
    const auto mode = state.find("date_mode");
    Json day;
    // "latest" is resolved at load time: the stored date is ignored and the newest complete day of
    // this moment is used. In other modes a missing date becomes "" and fails the next check.
    if (mode != state.end() && mode->is_string() && *mode == "latest")
        day = latest;
    else
        day = state.contains("date") ? state["date"] : Json("");
    if (!is_iso_day(day))
        throw InputError("저장된 기준일이 올바르지 않습니다.");
    const std::string& day_text = day.get_ref<const std::string&>();
    // String order equals date order for this fixed format, so "2024-01-31" sorts before
    // "2024-02-01". Both end days are allowed.
    if (day_text > latest || day_text < ee::iso_date(ee::ranking_history_start()))
        throw InputError("저장된 기준일은 현재 조회할 수 없는 날짜입니다.");
    // Nothing has changed up to here.

    shared::calendar::PopupDatePicker* picker = owner.date();
    // Gives the picker the same upper limit the day was just checked against, so a limit set on an
    // earlier day does not linger.
    picker->setMaximumDate(to_qdate(latest_day));
    // Controls the record does not mention end up with their reset values, not with what the user
    // had before loading.
    owner.reset_all();

    // A copy, because the job pair may be replaced while state is const.
    Json values = state["controls"];
    if (values.contains("job_group") && values.contains("job") && values["job_group"].is_string()) {
        const Json& job = values["job"];
        const auto [group, restored_job] = core::job_catalog::restore_group(
            values["job_group"].get_ref<const std::string&>(), job.is_string() ? job.get<std::string>() : "");
        // Group and job are replaced together, and only when restore_group names another group, so
        // the job matches the group that fills its list.
        if (group != values["job_group"].get_ref<const std::string&>()) {
            values["job_group"] = group;
            values["job"] = restored_job;
        }
    }

    const ControlMap found = controls(owner);
    // Holds pointers into values, which must not be changed from here until the loop ends.
    std::vector<std::pair<std::string, const Json*>> order;
    order.reserve(values.size());
    for (const auto& [path, value] : values.items())
        order.emplace_back(path, &value);
    // A stable sort keeps the record's own order among paths of equal priority.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return priority(a.first) < priority(b.first); });
    for (const auto& [path, value] : order) {
        const QString qpath = QString::fromStdString(path);
        const auto it = std::find_if(found.begin(), found.end(), [&](const auto& pair) { return pair.first == qpath; });
        if (it == found.end())
            continue; // a removed field, or a field of the other page
        apply_control(it->second, path, *value);
    }

    // Set after the controls, so whatever their change handlers do to the picker is overridden by
    // the saved day.
    picker->setDate(QDate::fromString(QString::fromStdString(day_text), QStringLiteral("yyyy-MM-dd")));

    // Without saved HEXA rows, or with an owner that has no catalog, the load ends here
    // successfully.
    const auto hexa = state.find("hexa");
    if (hexa == state.end() || !py::truthy(*hexa))
        return;
    if (auto* catalog = owner.hexa_catalog())
        restore_hexa(owner, *catalog, *hexa);
}

} // namespace kelvarn::ui::saved_searches
