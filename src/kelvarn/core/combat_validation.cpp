/*
 * Reads a stored validation record once, keeps it behind a mutex and turns its rows into Korean
 * display text. A file that cannot be used is replaced by a record without jobs, so the text
 * functions have one shape to deal with. The number and date formatters throw InputError on bad
 * values, and job_evidence_text() catches that line by line, so one bad value costs only its own
 * line. Callers share the cached record through a shared_ptr, which keeps it alive even after a
 * reset.
 */
#include "kelvarn/core/combat_validation.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/decimal.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/paths.h"

namespace kelvarn::core::combat_validation {

namespace {

constexpr std::string_view UNREADABLE = "—";

std::mutex evidence_mutex;
std::shared_ptr<const Json> evidence_record; // guarded by evidence_mutex

// The empty "jobs" map makes each job lookup miss, so job_evidence_text() answers NO_JOB_TEXT.
Json fallback_record()
{
    return Json{{"jobs", Json::object()}, {"scope", FALLBACK_SCOPE}};
}

std::optional<Decimal> decimal_of(const Json& value)
{
    // Unsigned values are fetched as such because one above the int64_t maximum would not survive
    // the signed conversion.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? Decimal(value.get<std::uint64_t>()) : Decimal(value.get<std::int64_t>());
    if (value.is_number_float())
        return Decimal::parse(json::float_repr(value.get<double>())); // the stored text, not the binary value
    if (value.is_string())
        return Decimal::parse(value.get_ref<const std::string&>());
    return std::nullopt;
}

// A missing minimum means there is no range. A missing maximum beside a present minimum is a
// broken row instead and makes signed_six_decimals() throw.
std::string percent_range(const Json& min, const Json& max)
{
    if (min.is_null())
        return std::string(NO_RANGE_TEXT);
    return signed_six_decimals(min) + "% ~ " + signed_six_decimals(max) + "%";
}

// Counts as the record stores them; an absent count reads 0.
std::string count_text(const Json& value)
{
    return value.is_null() ? std::string("0") : py::str(value);
}

// The line's value, or "—" when the record holds something that cannot be read.
template <typename F> std::string or_unreadable(F&& text)
{
    // The text arrives as a callable so that its evaluation happens inside this try; a finished
    // string would have thrown in the caller already.
    try {
        return text();
    } catch (const std::exception&) {
        return std::string(UNREADABLE);
    }
}

std::string korea_day(const Json& value)
{
    // A value that is not text leaves the pointer null and so shares the error below with text
    // that does not parse.
    const std::string* text = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
    const auto parsed = text ? py::fromisoformat(*text) : std::nullopt;
    if (!parsed)
        throw InputError("관측 시각이 ISO 8601 형식이 아닙니다: " + py::str(value));
    using namespace std::chrono;
    // The Korean offset is added before the cut into days: 2026-01-01T15:30Z is 00:30 on the next
    // day in Korea and gives 2026-01-02.
    const std::int64_t korea_us =
        parsed->epoch_microseconds(0) + duration_cast<microseconds>(clock::KST_OFFSET).count();
    const std::int64_t day_us = duration_cast<microseconds>(days(1)).count();
    std::int64_t whole_days = korea_us / day_us;
    // Integer division rounds towards zero, which is a day too late before 1970. For -1
    // microsecond the quotient is 0 and the remainder negative, so the day becomes -1, 1969-12-31.
    if (korea_us % day_us < 0)
        --whole_days;
    return equipment_engine::iso_date(year_month_day(sys_days(days(whole_days))));
}

} // namespace

Json load_evidence(const std::filesystem::path& path)
{
    try {
        Json record = json::loads_strict(atomic_file::read_bytes(path));
        const Json& schema = json::member(record, "schema");
        // A record of the wrong shape drops out of the try without returning and gets the same
        // fallback as a file that failed to load.
        if (record.is_object() && schema.is_string() && schema.get_ref<const std::string&>() == EVIDENCE_SCHEMA &&
            json::member(record, "jobs").is_object())
            return record;
    } catch (const std::exception&) {
    }
    return fallback_record();
}

std::shared_ptr<const Json> evidence()
{
    // The lock is held while the file is read, so threads that arrive together on first use wait
    // for one load.
    std::lock_guard guard(evidence_mutex);
    if (!evidence_record)
        evidence_record = std::make_shared<const Json>(load_evidence(paths::DATA_DIR() / EVIDENCE_FILE));
    return evidence_record;
}

void _reset_evidence()
{
    std::lock_guard guard(evidence_mutex);
    evidence_record.reset();
}

std::string signed_six_decimals(const Json& value)
{
    std::optional<Decimal> number = decimal_of(value);
    std::string text;
    if (number && number->is_finite()) {
        try {
            // Ties go to the even digit: 0.0000025 becomes 0.000002 and 0.0000035 becomes
            // 0.000004.
            const Decimal rounded = number->quantize(Decimal(std::string_view("0.000001")), Rounding::HalfEven);
            text = rounded.str();
            // The sign is asked of the number and not found by comparing with zero: -0.0000001
            // rounds to a negative zero, which keeps its minus and must not get a plus as well.
            if (!rounded.is_negative())
                text.insert(0, "+");
        } catch (const DecimalError&) {
            text.clear(); // more digits than a percentage can carry
        }
    }
    // Empty text marks failure, since a number that was read has digits. Wrong types, unparsable
    // text, non-finite values and failed rounding all meet here.
    if (text.empty())
        throw InputError("검증 기록의 오차 값을 읽을 수 없습니다: " + py::str(value));
    return text;
}

std::string error_range(const Json& row)
{
    if (!row.is_object() || row.empty())
        return std::string(NO_RANGE_TEXT);
    return percent_range(json::member(row, "min_error_percent"), json::member(row, "max_error_percent"));
}

std::string observation_dates(const Json& row)
{
    std::vector<std::string> dates;
    for (const char* key : {"observed_from", "observed_to"}) {
        const Json& value = json::member(row, key);
        // An absent or empty time is skipped, so a row with only one of the two times shows that
        // single day.
        if (py::truthy(value))
            dates.push_back(korea_day(value));
    }
    if (dates.empty())
        return std::string(UNREADABLE);
    // The size test must come first, as dates[1] exists only with two entries. The comparison is
    // between days, so two times on one Korean day print once.
    if (dates.size() == 1 || dates[0] == dates[1])
        return dates[0];
    return dates[0] + " ~ " + dates[1];
}

std::string job_evidence_text(std::optional<std::string_view> job)
{
    if (!job)
        return std::string(NO_JOB_TEXT);
    // The local shared_ptr keeps the record alive for found and row, which point into it, even if
    // another thread resets the cache meanwhile.
    const std::shared_ptr<const Json> record = evidence();
    const Json* found = json::find_member(json::member(*record, "jobs"), *job);
    if (!found || !found->is_object() || found->empty())
        return std::string(NO_JOB_TEXT);
    const Json& row = *found;
    auto field = [&row](std::string_view key) -> const Json& { return json::member(row, key); };

    std::string text = std::string(*job) + " 저장 검증 · " + count_text(field("count")) + "명 · 정수 일치 " +
                       count_text(field("matched")) + " / 차이 " + count_text(field("mismatch")) + " / 보류 " +
                       count_text(field("unavailable"));
    text += "\n기본 계산 관측 오차 · " + or_unreadable([&] { return error_range(row); });
    if (py::truthy(field("observed_from")))
        text += "\n관측일 (한국시간) · " + or_unreadable([&] { return observation_dates(row); });
    if (py::truthy(field("source_warning_count")))
        text += "\n입력 시점 주의 " + py::str(field("source_warning_count")) + "명 포함";
    // Without estimates the whole block is left out, heading included.
    const Json& estimates = field("reference_estimates");
    if (estimates.is_object() && !estimates.empty()) {
        const Json& date = json::member(estimates, "date");
        text += "\n공식 산식 미확정 · 별도 참고 추정 " + count_text(json::member(estimates, "count")) + "명 (" +
                (date.is_null() ? std::string(UNREADABLE) : py::str(date)) + ")";
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> VARIANTS{{
            {"label_only", "기본 추정"},
            {"source_fixes", "HP 출처 가설"},
        }};
        // The lines follow this array and not the record's order. A variant the record lacks has
        // no minimum and prints NO_RANGE_TEXT.
        for (const auto& [key, label] : VARIANTS) {
            const Json& variant = json::member(json::member(estimates, "variants"), key);
            text +=
                "\n" + std::string(label) + " 관측 오차 · " + or_unreadable([&] {
                    return percent_range(json::member(variant, "min_percent"), json::member(variant, "max_percent"));
                });
        }
    }
    // Only the exact text "excluded" selects the first line; an absent or different value gets the
    // second.
    const Json& preset = field("preset_search");
    if (preset.is_string() && preset.get_ref<const std::string&>() == "excluded")
        text += "\n다른 프리셋의 예상 전투력 검색 제외 · 현재 API 전투력 검색 지원";
    else
        text += "\n프리셋 예상 검색: 이번 조회의 정수 일치 및 입력 검증 통과 시 사용";
    return text;
}

} // namespace kelvarn::core::combat_validation
