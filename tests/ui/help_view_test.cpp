/*
 * Exercises the help view through a stub owner that supplies the page widgets and records the keys
 * it is asked to show. Each test builds a guide with build_help, which leaves the view in the
 * owner's guide pointer, then clicks topic or action buttons and reads the labels back. Where an
 * action leads shows up either as an index received by the window above the owner or as a key
 * recorded by the owner itself. Builds that throw are checked to leave no view behind.
 */
#include "kelvarn/ui/help_view/help_view.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "support/qt_app.h"

namespace hv = kelvarn::ui::help_view;

namespace {

// A tool page with the five pages of a tool.
class FakePage : public QWidget, public hv::HelpOwner
{
public:
    // With with_help false the "help" key never enters the map, so page_widget returns null for
    // it; this stages a tool that has no place for a guide. The pages are children of this widget
    // and are deleted with it.
    explicit FakePage(QWidget* parent = nullptr, bool with_help = true) : QWidget(parent)
    {
        for (const char* key : {"search", "results", "logs", "settings", "help"}) {
            if (with_help || std::string(key) != "help")
                pages[key] = new QWidget(this);
        }
    }
    QWidget* page_widget(const QString& key) const override
    {
        auto found = pages.find(key);
        return found != pages.end() ? found->second : nullptr;
    }
    // Records the key without looking it up or switching anything, so keys that have no entry in
    // pages are accepted too.
    void show_page(const QString& key) override { shown.push_back(key.toStdString()); }

    std::map<QString, QWidget*> pages;
    std::vector<std::string> shown;
};

// A top-level window that navigates by index, like the main window.
class NavigatingWindow : public QWidget
{
    Q_OBJECT

public:
    std::vector<int> indices;

public slots:
    // Being a slot puts it in the meta-object, so it can be found by name on a plain QWidget
    // pointer.
    void show_current_page(int index) { indices.push_back(index); }
};

class HelpViewTest : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }

    static std::string text(const QLabel* label) { return label->text().toStdString(); }
    static QLabel* title(hv::HelpView* view) { return view->findChild<QLabel*>("pageTitle"); }
    // The index is the button's id in the group, counted from 0 in topic order.
    static void click(hv::HelpView* view, int index) { view->menu->button(index)->click(); }
};

TEST_F(HelpViewTest, EquipmentHelpShowsItsTitleRailAndFirstTopic)
{
    FakePage page;
    hv::build_help(page, "equipment");
    hv::HelpView* view = page.guide;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), page.pages["help"]);
    EXPECT_EQ(view->objectName().toStdString(), "toolGuide");
    EXPECT_EQ(text(title(view)), "장비 검색 도움말");
    const auto buttons = view->menu->buttons();
    ASSERT_EQ(buttons.size(), 6);
    EXPECT_EQ(view->menu->button(0)->text().toStdString(), "빠른 시작");
    EXPECT_EQ(view->menu->button(5)->text().toStdString(), "문제 해결");
    for (QAbstractButton* button : buttons) {
        EXPECT_EQ(button->objectName().toStdString(), "guideTopic");
        EXPECT_EQ(button->size(), QSize(174, 42));
    }
    EXPECT_EQ(view->menu->checkedId(), 0);
    EXPECT_EQ(text(view->heading), "장비 이름으로 캐릭터 찾기");
    EXPECT_EQ(view->action->text().toStdString(), "검색 조건으로");
    EXPECT_EQ(view->action->objectName().toStdString(), "ghostButton");
    EXPECT_EQ(view->scroll->objectName().toStdString(), "guideScroll");
    EXPECT_NE(view->findChild<QWidget*>("guidePaper"), nullptr);
    EXPECT_EQ(text(view->steps[0].first), "후보 범위 정하기");
    // text() returns the label's source markup, not the rendered words, so the expected string
    // includes the wrapping div.
    EXPECT_EQ(text(view->steps[0].second),
              "<div style=\"line-height:132%\">기준일은 최근 2년 안에서 고르세요. 레벨 범위를 "
              "확인하세요. 직업이나 월드를 모르면 전체로 두세요.</div>");
}

TEST_F(HelpViewTest, TitlesAndLabelsOfEachTool)
{
    for (const auto& [tool, expected] : std::vector<std::pair<QString, std::string>>{{"union", "유니온 검색 도움말"},
                                                                                     {"coordi", "코디 검색 도움말"}}) {
        FakePage page;
        hv::build_help(page, tool);
        EXPECT_EQ(text(title(page.guide)), expected);
    }
    FakePage page;
    hv::build_help(page, "coordi");
    hv::HelpView* view = page.guide;
    EXPECT_FALSE(title(view)->wordWrap());
    for (QLabel* label : {view->heading, view->example, view->steps[1].first, view->steps[1].second}) {
        EXPECT_TRUE(label->wordWrap());
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    // Headings and step titles are plain text, so markup characters in them stay literal; the body
    // must be rich text for its line-height div to take effect.
    EXPECT_EQ(view->heading->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->steps[1].first->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->steps[1].second->textFormat(), Qt::RichText);
}

TEST_F(HelpViewTest, EachTopicNamesItsAction)
{
    // The position in each list is the topic id that gets clicked: for "union", id 2 must offer
    // the settings and id 3 the search history.
    const std::vector<std::pair<QString, std::vector<std::string>>> cases = {
        {"equipment",
         {"검색 조건으로", "검색 조건으로", "검색 조건으로", "검색 결과 보기", "검색 결과 보기", "진행 로그 보기"}},
        {"union", {"검색 조건으로", "검색 조건으로", "설정 열기", "검색 기록 보기", "검색 조건으로", "진행 로그 보기"}},
    };
    for (const auto& [tool, actions] : cases) {
        FakePage page;
        hv::build_help(page, tool);
        for (int i = 0; i < 6; ++i) {
            click(page.guide, i);
            EXPECT_EQ(page.guide->action->text().toStdString(), actions[std::size_t(i)]) << i;
        }
    }
}

TEST_F(HelpViewTest, ClickingATopicReplacesThePaperAndScrollsToTheTop)
{
    FakePage page;
    // The low height makes the paper overflow the scroll area; without that the bar's maximum
    // would be 0 and the scroll check below would have nothing to reset.
    page.resize(700, 260);
    hv::build_help(page, "equipment");
    hv::HelpView* view = page.guide;
    page.show();
    click(view, 3);
    EXPECT_EQ(view->menu->checkedId(), 3);
    const auto buttons = view->menu->buttons();
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isChecked(); }), 1);
    EXPECT_EQ(text(view->heading), "일치한 장비와 검색 범위 확인하기");
    EXPECT_TRUE(text(view->example).starts_with("목록 위에서"));
    EXPECT_EQ(text(view->steps[2].first), "결과 통계 읽기");

    QScrollBar* bar = view->scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Moving to the bottom first means the 0 read after the click can only come from the view
    // resetting the bar.
    bar->setValue(bar->maximum());
    click(view, 3); // the same topic again
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(HelpViewTest, ActionGoesThroughTheWindowNavigationWhenOffered)
{
    NavigatingWindow window;
    // The page is a child of the window, which deletes it and whose slot the action is expected to
    // reach.
    auto* page = new FakePage(&window);
    hv::build_help(*page, "union");
    click(page->guide, 2); // 일치 기준
    page->guide->action->click();
    click(page->guide, 3); // 결과와 기록
    page->guide->action->click();
    // Topic 2 sends index 3 and topic 3 sends index 1, in the order clicked. The empty shown list
    // proves the owner was not asked as well.
    EXPECT_EQ(window.indices, (std::vector<int>{3, 1}));
    EXPECT_TRUE(page->shown.empty());
}

TEST_F(HelpViewTest, ActionFallsBackToTheOwnersPages)
{
    FakePage union_page;
    hv::build_help(union_page, "union");
    union_page.guide->action->click(); // 빠른 시작
    click(union_page.guide, 3);
    union_page.guide->action->click();
    // The first action runs on the topic selected at build time, which gives "home"; topic 3 gives
    // "history".
    EXPECT_EQ(union_page.shown, (std::vector<std::string>{"home", "history"}));

    FakePage equipment_page;
    hv::build_help(equipment_page, "equipment");
    equipment_page.guide->action->click();
    click(equipment_page.guide, 5);
    equipment_page.guide->action->click();
    EXPECT_EQ(equipment_page.shown, (std::vector<std::string>{"search", "logs"}));
}

TEST_F(HelpViewTest, UnknownToolsAndMissingHelpPagesYieldNoView)
{
    FakePage page;
    EXPECT_THROW(hv::build_help(page, "nonsense"), std::out_of_range);
    EXPECT_EQ(page.guide, nullptr);
    // findChild searches the whole subtree, so a partly built view still parented to one of the
    // pages would be caught too.
    EXPECT_EQ(page.findChild<hv::HelpView*>(), nullptr);

    FakePage without_help(nullptr, false);
    EXPECT_THROW(hv::build_help(without_help, "equipment"), std::out_of_range);
    EXPECT_EQ(without_help.guide, nullptr);
}

TEST_F(HelpViewTest, StepBodiesShowMarkupCharactersLiterally)
{
    // Each special character is escaped exactly once: "<" becomes "&lt;", not "&amp;lt;". The
    // apostrophe is covered as well, which QString::toHtmlEscaped alone would leave unchanged.
    EXPECT_EQ(hv::step_html("a < b & c > \"d\" 'e'").toStdString(),
              "<div style=\"line-height:132%\">a &lt; b &amp; c &gt; &quot;d&quot; &#x27;e&#x27;</div>");
}

} // namespace

#include "help_view_test.moc"
