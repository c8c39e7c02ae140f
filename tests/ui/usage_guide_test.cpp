/*
 * Checks the guide dialog of the home module: its style sheet, its text, its layout and the
 * buttons that open local files. A click on such a button ends in QDesktopServices, where an
 * Opened object takes over the file scheme and records each URL, so nothing is launched on the
 * desktop; it has to exist before the click. The tests that build a dialog or read shipped files
 * run in the GuideDialog fixture, while the two on constant text need no environment. Opened is
 * declared in a source file, so its meta-object code comes from the moc include at the end.
 */
#include "kelvarn/ui/home_module/home_module.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"

namespace {

namespace fs = std::filesystem;
namespace hm = kelvarn::ui::home_module;

// Stands in for the desktop's handling of file URLs for as long as it lives. It has to be a
// QObject with a slot, since Qt calls a URL handler through the meta-object system.
class Opened : public QObject
{
    Q_OBJECT
public:
    // The slot is named by a string, so the compiler does not notice when the two drift apart:
    // renaming open() means changing this text too.
    Opened() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Gives the file scheme back, so that one test's recorder does not receive the clicks of the
    // next.
    ~Opened() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Finds a button by its exact caption, including nested ones. A null result means that the dialog
// does not offer the button, which one test below relies on, so check it before clicking.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Holds the environment as a member, so it is ready before a test builds its dialog and outlives
// it.
class GuideDialog : public ::testing::Test
{
protected:
    kelvarn::testing::home_env::Fixture env;
};

TEST(DialogSheet, ExactRulesInOrder)
{
    // One entry per rule. Entries that run over two source lines are single rules, joined by the
    // compiler, with no line break at the joint.
    const char* rules[] = {
        "QDialog{background:#07142B;color:#EEF5FF;}",
        "QLabel{color:#EAF2FF;background:transparent;}",
        "#dlgTitle{font-size:22px;font-weight:900;color:#F6F8FF;}",
        "#dlgSub{color:#8FA8C9;font-size:11px;}",
        "#card{background:#091B34;border:1px solid #244E7D;border-radius:10px;}",
        "#section{font-size:14px;font-weight:900;color:#73D9FF;}",
        "QLineEdit,QComboBox{background:#08182B;border:1px solid #31577E;border-radius:6px;padding:7px 9px;"
        "color:white;min-height:24px;}",
        "QLineEdit:focus,QComboBox:focus{border-color:#7F77FF;}",
        "QPushButton{background:#102842;color:#EAF3FF;border:1px solid #31577E;border-radius:7px;padding:8px 16px;"
        "font-weight:800;}",
        "QPushButton:hover{background:#173A60;border-color:#6696CA;}",
        "#primary{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #576CFF,stop:1 #8455FF);border:1px solid "
        "#6A5FA6;color:white;}",
        "#danger{background:#2A1730;border:1px solid #70405C;color:#FFDDE7;}",
        "#statusOk{color:#61E5AA;font-weight:800;}",
        "#statusWarn{color:#F4B85C;font-weight:800;}",
        "QScrollArea{border:none;background:transparent;} QScrollArea>QWidget>QWidget{background:transparent;}",
    };
    // The sheet starts with a line break and ends each rule with one. The comparison is exact, so
    // a changed space or a swapped rule fails as well.
    QString want = QStringLiteral("\n");
    for (const char* rule : rules)
        want += QString::fromLatin1(rule) + QLatin1Char('\n');
    EXPECT_EQ(QString::fromUtf8(hm::DIALOG_QSS), want);
    // The text is found inside the scroll area rule, the last one in the list; dropping that rule
    // would also take away what the theme looks for.
    EXPECT_TRUE(want.contains(QStringLiteral("QWidget{"))); // so the theme appends its overlay
}

TEST(GuideText, SectionsThenTheCredits)
{
    const QString text = hm::guide_text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<b>시작하기</b><br>설정에서 본인의 NEXON Open API 키를 등록하세요. "
                                               "일반 API 키는 일반 모드를 권장해요.<br><br><b>장비 검색</b><br>")));
    // Five blank-line separators make six blocks, which matches the six bold headings. The text
    // must not end in a break, as that would leave a gap at the bottom of the card.
    EXPECT_EQ(text.count(QStringLiteral("<b>")), 6);
    EXPECT_EQ(text.count(QStringLiteral("<br><br>")), 5);
    EXPECT_FALSE(text.endsWith(QStringLiteral("<br>")));
    // The last separator marks where the final block begins. The heading on switching tools has to
    // lie before it and the data source after it, which fixes the credits as the end of the text.
    const int credits = text.lastIndexOf(QStringLiteral("<br><br>"));
    EXPECT_LT(text.indexOf(QStringLiteral("<b>도구 전환과 도움말</b>")), credits);
    EXPECT_TRUE(text.mid(credits).contains(QStringLiteral("NEXON Open API")));
}

TEST_F(GuideDialog, LayoutAndTexts)
{
    hm::CommonGuideDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kelvarn 이용 안내"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(720, 610));
    EXPECT_EQ(dialog.styleSheet(), QString::fromUtf8(hm::DIALOG_QSS));

    auto* root = qobject_cast<QVBoxLayout*>(dialog.layout());
    ASSERT_NE(root, nullptr);
    // The parts are fetched by position, so this also fixes their order from top to bottom:
    // header, title, subtitle, scroll area.
    auto* header = qobject_cast<kelvarn::ui::dialog_theme::PopupHeader*>(root->itemAt(0)->widget());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->findChild<QLabel*>()->text(), QStringLiteral("Kelvarn 이용 안내"));
    auto* title = qobject_cast<QLabel*>(root->itemAt(1)->widget());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("이용 안내"));
    EXPECT_EQ(title->objectName(), QStringLiteral("dlgTitle"));
    auto* sub = qobject_cast<QLabel*>(root->itemAt(2)->widget());
    EXPECT_EQ(sub->objectName(), QStringLiteral("dlgSub"));
    auto* scroll = qobject_cast<QScrollArea*>(root->itemAt(3)->widget());
    ASSERT_NE(scroll, nullptr);
    // The scroll area alone is checked for stretch: it takes the height that is left, so a long
    // guide scrolls while the header and the buttons stay in view.
    EXPECT_EQ(root->stretch(3), 1);
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);

    auto* card = scroll->widget()->findChild<QFrame*>(QStringLiteral("card"));
    ASSERT_NE(card, nullptr);
    auto* guide = card->findChild<QLabel*>();
    EXPECT_EQ(guide->textFormat(), Qt::RichText);
    EXPECT_TRUE(guide->wordWrap());
    EXPECT_EQ(guide->text(), hm::guide_text());
    EXPECT_EQ(guide->styleSheet(), QStringLiteral("font-size:13px;line-height:1.55;color:#DCE8FA;"));
    EXPECT_EQ(button(dialog, QStringLiteral("닫기"))->objectName(), QStringLiteral("primary"));
}

TEST_F(GuideDialog, CardKeepsItsHeightAtTheTop)
{
    hm::CommonGuideDialog dialog;
    // Larger than the dialog's own 720x610, so there is spare height to hand out. The card must
    // not grow into it: it stays at the top, and more than 50 pixels remain free below.
    dialog.resize(900, 900);
    dialog.show();
    // Layouts are worked out when events are processed; without this the positions read below
    // could be those from before the resize.
    QCoreApplication::processEvents();
    auto* card = dialog.findChild<QFrame*>(QStringLiteral("card"));
    EXPECT_EQ(card->y(), 0);
    EXPECT_LT(card->height(), card->parentWidget()->height() - 50);
}

TEST_F(GuideDialog, UpdateHistoryOpensTheShippedPageEachTime)
{
    Opened opened;
    hm::CommonGuideDialog dialog;
    dialog.show();
    QPushButton* updates = button(dialog, QStringLiteral("업데이트 기록"));
    ASSERT_NE(updates, nullptr);
    updates->click();
    // The second click must open the page again, so the button keeps no memory of having been
    // used.
    updates->click();
    ASSERT_EQ(opened.urls.size(), 2u);
    const QUrl page =
        QUrl::fromLocalFile(QString::fromStdString((kelvarn::paths::ASSET_DIR() / "updates.html").string()));
    EXPECT_EQ(opened.urls[0], page);
    EXPECT_EQ(opened.urls[1], page);
    // Opening the page must not close the guide. The close button does that, and it accepts the
    // dialog, so a caller sees Accepted and not Rejected.
    EXPECT_TRUE(dialog.isVisible());

    button(dialog, QStringLiteral("닫기"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(GuideDialog, OpenSourceLicencesOpenTheShippedFolder)
{
    Opened opened;
    {
        hm::CommonGuideDialog without; // a build with no licences folder beside it offers none
        EXPECT_EQ(button(without, QStringLiteral("오픈소스 라이선스")), nullptr);
    }
    const fs::path folder = kelvarn::paths::ROOT_DIR() / "licenses";
    // Made before the second dialog is built, because the dialog decides in its constructor
    // whether to offer the button. The first dialog, built without the folder, shows the other
    // outcome.
    fs::create_directories(folder);
    std::ofstream(folder / "NOTICE.txt") << "notice";
    hm::CommonGuideDialog dialog;
    dialog.show();
    QPushButton* licences = button(dialog, QStringLiteral("오픈소스 라이선스"));
    ASSERT_NE(licences, nullptr);
    licences->click();
    ASSERT_EQ(opened.urls.size(), 1u);
    // The URL is that of the folder and not of a file in it, so the desktop shows all the licences
    // at once.
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(kelvarn::path_text::to_qstring(folder)));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(GuideDialog, ShippedUpdateHistoryListsThisVersion)
{
    std::ifstream in(kelvarn::paths::ASSET_DIR() / "updates.html");
    // Stops here when the page cannot be read, since the searches below would then fail on an
    // empty text and hide the real cause.
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("lang=\"ko\""), std::string::npos);
    // The version is written out here and not taken from the program, so it does not follow a
    // version change by itself.
    EXPECT_NE(text.str().find("v2.0.11"), std::string::npos);
}

} // namespace

#include "usage_guide_test.moc"
