#include "kelvarn/shared/whole_lines.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QFontMetrics>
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

// The labels and tables under `widget`, not looking inside list views (their cells can be thousands),
// and every widget passed on the way.
void collect_texts(const QWidget* widget, std::vector<const QLabel*>& labels, std::vector<QTableView*>& tables,
                   std::vector<QAbstractScrollArea*>& inner, std::vector<QWidget*>& passed)
{
    for (QObject* child : widget->children()) {
        auto* item = qobject_cast<QWidget*>(child);
        if (item == nullptr || item->isHidden())
            continue;
        passed.push_back(item);
        if (qobject_cast<QAbstractItemView*>(item) != nullptr) {
            if (auto* table = qobject_cast<QTableView*>(item))
                tables.push_back(table);
            continue;
        }
        if (auto* area = qobject_cast<QAbstractScrollArea*>(item))
            inner.push_back(area);
        if (const auto* label = qobject_cast<const QLabel*>(item))
            labels.push_back(label);
        collect_texts(item, labels, tables, inner, passed);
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

// The lines `label` draws now, each as its top and bottom (one past) in the label's coordinates.
std::vector<std::pair<int, int>> label_lines(const QLabel* label)
{
    std::vector<std::pair<int, int>> lines;
    if (label->text().isEmpty())
        return lines;
    const int margin = label->margin();
    const QRect inside = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::Alignment align = label->alignment();
    const auto offset = [&](qreal text_height) -> qreal {
        if (align & Qt::AlignVCenter)
            return (inside.height() - text_height) / 2;
        if (align & Qt::AlignBottom)
            return inside.height() - text_height;
        return 0;
    };
    const auto add = [&](qreal top, qreal bottom) { lines.emplace_back(int(std::floor(top)), int(std::ceil(bottom))); };
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    const bool selectable = label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const auto* bounded = qobject_cast<const bounded_label::BoundedLabel*>(label);
    if (bounded != nullptr && !selectable) {
        // It paints its lines itself, one step apart, each in the whole of its step: the glyphs of a
        // fallback font reach past the label font's own height.
        const QFontMetrics metrics = label->fontMetrics();
        const int step = bounded->line_height();
        if (step <= 0)
            return lines;
        const int chrome = label->height() - inside.height();
        const int text = std::max(0, label->heightForWidth(label->width()) - chrome);
        const int count = std::max(1, (text - metrics.height()) / step + 1);
        int top = inside.top();
        if (count * step < inside.height())
            top += int(offset(count * step));
        for (int line = 0; line < count; ++line)
            lines.emplace_back(top + line * step, top + (line + 1) * step);
        return lines;
    }
    if (!rich && !selectable) {
        // A plain label is drawn as QPainter draws a text in a rectangle: one layout, the leading
        // between lines, each line moved down to a whole pixel.
        QString text = label->text();
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, label->font());
        QTextOption option(align & Qt::AlignHorizontal_Mask);
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        layout.setTextOption(option);
        const qreal leading = QFontMetricsF(label->font()).leading();
        std::vector<std::pair<qreal, qreal>> laid;
        qreal height = -leading;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(inside.width());
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            laid.emplace_back(height, height + line.ascent() + line.descent());
            height += line.ascent() + line.descent();
        }
        layout.endLayout();
        const qreal top = inside.top() + offset(height);
        for (const auto& [from, to] : laid)
            add(top + from, top + to);
        return lines;
    }
    // Rich or selectable text is drawn by QLabel's text document, without margins.
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    if (rich)
        document.setHtml(label->text());
    else
        document.setPlainText(label->text());
    if (label->wordWrap())
        document.setTextWidth(inside.width());
    const qreal document_height = document.size().height();
    const int top = inside.top() + (document_height < inside.height() ? int(offset(document_height)) : 0);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const qreal y = layout->position().y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            add(top + y + line.y(), top + y + line.y() + line.height());
        }
    }
    return lines;
}

} // namespace

int above_cut_lines(const std::vector<std::pair<int, int>>& lines, int edge)
{
    for (std::size_t round = 0; round <= lines.size(); ++round) {
        const auto cut = std::find_if(lines.begin(), lines.end(),
                                      [edge](const auto& band) { return band.first < edge && edge < band.second; });
        if (cut == lines.end())
            break;
        edge = cut->first;
    }
    return edge;
}

WholeLinesScroll::WholeLinesScroll(QWidget* parent) : QScrollArea(parent)
{
    QScrollBar* bar = verticalScrollBar();
    // Before Qt applies a step: the one move it makes is to a place between lines.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) { step_taken(action); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { extend_range(); });
    // Moved: the bottom edge ends at the last whole line again. It moves nothing.
    connect(bar, &QScrollBar::valueChanged, this, [this] { clip_bottom(); });
}

// The content is drawn down to the last line the view shows whole: the part of a line the bottom edge
// would cut stays empty, as below a page's last line. A cut deeper than half the view is left as it is
// (a line taller than that is drawn as far as it goes). A table's row is drawn as far as it shows, as the
// table draws one at its own edge: a row is several lines high, and emptied it leaves a blank band
// where most of it was in view.
void WholeLinesScroll::clip_bottom()
{
    QWidget* content = widget();
    if (content == nullptr)
        return;
    const int height = viewport()->height();
    const int top = verticalScrollBar()->value();
    bands();
    const int edge = above_cut_lines(text_bands_, top + height);
    const bool clip = edge < top + height && edge > top + height / 2;
    const QRect kept(0, 0, content->width(), edge);
    if (clip && (!content->mask().isEmpty() ? content->mask() != QRegion(kept) : true))
        content->setMask(kept);
    else if (!clip && !content->mask().isEmpty())
        content->clearMask();
}

bool WholeLinesScroll::texts_changed() const
{
    for (const auto& [label, text] : texts_)
        if (label.isNull() || label->text() != text)
            return true;
    return false;
}

const std::vector<std::pair<int, int>>& WholeLinesScroll::bands()
{
    if (bands_valid_ && !texts_changed())
        return bands_;
    bands_valid_ = true;
    bands_.clear();
    text_bands_.clear();
    const QWidget* content = widget();
    if (content == nullptr)
        return bands_;
    std::vector<const QLabel*> labels;
    std::vector<QTableView*> tables;
    std::vector<QAbstractScrollArea*> inner;
    std::vector<QWidget*> passed;
    collect_texts(content, labels, tables, inner, passed);
    for (QAbstractScrollArea* area : inner)
        watch(area);
    // A label inside a box of fixed size changes no layout the content sees: each widget is heard.
    for (QWidget* widget : passed)
        widget->installEventFilter(this);
    texts_.clear();
    for (const QLabel* label : labels)
        texts_.insert(label, {label, label->text()});
    // A table's rows in view are lines as well; they move when the table scrolls.
    for (QTableView* table : tables) {
        watch(table);
        const QWidget* port = table->viewport();
        const QRect shown = shown_in(port, content);
        const int origin = port->mapTo(content, QPoint(0, 0)).y();
        for (int row = table->rowAt(0); row >= 0 && row < table->model()->rowCount(); ++row) {
            const int top = origin + table->rowViewportPosition(row);
            const int bottom = top + table->rowHeight(row);
            if (top > shown.bottom())
                break;
            if (!table->isRowHidden(row) && top >= shown.top() && bottom <= shown.bottom() + 1)
                bands_.emplace_back(top, bottom);
        }
    }
    QHash<const QLabel*, LabelLines> kept;
    for (const QLabel* label : labels) {
        if (label->text().isEmpty())
            continue;
        const QRect shown = shown_in(label, content);
        if (shown.isEmpty())
            continue;
        const int flags = int(label->alignment()) | (label->wordWrap() ? 1 << 24 : 0) |
                          (int(label->textInteractionFlags()) << 25) | (int(label->textFormat()) << 29);
        const QString font = label->font().key();
        LabelLines entry = label_cache_.value(label);
        if (entry.text != label->text() || entry.font != font || entry.size != label->size() || entry.flags != flags ||
            entry.inside != label->contentsRect()) {
            entry = {label->text(), font, label->size(), label->contentsRect(), flags, label_lines(label)};
        }
        const int origin = label->mapTo(content, QPoint(0, 0)).y();
        for (const auto& [top, bottom] : entry.lines)
            if (origin + top >= shown.top() && origin + bottom <= shown.bottom() + 1)
                text_bands_.emplace_back(origin + top, origin + bottom);
        kept.insert(label, std::move(entry));
    }
    label_cache_ = std::move(kept);
    std::sort(text_bands_.begin(), text_bands_.end());
    bands_.insert(bands_.end(), text_bands_.begin(), text_bands_.end());
    std::sort(bands_.begin(), bands_.end());
    return bands_;
}

void WholeLinesScroll::watch(QAbstractScrollArea* inner)
{
    if (std::find(watched_areas_.begin(), watched_areas_.end(), inner) != watched_areas_.end())
        return;
    watched_areas_.emplace_back(inner);
    // What an area inside shows moves when it scrolls.
    connect(inner->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        forget_bands();
        clip_bottom();
    });
}

int WholeLinesScroll::between(int value, int wanted) const
{
    const bool down = wanted > value;
    int target = wanted;
    // Lines side by side may overlap: a few rounds settle on an edge of all of them.
    for (std::size_t round = 0; round <= bands_.size(); ++round) {
        const auto cut = std::find_if(bands_.begin(), bands_.end(), [target](const auto& band) {
            return band.first < target && target < band.second;
        });
        if (cut == bands_.end())
            break;
        target = down ? cut->second : cut->first;
    }
    return target;
}

// An arrow reaches the next line across the gap between two texts, and moves as far where no text
// follows.
int WholeLinesScroll::arrow_target(int value, bool down)
{
    QScrollBar* bar = verticalScrollBar();
    const std::vector<std::pair<int, int>>& lines = bands();
    const int step = std::max({1, bar->singleStep(), 2 * fontMetrics().lineSpacing()});
    int target = down ? value + step : value - step;
    for (const auto& [top, bottom] : lines) {
        if (down && top > value)
            target = std::min(target, top);
        else if (!down && top < value)
            target = std::max(target, top);
    }
    for (std::size_t round = 0; round <= lines.size(); ++round) {
        const auto cut = std::find_if(lines.begin(), lines.end(), [target](const auto& band) {
            return band.first < target && target < band.second;
        });
        if (cut == lines.end())
            break;
        target = down ? (cut->first > value ? cut->first : cut->second) : cut->first;
    }
    return target;
}

// A page down starts where the drawn part ends (a line cut at the bottom comes whole at the top); a
// page up ends the view where it began.
int WholeLinesScroll::page_target(int value, bool down)
{
    const std::vector<std::pair<int, int>>& lines = bands();
    const int step = std::max(1, viewport()->height());
    int target = down ? value + step : value - step;
    // A top edge inside a line (where a program put it): a page up draws that line whole too.
    if (!down)
        for (const auto& [top, bottom] : lines)
            if (top < value && value < bottom)
                target = std::max(target, std::min(value - 1, bottom - step));
    for (std::size_t round = 0; round <= lines.size(); ++round) {
        const auto cut = std::find_if(lines.begin(), lines.end(), [target](const auto& band) {
            return band.first < target && target < band.second;
        });
        if (cut == lines.end())
            break;
        if (down)
            target = cut->first > value ? cut->first : cut->second;
        else
            target = cut->second < value ? cut->second : cut->first;
    }
    return target;
}

void WholeLinesScroll::step_taken(int action)
{
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    int target = bar->sliderPosition();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
        target = arrow_target(value, action == QAbstractSlider::SliderSingleStepAdd);
        break;
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
        target = page_target(value, action == QAbstractSlider::SliderPageStepAdd);
        break;
    case QAbstractSlider::SliderMove:
        if (target == value)
            return;
        bands();
        target = between(value, target);
        break;
    default:
        return;
    }
    // The range's ends are between lines: the first is the content's top, the last is made so.
    target = std::clamp(target, bar->minimum(), bar->maximum());
    if (target != bar->sliderPosition())
        bar->setSliderPosition(target);
}

void WholeLinesScroll::extend_range()
{
    const QWidget* content = widget();
    if (extending_ || content == nullptr)
        return;
    QScrollBar* bar = verticalScrollBar();
    // Where Qt ends the range the top edge may cut a line: the end moves on past it, leaving room below.
    const int natural = std::max(bar->minimum(), content->height() - viewport()->height());
    int end = natural;
    if (natural > bar->minimum()) {
        bands();
        end = between(natural - 1, natural);
    }
    if (end != bar->maximum()) {
        extending_ = true;
        bar->setMaximum(end);
        extending_ = false;
    }
}

bool WholeLinesScroll::focusNextPrevChild(bool next)
{
    // Qt's own scroll area moves to the new focus and a fit would move again: here it is one move.
    if (!QWidget::focusNextPrevChild(next))
        return false;
    QWidget* focused = focusWidget();
    QWidget* content = widget();
    if (focused == nullptr || content == nullptr || !content->isAncestorOf(focused))
        return true;
    const QRect cursor = focused->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect plain = focused->QWidget::inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QRect wanted = cursor != plain ? QRect(focused->mapTo(content, cursor.topLeft()), cursor.size())
                                   : QRect(focused->mapTo(content, QPoint(0, 0)), focused->size());
    const QRect shown(-content->pos(), viewport()->size());
    if (shown.contains(wanted))
        return true;
    constexpr int margin = 50;
    wanted.adjust(-margin, -margin, margin, margin);
    QScrollBar* across = horizontalScrollBar();
    if (wanted.width() > shown.width())
        across->setValue(wanted.center().x() - viewport()->width() / 2);
    else if (wanted.right() > shown.right())
        across->setValue(wanted.right() - viewport()->width() + 1);
    else if (wanted.left() < shown.left())
        across->setValue(wanted.left());
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    if (wanted.height() > shown.height())
        value = wanted.center().y() - viewport()->height() / 2;
    else if (wanted.bottom() > shown.bottom())
        value = wanted.bottom() - viewport()->height() + 1;
    else if (wanted.top() < shown.top())
        value = wanted.top();
    if (value != bar->value()) {
        bands();
        bar->setValue(std::clamp(between(bar->value(), value), bar->minimum(), bar->maximum()));
    }
    return true;
}

bool WholeLinesScroll::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        forget_bands();
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        fit();
    return handled;
}

bool WholeLinesScroll::eventFilter(QObject* watched, QEvent* event)
{
    bool moved = false;
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal:
        moved = true;
        break;
    // Inside the content; the content itself moves on every step.
    case QEvent::Move:
    case QEvent::Hide:
    case QEvent::ContentsRectChange:
        moved = watched != widget();
        break;
    case QEvent::ChildRemoved:
        moved = static_cast<QChildEvent*>(event)->child()->isWidgetType();
        break;
    case QEvent::Paint:
        // A label drawing another text than its lines were read of (a text set without a layout).
        if (const auto seen = texts_.constFind(watched); seen != texts_.constEnd())
            moved = !seen->first.isNull() && seen->first->text() != seen->second;
        break;
    default:
        break;
    }
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The texts move when the content is laid out again: once the layout has settled, fit again.
    if (moved)
        refit_later();
    return handled;
}

void WholeLinesScroll::refit_later()
{
    forget_bands();
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        fit();
    });
}

void WholeLinesScroll::resizeEvent(QResizeEvent* event)
{
    forget_bands();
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
    forget_bands();
    extend_range();
    // The texts moved under the top edge: the line it cuts comes whole.
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    bands();
    if (value > bar->minimum() && value < bar->maximum()) {
        const int target = std::clamp(between(value + 1, value), bar->minimum(), bar->maximum());
        if (target != value)
            bar->setValue(target);
    }
    clip_bottom();
    fitting_ = false;
}

GivingWayScroll::GivingWayScroll(QWidget* content, const QString& object_name)
{
    setObjectName(object_name);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // Its own sheet wins over a dialog's rule for scroll areas, which draws a frame.
    setStyleSheet(
        QStringLiteral("#%1,#%1 > #qt_scrollarea_viewport{background:transparent;border:none;}").arg(object_name));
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
