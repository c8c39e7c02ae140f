#include <algorithm>
#include <exception>
#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/coordi_picker/coordi_picker_internal.h"

namespace kelvarn::ui::coordi_picker {

namespace {

namespace catalog = core::coordi_catalog;
using shared::bounded_label::BoundedLabel;

const char* const LIST_QSS =
    "QListWidget{background:#0b1c31;color:#d8e9ff;border:1px solid #31577e;border-radius:6px;} "
    "QListWidget::item:selected{background:#293957;} "
    "QListWidget::item:hover{background:#233450;}";
const char* const ERROR_STYLE = "color:#ffabb5;";

const char* const FILTER_PARTS[] = {"전체 부위", "모자",     "한벌옷", "상의",   "하의", "신발", "장갑", "망토",
                                    "무기",      "얼굴장식", "눈장식", "귀고리", "반지", "헤어", "성형", "피부"};

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string text_of(const Json& record, const char* field)
{
    const Json* value = json::find_member(record, field);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

QString help_text()
{
    const auto& s = service_settings::current();
    const bool effects_set = !s.avatar_effects_api_url.empty() && !s.avatar_effects_image_url.empty();
    return QStringList{
        QStringLiteral("이름 추천은 로컬 목록, 착용 이미지와 아이콘은 식별코드로 넥슨 이미지 서버에서 불러와요."),
        effects_set
            ? QStringLiteral("망토 이펙트는 외부 아바타 이펙트 서비스의 공개 리소스로 보완해요. 미지원 이펙트는 "
                             "표시되지 않을 수 있어요.")
            : QStringLiteral("망토 이펙트 서비스가 설정되지 않아 이펙트를 표시하지 않아요."),
        QStringLiteral(
            "기본: 뽀송 라벤더 피부 · 조용한 눈 얼굴 · 안젤로 헤어. 기본 외형은 검색 조건에 포함되지 않아요."),
        QStringLiteral("캐릭터 크기와 발 위치는 고정해요. 믹스염색·렌즈·프리즘은 반영되지 않아요."),
    }
        .join(QLatin1Char('\n'));
}

// The written form: every name followed by ", ".
QString written(const std::vector<std::string>& names)
{
    QString out;
    for (const std::string& n : names)
        out += qs(n) + QStringLiteral(", ");
    return out;
}

struct Fragment
{
    qsizetype start;
    qsizetype end;
    QString trimmed;
};

std::vector<Fragment> fragments_of(const QString& text)
{
    std::vector<Fragment> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto separator = [](QChar c) { return c == u',' || c == u';' || c == u'\n' || c == u'\r'; };
    while (i < n) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && !separator(text[i]))
            ++i;
        const QString trimmed = text.mid(start, i - start).trimmed();
        if (!trimmed.isEmpty())
            out.push_back({start, i, trimmed});
    }
    return out;
}

std::int64_t id_of(const Json& item)
{
    const Json* id = json::find_member(item, "id");
    if (id == nullptr)
        return 0;
    if (id->is_number_integer())
        return id->get<std::int64_t>();
    if (id->is_string()) {
        try {
            return std::stoll(id->get<std::string>());
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

// Runs one catalog call; a data error of the catalog is kept in `problem` (the first one wins) and the
// fallback stands in, so the picker stays usable with a broken catalog file.
template <typename F, typename T> auto guarded(QString& problem, F&& call, T fallback) -> T
{
    try {
        return call();
    } catch (const std::exception& e) {
        if (problem.isEmpty())
            problem = QString::fromUtf8(e.what());
    } catch (...) {
    }
    return fallback;
}

// The suggestion list grows into the card's spare height through its stretch. The form's wrapped notes make
// its scroll area lay it out at preferred heights, so Qt's 192 px preferred list made the form taller than
// the default window and cut the preview's buttons.
class SuggestionList : public QListWidget
{
public:
    using QListWidget::QListWidget;
    QSize sizeHint() const override { return {QListWidget::sizeHint().width(), minimumHeight()}; }
};

} // namespace

CoordiPicker::CoordiPicker(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    query = new QPlainTextEdit(this);
    query->setObjectName(QStringLiteral("detailText"));
    query->setFixedHeight(68);
    query->setAccessibleName(QStringLiteral("찾을 코디 이름"));
    query->setPlaceholderText(QStringLiteral("예: 메르헨, 설아, 뽀송\n쉼표나 줄바꿈으로 조건을 나눠 주세요."));
    // Names are split by commas and line breaks; Tab moves on through the form instead of typing a tab.
    query->setTabChangesFocus(true);
    layout->addWidget(query);

    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(QStringLiteral("이름 추천"), this));
    part = new QComboBox(this);
    for (const char* p : FILTER_PARTS)
        part->addItem(QString::fromUtf8(p));
    part->setAccessibleName(QStringLiteral("추천 부위"));
    bar->addWidget(part, 1);
    layout->addLayout(bar);

    list = new SuggestionList(this);
    list->setMinimumHeight(134);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    list->setStyleSheet(QString::fromUtf8(LIST_QSS));
    list->setAccessibleName(QStringLiteral("코디 이름 추천 · 선택하면 입력"));
    detail::forward_row_tips(list);
    layout->addWidget(list, 1);

    // Catalog errors and typed names reach these notes: a long run wraps instead of widening the picker.
    empty = new BoundedLabel(QStringLiteral("코디 이름을 입력하면 추천 아이템이 나와요."),
                             shared::bounded_label::Fit::Wrap, this);
    empty->setObjectName(QStringLiteral("microText"));
    layout->addWidget(empty);

    preview_panel = new QTabWidget();
    preview_panel->setObjectName(QStringLiteral("fittingTabs"));
    auto* fitting = new QWidget();
    auto* outfit = new QVBoxLayout(fitting);
    outfit->setContentsMargins(0, 0, 0, 0);
    outfit->setSpacing(4);
    stage = new OutfitStage();
    stage->heading->hide();
    // The picture keeps blank rows below the feet, and the notes under it have their own line gap: without
    // a spacing the column keeps the buttons in the default window while a status note shows.
    stage->layout()->setSpacing(0);
    stage->image->setFixedHeight(164);
    stage->image->setMinimumWidth(0);
    stage->image->setMaximumWidth(16777215);
    stage->image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    stage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    outfit->addWidget(stage, 1);
    auto* preview_actions = new QHBoxLayout();
    retry = new QPushButton(QStringLiteral("미리보기 다시 보기"));
    info = new QPushButton(QStringLiteral("미리보기 안내"));
    retry->setObjectName(QStringLiteral("ghostButton"));
    info->setObjectName(QStringLiteral("ghostButton"));
    // Without look codes there is no picture to ask for again: the button is closed and says why.
    if (!core::nexon_avatar::has_look_settings()) {
        retry->setEnabled(false);
        retry->setToolTip(QString::fromUtf8(core::nexon_avatar::NO_LOOK_SETTINGS));
    }
    preview_actions->addWidget(retry);
    preview_actions->addWidget(info);
    outfit->addLayout(preview_actions);
    resource_note = new QLabel(help_text());
    resource_note->setObjectName(QStringLiteral("microText"));
    resource_note->setWordWrap(true);
    resource_note->setToolTip(QStringLiteral("이미지: NEXON · 식별코드 생성: 로컬 처리"));
    resource_note->hide();
    outfit->addWidget(resource_note);
    preview_panel->addTab(fitting, QStringLiteral("착용 미리보기"));

    auto* slots_page = new QWidget();
    auto* panel = new QVBoxLayout(slots_page);
    panel->setContentsMargins(0, 6, 0, 0);
    panel->setSpacing(5);
    auto* board = new QGridLayout();
    board->setSpacing(5);
    for (std::size_t i = 0; i < catalog::SLOT_ORDER.size(); ++i) {
        const QString slot = qs(catalog::SLOT_ORDER[i]);
        auto* button = new QPushButton(QStringLiteral("○ ") + slot);
        button->setMinimumHeight(30);
        button->setAccessibleName(slot + QStringLiteral(" 선택 상태 및 추천 필터"));
        connect(button, &QPushButton::clicked, this, [this, slot] { select_slot(slot); });
        board->addWidget(button, int(i / 5), int(i % 5));
        slot_buttons.insert(slot, button);
    }
    panel->addLayout(board);
    slot_note = new BoundedLabel(QStringLiteral("선택하지 않은 부위는 자유 · 같은 부위를 고르면 교체"));
    slot_note->setObjectName(QStringLiteral("microText"));
    panel->addWidget(slot_note);
    selected = new SelectedConditionList();
    selected->setMinimumHeight(52);
    selected->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    selected->setStyleSheet(list->styleSheet());
    selected->setAccessibleName(QStringLiteral("선택한 코디 조건"));
    panel->addWidget(selected, 1);
    remove = new QPushButton(QStringLiteral("선택한 조건 빼기"));
    remove->setObjectName(QStringLiteral("ghostButton"));
    panel->addWidget(remove);
    preview_panel->addTab(slots_page, QStringLiteral("부위별 선택 · 삭제"));

    set_hint = new QLabel(QStringLiteral("아이템을 우클릭하면 등록된 세트 구성품을 볼 수 있어요."), this);
    set_hint->setObjectName(QStringLiteral("microText"));
    set_hint->setWordWrap(true);
    layout->addWidget(set_hint);

    selected_title = new QLabel(QStringLiteral("선택한 조건 · 0개"));
    selected_title->setObjectName(QStringLiteral("subSectionTitle"));

    preview_timer = new QTimer(this);
    preview_timer->setSingleShot(true);
    preview_timer->setInterval(300);
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(180);

    list->setContextMenuPolicy(Qt::CustomContextMenu);
    selected->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(remove, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(preview_timer, &QTimer::timeout, this, [this] { render_preview(); });
    connect(retry, &QPushButton::clicked, this, [this] { render_preview(true); });
    connect(info, &QPushButton::clicked, this, [this] {
        resource_note->setVisible(resource_note->isHidden());
        if (resource_note->isHidden())
            return;
        // The note opens below the buttons, where a low page has no room: laid out now (each pass may ask
        // for the next: a scroll bar that comes with the note rewraps the page), it is brought into view.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* up = resource_note->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                area->ensureWidgetVisible(resource_note, 0, 0);
    });
    connect(list, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { show_related_at(list, pos); });
    connect(selected, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { show_related_at(selected, pos); });
    connect(timer, &QTimer::timeout, this, [this] { refresh(); });
    connect(query, &QPlainTextEdit::textChanged, this, &CoordiPicker::schedule_refresh);
    connect(part, &QComboBox::currentIndexChanged, this, [this](int) { refresh(true); });
    connect(list, &QListWidget::itemClicked, this, &CoordiPicker::choose);
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (list->hasFocus())
            choose(item);
    });

    panel_guard = preview_panel;
    title_guard = selected_title;
    refresh();
    render_preview();
}

CoordiPicker::~CoordiPicker()
{
    if (panel_guard && panel_guard->parent() == nullptr)
        delete panel_guard.data();
    if (title_guard && title_guard->parent() == nullptr)
        delete title_guard.data();
}

std::vector<std::string> CoordiPicker::current_names() const
{
    return core::coordi_engine::parse_query_items(Json(query->toPlainText().toStdString()));
}

void CoordiPicker::select_slot(const QString& slot)
{
    part->setCurrentText(slot);
    selected->clearSelection();
    selected->setCurrentRow(-1);
    for (int row = 0; row < selected->count(); ++row) {
        QListWidgetItem* item = selected->item(row);
        const Json* found = nullptr;
        try {
            found = catalog::identified_item(item->text().toStdString());
        } catch (...) {
            found = nullptr;
        }
        if (found != nullptr && qs(text_of(*found, "part")) == slot) {
            selected->setCurrentRow(row);
            selected->scrollToItem(item);
            break;
        }
    }
}

void CoordiPicker::schedule_refresh()
{
    preview_timer->stop();
    stage->image->cancel_remote();
    timer->start();
}

void CoordiPicker::refresh(bool keep_suggestions)
{
    timer->stop();
    try {
        refresh_views(keep_suggestions);
    } catch (...) {
        // Every catalog call is guarded; this only keeps an unforeseen failure inside the picker.
    }
}

void CoordiPicker::refresh_views(bool keep_suggestions)
{
    QString problem; // a catalog data error, shown in `empty`
    const QString text = query->toPlainText();

    if (!keep_suggestions) {
        const qsizetype position = query->textCursor().position();
        const std::vector<Fragment> fragments = fragments_of(text);
        std::optional<std::size_t> active;
        for (std::size_t k = 0; k < fragments.size(); ++k)
            if (fragments[k].start <= position && position <= fragments[k].end) {
                active = k;
                break;
            }
        if (!active && !fragments.empty() && position == text.size()) {
            const std::string last = fragments.back().trimmed.toStdString();
            const bool identified = guarded(
                problem, [&] { return catalog::identified_item(last) != nullptr; }, false);
            if (!identified)
                active = fragments.size() - 1;
        }
        _fragment_index = active ? std::optional<std::int64_t>(std::int64_t(*active)) : std::nullopt;
        _suggestion_fragment = active ? fragments[*active].trimmed : QString();
    }

    const std::string fragment = _suggestion_fragment.toStdString();
    const std::string filter = part->currentIndex() == 0 ? std::string() : part->currentText().toStdString();
    const catalog::ItemList matches = guarded(
        problem, [&] { return catalog::suggestions(fragment, filter, 8); }, catalog::ItemList());
    Json match_key = Json::array();
    for (const Json* m : matches) {
        Json triple = Json::array();
        for (const char* field : {"id", "region", "version"}) {
            const Json* v = json::find_member(*m, field);
            triple.push_back(v != nullptr ? *v : Json());
        }
        match_key.push_back(std::move(triple));
    }

    const std::vector<std::string> names = current_names();
    empty->setVisible(matches.empty());
    // With names in the box (a name and Return, say) nobody is asked for one: the list waits for the next.
    if (fragment.empty() && !names.empty())
        empty->setText(QStringLiteral("다음 코디 이름을 입력하면 추천 이름을 보여 드려요."));
    else if (fragment.empty())
        empty->setText(QStringLiteral("코디 이름을 입력해 주세요."));
    else if (!guarded(
                 problem, [] { return catalog::has_file_items(); }, true))
        empty->setText(QStringLiteral(
            "코디 목록 데이터가 비어 있어 추천할 이름이 적어요. 이름을 직접 입력해도 검색할 수 있어요."));
    else
        empty->setText(QStringLiteral("추천 결과가 없어요."));

    if (!_suggestion_key || *_suggestion_key != match_key) {
        for (int row = 0; row < list->count(); ++row)
            if (QWidget* w = list->itemWidget(list->item(row)))
                for (RemoteImageLabel* icon : w->findChildren<RemoteImageLabel*>())
                    icon->cancel_remote();
        list->clear();
        _suggestion_key = match_key;
        for (const Json* m : matches) {
            const QString name = qs(text_of(*m, "name"));
            const QString item_part = qs(text_of(*m, "part"));
            auto* item = new QListWidgetItem();
            item->setData(Qt::UserRole, QVariant::fromValue(*m));
            item->setSizeHint(QSize(150, 48));
            item->setData(Qt::AccessibleTextRole, name);
            list->addItem(item);
            auto* row = new QWidget();
            auto* box = new QHBoxLayout(row);
            box->setContentsMargins(4, 2, 4, 2);
            const bool beauty = item_part == QStringLiteral("헤어") || item_part == QStringLiteral("성형") ||
                                item_part == QStringLiteral("피부");
            RemoteImageLabel* icon = beauty ? new BeautyIcon(40) : new RemoteImageLabel(40);
            // An address that cannot be built (no look codes, an id out of range) keeps the placeholder.
            try {
                icon->set_remote(QString::fromStdString(catalog::icon_url(*m)));
            } catch (...) {
            }
            box->addWidget(icon);
            auto* label = new BoundedLabel(name + QLatin1Char('\n') + item_part);
            label->set_max_lines(2);
            box->addWidget(label, 1);
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
            list->setItemWidget(item, row);
        }
    }

    if (!_names || *_names != names) {
        selected->clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto* item = new QListWidgetItem(qs(names[i]));
            item->setData(Qt::UserRole, qlonglong(i));
            selected->addItem(item);
        }
        selected_title->setText(QStringLiteral("선택한 조건 · %1개 · 모두 일치").arg(names.size()));
        _names = names;
    }

    const catalog::SlotMap by_slot = guarded(
        problem, [&] { return catalog::selected_slots(names); }, catalog::SlotMap());
    const bool overall = !by_slot.of("한벌옷").empty();
    const bool top_or_bottom = !by_slot.of("상의").empty() || !by_slot.of("하의").empty();
    for (const auto& [slot_name, capacity] : catalog::SLOT_CAPACITY) {
        QPushButton* button = slot_buttons.value(qs(slot_name));
        if (button == nullptr)
            continue;
        const std::vector<std::string>& in_slot = by_slot.of(slot_name);
        const std::size_t count = in_slot.size();
        const bool blocked =
            ((slot_name == "상의" || slot_name == "하의") && overall) || (slot_name == "한벌옷" && top_or_bottom);
        QString label = (count > 0 ? QStringLiteral("● ") : QStringLiteral("○ ")) + qs(slot_name);
        if (count > 0 || slot_name == "반지")
            label += QStringLiteral(" %1/%2").arg(count).arg(capacity);
        button->setText(label);
        if (count > 0) {
            QStringList lines;
            for (const std::string& n : in_slot)
                lines << qs(n);
            button->setToolTip(lines.join(QLatin1Char('\n')));
        } else {
            button->setToolTip(blocked ? QStringLiteral("선택하면 현재 의상과 교체")
                                       : QStringLiteral("미선택 · 검색 제한 없음"));
        }
        button->setProperty("equipped", count > 0);
        button->setObjectName(QStringLiteral("slotFilter"));
        button->style()->unpolish(button);
        button->style()->polish(button);
    }

    const std::vector<std::string> errors = guarded(
        problem, [&] { return catalog::selection_errors(names); }, std::vector<std::string>());
    QStringList error_texts;
    for (const std::string& e : errors)
        error_texts << qs(e);
    slot_note->setText(error_texts.join(QLatin1Char(' ')));
    slot_note->setStyleSheet(QString());
    slot_note->setStyleSheet(errors.empty() ? QString() : QString::fromUtf8(ERROR_STYLE));
    slot_note->setVisible(!errors.empty());

    catalog::Resolution resolution;
    resolution.missing = names;
    resolution = guarded(
        problem, [&] { return catalog::resolve(names); }, resolution);
    QString caption;
    if (!resolution.missing.empty()) {
        QStringList missing;
        for (const std::string& n : resolution.missing)
            missing << qs(n);
        caption = QStringLiteral("이미지 미선택: ") + missing.join(QStringLiteral(", ")) +
                  QStringLiteral("\n이름 검색에는 그대로 포함됩니다.");
    } else if (names.empty()) {
        caption = QStringLiteral("기본 외형 · 뽀송 라벤더 / 조용한 눈 / 안젤로");
    } else {
        caption = QStringLiteral("선택한 코디 미리보기 · 빈 부위는 기본 외형");
    }

    if (!problem.isEmpty()) {
        empty->setText(problem);
        empty->show();
    }

    try {
        Json items = Json::array();
        for (const Json* item : resolution.resolved)
            items.push_back(*item);
        const QString address = QString::fromStdString(catalog::preview_url(items));
        _preview = std::pair(address, caption);
        preview_timer->start();
        if (address_error_shown) {
            // The stage may already show this address and then reports nothing new: drop the stale error.
            stage->loading->clear();
            stage->loading->hide();
            address_error_shown = false;
        }
    } catch (const std::exception& e) {
        preview_timer->stop();
        _preview.reset();
        stage->image->cancel_remote();
        stage->loading->setText(QString::fromUtf8(e.what()));
        stage->loading->show();
        address_error_shown = true;
    }
}

void CoordiPicker::render_preview(bool force)
{
    preview_timer->stop();
    if (!_preview)
        return;
    std::int64_t cape = 0;
    try {
        for (const Json* item : catalog::resolve(current_names()).resolved)
            if (text_of(*item, "part") == "망토") {
                cape = id_of(*item);
                break;
            }
    } catch (...) {
        cape = 0; // an unreadable catalog has no cape to draw
    }
    const auto [address, caption] = *_preview;
    try {
        stage->image->set_cape(cape, force);
        stage->show_url(address, caption, force);
    } catch (...) {
    }
}

void CoordiPicker::append_name(const QString& name)
{
    try {
        if (timer->isActive())
            refresh();
        std::vector<std::string> names = current_names();
        std::optional<std::int64_t> fragment_index = _fragment_index;
        const std::string chosen = name.toStdString();
        if (fragment_index && *fragment_index < std::int64_t(names.size())) {
            const std::string& fragment = names[std::size_t(*fragment_index)];
            if (catalog::identified_item(fragment) != nullptr &&
                catalog::key(chosen).find(catalog::key(fragment)) == std::string::npos)
                fragment_index.reset(); // a finished name of its own stays; the choice goes beside it
        }
        try {
            names = catalog::select_name(names, chosen, fragment_index);
        } catch (const std::exception& e) {
            slot_note->setText(QString::fromUtf8(e.what()));
            slot_note->setStyleSheet(QString());
            slot_note->setStyleSheet(QString::fromUtf8(ERROR_STYLE));
            slot_note->show();
            return;
        }
        {
            const QSignalBlocker blocker(query);
            query->setPlainText(written(names));
            QTextCursor cursor = query->textCursor();
            cursor.movePosition(QTextCursor::End);
            query->setTextCursor(cursor);
        }
        _fragment_index.reset();
        query->setFocus();
        refresh(true);
    } catch (const std::exception& e) {
        slot_note->setText(QString::fromUtf8(e.what()));
        slot_note->show();
    } catch (...) {
    }
}

void CoordiPicker::remove_selected()
{
    try {
        const int index = selected->currentRow();
        std::vector<std::string> names = current_names();
        if (index < 0 || std::size_t(index) >= names.size())
            return;
        names.erase(names.begin() + index);
        {
            const QSignalBlocker blocker(query);
            query->setPlainText(written(names));
        }
        _fragment_index.reset();
        refresh(true);
    } catch (...) {
    }
}

void CoordiPicker::choose(QListWidgetItem* row)
{
    if (row == nullptr)
        return;
    const QVariant data = row->data(Qt::UserRole);
    if (!data.canConvert<Json>())
        return;
    const Json item = data.value<Json>();
    if (!item.is_object() || item.empty())
        return;
    append_name(qs(text_of(item, "name")));
}

void CoordiPicker::show_related_at(QListWidget* listing, const QPoint& pos)
{
    try {
        QListWidgetItem* row = listing->itemAt(pos);
        if (row == nullptr)
            return;
        listing->setCurrentItem(row);
        const QRect rect = listing->visualItemRect(row);
        const QPoint anchor = listing->viewport()->mapToGlobal(QPoint(rect.right() + 8, rect.top()));
        QString name;
        if (listing == selected) {
            name = row->text();
        } else {
            const QVariant data = row->data(Qt::UserRole);
            if (data.canConvert<Json>())
                name = qs(text_of(data.value<Json>(), "name"));
        }
        show_related(name, anchor);
    } catch (...) {
    }
}

CoordiSetDialog* CoordiPicker::show_related(const QString& name, std::optional<QPoint> anchor)
{
    return show_set_dialog(
        this, name, [this](const QString& n) { append_name(n); },
        [this] {
            QStringList out;
            for (const std::string& n : current_names())
                out << qs(n);
            return out;
        },
        anchor);
}

} // namespace kelvarn::ui::coordi_picker
