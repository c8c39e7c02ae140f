/*
 * Holds two separate failure causes, one for the checkpoint and one for the last-search record,
 * and appends one of them to a page's text. The last-search record stays here with its path until
 * a write succeeds, an error other than a file error refuses it, or a new search resets it.
 */
#include "kelvarn/shared/record_save_warning.h"

#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/shared/search_session.h"

namespace kelvarn::shared::record_save_warning {

namespace {

// A cause read as the end of a sentence, whatever text it came from.
QString sentence(const QString& cause)
{
    return cause.endsWith(QLatin1Char('.')) ? cause : cause + QLatin1Char('.');
}

} // namespace

void RecordSaveWarning::reset()
{
    checkpoint_cause_.clear();
    session_cause_.clear();
    session_record_.reset();
}

void RecordSaveWarning::set_checkpoint(const QString& cause)
{
    checkpoint_cause_ = cause;
    if (cause.isEmpty())
        retry_session();
}

void RecordSaveWarning::session_failed(std::filesystem::path path, Json record, const QString& cause)
{
    session_record_.emplace(std::move(path), std::move(record));
    session_cause_ = cause;
}

void RecordSaveWarning::retry_session() noexcept
{
    if (!session_record_)
        return;
    try {
        // The record is dropped only after the write returns, so a FileError leaves it here for
        // the next stored checkpoint.
        search_session::write_last_search(session_record_->first, session_record_->second);
        session_record_.reset();
        session_cause_.clear();
    } catch (const FileError& error) {
        // Reading the cause can itself throw, and an exception leaving this noexcept method would
        // end the program; the older cause then stays.
        try {
            session_cause_ = QString::fromStdString(file_cause::line_for(error.what()));
        } catch (...) {
        }
    } catch (...) {
        // A refused record stays refused: it is dropped, and its cause stays shown.
        session_record_.reset();
    }
}

bool RecordSaveWarning::failing() const
{
    return !checkpoint_cause_.isEmpty() || !session_cause_.isEmpty();
}

QString RecordSaveWarning::cause() const
{
    // Non-empty whenever failing() is true, so running and ending never pass an empty cause to
    // sentence(), which would make it a lone full stop.
    return checkpoint_cause_.isEmpty() ? session_cause_ : checkpoint_cause_;
}

QString RecordSaveWarning::running(const QString& line) const
{
    if (!failing())
        return line;
    return line + QStringLiteral(" · 검색 기록 저장 실패: ") + sentence(cause());
}

QString RecordSaveWarning::ending(const QString& line, const QString& button) const
{
    if (!failing())
        return line;
    return line + QStringLiteral(" · 결과가 저장되지 않았습니다: ") + sentence(cause()) +
           QStringLiteral(" 프로그램을 닫기 전에 ") + button + QStringLiteral("로 저장하세요.");
}

} // namespace kelvarn::shared::record_save_warning
