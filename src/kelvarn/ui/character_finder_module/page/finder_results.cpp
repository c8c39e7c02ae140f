// The results page, the intake of result rows and the handlers of a running search: progress, stage
// funnel, elapsed time and its end.
#include "kelvarn/base/atomic_file.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <span>
#include <string>

#include <QAbstractButton>
#include <QFrame>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/job_warnings.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/core/soul_catalog.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/layout_theme.h"
#include "kelvarn/ui/responsive/page_scroll.h"
#include "kelvarn/ui/row_failure.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::character_finder_module {
namespace {

// The export button, as the ending of a search whose record is not stored names it.
constexpr const char* CSV_BUTTON = "↓ 전체 CSV";

// The height of a filled result row (the batcher's) and how many of them the list keeps in view.
constexpr int RESULT_ROW_HEIGHT = 40;
constexpr int RESULT_ROWS_IN_VIEW = 5;

// The result list never shrinks below its header and RESULT_ROWS_IN_VIEW filled rows, with room for
// its horizontal scroll bar: on a low window the blocks around it give way instead.
class ResultRowsTable : public shared::result_view::KeyboardTable
{
public:
    ResultRowsTable(int rows, int columns) : shared::result_view::KeyboardTable(rows, columns) {}
    QSize minimumSizeHint() const override { return {QTableWidget::minimumSizeHint().width(), rows_height()}; }
    QSize sizeHint() const override
    {
        const QSize hint = QTableWidget::sizeHint();
        return {hint.width(), std::max(hint.height(), rows_height())};
    }

private:
    int rows_height() const
    {
        return RESULT_ROWS_IN_VIEW * RESULT_ROW_HEIGHT + horizontalHeader()->sizeHint().height() +
               horizontalScrollBar()->sizeHint().height() + 2 * frameWidth();
    }
};

// The tally block, the warning and the results' notice above the list: as tall as their texts need at
// the page's width, never a strip of their own. A window short of room takes it from the list down to
// its rows, then scrolls the page as a whole.
class WholeHead : public QWidget
{
public:
    WholeHead() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), needed()}; }
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), needed()}; }
    // The page's layout asks a fixed height of it: a height for width there would hold the page at the
    // preferred heights of all its blocks, the list's too.
    bool hasHeightForWidth() const override { return false; }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        // A text that wraps anew at another width, changes, opens or shows changes the height asked for.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
            if (const int height = needed(); height != reported_) {
                reported_ = height;
                updateGeometry();
            }
        }
        return handled;
    }

private:
    int needed() const
    {
        QLayout* box = layout();
        if (box == nullptr)
            return 0;
        return box->hasHeightForWidth() ? box->totalHeightForWidth(std::max(1, width()))
                                        : box->totalSizeHint().height();
    }

    int reported_ = -1;
};

// The statistics view is wider than the narrowest page: it scrolls across. Down, the page scrolls it
// with the rest (its least height is the view's), so no second bar stands beside the page's.
class AcrossScroll : public QScrollArea
{
public:
    AcrossScroll()
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    QSize minimumSizeHint() const override
    {
        const QSize least = QScrollArea::minimumSizeHint();
        if (widget() == nullptr)
            return least;
        return {least.width(),
                widget()->minimumSizeHint().height() + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth()};
    }

protected:
    bool event(QEvent* event) override
    {
        // The view's least height changes with what it shows; the page's layout hears of it here.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::event(event);
    }
};

const QStringList& result_headers()
{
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

const Json* find_value(const Json& row, const char* key)
{
    if (!row.is_object())
        return nullptr;
    const auto found = row.find(key);
    return found == row.end() ? nullptr : &*found;
}

// A value as the summary and the CSV write it: Python's str(), except that a float holding a whole
// number is written as that number ("150", as the combat power reads before it is checked).
std::string plain_text(const Json& value)
{
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e18)
            return std::to_string(static_cast<std::int64_t>(number));
    }
    return py::str(value);
}

bool summary_flag(const Json& d, const char* key)
{
    const Json* value = find_value(d, key);
    return value && py::truthy(*value);
}

// A count of a summary; one that does not read as a whole number counts 0.
std::int64_t summary_count(const Json& d, const char* key)
{
    const Json* value = find_value(d, key);
    if (!value)
        return 0;
    try {
        return py::to_int(*value).value_or(0);
    } catch (const std::exception&) {
        return 0;
    }
}

// A stage counter as a whole number; no value for a missing one, a null or one that does not read
// as a whole number (only a damaged stored record holds such).
std::optional<std::int64_t> stage_count(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer() || value->is_boolean())
        return py::to_int(*value);
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e18)
            return std::int64_t(number);
        return std::nullopt;
    }
    if (value->is_string())
        return py::parse_int(value->get_ref<const std::string&>());
    return std::nullopt;
}

// "37.5%": one decimal, ties to even on the exact binary value as Python's format does.
QString percent_text(double pct)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", pct);
    return QString::fromLatin1(buffer);
}

// Soul observation key -> row key.
constexpr std::pair<const char*, const char*> SOUL_KEYS[] = {
    {"soul_name", "소울"},
    {"soul_option", "소울옵션"},
    {"soul_potential_option_1", "소울잠재1"},
    {"soul_potential_option_2", "소울잠재2"},
    {"soul_potential_option_3", "소울잠재3"},
};

Json result_cell_tooltip(const Json& row, int column, const Json& value)
{
    if (column == 4) {
        const Json* combat = find_value(row, "전투력");
        const Json* basis = find_value(row, "전투력기준");
        std::string tip = core::profile_display::exact_number(combat ? *combat : Json());
        tip += "\n";
        tip += basis && py::truthy(*basis) ? py::str(*basis) : std::string("조회 시점의 착용 장비 기준");
        tip += "\n";
        tip += core::search_summary::COMBAT_WARNING;
        const Json* job = find_value(row, "직업");
        const std::string job_note = core::combat_power::combat_job_warning(job ? *job : Json());
        if (!job_note.empty())
            tip += "\n" + job_note;
        return Json(tip);
    }
    if (column == 13) {
        const Json* range = find_value(row, "HEXA조각범위");
        if (range && py::truthy(*range)) {
            return Json(py::str(value) + "\nHEXA 스탯 조각 가능한 범위: " + py::str(*range) +
                        "\n활성화 비용 포함 · 실제 소비·초기화 이력 아님");
        }
    }
    return value;
}

// Everything of a cell's style option that its size hint depends on.
struct SizeHintKey
{
    QString text;
    QFont font;
    QSize rect;
    QSize decoration;
    qint64 icon = 0;
    int features = 0;
    int state = 0;
    int alignment = 0;
    int position = 0;
    int elide = 0;
    int direction = 0;
    int check = 0;
    const QWidget* widget = nullptr;

    friend bool operator==(const SizeHintKey&, const SizeHintKey&) = default;
};

// The font is left to the comparison: hashing one costs more than the rest of the key, and the cells of
// a table nearly all share one font, which compares equal at once.
size_t qHash(const SizeHintKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.rect.width(), key.rect.height(), key.features, key.state, key.alignment);
}

// Every column sizes to its contents, so each batch of results makes the header measure the text of
// a hundred rows in all columns again, nearly all of them unchanged. The delegate keeps the sizes it
// measured; a change of style, font, direction or screen forgets them.
class MeasuredSizeDelegate : public shared::result_view::PickedRowDelegate
{
public:
    explicit MeasuredSizeDelegate(QAbstractItemView* view)
        : PickedRowDelegate(view), watched_view(view), watched_viewport(view->viewport())
    {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(Qt::SizeHintRole).isValid())
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        SizeHintKey key{opt.text,
                        opt.font,
                        opt.rect.size(),
                        opt.decorationSize,
                        opt.icon.isNull() ? 0 : opt.icon.cacheKey(),
                        int(opt.features),
                        int(opt.state),
                        int(opt.displayAlignment),
                        int(opt.decorationPosition),
                        int(opt.textElideMode),
                        int(opt.direction),
                        int(opt.checkState),
                        opt.widget};
        if (auto found = sizes.constFind(key); found != sizes.constEnd())
            return *found;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (sizes.size() >= 20'000)
            sizes.clear();
        sizes.insert(std::move(key), size);
        return size;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Editors get the delegate's own handling; the view's events are only watched. The view is only
        // compared with, never called: its teardown still sends events here after it stopped being a view.
        if (watched != watched_view && watched != watched_viewport)
            return QStyledItemDelegate::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::ScreenChangeInternal: // another screen may measure text apart
        case QEvent::Polish:
            sizes.clear();
            break;
        default:
            break;
        }
        return false;
    }

private:
    const QObject* watched_view;
    const QObject* watched_viewport;
    mutable QHash<SizeHintKey, QSize> sizes;
};

// A tab widget repaints all of itself on every layout request it gets, and the result count above the
// table changes with each batch of results, which asks for one each time. A request that leaves the
// sizes the tab widget lays out by as they were changes nothing it shows, so it is let go.
class SteadyTabWidget : public QTabWidget
{
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            if (!stack)
                stack = findChild<QWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"), Qt::FindDirectChildrenOnly);
            if (stack) {
                const Hints now{tabBar()->sizeHint(), tabBar()->minimumSizeHint(), stack->sizeHint(),
                                stack->minimumSizeHint(), stack->maximumSize()};
                if (hints && *hints == now)
                    return true;
                hints = now;
            }
        }
        return QTabWidget::event(event);
    }

private:
    struct Hints
    {
        QSize bar, bar_minimum, pages, pages_minimum, pages_maximum;
        friend bool operator==(const Hints&, const Hints&) = default;
    };
    QWidget* stack = nullptr;
    std::optional<Hints> hints;
};

} // namespace

DetailedCharacterFinderModule::ResultsPage& DetailedCharacterFinderModule::ensure_results()
{
    if (!_results_built) {
        _results_built = true; // a call from inside the build must not build it again
        _build_results(_results_page);
        auto steps = std::move(_results_steps);
        _results_steps.clear();
        for (const auto& step : steps) {
            try {
                step(_results_page);
            } catch (const std::exception& error) {
                qWarning("a results page update failed: %s", error.what());
            }
        }
    }
    return _results_page;
}

void DetailedCharacterFinderModule::with_results(std::function<void(ResultsPage&)> step)
{
    if (_results_built)
        step(_results_page);
    else
        _results_steps.push_back(std::move(step));
}

void DetailedCharacterFinderModule::_build_results(ResultsPage& r)
{
    namespace em = equipment_module;
    QWidget* results_page = page(QStringLiteral("results"));
    // Its header row is wider than the narrowest search page: below that width it is cut at the right
    // instead of widening the finder window.
    results_page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lower than its blocks' least heights and five result rows, the page scrolls instead of squeezing
    // the list.
    auto* layout = new QVBoxLayout(responsive::scrolling_page(results_page));
    layout->setContentsMargins(6, 4, 6, 10);
    layout->setSpacing(8);

    auto* tools = new QWidget;
    auto* tool_row = new QHBoxLayout(tools);
    tool_row->setContentsMargins(0, 0, 0, 0);
    tool_row->setSpacing(6);
    auto* back = new QPushButton(QStringLiteral("‹  조건 수정"));
    auto* to_logs = new QPushButton(QStringLiteral("진행 로그"));
    auto* csv = new QPushButton(QStringLiteral("↓  전체 CSV"));
    auto* profile = new QPushButton(QStringLiteral("장비 · 스펙 보기"));
    for (QPushButton* button : {back, to_logs, csv, profile}) {
        button->setObjectName(QStringLiteral("ghostButton"));
        tool_row->addWidget(button);
    }
    layout->addWidget(_page_header(QStringLiteral("장비 검색 결과"), QString(), tools));
    r.result_count_badge = em::L(QStringLiteral("0명"), QStringLiteral("countBadge"));
    tool_row->insertWidget(0, r.result_count_badge);

    auto [info, info_body, info_button] = _collapsible(QStringLiteral("검색 조건과 단계별 집계"));
    r.result_info = info;
    r.result_info_button = info_button;
    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(8);
    r.metric_result = new em::MetricBox(QStringLiteral("최종 일치"), QStringLiteral("0"), QStringLiteral("캐릭터"));
    r.metric_candidate = new em::MetricBox(QStringLiteral("초기 후보"), QStringLiteral("0"), QStringLiteral("랭킹"));
    r.metric_progress =
        new em::MetricBox(QStringLiteral("처리 진행"), QStringLiteral("0%"), QStringLiteral("현재 검색"));
    r.metric_issue =
        new em::MetricBox(QStringLiteral("누락 재조회"), QStringLiteral("0"), QStringLiteral("복구 0 · 미복구 0"));
    r.metric_429 = new em::MetricBox(QStringLiteral("429 대기"), QStringLiteral("0"), QStringLiteral("호출 제한"));
    for (em::MetricBox* box : {r.metric_result, r.metric_candidate, r.metric_progress, r.metric_issue, r.metric_429})
        metrics->addWidget(box);
    info_body->addLayout(metrics);
    auto* conditions =
        new shared::bounded_label::BoundedLabel(QStringLiteral("적용 조건 · 검색을 실행하면 표시됩니다."));
    conditions->set_max_lines(3); // the whole summary is the tool tip
    r.applied_conditions = conditions;
    r.applied_conditions->setObjectName(QStringLiteral("appliedConditions"));
    r.applied_conditions->setStyleSheet(QStringLiteral(
        "background:#102239;border:1px solid #31577E;border-radius:7px;padding:8px 10px;color:#BBD0E8;"));
    info_body->addWidget(r.applied_conditions);
    auto* head = new WholeHead;
    auto* head_layout = new QVBoxLayout(head);
    head_layout->setContentsMargins(0, 0, 0, 0);
    head_layout->setSpacing(layout->spacing());
    head_layout->addWidget(r.result_info);

    r.result_combat_warning = em::L(QStringLiteral("⚠ ") + py::qs(core::search_summary::COMBAT_WARNING));
    r.result_combat_warning->setWordWrap(true);
    r.result_combat_warning->setStyleSheet(
        QStringLiteral("color:#F3CB78;background:#242230;border:1px solid #65553B;border-radius:5px;padding:7px;"));
    r.result_combat_warning->hide();
    head_layout->addWidget(r.result_combat_warning);
    layout->addWidget(head);

    r.stage_summary =
        em::L(QStringLiteral("후보 → 기본정보 → 스펙 → 유니온 → HEXA → 장비 → 최종"), QStringLiteral("mutedText"));
    r.stage_summary->setWordWrap(true);
    info_body->addWidget(r.stage_summary);

    auto* rows_table = new ResultRowsTable(0, int(result_headers().size()));
    r.table = rows_table;
    r.table->setHorizontalHeaderLabels(result_headers());
    shared::result_view::make_keyboard_table(
        rows_table, shared::result_view::EnterKey::OpensRow, [this](const QModelIndex&) { _open_profile(); },
        row_failure::notice(this));
    r.table->verticalHeader()->hide();
    r.table->verticalHeader()->setDefaultSectionSize(34);
    r.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    r.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    r.table->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = r.table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setResizeContentsPrecision(100);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    r.table->setItemDelegate(new MeasuredSizeDelegate(r.table));
    r.table->setColumnHidden(12, true);
    r.table->setColumnHidden(13, true);
    const std::pair<int, QString> header_tips[] = {
        {4, py::qs(core::search_summary::COMBAT_WARNING)},
        {12, QStringLiteral("메이플 프로필의 솔 에르다 표시 숫자와 같은 기준입니다.")},
        {13, QStringLiteral("HEXA 스킬 누적 소모량 또는 HEXA 스탯 소모량 추가 시 조각 추정 기대값. 마우스를 "
                            "올리면 가능한 범위를 확인합니다.")},
        {14, QStringLiteral("API 실제 전투력인지, 체크한 프리셋 예상값인지 표시합니다.")},
        {15, QStringLiteral("필수 데이터가 정상 수집됐는지, 누락 응답을 자동 재조회해 복구했는지 표시합니다.")},
    };
    for (const auto& [column, tip] : header_tips)
        r.table->horizontalHeaderItem(column)->setToolTip(tip);
    header->moveSection(header->visualIndex(11), 4);
    header->moveSection(header->visualIndex(15), 5);

    r.result_batcher = new shared::result_batches::TableResultBatcher(
        r.table, [](const Json& row) { return _result_values(row); }, [this] { _update_result_counts(); },
        result_cell_tooltip, RESULT_ROW_HEIGHT, 80, 160,
        {{2, "레벨"},
         {4, "전투력"},
         {5, "스타포스"},
         {6, "아케인포스"},
         {7, "어센틱포스"},
         {8, "유니온"},
         {9, "아티팩트"},
         {12, "HEXA기운"},
         {13, "HEXA조각"}});
    // A batch and the repaint of the shown table after it together stay inside a frame, so the page keeps
    // answering while a fast search pours results in (the repaint costs about 10 ms on its own).
    r.result_batcher->set_time_budget(0.004);
    // Read at call time: a new search replaces the list.
    r.result_view = new shared::result_view::ResultViewBar(
        r.table, [this] { return std::span<const std::shared_ptr<Json>>(results); }, results_page);
    // The notice (a restored search says so in two lines) stands with the blocks above the list; under
    // the filter it would push 선택 캐릭터 요약 out of a low window.
    r.result_view->layout()->removeWidget(r.result_view->notice);
    head_layout->addWidget(r.result_view->notice);
    connect(r.result_view->retry, &QPushButton::clicked, this, [this] { retry_failed(); });
    connect(r.result_view->resume, &QPushButton::clicked, this, [this] { resume_last_search(); });

    r.result_tabs = new SteadyTabWidget;
    r.result_tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane{border:1px solid #24476B;border-radius:6px;}QTabBar::tab{background:#102239;color:#"
        "BBD0E8;padding:9px 20px;}QTabBar::tab:selected{background:#493AB7;color:white;}"));
    auto* list_tab = new QWidget;
    auto* list_layout = new QVBoxLayout(list_tab);
    list_layout->setContentsMargins(0, 4, 0, 0);
    list_layout->setSpacing(5);
    list_layout->addWidget(r.result_view);
    list_layout->addWidget(r.table, 1);
    auto [summary, summary_body, summary_button] = _collapsible(QStringLiteral("선택 캐릭터 요약"));
    r.result_summary_toggle = summary_button;
    r.detail = new QPlainTextEdit;
    r.detail->setObjectName(QStringLiteral("detailText"));
    r.detail->setReadOnly(true);
    r.detail->setMaximumHeight(80);
    summary_body->addWidget(r.detail);
    list_layout->addWidget(summary);
    r.result_tabs->addTab(list_tab, QStringLiteral("검색 목록"));

    r.statistics = new equipment_stats_ui::EquipmentStatsWidget(core::job_catalog::JOB_GROUPS());
    connect(r.statistics, &equipment_stats_ui::EquipmentStatsWidget::characterRequested, this,
            [this](const std::shared_ptr<const Json>& row) {
                try {
                    _open_statistics_character(row);
                } catch (const std::exception& error) {
                    qWarning("opening a statistics character failed: %s", error.what());
                }
            });
    // The view's tables are wider than the narrowest page: it scrolls instead of widening the window.
    auto* statistics_scroll = new AcrossScroll;
    statistics_scroll->setWidget(r.statistics);
    r.result_tabs->addTab(statistics_scroll, QStringLiteral("결과 통계"));
    // A tab widget asks for the least height of its tallest page: only the shown one asks here, so the
    // statistics' five rows a table never push the list's 선택 캐릭터 요약 out of the window.
    const auto ask_for_shown_tab = [tabs = r.result_tabs, statistics_scroll,
                                    asks = statistics_scroll->sizePolicy().verticalPolicy()] {
        QSizePolicy policy = statistics_scroll->sizePolicy();
        policy.setVerticalPolicy(tabs->currentWidget() == statistics_scroll ? asks : QSizePolicy::Ignored);
        statistics_scroll->setSizePolicy(policy);
    };
    ask_for_shown_tab();
    connect(r.result_tabs, &QTabWidget::currentChanged, statistics_scroll, ask_for_shown_tab);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("bigPanel"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(layout_theme::RESULT_MARGINS);
    panel_layout->setSpacing(layout_theme::RESULT_SPACING);
    panel_layout->addWidget(r.result_tabs, 1);
    layout->addWidget(panel, 1);

    connect(back, &QPushButton::clicked, this, [this] { show_page(QStringLiteral("search")); });
    connect(to_logs, &QPushButton::clicked, this, [this] { show_page(QStringLiteral("logs")); });
    connect(csv, &QPushButton::clicked, this, [this] { export_csv(); });
    connect(profile, &QPushButton::clicked, this, [this] { _open_profile(); });
    connect(r.table, &QTableWidget::itemSelectionChanged, this, [this] { _update_detail(); });

    // Built after a scene switch, or with parts that stay hidden (the statistics tab): every sheet comes
    // toned for the scene now, as the switch would have left it.
    town::tone_tree(results_page);
}

void DetailedCharacterFinderModule::set_last_search_cfg(const Json& cfg)
{
    last_search_cfg = cfg;
}

void DetailedCharacterFinderModule::set_applied_conditions(const QString& text, const QString& tool_tip)
{
    with_results([text, tool_tip](ResultsPage& r) {
        r.applied_conditions->setText(text);
        r.applied_conditions->setToolTip(tool_tip);
    });
}

void DetailedCharacterFinderModule::set_table_column_hidden(int column, bool hidden)
{
    with_results([column, hidden](ResultsPage& r) { r.table->setColumnHidden(column, hidden); });
}

void DetailedCharacterFinderModule::set_completion(const Json& state)
{
    with_results([state](ResultsPage& r) { r.result_view->set_completion(state); });
}

void DetailedCharacterFinderModule::on_result(const Json& row)
{
    try {
        ResultsPage& r = ensure_results();
        const Json* item = find_value(row, "장비명");
        // Saved in batches: a search where every result brings a new name rewrote the whole file per name.
        if (catalog->learn_unsaved(Json::array({item ? *item : Json()})) != 0) {
            if (!catalog_save_timer->isActive())
                catalog_save_timer->start();
            const std::set<std::string>& names = catalog->items(); // byte order is code point order
            QStringList list;
            list.reserve(qsizetype(names.size()));
            for (const std::string& name : names)
                list.push_back(py::qs(name));
            item_model->setStringList(list);
            item_name->setAccessibleDescription(
                py::qs("장비 자동완성 데이터 " + py::thousands(std::int64_t(names.size())) + "개"));
        }

        Json observation = Json::object();
        for (const auto& [key, row_key] : SOUL_KEYS) {
            if (const Json* value = find_value(row, row_key))
                observation[key] = *value;
        }
        if (soul_catalog->observe(observation) && !soul_catalog_timer->isActive())
            soul_catalog_timer->start();

        const auto outcome =
            core::profile_display::merge_character_result(results, result_indexes, std::make_shared<Json>(row));
        if (!outcome.changed)
            return;
        const core::profile_display::ResultRow& stored = results[outcome.index];
        if (outcome.created) {
            r.statistics->add_result(stored);
        } else {
            r.statistics->model.clear();
            for (const core::profile_display::ResultRow& each : results)
                r.statistics->model.add(each);
            r.statistics->schedule();
        }
        r.result_batcher->enqueue(int(outcome.index), *stored);
    } catch (const std::exception& error) {
        qWarning("result intake failed: %s", error.what());
    }
}

std::vector<Json> DetailedCharacterFinderModule::_result_values(const Json& row)
{
    const auto value = [&row](const char* key) {
        const Json* found = find_value(row, key);
        return found ? *found : Json("");
    };
    const auto exact_or_empty = [&row](const char* key) {
        const Json* found = find_value(row, key);
        if (!found || (found->is_string() && found->get_ref<const std::string&>().empty()))
            return Json("");
        return Json(core::profile_display::exact_number(*found));
    };
    const Json* combat = find_value(row, "전투력");
    return {value("닉네임"),
            value("월드"),
            value("레벨"),
            value("직업"),
            Json(core::profile_display::compact_number(combat ? *combat : Json())),
            value("스타포스"),
            value("아케인포스"),
            value("어센틱포스"),
            value("유니온"),
            value("아티팩트"),
            value("길드"),
            value("장비명"),
            exact_or_empty("HEXA기운"),
            exact_or_empty("HEXA조각"),
            value("전투력기준"),
            value("데이터상태")};
}

void DetailedCharacterFinderModule::_update_result_counts()
{
    ResultsPage& r = ensure_results();
    r.result_view->apply_filter();
    _update_detail();
    const QString count = py::qs(py::thousands(std::int64_t(results.size())));
    r.metric_result->value->setText(count);
    r.result_count_badge->setText(count + QStringLiteral("명"));
}

void DetailedCharacterFinderModule::_open_statistics_character(const std::shared_ptr<const Json>& row)
{
    // The dialog deletes itself when closed.
    (new equipment_detail::EquipmentDetailDialog(this, row))->exec();
}

void DetailedCharacterFinderModule::_open_profile()
{
    try {
        ResultsPage& r = ensure_results();
        const int id = shared::result_view::result_index(*r.table);
        if (id < 0 || std::size_t(id) >= results.size()) {
            // The button with no row picked says why nothing opens, as the equipment page does.
            common_shell::show_notice(this, QStringLiteral("상세 정보"), QStringLiteral("검색 결과를 먼저 선택하세요."),
                                      QStringLiteral("info"));
            return;
        }
        (new equipment_detail::EquipmentDetailDialog(this, results[std::size_t(id)]))->exec();
    } catch (const std::exception& error) {
        qWarning("opening a result failed: %s", error.what());
    }
}

void DetailedCharacterFinderModule::on_progress(std::int64_t cur, std::int64_t total)
{
    try {
        ResultsPage& r = ensure_results();
        if (!_progress_start_count) {
            _progress_start_count = cur;
            _progress_samples.assign(1, {0.0, cur});
        }
        _progress_current = cur;
        _progress_total = total;
        const double pct = total != 0 ? double(cur) / double(total) * 100.0 : 0.0;
        const QString counts = py::qs(py::thousands(cur) + "/" + py::thousands(total));
        r.metric_candidate->value->setText(py::qs(py::thousands(total)));
        r.metric_progress->value->setText(percent_text(pct));
        progress->setValue(int(std::min(1000.0, std::max(0.0, pct * 10.0))));
        live->value->setText(counts);

        // Time spent in API waits says nothing of the search's own rate: the wait is added apart.
        const double elapsed =
            search_started_at ? std::max(0.001, clock::monotonic() - *search_started_at - api_wait->waited()) : 0.0;
        if (_progress_samples.empty() || elapsed - _progress_samples.back().first >= 1.0)
            _progress_samples.emplace_back(elapsed, cur);
        // The rate since the newest sample a minute old, or since the start in the first minute.
        constexpr double window = 60.0;
        const auto newer = std::find_if(_progress_samples.begin() + 1, _progress_samples.end(),
                                        [&](const auto& s) { return s.first > elapsed - window; });
        _progress_samples.erase(_progress_samples.begin(), newer - 1);
        const auto [since, done_then] = _progress_samples.front();
        const std::int64_t session_done = std::max<std::int64_t>(0, cur - done_then);
        if (session_done > 0 && total > cur)
            _eta_seconds = std::max(0.001, elapsed - since) / double(session_done) * double(total - cur);
        else if (total != 0 && cur >= total)
            _eta_seconds = 0.0;
        else
            _eta_seconds.reset();
        // A search shown after its end (a restored one) has no time left to tell.
        r.metric_progress->sub->setText(search_started_at ? counts + QStringLiteral(" · 남은 ") + _eta_text() : counts);
    } catch (const std::exception& error) {
        qWarning("progress report failed: %s", error.what());
    }
}

void DetailedCharacterFinderModule::on_stage_counts(const Json& d)
{
    try {
        ResultsPage& r = ensure_results();
        const auto count = [&d](const char* key) { return stage_count(find_value(d, key)); };
        std::string funnel;
        for (const char* key : {"후보", "기본정보", "스펙", "유니온", "HEXA", "장비", "최종"}) {
            if (!funnel.empty())
                funnel += "  →  ";
            const Json* active = find_value(d, "_equipment_filter_active");
            if (std::string_view(key) == "장비" && active && active->is_boolean() && !active->get<bool>())
                funnel += "장비 검사 생략";
            else
                funnel += std::string(key) + " " + py::thousands(count(key).value_or(0));
        }
        r.stage_summary->setText(py::qs(funnel));
        // A box whose count is missing keeps what it shows.
        if (const auto candidates = count("후보"))
            r.metric_candidate->value->setText(py::qs(py::thousands(*candidates)));
        if (const auto matched = count("최종"))
            r.metric_result->value->setText(py::qs(py::thousands(*matched)));
        r.metric_issue->value->setText(py::qs(py::thousands(count("_data_refetches").value_or(0))));
        r.metric_issue->sub->setText(py::qs("복구 " + py::thousands(count("_data_recovered").value_or(0)) +
                                            " · 미복구 " + py::thousands(count("_data_unavailable").value_or(0))));
    } catch (const std::exception& error) {
        qWarning("stage report failed: %s", error.what());
    }
}

QString DetailedCharacterFinderModule::_format_duration(std::optional<double> seconds)
{
    if (!seconds)
        return QStringLiteral("계산 중");
    // NaN and negative numbers give 0; absurd sizes are capped rather than overflowing.
    const std::int64_t sec = *seconds > 0 ? std::int64_t(std::min(*seconds, 9.0e15)) : 0;
    const QChar zero(u'0');
    return QStringLiteral("%1:%2:%3")
        .arg(sec / 3600, 2, 10, zero)
        .arg((sec % 3600) / 60, 2, 10, zero)
        .arg(sec % 60, 2, 10, zero);
}

void DetailedCharacterFinderModule::_refresh_elapsed()
{
    if (!search_started_at)
        return;
    const double sec = std::trunc(clock::monotonic() - *search_started_at);
    live->sub->setText(QStringLiteral("경과 ") + _format_duration(sec) + QStringLiteral(" · 예상 남은 시간 ") +
                       _eta_text());
}

QString DetailedCharacterFinderModule::_eta_text() const
{
    if (const auto eta = _eta_with_wait())
        return _format_duration(*eta);
    // Nothing is done yet to tell the rate, but the wait alone takes this long.
    if (api_wait != nullptr && api_wait->running())
        return _format_duration(api_wait->remaining()) + QStringLiteral(" 이상");
    return _format_duration(std::nullopt);
}

std::optional<double> DetailedCharacterFinderModule::_eta_with_wait() const
{
    // Nothing is sent while the wait runs: all of it comes on top of the work that is left.
    if (!_eta_seconds)
        return std::nullopt;
    return *_eta_seconds + (api_wait ? api_wait->remaining() : 0.0);
}

void DetailedCharacterFinderModule::_show_api_wait(const QString& text)
{
    status_dot::set_running(status_label, _save_warning.running(text.isEmpty() ? _run_status : text),
                            api_wait->running());
    if (!search_started_at)
        return;
    _refresh_elapsed();
    if (_progress_total != 0 || _progress_current != 0)
        on_progress(_progress_current, _progress_total);
}

void DetailedCharacterFinderModule::_end_timing()
{
    api_wait->clear();
    if (search_started_at)
        live->sub->setText(QStringLiteral("경과 ") +
                           _format_duration(std::trunc(clock::monotonic() - *search_started_at)));
    search_started_at.reset();
    elapsed_timer->stop();
    _eta_seconds.reset();
    if (!_results_built || _results_page.metric_progress == nullptr)
        return;
    QLabel* sub = _results_page.metric_progress->sub;
    const qsizetype left = sub->text().indexOf(QStringLiteral(" · 남은 "));
    if (left >= 0)
        sub->setText(sub->text().left(left));
}

void DetailedCharacterFinderModule::_log_unsaved()
{
    if (_save_warning.failing())
        log(_save_warning.ending(QStringLiteral("기록 미저장"), QString::fromUtf8(CSV_BUTTON)));
}

void DetailedCharacterFinderModule::on_done(const Json& d)
{
    try {
        ResultsPage& r = ensure_results();
        soul_catalog_timer->stop();
        _refresh_soul_suggestions();
        catalog_save_timer->stop();
        catalog_saver->request();
        elapsed_timer->stop();
        // The rows still queued go in a batch per event-loop turn, and the end shows after the last.
        r.result_batcher->finish([this, d] { _finish_done(d); });
    } catch (const std::exception& error) {
        qWarning("search completion failed: %s", error.what());
    }
}

void DetailedCharacterFinderModule::_finish_done(const Json& d)
{
    try {
        ResultsPage& r = ensure_results();
        search_btn->setText(QStringLiteral("검색 시작"));
        _end_timing();
        _flush_log();
        r.result_view->set_completion(d);
        _save_warning.retry_session();
        const bool unsaved = _save_warning.failing();

        if (summary_flag(d, "stopped")) {
            std::string message = "검색이 중지되었습니다.";
            if (summary_flag(d, "resumable"))
                message += " 결과 화면의 중단 검색 이어하기로 계속할 수 있습니다.";
            r.statistics->set_state(QStringLiteral("중지됨 · 수집된 결과 기준"));
            // Stopped before its end: candidates are left unchecked.
            status_dot::set(status_label, _save_warning.ending(py::qs(message), QString::fromUtf8(CSV_BUTTON)),
                            status_dot::Shown::Unfinished);
            live->value->setText(QStringLiteral("중지"));
            _log_unsaved();
            return;
        }

        const Json* diagnostics = find_value(d, "data_diagnostics");
        const Json diag = diagnostics && diagnostics->is_object() ? *diagnostics : Json::object();
        r.metric_issue->value->setText(py::qs(py::thousands(summary_count(diag, "refetches"))));
        r.metric_issue->sub->setText(py::qs("복구 " + py::thousands(summary_count(diag, "recovered")) + " · 미복구 " +
                                            py::thousands(summary_count(diag, "unavailable"))));
        const Json* waits = find_value(d, "429");
        r.metric_429->value->setText(py::qs(waits ? py::str(*waits) : std::string("0")));
        progress->setValue(1000);
        r.metric_progress->value->setText(QStringLiteral("100%"));
        const bool incomplete = summary_flag(d, "incomplete");
        const bool scope_limited = summary_flag(d, "scope_limited");
        live->value->setText(incomplete ? QStringLiteral("조회 미완료")
                             : unsaved  ? QStringLiteral("완료 · 기록 미저장")
                                        : QStringLiteral("완료"));

        const std::string n = py::thousands(std::int64_t(results.size()));
        std::string message;
        if (incomplete) {
            message = "조회 미완료 · 미확인 " + py::thousands(summary_count(d, "unresolved")) + "명 · 확인된 결과 " +
                      n + "명";
            message += summary_flag(d, "retryable") ? " · 실패 대상 재조회 가능" : " · 기록 저장 실패, 새 검색 필요";
        } else {
            // A search whose results are not stored does not read as plainly done.
            message = (unsaved ? "검색 종료 · 최종 " : "검색 완료 · 최종 ") + n + "명";
        }
        if (scope_limited)
            message += " · 수집 범위 제한 (랭킹 페이지 한도)";
        r.statistics->set_state(incomplete      ? QStringLiteral("조회 미완료 · 수집된 결과 기준")
                                : scope_limited ? QStringLiteral("수집 범위 제한 · 수집된 결과 기준")
                                                : QStringLiteral("완료 · 수집된 결과 기준"));
        // A search that left candidates unchecked does not read as done at a glance.
        status_dot::set(status_label, _save_warning.ending(py::qs(message), QString::fromUtf8(CSV_BUTTON)),
                        incomplete ? status_dot::Shown::Unfinished : status_dot::Shown::Plain);
        log(py::qs("완료 · 후보 " + py::thousands(summary_count(d, "candidates")) + "명 / 최종 " +
                   py::thousands(summary_count(d, "results")) + "명 / 오류 " +
                   py::thousands(summary_count(d, "errors")) + "건 / 네트워크 " +
                   py::thousands(summary_count(d, "network_calls")) + "회 / 중복합침 " +
                   py::thousands(summary_count(d, "coalesced_hits")) + "회 / 최신재검증 제외 " +
                   py::thousands(summary_count(d, "fresh_rejected")) + "명"));
        _log_unsaved();
        show_page(QStringLiteral("results"));
    } catch (const std::exception& error) {
        qWarning("search completion failed: %s", error.what());
    }
}

void DetailedCharacterFinderModule::on_failed(const QString& msg)
{
    try {
        ResultsPage& r = ensure_results();
        r.result_batcher->flush_all();
        r.statistics->set_state(QStringLiteral("오류로 종료 · 수집된 결과 기준"));
        search_btn->setText(QStringLiteral("검색 시작"));
        _end_timing();
        _flush_log(); // the worker's lines before the ending's
        _save_warning.retry_session();
        // A walk that broke off on a page keeps its candidates: the ending says how many, and where a
        // resume goes on.
        const std::optional<shared::search_session::KeptWalk> kept = _offer_stored_search(r);
        const bool resumable = !kept && r.result_view->resume->isEnabled();
        const QString failure = QStringLiteral("오류가 발생했습니다.");
        status_dot::set(status_label,
                        _save_warning.ending(kept        ? shared::search_session::kept_walk_status(failure, *kept)
                                             : resumable ? shared::search_session::resumable_status(failure, msg)
                                                         : failure,
                                             QString::fromUtf8(CSV_BUTTON)),
                        status_dot::Shown::Failure);
        live->value->setText(QStringLiteral("오류"));
        log(QStringLiteral("오류 · ") + msg);
        _log_unsaved();
        QString notice =
            resumable ? shared::search_session::resumable_failure(msg) : shared::search_session::failure_notice(msg);
        if (kept) {
            const QString said = shared::search_session::kept_walk_notice(*kept);
            r.metric_candidate->value->setText(py::qs(py::thousands(kept->candidates)));
            r.result_view->notice->setText(said);
            r.result_view->notice->show();
            notice = shared::search_session::kept_walk_failure(msg, *kept);
        }
        common_shell::show_notice(this, QStringLiteral("검색 오류"), notice, QStringLiteral("error"));
    } catch (const std::exception& error) {
        qWarning("search failure handling failed: %s", error.what());
    }
}

std::optional<shared::search_session::KeptWalk> DetailedCharacterFinderModule::_offer_stored_search(ResultsPage& r)
{
    // A search that failed may have stored where it stood (a ranking walk that broke off on a page):
    // its stored record, read as a restore reads it, says whether it can go on.
    if (!last_search_cfg || !py::truthy(*last_search_cfg))
        return std::nullopt;
    try {
        const auto snapshot =
            shared::search_session::checkpoint_snapshot(*this, shared::search_session::DETAILED_MODE, *last_search_cfg);
        if (!snapshot)
            return std::nullopt;
        const Json& state = snapshot->second;
        r.result_view->resume->setEnabled(summary_flag(state, "stopped") && summary_flag(state, "resumable"));
        r.result_view->retry->setEnabled(summary_flag(state, "retryable"));
        return shared::search_session::kept_walk(state);
    } catch (const std::exception& error) {
        log(QStringLiteral("이어하기 기록 확인 실패 · ") +
            QString::fromUtf8(error.what()).section(QLatin1Char('\n'), 0, 0));
    }
    return std::nullopt;
}

void DetailedCharacterFinderModule::_thread_status(const QString& msg)
{
    _run_status = msg;
    // A running wait keeps its countdown in the status; the worker's text returns after it.
    status_dot::set_running(status_label, _save_warning.running(api_wait->shown() ? api_wait->text() : msg),
                            api_wait->running());
    live->value->setText(msg);
}

void DetailedCharacterFinderModule::_record_save_failure(const QString& cause)
{
    _save_warning.set_checkpoint(cause);
    // The worker's last word before its ending; the ending itself says the rest.
    if (search_started_at)
        status_dot::set_running(status_label, _save_warning.running(api_wait->shown() ? api_wait->text() : _run_status),
                                api_wait->running());
}

void DetailedCharacterFinderModule::_update_detail()
{
    ResultsPage& r = ensure_results();
    const int id = shared::result_view::result_index(*r.table);
    if (id < 0 || std::size_t(id) >= results.size() || !results[std::size_t(id)]) {
        r.detail->clear();
        return;
    }
    const Json& row = *results[std::size_t(id)];
    const auto raw = [&row](const char* key) {
        const Json* value = find_value(row, key);
        return value ? plain_text(*value) : std::string();
    };
    const auto shown = [&row](const char* key, const char* placeholder = "-") {
        const Json* value = find_value(row, key);
        return value && py::truthy(*value) ? plain_text(*value) : std::string(placeholder);
    };

    std::string scrolls;
    if (const Json* increases = find_value(row, "주문서증가치"); increases && increases->is_object()) {
        for (const auto& [key, value] : increases->items()) {
            const std::string cleaned = _clean(value);
            if (cleaned.empty() || cleaned == "0")
                continue;
            if (!scrolls.empty())
                scrolls += " / ";
            scrolls += key + ":" + plain_text(value);
        }
    }
    if (scrolls.empty())
        scrolls = "-";

    std::string api_note;
    if (const Json* api = find_value(row, "API전투력"); api && !_clean(*api).empty()) {
        const Json* combat = find_value(row, "전투력");
        if (!combat || plain_text(*combat) != plain_text(*api))
            api_note = " · API 전투력: " + plain_text(*api);
    }

    const std::string text =
        "[캐릭터]\n" + raw("닉네임") + " · " + raw("월드") + " · Lv." + raw("레벨") + " " + raw("직업") + "\n" +
        "길드: " + shown("길드") + "\n" + "생성일: " + shown("생성일") + " · 해방: " + shown("해방") + "\n\n" +
        "[종합 능력치]\n" + "전투력 기준: " + shown("전투력기준") + "\n" + "검증 상태: " + shown("데이터상태") + "\n" +
        "전투력: " + shown("전투력") + api_note + " · 스타포스: " + shown("스타포스") +
        " · 아케인포스: " + shown("아케인포스") + " · 어센틱포스: " + shown("어센틱포스") + "\n\n" + "[유니온]\n" +
        "레벨: " + shown("유니온") + " · 아티팩트: " + shown("아티팩트") + "\n\n" + "[HEXA]\n" + shown("HEXA") +
        "\n\n" + "[일치 장비]\n" + shown("장비명") + " · " + shown("장비부위") + " · " + shown("장비스타포스", "0") +
        "성\n" + "가위: " + shown("가위횟수") + " · 업그레이드: " + shown("업그레이드횟수") +
        " · 복구: " + shown("복구가능횟수") + " · 익셉셔널: " + shown("익셉셔널횟수") + "\n" +
        "주문서 증가치: " + scrolls + "\n" + "소울: " + shown("소울") + " / " + shown("소울옵션") + "\n" +
        "소울 증폭: " + shown("소울증폭") + " · 공격력: " + shown("소울공격력") + " · 마력: " + shown("소울마력") +
        " · 활성: " + shown("소울활성");
    r.detail->setPlainText(py::qs(text));
}

void DetailedCharacterFinderModule::export_csv()
{
    try {
        ResultsPage& r = ensure_results();
        r.result_batcher->flush_all();
        if (results.empty()) {
            common_shell::show_notice(this, QStringLiteral("CSV 저장"), QStringLiteral("저장할 결과가 없습니다."),
                                      QStringLiteral("info"));
            return;
        }
        const QString path =
            dialog_theme::themed_save_file(this, QStringLiteral("통합 검색 결과 CSV 저장"),
                                           QStringLiteral("kelvarn_unified_results.csv"), QStringLiteral("CSV (*.csv)"))
                .first;
        if (path.isEmpty())
            return;
        // Written beside the chosen file and renamed over it, so a failed write leaves it as it was.
        try {
            atomic_file::write_bytes(path_text::from_qstring(path),
                                     core::profile_display::results_csv(results, plain_text));
        } catch (const FileError& error) {
            const QString cause = QString::fromStdString(file_cause::line_for(error.what()));
            // An earlier save's success must not stand on the status line.
            if (status_label->text() == QStringLiteral("CSV 저장이 완료되었습니다."))
                status_dot::set(status_label, QStringLiteral("CSV 저장 실패 · ") + cause, status_dot::Shown::Failure);
            common_shell::show_notice(this, QStringLiteral("CSV 저장"),
                                      QString::fromStdString(file_cause::save_notice(error.what())),
                                      QStringLiteral("warning"));
            return;
        }
        status(QStringLiteral("CSV 저장이 완료되었습니다."));
    } catch (const std::exception& error) {
        qWarning("CSV export failed: %s", error.what());
    }
}

} // namespace kelvarn::ui::character_finder_module
