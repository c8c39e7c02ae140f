#include "kelvarn/shared/bounded_label.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStringView>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>

#include <unicode/ubrk.h>

namespace kelvarn::shared::bounded_label {
namespace {

// Qt's own preferred width of a wrapped label; the minimum leaves room for a short word.
constexpr int PREFERRED_CHARACTERS = 80;
constexpr int MINIMUM_CHARACTERS = 20;
// A tool tip line never holds more characters, so the tip stays narrower than the screen.
constexpr int TIP_LINE = 80;
// Qt's line breaking walks to the next break opportunity for every line it makes, so a run without one
// costs it the square of its length, and it shapes a paragraph again for every width it is asked. A
// paragraph holding a longer run, or longer itself, is broken by the label's own measure, taken once for
// all widths at the same cost for every character.
constexpr qsizetype LONG_RUN = 100;
constexpr qsizetype LONG_PARAGRAPH = 1000;
// Beyond this many characters the size hints come from the label's own measure: QLabel shapes the
// whole text five times for its hints.
constexpr qsizetype LONG_TEXT = 2000;
// Qt's boundary analysis of a run without blanks costs more than its length in some scripts (Thai
// words come from a dictionary): the break opportunities are found window by window, each window seen
// with a margin of the text on both sides so that no opportunity at its edges is lost or made up.
constexpr qsizetype BREAK_WINDOW = 1000;
constexpr qsizetype BREAK_MARGIN = 100;
// Longer clusters are measured by their code points; shaping one costs as much as its length.
constexpr qsizetype LONG_CLUSTER = 64;
// A line holding more (one cluster too long to break, or characters without width) is shaped only as
// far as it can be seen, and never beyond this many units.
constexpr qsizetype LONG_LINE = 8192;

// The text with line breaks inserted (nothing removed): after the last blank of a full line, or
// inside a run without one.
QString tip_text(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / TIP_LINE);
    qsizetype line_start = 0;
    qsizetype after_blank = -1;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            line_start = out.size() + 1;
            after_blank = -1;
        } else if (out.size() - line_start >= TIP_LINE && !c.isSpace() && !c.isLowSurrogate()) {
            const qsizetype at = after_blank > line_start ? after_blank : out.size();
            out.insert(at, QLatin1Char('\n'));
            line_start = at + 1;
            after_blank = -1;
        }
        out += c;
        if (c.isSpace() && c != QLatin1Char('\n'))
            after_blank = out.size();
    }
    return out;
}

char32_t first_code_point(QStringView text)
{
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text.isEmpty() ? 0 : text[0].unicode();
}

// Blanks, digits and signs belong to no script of their own: Qt sets them in the font of the script
// around them.
bool strong(QStringView cluster)
{
    return QChar::script(first_code_point(cluster)) > QChar::Script_Common;
}

// Widths of text clusters measured one at a time and remembered: a long run repeats few of them.
// Kerning between clusters is left out; it moves a break by a fraction of a character at most.
class Measure
{
public:
    struct Width
    {
        qreal advance = 0;
        qreal overhang = 0; // how far the ink passes the advance, which Qt counts at a line's end
    };

    explicit Measure(const QFont& font) : metrics(font) {}

    Width width(QStringView cluster)
    {
        if (cluster.size() == 1) {
            const char16_t unit = cluster.front().unicode();
            if (unit == last_unit)
                return last_width;
            auto found = units.constFind(unit);
            if (found == units.constEnd()) {
                found = units.insert(unit, {metrics.horizontalAdvance(cluster.front()), overhang(cluster.front())});
                seen_ += cluster.front();
            }
            last_unit = unit;
            last_width = *found;
            return last_width;
        }
        if (cluster.size() > LONG_CLUSTER)
            return by_code_points(cluster);
        const QString key = cluster.toString();
        auto found = clusters.constFind(key);
        if (found == clusters.constEnd()) {
            found = clusters.insert(key, {metrics.horizontalAdvance(key), 0});
            seen_ += key;
        }
        return *found;
    }

    // A cluster without a script of its own in the run of `letter`'s script (a Hangul syllable's
    // fallback font gives a blank another width): measured after that letter.
    Width width_after(QStringView letter, QStringView cluster)
    {
        if (letter.isEmpty() || cluster.size() > LONG_CLUSTER)
            return width(cluster);
        const QPair<int, QString> key(QChar::script(first_code_point(letter)), cluster.toString());
        auto found = after_letter.constFind(key);
        if (found == after_letter.constEnd()) {
            const QString alone = letter.toString();
            const qreal advance = metrics.horizontalAdvance(alone + key.second) - metrics.horizontalAdvance(alone);
            found = after_letter.insert(key, {advance, width(cluster).overhang});
        }
        return *found;
    }

    // Every cluster measured so far, each once.
    const QString& seen() const { return seen_; }

private:
    qreal overhang(QChar c) const { return std::max<qreal>(0, -metrics.rightBearing(c)); }

    // A cluster of thousands of units (an emoji sequence joined all along, a letter under a pile of
    // marks) is drawn as its parts anyway: their widths add up to its width.
    Width by_code_points(QStringView cluster)
    {
        Width sum;
        for (qsizetype at = 0; at < cluster.size();) {
            const qsizetype units =
                cluster[at].isHighSurrogate() && at + 1 < cluster.size() && cluster[at + 1].isLowSurrogate() ? 2 : 1;
            const Width part = width(cluster.mid(at, units));
            sum.advance += part.advance;
            sum.overhang = part.overhang;
            at += units;
        }
        return sum;
    }

    QFontMetricsF metrics;
    QHash<char16_t, Width> units;
    QHash<QString, Width> clusters;
    QHash<QPair<int, QString>, Width> after_letter;
    QString seen_;
    char32_t last_unit = 0x110000; // no code unit yet
    Width last_width;
};

// The length of the shortest start of `text` wider than `limit`, or of all of it: whatever a line of
// that width shows lies inside it. `reached` gets the width of that start.
qsizetype visible_end(QStringView text, qreal limit, Measure& measure, qreal* reached = nullptr)
{
    qreal x = 0;
    qsizetype at = 0;
    while (at < text.size() && x <= limit) {
        const qsizetype units =
            text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
        x += measure.width(text.mid(at, units)).advance;
        at += units;
    }
    if (reached)
        *reached = x;
    return at;
}

// The first `length` units of `text`, shortened by one where that would part a surrogate pair.
QStringView whole_start(QStringView text, qsizetype length)
{
    length = std::min(length, text.size());
    if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate() && text[length].isLowSurrogate())
        --length;
    return text.left(length);
}

// One line of `text` cut with "…" to `width`; only the start that can be seen is shaped. Measured
// unit by unit, a start can be wider than it is shaped (marks, joined emoji): a start twice as long
// is shaped then, never more than a line ever shapes.
QString elided(QStringView text, int width, const QFontMetrics& metrics, Measure& measure)
{
    qsizetype end = visible_end(text, width + metrics.maxWidth(), measure);
    for (;;) {
        QString head = whole_start(text, std::min(end, LONG_LINE)).toString();
        const bool more = head.size() < text.size();
        head.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString shown = metrics.elidedText(head, Qt::ElideRight, width);
        if (!more || shown != head)
            return shown;
        if (head.size() >= LONG_LINE - 1) {
            // The rest lies past all a line shows: the start is cut there.
            const QString mark(QChar(0x2026));
            const QString cut = metrics.elidedText(head, Qt::ElideRight, width - metrics.horizontalAdvance(mark));
            return cut.endsWith(mark) ? cut : cut + mark;
        }
        end = std::max<qsizetype>(head.size(), 1) * 2;
    }
}

// Where each grapheme cluster of `text` ends, by Qt's finder, window by window: it analyses every kind
// of boundary of all the text it is given, at a cost that grows faster than the length in some
// scripts. Each window starts at a boundary the one before found, so that every cluster is seen from
// its start; the ends close to a window's end, whose cluster may go on past it, are found again by the
// next window; a cluster longer than a window widens it until the cluster ends.
std::vector<qsizetype> qt_cluster_ends(QStringView text)
{
    std::vector<qsizetype> ends;
    qsizetype window = BREAK_WINDOW;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = std::min(text.size(), from + window);
        if (to < text.size() && text[to].isLowSurrogate())
            ++to;
        const qsizetype kept = to == text.size() ? to : to - BREAK_MARGIN;
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.data() + from, to - from);
        qsizetype reached = from;
        for (qsizetype end = clusters.toNextBoundary(); end > 0 && from + end <= kept;
             end = clusters.toNextBoundary()) {
            reached = from + end;
            ends.push_back(reached);
        }
        window = reached == from ? window * 2 : BREAK_WINDOW;
        from = reached;
    }
    // Qt 6.4's finder parts the two regional indicators of a flag, which form one cluster.
    std::vector<qsizetype> joined;
    joined.reserve(ends.size());
    bool half_flag = false;
    qsizetype start = 0;
    for (const qsizetype end : ends) {
        const char32_t first = first_code_point(text.mid(start, end - start));
        const bool indicator = end - start == 2 && first >= 0x1F1E6 && first <= 0x1F1FF;
        if (indicator && half_flag)
            joined.back() = end;
        else
            joined.push_back(end);
        half_flag = indicator && !half_flag;
        start = end;
    }
    return joined;
}

// Where each grapheme cluster of `text` ends, in order. ICU's iterator takes time linear in the length
// in every script; without its break data (the Windows build carries normalization data only), Qt's
// finder window by window.
std::vector<qsizetype> cluster_ends(QStringView text)
{
    std::vector<qsizetype> ends;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* clusters =
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (U_SUCCESS(status)) {
        for (int32_t end = ubrk_next(clusters); end != UBRK_DONE; end = ubrk_next(clusters))
            ends.push_back(end);
    }
    ubrk_close(clusters);
    if (!text.isEmpty() && (ends.empty() || ends.back() != text.size()))
        return qt_cluster_ends(text);
    return ends;
}

bool breaks_itself(QStringView paragraph)
{
    if (paragraph.size() > LONG_PARAGRAPH)
        return true;
    if (paragraph.size() <= LONG_RUN)
        return false;
    qsizetype run = 0;
    for (const QChar c : paragraph) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > LONG_RUN)
            return true;
    }
    return false;
}

bool hangul(QChar c)
{
    return c.script() == QChar::Script_Hangul;
}

bool word_letter(QChar c)
{
    const QChar::Script script = c.script();
    return c.isLetterOrNumber() && script != QChar::Script_Han && script != QChar::Script_Hiragana &&
           script != QChar::Script_Katakana;
}

// Qt keeps a Korean word whole, as a Latin one, and breaks at its blanks; the Unicode rules alone
// allow a break between any two syllables.
bool inside_word(QStringView text, qsizetype at)
{
    const QChar before = text[at - 1];
    const QChar after = text[at];
    return (hangul(before) && word_letter(after)) || (word_letter(before) && hangul(after));
}

QTextOption wrap_option(QTextOption::WrapMode mode)
{
    QTextOption option;
    option.setWrapMode(mode);
    return option;
}

} // namespace

// What the layout at any width needs of the text: its paragraphs, and for those the label breaks itself
// the clusters with their advances and break opportunities.
struct BoundedLabel::Measured
{
    struct Paragraph
    {
        qsizetype from = 0;
        qsizetype to = 0;
        bool own = false;            // broken by the label; otherwise consecutive paragraphs Qt breaks
        std::vector<qsizetype> at;   // where each cluster starts, and the paragraph's end
        std::vector<qreal> x;        // the width of all clusters before each
        std::vector<float> overhang; // of each cluster
        // Whether a line may start at each cluster; each window of BREAK_WINDOW units is analysed the
        // first time a line reaches it, so a paint of the first lines never analyses the rest.
        mutable std::vector<char> may_start;
        mutable std::vector<char> analysed; // of each window
    };

    QString text;
    QFont font;
    std::vector<Paragraph> paragraphs;
    int step = 0;                   // the least step of any width: the line spacing, or the tallest cluster measured
    std::ptrdiff_t last_block = -1; // the last paragraph Qt breaks

    // `letter` is the cluster whose script the paragraph's first blanks and signs take.
    void measure(Paragraph& paragraph, QStringView letter, Measure& measure) const
    {
        const QStringView part = QStringView(text).mid(paragraph.from, paragraph.to - paragraph.from);
        auto& at = paragraph.at;
        auto& x = paragraph.x;
        at.push_back(0);
        x.push_back(0);
        const std::vector<qsizetype> ends = cluster_ends(part);
        for (const qsizetype end : ends) {
            const QStringView cluster = part.mid(at.back(), end - at.back());
            Measure::Width width;
            if (strong(cluster)) {
                width = measure.width(cluster);
                letter = cluster;
            } else {
                width = measure.width_after(letter, cluster);
            }
            x.push_back(x.back() + width.advance);
            paragraph.overhang.push_back(float(width.overhang));
            at.push_back(end);
        }
        const qsizetype count = qsizetype(at.size()) - 1;
        paragraph.may_start.assign(at.size(), 0);
        paragraph.analysed.assign(size_t((part.size() + BREAK_WINDOW - 1) / BREAK_WINDOW), 0);
        // Qt 6.4's boundary finder loses the breaks after a blank that follows a number.
        for (qsizetype i = 1; i < count; ++i) {
            if (part[at[size_t(i) - 1]].isSpace() && !part[at[size_t(i)]].isSpace())
                paragraph.may_start[size_t(i)] = 1;
        }
    }

    bool may_start(const Paragraph& paragraph, qsizetype cluster) const
    {
        const qsizetype position = paragraph.at[size_t(cluster)];
        if (position > 0) {
            const auto window = size_t((position - 1) / BREAK_WINDOW);
            if (window < paragraph.analysed.size() && !paragraph.analysed[window])
                analyse(paragraph, qsizetype(window) * BREAK_WINDOW);
        }
        return paragraph.may_start[size_t(cluster)];
    }

private:
    // The break opportunities of the window from `start`, seen with a margin of the text on both sides.
    void analyse(const Paragraph& paragraph, qsizetype start) const
    {
        paragraph.analysed[size_t(start / BREAK_WINDOW)] = 1;
        const QStringView part = QStringView(text).mid(paragraph.from, paragraph.to - paragraph.from);
        const auto& at = paragraph.at;
        const qsizetype count = qsizetype(at.size()) - 1;
        const qsizetype stop = std::min(part.size(), start + BREAK_WINDOW);
        // The window with its margins, never parting a surrogate pair.
        qsizetype from = std::max<qsizetype>(0, start - BREAK_MARGIN);
        if (from > 0 && part[from].isLowSurrogate())
            --from;
        qsizetype to = std::min(part.size(), stop + BREAK_MARGIN);
        if (to < part.size() && part[to].isLowSurrogate())
            ++to;
        qsizetype cluster = std::lower_bound(at.begin(), at.end(), start + 1) - at.begin();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, part.data() + from, to - from);
        for (qsizetype found = breaks.toNextBoundary(); found > 0; found = breaks.toNextBoundary()) {
            const qsizetype end = from + found;
            if (end <= start)
                continue;
            if (end > stop || end >= part.size())
                break;
            while (cluster < count && at[size_t(cluster)] < end)
                ++cluster;
            if (at[size_t(cluster)] == end && !inside_word(part, end))
                paragraph.may_start[size_t(cluster)] = 1;
        }
    }
};

struct BoundedLabel::Lines
{
    struct Line
    {
        qsizetype start = 0;  // in the label's text
        qsizetype length = 0; // with the blanks at its end
        int block = -1;       // the layout of Qt's that holds it; -1 for a line broken by the label
        int index = 0;        // the line in that layout
    };

    int width = 0;
    int step = 0;
    std::vector<Line> lines;
    std::vector<std::unique_ptr<QTextLayout>> blocks;
    // Where the layout stopped when only its first lines were asked for: the next paragraph, and in a
    // paragraph broken by the label, the cluster its next line starts at.
    size_t next = 0;
    qsizetype resume = 0;
    bool done = false;

    // Paragraphs without a long run, as Qt breaks them. `step` grows to the tallest line.
    void add_block(const Measured& text, const Measured::Paragraph& paragraph)
    {
        QString part = text.text.mid(paragraph.from, paragraph.to - paragraph.from);
        part.replace(QLatin1Char('\n'), QChar::LineSeparator);
        auto layout = std::make_unique<QTextLayout>(part, text.font);
        layout->setTextOption(wrap_option(QTextOption::WrapAtWordBoundaryOrAnywhere));
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
            step = std::max(step, int(std::ceil(line.height())));
            lines.push_back(
                {paragraph.from + line.textStart(), line.textLength(), int(blocks.size()), line.lineNumber()});
        }
        layout->endLayout();
        blocks.push_back(std::move(layout));
    }

    // A paragraph broken as Qt would, in time linear in its length: after the last break opportunity
    // that fits, inside a run that has none at any cluster; blanks at a line's end may pass the width.
    // Stops once `enough` lines are made, and resumes from there; true when the paragraph is done.
    bool add_broken(const Measured& text, const Measured::Paragraph& paragraph, size_t enough)
    {
        const auto& at = paragraph.at;
        const auto& x = paragraph.x;
        const qsizetype count = qsizetype(at.size()) - 1;
        const auto blank = [&](qsizetype i) { return text.text[paragraph.from + at[size_t(i)]].isSpace(); };
        const auto add_line = [&](qsizetype first, qsizetype last) {
            lines.push_back({paragraph.from + at[size_t(first)], at[size_t(last)] - at[size_t(first)], -1, 0});
        };
        qsizetype start = resume;
        qsizetype last_opportunity = -1;
        for (qsizetype i = start; i < count;) {
            if (i > start && !blank(i) && x[size_t(i + 1)] - x[size_t(start)] + paragraph.overhang[size_t(i)] > width) {
                const qsizetype end = last_opportunity > start ? last_opportunity : i;
                add_line(start, end);
                // Cluster i is measured again on the new line; no opportunity lies between.
                start = end;
                last_opportunity = -1;
                if (lines.size() >= enough) {
                    resume = start;
                    return false;
                }
                continue;
            }
            if (text.may_start(paragraph, i + 1))
                last_opportunity = i + 1;
            ++i;
        }
        add_line(start, count);
        resume = 0;
        return true;
    }

    // Lays out the paragraphs not laid out yet, until at least `enough` lines are made. The layout
    // stops early only among the label's own paragraphs after the last of Qt's, whose lines may be
    // taller: the step is final then.
    void go_on(const Measured& text, size_t enough)
    {
        while (!done) {
            if (next >= text.paragraphs.size()) {
                done = true;
                break;
            }
            if (lines.size() >= enough && std::ptrdiff_t(next) > text.last_block)
                break;
            const Measured::Paragraph& paragraph = text.paragraphs[next];
            if (!paragraph.own) {
                add_block(text, paragraph);
            } else if (!add_broken(text, paragraph, std::ptrdiff_t(next) > text.last_block ? enough : SIZE_MAX)) {
                break;
            }
            ++next;
        }
    }
};

BoundedLabel::BoundedLabel(const QString& text, Fit fit, QWidget* parent) : QLabel(text, parent), fit_(fit)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(fit == Fit::Wrap);
}

BoundedLabel::~BoundedLabel() = default;

int BoundedLabel::line_height() const
{
    return lay_out(contentsRect().width() - 2 * margin()).step;
}

int BoundedLabel::chrome_width() const
{
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
}

int BoundedLabel::chrome_height() const
{
    const QMargins m = contentsMargins();
    return m.top() + m.bottom() + 2 * margin();
}

bool BoundedLabel::own_painting() const
{
    return !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

bool BoundedLabel::long_text() const
{
    return own_painting() && text().size() > LONG_TEXT;
}

const BoundedLabel::Measured& BoundedLabel::measured() const
{
    const QString all = text();
    const QFont shown_font = font();
    if (measured_ && measured_->font == shown_font && measured_->text == all)
        return *measured_;
    laid_.clear();
    auto fresh = std::make_unique<Measured>();
    fresh->text = all;
    fresh->font = shown_font;
    fresh->step = fontMetrics().lineSpacing();
    Measure measure(shown_font);
    // Blanks and signs take the script of the letter before them, those at the start of the first
    // letter of the text.
    QStringView letter;
    for (qsizetype at = 0; at < all.size() && letter.isEmpty(); ++at) {
        if (strong(QStringView(all).mid(at, 2)))
            letter = QStringView(all).mid(at, all[at].isHighSurrogate() ? 2 : 1);
    }
    for (qsizetype start = 0;;) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        auto& paragraphs = fresh->paragraphs;
        const QStringView paragraph = QStringView(all).mid(start, end - start);
        if (breaks_itself(paragraph)) {
            paragraphs.push_back({start, end, true, {}, {}, {}, {}, {}});
            fresh->measure(paragraphs.back(), letter, measure);
        } else if (!paragraphs.empty() && !paragraphs.back().own) {
            paragraphs.back().to = end;
        } else {
            paragraphs.push_back({start, end, false, {}, {}, {}, {}, {}});
        }
        for (qsizetype at = paragraph.size(); at-- > 0;) {
            if (strong(paragraph.mid(at, 2))) {
                letter = paragraph.mid(at, paragraph[at].isHighSurrogate() ? 2 : 1);
                break;
            }
        }
        if (end == all.size())
            break;
        start = end + 1;
    }
    for (size_t i = 0; i < fresh->paragraphs.size(); ++i)
        if (!fresh->paragraphs[i].own)
            fresh->last_block = std::ptrdiff_t(i);
    if (!measure.seen().isEmpty()) {
        // A line holding every cluster the label measured is as tall as the tallest line of them.
        QTextLayout probe(measure.seen(), shown_font);
        probe.setTextOption(wrap_option(QTextOption::NoWrap));
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLineWidth(QWIDGETSIZE_MAX);
        probe.endLayout();
        fresh->step = std::max(fresh->step, int(std::ceil(line.height())));
    }
    measured_ = std::move(fresh);
    return *measured_;
}

const BoundedLabel::Lines& BoundedLabel::lay_out(int width, size_t enough) const
{
    // A layout asks for its sizes and the height at its width, then the label paints at that width.
    constexpr size_t KEPT_WIDTHS = 3;
    width = std::max(1, width);
    const Measured& text = measured();
    const auto found =
        std::find_if(laid_.begin(), laid_.end(), [&](const auto& lines) { return lines->width == width; });
    if (found != laid_.end()) {
        std::rotate(laid_.begin(), found, found + 1);
    } else {
        auto lines = std::make_unique<Lines>();
        lines->width = width;
        // One step for all lines: a fallback font (Hangul beside a Latin family) makes its lines taller.
        lines->step = text.step;
        if (laid_.size() == KEPT_WIDTHS)
            laid_.pop_back();
        laid_.insert(laid_.begin(), std::move(lines));
    }
    laid_.front()->go_on(text, enough);
    return *laid_.front();
}

int BoundedLabel::shown_lines(const Lines& lines) const
{
    const int count = int(lines.lines.size());
    return max_lines_ > 0 ? std::min(count, max_lines_) : count;
}

void BoundedLabel::set_max_lines(int lines)
{
    max_lines_ = std::max(0, lines);
    updateGeometry();
    update();
}

QSize BoundedLabel::long_text_hint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int preferred = PREFERRED_CHARACTERS * metrics.averageCharWidth();
    const QString all = text();
    Measure measure(font());
    qreal widest = 0;
    QString seen; // each line as far as the preferred width shows it
    for (qsizetype start = 0;;) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        const QStringView line = QStringView(all).mid(start, end - start);
        qreal width = 0;
        const qsizetype shown = visible_end(line, preferred, measure, &width);
        widest = std::max(widest, width);
        if (fit_ == Fit::Elide) {
            if (start > 0)
                seen += QLatin1Char('\n');
            seen += line.left(shown);
        }
        if (end == all.size())
            break;
        start = end + 1;
    }
    const int width = chrome_width() + std::min(preferred, int(std::ceil(widest)));
    if (fit_ == Fit::Wrap)
        return QSize(width, heightForWidth(width));
    // The height QLabel gives its lines, each measured as far as it can be seen.
    const int flags =
        int(QStyle::visualAlignment(layoutDirection(), alignment())) & ~int(Qt::AlignVCenter | Qt::AlignHCenter);
    return QSize(width, chrome_height() + metrics.boundingRect(QRect(0, 0, 2000, 2000), flags, seen).height());
}

QSize BoundedLabel::sizeHint() const
{
    if (long_text())
        return long_text_hint();
    QSize hint = QLabel::sizeHint();
    hint.setWidth(std::min(hint.width(), chrome_width() + PREFERRED_CHARACTERS * fontMetrics().averageCharWidth()));
    if (fit_ == Fit::Wrap && own_painting())
        hint.setHeight(heightForWidth(hint.width()));
    return hint;
}

QSize BoundedLabel::minimumSizeHint() const
{
    const int narrowest = chrome_width() + MINIMUM_CHARACTERS * fontMetrics().averageCharWidth();
    if (long_text()) {
        const QSize hint = long_text_hint();
        const int height = fit_ == Fit::Wrap ? std::min(hint.height(), heightForWidth(QWIDGETSIZE_MAX)) : hint.height();
        return QSize(std::min(hint.width(), narrowest), height);
    }
    // One line of a long run is the minimum height, as QLabel's own, measured with the lines painted.
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), narrowest));
    if (fit_ == Fit::Wrap && own_painting())
        hint.setHeight(std::min(sizeHint().height(), heightForWidth(QWIDGETSIZE_MAX)));
    return hint;
}

int BoundedLabel::heightForWidth(int width) const
{
    // One elided line is as high at any width; QLabel would shape the whole text to find it.
    if (fit_ == Fit::Elide && long_text())
        return long_text_hint().height();
    if (fit_ != Fit::Wrap || !own_painting())
        return QLabel::heightForWidth(width);
    const Lines& lines = lay_out(width - chrome_width());
    return shown_lines(lines) * lines.step + chrome_height();
}

bool BoundedLabel::cut() const
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (fit_ == Fit::Elide || !own_painting()) {
        const QString all = text();
        if (all.contains(QLatin1Char('\n')))
            return true;
        Measure measure(font());
        const QFontMetrics metrics = fontMetrics();
        const qsizetype end = visible_end(all, area.width() + metrics.maxWidth(), measure);
        // Past LONG_LINE a line is never shaped: the paint cuts it there.
        return end < all.size() || all.size() > LONG_LINE || metrics.horizontalAdvance(all) > area.width();
    }
    const Lines& lines = lay_out(area.width());
    const int shown = shown_lines(lines);
    return shown < int(lines.lines.size()) || shown * lines.step > area.height();
}

bool BoundedLabel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ScreenChangeInternal: // another screen may measure text apart
        measured_.reset();
        laid_.clear();
        break;
    case QEvent::ToolTip:
        if (toolTip().isEmpty() && !text().isEmpty() && cut()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip_text(text()), this);
            return true;
        }
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void BoundedLabel::paintEvent(QPaintEvent* event)
{
    if (!own_painting()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    Measure measure(font());
    if (fit_ == Fit::Elide) {
        painter.drawText(area, int(align) | Qt::TextSingleLine, elided(text(), area.width(), metrics, measure));
        return;
    }
    const Measured& text = measured();
    // The lines down to the paint's bottom, and one more to know whether the last one shown ends the text;
    // all of them when the text stands in the middle or at the bottom of a label taller than the start.
    const QRect exposed = event->rect();
    size_t enough = size_t(std::max(0, exposed.bottom() - area.top()) / std::max(1, text.step) + 2);
    if (max_lines_ > 0)
        enough = std::min(enough, size_t(max_lines_) + 1);
    const Lines* laid = &lay_out(area.width(), enough);
    if (!laid->done && (align & (Qt::AlignVCenter | Qt::AlignBottom)) &&
        shown_lines(*laid) * std::max(1, laid->step) < area.height())
        laid = &lay_out(area.width());
    const Lines& lines = *laid;
    const int step = std::max(1, lines.step);
    const int shown = shown_lines(lines);
    const int height = shown * step;
    int top = area.top();
    if (height < area.height() && (align & Qt::AlignVCenter))
        top += (area.height() - height) / 2;
    else if (height < area.height() && (align & Qt::AlignBottom))
        top += area.height() - height;
    // Only the lines the paint reaches are drawn.
    const int first = std::clamp((exposed.top() - top) / step, 0, shown);
    const int last = std::clamp((exposed.bottom() - top) / step + 1, first, shown);
    for (int i = first; i < last; ++i) {
        const Lines::Line& line = lines.lines[size_t(i)];
        const int y = top + i * step;
        if (i == shown - 1 && shown < int(lines.lines.size())) {
            // The last line allowed ends the text with "…".
            const QRect rest(area.left(), y, area.width(), step);
            painter.drawText(rest, int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine,
                             elided(QStringView(text.text).mid(line.start), area.width(), metrics, measure));
            break;
        }
        QTextLayout own;
        QTextLine text_line;
        if (line.block >= 0) {
            text_line = lines.blocks[size_t(line.block)]->lineAt(line.index);
        } else {
            QStringView shown = QStringView(text.text).mid(line.start, line.length);
            if (shown.size() > LONG_RUN)
                shown = shown.left(std::min(visible_end(shown, area.width() + metrics.maxWidth(), measure), LONG_LINE));
            own.setText(shown.toString());
            own.setFont(text.font);
            own.setTextOption(wrap_option(QTextOption::NoWrap));
            own.beginLayout();
            text_line = own.createLine();
            text_line.setLineWidth(area.width());
            text_line.setPosition(QPointF(0, 0));
            own.endLayout();
        }
        qreal left = area.left();
        if (align & Qt::AlignHCenter)
            left += (area.width() - text_line.naturalTextWidth()) / 2;
        else if (align & Qt::AlignRight)
            left += area.width() - text_line.naturalTextWidth();
        text_line.draw(&painter, QPointF(left, y));
    }
}

} // namespace kelvarn::shared::bounded_label
