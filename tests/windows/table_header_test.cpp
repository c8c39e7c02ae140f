// Table headers under the Windows style: the part to the right of the last column has the header's
// colour in every sheet that styles a header (the tools' pages in both scenes, the union window, the
// dialogs with the file dialog), not the style's white.
#include <cstdlib>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace kelvarn::testing {
namespace {

TEST(TableHeader, TheEmptyPartHasTheHeadersColour)
{
    qputenv("QT_QPA_PLATFORM", "windows");
    ensure_qt_app();
    struct Case
    {
        const char* name;
        QString sheet;
    };
    const QString equipment = QString::fromUtf8(ui::equipment_module::EQUIP_QSS);
    const Case cases[] = {
        {"tool page by night", ui::town::stylesheet(equipment, false)},
        {"tool page by day", ui::town::stylesheet(equipment, true)},
        {"union window by night", ui::town::stylesheet(QString::fromUtf8(ui::union_ui::UNION_QSS), false)},
        {"union window by day", ui::town::stylesheet(QString::fromUtf8(ui::union_ui::UNION_QSS), true)},
        {"dialogs", QString::fromUtf8(ui::dialog_theme::POPUP_QSS)},
        {"combat audit", QString::fromUtf8(ui::combat_audit::AUDIT_QSS)},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.setStyleSheet(c.sheet);
        auto* layout = new QVBoxLayout(&host);
        auto* table = new QTableWidget(3, 2);
        table->setHorizontalHeaderLabels({QStringLiteral("닉네임"), QStringLiteral("월드")});
        table->setColumnWidth(0, 90);
        table->setColumnWidth(1, 90);
        layout->addWidget(table);
        host.resize(700, 260);
        host.show();
        ASSERT_TRUE(process_events_until([&] { return table->isVisible(); }));
        QHeaderView* header = table->horizontalHeader();
        const QImage picture = header->grab().toImage();
        ASSERT_GT(picture.width(), 400) << c.name;
        // Inside the first section's padding, and well to the right of the last section.
        const QColor section = picture.pixelColor(3, 3);
        const QColor empty = picture.pixelColor(picture.width() - 40, 3);
        EXPECT_EQ(empty.name(), section.name()) << c.name;
        EXPECT_NE(empty, QColor(Qt::white)) << c.name;
    }
}

} // namespace
} // namespace kelvarn::testing
