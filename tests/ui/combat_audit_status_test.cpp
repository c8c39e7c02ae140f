// The combat audit dialog's status box shows whole lines only, at every height and scroll position.

#include "kelvarn/ui/combat_audit/combat_audit.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "kelvarn/shared/bounded_label.h"
#include "support/qt_app.h"

namespace {

using kelvarn::ui::combat_audit::CombatAuditDialog;

QString numbered_lines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1번째 안내 · 캐시·펫·구독·이벤트 효과를 함께 확인합니다.").arg(i);
    return lines.join(QLatin1Char('\n'));
}

TEST(CombatAuditStatus, ShowsWholeLinesAtEveryHeightAndPosition)
{
    kelvarn::testing::ensure_qt_app();
    const struct
    {
        int dialog_height;
        int lines;
    } cases[] = {{450, 1}, {450, 40}, {700, 3}, {700, 40}, {1000, 8}, {1000, 40}};
    for (const auto& c : cases) {
        CombatAuditDialog dialog(QStringLiteral("닉네임"));
        dialog.resize(930, c.dialog_height);
        dialog.show();
        dialog.set_failure(numbered_lines(c.lines));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();

        auto* area = qobject_cast<QScrollArea*>(dialog.status->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        auto* status = qobject_cast<kelvarn::shared::bounded_label::BoundedLabel*>(dialog.status);
        ASSERT_NE(status, nullptr);
        const int line = status->line_height();
        const QMargins pads = dialog.status->contentsMargins();
        const int viewport = area->viewport()->height();
        const std::string where = std::to_string(c.dialog_height) + "/" + std::to_string(c.lines);
        // A dialog short of room folds the box to its first line; one with room shows the whole text,
        // up to the box's maximum height.
        const int fitting = (210 - 2 * area->frameWidth() - pads.top() - pads.bottom()) / line;
        const int wanted = c.dialog_height >= 700 ? std::min(c.lines, fitting) : 1;
        EXPECT_GE(viewport / line, wanted) << where << " viewport " << viewport;
        EXPECT_LE(area->height(), 210) << where;
        EXPECT_EQ(viewport % line, 0) << where << " viewport " << viewport << " line " << line;

        QScrollBar* bar = area->verticalScrollBar();
        if (viewport / line >= c.lines) {
            EXPECT_EQ(bar->minimum(), bar->maximum()) << where;
            continue;
        }
        EXPECT_EQ(bar->singleStep(), line) << where;
        // First and last positions: the first or the last text line at the viewport's edge.
        EXPECT_EQ(bar->minimum(), pads.top()) << where;
        EXPECT_EQ(bar->maximum() + viewport, dialog.status->height() - pads.bottom()) << where;
        for (int asked : {bar->minimum() + line / 2 + 1, bar->minimum() + 3 * line - 1, bar->maximum() - 1}) {
            bar->setValue(asked);
            EXPECT_EQ((bar->value() - pads.top()) % line, 0) << where << " asked " << asked;
            EXPECT_EQ(dialog.status->y(), -bar->value()) << where;
        }
    }
}

} // namespace
