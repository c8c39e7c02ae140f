// The result row of a match and its data status text.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/core/hexa_resources/hexa_resources.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation_internal.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"
#include "kelvarn/ui/character_finder_module/evaluation/nested_search.h"
#include "kelvarn/ui/character_finder_module/evaluation/nested_search_internal.h"

namespace kelvarn::ui::character_finder_module::evaluation_detail {

namespace hr = core::hexa_resources;

namespace {

// a when it is not empty, else b unchanged.
Json first_set(Json a, Json b)
{
    return py::truthy(a) ? std::move(a) : std::move(b);
}

std::string first_text(std::string a, std::string b)
{
    return a.empty() ? std::move(b) : std::move(a);
}

// What _first_alias_value and _first_soul_semantic give for the row's soul columns, found in one walk
// over the item instead of one walk per list.
struct SoulValues
{
    // These values index both the result and the static lists in soul_values, so a new entry needs
    // the same place in both; the count must stay last.
    enum Alias
    {
        AmplificationAlias,
        AttackAlias,
        MagicAlias,
        ActivationAlias,
        AliasCount
    };
    // Tied in the same way to the order of the token tests in soul_values.
    enum Tokens
    {
        OptionTokens,
        AmplificationTokens,
        AttackTokens,
        MagicTokens,
        ActivationTokens,
        TokensCount
    };
    // A text stays empty when nothing was found; result_row then falls back to the next source.
    std::array<std::string, AliasCount> alias;
    std::array<std::string, TokensCount> tokens;
};

SoulValues soul_values(const Json& item)
{
    // Built on the first call and shared by all later ones, so they may be read but not changed.
    static const std::array<AliasSet, SoulValues::AliasCount> aliases = {
        AliasSet(SOUL_AMPLIFICATION_ALIASES), AliasSet(SOUL_ATTACK_ALIASES), AliasSet(SOUL_MAGIC_ALIASES),
        AliasSet(SOUL_ACTIVATION_ALIASES)};
    static const std::array<TokenTest, SoulValues::TokensCount> tokens = {
        TokenTest(SOUL_OPTION_TOKENS), TokenTest(SOUL_AMPLIFICATION_TOKENS), TokenTest(SOUL_ATTACK_TOKENS),
        TokenTest(SOUL_MAGIC_TOKENS), TokenTest(SOUL_ACTIVATION_TOKENS)};
    SoulValues found;
    std::array<bool, SoulValues::AliasCount> alias_done{};
    std::array<bool, SoulValues::TokensCount> tokens_done{};
    // Counts the searches still open, 4 alias lists and 5 token tests at the start. At 0 the walk
    // stops without visiting the rest of the item.
    std::size_t left = alias_done.size() + tokens_done.size();
    NestedCursor walk(item, NestedCursor::Track::PathText);
    while (left > 0 && walk.next()) {
        const Json& value = walk.value();
        // A container has no text of its own; the walk goes on and what is found comes from plain
        // values.
        if (value.is_object() || value.is_array())
            continue;
        for (std::size_t i = 0; i < aliases.size(); ++i) {
            // The first hit in walk order is kept. It closes the search even if the cleaned text
            // is empty, so a later value under another alias doesn't replace it.
            if (!alias_done[i] && aliases[i].contains_form(walk.own_key_form())) {
                found.alias[i] = _clean(value);
                alias_done[i] = true;
                --left;
            }
        }
        // Every token test asks for "soul" in the path first; most paths fail it once for all.
        if (walk.key_path_text().find("soul") == std::string_view::npos)
            continue;
        // One value may satisfy several tests, so the loop doesn't stop at the first; an alias hit
        // above doesn't exclude a token hit either.
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (!tokens_done[i] && tokens[i].satisfied(walk.key_path_text())) {
                found.tokens[i] = _clean(value);
                tokens_done[i] = true;
                --left;
            }
        }
    }
    return found;
}

// cand.get(key) with the empty text for a candidate that has none.
Json candidate_value(const Json& cand, std::string_view key)
{
    const Json& value = json::member(cand, key);
    return value.is_null() ? Json("") : value;
}

// Classifies by the wording of the basis. "현재 API 전투력" from combat_stage gives "API 실제값", and a
// preset's basis gives "일반 직업 프리셋 추산". Rewording a basis there changes the status here.
std::string combat_validation(const std::string& basis)
{
    if (basis.empty())
        return "전투력 미조회";
    if (basis.find("예상 전투력") != std::string::npos)
        return "일반 직업 프리셋 추산";
    if (basis.find("API 전투력") != std::string::npos)
        return "API 실제값";
    return "검증 보류";
}

} // namespace

Json Evaluation::result_row()
{
    // Still null when neither the profile stage nor the combat payloads supplied it. If the
    // request fails, a candidate that passed each stage ends as basic_fail, since a row can't be
    // built without it.
    if (!basic) {
        basic = required_json("character/basic", params, "기본정보");
        if (!basic)
            return Json{{"stage", "basic_fail"}, {"data_issue", "결과 기본정보 API 응답 없음"}};
    }
    const Json& b = *basic;
    static const Json no_item = Json::object();
    // Without a matched item an empty object stands in, so the lookups below need no null test. It
    // is static because item is a reference that must outlast this line.
    const Json& item = matched_row && py::truthy(*matched_row) ? *matched_row : no_item;
    const auto field = [&item](std::string_view key) { return _clean(json::member(item, key)); };

    std::string data_status =
        combat_validation(combat_value_basis) + " · " +
        (recovered_sources.empty() ? std::string("필수 데이터 정상")
                                   : "누락 자동 재조회 복구 " + std::to_string(recovered_sources.size()) + "건");
    const bool has_totals = !hexa_totals.is_null();
    // Fragments spent on the HEXA stat are an estimate, so the status says so, and asks for a
    // check when the verdict is merely possible.
    if (has_totals && py::truthy(json::member(cfg, "hexa_include_stat")))
        data_status += hr::hexa_resource_verdict(hexa_totals, cfg) == hr::Verdict::possible
                           ? " · HEXA 조각 추정 일치(확인 필요)"
                           : " · HEXA 스탯 조각 추정 포함";

    const Json& date = json::member(params, "date");
    const Json& slot = json::member(item, "item_equipment_slot");
    const Json& exceptional = json::member(item, "item_exceptional_option");
    const Json& etc = json::member(item, "item_etc_option");
    const Json& icon = json::member(item, "item_icon");

    // The 43 keys are distinct and written once each, in order: appended without a lookup.
    Json row = Json::object();
    // Appending doesn't notice a key that is already there. A new column needs a key of its own,
    // and the reserved number should grow with it.
    Json::object_t& columns = row.get_ref<Json::object_t&>();
    columns.reserve(43);
    const auto put = [&columns](std::string_view key, Json value) { columns.emplace_back(key, std::move(value)); };
    // The payload's value comes first; the candidate's, from the search that found it, fills in
    // when the payload has none.
    put("닉네임", first_set(_clean(json::member(b, "character_name")), name));
    put("월드", first_set(_clean(json::member(b, "world_name")), candidate_value(cand, "world_name")));
    put("레벨", first_set(json::member(b, "character_level"), candidate_value(cand, "level")));
    put("직업", first_set(_clean(json::member(b, "character_class")), candidate_value(cand, "class_name")));
    put("길드", _clean(json::member(b, "character_guild_name")));
    put("_ocid", ocid);
    put("조회기준", py::truthy(date) ? date : Json("현재"));
    put("장비이미지", py::truthy(icon) ? icon : Json(""));
    // The chosen power, which may be a preset's estimate; the next column keeps the API's text
    // beside it.
    put("전투력", combat_output);
    put("API전투력", combat);
    put("전투력기준", combat_value_basis);
    put("데이터상태", std::move(data_status));
    put("스타포스", starforce);
    put("아케인포스", arcane);
    put("어센틱포스", authentic);
    put("유니온", union_level);
    put("아티팩트", artifact_level);
    put("생성일", _clean(json::member(b, "character_date_create")));
    put("해방", _liberation_label(json::member(b, "liberation_quest_clear")));
    put("HEXA", hexa_summary);
    put("HEXA표준재료", hexa_totals);
    put("HEXA기운", has_totals ? hr::hexa_resource_value(hexa_totals, cfg) : Json(""));
    put("HEXA조각", has_totals ? json::member(hexa_totals, "fragments") : Json(""));
    // The range is given when the totals hold a "stat" part. Bounds of 1200 and 1500 read
    // "1,200~1,500".
    put("HEXA조각범위", has_totals && hexa_totals.contains("stat")
                            ? grouped_number(json::member(hexa_totals, "fragment_min")) + "~" +
                                  grouped_number(json::member(hexa_totals, "fragment_max"))
                            : std::string());
    put("장비명", field("item_name"));
    put("장비부위", _clean(py::truthy(slot) ? slot : json::member(item, "item_equipment_part")));
    put("장비스타포스", field("starforce"));
    put("가위횟수", field("cuttable_count"));
    put("업그레이드횟수", field("scroll_upgrade"));
    put("복구가능횟수", field("scroll_resilience_count"));
    put("익셉셔널횟수", _clean(json::member(exceptional, "exceptional_upgrade")));
    // Stays an object even when the item has none, so the column keeps one type.
    put("주문서증가치", etc.is_object() ? etc : Json::object());
    put("소울잠재등급", field("soul_potential_grade"));
    put("소울잠재1", field("soul_potential_option_1"));
    put("소울잠재2", field("soul_potential_option_2"));
    put("소울잠재3", field("soul_potential_option_3"));
    put("소울", field("soul_name"));
    SoulValues soul = soul_values(item);
    using S = SoulValues;
    // The item's own soul_option goes before the token search. The four columns after it prefer
    // the alias hit, which rests on the key itself, to the token hit, which rests on the path.
    // Each found text is moved out once, so soul can't be read again afterwards.
    put("소울옵션", first_text(field("soul_option"), std::move(soul.tokens[S::OptionTokens])));
    put("소울증폭",
        first_text(std::move(soul.alias[S::AmplificationAlias]), std::move(soul.tokens[S::AmplificationTokens])));
    put("소울공격력", first_text(std::move(soul.alias[S::AttackAlias]), std::move(soul.tokens[S::AttackTokens])));
    put("소울마력", first_text(std::move(soul.alias[S::MagicAlias]), std::move(soul.tokens[S::MagicTokens])));
    put("소울활성", first_text(std::move(soul.alias[S::ActivationAlias]), std::move(soul.tokens[S::ActivationTokens])));
    put("장비출처", matched_source);

    // Built by hand and reserved: an object that grows copies its entries, the whole row included.
    Json result = Json::object();
    Json::object_t& fields = result.get_ref<Json::object_t&>();
    fields.reserve(3);
    fields.emplace_back("stage", "match");
    fields.emplace_back("row", std::move(row));
    // Given beside the row as well as in it, so the totals are found in the same place as in the
    // failure results that carry them.
    fields.emplace_back("hexa_totals", hexa_totals);
    return result;
}

} // namespace kelvarn::ui::character_finder_module::evaluation_detail
