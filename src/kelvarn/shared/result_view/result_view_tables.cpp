/*
 * Defines the bar's fixed texts and the notice's style. The header has to be included here: a
 * const pointer at namespace scope is local to its source file unless an extern declaration comes
 * first, and the bar would then fail to link.
 */
#include "kelvarn/shared/result_view/result_view_tables.h"

namespace kelvarn::shared::result_view {

const char* const QUERY_PLACEHOLDER = "결과에서 검색 · 닉네임 / 직업 / 월드 / 장비명";
const char* const QUERY_TOOLTIP = "띄어쓴 검색어가 모두 포함된 결과를 표시합니다. 열 제목을 누르면 정렬합니다.";
const char* const RETRY_TEXT = "실패 대상만 재조회";
const char* const RETRY_TOOLTIP =
    "이 검색의 후보와 조건으로 미확인 대상만 확인합니다. 이전에 확인한 결과는 당시 조회값을 유지합니다.";
const char* const RESUME_TEXT = "중단 검색 이어하기";
const char* const RESUME_TOOLTIP =
    "직전 검색 조건과 후보로 이어갑니다. 최신 검색은 이전 검사 대상도 현재 값으로 재검증합니다.";
const char* const NOTICE_QSS =
    "color:#F3CB78;background:#242230;border:1px solid #65553B;border-radius:5px;padding:7px;";

const char* const STOPPED = "검색이 중지되었습니다. 표시된 결과는 중지 전 확인된 대상만 포함합니다.";
// Starts with a blank because it is appended directly to STOPPED.
const char* const STOPPED_RESUMABLE = " 중단 검색 이어하기로 계속할 수 있습니다.";
// Stands before the number and INCOMPLETE_SUFFIX right after it, so 3 reads "조회 미완료 · 3명은 …". The
// two INCOMPLETE texts that follow are alternative endings.
const char* const INCOMPLETE_PREFIX = "조회 미완료 · ";
const char* const INCOMPLETE_SUFFIX =
    "명은 조건 충족 여부를 확인하지 못했습니다. 표시된 결과는 확인된 대상만 포함합니다.";
const char* const INCOMPLETE_RETRYABLE = " 실패 대상만 재조회할 수 있습니다.";
const char* const INCOMPLETE_NOT_SAVED = " 기록 저장에 실패했습니다. 새 검색을 실행하세요.";
const char* const RETRY_FINISHED = "실패 대상 재조회를 마쳤습니다. 기존 확인 결과는 이전 조회값을 유지하며, 재조회 "
                                   "기록은 검색 기록 파일에 남습니다.";
const char* const SCOPE_LIMITED = "수집 범위 제한 · 랭킹 페이지 한도에 도달했습니다. 요청한 레벨 범위의 전체 후보를 "
                                  "확인하지 못했을 수 있습니다.";
const char* const RESTORED = "직전 검색의 조건과 저장 결과를 복원했습니다. 결과는 당시 조회값이며, 최신 검색 "
                             "이어하기에서는 현재 값으로 다시 확인합니다.";
const char* const BACKUP_RESTORED = "유효한 자동 백업으로 저장 기록을 복원했습니다.";
const char* const EXPORT_WARNINGS = "검색 결과와 진행 기록은 저장됐습니다. 자동 CSV/TXT 저장 일부가 실패했으므로 결과 "
                                    "화면에서 다시 내보내세요.";

} // namespace kelvarn::shared::result_view
