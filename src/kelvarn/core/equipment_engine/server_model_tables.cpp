/*
 * Fills the table that turns each kind of failure into thresholds, waits and owner-facing Korean
 * sentences, so a kind's behaviour is changed here as data. The three server-failure kinds share
 * their numbers (10 failures in a row, from more than one request, a probe after the wait, a 900 s
 * limit) and differ in `per_path` and their texts. A client's note_wait logs `met` with its "{}"
 * replaced by the seconds left, rounded up (9.2 s reads as 10), and logs `over` unchanged, so a
 * "{}" put there would show literally. Schedules and texts are views that own nothing, so what
 * they point to must outlive the table.
 */
#include "kelvarn/core/equipment_engine/server_model.h"

namespace kelvarn::core::equipment_engine {

namespace {
// An infinite limit lets a kind opt out of ending the search without a flag or a special number:
// no finite run length exceeds it, whereas 901 s would exceed the 900 s the other kinds carry. A
// zero here would mean the opposite, a limit any run passes at once.
constexpr double NEVER = std::numeric_limits<double>::infinity();
} // namespace

// In WaitKind's order. A 429 run waits at every refusal and never ends a search: the key's limit
// always lets some requests through. The others are a server failing as a whole.
const std::array<FaultRule, WAIT_KIND_COUNT> FAULT_RULES = {{
    {
        .kind = WaitKind::rate_limit,
        .per_path = false,
        .storm = 1,
        .spread = false,
        .schedule = COOLDOWN_SCHEDULE,
        .quiet = FAULT_RUN_GAP,
        .probes = false,
        .limit = NEVER,
        .ending = "",
        .subject = "",
        .resumes = "",
        .recovered = "API 제한 해제 확인. 검색을 자동 재개합니다.",
        .met = "진행 중인 API 호출량 제한(429) 대기로 {}초 후 요청을 보냅니다.",
        .over = "API 호출량 제한(429) 대기가 끝나 요청을 다시 보냅니다.",
        .countdown = "API 제한 대기 중 · 남은 ",
    },
    {
        .kind = WaitKind::server_errors,
        .per_path = true,
        .storm = SERVER_ERROR_STORM,
        .spread = true,
        .schedule = COOLDOWN_SCHEDULE,
        .quiet = FAULT_RUN_GAP,
        .probes = true,
        .limit = MAX_RETRY_AFTER_SECONDS,
        .ending = "서버 오류가 계속됩니다. 서버가 오래 오류만 응답해 검색을 멈췄습니다.",
        .subject = "서버 오류({})가",
        .resumes = "서버가 회복되면 자동으로 재개합니다.",
        .recovered = "서버 응답 회복 확인. 검색을 자동 재개합니다.",
        .met = "서버 오류로 일시 정지 중이라 {}초 후 요청을 보냅니다.",
        .over = "서버 오류 일시 정지가 끝나 요청을 다시 보냅니다.",
        .countdown = "서버 오류 일시 정지 중 · 남은 ",
    },
    {
        .kind = WaitKind::unreachable,
        .per_path = false,
        .storm = SERVER_ERROR_STORM,
        .spread = true,
        .schedule = COOLDOWN_SCHEDULE,
        .quiet = FAULT_RUN_GAP,
        .probes = true,
        .limit = MAX_RETRY_AFTER_SECONDS,
        .ending = "서버에 연결할 수 없습니다. 서버가 오래 응답하지 않아 검색을 멈췄습니다.",
        .subject = "서버에 연결할 수 없는 요청이",
        .resumes = "서버가 응답하면 자동으로 재개합니다.",
        .recovered = "서버 연결 회복 확인. 검색을 자동 재개합니다.",
        .met = "서버에 연결할 수 없어 일시 정지 중이라 {}초 후 요청을 보냅니다.",
        .over = "서버 연결 불가 일시 정지가 끝나 요청을 다시 보냅니다.",
        .countdown = "서버에 연결할 수 없습니다 · 남은 ",
    },
    {
        .kind = WaitKind::unreadable,
        .per_path = true,
        .storm = SERVER_ERROR_STORM,
        .spread = true,
        .schedule = COOLDOWN_SCHEDULE,
        .quiet = FAULT_RUN_GAP,
        .probes = true,
        .limit = MAX_RETRY_AFTER_SECONDS,
        .ending = "서버 응답을 읽을 수 없습니다. 서버가 오래 읽을 수 없는 응답만 보내 검색을 멈췄습니다.",
        .subject = "읽을 수 없는 서버 응답이",
        .resumes = "서버가 회복되면 자동으로 재개합니다.",
        .recovered = "서버 응답 정상 확인. 검색을 자동 재개합니다.",
        .met = "서버 응답을 읽을 수 없어 일시 정지 중이라 {}초 후 요청을 보냅니다.",
        .over = "서버 응답 불량 일시 정지가 끝나 요청을 다시 보냅니다.",
        .countdown = "서버 응답을 읽을 수 없습니다 · 남은 ",
    },
}};

} // namespace kelvarn::core::equipment_engine
