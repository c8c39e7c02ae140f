// The union result table: sequence number, representative, union characters and arrival time.

#include <algorithm>

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/ui/union_ui/union_ui.h"

namespace kelvarn::ui::union_ui {

namespace {

const Json& field(const Json& record, const char* key)
{
    static const Json none;
    if (!record.is_object())
        return none;
    auto it = record.find(key);
    return it == record.end() ? none : *it;
}

// Missing, null or empty reads as `fallback`, as does anything that is not a number.
std::int64_t int_or(const Json& value, std::int64_t fallback)
{
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
        return fallback;
    return py::to_int(value).value_or(fallback);
}

std::string text_of(const Json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return value.get<std::string>();
    return py::str(value);
}

QString qtext(const Json& value)
{
    return QString::fromStdString(text_of(value));
}

// The named entries of matched_chars, in list order.
std::vector<const Json*> named_matches(const Json& r)
{
    std::vector<const Json*> out;
    const Json& matched = field(r, "matched_chars");
    if (!matched.is_array())
        return out;
    for (const Json& entry : matched)
        if (!text_of(field(entry, "name")).empty())
            out.push_back(&entry);
    return out;
}

std::int64_t level_of(const Json& entry)
{
    return int_or(field(entry, "search_level"), 0);
}

std::int64_t row_of(const Json& entry)
{
    return int_or(field(entry, "row"), 999);
}

// search_class, else requested_class, else empty.
std::string class_of(const Json& entry)
{
    std::string value = text_of(field(entry, "search_class"));
    if (value.empty())
        value = text_of(field(entry, "requested_class"));
    return value;
}

QString local_display_time()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock::now_utc().time_since_epoch());
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds.count()).toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd\nHH:mm"));
}

QLabel* named_label(const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

ResultTable::ResultTable(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(4);
    setHorizontalHeaderLabels({QStringLiteral("순번"), QStringLiteral("대표 캐릭터"), QStringLiteral("유니온 캐릭터"),
                               QStringLiteral("마지막 갱신")});
    setRowCount(0);
    verticalHeader()->setVisible(false);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setSectionResizeMode(3, QHeaderView::Fixed);
    setColumnWidth(0, 52);
    setColumnWidth(1, 196);
    setColumnWidth(3, 112);
    _union_content_width = 0;
    connect(this, &QTableWidget::cellDoubleClicked, this, &ResultTable::_dbl);
}

void ResultTable::add_result(const Json& r, std::optional<int> rank)
{
    const int row = rowCount();
    insertRow(row);
    setRowHeight(row, 54);
    results.push_back(r);

    auto* number = new QTableWidgetItem(QString::number(rank && *rank != 0 ? *rank : row + 1));
    number->setTextAlignment(Qt::AlignCenter);
    setItem(row, 0, number);

    const Json rep = _representative(r);
    setCellWidget(row, 1, _representative_widget(rep));
    QWidget* union_cell = _union_widget(r, rep);
    setCellWidget(row, 2, union_cell);

    QString when = qtext(field(r, "_display_time"));
    if (when.isEmpty())
        when = local_display_time();
    auto* time_item = new QTableWidgetItem(when);
    time_item->setTextAlignment(Qt::AlignCenter);
    setItem(row, 3, time_item);

    _union_content_width = std::max(_union_content_width, union_cell->minimumSizeHint().width());
    setMinimumHeight(190);
    _fit_union_column();
}

void ResultTable::clear_results()
{
    setRowCount(0);
    results.clear();
    _union_content_width = 0;
    setMinimumHeight(80);
    _fit_union_column();
}

void ResultTable::_fit_union_column()
{
    const int other = columnWidth(0) + columnWidth(1) + columnWidth(3);
    const int width = std::max({_union_content_width, viewport()->width() - other, 150});
    // An unchanged width would still lay out every cell widget again.
    if (columnWidth(2) != width)
        setColumnWidth(2, width);
}

void ResultTable::_dbl(int row, int)
{
    if (row >= 0 && std::size_t(row) < results.size())
        emit rowActivated(results[std::size_t(row)]);
}

Json ResultTable::_representative(const Json& r)
{
    const Json& candidate = field(r, "candidate");
    const std::vector<const Json*> named = named_matches(r);
    if (named.empty())
        return candidate.is_object() ? candidate : Json::object();

    const Json* best = named.front();
    for (const Json* entry : named) {
        const auto key = std::pair(level_of(*entry), -row_of(*entry));
        if (key > std::pair(level_of(*best), -row_of(*best)))
            best = entry;
    }
    Json rep = Json::object();
    std::string name = text_of(field(*best, "name"));
    rep["name"] = name.empty() ? std::string("-") : name;
    rep["level"] = level_of(*best);
    rep["class"] = class_of(*best);
    rep["world"] = text_of(field(*best, "search_world"));
    rep["image"] = text_of(field(*best, "image"));

    if (name == text_of(field(candidate, "name"))) {
        for (const char* key : {"image", "world", "class"})
            if (rep[key].get_ref<const std::string&>().empty())
                rep[key] = text_of(field(candidate, key));
        if (rep["level"].get<std::int64_t>() == 0)
            rep["level"] = int_or(field(candidate, "level"), 0);
    }
    return rep;
}

QWidget* ResultTable::_representative_widget(const Json& rep)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(7, 5, 4, 5);
    layout->setSpacing(12);
    const QString image = qtext(field(rep, "image"));
    if (!image.isEmpty()) {
        auto* portrait = new CharacterImageLabel(42);
        portrait->set_remote(image, 42);
        layout->addWidget(portrait);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    QString name = qtext(field(rep, "name"));
    if (name.isEmpty())
        name = QStringLiteral("-");
    const Json& level = field(rep, "level");
    const QString meta = QStringLiteral("Lv.") + (level.is_null() ? QStringLiteral("0") : qtext(level)) +
                         QStringLiteral("  ") + qtext(field(rep, "class")) + QStringLiteral(" · ") +
                         qtext(field(rep, "world"));
    QLabel* name_label = named_label(name, "resultName");
    name_label->setToolTip(name);
    QLabel* meta_label = named_label(meta, "resultMeta");
    meta_label->setToolTip(meta);
    texts->addWidget(name_label);
    texts->addWidget(meta_label);
    layout->addLayout(texts, 1);
    return cell;
}

QWidget* ResultTable::_union_widget(const Json& r, const Json& rep)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 4, 5, 4);
    layout->setSpacing(7);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    const std::string rep_name = text_of(field(rep, "name"));
    std::vector<const Json*> others;
    for (const Json* entry : named_matches(r))
        if (text_of(field(*entry, "name")) != rep_name)
            others.push_back(entry);
    std::stable_sort(others.begin(), others.end(), [](const Json* a, const Json* b) {
        return std::pair(-level_of(*a), row_of(*a)) < std::pair(-level_of(*b), row_of(*b));
    });
    if (others.size() > 5)
        others.resize(5);

    for (const Json* entry : others) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("comboMini"));
        card->setFixedHeight(46);
        card->setMinimumWidth(98);
        auto* card_layout = new QVBoxLayout(card);
        card_layout->setContentsMargins(8, 4, 8, 4);
        card_layout->setSpacing(1);
        const Json& level = field(*entry, "search_level");
        const QString name = qtext(field(*entry, "name"));
        const QString line = QStringLiteral("Lv.") + (level.is_null() ? QStringLiteral("0") : qtext(level)) +
                             QStringLiteral("  ") + QString::fromStdString(class_of(*entry));
        card_layout->addWidget(named_label(name, "comboName"));
        card_layout->addWidget(named_label(line, "comboClass"));
        card->setToolTip(name + QStringLiteral(" · ") + line);
        layout->addWidget(card, 0);
    }
    layout->addStretch(1);
    return cell;
}

void ResultTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    _fit_union_column();
}

} // namespace kelvarn::ui::union_ui
