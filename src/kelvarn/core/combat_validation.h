#pragma once
// Module kelvarn.core.combat_validation: the shipped per-job validation record of the combat-power
// recomputation ("combat_validation_evidence.json" in the data folder) and the texts the audit and
// evidence dialogs show from it. Any thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::core::combat_validation {

inline constexpr std::string_view EVIDENCE_FILE = "combat_validation_evidence.json";
inline constexpr std::string_view EVIDENCE_SCHEMA = "kelvarn-combat-evidence-v1";
inline constexpr std::string_view FALLBACK_SCOPE =
    "검증 기록을 불러오지 못했습니다. 검색은 API 전투력으로 계속 사용할 수 있습니다.";
inline constexpr std::string_view NO_RANGE_TEXT = "계산 보류 / 표본 없음";
inline constexpr std::string_view NO_JOB_TEXT = "직업별 검증 기록 없음";

// The record of `path`, or the fallback {"jobs": {}, "scope": FALLBACK_SCOPE} when the file is
// missing or unreadable, is not strict UTF-8 JSON (a BOM included), is no object, or lacks the
// schema tag or a map of jobs. Raises nothing.
Json load_evidence(const std::filesystem::path& path);
// load_evidence of the data folder's file, read once per process; the fallback too is kept.
std::shared_ptr<const Json> evidence();
// Forgets the record so the next call reads the file again (tests).
void _reset_evidence();

// A decimal number with its sign always written and exactly six decimals, rounded half to even
// ("+0.000002", "-0.000000"). Takes a JSON number or numeric text, never going through binary
// floating point beyond the stored value's own text. Throws InputError for anything else.
std::string signed_six_decimals(const Json& value);

// min + "% ~ " + max + "%" of a job row's base error range, or NO_RANGE_TEXT when the row is empty
// or has no minimum. Throws InputError for a value that is no decimal number.
std::string error_range(const Json& row);

// The Korea-time calendar days of the row's first and last observation: "—", one day, or
// "first ~ last". A time without zone is UTC. Throws InputError for a time that is not ISO 8601.
std::string observation_dates(const Json& row);

// The lines the evidence dialog shows for one job, or NO_JOB_TEXT when the record has no row for it
// (no job included). Raises nothing: a value that cannot be read writes "—" on its line.
std::string job_evidence_text(std::optional<std::string_view> job);

} // namespace kelvarn::core::combat_validation
