// The option text parser: three fixed patterns, compiled once and then only read, so any number of
// audits may parse at the same time.

#include "kelvarn/core/combat_power/combat_power.h"

#include <optional>

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/py.h"

namespace kelvarn::core::combat_power {

namespace {

constexpr std::string_view kHpSpacingPattern = R"(최대\s*(HP|MP))";
constexpr std::string_view kFinalDamagePattern = R"(최종 데미지\s*\+?\s*\d+(?:\.\d+)?%)";
constexpr std::string_view kOptionPattern =
    R"((STR(?:,\s*DEX,\s*LUK)?|DEX|INT|LUK|(?<![가-힣A-Za-z])(?:힘|민첩성|민첩|지력|지능|행운|운)|올스탯|모든 능력치|ALLSTAT|)"
    R"((?:최대 )?HP(?:\s*[/,]\s*(?:최대 )?MP)?|공격력(?:/마력|과 마력|,\s*마력)?|마력|보스 몬스터(?: 공격 시)? 데미지|)"
    R"(크리티컬 데미지|(?<!몬스터 )(?<!시 )데미지)\s*:?\s*\+?\s*(-?\d+(?:\.\d+)?)\s*(%)?)";

// Python's \s is str.isspace(); PCRE's Unicode \s differs (it takes U+180E and leaves U+001C..U+001F),
// so each \s of a pattern is given Python's exact set. \d is Unicode Nd in both.
constexpr std::string_view kPythonSpace =
    R"([\t-\r\x{1c}-\x{20}\x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}])";

QRegularExpression compile(std::string_view pattern)
{
    QString source = py::qs(pattern);
    source.replace(QStringLiteral("\\s"), py::qs(kPythonSpace));
    QRegularExpression expression(source, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize(); // compile (and JIT) now, while only one thread can see it
    return expression;
}

struct Patterns
{
    QRegularExpression hp_spacing = compile(kHpSpacingPattern);
    QRegularExpression final_damage = compile(kFinalDamagePattern);
    QRegularExpression option = compile(kOptionPattern);
};

// One compiled set per thread: a shared QRegularExpression locks on every match, which serialises
// the audits of the search workers.
const Patterns& patterns()
{
    return per_thread::get([] { return Patterns(); });
}

// UTF-8 of a short captured text, without touching the heap when it fits.
class Utf8
{
public:
    explicit Utf8(QStringView text)
    {
        std::size_t n = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t cp = text[i].unicode();
            if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                cp = QChar::surrogateToUcs4(char16_t(cp), text[++i].unicode());
            if (n + 4 > sizeof(buffer_)) {
                spill_ = text.toUtf8().toStdString();
                view_ = spill_;
                return;
            }
            if (cp < 0x80) {
                buffer_[n++] = char(cp);
            } else if (cp < 0x800) {
                buffer_[n++] = char(0xC0 | (cp >> 6));
                buffer_[n++] = char(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                buffer_[n++] = char(0xE0 | (cp >> 12));
                buffer_[n++] = char(0x80 | ((cp >> 6) & 0x3F));
                buffer_[n++] = char(0x80 | (cp & 0x3F));
            } else {
                buffer_[n++] = char(0xF0 | (cp >> 18));
                buffer_[n++] = char(0x80 | ((cp >> 12) & 0x3F));
                buffer_[n++] = char(0x80 | ((cp >> 6) & 0x3F));
                buffer_[n++] = char(0x80 | (cp & 0x3F));
            }
        }
        view_ = std::string_view(buffer_, n);
    }
    Utf8(const Utf8&) = delete;
    Utf8& operator=(const Utf8&) = delete;
    std::string_view view() const { return view_; }

private:
    char buffer_[96];
    std::string spill_;
    std::string_view view_;
};

constexpr std::array<std::string_view, 4> kPercentFields = {"STRPer", "DEXPer", "INTPer", "LUKPer"};

std::string_view percent_field(std::string_view stat)
{
    for (std::size_t i = 0; i < STATS.size(); ++i)
        if (STATS[i] == stat)
            return kPercentFields[i];
    return {};
}

void add_stat(ValueMap& result, std::string_view stat, const Decimal& number, bool percent)
{
    result.at(percent ? percent_field(stat) : stat) += number;
}

// The label rules, first match wins. Labels are compared in UTF-16, as matched.
void apply(ValueMap& result, QStringView label, const Decimal& number, bool percent, bool include_hp)
{
    if (label == u"올스탯" || label == u"모든 능력치" || label == u"ALLSTAT" || label.startsWith(u"STR,")) {
        if (label.startsWith(u"STR,")) {
            for (std::string_view stat : {"STR", "DEX", "LUK"})
                add_stat(result, stat, number, percent);
        } else {
            for (std::string_view stat : STATS)
                add_stat(result, stat, number, percent);
        }
        return;
    }
    // Every stat name and alias is at most three characters long.
    if (label.size() <= 3) {
        const Utf8 name(label);
        if (STATS.contains(name.view())) {
            add_stat(result, name.view(), number, percent);
            return;
        }
        if (const std::string_view* stat = STAT_ALIASES.find(name.view())) {
            add_stat(result, *stat, number, percent);
            return;
        }
    }
    if (label.startsWith(u"HP") || label.startsWith(u"최대 HP")) {
        if (include_hp)
            result.at(percent ? "HPPer" : "HP") += number;
        return;
    }
    if (label.startsWith(u"공격력")) {
        result.at(percent ? "atkPer" : "atk") += number;
        if (label.contains(u"마력"))
            result.at(percent ? "magicPer" : "magic") += number;
        return;
    }
    if (label == u"마력") {
        result.at(percent ? "magicPer" : "magic") += number;
        return;
    }
    if (label.startsWith(u"보스")) {
        result.at("boss") += number;
        return;
    }
    if (label.startsWith(u"크리티컬")) {
        result.at("crit") += number;
        return;
    }
    result.at("damage") += number;
}

// Whether text[from:] holds a character \d could match. Every option match holds one, so where none
// is left no search can succeed, and the last, failing search is skipped.
bool digit_from(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 ? (c >= u'0' && c <= u'9') : (QChar::isDigit(c) || QChar::isSurrogate(c)))
            return true;
    }
    return false;
}

// re.sub of the HP spacing pattern with "최대 \1". Each of its matches starts at a "최대", so only
// those places are tried, each anchored there, left to right without overlap.
void space_hp(QString& text, const QRegularExpression& pattern)
{
    constexpr QStringView lead = u"최대";
    QString spaced;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(lead); at >= 0; at = text.indexOf(lead, at)) {
        const QRegularExpressionMatch match =
            pattern.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch()) {
            ++at;
            continue;
        }
        spaced.append(QStringView(text).sliced(copied, at - copied)).append(u"최대 ").append(match.capturedView(1));
        copied = at = match.capturedEnd(0);
    }
    if (copied > 0) {
        spaced.append(QStringView(text).sliced(copied));
        text = std::move(spaced);
    }
}

ValueMap parse_text(QString text, bool include_hp)
{
    ValueMap result = zero(include_hp);
    const Patterns& p = patterns();
    // The literal tests only skip work: neither pattern can match without its literal.
    if (include_hp)
        space_hp(text, p.hp_spacing);
    if (text.contains(u"최종 데미지"))
        text.replace(p.final_damage, QString());
    // Left to right without overlap, like finditer.
    for (qsizetype offset = 0; offset == 0 || digit_from(text, offset);) {
        const QRegularExpressionMatch match = p.option.match(text, offset);
        if (!match.hasMatch())
            break;
        const Utf8 value(match.capturedView(2));
        // The pattern captures only digits with an optional sign and fraction, but the decimal reader
        // refuses one of more than Decimal::kMaxDigits digits: such a number counts as no value.
        if (const std::optional<Decimal> number = Decimal::parse(value.view()))
            apply(result, match.capturedView(1), *number, match.capturedLength(3) > 0, include_hp);
        offset = match.capturedEnd(0); // a match is never empty
    }
    return result;
}

} // namespace

ValueMap parse_options(std::string_view text, bool include_hp)
{
    return parse_text(py::qs(text), include_hp);
}

ValueMap parse_options(const std::string& text, bool include_hp)
{
    return parse_options(std::string_view(text), include_hp);
}

ValueMap parse_options(const char* text, bool include_hp)
{
    return parse_options(text == nullptr ? std::string_view() : std::string_view(text), include_hp);
}

ValueMap parse_options(const Json& text, bool include_hp)
{
    if (text.is_null())
        return zero(include_hp);
    if (text.is_string())
        return parse_options(text.get_ref<const std::string&>(), include_hp);
    return parse_options(py::str(text), include_hp);
}

ValueMap _winter_powerup(const Json& effect)
{
    ValueMap result;
    if (!effect.is_string())
        return result;
    // str.replace: left to right, without overlap.
    constexpr std::string_view from = "보스 데미지";
    constexpr std::string_view to = "보스 몬스터 데미지";
    const std::string& source = effect.get_ref<const std::string&>();
    std::string text;
    text.reserve(source.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = source.find(from, pos)) != std::string::npos; pos = hit + from.size())
        text.append(source, pos, hit - pos).append(to);
    text.append(source, pos);
    const ValueMap values = parse_options(text);
    for (std::string_view field : {"boss", "atk", "magic"})
        if (!values.at(field).is_zero())
            result.set(field, values.at(field));
    return result;
}

} // namespace kelvarn::core::combat_power
