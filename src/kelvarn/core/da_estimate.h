#pragma once
// Module kelvarn.core.da_estimate: the Demon Avenger's extra reads and its reference estimate record.
// The program ships no sampled cohorts and no estimate formula, so the record only ever carries the
// reasons why no estimate is given; it never invents a figure. Any thread.

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::da_estimate {

// The endpoint keys read again for a Demon Avenger, in reading order.
inline constexpr std::array<std::string_view, 7> DA_RECHECK{
    "character/item-equipment", "user/union-raider", "character/propensity",      "user/union-artifact",
    "character/hyper-stat",     "character/ability", "character/hexamatrix-stat",
};

inline constexpr std::string_view DA_JOB = "데몬어벤져";
inline constexpr std::string_view EVIDENCE_FILE = "da_estimate_evidence.json";
inline constexpr std::string_view KIND = "experimental_current_only";
inline constexpr std::string_view NOTE =
    "관측 오차는 해당 표본의 기록이며, 보장 범위나 신뢰구간이 아닙니다. 다른 프리셋에는 적용하지 않습니다.";
inline constexpr std::string_view SNAPSHOT_CHANGED_TEXT = "조회 중 입력이 바뀌어 참고 추정을 보류합니다.";
inline constexpr std::string_view EVIDENCE_UNREADABLE_TEXT = "참고 추정 자료를 불러오지 못해 추정을 보류합니다.";
inline constexpr std::string_view NO_SAMPLES_TEXT = "이 전투력 구간은 비교 표본이 없어 추정을 보류합니다.";
inline constexpr std::string_view NO_FORMULA_TEXT = "참고 추정 계산식이 포함되어 있지 않아 추정을 보류합니다.";

// The evidence file at `path` (strict UTF-8 JSON, an object with a "groups" list and an "overall"
// map), or null when it is missing or unreadable. Raises nothing.
std::shared_ptr<const Json> load_evidence(const std::filesystem::path& path);
// load_evidence of PACKAGE_DIR / "core" / EVIDENCE_FILE, read once per process (a failure too).
std::shared_ptr<const Json> evidence();
// Forgets the record so the next call reads the file again (tests).
void _reset_evidence();

// Another job's report comes back unchanged. A Demon Avenger's comes back as a copy with
// "da_reference" added and "status" "estimate_unavailable"; `report` as passed is not changed.
// `data` is the audit's payload set.
Json attach_reference_estimate(const Json& data, Json report);

} // namespace kelvarn::core::da_estimate
