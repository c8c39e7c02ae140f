#include "kelvarn/ui/combat_audit/combat_audit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/shared/result_view/whole_titles.h"
#include "kelvarn/shared/whole_lines.h"
#include "kelvarn/ui/combat_evidence.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::combat_audit {

namespace {

using py::qs;
using shared::bounded_label::BoundedLabel;
using shared::dark_surfaces::dark_surface;

// The report's texts above the choosers: with room all of them show; a dialog short of room scrolls
// them in whole lines, down to the numbers (API 표시 · 직접 계산 · 차이), the title above them going
// first, so the ledger keeps its rows. The only area of the dialog that scrolls.
class HeadArea : public shared::whole_lines::GivingWayScroll
{
public:
    HeadArea(QWidget* head, QLabel* summary) : GivingWayScroll(head, QStringLiteral("auditHead")), summary_(summary)
    {
        // Folded, the texts below the fold (the record, the status, the note) are read by scrolling: the area
        // is then a Tab stop whose arrow and page keys scroll it. Unfolded it is no stop.
        setFocusPolicy(Qt::NoFocus);
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this](int, int maximum) { setFocusPolicy(maximum > 0 ? Qt::TabFocus : Qt::NoFocus); });
    }

    // The band between the last line the view shows whole and its bottom edge, which the view leaves
    // empty rather than draw a line cut: the body gives it to the ledger.
    int empty_band()
    {
        const int top = verticalScrollBar()->value();
        const int bottom = top + viewport()->height();
        const int edge = shared::whole_lines::above_cut_lines(line_bands(), bottom);
        // As the view draws it: a line taller than half the view is drawn as far as it goes.
        return edge > top + viewport()->height() / 2 ? bottom - edge : 0;
    }

protected:
    int least_height() const override { return summary_height(); }

    void resizeEvent(QResizeEvent* event) override
    {
        GivingWayScroll::resizeEvent(event);
        // Lower than the title and the numbers: the numbers show, the title above the view.
        const int numbers_end = summary_->y() + summary_height();
        if (viewport()->height() < numbers_end && verticalScrollBar()->value() < summary_->y())
            verticalScrollBar()->setValue(std::min(summary_->y(), verticalScrollBar()->maximum()));
        // Laid out before it was shown or before its texts came: the body looks at the band again.
        const int band = empty_band();
        if (band > 0 && std::pair(height(), band) != asked_for_) {
            asked_for_ = {height(), band};
            if (QLayout* body = parentWidget() != nullptr ? parentWidget()->layout() : nullptr)
                body->invalidate();
        }
    }

private:
    int summary_height() const
    {
        const QWidget* head = widget();
        const int width = std::max(1, head->width() - head->contentsMargins().left() - head->contentsMargins().right());
        return summary_->hasHeightForWidth() ? summary_->heightForWidth(width) : summary_->sizeHint().height();
    }

    QLabel* summary_;
    std::pair<int, int> asked_for_; // the height and band of the last new look asked of the body
};

// The body's column: the head, the choosers and the ledger. The head ends at the last line it shows
// whole, and the ledger takes the band a cut line would leave empty under it.
class BodyLayout : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;

    void setGeometry(const QRect& rect) override
    {
        QVBoxLayout::setGeometry(rect);
        if (head == nullptr || ledger == nullptr)
            return;
        // Shorter, the head may scroll to its numbers and leave another band: a second round takes it.
        for (int round = 0; round < 2; ++round) {
            const int band = head->empty_band();
            if (band <= 0)
                return;
            const QRect was = head->geometry();
            head->setGeometry(was.adjusted(0, 0, 0, -band));
            for (int i = 0; i < count(); ++i) {
                QLayoutItem* item = itemAt(i);
                const QRect place = item->geometry();
                if (item->widget() == head || place.top() <= was.top())
                    continue;
                item->setGeometry(item->widget() == ledger ? place.adjusted(0, -band, 0, 0)
                                                           : place.translated(0, -band));
            }
        }
    }

    HeadArea* head = nullptr;
    QWidget* ledger = nullptr;
};

// The ledger never shrinks below its header and LEDGER_ROWS rows (a very tall wrapped row counts as
// three lines) with the next row's first line under them: that line is the margin another machine's
// fonts may take, so the text above gives way first.
class LedgerTable : public shared::result_view::KeyboardTable
{
public:
    static constexpr int LEDGER_ROWS = 5;

    LedgerTable() : shared::result_view::KeyboardTable(0, 2)
    {
        connect(verticalHeader(), &QHeaderView::sectionResized, this, [this] { updateGeometry(); });
        verticalHeader()->setMinimumSectionSize(1);
    }
    QSize minimumSizeHint() const override { return {QTableWidget::minimumSizeHint().width(), rows_height()}; }
    QSize sizeHint() const override
    {
        const QSize hint = QTableWidget::sizeHint();
        return {hint.width(), std::max(hint.height(), rows_height())};
    }
    // The sources take at most a quarter of the width, a long one in two lines: the summed stats, the
    // longer texts, keep the rest and their rows stay low.
    int sizeHintForColumn(int column) const override
    {
        const int hint = QTableWidget::sizeHintForColumn(column);
        if (column != 0)
            return hint;
        return std::min(hint, std::max(horizontalHeader()->sectionSizeHint(0), viewport()->width() / 4));
    }

    // Each row as high as its wrapped text asks. Not Qt's resizeRowsToContents: that takes the hidden
    // row header's section as the least height, whose padding is the column titles' (a fifth of a row
    // more, and another in the day scene's sheet).
    void fit_rows()
    {
        for (int row = 0; row < rowCount(); ++row)
            fit_row(row);
    }
    void fit_row(int row) { verticalHeader()->resizeSection(row, sizeHintForRow(row)); }

private:
    int rows_height() const
    {
        const int line = verticalHeader()->defaultSectionSize();
        int height = 0;
        int counted = 0;
        for (int row = 0; row < rowCount() && counted < LEDGER_ROWS; ++row)
            if (!isRowHidden(row)) {
                height += std::min(rowHeight(row), 3 * line);
                ++counted;
            }
        height += (LEDGER_ROWS - counted) * line + fontMetrics().lineSpacing();
        if (horizontalScrollBar()->maximum() > 0)
            height += horizontalScrollBar()->sizeHint().height();
        return height + horizontalHeader()->sizeHint().height() + 2 * frameWidth();
    }
};

// No exception leaves a slot: a fault while drawing is reported in the status area instead.
template <typename F> void guarded(QLabel* status, F&& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        if (status)
            status->setText(QStringLiteral("계산 내역을 표시하지 못했습니다: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        if (status)
            status->setText(QStringLiteral("계산 내역을 표시하지 못했습니다."));
    }
}

const Json* member(const Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// A report's preset number of one kind; null when the map or the kind is missing.
Json preset_of(const Json& report, const char* kind)
{
    const Json* active = member(report, "active_presets");
    const Json* number = active ? member(*active, kind) : nullptr;
    return number ? *number : Json();
}

std::vector<const Json*> candidates_of(const Json* base)
{
    std::vector<const Json*> out = {base};
    if (const Json* presets = member(*base, "preset_reports"); presets && presets->is_array())
        for (const Json& entry : *presets)
            out.push_back(&entry);
    return out;
}

QVariant item_data(const Json& number)
{
    if (number.is_null())
        return {};
    if (number.is_number_integer())
        return QVariant::fromValue(number.get<qint64>());
    return qs(number.is_string() ? number.get<std::string>() : py::str(number));
}

QString preset_item_text(const Json& number, const Json& current)
{
    QString text = number.is_null() ? QStringLiteral("정보 없음")
                                    : QStringLiteral("프리셋 ") +
                                          qs(number.is_string() ? number.get<std::string>() : py::str(number));
    if (number == current)
        text += QStringLiteral(" · 현재");
    return text;
}

} // namespace

CombatAuditDialog::CombatAuditDialog(const QString& nickname, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(nickname + QString::fromUtf8(TITLE_SUFFIX));
    setObjectName(QStringLiteral("combatAudit"));
    resize(930, 700);
    // The height's minimum is the layout's: the texts above the ledger give way down to a few lines.
    setMinimumWidth(640);
    dark_surface(this);
    setStyleSheet(QString::fromUtf8(AUDIT_QSS));

    auto* root = new QVBoxLayout(this);
    // Between the header and the buttons; only the head scrolls, the ledger keeps its rows.
    auto* body = new QWidget;
    auto* layout = new BodyLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(root->spacing());
    auto* head = new QWidget;
    auto* head_layout = new QVBoxLayout(head);
    head_layout->setContentsMargins(0, 0, 0, 0);
    head_layout->setSpacing(root->spacing());
    auto* title = new QLabel(QStringLiteral("전투력 계산 · 현재 옵션 검산 / 프리셋 조합"));
    title->setObjectName(QStringLiteral("auditValue"));
    summary = new BoundedLabel(QStringLiteral("현재 옵션을 조회하고 있습니다…"));
    summary->setObjectName(QStringLiteral("auditValue"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    context = new BoundedLabel(QStringLiteral("프리셋 정보 확인 중…"));
    evidence_summary = new BoundedLabel(QStringLiteral("직업별 검증 기록 확인 중…"));
    evidence_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget* row : {static_cast<QWidget*>(title), static_cast<QWidget*>(summary), static_cast<QWidget*>(context),
                         static_cast<QWidget*>(evidence_summary)})
        head_layout->addWidget(row);

    // The status box scrolls with the other texts of the head, in its lines.
    status = new BoundedLabel(QStringLiteral("캐시·펫·구독·이벤트 효과를 함께 확인합니다."));
    status->setObjectName(QStringLiteral("auditStatus"));
    head_layout->addWidget(status);

    ammunition = new QComboBox;
    ammunition->setToolTip(
        QStringLiteral("API는 화살 정보를 제공하지 않습니다. 실제 장착 상태에 맞춰 직접 선택하세요."));
    connect(ammunition, &QComboBox::currentIndexChanged, this, &CombatAuditDialog::_ammunition_changed);
    ammunition->hide();

    // The ammunition shares the choosers' row: on a low screen (960 x 500 at scale 2) a row of its own
    // would cost the ledger a row.
    auto* presets = new QHBoxLayout;
    for (const char* kind : PRESET_KINDS) {
        presets->addWidget(new QLabel(QString::fromUtf8(kind)));
        auto* box = new QComboBox;
        box->addItem(QStringLiteral("조회 중"), QVariant());
        box->setEnabled(false);
        box->setToolTip(QStringLiteral("프리셋 정보를 확인하고 있습니다."));
        connect(box, &QComboBox::currentIndexChanged, this, &CombatAuditDialog::_selection_changed);
        preset_selectors[QString::fromUtf8(kind)] = box;
        presets->addWidget(box, 1);
    }
    presets->addWidget(ammunition, 2);
    layout->addLayout(presets);

    auto* filters = new QHBoxLayout;
    filter = new QLineEdit;
    filter->setPlaceholderText(QStringLiteral("항목 또는 능력치로 찾기 · 예: 소울, 구독, 공격력"));
    filter->setClearButtonEnabled(true);
    connect(filter, &QLineEdit::textChanged, this, &CombatAuditDialog::_filter);
    show_other = new QCheckBox(QStringLiteral("다른 능력치도 보기"));
    connect(show_other, &QCheckBox::toggled, this, &CombatAuditDialog::_render_table);
    filters->addWidget(filter, 1);
    filters->addWidget(show_other);

    auto* ledger = new LedgerTable;
    table = ledger;
    shared::result_view::whole_titles(table);
    table->setHorizontalHeaderLabels({QStringLiteral("출처"), QStringLiteral("합산한 능력치")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(true);
    shared::result_view::make_keyboard_table(ledger);
    shared::result_view::keys_from_filter_box(filter, ledger);
    _row_resize = new QTimer(this);
    _row_resize->setSingleShot(true);
    _row_resize->setInterval(60);
    connect(_row_resize, &QTimer::timeout, ledger, &LedgerTable::fit_rows);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { _row_resize->start(); });
    // An empty ledger says why in its own area, below the header row.
    auto* empty_area = new QVBoxLayout(table->viewport());
    empty_area->setContentsMargins(12, 10, 12, 10);
    ledger_note = new QLabel;
    ledger_note->setObjectName(QStringLiteral("ledgerNote"));
    ledger_note->setWordWrap(true);
    ledger_note->setAlignment(Qt::AlignCenter);
    ledger_note->hide();
    empty_area->addWidget(ledger_note);
    layout->addWidget(table, 1);

    auto* note = new QLabel(QStringLiteral(
        "방무·일반 몬스터 데미지·직업/링크 스킬은 제외합니다.\n유니온은 현재 적용 상태를 유지합니다. 조합 "
        "계산은 예상값입니다. 상세 검색의 프리셋 전투력 유추를 직접 체크한 경우에만 검증 조건을 통과한 "
        "일반 직업에 사용합니다."));
    note->setWordWrap(true);
    head_layout->addWidget(note);
    auto* head_area = new HeadArea(head, summary);
    layout->insertWidget(0, head_area);
    layout->head = head_area;
    layout->ledger = table;

    auto* buttons = new QHBoxLayout;
    copy = new QPushButton(QStringLiteral("계산 내역 복사"));
    copy->setEnabled(false);
    connect(copy, &QPushButton::clicked, this, &CombatAuditDialog::_copy);
    evidence_button = new QPushButton(QStringLiteral("직업별 검증 보기"));
    connect(evidence_button, &QPushButton::clicked, this, &CombatAuditDialog::_show_evidence);
    auto* close = new QPushButton(QStringLiteral("닫기"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The filter shares the button row under the ledger: on a low screen (960 x 500 at scale 2) the
    // numbers and five ledger rows keep their room.
    buttons->addLayout(filters, 1);
    buttons->addWidget(copy);
    buttons->addWidget(evidence_button);
    buttons->addWidget(close);
    root->addWidget(body, 1);
    root->addLayout(buttons);

    // First, so the caller's own clean-up on finished runs after its worker was told to stop.
    connect(this, &QDialog::finished, this, [this] { emit stopRequested(); });
    dialog_theme::integrate_existing_dialog(this);
}

void CombatAuditDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (_row_resize)
        _row_resize->start();
}

void CombatAuditDialog::set_failure(const QString& text)
{
    summary->setText(QString::fromUtf8(FAILURE_SUMMARY));
    status->setText(text);
    for (const auto& [kind, box] : preset_selectors)
        box->setToolTip(QStringLiteral("계산 내역을 불러오지 못해 고를 수 있는 프리셋이 없습니다."));
}

void CombatAuditDialog::set_report(const Json& delivered)
{
    set_report(std::make_shared<const Json>(delivered));
}

void CombatAuditDialog::set_report(std::shared_ptr<const Json> delivered)
{
    guarded(status, [&] {
        if (!delivered)
            delivered = std::make_shared<const Json>();
        // The earlier report stays alive until nothing points into it any more.
        const std::shared_ptr<const Json> previous = std::move(delivered_);
        delivered_ = std::move(delivered);
        _ammunition_reports.clear();
        if (const Json* reruns = member(*delivered_, "ammunition_reports"); reruns && reruns->is_array())
            for (const Json& entry : *reruns)
                _ammunition_reports.push_back(&entry);

        const QSignalBlocker blocker(ammunition);
        ammunition->clear();
        for (const Json* entry : _ammunition_reports) {
            const Json* attack = member(*entry, "ammunition_attack");
            ammunition->addItem(qs(ammunition_label(*entry)), attack && attack->is_number_integer()
                                                                  ? QVariant::fromValue(attack->get<qint64>())
                                                                  : QVariant());
        }
        if (ammunition->count() > 0)
            ammunition->setCurrentIndex(0);
        ammunition->setVisible(!_ammunition_reports.empty());
        _set_preset_report(delivered_.get());
    });
}

void CombatAuditDialog::_ammunition_changed(int index)
{
    guarded(status, [&] {
        if (index >= 0 && index < int(_ammunition_reports.size()))
            _set_preset_report(_ammunition_reports[std::size_t(index)]);
    });
}

QComboBox* CombatAuditDialog::selector(const char* kind) const
{
    return preset_selectors.at(QString::fromUtf8(kind));
}

void CombatAuditDialog::_set_preset_report(const Json* base)
{
    _baseline = base;
    const std::vector<const Json*> candidates = candidates_of(base);
    for (const char* kind : PRESET_KINDS) {
        QComboBox* box = selector(kind);
        const QSignalBlocker blocker(box);
        box->clear();
        const Json current = preset_of(*base, kind);
        std::vector<Json>& numbers = preset_values_[QString::fromUtf8(kind)];
        numbers.clear();
        for (const Json* candidate : candidates) {
            Json number = preset_of(*candidate, kind);
            if (std::find(numbers.begin(), numbers.end(), number) == numbers.end())
                numbers.push_back(std::move(number));
        }
        for (const Json& number : numbers)
            box->addItem(preset_item_text(number, current), item_data(number));
        box->setEnabled(numbers.size() >= 2);
        // Closed, it says why: the other presets are empty or were not computed.
        box->setToolTip(numbers.size() >= 2 ? QString()
                                            : QStringLiteral("다른 %1 프리셋이 비어 있거나 계산되지 않아 고를 수 있는 "
                                                             "프리셋이 하나뿐입니다.")
                                                  .arg(QString::fromUtf8(kind)));
    }
    _display_report(base);
}

void CombatAuditDialog::_selection_changed()
{
    guarded(status, [&] {
        if (!_baseline)
            return;
        std::vector<std::pair<const char*, Json>> selected;
        for (const char* kind : PRESET_KINDS) {
            const int index = selector(kind)->currentIndex();
            const std::vector<Json>& numbers = preset_values_[QString::fromUtf8(kind)];
            selected.emplace_back(kind,
                                  index >= 0 && index < int(numbers.size()) ? numbers[std::size_t(index)] : Json());
        }
        for (const Json* candidate : candidates_of(_baseline)) {
            const bool matches = std::all_of(selected.begin(), selected.end(), [&](const auto& choice) {
                return preset_of(*candidate, choice.first) == choice.second;
            });
            if (matches) {
                _display_report(candidate);
                return;
            }
        }
    });
}

void CombatAuditDialog::_display_report(const Json* shown)
{
    report = shown;
    summary->setText(qs(summary_text(*shown)));
    context->setText(qs(context_text(*shown)));
    status->setText(qs(status_text(*shown)));
    const auto [lines, tip] = evidence_summary_texts(*shown);
    evidence_summary->setText(qs(lines));
    evidence_summary->setToolTip(qs(tip));
    copy->setEnabled(true);
    _render_table();
}

void CombatAuditDialog::_render_table()
{
    guarded(status, [&] {
        if (!report)
            return;
        const std::vector<LedgerRow> rows = ledger_rows(*report, show_other->isChecked());
        // Sizing the first column to its contents after every new cell would measure all rows each
        // time; it is measured once, after the fill.
        QHeaderView* header = table->horizontalHeader();
        header->setSectionResizeMode(0, QHeaderView::Interactive);
        table->setUpdatesEnabled(false);
        table->setRowCount(int(rows.size()));
        row_texts_.clear();
        row_texts_.reserve(rows.size());
        const QColor foreground(QStringLiteral("#DFEBFA"));
        const bool day = town::is_day();
        // A row that reads as before keeps its cells and its height: choosing another preset
        // usually changes a few sources only, and measuring wrapped text is the costly part.
        std::vector<int> changed;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = int(i);
            const QString texts[2] = {qs(rows[i].source), qs(effect_text(rows[i].values))};
            const QTableWidgetItem* source = table->item(row, 0);
            const QTableWidgetItem* values = table->item(row, 1);
            if (!source || !values || day != rendered_day_ || source->text() != texts[0] ||
                values->text() != texts[1]) {
                for (int column = 0; column < 2; ++column) {
                    auto* item = new QTableWidgetItem(texts[column]);
                    // The light cell text is the night look; by day the toned sheet's text colour
                    // applies, as light text would vanish on the day table.
                    if (!day)
                        item->setForeground(foreground);
                    item->setToolTip(texts[column]);
                    table->setItem(row, column, item);
                }
                changed.push_back(row);
            }
            row_texts_.push_back(py::casefold(py::u8(texts[0] + QLatin1Char(' ') + texts[1])));
        }
        rendered_day_ = day;
        header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        ledger_note->setText(rows.empty() ? qs(empty_ledger_text(*report)) : QString());
        ledger_note->setVisible(rows.empty());
        table->setUpdatesEnabled(true);
        auto* ledger = static_cast<LedgerTable*>(table);
        if (changed.size() * 2 > rows.size())
            ledger->fit_rows();
        else
            for (int row : changed)
                ledger->fit_row(row);
        _filter();
    });
}

void CombatAuditDialog::_filter()
{
    guarded(status, [&] {
        const std::string query = py::casefold(py::strip(py::u8(filter->text())));
        for (int row = 0; row < table->rowCount(); ++row) {
            const bool shown = query.empty() || (std::size_t(row) < row_texts_.size() &&
                                                 row_texts_[std::size_t(row)].find(query) != std::string::npos);
            table->setRowHidden(row, !shown);
        }
    });
}

void CombatAuditDialog::_copy()
{
    guarded(status, [&] {
        if (!report || !report->is_object() || report->empty())
            return;
        QApplication::clipboard()->setText(
            qs(copy_text(*report, windowTitle(), summary->text(), context->text(), status->text())));
    });
}

void CombatAuditDialog::_show_evidence()
{
    guarded(status, [&] {
        const std::optional<std::string> job = report ? report_job(*report) : std::nullopt;
        combat_evidence::CombatEvidenceDialog dialog(this, job ? std::optional<QString>(qs(*job)) : std::nullopt);
        dialog.exec();
    });
}

} // namespace kelvarn::ui::combat_audit
