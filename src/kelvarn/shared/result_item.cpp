#include "kelvarn/shared/result_item.h"

#include <QTableWidget>

#include "kelvarn/base/py.h"

namespace kelvarn::shared::result_view {

SortKey numeric_key(const Json& value)
{
    std::string text = py::str(value);
    std::erase(text, ',');
    const auto number = Decimal::parse(py::strip(text));
    if (!number || !number->is_finite())
        return {};
    return {1, *number};
}

const std::string& ResultItem::folded_text() const
{
    if (!folded_)
        folded_ = py::casefold(py::u8(text()));
    return *folded_;
}

namespace {

std::optional<SortKey> key_of(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<SortKey>())
        return value.value<SortKey>();
    return std::nullopt;
}

std::optional<int> id_of(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toInt();
    default:
        return std::nullopt;
    }
}

} // namespace

void ResultItem::setData(int role, const QVariant& value)
{
    QTableWidgetItem::setData(role, value);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        folded_.reset();
    else if (role == SORT_VALUE)
        key_ = key_of(data(SORT_VALUE));
    else if (role == ROW_ID)
        id_ = id_of(data(ROW_ID));
}

bool ResultItem::operator<(const QTableWidgetItem& other) const
{
    if (const ResultItem* item = from(&other)) {
        if (key_ && item->key_)
            return *key_ < *item->key_;
        return folded_text() < item->folded_text();
    }
    const std::optional<SortKey> theirs = key_of(other.data(SORT_VALUE));
    if (key_ && theirs)
        return *key_ < *theirs;
    return folded_text() < py::casefold(py::u8(other.text()));
}

int result_index(const QTableWidget& table, std::optional<int> row)
{
    const int r = row.value_or(table.currentRow());
    if (r < 0)
        return -1;
    const QTableWidgetItem* item = table.item(r, 0);
    if (!item)
        return -1;
    if (const ResultItem* cell = ResultItem::from(item))
        return cell->row_id().value_or(-1);
    return id_of(item->data(ROW_ID)).value_or(-1);
}

} // namespace kelvarn::shared::result_view
