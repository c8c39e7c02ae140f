// PNG export of the profile (a preset's card sheet or one item's tooltip) and the item popup beside a
// clicked card.

#include <algorithm>
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QSaveFile>

#include "kelvarn/base/py.h"
#include "kelvarn/export/equipment_image.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_profile/profile_internal.h"

namespace kelvarn::ui::equipment_profile {

namespace display = kelvarn::core::profile_display;
using kelvarn::py::qs;

namespace {

// Characters no file name may hold on the systems we run on become "_".
QString safe_file_name(const QString& name)
{
    // Together with the control characters below 0x20 these are replaced one for one, so a name
    // like A/B:C becomes A_B_C and keeps its length.
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    QString result = name;
    for (QChar& ch : result)
        if (ch.unicode() < 0x20 || reserved.contains(ch))
            ch = QLatin1Char('_');
    return result;
}

// Supplies the item part of the suggested file name; a missing or empty name gives the general
// word for equipment.
QString name_of(const Json& item)
{
    const Json& name = json::member(item, "item_name");
    return py::truthy(name) ? qs(py::str(name)) : QStringLiteral("장비");
}

// Written whole or not at all: an existing file stays as it was when anything fails.
bool write_png(const QImage& image, const QString& path)
{
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit.
    // commit also reports earlier write errors, so its result is the one that counts.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (image.isNull() || !image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

// item_override wins over selected_only. The popup passes both, and then the selected card plays
// no part.
void EquipmentProfile::_save_image(bool selected_only, std::optional<Json> item_override)
{
    internal::guarded("image save", [&] {
        const display::EquipmentGroup* group = nullptr;
        for (const display::EquipmentGroup& candidate : groups)
            if (candidate.key == selected)
                group = &candidate;
        // Applies to single items too: without a group for the selected key nothing is saved.
        if (group == nullptr)
            return;

        // Fixed before the modal dialog: a set_data during it may drop cards and replace the payload.
        const bool single = item_override.has_value() || selected_only;
        std::vector<Json> items;
        QString suffix;
        if (item_override) {
            items.push_back(*item_override);
            suffix = name_of(*item_override);
        } else if (selected_only) {
            // Cards stay cached while a filter or another preset hides them, so finding the key in
            // _cards is not enough. The key must also be among the visible ones, or the user would
            // save an item that is not on screen.
            const auto card = _selected_card_key ? _cards.find(*_selected_card_key) : _cards.end();
            const bool shown = card != _cards.end() && std::find(_visible_keys.begin(), _visible_keys.end(),
                                                                 *_selected_card_key) != _visible_keys.end();
            if (!shown) {
                caption->setText(QStringLiteral("저장할 장비 카드를 먼저 클릭해 주세요."));
                return;
            }
            items.push_back(card->second->item);
            suffix = name_of(card->second->item);
        } else {
            // Takes the group's full list in payload order; the filter and the sort of the grid do
            // not affect the sheet.
            items.assign(group->items->begin(), group->items->end());
            suffix = qs(group->label);
        }
        if (items.empty()) {
            caption->setText(QStringLiteral("저장할 장비 정보가 없습니다."));
            return;
        }
        // Copied because group points into groups, which a set_data during the dialog replaces;
        // group must not be used after the dialog.
        const QString group_label = qs(group->label);
        const Json& basic_name = json::member(basic, "character_name");
        const Json& row_name = json::member(row, "닉네임");
        const QString character = py::truthy(basic_name) ? qs(py::str(basic_name))
                                  : py::truthy(row_name) ? qs(py::str(row_name))
                                                         : QStringLiteral("캐릭터");

        // The modal dialog runs its own event loop, in which the profile may be destroyed. The
        // pointer then reads null, and no member may be touched any more.
        const QPointer<EquipmentProfile> self(this);
        QString path = dialog_theme::themed_save_file(
                           this, QStringLiteral("장비 이미지 저장"),
                           safe_file_name(character + QStringLiteral("_") + suffix + QStringLiteral(".png")),
                           QStringLiteral("PNG 이미지 (*.png)"))
                           .first;
        if (self.isNull() || path.isEmpty())
            return;
        // The check ignores case: sword.PNG stays as it is, while sword and sword.jpg become
        // sword.png and sword.jpg.png.
        if (!path.toLower().endsWith(QStringLiteral(".png")))
            path += QStringLiteral(".png");

        bool written = false;
        // An exception while drawing leaves written false, so it ends in the same notice as a file
        // that could not be written.
        try {
            QImage image;
            if (single) {
                image = equipment_tooltip::tooltip_image(items.front());
            } else {
                // Section 0 of the summary split at line breaks is the character line; the combat
                // power is added to it.
                const QString subtitle = profile_summary().section(QLatin1Char('\n'), 0, 0) +
                                         QStringLiteral(" · 현재 전투력 ") + qs(display::exact_number(_combat_value));
                image = export_::equipment_image::equipment_image(
                    items, character + QStringLiteral(" · ") + group_label, subtitle, 2, sheet_card_maker());
            }
            written = write_png(image, path);
        } catch (const std::exception& error) {
            qWarning("equipment profile: image for %s failed: %s", qPrintable(path), error.what());
        }
        // Checked again after the image work, since both the notice and the caption need a living
        // profile.
        if (self.isNull())
            return;
        if (!written) {
            common_shell::show_notice(this, QStringLiteral("저장 실패"),
                                      QStringLiteral("이미지를 저장하지 못했습니다. 저장 위치를 확인해 주세요."),
                                      QStringLiteral("warning"));
            return;
        }
        caption->setText(QStringLiteral("PNG 저장 완료 · %1개 · 펼친 옵션 전체 포함").arg(items.size()));
    });
}

void EquipmentProfile::close_item_popup()
{
    if (_item_popup.isNull())
        return;
    // The member is cleared before close runs, so a call that comes back here while the popup is
    // closing finds none and returns.
    equipment_tooltip::EquipmentItemPopup* popup = _item_popup.data();
    _item_popup.clear();
    popup->close();
}

void EquipmentProfile::_open_item_popup(EquipmentCard* card)
{
    internal::guarded("item popup", [this, card] {
        // Runs before the null check, so there is at most one popup and a null card simply closes
        // the open one.
        close_item_popup();
        if (card == nullptr)
            return;
        auto* popup = new equipment_tooltip::EquipmentItemPopup(card->item, this);
        // _item_popup is a QPointer and turns null by itself when the popup is deleted, so
        // close_item_popup never sees a dangling pointer. The profile is passed as the popup's
        // parent.
        _item_popup = popup;
        // Queued: the save dialog opens after the popup's click has finished, so the popup may close
        // (and delete itself) while the dialog runs; the record travels as a copy.
        connect(
            popup, &equipment_tooltip::EquipmentItemPopup::saveRequested, this,
            [this](const Json& item) { _save_image(true, item); }, Qt::QueuedConnection);
        popup->show_near(card);
    });
}

} // namespace kelvarn::ui::equipment_profile
