// Toning of dark-blue style sheets into the current scene, memoised per (source, scene).
#include "kelvarn/ui/town/town.h"

#include <algorithm>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace kelvarn::ui::town {
namespace {

constexpr std::size_t CACHE_LIMIT = 256;

// Declarations whose colours are toned; property name in group 1, value in group 2. Unicode \w and
// \b as in the sheets' original regular-expression dialect.
const QRegularExpression& DECL()
{
    static const QRegularExpression re(
        QStringLiteral(
            R"(((?:alternate-|selection-)?background(?:-color)?|(?:selection-)?color|gridline-color|border(?:-\w+)*):([^;{}]+))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& COLOR()
{
    static const QRegularExpression re(QStringLiteral(R"(#[0-9A-Fa-f]{6}\b|\bwhite\b)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// What a rule's selectors say about the colours of its declarations.
struct RuleContext
{
    bool disabled = false; // every selector is for a disabled state
    bool kind = false;     // a selector styles one value of a `kind` property
    bool handle = false;   // every selector is for a scroll bar's handle
    bool hover = false;    // ... and one of them for the hovered handle
};

// `text` without its /* */ comments.
QString without_comments(QStringView text)
{
    QString out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("/*"), pos);
        if (open < 0) {
            out += text.mid(pos);
            break;
        }
        out += text.mid(pos, open - pos);
        const qsizetype close = text.indexOf(QLatin1String("*/"), open + 2);
        if (close < 0)
            break;
        pos = close + 2;
    }
    return out;
}

QStringList selectors_of(QStringView text)
{
    QStringList out;
    for (const QString& part : without_comments(text).split(u','))
        if (const QString trimmed = part.trimmed(); !trimmed.isEmpty())
            out << trimmed;
    return out;
}

RuleContext context_of(const QStringList& selectors)
{
    RuleContext context;
    context.disabled = !selectors.isEmpty() && std::all_of(selectors.begin(), selectors.end(), [](const QString& s) {
        return s.contains(QLatin1String(":disabled"));
    });
    context.kind = std::any_of(selectors.begin(), selectors.end(),
                               [](const QString& s) { return s.contains(QLatin1String("[kind=")); });
    context.handle = !selectors.isEmpty() && std::all_of(selectors.begin(), selectors.end(), [](const QString& s) {
        return s.contains(QLatin1String("QScrollBar::handle"));
    });
    context.hover = context.handle && std::any_of(selectors.begin(), selectors.end(),
                                                  [](const QString& s) { return s.contains(QLatin1String(":hover")); });
    return context;
}

// Walks the rules of a sheet: `rule(selectors, body, closed)` for each "selectors{body}", then
// `rule(tail, {}, false)` with any text after the last rule. QSS has no nested blocks.
template <typename Rule> void for_each_rule(QStringView sheet, Rule rule)
{
    qsizetype pos = 0;
    while (pos < sheet.size()) {
        const qsizetype open = sheet.indexOf(u'{', pos);
        if (open < 0)
            break;
        const qsizetype close = sheet.indexOf(u'}', open + 1);
        const qsizetype end = close < 0 ? sheet.size() : close;
        rule(sheet.mid(pos, open - pos), std::optional<QStringView>(sheet.mid(open + 1, end - open - 1)), close >= 0);
        if (close < 0)
            return;
        pos = close + 1;
    }
    if (pos < sheet.size())
        rule(sheet.mid(pos), std::optional<QStringView>(), false);
}

// A colour of a rule for one `kind` value: the kinds are told apart by hue, so it keeps its hue. The
// design is the night look; by day the lightness is mirrored, so dark grounds turn into light tints
// and light text into dark text.
QString tone_kind_color(const QString& color, bool day)
{
    if (!day)
        return color;
    const QColor design(color);
    const float hue = design.hslHueF();
    return QColor::fromHslF(hue < 0 ? 0.0f : hue, design.hslSaturationF(), 1.0f - design.lightnessF()).name();
}

const char* tone_color(const QString& prop, const QString& color, const Palette& p, const RuleContext& context)
{
    // Every ground of a palette lies close to its soft colour, so a handle toned like any other
    // background would all but vanish on its groove: it takes the scene's handle colour, as the overlay.
    if (context.handle && prop.contains(QLatin1String("background")) && !prop.contains(QLatin1String("selection")))
        return context.hover ? p.muted : scroll_handle(&p == &DAY);

    int r = 255, g = 255, b = 255;
    if (color.startsWith(u'#')) {
        r = color.mid(1, 2).toInt(nullptr, 16);
        g = color.mid(3, 2).toInt(nullptr, 16);
        b = color.mid(5, 2).toInt(nullptr, 16);
    }
    const int mx = std::max({r, g, b});
    // A disabled look is a dimmed one in either scene; by brightness alone a dark design colour such
    // as #3E5065 would turn into the text colour.
    if (context.disabled && (prop == QLatin1String("color") || prop.startsWith(QLatin1String("border"))))
        return p.edge;
    if (prop.contains(QLatin1String("border")) || prop.contains(QLatin1String("gridline")))
        return mx > 166 ? p.focus : p.edge;
    if (prop.contains(QLatin1String("background"))) {
        if (prop.contains(QLatin1String("selection")))
            return p.selected;
        if (r > 145 && g < 100 && b < 125)
            return "#b83142";
        if (mx > 135)
            return p.selected;
        if (b < 45)
            return p.base;
        if (b < 58)
            return p.panel;
        return p.soft;
    }
    if (r > 190 && g < 140)
        return p.danger;
    if (g > 170 && g > r + 45 && g > b)
        return p.success;
    if (b > 196 && r < 145 && g > 155)
        return p.accent;
    if (r > 200 && b < 180)
        return p.accent;
    if (mx < 112 || r >= 190)
        return p.ink;
    return p.muted;
}

QString tone_value(const QString& prop, QStringView value, const Palette& p, bool day, const RuleContext& context)
{
    QString out;
    qsizetype last = 0;
    auto it = COLOR().globalMatch(value);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += value.mid(last, m.capturedStart() - last);
        if (context.kind)
            out += tone_kind_color(m.captured(), day);
        else
            out += QLatin1String(tone_color(prop, m.captured(), p, context));
        last = m.capturedEnd();
    }
    out += value.mid(last);
    return out;
}

// The declarations of `text` toned; the rest of it as written.
void tone_declarations(QString& out, QStringView text, const Palette& p, bool day, const RuleContext& context)
{
    qsizetype last = 0;
    auto it = DECL().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString prop = m.captured(1);
        out += prop;
        out += u':';
        out += tone_value(prop, m.capturedView(2), p, day, context);
        last = m.capturedEnd();
    }
    out += text.mid(last);
}

QString tone(const QString& source, bool day)
{
    const Palette& p = day ? DAY : NIGHT;
    QString out;
    out.reserve(source.size());
    for_each_rule(source, [&](QStringView selectors, std::optional<QStringView> body, bool closed) {
        if (!body) {
            tone_declarations(out, selectors, p, day, {}); // a widget's own declarations, or a tail
            return;
        }
        out += selectors;
        out += u'{';
        tone_declarations(out, *body, p, day, context_of(selectors_of(selectors)));
        if (closed)
            out += u'}';
    });
    out = with_disabled_buttons(out, day);
    if (source.contains(QLatin1String("QWidget{")) || source.contains(QLatin1String("QWidget {")))
        out += overlay(day);
    return out;
}

// The selector for the disabled state of the push buttons that `selector` styles in their plain
// state; empty when it styles none. The type is named so that the result outranks the plain, hover
// and checked rules of the same selector.
QString disabled_button_selector(const QString& selector)
{
    qsizetype start = 0;
    for (qsizetype i = selector.size() - 1; i >= 0; --i) {
        const QChar c = selector[i];
        if (c.isSpace() || c == u'>' || c == u'+' || c == u'~') {
            start = i + 1;
            break;
        }
    }
    const QStringView last = QStringView(selector).mid(start);
    if (last.isEmpty() || last.contains(u':') || last.startsWith(u'*'))
        return {};
    qsizetype name_end = 0;
    while (name_end < last.size() && (last[name_end].isLetterOrNumber() || last[name_end] == u'_'))
        ++name_end;
    const QStringView type = last.left(name_end);
    if (!type.isEmpty() && type != QLatin1String("QPushButton"))
        return {};
    return selector.left(start) + (type.isEmpty() ? QStringLiteral("QPushButton") : QString()) + last.toString() +
           QStringLiteral(":disabled");
}

} // namespace

QString with_disabled_buttons(const QString& sheet, bool day)
{
    const Palette& p = day ? DAY : NIGHT;
    QString out;
    out.reserve(sheet.size() + sheet.size() / 4);
    for_each_rule(sheet, [&](QStringView selectors, std::optional<QStringView> body, bool closed) {
        out += selectors;
        if (!body)
            return;
        out += u'{';
        out += *body;
        if (!closed)
            return;
        out += u'}';
        bool text = false;
        bool border = false;
        auto it = DECL().globalMatch(*body);
        while (it.hasNext()) {
            const QStringView prop = it.next().capturedView(1);
            text = text || prop == QLatin1String("color");
            border = border || prop.startsWith(QLatin1String("border"));
        }
        if (!text && !border)
            return;
        QStringList twins;
        for (const QString& selector : selectors_of(selectors))
            if (QString twin = disabled_button_selector(selector); !twin.isEmpty())
                twins << twin;
        if (twins.isEmpty())
            return;
        // A border colour only where the rule draws a border of its own: on a natively drawn button
        // it would replace the native frame.
        out += twins.join(u',') + QStringLiteral("{color:%1;").arg(QLatin1String(p.edge));
        if (border)
            out += QStringLiteral("border-color:%1;").arg(QLatin1String(p.edge));
        out += u'}';
    });
    return out;
}

namespace {

struct Key
{
    QString source;
    bool day;
    bool operator==(const Key&) const = default;
};

struct KeyHash
{
    std::size_t operator()(const Key& k) const noexcept { return qHash(k.source, k.day ? 1u : 0u); }
};

// Least recently used at the back.
class ToningCache
{
public:
    const QString* find(const Key& key)
    {
        auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }

    const QString& insert(Key key, QString value)
    {
        order_.emplace_front(std::move(key), std::move(value));
        index_.emplace(order_.front().first, order_.begin());
        if (order_.size() > CACHE_LIMIT) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        return order_.front().second;
    }

private:
    std::list<std::pair<Key, QString>> order_;
    std::unordered_map<Key, std::list<std::pair<Key, QString>>::iterator, KeyHash> index_;
};

ToningCache& cache()
{
    static ToningCache instance;
    return instance;
}

} // namespace

QString stylesheet(const QString& source, bool day)
{
    Key key{source, day};
    if (const QString* hit = cache().find(key))
        return *hit;
    QString toned = tone(source, day);
    return cache().insert(std::move(key), std::move(toned));
}

} // namespace kelvarn::ui::town
