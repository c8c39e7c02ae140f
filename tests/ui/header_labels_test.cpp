// Every column title of the evidence dialog and of the audit's ledger is painted whole, by day and by
// night, the ledger empty. Run at scale 1 here and at 1.25 and 2 by the suite.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableWidget>

#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/combat_evidence.h"
#include "kelvarn/ui/main/main.h"
#include "ui/fit_support.h"
#include "ui/main_window_scene.h"
#include "ui/scene_looks_support.h"

namespace kelvarn::testing {
namespace {

// The titles a header paints cut, as "title: painted < whole" in pixels. A title's painted width is the
// span of the pixels in its section that stand off the section's ground, each section scrolled into
// view; drawn whole it spans its text's width in the header's font, bold as the sheets give titles,
// less the glyphs' side bearings.
std::vector<std::string> cut_titles(QTableWidget* table)
{
    QHeaderView* header = table->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetricsF metrics(bold);
    std::vector<std::string> cut;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const auto in_view = [&] {
            const int at = header->sectionViewportPosition(column);
            return at >= 0 && at + header->sectionSize(column) <= header->width();
        };
        // A table scrolled by whole columns counts its scroll bar in columns.
        for (int step = 0; step <= table->columnCount() && !in_view(); ++step) {
            QScrollBar* bar = table->horizontalScrollBar();
            bar->setValue(table->horizontalScrollMode() == QAbstractItemView::ScrollPerItem
                              ? header->visualIndex(column) - step
                              : header->sectionPosition(column));
            fit::settle();
        }
        const QImage image = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = image.devicePixelRatio();
        const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
        const int left = int(header->sectionViewportPosition(column) * ratio);
        const int right = std::min(
            image.width(), int((header->sectionViewportPosition(column) + header->sectionSize(column)) * ratio));
        const int edge = int(2 * ratio);
        // The ground: just inside the section's top left corner, where no title reaches.
        const QRgb ground = image.pixel(std::clamp(left + edge, 0, image.width() - 1), edge);
        const auto off_ground = [ground](QRgb pixel) {
            return std::abs(qRed(pixel) - qRed(ground)) + std::abs(qGreen(pixel) - qGreen(ground)) +
                       std::abs(qBlue(pixel) - qBlue(ground)) >
                   150;
        };
        int first = -1;
        int last = -1;
        for (int x = std::max(0, left + edge); x < right - edge; ++x)
            for (int y = int(3 * ratio); y < image.height() - int(3 * ratio); ++y)
                if (off_ground(image.pixel(x, y))) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        const double painted = first < 0 ? 0.0 : (last - first + 1) / ratio;
        const double whole = metrics.horizontalAdvance(title) - 2.5;
        if (painted < whole)
            cut.push_back(title.toStdString() + ": " + std::to_string(painted) + " < " + std::to_string(whole));
    }
    table->horizontalScrollBar()->setValue(0);
    return cut;
}

class HeaderLabels : public scene::MainWindowScene
{
};

TEST_F(HeaderLabels, EvidenceAndLedgerTitlesAreWholeInBothScenes)
{
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        open(day, QStringLiteral("open_equipment"));
        ui::combat_evidence::CombatEvidenceDialog evidence(window.get(), std::nullopt);
        evidence.show();
        fit::settle();
        EXPECT_EQ(cut_titles(evidence.table), std::vector<std::string>{}) << "evidence";
        evidence.close();

        ui::combat_audit::CombatAuditDialog audit(QStringLiteral("단풍"), window.get());
        audit.show();
        fit::settle();
        ASSERT_EQ(audit.table->rowCount(), 0);
        EXPECT_EQ(cut_titles(audit.table), std::vector<std::string>{}) << "empty ledger";
        audit.close();
    }
}

} // namespace
} // namespace kelvarn::testing
