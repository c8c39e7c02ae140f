// The history, log, settings and help pages of the union window.

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/ui/union_ui/union_ui.h"
#include "kelvarn/shared/result_view/table_keys.h"

namespace kelvarn::ui::union_ui {

namespace {

// Builds the widgets of four window pages and keeps those that take input or show output in window
// members. History and logs share one shape: page_layout lays out the widget from page_widget, a
// header goes on top, and section_panel supplies a panel that takes the remaining height. Settings
// instead adds its card to the layout build_search_settings returns, and help is left wholly to
// build_help.
QFrame* section_panel(QVBoxLayout*& inner)
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("sectionPanel"));
    // Constructing the layout with the panel installs it there and gives the panel ownership. The
    // panel itself has no parent until the caller adds it to a page layout.
    inner = new QVBoxLayout(panel);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(7);
    return panel;
}

// Call once per page: a widget holds one top-level layout, and Qt refuses a second.
QVBoxLayout* page_layout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 10);
    layout->setSpacing(8);
    return layout;
}

} // namespace

void MainWindow::_build_settings()
{
    auto [layout, panel] = search_settings::build_search_settings(*this);
    (void)panel;

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("settingsCard"));
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(20, 18, 20, 18);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    auto* title = new QLabel(QStringLiteral("유니온 검색 옵션"));
    title->setObjectName(QStringLiteral("subSectionTitle"));
    grid->addWidget(title, 0, 0, 1, 4);

    worker_spin = new QSpinBox;
    worker_spin->setRange(1, 48);
    worker_spin->setValue(20);
    worker_spin->setToolTip(QStringLiteral("실제 병렬 조회 수는 공통 검색 속도와 엔진 제한을 따릅니다."));
    page_spin = new QSpinBox;
    // The range must precede the value: a new QSpinBox stops at 99, so setting 800 first would
    // leave 99.
    page_spin->setRange(1, 5000);
    page_spin->setValue(800);
    page_spin->setSingleStep(50);
    grid->addWidget(new QLabel(QStringLiteral("동시 조회")), 1, 0);
    grid->addWidget(worker_spin, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("최대 랭킹 페이지")), 1, 2);
    grid->addWidget(page_spin, 1, 3);

    perfect_check = new QCheckBox(QStringLiteral("완전 일치 후보만 결과에 표시"));
    grid->addWidget(perfect_check, 2, 0, 1, 4);
    // Spare width is split equally between the two spin box columns, so the labels keep their
    // natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    layout->addWidget(card);
    // The trailing stretch absorbs spare height and keeps the card from being pulled tall.
    layout->addStretch(1);
}

void MainWindow::_build_history()
{
    QVBoxLayout* layout = page_layout(page_widget(QStringLiteral("history")));
    layout->addWidget(_page_header(QStringLiteral("검색 기록"),
                                   QStringLiteral("현재 실행 중 완료된 검색 기록을 확인합니다."), nullptr));
    QVBoxLayout* inner = nullptr;
    QFrame* panel = section_panel(inner);
    // The nine columns must match the nine labels below in number and order.
    auto* history = new shared::result_view::KeyboardTable(0, 9);
    history_table = history;
    history_table->setHorizontalHeaderLabels(
        {QStringLiteral("시간"), QStringLiteral("본캐 조건"), QStringLiteral("조건 수"), QStringLiteral("후보"),
         QStringLiteral("완전 일치"), QStringLiteral("일부 불일치"), QStringLiteral("미확인"), QStringLiteral("상태"),
         QStringLiteral("API 호출")});
    history_table->verticalHeader()->setVisible(false);
    history_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    history_table->setShowGrid(false);
    shared::result_view::make_keyboard_table(history, shared::result_view::EnterKey::PassesOn);
    inner->addWidget(history_table, 1);
    layout->addWidget(panel, 1);
}

void MainWindow::_build_logs()
{
    QVBoxLayout* layout = page_layout(page_widget(QStringLiteral("logs")));
    auto* clear_btn = new QPushButton(QStringLiteral("로그 비우기"));
    clear_btn->setObjectName(QStringLiteral("ghostButton"));
    layout->addWidget(_page_header(QStringLiteral("진행 로그"),
                                   QStringLiteral("검색 진행 상황과 API 상태를 실시간으로 확인합니다."), clear_btn));
    QVBoxLayout* inner = nullptr;
    QFrame* panel = section_panel(inner);
    log_box = new QPlainTextEdit;
    log_box->setReadOnly(true);
    log_box->setMaximumBlockCount(3000);
    log_box->setObjectName(QStringLiteral("logBox"));
    // Connected only here because log_box must already exist as the receiver.
    connect(clear_btn, &QPushButton::clicked, log_box, &QPlainTextEdit::clear);
    inner->addWidget(log_box, 1);
    layout->addWidget(panel, 1);
}

void MainWindow::_build_help()
{
    help_view::build_help(*this, QStringLiteral("union"));
}

} // namespace kelvarn::ui::union_ui
