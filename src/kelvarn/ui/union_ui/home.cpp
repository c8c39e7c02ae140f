// The conditions page: world, world type and date row, six condition cards, the start button and the
// result panel; the main-card marker, clearing and reset, and the requests of a search.

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/ui/form_keys.h"
#include "kelvarn/ui/layout_theme.h"
#include "kelvarn/ui/responsive/page_scroll.h"
#include "kelvarn/ui/responsive/responsive_grid.h"
#include "kelvarn/ui/responsive/search_form_scroll.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "kelvarn/ui/ranking_settings.h"

namespace kelvarn::ui::union_ui {

namespace lt = kelvarn::ui::layout_theme;
namespace dates = kelvarn::core::equipment_engine;

// Builds the conditions page, keeps its controls in step and turns its input into search requests.
// A change of world type refills the world list through _sync_world_options, and a change in a
// card makes refresh_main_marker pick the main card and count the filled ones. collect_requests
// then reads the cards and the chosen world. _build_home has to run before the other window
// methods, since they use the widgets it creates. The date computed here is the picker's first
// value, its upper limit and the value a reset restores.
QDate _yesterday_kst_qdate()
{
    const dates::Day day = dates::latest_complete_historical_date_kst();
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

DatePicker::DatePicker(const QString& value)
    : RankingDatePicker(DEFER_INIT,
                        {.value = value,
                         .maximum_qdate = _yesterday_kst_qdate(),
                         .icon_path = QString::fromStdString((BASE_DIR() / "calendar_picker.png").string())},
                        nullptr)
{
    // Called in the body, once the base is constructed, so virtual calls made from it already
    // reach this class.
    init_picker();
}

namespace {

QLabel* named_label(const QString& text, const char* name, bool wrap = false)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

// The result panel never shrinks below its head row and five result rows (the table's own minimum is
// lower): a low window scrolls the page instead.
class ResultPanel : public QFrame
{
public:
    static constexpr int ROWS_IN_VIEW = 5;
    static constexpr int ROW_HEIGHT = 54; // a result row's height

    // The base hint already counts the table's own minimum height, so only the difference is
    // added. With a header of 30, a scroll bar of 14 and a frame of 1, five rows need 270 + 30 +
    // 14 + 2 = 316; a table minimum of 80 then adds 236. A table whose minimum is already higher
    // adds nothing.
    QSize minimumSizeHint() const override
    {
        const QSize base = QFrame::minimumSizeHint();
        if (table == nullptr)
            return base;
        const int rows = ROWS_IN_VIEW * ROW_HEIGHT + table->horizontalHeader()->sizeHint().height() +
                         table->horizontalScrollBar()->sizeHint().height() + 2 * table->frameWidth();
        return {base.width(), base.height() + std::max(0, rows - table->minimumHeight())};
    }

    // Not owned here. It is null until _build_home sets it, and the hint falls back to the plain
    // frame's until then.
    QTableWidget* table = nullptr;
};

} // namespace

// Creates the widgets from top to bottom and connects them. Several connections are made only
// after a control has been filled, because filling it emits signals whose handlers need widgets
// created further down. Each run appends six cards to condition_cards, so a second run would leave
// twelve.
void MainWindow::_build_home()
{
    // Lower than the form's least height and five result rows, the page scrolls instead of squeezing
    // the list.
    QWidget* page = responsive::scrolling_page(page_widget(QStringLiteral("home")));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* reset_btn = new QPushButton(QStringLiteral("조건 초기화"));
    reset_btn->setObjectName(QStringLiteral("ghostButton"));
    connect(reset_btn, &QPushButton::clicked, this, &MainWindow::reset_all);
    layout->addWidget(_page_header(QStringLiteral("유니온 검색"),
                                   QStringLiteral("레벨과 직업이 일치하는 유니온 챔피언 조합을 찾아보세요."),
                                   reset_btn));

    auto* form = new QWidget;
    auto* form_layout = new QVBoxLayout(form);
    form_layout->setContentsMargins(0, 0, 0, 0);
    form_layout->setSpacing(8);

    // World and date row.
    auto* world_panel = new QFrame;
    world_panel->setObjectName(QStringLiteral("sectionPanel"));
    world_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* grid = new QGridLayout(world_panel);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    world_type_combo = new QComboBox;
    world_type_combo->addItems({QStringLiteral("전체"), QStringLiteral("일반"), QStringLiteral("에오스·핼리오스")});
    // Connected after addItems: the first item added changes the current text, which would call
    // _sync_world_options before world_combo exists.
    connect(world_type_combo, &QComboBox::currentTextChanged, this, &MainWindow::_sync_world_options);
    world_combo = new QComboBox;
    date_edit = new DatePicker(_yesterday_kst_qdate().toString(QStringLiteral("yyyy-MM-dd")));
    grid->addWidget(new QLabel(QStringLiteral("월드 유형")), 1, 0);
    grid->addWidget(world_type_combo, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("월드")), 1, 3);
    grid->addWidget(world_combo, 1, 4, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("기준일")), 1, 6);
    grid->addWidget(date_edit, 1, 7, 1, 3);
    // Only the columns under the input controls stretch; the label columns 0, 3 and 6 keep the
    // width of their text.
    for (int column : {1, 2, 4, 5, 7, 8, 9})
        grid->setColumnStretch(column, 1);
    // The signal was not yet connected when the types were added, so the first filling of the
    // world list is done by hand.
    _sync_world_options(world_type_combo->currentText());
    form_layout->addWidget(world_panel);

    // The six condition cards.
    auto* card_panel = new QFrame;
    card_panel->setObjectName(QStringLiteral("sectionPanel"));
    card_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* card_layout = new QVBoxLayout(card_panel);
    card_layout->setContentsMargins(12, 9, 12, 10);
    card_layout->setSpacing(8);
    auto* card_head = new QHBoxLayout;
    card_head->setSpacing(10);
    card_head->addWidget(named_label(QStringLiteral("캐릭터 조합"), "subSectionTitle"));
    card_head->addWidget(
        named_label(QStringLiteral("2~6명 입력 · 가장 높은 레벨을 기준으로 검색해요."), "mutedText", true), 1);
    card_head->addStretch();
    card_layout->addLayout(card_head);
    auto* card_grid = new QGridLayout;
    card_grid->setSpacing(7);
    // Slots count from 1, grid columns and positions in condition_cards from 0.
    for (int slot = 1; slot <= 6; ++slot) {
        auto* card = new ConditionCard(slot);
        connect(card, &ConditionCard::changed, this, &MainWindow::refresh_main_marker);
        card_grid->addWidget(card, 0, slot - 1);
        condition_cards.append(card);
    }
    card_layout->addLayout(card_grid);
    form_layout->addWidget(card_panel);

    search_form_scroll = new responsive::SearchFormScroll(page, form);
    // A QList of ConditionCard pointers does not convert to a QList of QWidget pointers, so the
    // cards are copied over one by one.
    QList<QWidget*> cards;
    for (ConditionCard* card : condition_cards)
        cards.append(card);
    _condition_grid = new responsive::ResponsiveGrid(search_form_scroll->viewport(), card_grid, cards, 896, 3, 2);
    layout->addWidget(search_form_scroll);

    // Count and start button.
    auto* action_row = new QHBoxLayout;
    condition_count = named_label(QStringLiteral("0 / 6"), "subSectionTitle");
    search_btn = new QPushButton(QStringLiteral("검색 시작"));
    search_btn->setObjectName(QStringLiteral("searchButton"));
    search_btn->setFixedWidth(184);
    connect(search_btn, &QPushButton::clicked, this, &MainWindow::start_search);
    action_row->addWidget(condition_count);
    action_row->addStretch();
    action_row->addWidget(search_btn);
    layout->addLayout(action_row);
    // The function looks at search_thread each time it is called, so it also covers searches
    // started after the page was built.
    form_keys::make_search_form(
        form, search_btn, [this] { return search_thread != nullptr && search_thread->isRunning(); },
        {search_btn, reset_btn}); // the page's own button after the form: Tab from the page tabs lands in it

    // Results.
    auto* panel = new ResultPanel;
    panel->setObjectName(QStringLiteral("bigPanel"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(lt::RESULT_MARGINS);
    panel_layout->setSpacing(lt::RESULT_SPACING);
    auto* head = new QHBoxLayout;
    head->addWidget(named_label(QStringLiteral("검색 결과"), "sectionTitle"));
    count_badge = named_label(QStringLiteral("0명"), "countBadge");
    head->addWidget(count_badge);
    head->addWidget(named_label(QStringLiteral("행을 두 번 누르면 상세 정보를 볼 수 있어요."), "mutedText", true), 1);
    head->addStretch();
    sort_combo = new QComboBox;
    sort_combo->addItems({QStringLiteral("일치 높은 순"), QStringLiteral("레벨 높은 순")});
    // Connected after the items are added, so that filling the box does not call rebuild_tables
    // before home_table is created.
    connect(sort_combo, &QComboBox::currentIndexChanged, this, &MainWindow::rebuild_tables);
    head->addWidget(sort_combo);
    auto* export_btn = new QPushButton(QStringLiteral("↓  결과 내보내기 (CSV)"));
    export_btn->setObjectName(QStringLiteral("ghostButton"));
    connect(export_btn, &QPushButton::clicked, this, &MainWindow::export_csv);
    head->addWidget(export_btn);
    panel_layout->addLayout(head);
    home_table = new ResultTable;
    home_table->setMinimumHeight(80);
    // With the vertical policy Ignored the table's size hint has no say in its height: it takes
    // the space the stretch gives it, down to the minimum of 80. The larger lower limit comes from
    // the panel.
    home_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    connect(home_table, &ResultTable::rowActivated, this, &MainWindow::open_detail);
    panel_layout->addWidget(home_table, 1);
    // Set before the panel joins the page layout, so the layout's first size request already
    // counts the five rows.
    panel->table = home_table;
    layout->addWidget(panel, 1);
}

// The main card is the filled card with the highest level. Levels 200, blank, 260 and 260 mark
// position 2: the strict comparison keeps the earlier of two equal cards.
void MainWindow::refresh_main_marker()
{
    std::optional<int> main_pos;
    int top_level = 0;
    int filled = 0;
    for (int pos = 0; pos < condition_cards.size(); ++pos) {
        ConditionCard* card = condition_cards[pos];
        if (!card->value())
            continue;
        ++filled;
        const int level = card->level_value();
        // The test on main_pos lets the first filled card in whatever its level, even one of 0,
        // which would not exceed the starting value.
        if (!main_pos || level > top_level) {
            main_pos = pos;
            top_level = level;
        }
    }
    // Every card is told, not just the new main one, so the previous marker goes out. With no card
    // filled, all of them get false.
    for (int pos = 0; pos < condition_cards.size(); ++pos)
        condition_cards[pos]->set_main(main_pos && *main_pos == pos);
    condition_count->setText(QStringLiteral("입력한 캐릭터  ") + QString::number(filled) + QStringLiteral(" / 6"));
}

void MainWindow::clear_conditions()
{
    for (ConditionCard* card : condition_cards)
        card->clear();
}

// Puts the conditions, the date and the results back to their starting state, but leaves the sort
// order alone. While a search is running it changes nothing and only reports why, so the results
// collected so far stay.
void MainWindow::reset_all()
{
    if (search_thread && search_thread->isRunning()) {
        status(QStringLiteral("검색을 중지한 뒤 초기화하세요. 진행 중인 결과는 유지됩니다."));
        return;
    }
    clear_conditions();
    world_type_combo->setCurrentIndex(0);
    // Setting index 0 emits no signal when it is already the current one, so the world list is
    // refilled explicitly. After a real change this is a second run with the same outcome.
    _sync_world_options(QStringLiteral("전체"));
    date_edit->setText(_yesterday_kst_qdate().toString(QStringLiteral("yyyy-MM-dd")));
    // The stored results are emptied along with the table and the badge, so the three agree.
    results = Json::array();
    home_table->clear_results();
    count_badge->setText(QStringLiteral("0명"));
    status(QStringLiteral("초기화되었습니다."));
}

// Rebuilds the world list for the given type and keeps the previous choice if the new list has it,
// otherwise takes the first entry. Going from 에오스 to the normal worlds thus ends on the entry for
// all of them. Passing through 전체 loses the choice, because that list holds a single entry.
void MainWindow::_sync_world_options(const QString& world_type)
{
    const QString remembered = world_combo->count() > 0 ? world_combo->currentData().toString() : QString();
    // Clearing and refilling would emit a change for several passing states. The earlier blocking
    // state is put back at the end, so a caller that had already blocked the signals keeps them
    // blocked.
    const bool blocked = world_combo->blockSignals(true);
    world_combo->clear();
    const QString eos = QStringLiteral("에오스");
    const QString helios = QStringLiteral("핼리오스");
    if (world_type == QStringLiteral("전체")) {
        world_combo->addItem(QStringLiteral("전체 월드"), QString());
        world_combo->setCurrentIndex(0);
        // With a single entry there is nothing to choose, so the box is disabled and its tooltip
        // gives the reason.
        world_combo->setEnabled(false);
        world_combo->setToolTip(QString::fromUtf8(ranking_settings::ALL_WORLDS_REASON));
    } else {
        if (world_type == QStringLiteral("에오스·핼리오스")) {
            world_combo->addItem(eos, eos);
            world_combo->addItem(helios, helios);
        } else {
            world_combo->addItem(QStringLiteral("전체 일반 월드"), QString());
            for (const std::string& world : engine::WORLDS()) {
                const QString name = QString::fromStdString(world);
                // 에오스 and 핼리오스 are offered under their own world type and are left out of the
                // normal list.
                if (!name.isEmpty() && name != eos && name != helios)
                    world_combo->addItem(name, name);
            }
        }
        world_combo->setEnabled(true);
        world_combo->setToolTip(QString());
        // The comparison uses the entries' data rather than their shown text, the same value that
        // collect_requests reads.
        int found = -1;
        for (int i = 0; i < world_combo->count(); ++i)
            if (world_combo->itemData(i).toString() == remembered) {
                found = i;
                break;
            }
        world_combo->setCurrentIndex(found >= 0 ? found : 0);
    }
    world_combo->blockSignals(blocked);
}

// Builds one request per filled card, in slot order, each with the same world added. Blank cards
// are skipped, so positions shift: with only slots 1 and 4 filled, slot 4 becomes the second
// request. With no card filled the array is empty. Neither the world type nor the date is added
// here.
Json MainWindow::collect_requests() const
{
    const QVariant data = world_combo->currentData();
    // An empty list has no current data; the world is then empty text instead of a converted
    // invalid value.
    const std::string world = data.isValid() ? data.toString().toStdString() : std::string();
    Json requests = Json::array();
    for (ConditionCard* card : condition_cards) {
        std::optional<Json> condition = card->value();
        if (!condition)
            continue;
        (*condition)["world"] = world;
        // The condition is this loop's own copy, so it can be moved into the array without
        // touching the card.
        requests.push_back(std::move(*condition));
    }
    return requests;
}

} // namespace kelvarn::ui::union_ui
