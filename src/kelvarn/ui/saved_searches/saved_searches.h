#pragma once
// The whole search form as a FormState (its controls by member path, the day and the HEXA levels),
// its checked restore, and the saved-conditions bar that keeps named states in a record file.
// GUI thread only.
//
// Owner pages share no base page class: each implements FormOwner and fills its `form_members`
// registry while it builds the form, so the registry's order is the order in which the page first
// stored each member.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/missing_key.h"
#include "kelvarn/base/json.h"

class QComboBox;
class QPushButton;
class QSpinBox;

namespace kelvarn::core::hexa_catalog {
class HexaCoreCatalog;
}
namespace kelvarn::shared::calendar {
class PopupDatePicker;
}

namespace kelvarn::ui::saved_searches {

// The two bars' record files in the user-data folder and the maps they use.
inline constexpr const char* DETAILED_MODE = "detailed";
inline constexpr const char* DETAILED_FILE = "unified_search_presets.json";
inline constexpr const char* EQUIPMENT_MODE = "equipment";
inline constexpr const char* EQUIPMENT_FILE = "saved_searches.json";

// A lookup that found no entry (a saved name gone from the file, a HEXA core without level box). The
// message is the key between single quotes; callers treat it as a failed restore.
class MissingEntryError : public MissingKeyError
{
public:
    explicit MissingEntryError(const std::string& key) : MissingKeyError("'" + key + "'") {}
};

class FormEntry;
// One step down from a map or list entry: the map key or the decimal index, and the value there.
using FormChildren = std::vector<std::pair<QString, FormEntry>>;

// The value of one owner member. Maps, lists and rows are held live: the walk reads the page's own
// container each time, so entries added or replaced later are seen at their place.
class FormEntry
{
public:
    enum class Kind
    {
        Other, // ignored by the walk
        Widget,
        Map,
        List,
        Row,
    };
    struct RowParts
    {
        QWidget* kind = nullptr;
        QWidget* unit = nullptr;
        QWidget* value = nullptr;
    };

    FormEntry() = default;
    // A control, or any other widget (which the walk neither reads nor looks inside).
    FormEntry(QWidget* widget) : kind_(widget ? Kind::Widget : Kind::Other), widget_(widget) {}

    // A text-keyed map held by the page (QMap/std::map of QString or std::string keys, or a vector of
    // (key, value) pairs), read live through its address.
    template <class Map> static FormEntry map(const Map& container)
    {
        FormEntry entry;
        entry.kind_ = Kind::Map;
        entry.children_ = [&container] {
            FormChildren out;
            if constexpr (requires { container.keyValueBegin(); }) {
                for (auto it = container.keyValueBegin(); it != container.keyValueEnd(); ++it)
                    out.emplace_back(key_text((*it).first), of((*it).second));
            } else {
                for (const auto& [key, value] : container)
                    out.emplace_back(key_text(key), of(value));
            }
            return out;
        };
        return entry;
    }

    // A list held by the page (any range of member values), read live through its address.
    template <class List> static FormEntry list(const List& container)
    {
        FormEntry entry;
        entry.kind_ = Kind::List;
        entry.children_ = [&container] {
            FormChildren out;
            for (const auto& value : container)
                out.emplace_back(QString::number(out.size()), of(value));
            return out;
        };
        return entry;
    }

    // An option row: any object with the members `kind`, `unit` and `value` (each may be null), read
    // live through its address.
    template <class Row> static FormEntry row(const Row* object)
    {
        FormEntry entry;
        entry.kind_ = object ? Kind::Row : Kind::Other;
        entry.row_ = [object] { return RowParts{object->kind, object->unit, object->value}; };
        return entry;
    }
    // A row whose parts are given directly; any of them may be null.
    static FormEntry row(QWidget* kind, QWidget* unit, QWidget* value)
    {
        FormEntry entry;
        entry.kind_ = Kind::Row;
        entry.row_ = [=] { return RowParts{kind, unit, value}; };
        return entry;
    }

    // The entry of one element of a map or list: a widget, an entry, a row pointer, or a nested
    // container (read live); anything else is ignored.
    template <class T> static FormEntry of(const T& value)
    {
        // Rows first: an option row is itself a widget, but the walk reads its three parts.
        if constexpr (std::is_same_v<T, FormEntry>)
            return value;
        else if constexpr (std::is_pointer_v<T> && requires { value->kind, value->unit, value->value; })
            return row(value);
        else if constexpr (std::is_pointer_v<T> &&
                           std::is_base_of_v<QWidget, std::remove_cv_t<std::remove_pointer_t<T>>>)
            return FormEntry(static_cast<QWidget*>(value));
        else if constexpr (
            requires { value.get()->kind; } || requires { static_cast<QWidget*>(value.get()); })
            return of(value.get());
        else if constexpr (
            requires { typename T::key_type; } || requires { value.begin()->first; })
            return map(value);
        else if constexpr (requires { value.begin(); })
            return list(value);
        else
            return FormEntry();
    }

    Kind kind() const { return kind_; }
    QWidget* widget() const { return widget_; }
    FormChildren children() const { return children_ ? children_() : FormChildren{}; }
    RowParts row_parts() const { return row_ ? row_() : RowParts{}; }

private:
    static QString key_text(const QString& key) { return key; }
    static QString key_text(const std::string& key) { return QString::fromStdString(key); }
    static QString key_text(const char* key) { return QString::fromUtf8(key); }

    Kind kind_ = Kind::Other;
    QWidget* widget_ = nullptr;
    std::function<FormChildren()> children_;
    std::function<RowParts()> row_;
};

// The owner's form members by name, in the order each name was first stored.
class FormRegistry
{
public:
    // Storing a name again replaces its value at its first place.
    void store(const QString& name, FormEntry entry);
    const std::vector<std::pair<QString, FormEntry>>& entries() const { return entries_; }

private:
    std::vector<std::pair<QString, FormEntry>> entries_;
};

// (core type, core name) -> level box, in grid order.
using HexaLevelSpins = std::vector<std::pair<std::pair<QString, QString>, QSpinBox*>>;

// What a search page offers to the form code. The HEXA members and `_expand_applied_sections` are
// optional: the defaults stand for a page without them. The HEXA boxes are never registry entries.
class FormOwner
{
public:
    virtual ~FormOwner() = default;

    // The `pages` entry "search": the page holding the conditions form.
    virtual QWidget* search_page() = 0;
    // The form's ranking date picker.
    virtual shared::calendar::PopupDatePicker* date() = 0;
    // The job box; its current text names the job whose HEXA cores are restored.
    virtual QComboBox* job() = 0;
    // Every condition back to its default, the date at the latest complete day, HEXA levels at 0.
    virtual void reset_all() = 0;
    // Whether the page's `search_thread` exists and is running.
    virtual bool search_running() = 0;
    // Shows one text in the page's status line.
    virtual void status(const QString& msg) = 0;

    virtual const HexaLevelSpins* hexa_level_spins() { return nullptr; }
    virtual core::hexa_catalog::HexaCoreCatalog* hexa_catalog() { return nullptr; }
    // Rebuilds the HEXA grid and hexa_level_spins from a HEXA groups map.
    virtual void _render_hexa_groups(const Json& groups) { (void)groups; }
    // Opens the sections that hold conditions after a restore.
    virtual void _expand_applied_sections() {}

    FormRegistry form_members;
};

// Path -> control of the search page, in walk order.
using ControlMap = std::vector<std::pair<QString, QWidget*>>;

// The combo boxes, line edits, spin boxes and check boxes of the search page by member path. Reads only.
ControlMap controls(FormOwner& owner);

// {"controls", "date", "date_mode", "hexa"}. With raw_date false the date text is parsed and checked
// (InputError with the entry's Korean message); with raw_date true the day is the latest complete one.
Json capture_form(FormOwner& owner, bool raw_date = false);

// Puts a FormState back: checks shape and day before any change, then resets and applies. Undoes
// nothing itself. Throws InputError for a refused state or value, MissingEntryError for a restored
// HEXA core without level box.
void apply_form(FormOwner& owner, const Json& state);

// The one-line bar of saved condition sets on a search page; a child of the owner's search page.
class SavedSearchBar : public QWidget
{
    Q_OBJECT

public:
    SavedSearchBar(FormOwner* owner, const QString& mode, std::filesystem::path path);

    static bool valid_record(const Json& data);
    Json read();
    void write(const Json& data);
    void refresh(const QString& selected = QString());
    void save_named(const QString& name);
    void load_named(const QString& name);

    // Button actions; they show every failure as a warning instead of passing it on.
    void save();
    void load();
    // `delete` in C++ is a keyword.
    void delete_();

    FormOwner* owner;
    const QString mode;
    const std::filesystem::path path;
    QComboBox* names;
    QPushButton* save_button;
    QPushButton* load_button;
    QPushButton* delete_button;
};

} // namespace kelvarn::ui::saved_searches
