/*
 * Compares two equipment groups slot by slot and lists the options that differ. The constructor
 * copies the groups, fills both combo boxes in group order and picks the starting choices; after
 * that, a change of either combo box or of the check box runs render. render throws away the old
 * cards and builds new ones from what compare_equipment returns for the two chosen item lists. A
 * combo box index is used directly as an index into the groups, so entries must be added in that
 * order and never sorted.
 */
#include <algorithm>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_compare/equipment_compare.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"

namespace kelvarn::ui::equipment_profile {

using kelvarn::py::qs;

namespace {

// The copies let the dialog outlive the payload its source groups point into. A group whose item
// list is null or not an array gets an empty array, so the code after this can rely on items being
// an array.
std::vector<PresetComparisonDialog::Group> own_groups(const std::vector<core::profile_display::EquipmentGroup>& groups)
{
    std::vector<PresetComparisonDialog::Group> result;
    result.reserve(groups.size());
    for (const auto& group : groups)
        result.push_back(
            {group.key, group.label, group.items != nullptr && group.items->is_array() ? *group.items : Json::array()});
    return result;
}

bool has_items(const PresetComparisonDialog::Group& group)
{
    return group.items.is_array() && !group.items.empty();
}

// An empty combo box reports index -1; that or an index past the end yields a group with empty
// texts and no items, so render needs no special case. The fallback is static because the caller
// receives a reference.
const PresetComparisonDialog::Group& group_at(const std::vector<PresetComparisonDialog::Group>& groups, int index)
{
    static const PresetComparisonDialog::Group none{{}, {}, Json::array()};
    return index >= 0 && std::size_t(index) < groups.size() ? groups[std::size_t(index)] : none;
}

// Names the item on a card without differences. Anything but a map, and a missing or empty name,
// reads as the "none" text.
QString left_name(const Json& item)
{
    const Json* name = nullptr;
    if (item.is_object()) {
        const auto it = item.find("item_name");
        if (it != item.end())
            name = &*it;
    }
    return name != nullptr && py::truthy(*name) ? qs(py::str(*name)) : QStringLiteral("없음");
}

} // namespace

PresetComparisonDialog::PresetComparisonDialog(const std::vector<core::profile_display::EquipmentGroup>& groups_,
                                               const std::string& selected, QWidget* parent)
    : QDialog(parent), groups(own_groups(groups_))
{
    setObjectName(QStringLiteral("presetComparison"));
    setWindowTitle(QStringLiteral("프리셋별 장비 비교"));
    resize(840, 680);
    shared::dark_surfaces::dark_surface(this);
    setStyleSheet(QString::fromUtf8(PROFILE_QSS));

    auto* root = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout();
    left = new QComboBox();
    right = new QComboBox();
    changed_only = new QCheckBox(QStringLiteral("차이 있는 장비만"));
    controls->addWidget(left, 1);
    controls->addWidget(label(QStringLiteral("→"), QStringLiteral("equipmentSection")));
    controls->addWidget(right, 1);
    controls->addWidget(changed_only);
    root->addLayout(controls);
    summary = label(QString(), QStringLiteral("equipmentMeta"), true);
    root->addWidget(summary);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    host = new QWidget();
    shared::dark_surfaces::dark_scroll(scroll, host);
    cards = new QVBoxLayout(host);
    scroll->setWidget(host);
    root->addWidget(scroll, 1);
    auto* close_button = new QPushButton(QStringLiteral("닫기"));
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    root->addWidget(close_button);

    for (QComboBox* box : {left, right})
        for (const Group& group : groups)
            box->addItem(qs(group.label), qs(group.key));

    // findData gives -1 for an unknown key; the max turns that into the first entry.
    const int current = left->findData(qs(selected));
    left->setCurrentIndex(std::max(current, 0));
    // The right side starts on the first other group that has items. With current, 1, 2 and 3,
    // current selected and 1 empty, it starts on 2. When no such group exists the fallback is
    // index 1, or 0 with a single group and -1 with none.
    int other = -1;
    for (std::size_t i = 0; i < groups.size() && other < 0; ++i)
        if (groups[i].key != selected && has_items(groups[i]))
            other = int(i);
    right->setCurrentIndex(other >= 0 ? other : std::min(1, right->count() - 1));
    changed_only->setChecked(true);

    // Connected after the starting choices are set, so filling the boxes does not render; the
    // explicit call below draws the first view once.
    connect(left, &QComboBox::currentIndexChanged, this, [this] { render(); });
    connect(right, &QComboBox::currentIndexChanged, this, [this] { render(); });
    connect(changed_only, &QCheckBox::toggled, this, [this] { render(); });
    render();
    dialog_theme::integrate_existing_dialog(this);
}

void PresetComparisonDialog::render()
{
    // takeAt gives up the layout item but leaves its widget a child of host, so both need
    // removing. deleteLater acts only once the event loop runs again, hence the hide, which keeps
    // old cards from showing among the new ones. The trailing stretch is an item without a widget.
    while (cards->count() > 0) {
        QLayoutItem* item = cards->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    const Group& a = group_at(groups, left->currentIndex());
    const Group& b = group_at(groups, right->currentIndex());
    const std::vector<core::equipment_compare::SlotComparison> rows =
        core::equipment_compare::compare_equipment(a.items, b.items);
    // Counted over all rows, so the summary reads the same whether or not the check box hides
    // equal slots.
    const auto changed =
        std::count_if(rows.begin(), rows.end(), [](const auto& row) { return !row.differences.empty(); });
    const QString warning =
        has_items(a) && has_items(b) ? QString() : QStringLiteral(" · 한쪽 프리셋의 장비 정보가 없습니다.");
    // The five texts go into one arg call, which replaces all markers in a single pass; a label
    // that itself contains something like %2 is therefore left alone.
    summary->setText(
        QStringLiteral("%1 → %2 · %3/%4개 부위 차이%5\n현재 API의 장비 옵션을 비교합니다. 프리셋별 전투력은 "
                       "별도 계산하지 않습니다.")
            .arg(qs(a.label), qs(b.label), QString::number(changed), QString::number(rows.size()), warning));

    const bool only_changed = changed_only->isChecked();
    int shown = 0;
    for (const auto& row : rows) {
        const bool differs = !row.differences.empty();
        if (!differs && only_changed)
            continue;
        auto* card = new QFrame();
        card->setObjectName(QStringLiteral("comparisonCard"));
        auto* layout = new QVBoxLayout(card);
        layout->addWidget(label(qs(row.slot) + (differs ? QStringLiteral(" · 변경") : QStringLiteral(" · 동일")),
                                QStringLiteral("equipmentName")));
        for (const auto& difference : row.differences)
            layout->addWidget(label(
                QStringLiteral("%1  %2 → %3").arg(qs(difference.label), qs(difference.left), qs(difference.right)),
                QStringLiteral("equipmentOption"), true));
        if (!differs)
            layout->addWidget(label(left_name(row.left), QStringLiteral("equipmentMeta")));
        cards->addWidget(card);
        ++shown;
    }
    // No card has two possible causes: there were no rows at all, or all rows are equal and the
    // check box hides them.
    if (shown == 0)
        cards->addWidget(label(rows.empty() ? QStringLiteral("비교할 장비 정보가 없습니다.")
                                            : QStringLiteral("공개 장비 옵션이 동일합니다."),
                               QStringLiteral("equipmentMeta")));
    cards->addStretch();
}

} // namespace kelvarn::ui::equipment_profile
