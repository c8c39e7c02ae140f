// Result rows: one per character, the best equipment source winning, and their public fields.

#include "kelvarn/core/profile_display/profile_display.h"

#include <set>
#include <string_view>

#include "kelvarn/base/csv.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::profile_display {

namespace {

// The pointer reaches into `row` itself, so it is good only while `row` lives unchanged. A row
// that is no object reads as having no fields.
const Json* field(const Json& row, std::string_view name)
{
    if (!row.is_object())
        return nullptr;
    const auto it = row.find(name);
    return it == row.end() ? nullptr : &*it;
}

// Absent or falsy reads as "", anything else as its text form, trimmed.
std::string key_text(const Json& row, std::string_view name)
{
    const Json* value = field(row, name);
    if (value == nullptr || !py::truthy(*value))
        return {};
    return py::strip(py::str(*value));
}

// Fields whose name starts with "_" stay out of the field list, the CSV and the signature.
bool is_private(std::string_view name)
{
    return !name.empty() && name.front() == '_';
}

} // namespace

// The first part tags the kind of key, so an ocid can never equal a world name. World and nickname
// count only when "_ocid" is absent, falsy or blank.
CharacterKey character_result_key(const Json& row)
{
    std::string ocid = key_text(row, "_ocid");
    if (!ocid.empty())
        return {"ocid", std::move(ocid), {}};
    return {"name", key_text(row, "월드"), key_text(row, "닉네임")};
}

// Lower wins. A source that is missing, not a text or not in the table gets 4 and so loses to
// every listed one.
int equipment_source_priority(const Json& row)
{
    static const std::map<std::string, int, std::less<>> priorities = {
        {"현재 장비", 0}, {"프리셋 1", 1}, {"프리셋 2", 2}, {"프리셋 3", 3}};
    const Json* source = field(row, "장비출처");
    if (source == nullptr || !source->is_string())
        return 4;
    const auto it = priorities.find(source->get_ref<const std::string&>());
    return it == priorities.end() ? 4 : it->second;
}

// Needs `indexes` to hold the position in `rows` of each key. The outcome gives the position,
// whether a row was added and whether the list changed. With "프리셋 2" (2) listed, "현재 장비" (0)
// replaces it in place; a later "프리셋 1" (1) then changes nothing.
MergeOutcome merge_character_result(ResultRows& rows, ResultIndexes& indexes, const ResultRow& row)
{
    CharacterKey key = character_result_key(*row);
    const auto it = indexes.find(key);
    if (it == indexes.end()) {
        const std::size_t position = rows.size();
        indexes.emplace(std::move(key), position);
        rows.push_back(row);
        return {position, true, true};
    }
    const std::size_t position = it->second;
    Json& listed = *rows[position];
    // The comparison is strict, so between equal sources the row that came first stays.
    if (equipment_source_priority(*row) < equipment_source_priority(listed)) {
        // Assigning into the listed map keeps its identity for every holder of the pointer.
        listed = *row;
        return {position, false, true};
    }
    return {position, false, false};
}

// Names come in order of first appearance over all rows, which fixes the column order of
// results_csv.
std::vector<std::string> public_fields(const ResultRows& rows)
{
    std::vector<std::string> names;
    std::set<std::string, std::less<>> seen;
    for (const ResultRow& row : rows) {
        if (!row || !row->is_object())
            continue;
        for (const auto& [name, value] : row->items()) {
            // The insert succeeds only for a name not met before, so a field shared by many rows
            // is listed once.
            if (!is_private(name) && seen.insert(name).second)
                names.push_back(name);
        }
    }
    return names;
}

// Each record has one cell per public field. A null row still gives a record, with empty cells,
// and `text` is called only for values that are present and not null.
std::string results_csv(const ResultRows& rows, const std::function<std::string(const Json&)>& text)
{
    const std::vector<std::string> fields = public_fields(rows);
    std::string out(kelvarn::csv::BOM);
    kelvarn::csv::Writer writer(out);
    writer.record(fields);
    // One buffer serves all rows; every cell is assigned anew for each row, so nothing carries
    // over from the row before.
    std::vector<std::string> cells(fields.size());
    for (const ResultRow& row : rows) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Json* value = nullptr;
            if (row && row->is_object()) {
                const auto found = row->find(fields[i]);
                if (found != row->end())
                    value = &*found;
            }
            cells[i] = value && !value->is_null() ? text(*value) : std::string();
        }
        writer.record(cells);
    }
    return out;
}

// Sorted keys give rows with equal public fields the same signature whatever their field order.
// Only top-level names are tested for "_"; nested ones stay in the text.
std::string result_signature(const Json& row)
{
    Json visible = Json::object();
    if (row.is_object()) {
        for (const auto& [name, value] : row.items()) {
            if (!is_private(name))
                visible[name] = value;
        }
    }
    json::DumpOptions options;
    options.sort_keys = true;
    return json::dumps(visible, options);
}

} // namespace kelvarn::core::profile_display
