#pragma once
// Helpers shared by the capture, the restore and the bar.

#include <QDate>
#include <QString>

#include "kelvarn/core/equipment_engine/korea_dates.h"

class QWidget;

namespace kelvarn::ui::saved_searches {

// The four control kinds, tested in this order.
enum class ControlKind
{
    None,
    Combo,
    Line,
    Spin,
    Check,
};
ControlKind control_kind(QWidget* widget);

QDate to_qdate(const core::equipment_engine::Day& day);

} // namespace kelvarn::ui::saved_searches
