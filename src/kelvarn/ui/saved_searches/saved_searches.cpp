/*
 * Turns a page's registered form members into a flat list of paths and controls, and that list
 * into a JSON state. controls() walks the registry through visit, which goes down maps, lists and
 * option rows and adds one path step for each level. capture_form then reads each control by its
 * kind and adds the day and the HEXA levels, which do not come from the walk.
 */
#include "kelvarn/ui/saved_searches/saved_searches.h"

#include <stdexcept>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/ui/saved_searches/saved_searches_internal.h"

namespace kelvarn::ui::saved_searches {

namespace ee = core::equipment_engine;

void FormRegistry::store(const QString& name, FormEntry entry)
{
    // A linear search over a vector keeps the order of first storing, which is also the order of
    // the walk.
    for (auto& [key, value] : entries_)
        if (key == name) {
            value = std::move(entry);
            return;
        }
    entries_.emplace_back(name, std::move(entry));
}

namespace {

// The slash in the prefix test keeps a name that merely begins like a root out: "pot_rows/0"
// passes, "pot_rows_old" does not.
bool is_row_path(const QString& path)
{
    for (const char* name : {"pot_rows", "add_rows", "flame_rows"}) {
        const QString root = QString::fromLatin1(name);
        if (path == root || path.startsWith(root + u'/'))
            return true;
    }
    return false;
}

// Paths grow by one step per level: the first row of a list stored as "pot_rows" is "pot_rows/0",
// and its parts are "pot_rows/0/kind", "pot_rows/0/unit" and "pot_rows/0/value". These paths
// become the keys of the saved state, so renaming a member changes its key.
void visit(const FormEntry& entry, const QString& path, QWidget* page, ControlMap& out)
{
    switch (entry.kind()) {
    case FormEntry::Kind::Widget: {
        // Never null here, because FormEntry gives a null widget the kind Other.
        QWidget* widget = entry.widget();
        if (control_kind(widget) == ControlKind::None)
            return;
        // Controls in another window (the ranking-limit popup) are not part of the form.
        if (page->isAncestorOf(widget) && !path.startsWith(QStringLiteral("saved_search")) &&
            path != QStringLiteral("date"))
            out.emplace_back(path, widget);
        return;
    }
    case FormEntry::Kind::Map:
    case FormEntry::Kind::List:
        for (const auto& [key, child] : entry.children())
            visit(child, path + u'/' + key, page, out);
        return;
    case FormEntry::Kind::Row: {
        // An option row stored under any other member is left out whole.
        if (!is_row_path(path))
            return;
        const auto parts = entry.row_parts();
        if (parts.kind)
            visit(FormEntry(parts.kind), path + QStringLiteral("/kind"), page, out);
        if (parts.unit)
            visit(FormEntry(parts.unit), path + QStringLiteral("/unit"), page, out);
        if (parts.value)
            visit(FormEntry(parts.value), path + QStringLiteral("/value"), page, out);
        return;
    }
    case FormEntry::Kind::Other:
        return;
    }
}

} // namespace

// Also decides which widgets belong to a form: None drops a widget from the walk. A null widget
// gives None, as qobject_cast returns null for it.
ControlKind control_kind(QWidget* widget)
{
    if (qobject_cast<QComboBox*>(widget))
        return ControlKind::Combo;
    if (qobject_cast<QLineEdit*>(widget))
        return ControlKind::Line;
    if (qobject_cast<QSpinBox*>(widget))
        return ControlKind::Spin;
    if (qobject_cast<QCheckBox*>(widget))
        return ControlKind::Check;
    return ControlKind::None;
}

QDate to_qdate(const ee::Day& day)
{
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

ControlMap controls(FormOwner& owner)
{
    QWidget* page = owner.search_page();
    if (!page)
        throw std::logic_error("form owner without a search page");
    ControlMap out;
    for (const auto& [name, entry] : owner.form_members.entries()) {
        // HEXA levels are saved by core type and name in capture_form, not by path.
        if (name == QStringLiteral("hexa_level_spins") || name == QStringLiteral("hexa_slot_rows"))
            continue;
        visit(entry, name, page, out);
    }
    return out;
}

Json capture_form(FormOwner& owner, bool raw_date)
{
    Json values = Json::object();
    for (const auto& [path, widget] : controls(owner)) {
        const std::string key = path.toStdString();
        switch (control_kind(widget)) {
        case ControlKind::Combo:
            // The shown text is stored, not the index, so the value does not depend on the order
            // of the items.
            values[key] = static_cast<QComboBox*>(widget)->currentText().toStdString();
            break;
        case ControlKind::Line:
            values[key] = static_cast<QLineEdit*>(widget)->text().toStdString();
            break;
        case ControlKind::Spin:
            values[key] = static_cast<QSpinBox*>(widget)->value();
            break;
        // Only check boxes get here, since controls() has already dropped every widget of kind
        // None.
        default:
            values[key] = static_cast<QCheckBox*>(widget)->isChecked();
            break;
        }
    }

    ee::Day day;
    // With raw_date the date field is not read at all, so a half-typed date cannot make the
    // capture fail.
    if (raw_date)
        day = ee::latest_complete_historical_date_kst();
    else {
        day = ee::parse_flexible_search_date(Json(owner.date()->text().toStdString()));
        ee::validate_ranking_day(day);
        if (day > ee::latest_complete_historical_date_kst())
            throw InputError("아직 공개되지 않은 기준일입니다.");
    }
    // Asked again: the latest day may have moved on while the date was checked.
    const bool latest = day == ee::latest_complete_historical_date_kst();

    Json hexa = Json::array();
    // Null boxes and levels of 0 are not written. A page without HEXA members gives an empty
    // array, so the key is present in each state.
    if (const HexaLevelSpins* spins = owner.hexa_level_spins())
        for (const auto& [key, box] : *spins)
            if (box && box->value() > 0)
                hexa.push_back(Json{
                    {"type", key.first.toStdString()}, {"name", key.second.toStdString()}, {"level", box->value()}});

    Json state = Json::object();
    state["controls"] = std::move(values);
    state["date"] = ee::iso_date(day);
    // The mode tells a day that was the latest when captured from an older one picked on purpose;
    // the day itself is stored in both cases.
    state["date_mode"] = latest ? "latest" : "fixed";
    state["hexa"] = std::move(hexa);
    return state;
}

} // namespace kelvarn::ui::saved_searches
