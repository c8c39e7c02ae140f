/*
 * Keeps two things in step with the page: which table rows are hidden, and what the buttons and
 * the notice say. A change of the query text or of the sort column runs apply_filter, which takes
 * each row's id, finds the result at that position in the page's list and looks for the folded
 * query words in its folded text. The list is asked for on each run and not kept, and nothing here
 * watches it, so the page has to call apply_filter after changing it. set_completion works apart
 * from the filter, from one state map.
 */
#include "kelvarn/shared/result_view/result_view_bar.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/shared/clear_button.h"
#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view/result_view_tables.h"
#include "kelvarn/shared/result_view/table_keys.h"

namespace kelvarn::shared::result_view {

namespace {

// The keys of a result row that the filter searches, in joining order.
constexpr std::string_view FILTER_KEYS[] = {"닉네임", "직업", "월드", "장비명", "길드"};

// Counts on collapse_whitespace leaving single blanks: an empty word would be found in any text.
// "abc de" gives "abc" (start 0, end 3), then "de" (start 4, end 6), and start 7 ends the loop.
std::vector<std::string> split_words(const std::string& folded)
{
    std::vector<std::string> words;
    const std::string collapsed = py::collapse_whitespace(folded);
    std::size_t start = 0;
    while (start < collapsed.size()) {
        std::size_t end = collapsed.find(' ', start);
        if (end == std::string::npos)
            end = collapsed.size();
        words.push_back(collapsed.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Full case folding of `text` in place. ASCII and Hangul syllables, nearly all of what a result row
// holds, fold by lower-casing ASCII letters; any other text goes through py::casefold.
void fold(std::string& text)
{
    // The scan itself changes nothing, so the first character outside both groups can still hand
    // the whole text, untouched, to py::casefold.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const auto next = [&text, i](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        // Hangul syllables are three UTF-8 bytes with a lead byte from EA to ED. The size test has
        // to come before next() reads the two bytes that follow. EA B0 80 gives 0xA000 | 0xC00 | 0
        // = 0xAC00, the first syllable.
        if (c >= 0xEA && c <= 0xED && i + 2 < text.size() && (next(1) & 0xC0) == 0x80 && (next(2) & 0xC0) == 0x80) {
            const char32_t cp = char32_t(c & 0x0F) << 12 | char32_t(next(1) & 0x3F) << 6 | char32_t(next(2) & 0x3F);
            if (cp >= 0xAC00 && cp <= 0xD7A3) {
                i += 3;
                continue;
            }
        }
        text = py::casefold(text);
        return;
    }
    // The bytes of a Hangul syllable are all 0x80 or above, so none of them is taken for a letter
    // here.
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    }
}

// The row's search text into `text`: the five values joined by blanks, case-folded. A value that is
// absent or false counts as the empty text.
void search_text(const Json& record, std::string& text)
{
    // One pass over the record fills the slots, so the joining order is that of FILTER_KEYS
    // whatever order the record has.
    const Json* values[std::size(FILTER_KEYS)] = {};
    if (record.is_object()) {
        for (const auto& [key, value] : record.items()) {
            for (std::size_t k = 0; k < std::size(FILTER_KEYS); ++k) {
                if (!values[k] && key == FILTER_KEYS[k]) {
                    values[k] = &value;
                    break;
                }
            }
        }
    }
    text.clear();
    // The blank keeps a word from matching across two values: "ab" and "cd" join to "ab cd", where
    // "bc" is not found. A query word never holds a blank itself.
    for (std::size_t k = 0; k < std::size(FILTER_KEYS); ++k) {
        if (k > 0)
            text += ' ';
        const Json* value = values[k];
        if (!value || !py::truthy(*value))
            continue;
        if (value->is_string())
            text += value->get_ref<const std::string&>();
        else
            text += py::str(*value);
    }
    fold(text);
}

// A state that is no object, or lacks the key, reads as false, so callers need no checks of their
// own.
bool flag(const Json& state, const char* key)
{
    if (!state.is_object())
        return false;
    auto found = state.find(key);
    return found != state.end() && py::truthy(*found);
}

// One limited entry is enough. Entries that are not objects count as not limited, through flag.
bool coverage_limited(const Json& state)
{
    if (!state.is_object())
        return false;
    auto found = state.find("ranking_coverage");
    if (found == state.end() || !found->is_array())
        return false;
    for (const Json& entry : *found) {
        if (flag(entry, "limited"))
            return true;
    }
    return false;
}

} // namespace

ResultViewBar::ResultViewBar(QTableWidget* table, SharedResults shared_results, QWidget* parent)
    : ResultViewBar(table, Results(), parent)
{
    // Set only after the other constructor has run, which is in time because that one connects
    // apply_filter but does not run it. The parameter hides the member, hence this->.
    this->shared_results = std::move(shared_results);
}

ResultViewBar::ResultViewBar(QTableWidget* table, Results results, QWidget* parent)
    : QWidget(parent), table(table), results(std::move(results)), query(new QLineEdit(this)),
      count(new QLabel(QStringLiteral("표시 0 / 전체 0"), this)), retry(new QPushButton(py::qs(RETRY_TEXT), this)),
      resume(new QPushButton(py::qs(RESUME_TEXT), this)), notice(new QLabel(this))
{
    clear_button::enable_when_filled(query);
    query->setPlaceholderText(py::qs(QUERY_PLACEHOLDER));
    query->setToolTip(py::qs(QUERY_TOOLTIP));

    retry->setObjectName(QStringLiteral("ghostButton"));
    // Both buttons stay off until set_completion finds a state that allows them.
    retry->setEnabled(false);
    retry->setToolTip(py::qs(RETRY_TOOLTIP));
    resume->setObjectName(QStringLiteral("ghostButton"));
    resume->setEnabled(false);
    resume->setToolTip(py::qs(RESUME_TOOLTIP));

    notice->setWordWrap(true);
    notice->setTextFormat(Qt::PlainText);
    notice->setStyleSheet(py::qs(NOTICE_QSS));
    notice->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    row->addWidget(query, 1);
    row->addWidget(count);
    row->addWidget(resume);
    row->addWidget(retry);
    layout->addLayout(row);
    layout->addWidget(notice);

    connect(query, &QLineEdit::textChanged, this, [this] { apply_filter(); });
    keys_from_filter_box(query, table);
    table->setSortingEnabled(true);
    // Sorted before the connection below is made, so this first sort does not run the filter.
    table->sortItems(0, Qt::AscendingOrder);
    // A sort puts other results into the rows, so which rows to hide is worked out again. The
    // table's own sorting was connected earlier, by setSortingEnabled, and therefore runs first.
    connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] { apply_filter(); });
}

void ResultViewBar::apply_filter()
{
    // Runs as a slot, and Qt does not support exceptions passing through signal delivery, so
    // failures are logged here.
    try {
        // The query must be folded to the same form as the result texts, or upper-case input would
        // miss them.
        const std::vector<std::string> words = split_words(py::casefold(py::u8(query->text())));
        // Static because record returns a reference. It is null, so its search text is blanks only
        // and no word matches.
        static const Json no_record;
        // The spans do not own the rows, so the page's list must not change while they are read.
        // With neither source set, the list counts as empty.
        const std::span<const Json> plain_rows = !shared_results && results ? results() : std::span<const Json>();
        const std::span<const std::shared_ptr<Json>> shared_rows =
            shared_results ? shared_results() : std::span<const std::shared_ptr<Json>>();
        const std::size_t row_count = shared_results ? shared_rows.size() : plain_rows.size();
        const auto record = [&](std::size_t id) -> const Json& {
            if (!shared_results)
                return plain_rows[id];
            return shared_rows[id] ? *shared_rows[id] : no_record;
        };
        const int total_rows = table->rowCount();

        // Whether each row is shown. The results are read in list order, not in the table's sorted
        // order, so that a pass over a large list walks memory forwards.
        std::vector<char> shown_rows(static_cast<std::size_t>(total_rows), 1);
        // Without words no search text is built and every row is shown, even one without a result.
        if (!words.empty()) {
            std::vector<int> ids(static_cast<std::size_t>(total_rows));
            std::vector<signed char> matches(row_count, -1); // -1: not needed, else 0 or 1
            for (int r = 0; r < total_rows; ++r) {
                const int id = result_index(*table, r);
                ids[std::size_t(r)] = id;
                // Only results that some row shows are marked for matching. With four results and
                // row ids 2, 0, -1, 9, matches becomes 0, -1, 0, -1; if only result 0 then
                // matches, only the second row is shown.
                if (id >= 0 && std::size_t(id) < row_count)
                    matches[std::size_t(id)] = 0;
            }
            std::string text; // reused for every result
            for (std::size_t id = 0; id < row_count; ++id) {
                if (matches[id] < 0)
                    continue;
                search_text(record(id), text);
                // Words match anywhere inside the text and in any order.
                matches[id] = std::all_of(words.begin(), words.end(), [&text](const std::string& word) {
                    return text.find(word) != std::string::npos;
                });
            }
            for (int r = 0; r < total_rows; ++r) {
                const int id = ids[std::size_t(r)];
                // A row without a result is matched as an empty record, which no word occurs in.
                shown_rows[std::size_t(r)] = id >= 0 && std::size_t(id) < row_count && matches[std::size_t(id)] == 1;
            }
        }

        // Hiding rows with updates on makes the header recompute its positions per row.
        const bool updates = table->updatesEnabled();
        table->setUpdatesEnabled(false);
        int shown = 0;
        for (int r = 0; r < total_rows; ++r) {
            const bool show = shown_rows[std::size_t(r)] != 0;
            // Only rows that change: setting every row's state costs most of a pass over a large table.
            if (table->isRowHidden(r) == show)
                table->setRowHidden(r, !show);
            shown += show ? 1 : 0;
        }
        table->setUpdatesEnabled(updates);

        // A hidden row must not stay current, or keys and actions would still work on a row the
        // user cannot see.
        if (table->currentRow() >= 0 && table->isRowHidden(table->currentRow())) {
            table->clearSelection();
            table->setCurrentCell(-1, -1);
        }
        // The total counts the results in the list, not the table's rows.
        count->setText(py::qs("표시 " + py::thousands(shown) + " / 전체 " + py::thousands(std::int64_t(row_count))));
    } catch (const std::exception& error) {
        qWarning("result filter failed: %s", error.what());
    } catch (...) {
        qWarning("result filter failed");
    }
}

// The first part of the notice is one of three, with stopped before incomplete before
// retry_history; the later lines add up. Stopped, resumable and restored together give STOPPED,
// STOPPED_RESUMABLE, a line break and RESTORED. A state that is no object turns both buttons off
// and hides the notice.
void ResultViewBar::set_completion(const Json& state)
{
    retry->setEnabled(flag(state, "retryable"));
    resume->setEnabled(flag(state, "stopped") && flag(state, "resumable"));

    std::string message;
    if (flag(state, "stopped")) {
        message = STOPPED;
        if (flag(state, "resumable"))
            message += STOPPED_RESUMABLE;
    } else if (flag(state, "incomplete")) {
        // Stays 0 when the count is absent or cannot be read as an integer.
        std::int64_t unresolved = 0;
        if (state.is_object()) {
            if (auto found = state.find("unresolved"); found != state.end())
                unresolved = py::to_int(*found).value_or(0);
        }
        message = std::string(INCOMPLETE_PREFIX) + py::thousands(unresolved) + INCOMPLETE_SUFFIX;
        // Reads the same flag as the retry button, so the text offers a retry only when the button
        // is on.
        message += flag(state, "retryable") ? INCOMPLETE_RETRYABLE : INCOMPLETE_NOT_SAVED;
    } else if (flag(state, "retry_history")) {
        message = RETRY_FINISHED;
    }

    // The break goes in only after earlier text, so the notice never starts with an empty line.
    auto add_line = [&message](const char* line) {
        if (!message.empty())
            message += '\n';
        message += line;
    };
    if (flag(state, "scope_limited") || coverage_limited(state))
        add_line(SCOPE_LIMITED);
    if (flag(state, "restored"))
        add_line(RESTORED);
    if (flag(state, "backup_restored"))
        add_line(BACKUP_RESTORED);
    if (flag(state, "export_warnings"))
        add_line(EXPORT_WARNINGS);

    notice->setText(py::qs(message));
    // Hidden when empty, as the style would otherwise draw an empty frame.
    notice->setVisible(!message.empty());
}

} // namespace kelvarn::shared::result_view
