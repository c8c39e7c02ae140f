// The combat audit dialog's status box scrolls with the texts of its head: however long the status and
// however low the dialog, paging through the head reaches the status's last line drawn whole, and no
// stop runs through a line the head paints (read from its pixels).

#include "kelvarn/ui/combat_audit/combat_audit.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "support/painted_lines.h"
#include "support/qt_app.h"

namespace {

using kelvarn::testing::cut_at;
using kelvarn::testing::painted_lines;
using kelvarn::testing::painted_lines_under;
using kelvarn::ui::combat_audit::CombatAuditDialog;

QString numbered_lines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1번째 안내 · 캐시·펫·구독·이벤트 효과를 함께 확인합니다.").arg(i);
    return lines.join(QLatin1Char('\n'));
}

TEST(CombatAuditStatus, LongStatusIsReadToItsEndThroughTheHead)
{
    kelvarn::testing::ensure_qt_app();
    const struct
    {
        int dialog_height;
        int lines;
    } cases[] = {{450, 1}, {450, 40}, {700, 3}, {700, 40}, {1000, 8}, {1000, 40}};
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.dialog_height) + "/" + std::to_string(c.lines);
        CombatAuditDialog dialog(QStringLiteral("닉네임"));
        dialog.resize(930, c.dialog_height);
        dialog.show();
        dialog.set_failure(numbered_lines(c.lines));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        auto* head = dialog.findChild<QScrollArea*>(QStringLiteral("auditHead"));
        ASSERT_NE(head, nullptr) << where;
        // No box of its own scrolls inside the head.
        for (auto* inner : head->widget()->findChildren<QAbstractScrollArea*>())
            EXPECT_NE(qobject_cast<QAbstractItemView*>(inner), nullptr) << where << ": a scroll area inside the head";

        QWidget* content = head->widget();
        const kelvarn::testing::Bands status_lines = painted_lines(dialog.status);
        ASSERT_GE(status_lines.size(), std::size_t(c.lines)) << where;
        const int last_bottom = dialog.status->mapTo(content, QPoint(0, status_lines.back().second)).y();
        QScrollBar* bar = head->verticalScrollBar();
        for (int i = 0; i < 200 && bar->value() + head->viewport()->height() < last_bottom; ++i) {
            const int before = bar->value();
            QKeyEvent page(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(head, &page);
            QApplication::processEvents();
            ASSERT_GT(bar->value(), before) << where << ": the page key did not move";
            const auto* cut = cut_at(painted_lines_under(content), bar->value());
            EXPECT_EQ(cut, nullptr) << where << ": stopped at " << bar->value() << " inside a line";
        }
        EXPECT_LE(last_bottom, bar->value() + head->viewport()->height()) << where << ": the status's end not reached";
    }
}

} // namespace
