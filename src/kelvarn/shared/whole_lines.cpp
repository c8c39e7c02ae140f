#include "kelvarn/shared/whole_lines.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTableView>
#include <QTimer>

#include "kelvarn/shared/bounded_label.h"

namespace kelvarn::shared::whole_lines {

namespace {

// The labels and tables under `widget`, not looking inside list views (their cells can be thousands).
void collect_texts(const QWidget* widget, std::vector<const QLabel*>& labels, std::vector<QTableView*>& tables)
{
    for (QObject* child : widget->children()) {
        auto* item = qobject_cast<QWidget*>(child);
        if (item == nullptr || item->isHidden())
            continue;
        if (qobject_cast<QAbstractItemView*>(item) != nullptr) {
            if (auto* table = qobject_cast<QTableView*>(item))
                tables.push_back(table);
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(item))
            labels.push_back(label);
        collect_texts(item, labels, tables);
    }
}

// The part of `widget` that the widgets between it and `content` leave in view, in content coordinates.
QRect shown_in(const QWidget* widget, const QWidget* content)
{
    QRect shown(widget->mapTo(content, QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != content; up = up->parentWidget())
        shown &= QRect(up->mapTo(content, QPoint(0, 0)), up->size());
    return shown;
}

} // namespace

std::vector<std::pair<int, int>> label_lines(const QLabel* label)
{
    std::vector<std::pair<int, int>> lines;
    if (label->text().isEmpty())
        return lines;
    const int margin = label->margin();
    const QRect inside = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::Alignment align = label->alignment();
    const auto offset = [&](int text_height) {
        if (align & Qt::AlignVCenter)
            return std::max(0, inside.height() - text_height) / 2;
        if (align & Qt::AlignBottom)
            return std::max(0, inside.height() - text_height);
        return 0;
    };
    const auto* bounded = qobject_cast<const bounded_label::BoundedLabel*>(label);
    if (bounded != nullptr && !(label->textInteractionFlags() & Qt::TextSelectableByMouse)) {
        // It paints its lines itself, one step apart.
        const QFontMetrics metrics = label->fontMetrics();
        const int step = bounded->line_height();
        if (step <= 0)
            return lines;
        const int chrome = label->height() - inside.height();
        const int text = std::max(0, label->heightForWidth(label->width()) - chrome);
        const int count = std::max(1, (text - metrics.height()) / step + 1);
        const int top = inside.top() + offset(count * step);
        for (int line = 0; line < count; ++line)
            lines.emplace_back(top + line * step, top + line * step + metrics.height());
        return lines;
    }
    // QLabel lays its text out in a text document without margins.
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        document.setHtml(label->text());
    else
        document.setPlainText(label->text());
    if (label->wordWrap())
        document.setTextWidth(inside.width());
    const int top = inside.top() + offset(int(std::ceil(document.size().height())));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const qreal y = layout->position().y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.emplace_back(top + int(std::floor(y + line.y())), top + int(std::ceil(y + line.y() + line.height())));
        }
    }
    return lines;
}

WholeLinesScroll::WholeLinesScroll(QWidget* parent) : QScrollArea(parent)
{
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { fit(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { fit(); });
}

std::vector<std::pair<int, int>> WholeLinesScroll::line_bands(int from, int to)
{
    std::vector<std::pair<int, int>> bands;
    const QWidget* content = widget();
    if (content == nullptr)
        return bands;
    std::vector<const QLabel*> labels;
    std::vector<QTableView*> tables;
    collect_texts(content, labels, tables);
    // A table's rows in view are lines as well; they move when the table scrolls.
    for (QTableView* table : tables) {
        if (std::find(watched_tables_.begin(), watched_tables_.end(), table) == watched_tables_.end()) {
            watched_tables_.emplace_back(table);
            connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fit(); });
        }
        const QWidget* port = table->viewport();
        const QRect shown = shown_in(port, content);
        const int origin = port->mapTo(content, QPoint(0, 0)).y();
        for (int row = table->rowAt(0); row >= 0 && row < table->model()->rowCount(); ++row) {
            const int top = origin + table->rowViewportPosition(row);
            const int bottom = top + table->rowHeight(row);
            if (top > shown.bottom() || top > to)
                break;
            if (!table->isRowHidden(row) && top >= shown.top() && bottom <= shown.bottom() + 1)
                bands.emplace_back(top, bottom);
        }
    }
    for (const QLabel* label : labels) {
        if (label->text().isEmpty())
            continue;
        const QRect shown = shown_in(label, content);
        if (shown.bottom() < from || shown.top() > to)
            continue;
        const int origin = label->mapTo(content, QPoint(0, 0)).y();
        for (const auto& [top, bottom] : label_lines(label))
            if (origin + top >= shown.top() && origin + bottom <= shown.bottom() + 1)
                bands.emplace_back(origin + top, origin + bottom);
    }
    return bands;
}

bool WholeLinesScroll::event(QEvent* event)
{
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        fit();
    return handled;
}

bool WholeLinesScroll::eventFilter(QObject* watched, QEvent* event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The content's texts move when it is laid out again: once the layout has settled, fit again.
    if (watched == watched_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) &&
        !pending_) {
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            fit();
        });
    }
    return handled;
}

void WholeLinesScroll::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool ours = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!ours || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    const int target = key_target(key);
    if (target != verticalScrollBar()->value())
        verticalScrollBar()->setValue(target);
    event->accept();
}

// Where `key` moves the top edge: an arrow to the next (previous) line's top, a page by what is shown,
// so that no line is passed without being drawn whole. A stop never falls inside a line.
int WholeLinesScroll::key_target(int key)
{
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    const bool down = key == Qt::Key_Down || key == Qt::Key_PageDown;
    // The bottom margin that ends the view at a whole line lengthens the range by its height; past the
    // content's end it falls away again, so the last place to stop is the range without it.
    const int end = std::max(bar->minimum(), bar->maximum() - extra_);
    if (down ? value >= end : value <= bar->minimum())
        return value;
    const bool page = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    // An arrow reaches the next line across the gap between two texts, and moves as far where no text
    // follows. A page down starts where the drawn part ends; a page up ends the view, at its full
    // height, where it began (a line it cuts at the top comes with the next page up).
    const int line_step = std::max(bar->singleStep(), 2 * fontMetrics().lineSpacing());
    const int step = std::max(1, !page ? line_step : down ? viewport()->height() : viewport()->height() + extra_);
    const int reach = step + viewport()->height() + extra_;
    const std::vector<std::pair<int, int>> bands = line_bands(value - reach, value + reach);
    int target = down ? value + step : value - step;
    // At the end the top edge may cut a line: a page up draws that line whole too.
    if (page && !down)
        for (const auto& [top, bottom] : bands)
            if (top < value && value < bottom)
                target = std::max(target, std::min(value - 1, bottom - step));
    if (!page)
        for (const auto& band : bands) {
            const int top = band.first;
            if (down && top > value)
                target = std::min(target, top);
            else if (!down && top < value)
                target = std::max(target, top);
        }
    // Lines side by side may overlap: a few rounds settle on an edge of all of them.
    for (std::size_t round = 0; round <= bands.size(); ++round) {
        const auto cut = std::find_if(bands.begin(), bands.end(), [target](const auto& band) {
            return band.first < target && target < band.second;
        });
        if (cut == bands.end())
            break;
        if (down)
            target = cut->first > value ? cut->first : cut->second;
        else if (page)
            target = cut->second < value ? cut->second : cut->first;
        else
            target = cut->first;
    }
    // Each edge taken lies beyond `value` in the direction of the key, so a press always moves.
    return std::clamp(target, bar->minimum(), end);
}

void WholeLinesScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

void WholeLinesScroll::fit()
{
    QWidget* content = widget();
    if (fitting_ || content == nullptr)
        return;
    fitting_ = true;
    if (watched_ != content) {
        watched_ = content;
        content->installEventFilter(this);
    }
    // Qt lays a content whose height follows its width out before the vertical scroll bar takes its
    // part of the width: without a horizontal bar, the right of the text would be cut. A content wider
    // than the view at its least keeps that width.
    if (widgetResizable() && horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        const bool ignored = content->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
        const int least = ignored ? content->minimumWidth() : content->minimumSizeHint().width();
        const int width = std::max(viewport()->width(), least);
        if (content->width() > width) {
            const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->height();
            content->resize(width, std::max(height, viewport()->height()));
        }
    }
    QScrollBar* bar = verticalScrollBar();
    // Only the lines about the two edges matter: the top one moves at most past the line it cuts.
    const int reach = viewport()->height() + extra_;
    const std::vector<std::pair<int, int>> bands = line_bands(bar->value() - reach, bar->value() + 2 * reach);
    int value = bar->value();
    for (const auto& [top, bottom] : bands)
        if (top < value && value < bottom) {
            value = value >= last_value_ ? bottom : top;
            break;
        }
    value = std::clamp(value, bar->minimum(), bar->maximum());
    if (value != bar->value())
        bar->setValue(value);
    last_value_ = bar->value();

    const int full = viewport()->height() + extra_;
    const int edge = last_value_ + full;
    int extra = 0;
    for (const auto& [top, bottom] : bands)
        if (top < edge && edge < bottom)
            extra = std::max(extra, edge - top);
    if (extra > full / 2)
        extra = 0;
    if (extra != extra_) {
        extra_ = extra;
        setViewportMargins(0, 0, 0, extra_);
    }
    fitting_ = false;
}

GivingWayScroll::GivingWayScroll(QWidget* content, const QString& object_name)
{
    setObjectName(object_name);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // Its own sheet wins over a dialog's rule for scroll areas, which draws a frame.
    setStyleSheet(QStringLiteral("#%1,#%1 > #qt_scrollarea_viewport{background:transparent;border:none;}")
                      .arg(object_name));
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    content->setAutoFillBackground(false);
}

QSize GivingWayScroll::sizeHint() const
{
    QWidget* content = widget();
    const int width = std::max(1, viewport()->width());
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return {content->sizeHint().width(), std::max(height, content->minimumSizeHint().height())};
}

QSize GivingWayScroll::minimumSizeHint() const
{
    return {widget()->minimumSizeHint().width(), std::min(sizeHint().height(), least_height())};
}

bool GivingWayScroll::event(QEvent* event)
{
    // A text that changes, opens or shows changes the height asked for.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return WholeLinesScroll::event(event);
}

} // namespace kelvarn::shared::whole_lines
