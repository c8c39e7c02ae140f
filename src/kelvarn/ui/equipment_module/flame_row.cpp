// One flame (additional option) line: type and value into a flame condition.
#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <cmath>
#include <string>

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/flame_catalog.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::ui::equipment_module {
namespace {

namespace engine = core::equipment_engine;

// Any kind other than "percent" gets the plain-number label. sync() shows this text and
// condition() writes it to "unit", so the row and its condition agree.
QString unit_of(const engine::FlameOptionDef& def)
{
    return def.kind == "percent" ? QStringLiteral("%") : QStringLiteral("수치");
}

// idx counts from 0 and the message from 1, so idx 0 gives "추가옵션 1" followed by the ending. It
// does not return, which lets condition() use the checked value right after the call.
[[noreturn]] void fail(int idx, const char* ending)
{
    throw InputError("추가옵션 " + std::to_string(idx + 1) + ending);
}

} // namespace

FlameRow::FlameRow(int idx_) : idx(idx_)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    QLabel* caption = L(QStringLiteral("옵션 %1").arg(idx + 1), QStringLiteral("fieldLabel"));
    caption->setFixedWidth(45);

    QStringList labels;
    for (const engine::FlameOptionDef& def : engine::FLAME_OPTION_DEFS)
        labels.push_back(py::qs(def.label));
    kind = new QComboBox;
    kind->setEditable(true);
    kind->addItems(labels);
    // Adding items to an empty combo box selects the first one; -1 makes the row start without a
    // type.
    kind->setCurrentIndex(-1);
    auto* completer = new QCompleter(labels, kind);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    kind->setCompleter(completer);
    // Without NoInsert, pressing Enter on free text would add that text to the list of types.
    kind->setInsertPolicy(QComboBox::NoInsert);

    unit = new QComboBox;
    unit->setEditable(false);
    unit->setFixedWidth(72);
    unit->setEnabled(false);

    value = new QLineEdit;
    value->setFixedWidth(78);
    value->setPlaceholderText(QStringLiteral("입력"));
    value->setEnabled(false);

    clear_btn = new QPushButton(QStringLiteral("×"));
    clear_btn->setObjectName(QStringLiteral("miniButton"));
    connect(clear_btn, &QPushButton::clicked, this, &FlameRow::clear);

    layout->addWidget(caption);
    layout->addWidget(kind, 1);
    layout->addWidget(unit);
    layout->addWidget(value);
    layout->addWidget(clear_btn);

    // Connected last, so sync() cannot run before unit and value exist.
    connect(kind, &QComboBox::currentTextChanged, this, &FlameRow::sync);
}

// Resolves the typed text on each change. A known type fills in its one unit and opens the value
// field; the unit box stays disabled because there is nothing to choose.
void FlameRow::sync()
{
    const engine::FlameOptionDef* def = engine::FlameCatalog().resolve(Json(py::u8(kind->currentText())));
    const bool blocked = unit->blockSignals(true);
    unit->clear();
    if (def != nullptr) {
        unit->addItem(unit_of(*def));
        unit->setCurrentIndex(0);
        value->setEnabled(kind->isEnabled());
    } else {
        // Editing the type until it no longer resolves also drops the number already typed.
        value->setEnabled(false);
        value->clear();
    }
    unit->setEnabled(false);
    unit->blockSignals(blocked);
}

// Emptying kind runs sync() through its signal, but only if the text changes. The lines for unit
// and value reset them even when kind was already empty.
void FlameRow::clear()
{
    kind->setCurrentIndex(-1);
    kind->setEditText(QString());
    unit->clear();
    unit->setEnabled(false);
    value->clear();
    value->setEnabled(false);
}

// kind has to be switched before sync() runs, because sync() reads kind->isEnabled() to decide
// about the value field.
void FlameRow::set_enabled(bool enabled, bool clear_first)
{
    if (clear_first)
        clear();
    kind->setEnabled(enabled);
    clear_btn->setEnabled(enabled);
    if (enabled) {
        sync();
    } else {
        unit->setEnabled(false);
        value->setEnabled(false);
    }
}

// An untouched row gives no condition, while a half-filled one throws InputError instead of being
// dropped silently.
std::optional<Json> FlameRow::condition() const
{
    const std::string kind_text = engine::clean_text(Json(py::u8(kind->currentText())));
    const std::string value_text = engine::clean_text(Json(py::u8(value->text())));
    if (kind_text.empty() && value_text.empty())
        return std::nullopt;
    if (kind_text.empty() || value_text.empty())
        fail(idx, "의 종류와 수치를 입력하세요.");
    const engine::FlameOptionDef* def = engine::FlameCatalog().resolve(Json(kind_text));
    if (def == nullptr)
        throw InputError("추가옵션 종류를 확인하세요: " + kind_text);
    const std::optional<double> parsed = py::parse_float(value_text);
    if (!parsed)
        fail(idx, "의 수치는 숫자로 입력하세요.");
    // Infinity and NaN are doubles too; this keeps them out of the condition.
    if (!std::isfinite(*parsed))
        fail(idx, "의 수치는 유한한 숫자로 입력하세요.");

    Json out = Json::object();
    out["field"] = def->key;
    out["label"] = def->label;
    out["unit"] = py::u8(unit_of(*def));
    out["op"] = "정확히";
    out["value"] = *parsed;
    return out;
}

} // namespace kelvarn::ui::equipment_module
