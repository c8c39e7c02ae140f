// A plain read-only view of one equipment search result row.
#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/shared/result_view/table_keys.h"

namespace kelvarn::ui::equipment_module {
namespace {

// Only null and the empty string count as blank. 0, false and empty lists do not, so a field
// holding 0 still gets its line in the table.
bool blank(const Json& value)
{
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

// A heading part: missing and empty values read as nothing.
QString heading(const Json& row, const char* key)
{
    if (!row.is_object())
        return QString();
    const auto it = row.find(key);
    // py::str() turns numbers into text, so a level stored as a number can stand in the heading.
    return it == row.end() || blank(*it) ? QString() : py::qs(py::str(*it));
}

} // namespace

// Takes what it needs from row while building; the widgets hold texts of their own and row is not
// kept.
EquipmentDetailDialog::EquipmentDetailDialog(QWidget* parent, const Json& row) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("장비 검색 결과 상세"));
    resize(760, 650);
    setStyleSheet(QString::fromUtf8(EQUIP_QSS));
    auto* layout = new QVBoxLayout(this);

    // The separators are fixed, so a part that reads as nothing leaves its separator standing:
    // without an item name the title ends in " · ".
    layout->addWidget(
        L(heading(row, "닉네임") + QStringLiteral(" · ") + heading(row, "장비명"), QStringLiteral("pageTitle")));
    layout->addWidget(L(heading(row, "월드") + QStringLiteral("  |  Lv.") + heading(row, "레벨") +
                            QStringLiteral("  |  ") + heading(row, "직업"),
                        QStringLiteral("pageSub")));

    auto* table = new shared::result_view::KeyboardTable(0, 2);
    table->setHorizontalHeaderLabels({QStringLiteral("항목"), QStringLiteral("값")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    shared::result_view::make_keyboard_table(table, shared::result_view::EnterKey::PassesOn);
    // Anything but an object leaves the table empty, and the dialog still opens.
    if (row.is_object()) {
        for (const auto& [key, value] : row.items()) {
            if (blank(value))
                continue;
            const int line = table->rowCount();
            table->insertRow(line);
            table->setItem(line, 0, new QTableWidgetItem(py::qs(key)));
            table->setItem(line, 1, new QTableWidgetItem(py::qs(py::str(value))));
        }
    }
    layout->addWidget(table, 1);

    auto* close = new QPushButton(QStringLiteral("닫기"));
    close->setObjectName(QStringLiteral("ghostButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);

    dialog_theme::integrate_existing_dialog(this);
}

} // namespace kelvarn::ui::equipment_module
