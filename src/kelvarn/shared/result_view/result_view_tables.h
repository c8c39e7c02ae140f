/*
 * Declares the wording apart from the code that chooses it, so a changed text recompiles only the
 * source file that defines it. Some entries are whole messages, others pieces that set_completion
 * joins, so their blanks and order matter.
 */
#pragma once
// Texts of the result view bar.

namespace kelvarn::shared::result_view {

extern const char* const QUERY_PLACEHOLDER;
extern const char* const QUERY_TOOLTIP;
extern const char* const RETRY_TEXT;
extern const char* const RETRY_TOOLTIP;
extern const char* const RESUME_TEXT;
extern const char* const RESUME_TOOLTIP;
extern const char* const NOTICE_QSS;

extern const char* const STOPPED;
extern const char* const STOPPED_RESUMABLE;
extern const char* const INCOMPLETE_PREFIX;
extern const char* const INCOMPLETE_SUFFIX;
extern const char* const INCOMPLETE_RETRYABLE;
extern const char* const INCOMPLETE_NOT_SAVED;
extern const char* const RETRY_FINISHED;
extern const char* const SCOPE_LIMITED;
extern const char* const RESTORED;
extern const char* const BACKUP_RESTORED;
extern const char* const EXPORT_WARNINGS;

} // namespace kelvarn::shared::result_view
