/*
 * Builds a small modal popup showing the row's nickname above a fixed notice.
 */
#include "kelvarn/ui/equipment_detail/equipment_detail_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"

namespace kelvarn::ui::equipment_detail {

EquipmentDetailDialog::EquipmentDetailDialog(QWidget* parent, std::shared_ptr<const Json> row)
    : TarnDialog(QStringLiteral("캐릭터 상세"), parent), row(std::move(row))
{
    setModal(true);
    // Closing deletes the dialog, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    QString nickname;
    // The parameter `row` is null after the move, so this reads the member; a null row, a non-map
    // or an absent name leaves the label empty.
    if (this->row && this->row->is_object()) {
        if (auto found = this->row->find("닉네임"); found != this->row->end() && !found->is_null())
            nickname = py::qs(py::str(*found)).trimmed();
    }
    auto* name = new QLabel(nickname);
    name->setObjectName(QStringLiteral("popupTitle"));
    // Otherwise QLabel could render markup inside a name.
    name->setTextFormat(Qt::PlainText);
    content->addWidget(name);
    auto* note = new QLabel(QStringLiteral("캐릭터 상세 보기는 지금 준비 중입니다."));
    note->setObjectName(QStringLiteral("mutedText"));
    content->addWidget(note);
}

} // namespace kelvarn::ui::equipment_detail
