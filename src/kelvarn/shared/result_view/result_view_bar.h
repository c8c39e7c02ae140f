#pragma once
// The strip above a result table: word filter, shown and total counts, retry and resume buttons and
// the notice that tells how complete the shown results are. It switches sorting on for the table.

#include <functional>
#include <memory>
#include <span>

#include <QWidget>

#include "kelvarn/base/json.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kelvarn::shared::result_view {

class ResultViewBar : public QWidget
{
    Q_OBJECT

public:
    // The page's current result list; a table row's row id is its result's position in it.
    using Results = std::function<std::span<const Json>()>;

    // The same list held as shared rows (a page whose rows are rewritten in place); a null row
    // matches no word.
    using SharedResults = std::function<std::span<const std::shared_ptr<Json>>()>;

    ResultViewBar(QTableWidget* table, Results results, QWidget* parent = nullptr);
    ResultViewBar(QTableWidget* table, SharedResults shared_results, QWidget* parent = nullptr);

    // Buttons and notice from a completion state map (search summary or restored checkpoint state).
    void set_completion(const Json& state);
    // Hides the rows that do not hold every word of the query and refreshes the count. Never throws.
    void apply_filter();

    // Part of the interface: the page wires the buttons and resets them when a search starts.
    QTableWidget* table;
    Results results;
    SharedResults shared_results; // used instead of `results` when set
    QLineEdit* query;
    QLabel* count;
    QPushButton* retry;
    QPushButton* resume;
    QLabel* notice;
};

} // namespace kelvarn::shared::result_view
