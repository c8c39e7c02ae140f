/*
 * Keeps the scene flag and the display font as dynamic properties of the application object, and
 * the accessors read them afresh at each call, so a changed flag shows in the next colors().
 * Without an application object they fall back to the night palette and "Malgun Gothic". load_font
 * needs the application object to exist; it writes the font property that text_font reads, and
 * that property also marks the loading as done.
 */
#include "kelvarn/ui/town/town.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QVariant>

#include "kelvarn/paths.h"

namespace kelvarn::ui::town {

QString ART()
{
    return QDir::toNativeSeparators(QString::fromStdString((paths::UI_ASSET_DIR() / "village").string()));
}

bool is_day()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->property(DAY_PROPERTY).toBool();
}

const Palette& colors()
{
    return is_day() ? DAY : NIGHT;
}

QString text_font()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr) {
        const QVariant family = app->property(FONT_PROPERTY);
        if (family.isValid())
            return family.toString();
    }
    return QStringLiteral("Malgun Gothic");
}

void install_font_substitutes()
{
    // The sheets name Windows families; on other systems pick installed ones with Hangul coverage.
    struct Wanted
    {
        const char* family;
        QStringList candidates;
    };
    const Wanted wanted[] = {
        {"Malgun Gothic", {"Noto Sans CJK KR", "Noto Sans KR", "NanumGothic", "Noto Sans Mono CJK KR", "DejaVu Sans"}},
        {"Consolas", {"DejaVu Sans Mono", "Noto Sans Mono CJK KR", "Noto Mono", "Liberation Mono"}},
    };
    const QStringList installed = QFontDatabase::families();
    for (const Wanted& w : wanted) {
        const QString family = QString::fromLatin1(w.family);
        // Skipping a family that already has substitutes is what makes a second call add nothing.
        if (installed.contains(family, Qt::CaseInsensitive) || !QFont::substitutes(family).isEmpty())
            continue;
        QStringList found;
        // The candidates stand in order of preference, and the installed ones are handed over in
        // that order.
        for (const QString& candidate : w.candidates)
            if (installed.contains(candidate, Qt::CaseInsensitive))
                found << candidate;
        if (!found.isEmpty())
            QFont::insertSubstitutions(family, found);
    }
}

void load_font()
{
    install_font_substitutes();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->property(FONT_PROPERTY).isValid())
        return;
    QFont font = QApplication::font();
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    QApplication::setFont(font);
    // Set before the files are tried: it is the answer of text_font if neither loads, and it stops
    // a second call at the check above.
    app->setProperty(FONT_PROPERTY, QStringLiteral("Malgun Gothic"));
    // Each file that loads overwrites the family name, so with both present the one from Bold
    // stays. A file that fails leaves the earlier value.
    for (const char* weight : {"Light", "Bold"}) {
        const QString file = QDir(ART()).filePath(QStringLiteral("Maplestory-%1.ttf").arg(QLatin1String(weight)));
        const int id = QFontDatabase::addApplicationFont(QDir::toNativeSeparators(file));
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            app->setProperty(FONT_PROPERTY, families.first());
    }
}

} // namespace kelvarn::ui::town
