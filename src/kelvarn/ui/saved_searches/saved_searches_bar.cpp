/*
 * Keeps named search conditions in one JSON record and offers them in a combo box beside save,
 * load and delete buttons. A button runs its action through guarded(), so the methods below report
 * trouble by throwing. Saving and deleting read the whole record, change the map under the bar's
 * mode, write the record back and refill the combo box. Loading reads the record again, hands the
 * chosen entry to apply_form and rolls the form back if that fails. The combo box holds only
 * names; the conditions themselves stay in the file.
 */
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"

namespace kelvarn::ui::saved_searches {

namespace records = core::json_records;

namespace {

const char* const PLACEHOLDER = "저장한 통합 검색 조건";

// Stands in for the record while no file exists. It has the shape valid_record asks for, so the
// first save can add a name to it and write it.
Json empty_record()
{
    return Json{{"schema", 1}, {"equipment", Json::object()}, {"detailed", Json::object()}};
}


QString what_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Runs a button action; every failure becomes a warning under `title`, none leaves the slot.
template <class Action> void guarded(SavedSearchBar* bar, const char* title, Action action)
{
    QString message;
    try {
        action();
        return;
    } catch (const std::exception& error) {
        message = what_text(error);
    } catch (...) {
        message = QStringLiteral("알 수 없는 오류가 발생했습니다.");
    }
    // Showing the notice may throw as well, so it has a try of its own; an exception must not
    // travel back into Qt's signal delivery.
    try {
        common_shell::show_notice(bar, QString::fromUtf8(title), message, QStringLiteral("warning"));
    } catch (...) {
    }
}

} // namespace

SavedSearchBar::SavedSearchBar(FormOwner* owner_, const QString& mode_, std::filesystem::path path_)
    : QWidget(owner_->search_page()), owner(owner_), mode(mode_), path(std::move(path_))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    names = new QComboBox(this);
    names->setMinimumWidth(180);
    row->addWidget(names, 1);
    save_button = new QPushButton(QStringLiteral("조건 저장"), this);
    load_button = new QPushButton(QStringLiteral("불러오기"), this);
    delete_button = new QPushButton(QStringLiteral("삭제"), this);
    for (QPushButton* button : {save_button, load_button, delete_button}) {
        button->setObjectName(QStringLiteral("ghostButton"));
        row->addWidget(button);
    }
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(load_button, &QPushButton::clicked, this, [this] { load(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_(); });
    // Runs last because it fills the combo box created above. An unreadable file does not stop
    // construction: refresh() turns it into a tooltip.
    refresh();
}

// Passed to both read_record and write_record as their check. It is not tied to a bar's mode, so
// both maps must be there: {"schema": 1, "equipment": {}} is refused for lack of "detailed". Extra
// keys are accepted.
bool SavedSearchBar::valid_record(const Json& data)
{
    if (!data.is_object())
        return false;
    const auto schema = data.find("schema");
    if (schema == data.end() || !json::python_equal(*schema, 1))
        return false;
    for (const char* key : {"equipment", "detailed"}) {
        const auto it = data.find(key);
        if (it == data.end() || !it->is_object())
            return false;
    }
    return true;
}

Json SavedSearchBar::read()
{
    if (!records::record_exists(path))
        return empty_record();
    auto [data, used] = records::read_record(path, &SavedSearchBar::valid_record);
    // Another path coming back means the data was taken from a different file than the one asked
    // for. The tooltip says so and the read carries on with that data.
    if (used != path)
        names->setToolTip(QStringLiteral("저장 조건이 손상되어 유효한 자동 백업을 사용합니다."));
    // valid_record knows just the two fixed maps. The bar's own mode is checked here, because
    // callers index data[mode] without testing it again.
    const std::string key = mode.toStdString();
    if (!data.is_object() || !data.contains("schema") || !json::python_equal(data["schema"], 1) || !data.contains(key) ||
        !data[key].is_object())
        throw InputError("저장 조건 파일을 확인할 수 없습니다.");
    return std::move(data);
}

void SavedSearchBar::write(const Json& data)
{
    // Rewords a FileError so the notice names the operation and the path, and keeps its type.
    // Other exceptions pass through unchanged.
    try {
        records::write_record(path, data, &SavedSearchBar::valid_record);
    } catch (const FileError& error) {
        throw FileError(atomic_file::failure_text("검색 조건을 저장하지 못했습니다", path, error.what()));
    }
}

void SavedSearchBar::refresh(const QString& selected)
{
    names->clear();
    // The placeholder carries no item data. An invalid currentData() is how load() and delete_()
    // recognise that no condition is chosen.
    names->addItem(QString::fromUtf8(PLACEHOLDER));
    try {
        const Json data = read();
        std::vector<std::string> keys;
        for (const auto& [name, value] : data[mode.toStdString()].items())
            keys.push_back(name);
        // UTF-8 byte order is code-point order.
        std::sort(keys.begin(), keys.end());
        for (const std::string& name : keys) {
            const QString text = QString::fromStdString(name);
            // The name is stored as item data too, so lookups go by data and cannot hit the
            // placeholder's text.
            names->addItem(text, text);
        }
    } catch (const std::exception&) {
        // The failure may come after some names were added, so the list is cut back to the
        // placeholder.
        names->clear();
        names->addItem(QString::fromUtf8(PLACEHOLDER));
        names->setToolTip(QStringLiteral("저장 조건 파일을 읽을 수 없습니다. 원본 파일은 유지됩니다."));
        return;
    }
    // A null name asks for no selection, which leaves the placeholder current. A name that is not
    // in the list has the same result.
    if (selected.isNull())
        return;
    const int index = names->findData(selected);
    if (index >= 0)
        names->setCurrentIndex(index);
}

void SavedSearchBar::save_named(const QString& name)
{
    // Length is measured after stripping, so a name of nothing but blanks counts 0 and is refused.
    // The stripped form is also the key that is stored and then selected.
    const std::string clean = py::strip(name.toStdString());
    const std::size_t length = py::cp_len(clean);
    if (length < 1 || length > 80)
        throw InputError("조건 이름은 1~80자로 입력하세요.");
    Json data = read();
    Json state = capture_form(*owner, false);
    // An entry already saved under this name is replaced. Reading and capturing come before the
    // write, so a failure in either leaves the file as it was.
    data[mode.toStdString()][clean] = std::move(state);
    write(data);
    refresh(QString::fromStdString(clean));
}

// Looks the name up in a fresh read of the file, not in the combo box, which may be older; a name
// that has since gone raises MissingEntryError.
void SavedSearchBar::load_named(const QString& name)
{
    if (owner->search_running())
        throw InputError("검색을 중지한 뒤 조건을 불러오세요.");
    const Json data = read();
    const std::string key = name.toStdString();
    const Json& map = data[mode.toStdString()];
    if (!map.contains(key))
        throw MissingEntryError(key);
    const Json entry = map[key];

    // apply_form resets the form before filling it, so the way back must be captured first. The
    // date's raw text is kept apart because apply_form takes only a complete day within range, and
    // the field may hold something else.
    const Json snapshot = capture_form(*owner, true);
    const QString raw_text = owner->date()->text();
    try {
        apply_form(*owner, entry);
        owner->_expand_applied_sections();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The restore's own error is the one reported, even when putting the snapshot back fails too.
        try {
            apply_form(*owner, snapshot);
        } catch (...) {
        }
        // Comes after the snapshot, since apply_form sets the picker itself, and runs even when
        // the snapshot could not be applied.
        owner->date()->setText(raw_text);
        std::rethrow_exception(failure);
    }
}

void SavedSearchBar::save()
{
    guarded(this, "조건 저장", [this] {
        // The dialog opens with the chosen name, so accepting it unchanged overwrites that entry.
        // With the placeholder current it opens blank.
        const QString start = names->currentData().toString();
        const auto [text, accepted] = dialog_theme::themed_text_input(
            this, QStringLiteral("검색 조건 저장"), QStringLiteral("조건 이름"), start, QStringLiteral("저장"));
        if (!accepted)
            return;
        save_named(text);
        owner->status(QStringLiteral("검색 조건을 저장했습니다."));
    });
}

void SavedSearchBar::load()
{
    guarded(this, "조건 불러오기", [this] {
        const QVariant data = names->currentData();
        if (!data.isValid())
            return;
        load_named(data.toString());
        owner->status(QStringLiteral("통합 검색 조건을 불러왔습니다."));
    });
}

void SavedSearchBar::delete_()
{
    guarded(this, "조건 삭제", [this] {
        const QVariant current = names->currentData();
        if (!current.isValid())
            return;
        Json data = read();
        // A name already gone from the file is no error.
        data[mode.toStdString()].erase(current.toString().toStdString());
        write(data);
        // Called without a name, so the placeholder becomes current and a second press of delete
        // does nothing.
        refresh();
        owner->status(QStringLiteral("선택한 저장 조건을 삭제했습니다."));
    });
}

} // namespace kelvarn::ui::saved_searches
