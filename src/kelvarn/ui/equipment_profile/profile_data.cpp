// The profile's data intake: card keys, stale cards, combat power, job warning, metrics and preset
// labels; and the text summary on the clipboard.

#include <map>
#include <set>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include "kelvarn/base/digest.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/job_warnings.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_profile/profile_internal.h"

namespace kelvarn::ui::equipment_profile {

namespace display = kelvarn::core::profile_display;
using kelvarn::py::qs;

namespace {

const QString COMBAT_TOOLTIP =
    QStringLiteral("현재 착용 장비 기준의 API 전투력입니다. 클릭하면 정확한 수치를 표시합니다.");

// The value when it is set (not missing, null, false, zero or empty), else null.
const Json& filled(const Json& map, const char* key)
{
    // Static because a reference to it is returned.
    static const Json none;
    const Json& value = json::member(map, key);
    return py::truthy(value) ? value : none;
}

} // namespace

// Sorting the keys makes the text independent of member order, so a record that arrives again with
// the same content finds its cached card and its expanded state.
std::string signature(const Json& record)
{
    json::DumpOptions options;
    options.sort_keys = true;
    return digest::sha256_hex(json::dumps(record, options));
}

void EquipmentProfile::set_data(const Json& data)
{
    if (!data.is_object())
        throw DataError("장비 프로필 데이터는 맵이어야 합니다.");

    // Everything is worked out before anything changes, so a failure leaves the profile as it was.
    const Json& equipment = filled(data, "equipment");
    // The groups and card entries built below point into this copy. Moving the shared pointer into
    // the member later does not move the Json itself, so those pointers stay valid.
    auto next_payload = std::make_shared<const Json>(equipment.is_null() ? Json::object() : equipment);
    std::vector<display::EquipmentGroup> next_groups = display::equipment_groups(*next_payload);
    std::map<std::string, std::vector<CardEntry>> entries;
    std::set<std::string> keep;
    for (const display::EquipmentGroup& group : next_groups) {
        std::vector<CardEntry>& list = entries[group.key];
        // Counted afresh for each group. Two identical rings in one preset get the suffixes :0 and
        // :1 and thus a card each, while the same item in two presets gets the same key and shares
        // one card.
        std::map<std::string, int> occurrences;
        for (const Json& item : *group.items) {
            std::string key = signature(item);
            const int occurrence = occurrences[key]++;
            key += ":" + std::to_string(occurrence);
            keep.insert(key);
            list.push_back({std::move(key), &item});
        }
    }
    const display::StatsMap stats = display::stats_map(json::member(data, "stat"));
    const Json& next_basic = filled(data, "basic");
    const Json& next_missing = filled(data, "missing");

    // Without a usable basic map the previous one stays, whereas missing falls back to an empty
    // array with each payload.
    if (next_basic.is_object())
        basic = next_basic;
    // This may free the old payload while groups and _group_entries still point into it, so
    // nothing may read them until both are replaced just below.
    payload = std::move(next_payload);
    missing = next_missing.is_null() ? Json::array() : next_missing;
    groups = std::move(next_groups);
    _group_entries = std::move(entries);

    // keep holds the keys of all groups, so cards of presets not on show survive. The map entry
    // goes at once, which stops render from reusing a card that is waiting for deletion.
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (keep.count(it->first) == 0) {
            it->second->deleteLater();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& key : _visible_keys)
        if (keep.count(key) == 0) {
            // A card on show is about to be deleted; without a rendered column count the next
            // render has to rebuild the grid.
            _rendered_columns.reset();
            break;
        }

    const Json* combat_value = stats.find(Json("전투력"));
    _combat_value = combat_value != nullptr ? *combat_value : Json();

    // The class from the payload wins; the result row's class is used only when basic has none.
    const Json& job_class = filled(basic, "character_class");
    const std::string warning =
        core::combat_power::combat_job_warning(job_class.is_null() ? json::member(row, "직업") : job_class);
    combat_job_warning->setText(warning.empty() ? QString() : QStringLiteral("⚠ ") + qs(warning));
    combat_job_warning->setVisible(!warning.empty());
    combat->setToolTip(warning.empty() ? COMBAT_TOOLTIP : COMBAT_TOOLTIP + QStringLiteral("\n") + qs(warning));
    combat->setEnabled(!_combat_value.is_null());
    _combat_changed();
    // Both are cleared before render runs, because render would otherwise keep a caption held over
    // data instead of writing the item count.
    _notice.clear();
    _held_caption.clear();
    if (!_data_arrived)
        _rendered_columns.reset(); // an empty grid gets its empty-preset line
    _data_arrived = true;
    audit->setEnabled(true);
    audit->setToolTip(QString::fromUtf8(internal::AUDIT_TOOLTIP));

    const Json& union_payload = filled(data, "union");
    for (const auto& [name, box] : metrics) {
        // The union level comes from the union payload, the other metrics from the stats under
        // their own label. A value that is not found is formatted as null.
        const Json* value = name == "유니온" ? json::find_member(union_payload, "union_level") : stats.find(Json(name));
        const QString text = qs(name) + QStringLiteral(" ") + qs(display::exact_number(value ? *value : Json()));
        box->setText(text);
        box->setToolTip(text);
    }

    // The current group never gets the "applied" suffix, even when it is active. Each group key
    // must already have a button, since a lookup of an unknown key would insert a null pointer.
    for (const display::EquipmentGroup& group : groups) {
        const bool applied = group.active && group.key != "current";
        buttons[group.key]->setText(qs(group.label) + (applied ? QStringLiteral(" · 적용 중") : QString()));
    }

    render();
}

// _save_image uses the first line as part of the card sheet's subtitle, so the character line has
// to stay first.
QString EquipmentProfile::profile_summary() const
{
    // Looks in basic first, then in the result row, then takes the fallback, so the summary also
    // works before any data has arrived.
    const auto part = [this](const char* basic_key, const char* row_key, const char* fallback) {
        const Json& first = filled(basic, basic_key);
        if (!first.is_null())
            return qs(py::str(first));
        const Json& second = filled(row, row_key);
        return second.is_null() ? QString::fromUtf8(fallback) : qs(py::str(second));
    };
    // Line breaks inside a metric label become blanks, which keeps all metrics on one line of the
    // summary.
    QStringList metric_texts;
    for (const auto& entry : metrics)
        metric_texts << entry.second->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Stays empty when no group has the selected key; the line is still written, so the number of
    // lines does not change.
    QString group_line;
    for (const display::EquipmentGroup& group : groups)
        if (group.key == selected)
            group_line = QStringLiteral("%1 · 장비 %2개").arg(qs(group.label)).arg(group.items->size());

    return QStringList{
        QStringLiteral("%1 · %2 · %3 · Lv.%4")
            .arg(part("character_name", "닉네임", "캐릭터"), part("world_name", "월드", "—"),
                 part("character_class", "직업", "—"), part("character_level", "레벨", "—")),
        QStringLiteral("현재 전투력 ") + qs(display::exact_number(_combat_value)),
        metric_texts.join(QStringLiteral(" · ")),
        group_line,
        QStringLiteral("프리셋별 전투력은 별도 계산하지 않습니다."),
    }
        .join(QLatin1Char('\n'));
}

void EquipmentProfile::_copy_summary()
{
    internal::guarded("summary copy", [this] {
        QApplication::clipboard()->setText(profile_summary());
        // Lasts until something else sets the caption, such as the next render.
        caption->setText(QStringLiteral("프로필 요약을 복사했습니다."));
    });
}

} // namespace kelvarn::ui::equipment_profile
