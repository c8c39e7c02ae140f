/*
 * Checks how table items order themselves by an exact decimal key or by case-folded text, and how
 * a table row is traced back to its result's index. The fixture fills a one-column table in which
 * an item carries its original position as ROW_ID and its parsed number as SORT_VALUE; the table
 * is then sorted and its texts or result indices are read back. The ids are given before sorting,
 * so they show where a row came from once it has moved.
 */
#include "kelvarn/shared/result_item.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTableWidget>

#include "support/qt_app.h"

namespace rv = kelvarn::shared::result_view;
using kelvarn::Decimal;
using kelvarn::Json;

namespace {

struct KeyCase
{
    Json value;
    int flag;
    const char* number; // exact decimal text
};

class ResultItemTest : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }

    // A one-column table whose cells carry the sort keys of `values` (or none) and row ids 0..n-1.
    static void fill(QTableWidget& table, const std::vector<Json>& values, bool numeric = true)
    {
        table.setColumnCount(1);
        table.setRowCount(int(values.size()));
        for (int r = 0; r < int(values.size()); ++r) {
            const Json& v = values[std::size_t(r)];
            auto* item = new rv::ResultItem(QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump()));
            item->setData(rv::ROW_ID, r);
            if (numeric)
                item->setData(rv::SORT_VALUE, QVariant::fromValue(rv::numeric_key(v)));
            // The table takes ownership of the item, so the tests do not delete it.
            table.setItem(r, 0, item);
        }
    }

    static std::vector<std::string> column_texts(const QTableWidget& table)
    {
        std::vector<std::string> out;
        for (int r = 0; r < table.rowCount(); ++r)
            out.push_back(table.item(r, 0)->text().toStdString());
        return out;
    }
};

TEST_F(ResultItemTest, NumericKeyReadsExactFiniteDecimalsOnly)
{
    // Commas and outer blanks are dropped, so "1,000" reads as 1000, while the inner blank of "1
    // 000" makes that text no number. A refused value yields flag 0 and number 0, and `true` is
    // refused rather than read as 1.
    const std::vector<KeyCase> cases = {
        {"1,000", 1, "1000"},
        {"  1000  ", 1, "1000"},
        {1000, 1, "1000"},
        {"-42", 1, "-42"},
        {"12.50", 1, "12.5"},
        {12.5, 1, "12.5"},
        {"1,000,000,000,000", 1, "1000000000000"},
        {"123456789012345678901234567890.5", 1, "123456789012345678901234567890.5"},
        {"1e3", 1, "1000"},
        {"", 0, "0"},
        {Json(), 0, "0"},
        {"1.2억", 0, "0"},
        {"NaN", 0, "0"},
        {"Infinity", 0, "0"},
        {"-Infinity", 0, "0"},
        {"1 000", 0, "0"},
        {true, 0, "0"},
    };
    for (const auto& c : cases) {
        const rv::SortKey key = rv::numeric_key(c.value);
        EXPECT_EQ(key.flag, c.flag) << c.value.dump();
        EXPECT_TRUE(key.number == Decimal(std::string_view(c.number))) << c.value.dump() << " -> " << key.number.str();
    }
}

TEST_F(ResultItemTest, NumericColumnSortsNonNumbersBelowNumbers)
{
    QTableWidget table;
    fill(table, {"30", "4", "abc", ""});
    table.sortItems(0, Qt::AscendingOrder);
    auto ascending = column_texts(table);
    ASSERT_EQ(ascending.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(ascending.begin() + 2, ascending.end())),
              (std::vector<std::string>{"4", "30"}));
    // Both non-numbers have the key flag 0, number 0, so neither has to come first and the test
    // accepts either order.
    EXPECT_TRUE((ascending[0] == "abc" && ascending[1] == "") || (ascending[0] == "" && ascending[1] == "abc"));

    table.sortItems(0, Qt::DescendingOrder);
    auto descending = column_texts(table);
    EXPECT_EQ(descending[0], "30");
    EXPECT_EQ(descending[1], "4");
}

TEST_F(ResultItemTest, ExactDecimalsOrderBeyondDoublePrecision)
{
    QTableWidget table;
    // 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992; a key held as a
    // double would make the two tie.
    fill(table, {"9007199254740993", "9007199254740992", "1,000", "999.5"});
    table.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(column_texts(table),
              (std::vector<std::string>{"999.5", "1,000", "9007199254740992", "9007199254740993"}));
}

TEST_F(ResultItemTest, ItemsWithoutBothKeysCompareByFoldedText)
{
    rv::ResultItem keyed("b");
    keyed.setData(rv::SORT_VALUE, QVariant::fromValue(rv::numeric_key(1)));
    rv::ResultItem plain("A");
    // Text decides when only one side has a key: "a" < "b".
    EXPECT_TRUE(plain < keyed);
    EXPECT_FALSE(keyed < plain);

    // Full case folding turns ß into ss, so both texts become "strasse" and neither is less than
    // the other.
    rv::ResultItem upper("STRASSE"), sharp("straße");
    EXPECT_FALSE(upper < sharp);
    EXPECT_FALSE(sharp < upper);

    rv::ResultItem mixed("Hello"), lower("hello");
    EXPECT_FALSE(mixed < lower);
    EXPECT_FALSE(lower < mixed);

    // A changed text is folded afresh.
    lower.setText("zeta");
    EXPECT_TRUE(mixed < lower);
}

TEST_F(ResultItemTest, ResultIndexFollowsTheRowIdAcrossSorting)
{
    QTableWidget table;
    EXPECT_EQ(rv::result_index(table), -1);
    EXPECT_EQ(rv::result_index(table, 0), -1);

    fill(table, {"30", "4", "100"});
    EXPECT_EQ(rv::result_index(table), -1); // no current row
    EXPECT_EQ(rv::result_index(table, -2), -1);
    EXPECT_EQ(rv::result_index(table, 3), -1);

    table.sortItems(0, Qt::AscendingOrder); // 4, 30, 100
    // Before the sort the ids were 0 for 30, 1 for 4 and 2 for 100, so the rows now read 1, 0, 2.
    EXPECT_EQ(rv::result_index(table, 0), 1);
    EXPECT_EQ(rv::result_index(table, 1), 0);
    EXPECT_EQ(rv::result_index(table, 2), 2);
    table.setCurrentCell(2, 0);
    EXPECT_EQ(rv::result_index(table), 2);

    // An id stored as text is not accepted, even though "7" could be converted to an int.
    table.item(0, 0)->setData(rv::ROW_ID, QStringLiteral("7"));
    EXPECT_EQ(rv::result_index(table, 0), -1);
    table.setRowCount(4);
    table.setColumnCount(2);
    table.setItem(3, 1, new rv::ResultItem("x"));
    EXPECT_EQ(rv::result_index(table, 3), -1); // no cell in column 0
}

} // namespace
