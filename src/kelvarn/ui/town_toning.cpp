// Toning of dark-blue style sheets into the current scene, memoised per (source, scene).
#include "kelvarn/ui/town.h"

#include <algorithm>
#include <list>
#include <unordered_map>
#include <utility>

#include <QHash>
#include <QRegularExpression>

namespace kelvarn::ui::town {
namespace {

// Rewrites the colours of a style sheet into the day or night palette and keeps up to 256 results.
// stylesheet asks the cache first and on a miss runs tone, which finds colour declarations with
// DECL, passes each value through tone_value and lets tone_color pick the replacement from the
// property name and the old RGB. Text outside the matched colours is copied as it stands. The
// cache is one process-wide object without a lock, so calls must not overlap between threads.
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

// Exactly six hex digits count: a three-digit or eight-digit colour does not match and stays as
// written, as do colour names other than white.
const QRegularExpression& COLOR()
{
    static const QRegularExpression re(QStringLiteral(R"(#[0-9A-Fa-f]{6}\b|\bwhite\b)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The first test that hits wins, so the order matters. Text #FF6B6B (255, 107, 107) becomes
// danger; with the accent test for r > 200 and b < 180 placed earlier it would become accent.
// Background #0A1B2E (10, 27, 46) is too dark for selected, misses base because b is 46, and
// becomes panel.
const char* tone_color(const QString& prop, const QString& color, const Palette& p)
{
    int r = 255, g = 255, b = 255;
    if (color.startsWith(u'#')) {
        r = color.mid(1, 2).toInt(nullptr, 16);
        g = color.mid(3, 2).toInt(nullptr, 16);
        b = color.mid(5, 2).toInt(nullptr, 16);
    }
    const int mx = std::max({r, g, b});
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

QString tone_value(const QString& prop, const QString& value, const Palette& p)
{
    QString out;
    qsizetype last = 0;
    auto it = COLOR().globalMatch(value);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(value).mid(last, m.capturedStart() - last);
        out += QLatin1String(tone_color(prop, m.captured(), p));
        last = m.capturedEnd();
    }
    out += QStringView(value).mid(last);
    return out;
}

QString tone(const QString& source, bool day)
{
    const Palette& p = day ? DAY : NIGHT;
    QString out;
    out.reserve(source.size());
    qsizetype last = 0;
    auto it = DECL().globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(source).mid(last, m.capturedStart() - last);
        const QString prop = m.captured(1);
        out += prop;
        out += u':';
        out += tone_value(prop, m.captured(2), p);
        last = m.capturedEnd();
    }
    out += QStringView(source).mid(last);
    // The overlay is appended last so that its rules win over equally specific ones before it.
    if (source.contains(QLatin1String("QWidget{")) || source.contains(QLatin1String("QWidget {")))
        out += overlay(day);
    return out;
}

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
        // Moves the node to the front without copying it; the iterators held by the index stay
        // valid.
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }

    // The key must be absent, which stylesheet ensures by calling find first: a duplicate would
    // add a list node that the index does not point to.
    const QString& insert(Key key, QString value)
    {
        order_.emplace_front(std::move(key), std::move(value));
        index_.emplace(order_.front().first, order_.begin());
        if (order_.size() > CACHE_LIMIT) {
            // The index entry goes first, because its key is read from the node that pop_back
            // destroys.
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
