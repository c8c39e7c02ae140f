// The combat audit on small screens (1366 x 768 at 1.25, 1920 x 1080 at 2): with a long warning box
// the ledger still shows five whole rows, as opened and at the smallest size the dialog takes.

// The fixtures first: they name a variable `slots`, which Qt's headers make a keyword.
#include "core/combat_audit_fixtures.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace kelvarn::testing {
namespace {

using ui::combat_audit::CombatAuditDialog;
namespace audit = test::audit;

// Before the first QApplication: an offscreen screen of `width` x `height` pixels shown at `scale`.
bool use_screen(int width, int height, const char* scale)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string(platform).rfind("offscreen", 0) != 0)
        return false;
    const std::filesystem::path config = make_temp_dir("kelvarn-audit-room") / "screen.json";
    std::ofstream(config) << R"({"screens":[{"name":"Laptop","x":0,"y":0,"width":)" << width << R"(,"height":)"
                          << height << R"(,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    set_env("QT_QPA_PLATFORM", "offscreen:configfile=" + config.string());
    set_env("QT_SCALE_FACTOR", scale);
    ensure_qt_app();
    return true;
}

// A report whose warning box holds many lines: every assumption is one.
Json report_with_long_warnings()
{
    Json report = core::combat_power::audit_current(audit::fixture_h());
    Json assumptions = Json::array();
    for (int i = 1; i <= 14; ++i)
        assumptions.push_back("확인하지 못한 효과 " + std::to_string(i) + "번은 적용하지 않은 것으로 계산했습니다.");
    report["assumptions"] = assumptions;
    return report;
}

// Rows of the ledger drawn whole and not scrolled out of the window.
int rows_in_view(const QTableWidget* table)
{
    int whole = 0;
    const QRegion shown = table->viewport()->visibleRegion();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->isRowHidden(row))
            continue;
        const QRect rect(0, table->rowViewportPosition(row), table->viewport()->width(), table->rowHeight(row));
        if ((QRegion(rect) - shown).isEmpty())
            ++whole;
    }
    return whole;
}

void expect_ledger_room(int width, int height, const char* scale)
{
    if (!use_screen(width, height, scale))
        GTEST_SKIP() << "needs the offscreen platform";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget opener;
    opener.setGeometry(area.adjusted(16, 18, -16, -18));
    opener.show();
    CombatAuditDialog dialog(QStringLiteral("단풍"), &opener);
    dialog.set_report(report_with_long_warnings());
    ASSERT_GE(dialog.table->rowCount(), 5);
    dialog.show();
    const auto settled = [&] { return process_events_until([&] { return !dialog._row_resize->isActive(); }, 5000); };
    ASSERT_TRUE(settled());
    EXPECT_TRUE(area.contains(dialog.frameGeometry()));
    // Laid out in a few passes of the event loop; the rows are counted once they settle.
    const auto five_rows = [&] { return process_events_until([&] { return rows_in_view(dialog.table) >= 5; }, 3000); };
    EXPECT_TRUE(five_rows()) << "as opened, " << dialog.height() << " px high: " << rows_in_view(dialog.table);

    dialog.resize(dialog.minimumSize());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(five_rows()) << "at its minimum, " << dialog.height() << " px high: " << rows_in_view(dialog.table);
    EXPECT_TRUE(dialog.table->horizontalHeader()->isVisible());
}

TEST(CombatAuditLedgerRoom, FiveRowsAt1366x768Scale125)
{
    expect_ledger_room(1366, 768, "1.25");
}

TEST(CombatAuditLedgerRoom, FiveRowsAt1920x1080Scale2)
{
    expect_ledger_room(1920, 1080, "2");
}

} // namespace
} // namespace kelvarn::testing
