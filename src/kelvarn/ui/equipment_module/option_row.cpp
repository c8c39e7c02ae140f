// One potential or additional-potential option line: kind, unit and value into an option condition.
#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::ui::equipment_module {
namespace {

namespace engine = core::equipment_engine;

// A unit entry meaning that the line carries no number: sync_value() closes the value field for it
// and condition() leaves "value" null.
const QString NO_VALUE = QStringLiteral("값 없음");

// The model already holds the suggestions for the typed text, which need not contain it (an alias
// such as "보공" suggests "보스 몬스터 데미지"). The line edit completes again with the typed text
// right after textEdited; filtering by it would hide exactly those suggestions.
class SuggestionCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;
    // One empty path part is contained in every string, so the popup lists exactly what
    // _comp_model holds.
    QStringList splitPath(const QString&) const override { return {QString()}; }
};

// Definitions that share a name give one entry, at the place of the first. A definition without a
// display name goes by its label, and one with neither is skipped.
QStringList option_names(std::string_view mode)
{
    QStringList names;
    for (const engine::OptionTypeDef& def : engine::_defs_for_mode(mode)) {
        const QString name = py::qs(def.display.empty() ? def.label : def.display);
        if (!name.isEmpty() && !names.contains(name))
            names.push_back(name);
    }
    return names;
}

QStringList to_qlist(const std::vector<std::string>& texts)
{
    QStringList out;
    out.reserve(qsizetype(texts.size()));
    for (const std::string& text : texts)
        out.push_back(py::qs(text));
    return out;
}

std::string cleaned(const QString& text)
{
    return engine::clean_text(Json(py::u8(text)));
}

// The message counts from 1: idx 0 reads "옵션 1" followed by the ending.
[[noreturn]] void fail(int idx, const char* ending)
{
    throw InputError("옵션 " + std::to_string(idx + 1) + ending);
}

} // namespace

// The mode is held twice: as given, and as UTF-8 in mode_u8_ for the engine calls. It decides
// which options are listed and how names and units resolve.
OptionRow::OptionRow(const QString& mode_, int idx_) : mode(mode_), idx(idx_), mode_u8_(py::u8(mode_))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    QLabel* caption = L(QStringLiteral("옵션 %1").arg(idx + 1), QStringLiteral("fieldLabel"));
    caption->setFixedWidth(45);

    kind = new QComboBox;
    kind->setEditable(true);
    kind->setInsertPolicy(QComboBox::NoInsert);
    _all_names = option_names(mode_u8_);
    kind->addItems(_all_names);
    kind->setCurrentIndex(-1);

    // Model and completer are children of kind and go away with it.
    _comp_model = new QStringListModel(_all_names, kind);
    _completer = new SuggestionCompleter(_comp_model, kind);
    _completer->setCaseSensitivity(Qt::CaseInsensitive);
    _completer->setFilterMode(Qt::MatchContains);
    _completer->setCompletionMode(QCompleter::PopupCompletion);
    kind->setCompleter(_completer);

    // textEdited comes from the user's typing and not from setEditText() or clear(), so changes
    // made by code do not open the popup.
    connect(kind->lineEdit(), &QLineEdit::textEdited, this, &OptionRow::_update_suggestions);
    connect(_completer, qOverload<const QString&>(&QCompleter::activated), this, &OptionRow::_accept_completion);

    unit = new QComboBox;
    unit->setEditable(false);
    unit->setFixedWidth(76);

    value = new QLineEdit;
    value->setPlaceholderText(QStringLiteral("입력"));
    value->setFixedWidth(100);

    clear_btn = new QPushButton(QStringLiteral("×"));
    clear_btn->setObjectName(QStringLiteral("miniButton"));
    clear_btn->setToolTip(QStringLiteral("이 옵션 비우기"));
    connect(clear_btn, &QPushButton::clicked, this, &OptionRow::clear);

    layout->addWidget(caption);
    layout->addWidget(kind, 1);
    layout->addWidget(unit);
    layout->addWidget(value);
    layout->addWidget(clear_btn);

    // Nothing has changed the text since these connections were made, so sync() is called once by
    // hand to bring unit and value into line with the empty kind.
    connect(kind, &QComboBox::currentTextChanged, this, &OptionRow::sync);
    connect(unit, &QComboBox::currentTextChanged, this, &OptionRow::sync_value);
    sync();
}

// Empty input puts the full list back without opening the popup. Other input replaces the list
// with the engine's suggestions, which may be none; then the popup is not opened either.
void OptionRow::_update_suggestions(const QString& text)
{
    const QString typed = text.trimmed();
    const QStringList suggestions =
        typed.isEmpty() ? _all_names : to_qlist(engine::_family_suggestions(Json(py::u8(typed)), mode_u8_, 30));
    _comp_model->setStringList(suggestions);
    if (!typed.isEmpty() && !suggestions.isEmpty() && kind->isEnabled()) {
        _completer->setCompletionPrefix(QString());
        _completer->complete();
    }
}

// setEditText() runs sync() through currentTextChanged only if the text differs. The direct call
// covers picking the name that is already there.
void OptionRow::_accept_completion(const QString& text)
{
    const QString picked = text.trimmed();
    if (picked.isEmpty())
        return;
    kind->setEditText(picked);
    sync();
}

// Rebuilds the unit list for the family the typed text resolves to. Unknown text leaves it empty,
// and sync_value() then clears the value as well.
void OptionRow::sync()
{
    const std::optional<std::string> family = engine::_resolve_family(mode_u8_, Json(py::u8(kind->currentText())));
    const QStringList units = family ? to_qlist(engine::_family_units(mode_u8_, *family)) : QStringList();

    const QString previous = unit->currentText();
    // Unblocked, unit->clear() would run sync_value() with an empty unit and wipe the typed
    // number, even when the same unit is about to return.
    const bool blocked = unit->blockSignals(true);
    unit->clear();
    unit->addItems(units);
    // The unit chosen before wins if the new family has it, then "%", then the first entry. Going
    // from "%" to a family that also offers "%" therefore keeps both unit and number.
    if (units.contains(previous))
        unit->setCurrentText(previous);
    else if (units.contains(QStringLiteral("%")))
        unit->setCurrentText(QStringLiteral("%"));
    else if (!units.isEmpty())
        unit->setCurrentIndex(0);
    // A single unit leaves nothing to choose, so the box stays disabled; condition() still reads
    // its text.
    unit->setEnabled(kind->isEnabled() && family && units.size() >= 2);
    unit->blockSignals(blocked);
    // The unit's signals were blocked above, so the value field has to be updated by hand.
    sync_value();
}

void OptionRow::sync_value()
{
    const QString current = unit->currentText();
    const bool off = current.isEmpty() || current == NO_VALUE;
    value->setEnabled(kind->isEnabled() && !off);
    if (off)
        value->clear();
}

// kind goes first because its signal runs sync(), which may touch the unit list; emptying unit and
// value afterwards makes sure they end up empty.
void OptionRow::clear()
{
    kind->setCurrentIndex(-1);
    kind->setEditText(QString());
    unit->clear();
    value->clear();
}

// sync() reads kind->isEnabled(), so kind is switched before it is called. Disabling without
// clear_first keeps the entries.
void OptionRow::set_enabled(bool enabled, bool clear_first)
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

// Returns nothing for an untouched row and throws InputError for an incomplete or unreadable one.
// Unlike a flame line, a kind may stand without a number if its unit is NO_VALUE.
std::optional<Json> OptionRow::condition() const
{
    const std::string kind_text = cleaned(kind->currentText());
    const std::string value_text = cleaned(value->text());
    if (kind_text.empty() && value_text.empty())
        return std::nullopt;
    if (kind_text.empty())
        fail(idx, "의 종류를 선택하세요.");

    const std::optional<std::string> family = engine::_resolve_family(mode_u8_, Json(kind_text));
    if (!family)
        throw InputError("옵션 종류를 확인하세요: " + kind_text);

    // With no unit selected, a family's sole unit is taken. With several, the text stays empty and
    // the definition lookup decides whether that is acceptable.
    std::string unit_text = py::strip(py::u8(unit->currentText()));
    if (unit_text.empty()) {
        const std::vector<std::string> units = engine::_family_units(mode_u8_, *family);
        if (units.size() == 1)
            unit_text = units.front();
    }
    const engine::OptionTypeDef* def = engine::_resolve_condition_def(mode_u8_, *family, unit_text);
    if (def == nullptr)
        fail(idx, "의 단위를 확인하세요.");

    // Stays null for NO_VALUE, so the key "value" is present in the result either way.
    Json number = nullptr;
    if (unit_text != py::u8(NO_VALUE)) {
        if (value_text.empty())
            fail(idx, "의 수치를 입력하세요.");
        const std::optional<double> parsed = py::parse_float(value_text);
        if (!parsed)
            fail(idx, "의 수치는 숫자로 입력하세요.");
        if (!std::isfinite(*parsed))
            fail(idx, "의 수치는 유한한 숫자로 입력하세요.");
        // For "cooldown", a typed 5 becomes 2 in mode "potential" and 1 in any other mode. 1.5
        // stays 1.5 in the first and becomes 1 in the others. Nothing tells the user that the
        // number was lowered.
        double v = *parsed;
        // The game caps the cooldown reduction of one line.
        if (def->key == "cooldown")
            v = std::min(v, mode_u8_ == "potential" ? 2.0 : 1.0);
        number = v;
    }

    Json out = Json::object();
    // Counted from 0, unlike the number in the caption and the error messages.
    out["slot"] = idx;
    out["key"] = def->key;
    out["op"] = "정확히";
    out["display"] = def->display.empty() ? def->label : def->display;
    out["kind"] = def->kind;
    out["unit"] = unit_text;
    out["value"] = std::move(number);
    return out;
}

} // namespace kelvarn::ui::equipment_module
