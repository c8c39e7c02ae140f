// GUI-thread cost of filling and filtering a 10,000-row result table: each batch the batcher
// writes (with the page's filter pass after it and the repaint that follows), and one filter pass per
// keystroke in the result view bar.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include "../bench_gui.h"
#include "kelvarn/base/json.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_view/result_view_bar.h"

namespace rb = kelvarn::shared::result_batches;
namespace rv = kelvarn::shared::result_view;
using kelvarn::Json;

namespace bench = kelvarn::bench;

namespace {

// Builds one fixed set of synthetic results and drives it through a real table, filter bar and
// batcher. Page wires these together: the batcher writes rows to the table and then calls the
// bar's filter, which reads the first `shown` entries of `results`. Callers therefore raise
// `shown` before they enqueue a row. The fill benchmarks queue all rows and time the flushes one
// by one, while the keystroke benchmark flushes everything first and times only changes of the
// query text.
constexpr int ROWS = 10000;

// The order matters: format() emits cells in it, and the sort columns and the batcher's numeric
// pairs refer to it by index, so 6 means 전투력.
const QStringList COLUMNS = {"닉네임",   "레벨",   "직업", "월드",   "장비명",
                             "스타포스", "전투력", "길드", "기준일", "비고"};

std::vector<Json> make_results()
{
    static const char* syllables[] = {"김", "별", "빛", "소", "녀", "아", "크", "루", "나", "해", "달", "검"};
    static const char* jobs[] = {"아크메이지(불,독)", "비숍", "나이트로드", "아델", "카데나", "호영"};
    static const char* worlds[] = {"스카니아", "베라", "루나", "엘리시움", "크로아"};
    static const char* items[] = {"제네시스 블레이드", "아케인셰이드 투핸드소드", "에테르넬 나이트헬름",
                                  "루즈 컨트롤 머신 마크"};
    // A fixed seed gives the same rows in every run, so figures from different runs compare the
    // same work.
    std::mt19937 random(7);
    std::vector<Json> results;
    results.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        std::string nick;
        for (int k = 0; k < 4; ++k)
            nick += syllables[random() % 12];
        // The appended row index makes each nickname unique even when the four random syllables
        // repeat. 전투력 is text of exactly nine digits, and 길드 is null for about one row in three.
        results.push_back(Json{{"닉네임", nick + std::to_string(i)},
                               {"레벨", 260 + int(random() % 40)},
                               {"직업", jobs[random() % 6]},
                               {"월드", worlds[random() % 5]},
                               {"장비명", items[random() % 4]},
                               {"스타포스", int(random() % 23)},
                               {"전투력", std::to_string(100000000 + random() % 900000000)},
                               {"길드", random() % 3 ? Json("길드" + std::to_string(random() % 50)) : Json()},
                               {"기준일", "2025-01-01"},
                               {"비고", ""}});
    }
    return results;
}

std::vector<Json> format(const Json& row)
{
    std::vector<Json> cells;
    cells.reserve(std::size_t(COLUMNS.size()));
    for (const QString& column : COLUMNS) {
        // Looked up by name, so each row needs all ten keys; a null 길드 becomes an empty cell.
        const Json& value = row.at(column.toStdString());
        cells.push_back(value.is_null() ? Json("") : value);
    }
    return cells;
}

struct Page
{
    explicit Page(int sort_column)
    {
        // The application has to exist before the first widget is constructed.
        bench::app();
        table = std::make_unique<QTableWidget>(0, int(COLUMNS.size()));
        table->setHorizontalHeaderLabels(COLUMNS);
        table->resize(1100, 700);
        // The lambda builds the span anew on each call, so the bar sees later changes of `shown`
        // without being told.
        bar = std::make_unique<rv::ResultViewBar>(table.get(),
                                                  [this] { return std::span<const Json>(results.data(), shown); });
        // With no rows yet there is nothing to sort; this sets the column and descending order in
        // the header before the first batch arrives.
        table->sortItems(sort_column, Qt::DescendingOrder);
        // Created after the bar, because its callback dereferences `bar`. The indices in the pairs
        // are positions in COLUMNS and must follow any reordering there.
        batcher = new rb::TableResultBatcher(table.get(), format, [this] { bar->apply_filter(); }, {}, 40, 80, 160,
                                             {{1, "레벨"}, {5, "스타포스"}, {6, "전투력"}});
        table->show();
        // Handles the first layout and paint now, so that they don't fall into a measured step.
        QApplication::processEvents();
    }
    // The bar was given a raw pointer to the table, so it goes while the table still exists.
    ~Page() { bar.reset(); }

    std::vector<Json> results = make_results();
    std::size_t shown = 0;
    std::unique_ptr<QTableWidget> table;
    std::unique_ptr<rv::ResultViewBar> bar;
    rb::TableResultBatcher* batcher = nullptr;
};

// Each timed step: one flush (160 rows plus the page's filter pass after it); the repaint that follows
// in the event loop is counted apart, as it depends on the visible rows only.
void fill(benchmark::State& state, int sort_column, const char* query)
{
    double worst = 0, total = 0, worst_paint = 0;
    long batches = 0;
    for (auto _ : state) {
        // A new page for each iteration starts from an empty table; building it and its rows is
        // not timed.
        Page page(sort_column);
        // Set before any row is queued, so the filter pass after each batch already works with
        // this query.
        page.bar->query->setText(query);
        double iteration = 0;
        for (int i = 0; i < ROWS; ++i) {
            // Raised first so that the span already covers row i when it is queued. Once this loop
            // ends, the filter passes below see all 10,000 results, even while the table holds
            // fewer rows.
            page.shown = std::size_t(i) + 1;
            page.batcher->enqueue(i, page.results[std::size_t(i)]);
        }
        while (page.batcher->pending_count() > 0) {
            const double start = bench::thread_ms();
            page.batcher->flush();
            const double ms = bench::thread_ms() - start;
            QApplication::processEvents();
            // Time since start less the flush: with start 100, flush end 104 and events done at
            // 110, the repaint is 10 - 4 = 6 ms.
            worst_paint = std::max(worst_paint, bench::thread_ms() - start - ms);
            worst = std::max(worst, ms);
            iteration += ms;
            ++batches;
        }
        benchmark::DoNotOptimize(page.table->rowCount());
        total += iteration;
        // Manual time is given in seconds, and only the flushes are in it.
        state.SetIterationTime(iteration / 1000.0);
    }
    state.counters["worst_batch_ms"] = worst;
    // The mean is over the batches of all iterations, whereas the `batches` counter is per
    // iteration: 126 flushes in 2 iterations show as 63.
    state.counters["mean_batch_ms"] = batches ? total / double(batches) : 0;
    state.counters["worst_repaint_ms"] = worst_paint;
    state.counters["batches"] = double(batches) / double(state.iterations());
}

void BM_FillByTextColumn(benchmark::State& state)
{
    fill(state, 0, "");
}
void BM_FillByNumericColumn(benchmark::State& state)
{
    // Column 6 is 전투력, one of the three columns named to the batcher in its pairs, though its
    // values arrive as text.
    fill(state, 6, "");
}
void BM_FillWithQuery(benchmark::State& state)
{
    // The query joins a nickname syllable and a world: about 29% of nicknames contain 김 (1 -
    // (11/12)^4), and about a fifth of the rows are in 스카니아.
    fill(state, 0, "김 스카니아");
}

// One keystroke: the bar re-filters all 10,000 rows (hiding and showing about half of them).
void BM_FilterKeystroke(benchmark::State& state)
{
    Page page(0);
    // All rows are made visible to the bar at once, since nothing is timed until the table is
    // full.
    page.shown = page.results.size();
    for (int i = 0; i < ROWS; ++i)
        page.batcher->enqueue(i, page.results[std::size_t(i)]);
    page.batcher->flush_all();
    QApplication::processEvents();
    // Neighbouring texts differ, also from the last back to the first. This matters because
    // QLineEdit reports no change when it is given the text it already holds, and such a step
    // would time nothing.
    const char* keystrokes[] = {"김", "김 빛", "김 빛 스", "김 빛", "김", "", "비숍", "비숍 루나", "비숍", ""};
    std::size_t next = 0;
    double worst = 0, worst_paint = 0;
    for (auto _ : state) {
        const double start = bench::thread_ms();
        page.bar->query->setText(keystrokes[next++ % std::size(keystrokes)]); // runs apply_filter
        const double ms = bench::thread_ms() - start;
        QApplication::processEvents();
        worst_paint = std::max(worst_paint, bench::thread_ms() - start - ms);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_filter_ms"] = worst;
    state.counters["worst_repaint_ms"] = worst_paint;
}

} // namespace

BENCHMARK(BM_FillByTextColumn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_FillByNumericColumn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_FillWithQuery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
// 40 iterations go through the ten texts four times.
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
