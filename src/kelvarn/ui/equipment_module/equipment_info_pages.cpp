// The standalone page's progress log, settings and help pages and the start-up screen choice.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/shared/startup.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/version.h"

namespace kelvarn::ui::equipment_module {
namespace {

// One figure of the current speed profile as plain digits.
QString profile_figure(const char* key)
{
    // Held as a local value, since the iterator found below points into it. A key the profile
    // lacks gives an empty text, so the settings page then shows the unit alone.
    const Json profile = dev_config::runtime_profile();
    const auto found = profile.find(key);
    return found == profile.end() ? QString() : py::qs(py::str(*found));
}

} // namespace

// Sets up the idle look of the log page. The widgets whose content changes during a search are
// kept in members; the layouts and parents own them all.
void EquipmentModule::_build_logs()
{
    auto* v = new QVBoxLayout(page(QStringLiteral("logs")));
    v->setContentsMargins(6, 4, 6, 10);
    v->setSpacing(8);

    auto* clear = new QPushButton(QStringLiteral("로그 비우기"));
    clear->setObjectName(QStringLiteral("ghostButton"));
    v->addWidget(_page_header(this, QStringLiteral("진행 로그"),
                              QStringLiteral("검색 진행 상황과 API 상태를 실시간으로 확인합니다."), clear));

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(8);
    log_metric_scan =
        new MetricBox(QStringLiteral("처리 캐릭터"), QStringLiteral("0 / 0"), QStringLiteral("현재 스캔"));
    log_metric_match = new MetricBox(QStringLiteral("매칭 결과"), QStringLiteral("0"), QStringLiteral("검색 결과"));
    log_metric_stage = new MetricBox(QStringLiteral("작업 단계"), QStringLiteral("대기"), QString());
    log_metric_elapsed = new MetricBox(QStringLiteral("경과 시간"), QStringLiteral("00:00:00"), QString());
    for (MetricBox* box : {log_metric_scan, log_metric_match, log_metric_stage, log_metric_elapsed})
        metrics->addWidget(box);
    v->addLayout(metrics);

    auto* split = new QSplitter(Qt::Horizontal);
    auto* log_card = new QFrame;
    log_card->setObjectName(QStringLiteral("sectionPanel"));
    auto* lcv = new QVBoxLayout(log_card);
    lcv->setContentsMargins(10, 10, 10, 10);
    lcv->addWidget(L(QStringLiteral("실시간 진행 로그"), QStringLiteral("subSectionTitle")));
    log_box = new QPlainTextEdit;
    log_box->setReadOnly(true);
    // Past 3000 lines the oldest ones are dropped, so a long search cannot make the log grow
    // without end.
    log_box->setMaximumBlockCount(3000);
    log_box->setObjectName(QStringLiteral("logBox"));
    lcv->addWidget(log_box, 1);
    split->addWidget(log_card);
    // Connected only here because log_box must exist first, while the button had to be made
    // earlier for the header. It empties the view and touches neither the metrics nor the search.
    connect(clear, &QPushButton::clicked, log_box, &QPlainTextEdit::clear);

    auto* side = new QFrame;
    side->setObjectName(QStringLiteral("sideStatus"));
    auto* sv = new QVBoxLayout(side);
    sv->setContentsMargins(14, 14, 14, 14);
    sv->setSpacing(10);
    sv->addWidget(L(QStringLiteral("실시간 상태"), QStringLiteral("subSectionTitle")));
    live_state = L(QStringLiteral("대기"), QStringLiteral("liveState"));
    live_state->setWordWrap(true);
    sv->addWidget(live_state);
    live_sub = L(QStringLiteral("검색을 시작하면 현재 작업 단계가 표시됩니다."), QStringLiteral("liveSub"));
    live_sub->setWordWrap(true);
    sv->addWidget(live_sub);
    live_progress = new QProgressBar;
    // A thousand steps make one step a tenth of a percent, the precision of the label below: 12.3%
    // is the value 123.
    live_progress->setRange(0, 1000);
    live_progress->setValue(0);
    live_progress->setTextVisible(false);
    sv->addWidget(live_progress);
    live_percent = L(QStringLiteral("0.0%"), QStringLiteral("mutedText"));
    sv->addWidget(live_percent);
    sv->addStretch(1);
    log_stop_btn = new QPushButton(QStringLiteral("검색 중지"));
    log_stop_btn->setObjectName(QStringLiteral("ghostButton"));
    // The stop button goes through start_search(), which is used as a toggle here, and has no stop
    // path of its own.
    connect(log_stop_btn, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions that leave a slot, so a failure is logged here and the
        // page stays open.
        try {
            start_search();
        } catch (const std::exception& error) {
            qWarning("search toggle failed: %s", error.what());
        }
    });
    sv->addWidget(log_stop_btn);
    split->addWidget(side);
    // These are weights more than pixels: the splitter shares out the width it has in this
    // proportion, so 2300 pixels would give about 1700 and 600.
    split->setSizes({850, 300});
    v->addWidget(split, 1);
}

// Lays out the settings page and ties the start-up choice to the shared store in both directions.
// The three speed figures are read from the profile once, while the page is built.
void EquipmentModule::_build_settings()
{
    auto* v = new QVBoxLayout(page(QStringLiteral("settings")));
    v->setContentsMargins(10, 8, 10, 10);
    v->setSpacing(10);
    v->addWidget(
        _page_header(this, QStringLiteral("설정"), QStringLiteral("검색 연결 상태와 공통 설정을 확인합니다.")));

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("settingsCard"));
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(20, 18, 20, 18);
    grid->setVerticalSpacing(12);
    const auto label = [](const QString& text) { return L(text, QStringLiteral("settingLabel")); };
    grid->addWidget(label(QStringLiteral("API 연결")), 0, 0);
    // Fixed text that points to the common settings; no key is looked at here.
    QLabel* chip = L(QStringLiteral("●  API 키 상태는 공통 설정에서 확인"));
    chip->setStyleSheet(QStringLiteral("color:#62E7BD;font-weight:900;padding:8px 10px;background:#0B2B2D;border:1px "
                                       "solid #1E665D;border-radius:6px;"));
    grid->addWidget(chip, 0, 1, 1, 4);
    grid->addWidget(label(QStringLiteral("랭킹 병렬")), 1, 0);
    grid->addWidget(L(profile_figure("rank_workers") + QStringLiteral(" 페이지"), QStringLiteral("mutedText")), 1, 1);
    grid->addWidget(label(QStringLiteral("캐릭터 병렬")), 2, 0);
    grid->addWidget(L(profile_figure("scan_workers") + QStringLiteral(" 명"), QStringLiteral("mutedText")), 2, 1);
    grid->addWidget(label(QStringLiteral("최대 동시 작업")), 3, 0);
    grid->addWidget(L(profile_figure("max_inflight"), QStringLiteral("mutedText")), 3, 1);
    grid->addWidget(label(QStringLiteral("다음 실행 첫 화면")), 4, 0);
    startup_combo = new QComboBox;
    // The second argument is the key that is saved and searched for, the first only what the user
    // reads. A label can be reworded freely, but a changed key would no longer match a stored
    // choice.
    startup_combo->addItem(QStringLiteral("Kelvarn 홈"), QStringLiteral("home"));
    startup_combo->addItem(QStringLiteral("장비 검색기"), QStringLiteral("equipment"));
    startup_combo->addItem(QStringLiteral("유니온챔피언 검색기"), QStringLiteral("union"));
    startup_combo->setToolTip(QStringLiteral("프로그램을 다음에 실행할 때 처음 표시할 화면을 선택합니다."));
    // Connected after the items are in: the first addItem moves the index from -1 to 0, and with
    // the slot already in place that would save "home" each time the page is built.
    connect(startup_combo, &QComboBox::currentIndexChanged, this, [this] { _save_startup_view(); });
    grid->addWidget(startup_combo, 4, 1, 1, 2);
    grid->addWidget(L(QStringLiteral("다음 실행부터 적용"), QStringLiteral("mutedText")), 4, 3, 1, 2);

    auto* api_config_btn = new QPushButton(QStringLiteral("API 키 · 검색 속도 설정"));
    api_config_btn->setObjectName(QStringLiteral("primary"));
    connect(api_config_btn, &QPushButton::clicked, this, [this] {
        try {
            // Modal and on the stack: exec() returns when the dialog closes, and the dialog is
            // destroyed with this block.
            home_module::CommonSettingsDialog dialog(this);
            dialog.exec();
        } catch (const std::exception& error) {
            qWarning("common settings failed: %s", error.what());
        }
    });
    v->addWidget(api_config_btn);
    v->addWidget(card);
    v->addStretch(1);

    // A choice saved elsewhere in the program reaches this combo box through the store's signal.
    // With `this` as context the connection ends when the module is destroyed, though the store
    // lives on.
    connect(&shared::startup::STARTUP_STORE(), &shared::startup::SharedStartupStore::changed, this,
            [this](const QString& key) { _sync_startup_ui(key); });
    // The signal tells only of changes, so the value already stored is fetched once by hand.
    _sync_startup_ui(shared::startup::STARTUP_STORE().get_startup_view());
}

// Brings the combo box in line with the store without saving anything. An empty value means that
// the store is to be asked.
void EquipmentModule::_sync_startup_ui(const QString& value)
{
    // The pointer is null as long as the settings page has not been built; there is nothing to
    // bring in line then.
    if (startup_combo == nullptr)
        return;
    const QString key = value.isEmpty() ? shared::startup::STARTUP_STORE().get_startup_view() : value;
    int index = startup_combo->findData(key);
    // findData gives -1 for a key that is not in the list, and such a key shows as the equipment
    // search, index 1. The max below keeps the index valid even if that entry were taken out.
    if (index < 0)
        index = startup_combo->findData(QStringLiteral("equipment"));
    // Without the blocker setCurrentIndex would run _save_startup_view(): a change from the store
    // would be written back to it, and an unknown key would be replaced by "equipment" just by
    // being shown.
    const QSignalBlocker blocker(startup_combo);
    startup_combo->setCurrentIndex(std::max(index, 0));
}

// Runs when the user picks another entry; changes made by _sync_startup_ui() do not come here, as
// its blocker holds the signal back.
void EquipmentModule::_save_startup_view()
{
    if (startup_combo == nullptr)
        return;
    // With no entry selected the data is invalid and turns into an empty string, which must not be
    // stored as a choice.
    const QString key = startup_combo->currentData().toString();
    if (key.isEmpty())
        return;
    try {
        shared::startup::STARTUP_STORE().set_startup_view(key);
    } catch (const std::exception& error) {
        qWarning("start-up screen not saved: %s", error.what());
        // Leaves before the status line, which would otherwise report a save that did not happen.
        return;
    }
    // Kept apart from the save: the choice is stored by now, so a status line that cannot be shown
    // must not be logged as a failed save.
    try {
        status(QStringLiteral("다음 실행 시 첫 화면 설정이 저장되었습니다."));
    } catch (...) {
    }
}

// The whole help is one label made of the lines below, so it wraps and grows as a single block.
void EquipmentModule::_build_help()
{
    auto* v = new QVBoxLayout(page(QStringLiteral("help")));
    v->setContentsMargins(10, 8, 10, 10);
    v->setSpacing(10);
    v->addWidget(_page_header(this, QStringLiteral("도움말"),
                              QStringLiteral("처음 사용하는 분을 위한 장비검색기 사용 방법입니다.")));
    // The lines are HTML: a literal < or & in a new one has to be escaped. An empty entry becomes
    // a blank line between sections, because the join puts a break on both sides of it. The rules
    // told here, such as the 02:00 change of day, are plain text and have to be kept in step with
    // the code by hand.
    const QStringList lines = {
        QStringLiteral("<b>타른 장비 검색기 v") + py::qs(version::APP_VERSION) + QStringLiteral("</b>"),
        QString(),
        QStringLiteral("<b>1. 검색 조건 설정</b>"),
        QStringLiteral("① 기본값은 직업 대분류·세부 직업·월드 모두 전체입니다. 필요한 경우에만 범위를 좁히세요. 기본 "
                       "기준일은 조회 가능한 최신 완료일로 설정됩니다."),
        QStringLiteral("② 장비명(기본 이름 포함 검색, 쉼표로 여러 키워드 검색)/스타포스, 잠재능력, 에디셔널 잠재능력, "
                       "추가옵션 중 필요한 조건을 입력합니다."),
        QStringLiteral("③ 2~5번 검색 조건 중 최소 하나는 설정해야 검색을 시작할 수 있습니다."),
        QString(),
        QStringLiteral("<b>2. 옵션 입력 규칙</b>"),
        QStringLiteral("• 미적용: 해당 항목은 검색 조건에서 제외합니다."),
        QStringLiteral("• 잠재없음: 잠재능력 또는 에디셔널 잠재능력이 없는 장비만 검색합니다."),
        QStringLiteral("• 등급만 선택하고 옵션을 비우면 해당 등급 전체를 검색합니다."),
        QStringLiteral("• 옵션을 입력하면 단위(%/수치)를 확인하고 원하는 값을 입력합니다."),
        QStringLiteral("• 추가옵션은 선택한 옵션과 입력한 수치가 정확히 일치하는 장비를 검색합니다."),
        QString(),
        QStringLiteral("<b>3. 검색 및 결과 확인</b>"),
        QStringLiteral("① 검색 시작을 누르면 결과가 확인되는 순서대로 검색 결과에 표시됩니다."),
        QStringLiteral("② 진행 로그에서 현재 검색 진행 상황을 확인할 수 있습니다."),
        QStringLiteral("③ 결과를 선택하면 우측에서 장비 옵션과 캐릭터 정보를 확인할 수 있습니다."),
        QStringLiteral("④ 상세 창에서는 캐릭터 정보, 타임라인, 코디 기록을 확인할 수 있습니다."),
        QStringLiteral("⑤ 결과 통계에서 서버·레벨·직업별 인원을 확인하고 교차표를 클릭해 캐릭터를 볼 수 있습니다."),
        QStringLiteral("⑥ 통계는 PNG 이미지·PDF·CSV로 저장하고, 검색 목록은 CSV로 저장할 수 있습니다."),
        QString(),
        QStringLiteral(
            "※ 전날 데이터는 02:00 KST부터 조회 가능하므로, 그 이전에는 자동으로 D-2가 최신 기준일이 됩니다."),
        QStringLiteral(
            "※ 검색을 사용하려면 본인의 NEXON Open API 키를 공통 설정에서 등록해야 합니다. 일반 API 키는 일반 "
            "모드를 권장합니다."),
    };
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("settingsCard"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(18, 14, 18, 14);
    card_layout->setSpacing(0);
    QLabel* text = L(lines.join(QStringLiteral("<br>")), QStringLiteral("helpText"));
    // Set outright so that the label does not have to guess from the text whether it is HTML.
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    card_layout->addWidget(text);
    v->addWidget(card);
    // Takes up the spare height, so the card stays at the top and is not stretched over the page.
    v->addStretch(1);
}

} // namespace kelvarn::ui::equipment_module
