#pragma once
// Result table cells: every cell carries its result's row id, numeric columns also an exact numeric
// sort key, so sorting and row look-up work whatever order the rows are in.

#include <optional>
#include <string>

#include <QMetaType>
#include <QTableWidgetItem>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/json.h"

class QTableWidget;

namespace kelvarn::shared::result_view {

inline constexpr int ROW_ID = Qt::UserRole;         // the row id of the result shown in the row
inline constexpr int SORT_VALUE = Qt::UserRole + 1; // the numeric sort key, numeric columns only

// (1, exact number) for a finite decimal number, (0, 0) for anything else; ordered by flag, then number.
struct SortKey
{
    int flag = 0;
    Decimal number;

    friend bool operator<(const SortKey& a, const SortKey& b)
    {
        return a.flag != b.flag ? a.flag < b.flag : a.number < b.number;
    }
    friend bool operator==(const SortKey& a, const SortKey& b) { return a.flag == b.flag && a.number == b.number; }
};

// The sort key of a raw cell value: its text form without commas and surrounding white space, read as
// a decimal number.
SortKey numeric_key(const Json& value);

// A result table cell. Sorts by SORT_VALUE when both cells carry one, else by case-folded text.
class ResultItem : public QTableWidgetItem
{
public:
    // The item type, so that a sort tells result cells apart without a dynamic cast.
    static constexpr int TYPE = QTableWidgetItem::UserType + 0x5249;

    ResultItem() : QTableWidgetItem(TYPE) {}
    explicit ResultItem(const QString& text) : QTableWidgetItem(text, TYPE) {}

    // The cell as a ResultItem, or nullptr for another kind of item.
    static const ResultItem* from(const QTableWidgetItem* item)
    {
        return item && item->type() == TYPE ? static_cast<const ResultItem*>(item) : nullptr;
    }

    bool operator<(const QTableWidgetItem& other) const override;
    void setData(int role, const QVariant& value) override;

    // The display text, fully case-folded (UTF-8).
    const std::string& folded_text() const;
    // The SORT_VALUE data as a key; none when absent or not a key.
    const std::optional<SortKey>& sort_key() const { return key_; }
    // The ROW_ID data when it is an integer.
    std::optional<int> row_id() const { return id_; }

private:
    // Copies of the data a sort and a row look-up read, kept in step by setData so that they cost no
    // variant look-ups; the folded text is made on first use.
    mutable std::optional<std::string> folded_;
    std::optional<SortKey> key_;
    std::optional<int> id_;
};

// The row id in column 0 of `row` (the current row when absent), or -1.
int result_index(const QTableWidget& table, std::optional<int> row = std::nullopt);

} // namespace kelvarn::shared::result_view

Q_DECLARE_METATYPE(kelvarn::shared::result_view::SortKey)
