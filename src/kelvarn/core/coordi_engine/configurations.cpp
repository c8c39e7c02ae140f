/*
 * Turns a character's cash item and beauty payloads into up to eight labelled outfit
 * configurations. plan_outfit_configurations first decides which looks exist, collects their name
 * keys and beauty facts and marks the current one; write_configuration then turns one planned look
 * into records, and build_outfit_configurations runs both. The plan points into the cash payload
 * and CONFIGURATION_TABLE instead of copying lists, so the payload has to stay alive and unchanged
 * while the plan is used. choose_current_cash_items takes its own path through cash_equipment and
 * needs no plan.
 */
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/cash_equipment.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/coordi_engine/coordi_engine_internal.h"

namespace kelvarn::core::coordi_engine {

// Row order is the order of the configurations. Preset 0 marks a base look, and the group is
// compared as text with "additional", so its spelling matters.
const std::array<ConfigurationRow, 8> CONFIGURATION_TABLE = {{
    {"기본", "cash_item_equipment_base", "primary", 0},
    {"프리셋 1", "cash_item_equipment_preset_1", "primary", 1},
    {"프리셋 2", "cash_item_equipment_preset_2", "primary", 2},
    {"프리셋 3", "cash_item_equipment_preset_3", "primary", 3},
    {"추가 기본", "additional_cash_item_equipment_base", "additional", 0},
    {"추가 프리셋 1", "additional_cash_item_equipment_preset_1", "additional", 1},
    {"추가 프리셋 2", "additional_cash_item_equipment_preset_2", "additional", 2},
    {"추가 프리셋 3", "additional_cash_item_equipment_preset_3", "additional", 3},
}};

namespace {

constexpr std::string_view CURRENT_SUFFIX = " · 사용중";
constexpr std::string_view ITEM_LIST_SHAPE = "치장 장비 목록의 형식이 올바르지 않습니다.";
constexpr std::string_view BEAUTY_SHAPE = "헤어·성형·피부 정보의 형식이 올바르지 않습니다.";

const Json& empty_map()
{
    // Static, because payload_or_empty hands out a reference to it.
    static const Json empty = Json::object();
    return empty;
}

const Json& empty_list()
{
    // Static, because a look in the plan may point at it after planning ends.
    static const Json empty = Json::array();
    return empty;
}

// A missing or empty payload reads as an empty map; anything else is taken as it is.
const Json& payload_or_empty(const Json& payload)
{
    return py::truthy(payload) ? payload : empty_map();
}

// The flag is on when its text form is "1": the text "1" or the integer 1.
bool flag_on(const Json& flag)
{
    return !flag.is_null() && py::str(flag) == "1";
}

// "preset_no" as an integer; anything unreadable counts as no preset.
std::int64_t active_preset(const Json& value)
{
    if (!py::truthy(value))
        return 0;
    // Any integer passes here; plan_outfit_configurations tests the range 1 to 3.
    return py::to_int(value).value_or(0);
}

} // namespace

Json _make_cash_items(const Json& raw, std::string_view source_label, std::string_view look_group)
{
    Json records = Json::array();
    // A missing or empty list gives no records; any other value that is no array, or a member that
    // is no object, throws for the whole list.
    if (!py::truthy(raw))
        return records;
    if (!raw.is_array())
        throw DataError(std::string(ITEM_LIST_SHAPE));
    // Three extra places for the beauty records that write_configuration appends.
    records.get_ref<Json::array_t&>().reserve(raw.size() + 3);
    for (const Json& item : raw) {
        if (!item.is_object())
            throw DataError(std::string(ITEM_LIST_SHAPE));
        std::string name = clean_text(json::member(item, "cash_item_name"));
        // An item without a name is dropped silently; it is no error.
        if (name.empty())
            continue;
        Json record = Json::object();
        record.get_ref<Json::object_t&>().reserve(9);
        record["name"] = name;
        record["part"] = clean_text(json::member(item, "cash_item_equipment_part"));
        record["slot"] = clean_text(json::member(item, "cash_item_equipment_slot"));
        record["icon"] = clean_text(json::member(item, "cash_item_icon"));
        record["kind"] = "cash";
        record["source"] = source_label;
        record["look_group"] = look_group;
        // Moves name, so it has to follow the copy into the name field.
        record["aliases"] = Json::array({std::move(name)});
        record["freestyle"] = flag_on(json::member(item, "freestyle_flag"));
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<BeautyFacts> beauty_facts(const Json& obj, std::string_view kind, bool additional)
{
    if (!py::truthy(obj))
        return std::nullopt;
    // Skin is the default: a kind other than hair or face is read as skin.
    std::string_view name_field = "skin_name";
    std::string_view part = "피부";
    if (kind == "hair") {
        name_field = "hair_name";
        part = "헤어";
    } else if (kind == "face") {
        name_field = "face_name";
        part = "성형";
    }
    // A plain text is the name itself; it carries no colour and no flag.
    const bool plain = obj.is_string();
    if (!plain && !obj.is_object())
        throw DataError(std::string(BEAUTY_SHAPE));
    BeautyFacts facts;
    facts.raw = plain ? clean_text(obj) : clean_text(json::member(obj, name_field));
    // No name means no facts, whatever colour or flag is given.
    if (facts.raw.empty())
        return std::nullopt;
    const std::string colour = plain ? std::string() : clean_text(json::member(obj, "base_color"));
    // Base colour 검은색 with the name 안젤로 헤어 gives 검은색 안젤로 헤어; a name that already begins with the
    // colour leaves coloured empty.
    if (!colour.empty() && !facts.raw.starts_with(colour))
        facts.coloured = colour + " " + facts.raw;
    facts.kind = kind;
    facts.part = part;
    facts.additional = additional;
    facts.freestyle = !plain && flag_on(json::member(obj, "freestyle_flag"));
    return facts;
}

Json beauty_json(const BeautyFacts& facts)
{
    Json aliases = Json::array({facts.raw});
    if (!facts.coloured.empty() && facts.coloured != facts.raw)
        aliases.push_back(facts.coloured);

    Json record = Json::object();
    record.get_ref<Json::object_t&>().reserve(10);
    // Just hair is shown under its colour form; a face or skin keeps the raw name and carries the
    // colour form as an alias.
    record["name"] = (facts.kind == "hair" && !facts.coloured.empty()) ? facts.coloured : facts.raw;
    record["part"] = facts.part;
    record["slot"] = facts.part;
    record["icon"] = "";
    record["kind"] = "beauty";
    record["beauty_kind"] = facts.kind;
    record["source"] = facts.additional ? "추가 외형" : "기본 외형";
    record["look_group"] = facts.additional ? "additional" : "primary";
    record["aliases"] = std::move(aliases);
    record["freestyle"] = facts.freestyle;
    return record;
}

Json _beauty_record(const Json& obj, std::string_view kind, bool additional)
{
    const std::optional<BeautyFacts> facts = beauty_facts(obj, kind, additional);
    // A look part without a name gives null, not an empty object.
    return facts ? beauty_json(*facts) : Json();
}

std::vector<BeautyFacts> look_beauty(const Json& payload, bool additional)
{
    const Json& data = payload_or_empty(payload);
    const std::string prefix = additional ? "additional_" : "";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> KINDS = {{
        {"character_hair", "hair"},
        {"character_face", "face"},
        {"character_skin", "skin"},
    }};
    std::vector<BeautyFacts> found;
    // Hair, face, skin is the order of the result; a kind without a name leaves no gap.
    for (const auto& [key, kind] : KINDS)
        if (std::optional<BeautyFacts> facts =
                beauty_facts(json::member(data, prefix + std::string(key)), kind, additional))
            found.push_back(std::move(*facts));
    return found;
}

Json choose_beauty_items(const Json& payload, bool additional)
{
    Json records = Json::array();
    for (const BeautyFacts& facts : look_beauty(payload, additional))
        records.push_back(beauty_json(facts));
    return records;
}

OutfitPlan plan_outfit_configurations(const Json& cash_json, const Json& beauty_json, std::string_view job)
{
    const Json& cash = payload_or_empty(cash_json);
    const Json& beauty = payload_or_empty(beauty_json);
    const std::int64_t active = active_preset(json::member(cash, "preset_no"));
    const bool additional_worn = clean_text(json::member(cash, "character_look_mode")) == "1";
    const bool active_is_preset = active >= 1 && active <= 3;
    const bool share_on = flag_on(json::member(cash, "world_share_master_label_activate_flag"));

    OutfitPlan plan;
    plan.beauty_primary = look_beauty(beauty, false);
    plan.beauty_additional = look_beauty(beauty, true);
    // The keys of a beauty record are those of its aliases: the raw name, then the colour form.
    const auto keys_of = [](const std::vector<BeautyFacts>& found, std::vector<RecordKeys>& keys) {
        for (const BeautyFacts& facts : found) {
            // One entry for each fact, in step with the beauty list, so an index means the same
            // record in both.
            RecordKeys& record = keys.emplace_back();
            record.add(text_key(facts.raw));
            if (!facts.coloured.empty() && facts.coloured != facts.raw)
                record.add(text_key(facts.coloured));
        }
    };
    keys_of(plan.beauty_primary, plan.beauty_keys_primary);
    keys_of(plan.beauty_additional, plan.beauty_keys_additional);

    plan.looks.reserve(CONFIGURATION_TABLE.size());
    for (const ConfigurationRow& row : CONFIGURATION_TABLE) {
        const bool additional = row.group == "additional";
        LookPlan look;
        look.row = &row;
        // Lists are read in place; only a base look with the master label on needs a list of its own.
        // With the label off, base_cash_items gives the look's own base list, or nothing for a
        // missing or empty one.
        look.raw = &json::member(cash, row.key);
        if (row.preset != 0) {
            // An empty preset is left out even when there is beauty to show; a base look without
            // cash items stays as long as its beauty has keys.
            if (!py::truthy(*look.raw))
                continue;
        } else if (share_on) {
            look.base = cash_equipment::base_cash_items(cash, additional, job);
            look.uses_base = true;
        } else if (!look.raw->is_array()) {
            // A base field of another shape counts as empty here, while a preset that holds a
            // non-empty value other than a list throws below.
            look.raw = &empty_list();
        }
        const Json& items = look.items();
        if (py::truthy(items)) {
            if (!items.is_array())
                throw DataError(std::string(ITEM_LIST_SHAPE));
            look.cash_keys.reserve(items.size());
            for (const Json& item : items) {
                if (!item.is_object())
                    throw DataError(std::string(ITEM_LIST_SHAPE));
                // Items without a name key are skipped, so a position in cash_keys can differ from
                // the position in items.
                if (std::optional<std::string> key = name_key(json::member(item, "cash_item_name"))) {
                    RecordKeys& keys = look.cash_keys.emplace_back();
                    keys.cash = true;
                    keys.add(std::move(*key));
                }
            }
        }
        if (look.cash_keys.empty() && plan.beauty_keys(look).empty())
            continue;
        // Active preset 2 with look mode 1 marks 추가 프리셋 2; an active number outside 1 to 3, such
        // as 0 or 7, marks the base look of the worn group. If the active preset was skipped
        // above, no look is current.
        look.is_current =
            additional == additional_worn && (active == row.preset || (!active_is_preset && row.preset == 0));
        plan.looks.push_back(std::move(look));
    }
    return plan;
}

Json write_configuration(const OutfitPlan& plan, const LookPlan& look)
{
    // The plan must be the one the look came from: the beauty records are taken from its lists by
    // group.
    const ConfigurationRow& row = *look.row;
    Json records = _make_cash_items(look.items(), row.label, row.group);
    for (const BeautyFacts& facts : row.group == "additional" ? plan.beauty_additional : plan.beauty_primary)
        records.push_back(beauty_json(facts));

    Json configuration = Json::object();
    configuration.get_ref<Json::object_t&>().reserve(6);
    configuration["label"] =
        look.is_current ? std::string(row.label) + std::string(CURRENT_SUFFIX) : std::string(row.label);
    // Stays without the suffix, so it is the same whether or not the look is current.
    configuration["base_label"] = row.label;
    configuration["group"] = row.group;
    configuration["preset"] = row.preset;
    configuration["items"] = std::move(records);
    configuration["is_current"] = look.is_current;
    return configuration;
}

Json build_outfit_configurations(const Json& cash_json, const Json& beauty_json, std::string_view job)
{
    const OutfitPlan plan = plan_outfit_configurations(cash_json, beauty_json, job);
    Json configurations = Json::array();
    for (const LookPlan& look : plan.looks)
        configurations.push_back(write_configuration(plan, look));
    return configurations;
}

// cash_equipment picks the items; the look mode read here decides just the look_group written on
// them. Beauty records are not included.
Json choose_current_cash_items(const Json& cash_json, std::string_view job)
{
    const Json& data = payload_or_empty(cash_json);
    const Json items = cash_equipment::current_cash_items(data, job).items;
    const Json& mode = json::member(data, "character_look_mode");
    const bool additional = !mode.is_null() && py::str(mode) == "1";
    return _make_cash_items(items, "현재 적용", additional ? "additional" : "primary");
}

} // namespace kelvarn::core::coordi_engine
