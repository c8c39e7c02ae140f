#pragma once
// How a table tells the player that a row could not be opened or picked: a themed warning notice.
// GUI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "kelvarn/shared/result_view/table_keys.h"

namespace kelvarn::ui::row_failure {

inline constexpr const char* OPEN_FAILED = "선택한 결과를 열지 못했습니다.";
inline constexpr const char* PICK_FAILED = "선택한 항목을 적용하지 못했습니다.";

// `what` (a Korean sentence) and the cause on its own line after it, when there is one.
QString message(const char* what, const QString& cause);

// A report for make_keyboard_table: the notice titled `title` over `parent` saying `what` and the cause
// (nothing once `parent` is gone).
shared::result_view::Report notice(QWidget* parent, const QString& title = QStringLiteral("상세 정보"),
                                   const char* what = OPEN_FAILED);

} // namespace kelvarn::ui::row_failure
