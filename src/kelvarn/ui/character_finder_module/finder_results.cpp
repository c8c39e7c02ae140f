// The results page and the handlers of a running search. For now the page holds only what the
// last-search restore reaches (the table with its headers, the applied-conditions line and the filter
// bar), and the handlers change nothing.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <span>

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/shared/result_view_bar.h"

namespace kelvarn::ui::character_finder_module {
namespace {

// Builds the results page's widgets and passes later updates to them through small setters.
// _build_results assigns applied_conditions, table and result_view, and the setters dereference
// those pointers, so it has to run first. Column numbers given to the table are positions in the
// header list, which ties the order of that list to the columns hidden here.
const QStringList& result_headers()
{
    // Built on the first call and shared afterwards. Counting from 0, 기운 is column 12 and 조각 is
    // column 13, so a header inserted before them shifts the numbers used for hiding.
    static const QStringList headers = {
        QStringLiteral("닉네임"),    QStringLiteral("월드"),   QStringLiteral("Lv"),
        QStringLiteral("직업"),      QStringLiteral("전투력"), QStringLiteral("스타포스"),
        QStringLiteral("아케인"),    QStringLiteral("어센틱"), QStringLiteral("유니온"),
        QStringLiteral("아티팩트"),  QStringLiteral("길드"),   QStringLiteral("장비"),
        QStringLiteral("기운"),      QStringLiteral("조각"),   QStringLiteral("전투력 기준"),
        QStringLiteral("검증 상태"),
    };
    return headers;
}

} // namespace

void DetailedCharacterFinderModule::_build_results()
{
    QWidget* results_page = page(QStringLiteral("results"));
    auto* layout = new QVBoxLayout(results_page);
    applied_conditions = new QLabel(QStringLiteral("적용 조건 · 검색을 실행하면 표시됩니다."));
    applied_conditions->setObjectName(QStringLiteral("appliedConditions"));
    // Conditions can contain text typed by the user; plain text keeps Qt from reading markup in
    // it.
    applied_conditions->setTextFormat(Qt::PlainText);
    applied_conditions->setWordWrap(true);
    layout->addWidget(applied_conditions);
    // Created without a parent; adding it to the layout below makes results_page its owner. The
    // column count comes from the same list as the labels, so the two cannot drift apart.
    table = new QTableWidget(0, int(result_headers().size()));
    table->setHorizontalHeaderLabels(result_headers());
    // The two HEXA amount columns start hidden and are shown through set_table_column_hidden.
    table->setColumnHidden(12, true);
    table->setColumnHidden(13, true);
    // The result rows are shared maps; the bar sees no rows until the results page reads them.
    result_view = new shared::result_view::ResultViewBar(
        table, [] { return std::span<const Json>(); }, results_page);
    layout->addWidget(result_view);
    // Stretch 1 gives the table the spare height, while the label and the bar keep their own.
    layout->addWidget(table, 1);
}

void DetailedCharacterFinderModule::set_last_search_cfg(const Json& cfg)
{
    last_search_cfg = cfg;
}

void DetailedCharacterFinderModule::set_applied_conditions(const QString& text, const QString& tool_tip)
{
    applied_conditions->setText(text);
    applied_conditions->setToolTip(tool_tip);
}

// The column is a zero-based position in result_headers.
void DetailedCharacterFinderModule::set_table_column_hidden(int column, bool hidden)
{
    table->setColumnHidden(column, hidden);
}

void DetailedCharacterFinderModule::set_completion(const Json& state)
{
    result_view->set_completion(state);
}

void DetailedCharacterFinderModule::on_result(const Json& row)
{
    (void)row;
}

QStringList DetailedCharacterFinderModule::_result_values(const Json& row)
{
    (void)row;
    return {};
}

void DetailedCharacterFinderModule::_update_result_counts() {}

void DetailedCharacterFinderModule::_open_statistics_character(const Json& row)
{
    (void)row;
}

void DetailedCharacterFinderModule::_open_profile() {}

void DetailedCharacterFinderModule::on_progress(std::int64_t cur, std::int64_t total)
{
    (void)cur;
    (void)total;
}

void DetailedCharacterFinderModule::on_stage_counts(const Json& d)
{
    (void)d;
}

QString DetailedCharacterFinderModule::_format_duration(double seconds)
{
    (void)seconds;
    return {};
}

void DetailedCharacterFinderModule::_refresh_elapsed() {}

void DetailedCharacterFinderModule::on_done(const Json& d)
{
    (void)d;
}

void DetailedCharacterFinderModule::on_failed(const QString& msg)
{
    (void)msg;
}

void DetailedCharacterFinderModule::_thread_status(const QString& msg)
{
    (void)msg;
}

void DetailedCharacterFinderModule::_update_detail() {}

void DetailedCharacterFinderModule::export_csv() {}

} // namespace kelvarn::ui::character_finder_module
