/*
 * Checks how town::stylesheet rewrites a style sheet for the day or night scene, then the palettes
 * and fonts it draws on. Each colour is replaced according to the property it stands in and its
 * own shade; rules that colour push buttons gain a disabled twin, and sheets that style bare
 * QWidget get the scene's overlay appended. Results are cached by text and scene, and the overlay
 * contains the font family held in an application property. Both outlive a single test, so the
 * fixtures set the property anew and the cache tests use texts of their own.
 */
#include "kelvarn/ui/town/town.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "support/contrast.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace {

namespace town = kelvarn::ui::town;
namespace fs = std::filesystem;

class Toning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        // The overlay writes this family into its title rule, so the tests that compare overlay
        // text need a known value here.
        qApp->setProperty(town::FONT_PROPERTY, QStringLiteral("Malgun Gothic"));
    }
};

// A palette key, or a fixed colour written with its "#".
QString expected(const char* key_or_colour, bool day)
{
    const QString text = QString::fromLatin1(key_or_colour);
    if (text.startsWith(u'#'))
        return text;
    // A key that the palette lacks gives an empty string, so a mistyped key in a table shows up as
    // a missing colour in the expected sheet.
    return (day ? town::DAY : town::NIGHT).value(key_or_colour);
}

struct Case
{
    const char* property;
    const char* colour;
    const char* tone; // palette key or fixed colour
};

// Several rows sit on both sides of a limit. As a background, grey 0x87 (135) gives soft and 0x88
// (136) gives selected; as a border, 0xA6 (166) gives edge and 0xA7 (167) gives focus. The
// property counts as much as the colour: #061225 is base as a background but selected as a
// selection background, and white is selected as a background but ink as text.
const Case CASES[] = {
    // backgrounds
    {"background", "#061225", "base"},
    {"background", "#0B1B31", "panel"},
    {"background", "#102842", "soft"},
    {"background", "#63BAFF", "selected"},
    {"background", "#B73C55", "#b83142"},
    {"background", "#878787", "soft"},
    {"background", "#888888", "selected"},
    {"background-color", "#0B1B31", "panel"},
    {"alternate-background-color", "#102842", "soft"},
    {"selection-background-color", "#061225", "selected"},
    {"background", "white", "selected"},
    // borders and grid lines
    {"border", "#A6A6A6", "edge"},
    {"border", "#A7A7A7", "focus"},
    {"border-bottom", "#31577E", "edge"},
    {"border-color", "#6696CA", "focus"},
    {"gridline-color", "#A7A7A7", "focus"},
    {"gridline-color", "#1B3E64", "edge"},
    // text colours
    {"color", "#EEF5FF", "ink"},
    {"color", "white", "ink"},
    {"color", "#40220d", "ink"},
    {"color", "#6F89B0", "muted"},
    {"color", "#FF8196", "danger"},
    {"color", "#6DF2A8", "success"},
    {"color", "#8EA7C8", "accent"},
    {"color", "#F9B35C", "accent"},
    {"color", "#BE9696", "ink"},   // red exactly 190
    {"color", "#BD9696", "muted"}, // red 189
    {"selection-color", "white", "ink"},
    {"outline-color", "#EEF5FF", "ink"},
};

TEST_F(Toning, ColourRuleTableInBothScenes)
{
    for (const Case& c : CASES) {
        for (bool day : {true, false}) {
            // A QLabel rule receives neither a disabled twin nor the overlay, so the whole output
            // can be compared and not just the colour.
            const QString source = QStringLiteral("QLabel{%1:%2;}").arg(c.property, c.colour);
            const QString want = QStringLiteral("QLabel{%1:%2;}").arg(c.property, expected(c.tone, day));
            EXPECT_EQ(town::stylesheet(source, day), want) << c.property << " " << c.colour << " day=" << day;
        }
    }
}

TEST_F(Toning, NamedBackgroundsGiveTheSceneColours)
{
    const QString source =
        QStringLiteral("A{background:#061225;}B{background:#0B1B31;}C{background:#102842;}D{background:#B73C55;}");
    // The colours are written out here, while the table test reads them from the palettes
    // themselves. A changed palette entry would go unnoticed there but fails here. The fourth
    // background is a fixed colour and stays the same in both scenes.
    EXPECT_EQ(
        town::stylesheet(source, true),
        QStringLiteral("A{background:#fff9ef;}B{background:#ffffff;}C{background:#fff0d9;}D{background:#b83142;}"));
    EXPECT_EQ(
        town::stylesheet(source, false),
        QStringLiteral("A{background:#0d1528;}B{background:#17243d;}C{background:#203454;}D{background:#b83142;}"));
}

TEST_F(Toning, LeavesEverythingButSixDigitColoursAndWhite)
{
    // Some of these come close to a match: "whitesmoke" begins with the word white, and
    // "#colorBox:hover" has both the word color and a colon but is a selector.
    const QString untouched[] = {
        QStringLiteral("QLabel{color:#abc;}"),
        QStringLiteral("QLabel{background:#0B1B31CC;}"),
        QStringLiteral("QLabel{background:rgba(6, 18, 37, 200);}"),
        QStringLiteral("QLabel{color:red;border:1px solid transparent;}"),
        QStringLiteral("QLabel{background :#061225;}"), // a space before the colon is no declaration
        QStringLiteral("QLabel{color:whitesmoke;font-size:12px;padding:4px 7px;}"),
        QStringLiteral("QLabel#colorBox:hover{min-height:22px;}"),
    };
    for (const QString& source : untouched)
        for (bool day : {true, false})
            EXPECT_EQ(town::stylesheet(source, day), source) << source.toStdString();
}

TEST_F(Toning, KeepsLayoutOfDeclarationsAndSelectors)
{
    // The spaces inside the braces, the border's width and style and the final line break must all
    // survive. "color :" keeps its colour because of the space before the colon, and the :hover
    // state keeps the rule from gaining a disabled twin.
    const QString source =
        QStringLiteral("QPushButton#x:hover { background: #102842; border:1px solid #6696CA; color : #EEF5FF; }\n");
    EXPECT_EQ(
        town::stylesheet(source, false),
        QStringLiteral("QPushButton#x:hover { background: #203454; border:1px solid #ffaf47; color : #EEF5FF; }\n"));
}

TEST_F(Toning, OverlayOnlyForSheetsStylingWholeWindows)
{
    struct OverlayCase
    {
        QString source;
        bool overlay;
    };
    // The match is on the text: "QWidget" directly before the brace, or with one space between.
    // Two spaces do not match, nor does an id after the type, while a longer selector that ends in
    // a bare QWidget does.
    const OverlayCase cases[] = {
        {QStringLiteral("QWidget{font-size:12px;}"), true},
        {QStringLiteral("QWidget {font-size:12px;}"), true},
        {QStringLiteral("QScrollArea>QWidget>QWidget{background:transparent;}"), true},
        {QStringLiteral("QWidget#page{font-size:12px;}"), false},
        {QStringLiteral("QWidget  {font-size:12px;}"), false},
        {QStringLiteral("QLabel{color:#EEF5FF;}"), false},
    };
    for (const OverlayCase& c : cases) {
        for (bool day : {true, false}) {
            const QString toned = town::stylesheet(c.source, day);
            const QString overlay = town::overlay(day);
            EXPECT_EQ(toned.endsWith(overlay), c.overlay) << c.source.toStdString();
            if (c.overlay && !c.source.contains(u'#')) {
                EXPECT_EQ(toned, c.source + overlay); // appended even when nothing else changed
            }
        }
    }
}

TEST_F(Toning, OverlayIsFilledForTheSceneAndNotToned)
{
    const QString day = town::stylesheet(QStringLiteral("QWidget{}"), true);
    const QString night = town::stylesheet(QStringLiteral("QWidget{}"), false);
    // These fragments show the overlay's placeholders filled from the right palette: the panels
    // take the day colour #ffffff, the checked tab its night colours.
    EXPECT_TRUE(day.contains(QStringLiteral("#integratedTitlebar,#eqFooter,#footer,#sectionPanel,#settingsCard,#"
                                            "bigPanel,#metricBox{background:#ffffff;}")));
    EXPECT_TRUE(night.contains(QStringLiteral("#toolTab:checked{background:#583d25;color:#ffbd61;}")));
    // fixed colours stay as written, although toning would change them
    EXPECT_TRUE(day.contains(QStringLiteral("#closeButton:hover{color:white;background:#b83142;}")));
    EXPECT_TRUE(
        day.contains(QStringLiteral("QScrollBar::handle:vertical,QScrollBar::handle:horizontal{background:#a7865c;}")));
    EXPECT_TRUE(night.contains(
        QStringLiteral("QScrollBar::handle:vertical,QScrollBar::handle:horizontal{background:#657fa2;}")));
    EXPECT_TRUE(day.contains(QStringLiteral(
        "#pageTitle,#brandTitle,#sectionTitle,#detailGroupTitle{font-family:\"Malgun Gothic\";color:#372f2a;}")));

    // The sheet writes paths with forward slashes, since a backslash is an escape character in
    // style sheet text. The expected path is converted in the same way.
    const QString art = QDir::fromNativeSeparators(town::ART());
    EXPECT_TRUE(day.contains(QStringLiteral("qproperty-icon:url(\"%1/calendar-day.svg\")").arg(art)));
    EXPECT_TRUE(night.contains(QStringLiteral("QComboBox::down-arrow{image:url(\"%1/down-night.svg\");").arg(art)));
    // A relative path would be looked up from the working directory, and the icons would depend on
    // where the program was started.
    EXPECT_TRUE(QDir::isAbsolutePath(art));
}

TEST_F(Toning, DisabledRulesDimTextAndBorderToTheEdgeColour)
{
    for (bool day : {true, false}) {
        const QString edge = expected("edge", day);
        // #3E5065 is dark enough to pass for text colour by brightness alone
        EXPECT_EQ(town::stylesheet(QStringLiteral("QToolButton:disabled{color:#3E5065;background:#0A1C31;}"), day),
                  QStringLiteral("QToolButton:disabled{color:%1;background:%2;}").arg(edge, expected("panel", day)));
        // Each selector in the list ends in :disabled, so the whole rule is dimmed. In an enabled
        // rule the same text colour would become ink and the same border focus; here both become
        // edge.
        EXPECT_EQ(town::stylesheet(QStringLiteral("QComboBox:disabled,#x QLineEdit:disabled{color:#EEF5FF;"
                                                  "border:1px solid #6696CA;}"),
                                   day),
                  QStringLiteral("QComboBox:disabled,#x QLineEdit:disabled{color:%1;border:1px solid %1;}").arg(edge));
        // a list that also styles an enabled state is toned as before
        EXPECT_EQ(town::stylesheet(QStringLiteral("QLabel,QLabel:disabled{color:#3E5065;}"), day),
                  QStringLiteral("QLabel,QLabel:disabled{color:%1;}").arg(expected("ink", day)));
    }
}

// A handle toned as any background would take the soft colour, barely apart from its groove: every
// sheet's handle takes the scene's handle colour, which reaches 3:1 on every ground of the palette.
TEST_F(Toning, ScrollBarHandlesTakeTheScenesHandleColour)
{
    for (bool day : {true, false}) {
        const QString handle = QLatin1String(day ? "#a7865c" : "#657fa2");
        // The handle's #2E5279 takes the handle colour, while the groove's #071223 is toned as an
        // ordinary background and becomes base. The radius between them is left alone.
        EXPECT_EQ(town::stylesheet(QStringLiteral("QScrollBar::handle:vertical{background:#2E5279;border-radius:4px;}"
                                                  "QScrollBar:vertical{background:#071223;}"),
                                   day),
                  QStringLiteral("QScrollBar::handle:vertical{background:%1;border-radius:4px;}"
                                 "QScrollBar:vertical{background:%2;}")
                      .arg(handle, expected("base", day)));
        // Under the pointer a handle takes the muted colour instead. The id in front shows that
        // the handle is also recognised at the end of a descendant selector.
        EXPECT_EQ(town::stylesheet(QStringLiteral("#tip QScrollBar::handle:vertical:hover{background:#335B86;}"), day),
                  QStringLiteral("#tip QScrollBar::handle:vertical:hover{background:%1;}").arg(expected("muted", day)));
        // a list that also styles something else is toned as before
        EXPECT_EQ(town::stylesheet(QStringLiteral("QScrollBar::handle,QSlider::handle{background:#335B86;}"), day),
                  QStringLiteral("QScrollBar::handle,QSlider::handle{background:%1;}").arg(expected("soft", day)));
        for (const char* ground : {"base", "panel", "soft", "field"})
            EXPECT_GE(kelvarn::testing::contrast::ratio(QColor(handle), QColor(expected(ground, day))), 3.0) << ground;
    }
}

TEST_F(Toning, KindRulesKeepTheirHueInBothScenes)
{
    const QString source =
        QStringLiteral("QLabel#badge[kind=\"a\"]{background:#30245F;border-color:#7459C9;color:#E2D8FF;}");
    // the design is the night look
    EXPECT_EQ(town::stylesheet(source, false), source);
    const QString day = town::stylesheet(source, true);
    // The pattern accepts lower-case digits alone. Each designed colour contains an upper-case
    // one, so three matches also prove that all three colours were replaced.
    const QRegularExpression colour(QStringLiteral("#[0-9a-f]{6}"));
    QList<QColor> toned;
    for (auto it = colour.globalMatch(day); it.hasNext();)
        toned << QColor(it.next().captured());
    // The loop below indexes three colours, so a different count has to end the test here.
    ASSERT_EQ(toned.size(), 3);
    const QColor designed[] = {QColor(0x30, 0x24, 0x5F), QColor(0x74, 0x59, 0xC9), QColor(0xE2, 0xD8, 0xFF)};
    for (int i = 0; i < 3; ++i) {
        // Rounding to eight bits per channel moves the hue a little, hence the tolerance of two
        // degrees.
        EXPECT_NEAR(toned[i].hslHue(), designed[i].hslHue(), 2) << i;
        // Day mirrors the lightness and keeps the hue. The ground #30245F has (95 + 36) / 510,
        // about 0.26, and becomes about 0.74; the text #E2D8FF has about 0.92 and becomes about
        // 0.08. Light text on dark turns into dark text on light.
        EXPECT_NEAR(toned[i].lightnessF(), 1.0 - designed[i].lightnessF(), 0.01) << i;
    }
    EXPECT_GT(toned[0].lightnessF(), 0.7); // a light ground by day
    EXPECT_LT(toned[2].lightnessF(), 0.2); // under dark text
}

TEST_F(Toning, RulesColouringPushButtonsGainADisabledLook)
{
    struct Case
    {
        const char* rule;
        // An "@" stands for the scene's edge colour, filled in by the loop below.
        const char* twin; // empty: none
    };
    // A bare id may belong to a push button, so its twin is narrowed to QPushButton and other
    // widgets with that id keep their look. The twin dims the text, and also the border when the
    // rule has a border property; border-radius counts as one. Selectors that carry a state, name
    // another type or address a sub-control are dropped from the list: of "#a,#b:hover,QLabel#c"
    // just #a remains. A rule with nothing but a background gains no twin.
    const Case cases[] = {
        {"#a{color:#EEF5FF;border:1px solid #4069B5;}", "QPushButton#a:disabled{color:@;border-color:@;}"},
        {"QPushButton{color:#EEF5FF;}", "QPushButton:disabled{color:@;}"},
        {"#a,#b:hover,QLabel#c{border-radius:6px;}", "QPushButton#a:disabled{color:@;border-color:@;}"},
        {"#p QPushButton#b{color:white;}", "#p QPushButton#b:disabled{color:@;}"},
        {"#p > #b{color:white;}", "#p > QPushButton#b:disabled{color:@;}"},
        {"#a[main=\"true\"]{color:white;}", "QPushButton#a[main=\"true\"]:disabled{color:@;}"},
        {"#a{background:#102842;}", ""},
        {"QLabel#a{color:white;}", ""},
        {"#a:checked{color:white;}", ""},
        {"QHeaderView::section{color:white;}", ""},
        {"QScrollArea>QLabel{color:white;}", ""},
    };
    for (bool day : {true, false}) {
        for (const Case& c : cases) {
            const QString rule = QString::fromLatin1(c.rule);
            const QString toned = town::stylesheet(rule, day);
            const QString twin = QString::fromLatin1(c.twin).replace(u'@', expected("edge", day));
            // The brace in front shows that the twin follows a finished rule. For an empty twin
            // this line merely asks for a closing brace, and the count below does the real check.
            EXPECT_TRUE(toned.endsWith(u'}' + twin)) << c.rule << " -> " << toned.toStdString();
            EXPECT_EQ(toned.count(QStringLiteral(":disabled")), twin.isEmpty() ? 0 : 1) << c.rule;
        }
    }
    // right after its rule, so that a disabled rule written later still decides
    EXPECT_EQ(town::with_disabled_buttons(
                  QStringLiteral("QPushButton{color:red;}QPushButton:disabled{border:1px solid transparent;}"), false),
              QStringLiteral("QPushButton{color:red;}QPushButton:disabled{color:#3c5270;}"
                             "QPushButton:disabled{border:1px solid transparent;}"));
}

TEST_F(Toning, OverlayGivesDisabledButtonsAndCheckBoxesTheirLooks)
{
    for (bool day : {true, false}) {
        const QString edge = expected("edge", day);
        const QString overlay = town::overlay(day);
        EXPECT_TRUE(overlay.contains(
            QStringLiteral("QPushButton#ghostButton:disabled,QPushButton#slotClearButton:disabled{color:%1;"
                           "border-color:%1;}")
                .arg(edge)));
        // Without an id this rule also reaches push buttons that no other rule in the sheet
        // colours.
        EXPECT_TRUE(overlay.contains(QStringLiteral("QPushButton:disabled{color:%1;}").arg(edge)));
        EXPECT_TRUE(overlay.contains(QStringLiteral("QCheckBox::indicator{width:14px;height:14px;border:1px solid %1;")
                                         .arg(expected("muted", day))));
        // The tick is a picture of its own for each scene, so the file name has to change with the
        // flag and not just the colours.
        const QString check = QDir::fromNativeSeparators(
            QDir(town::ART()).filePath(QLatin1String(day ? "check-day.svg" : "check-night.svg")));
        EXPECT_TRUE(overlay.contains(QStringLiteral("image:url(\"%1\")").arg(check)));
    }
}

TEST_F(Toning, RepeatedCallIsAnsweredFromTheCache)
{
    // The comment makes this text unique, so no other test can have cached it under another font.
    // The bare QWidget brings in the overlay, and with it the font family by which a cached result
    // is told from a new one.
    const QString source = QStringLiteral("QWidget{color:#EEF5FF;} /* cache */");
    const QString first = town::stylesheet(source, true);
    qApp->setProperty(town::FONT_PROPERTY, QStringLiteral("Changed Family"));
    // a cached result keeps the font it was computed with
    EXPECT_EQ(town::stylesheet(source, true), first);
    EXPECT_FALSE(first.contains(QStringLiteral("Changed Family")));
    // the other scene is its own entry
    EXPECT_TRUE(town::stylesheet(source, false).contains(QStringLiteral("\"Changed Family\"")));
}

TEST_F(Toning, CacheDropsTheLeastRecentlyUsedOf256)
{
    static int run = 0; // fresh texts on every repetition of the test
    const QString tag = QString::number(++run);
    const QString kept = QStringLiteral("QWidget{} /* kept %1 */").arg(tag);
    const QString dropped = QStringLiteral("QWidget{} /* dropped %1 */").arg(tag);
    town::stylesheet(kept, true);
    town::stylesheet(dropped, true);
    // With the two texts above, 254 fillers make exactly 256 entries. All are new, so whatever
    // earlier tests left in the cache has been pushed out, and `kept` and `dropped` are the two
    // oldest.
    for (int i = 0; i < 254; ++i)
        town::stylesheet(QStringLiteral("QLabel{} /* filler %1 %2 */").arg(tag).arg(i), true);
    town::stylesheet(kept, true); // a hit makes it the most recent
    // From here on the family marks the time of computing: a cached sheet lacks it, a recomputed
    // one has it.
    qApp->setProperty(town::FONT_PROPERTY, QStringLiteral("Later Family"));
    town::stylesheet(QStringLiteral("QLabel{} /* one more %1 */").arg(tag), true); // 257th entry drops `dropped`

    // The hit moved `kept` behind the fillers and left `dropped` as the oldest, so the extra entry
    // pushed out `dropped`. Without the hit `kept` would have gone instead.
    EXPECT_FALSE(town::stylesheet(kept, true).contains(QStringLiteral("Later Family")));
    EXPECT_TRUE(town::stylesheet(dropped, true).contains(QStringLiteral("Later Family")));
}

TEST(Palette, ColorsFollowTheSceneFlag)
{
    kelvarn::testing::ensure_qt_app();
    qApp->setProperty(town::DAY_PROPERTY, QVariant());
    // The addresses are compared because colors() hands out a reference to the palette table
    // itself. An unset property counts as night.
    EXPECT_EQ(&town::colors(), &town::NIGHT);
    qApp->setProperty(town::DAY_PROPERTY, true);
    EXPECT_EQ(&town::colors(), &town::DAY);
    qApp->setProperty(town::DAY_PROPERTY, false);
    EXPECT_EQ(&town::colors(), &town::NIGHT);
    EXPECT_EQ(town::DAY.value("soft"), QStringLiteral("#fff0d9"));
    EXPECT_EQ(town::NIGHT.value("danger"), QStringLiteral("#ff9d9c"));
    EXPECT_TRUE(town::NIGHT.value("unknown").isEmpty());
}

// The display fonts: with the files missing the family stays "Malgun Gothic"; a registered file
// wins; loading runs once per application.
class Fonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        root_ = kelvarn::testing::make_temp_dir("kelvarn-fonts");
        fs::create_directories(root_ / "assets" / "village");
        kelvarn::paths::override_root(root_);
        // An unset family lets load_font() do its work again in the next test; with the value of
        // an earlier test still in place, the call would change nothing.
        qApp->setProperty(town::FONT_PROPERTY, QVariant());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(Fonts, MissingFilesFallBackToMalgunGothicAndLoadRunsOnce)
{
    town::load_font();
    EXPECT_EQ(town::text_font(), QStringLiteral("Malgun Gothic"));
    // The rendering settings are applied to the application font even though no font file was
    // found.
    EXPECT_EQ(QApplication::font().hintingPreference(), QFont::PreferNoHinting);
    EXPECT_TRUE(QApplication::font().styleStrategy() & QFont::NoSubpixelAntialias);

    // If neither font is installed, nothing is copied and the second load just repeats the first
    // with the folder still empty.
    const char* candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
    for (const char* font : candidates) {
        if (fs::exists(font)) {
            fs::copy_file(font, root_ / "assets" / "village" / "Maplestory-Bold.ttf");
            break;
        }
    }
    town::load_font(); // files that appear later change nothing
    EXPECT_EQ(town::text_font(), QStringLiteral("Malgun Gothic"));
}

TEST_F(Fonts, TheBoldFileThatRegistersNamesTheFamily)
{
    const char* candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
    QString source;
    // There is no break, so the last font that exists wins. Either will do, because the expected
    // family is read from the same file below.
    for (const char* font : candidates)
        if (fs::exists(font))
            source = QString::fromLatin1(font);
    if (source.isEmpty())
        GTEST_SKIP() << "no font file to register";
    fs::copy_file(source.toStdString(), root_ / "assets" / "village" / "Maplestory-Bold.ttf");
    // Opening for writing creates the file, and the temporary QFile closes it again at once, which
    // leaves a light font file of zero bytes.
    QFile(QString::fromStdString((root_ / "assets" / "village" / "Maplestory-Light.ttf").string()))
        .open(QIODevice::WriteOnly);

    town::load_font(); // the empty light file does not register
    // Registers the same font a second time to learn its family name, which depends on the font
    // found on this machine. The id is -1 if Qt cannot load it, so it is checked before use.
    const int id = QFontDatabase::addApplicationFont(source);
    ASSERT_GE(id, 0);
    EXPECT_EQ(town::text_font(), QFontDatabase::applicationFontFamilies(id).value(0));
}

TEST(FontSubstitutes, MalgunGothicAndConsolasResolveToInstalledFamilies)
{
    kelvarn::testing::ensure_qt_app();
    town::install_font_substitutes();
    for (const char* family : {"Malgun Gothic", "Consolas"}) {
        // QFontInfo describes the font that Qt actually matched, while QFont::family() would just
        // repeat the name asked for.
        const QFontInfo info(QFont(QString::fromLatin1(family)));
        EXPECT_TRUE(QFontDatabase::families().contains(info.family()))
            << family << " -> " << info.family().toStdString();
    }
    // An installed family may still lack Hangul, so the substitute for Malgun Gothic must also
    // list Korean among its writing systems.
    const QFontInfo korean(QFont(QStringLiteral("Malgun Gothic")));
    EXPECT_TRUE(QFontDatabase::writingSystems(korean.family()).contains(QFontDatabase::Korean))
        << korean.family().toStdString();
}

} // namespace
