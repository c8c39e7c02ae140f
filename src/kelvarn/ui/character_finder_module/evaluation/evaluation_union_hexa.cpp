// The union stage (union and artifact levels) and the HEXA stage (core levels and the Sol Erda and
// fragment estimate).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/core/hexa_resources/hexa_resources.h"
#include "kelvarn/core/search_payloads/search_payloads.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation_internal.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

namespace kelvarn::ui::character_finder_module::evaluation_detail {

namespace hr = core::hexa_resources;

namespace {

// Checks union levels and HEXA cores against the configured filters. Each stage clears its own
// result members first, so nothing stays from an earlier run, and returns at once if its filter is
// off. Otherwise it requests a payload that must pass a completeness test before anything is
// compared. The HEXA stage matches core levels first and goes on to the resource estimate only if
// that is switched on too. A result of std::nullopt means passed or switched off; a Json result
// describes the failure.
struct UnionRow
{
    std::string_view payload_key;
    std::string_view low_key;
    std::string_view high_key;
};

// union_stage passes row 0 with the union level and row 1 with the artifact level, so the order
// here must stay in step with it.
constexpr std::array<UnionRow, 2> union_rows = {{
    {"union_level", "union_level_min", "union_level_max"},
    {"union_artifact_level", "artifact_level_min", "artifact_level_max"},
}};

bool bounded(const Json& cfg, const UnionRow& row)
{
    // One bound on either side is enough to make the level a required value.
    return !json::member(cfg, row.low_key).is_null() || !json::member(cfg, row.high_key).is_null();
}

// Inclusive bounds; no bound: passes whatever the value; a bound and no readable value: fails.
bool level_in_bounds(const Json& value, const Json& cfg, const UnionRow& row)
{
    const Json& low = json::member(cfg, row.low_key);
    const Json& high = json::member(cfg, row.high_key);
    if (low.is_null() && high.is_null())
        return true;
    const std::optional<std::int64_t> actual = _as_int(value);
    if (!actual)
        return false;
    // The comparisons are strict, so a level equal to a bound passes. bound_int drops the fraction
    // of a bound, so a low bound of 1320.9 lets a level of 1320 through.
    if (!low.is_null() && *actual < bound_int(low, row.low_key))
        return false;
    if (!high.is_null() && *actual > bound_int(high, row.high_key))
        return false;
    return true;
}

// "강화량 · 솔 에르다 N / 조각 N개 (가능 범위 N[~N]) · basis"
std::string resource_text(const Json& totals, const Json& cfg)
{
    const Json& fragments = json::member(totals, "fragments");
    // The "stat" key decides whether the span is a real range, shown as minimum~maximum; without
    // it the single fragment count is repeated as the span.
    std::string span = totals.contains("stat") ? grouped_number(json::member(totals, "fragment_min")) + "~" +
                                                     grouped_number(json::member(totals, "fragment_max"))
                                               : grouped_number(fragments);
    // A basis that is not a string goes through py::str, because get<std::string>() works only on
    // a string.
    const Json& basis = json::member(totals, "basis");
    return "강화량 · 솔 에르다 " + grouped_number(hr::hexa_resource_value(totals, cfg)) + " / 조각 " +
           grouped_number(fragments) + "개 (가능 범위 " + span + ") · " +
           (basis.is_string() ? basis.get<std::string>() : py::str(basis));
}

} // namespace

Outcome Evaluation::union_stage()
{
    // These empty texts remain when the filter is off or no acceptable payload arrives.
    union_level = "";
    artifact_level = "";
    if (!py::truthy(json::member(cfg, "use_union_filter")))
        return std::nullopt;
    // Only bounded levels must be readable: with just "union_level_min" set, a payload without an
    // artifact level is accepted. The reading is the same _as_int that level_in_bounds uses, so a
    // payload accepted here does not fail there for want of a number.
    const auto valid_union = [this](const Json& payload) {
        for (const UnionRow& row : union_rows) {
            if (bounded(cfg, row) && !_as_int(json::member(payload, row.payload_key)))
                return false;
        }
        return true;
    };
    const Payload payload = required_json("user/union", params, "유니온·아티팩트", false, valid_union);
    if (!payload)
        return Json{{"stage", "union_fail"}, {"data_issue", "유니온·아티팩트 필수 항목 누락·응답 없음"}};
    // Both levels are stored before the comparison, so they are also available when the stage
    // fails.
    union_level = json::member(*payload, "union_level");
    artifact_level = json::member(*payload, "union_artifact_level");
    if (!level_in_bounds(union_level, cfg, union_rows[0]) || !level_in_bounds(artifact_level, cfg, union_rows[1]))
        return stage_result("union_fail");
    return std::nullopt;
}

Outcome Evaluation::hexa_stage()
{
    hexa_summary.clear();
    hexa_totals = nullptr;
    if (!py::truthy(json::member(cfg, "use_hexa_filter")))
        return std::nullopt;
    const Payload cores = required_json("character/hexamatrix", params, "HEXA 코어", false, [](const Json& payload) {
        return core::search_payloads::hexa_complete(payload);
    });
    if (!cores)
        return Json{{"stage", "hexa_fail"},
                    {"data_issue", "HEXA 코어 필수 항목 누락·응답 없음"},
                    {"hexa_issue", "조회 기준의 HEXA 코어 정보가 없습니다. 필수 항목 누락 또는 응답 없음."}};
    auto [levels_ok, level_summary] =
        core::hexa_catalog::hexa_levels_match(*cores, json::member(cfg, "hexa_conditions"));
    // The level summary is kept before the result is tested, so a level mismatch still leaves it
    // behind.
    hexa_summary = std::move(level_summary);
    if (!levels_ok)
        return stage_result("hexa_fail");
    // Without the resource filter the stage passes on core levels alone, and hexa_totals stays
    // null.
    if (!py::truthy(json::member(cfg, "use_hexa_resource_filter")))
        return std::nullopt;

    Payload stat_cores;
    // The stat cores cost a second request, made only when they are to be counted; once asked for,
    // their absence fails the stage and is not treated as zero.
    if (py::truthy(json::member(cfg, "hexa_include_stat"))) {
        stat_cores = required_json("character/hexamatrix-stat", params, "HEXA 스탯", false, [](const Json& payload) {
            return core::search_payloads::hexa_stat_complete(payload);
        });
        if (!stat_cores)
            return Json{{"stage", "hexa_fail"},
                        {"hexa_issue", "조회 기준의 HEXA 스탯 정보가 없습니다."},
                        {"data_issue", "HEXA 스탯 필수 항목 누락·응답 없음"}};
    }
    // A null payload tells hexa_resources that no stat cores are included. It is static, so it is
    // built once.
    static const Json no_stat_payload;
    std::vector<std::string> issues;
    hexa_totals = hr::hexa_resources(*cores, true, stat_cores ? *stat_cores : no_stat_payload, &issues);
    // Null totals mean the estimate could not be made. Only the first recorded issue is reported,
    // and without one there is no reason to show, so the stage throws.
    if (hexa_totals.is_null()) {
        if (issues.empty())
            throw DataError("HEXA 재료를 계산할 수 없습니다.");
        return Json{{"stage", "hexa_fail"}, {"hexa_issue", issues.front()}};
    }
    // A mismatch fails but hands the totals on with the result. A possible match passes with a
    // note in the summary that it needs confirming, and any other verdict passes without one.
    const hr::Verdict verdict = hr::hexa_resource_verdict(hexa_totals, cfg);
    if (verdict == hr::Verdict::mismatch)
        return Json{{"stage", "hexa_fail"}, {"hexa_totals", hexa_totals}, {"hexa_out_of_range", true}};
    std::string text = resource_text(hexa_totals, cfg);
    if (verdict == hr::Verdict::possible)
        text += " · 추정 일치(확인 필요)";
    // The resource text follows the level summary after " / "; an empty summary is replaced, so
    // the text never starts with a separator.
    hexa_summary = hexa_summary.empty() ? std::move(text) : hexa_summary + " / " + text;
    return std::nullopt;
}

} // namespace kelvarn::ui::character_finder_module::evaluation_detail
