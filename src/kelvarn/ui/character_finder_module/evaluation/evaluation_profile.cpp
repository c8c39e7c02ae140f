// The profile stage: in the verification pass, whether level, job, world and world type still fit
// the search; in every pass the guild, creation year, recent access and liberation conditions.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/search_payloads/search_payloads.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation_internal.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

namespace kelvarn::ui::character_finder_module::evaluation_detail {

namespace {

Json fresh_fail(std::string_view reason)
{
    return Json{{"stage", "fresh_fail"}, {"fresh_reason", reason}};
}

bool special_world(const std::string& world)
{
    // Compared exactly, without the normalising that the world name test uses.
    const auto& special = core::equipment_engine::SPECIAL_WORLDS;
    return std::find(special.begin(), special.end(), world) != special.end();
}

// The level, job, world and world type of the payload against the search; the first that no
// longer fits names the result.
std::optional<std::string_view> identity_change(const Json& basic, const Json& cfg)
{
    const std::optional<std::int64_t> level = _as_int(json::member(basic, "character_level"));
    // An unreadable level counts as changed. Both bounds are inclusive: with 260 to 270, a level
    // of 270 passes and 271 doesn't.
    if (!level || *level < config_int(cfg, "min_level") || *level > config_int(cfg, "max_level"))
        return "레벨 변경";

    const std::string wanted_job = _clean(json::member(cfg, "job"));
    const std::string job = _clean(json::member(basic, "character_class"));
    // A payload without a job can't contradict the search, so the test is skipped; "전체" accepts
    // every job.
    if (!wanted_job.empty() && wanted_job != "전체" && !job.empty() && norm_text(wanted_job) != norm_text(job))
        return "직업 변경";

    const std::string wanted_world = _clean(json::member(cfg, "world_name"));
    const std::string world = _clean(json::member(basic, "world_name"));
    if (!wanted_world.empty() && !world.empty() && norm_text(wanted_world) != norm_text(world))
        return "월드 변경";

    const Json& codes = json::member(cfg, "world_types");
    // A value that is set but isn't a list is a configuration error. Null and an empty list mean
    // no restriction.
    if (py::truthy(codes) && !codes.is_array())
        throw DataError("검색 설정의 world_types 값이 목록이 아닙니다: " + py::str(codes));
    // Just a single code restricts the type. With the code 1 and a world outside SPECIAL_WORLDS,
    // actual is 0 and the type counts as changed.
    if (codes.is_array() && codes.size() == 1 && !world.empty()) {
        const std::int64_t actual = special_world(world) ? 1 : 0;
        if (actual != bound_int(codes[0], "world_types"))
            return "월드 유형 변경";
    }
    return std::nullopt;
}

// The label must match to the letter; for an unknown one profile_matches refuses the candidate
// instead of dropping the condition.
std::optional<std::int64_t> wanted_liberation(const std::string& text)
{
    static constexpr std::array<std::pair<std::string_view, std::int64_t>, 3> wanted_codes = {{
        {"미해방", 0},
        {"제네시스 해방", 1},
        {"데스티니 1차 해방", 2},
    }};
    for (const auto& [label, code] : wanted_codes) {
        if (text == label)
            return code;
    }
    return std::nullopt;
}

// Guild, creation year, recent access and liberation: whether every active one holds.
bool profile_matches(const Json& basic, const Json& cfg)
{
    if (const std::string guild = _clean(json::member(cfg, "guild")); !guild.empty()) {
        if (_norm(json::member(basic, "character_guild_name")) != norm_text(guild))
            return false;
    }

    if (py::truthy(json::member(cfg, "create_year"))) {
        const std::string created = _clean(json::member(basic, "character_date_create"));
        // The year is read from the first four characters, so a text starting with "2021" gives
        // 2021. An empty or unreadable creation date fails an active condition.
        const std::optional<std::int64_t> year =
            created.empty() ? std::nullopt : _as_int(Json(py::cp_slice(created, 0, 4)));
        if (!year || *year != config_int(cfg, "create_year"))
            return false;
    }

    if (const std::string access = _clean(json::member(cfg, "access")); !access.empty() && access != "미적용") {
        const std::optional<bool> flag = _boolish(json::member(basic, "access_flag"));
        // An unreadable flag fails either way. Any active choice other than "최근 7일 접속" asks for a
        // flag that is false.
        if (!flag || *flag != (access == "최근 7일 접속"))
            return false;
    }

    if (const std::string liberation = _clean(json::member(cfg, "liberation"));
        !liberation.empty() && liberation != "미적용") {
        const std::optional<std::int64_t> wanted = wanted_liberation(liberation);
        const std::optional<std::int64_t> actual = _liberation_code(json::member(basic, "liberation_quest_clear"));
        // Presence is tested apart from the value, because 0 is a real code here, that of "미해방".
        if (!wanted || !actual || *wanted != *actual)
            return false;
    }
    return true;
}

} // namespace

Outcome Evaluation::profile_stage()
{
    // With nothing to check, basic stays null and no request is made; a later step fetches it if
    // the evaluation gets that far.
    if (!ctx.needs_basic_filter && !options.verify_identity)
        return std::nullopt;
    const bool verify = options.verify_identity;
    // What counts as complete depends on the pass, so a payload lacking a required member is
    // fetched once more before the candidate fails.
    basic = required_json("character/basic", params, "기본정보", false, [this, verify](const Json& payload) {
        return core::search_payloads::basic_complete(payload, cfg, verify);
    });
    if (!basic)
        return Json{{"stage", "basic_fail"}, {"data_issue", "기본정보 필수 항목 누락·응답 없음"}};
    // Identity comes before the conditions, so a candidate that changed is reported as changed
    // even if its guild or year fails too.
    if (verify) {
        if (const std::optional<std::string_view> reason = identity_change(*basic, cfg))
            return fresh_fail(*reason);
    }
    if (!profile_matches(*basic, cfg))
        return stage_result("basic_fail");
    return std::nullopt;
}

} // namespace kelvarn::ui::character_finder_module::evaluation_detail
