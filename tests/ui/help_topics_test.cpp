/*
 * Pins the help texts of the three search tools, so that a changed word, a moved topic or a
 * different destination fails a test. One test compares label, title and destination of every
 * topic by position, another spot-checks longer texts and then sweeps all steps for empty or
 * marked-up text, and the last builds a topic of its own to check the default destination. The
 * sets are only read, so the tests share no changing state and can run in any order.
 */
#include "kelvarn/ui/help_topics.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ht = kelvarn::ui::help_topics;

namespace {

struct Row
{
    const char* label;
    const char* title;
    const char* destination;
};

// Rows are matched to topics by index, so swapping two topics fails even if their texts are
// intact. The size check must come first, as it keeps the loop inside both containers; when it
// fails, only this helper returns and the caller goes on to the next set.
void expect_set(const std::array<ht::Topic, 6>& topics, const std::vector<Row>& rows)
{
    ASSERT_EQ(rows.size(), topics.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(topics[i].label(), rows[i].label) << i;
        EXPECT_EQ(topics[i].title(), rows[i].title) << i;
        EXPECT_EQ(topics[i].destination(), rows[i].destination) << i;
    }
}

TEST(HelpTopics, SetsHoldTheirTopicsInRailOrder)
{
    expect_set(ht::EQUIPMENT, {{"빠른 시작", "장비 이름으로 캐릭터 찾기", "search"},
                               {"장비와 옵션", "같은 이름의 장비 구별하기", "search"},
                               {"스펙과 HEXA", "전투력과 성장 조건 좁히기", "search"},
                               {"결과와 통계", "일치한 장비와 검색 범위 확인하기", "results"},
                               {"저장과 이어하기", "같은 조건으로 다시 찾기", "results"},
                               {"문제 해결", "결과가 없거나 조회가 끝나지 않을 때", "logs"}});
    expect_set(ht::UNION, {{"빠른 시작", "두 캐릭터로 조합 찾기", "search"},
                           {"조합 입력", "대표 캐릭터와 나머지 조건 정하기", "search"},
                           {"일치 기준", "완전 일치한 조합만 보기", "settings"},
                           {"결과와 기록", "조합 확인하고 파일로 남기기", "history"},
                           {"월드와 기준일", "날짜에 따라 결과가 달라지는 이유", "search"},
                           {"문제 해결", "찾는 조합이 보이지 않을 때", "logs"}});
    expect_set(ht::COORDI, {{"빠른 시작", "같은 코디를 착용한 캐릭터 찾기", "search"},
                            {"검색 방식", "다른 장비도 허용할지 정하기", "search"},
                            {"부위와 세트", "원하는 부위만 바꾸거나 빼기", "search"},
                            {"미리보기", "화면에 보이는 외형과 검색 조건 구분하기", "search"},
                            {"결과와 프리셋", "어떤 구성에서 일치했는지 확인하기", "results"},
                            {"문제 해결", "결과가 없거나 예상과 다를 때", "logs"}});
}

// Indexes count from zero: EQUIPMENT[5].steps()[2] is the third step of the sixth topic. Literals
// split over two lines are joined by the compiler, so the break is not part of the text.
TEST(HelpTopics, TextsAreKeptExactly)
{
    EXPECT_EQ(ht::EQUIPMENT[0].example(),
              "예시   제네시스 22성 장비를 찾으려면 장비명에 ‘제네시스’, 스타포스에 ‘22’를 입력하세요.");
    EXPECT_EQ(ht::EQUIPMENT[5].steps()[2].heading, "조회 미완료가 표시돼요");
    EXPECT_EQ(ht::UNION[0].steps()[1].body,
              "캐릭터 2~6명의 조건을 입력하세요. 사용하지 않을 칸은 오른쪽 ×를 눌러 레벨과 "
              "직업을 함께 지우세요.");
    EXPECT_EQ(ht::UNION[2].steps()[2].body,
              "설정에서 유니온 검색 옵션의 ‘완전 일치 후보만 결과에 표시’를 켠 뒤 새로 검색하세요.");
    EXPECT_EQ(ht::COORDI[4].steps()[0].body, "기본 외형과 프리셋 1~3, 추가 외형과 그 프리셋을 각각 검사해요. 여러 "
                                             "구성이 일치하면 현재 적용한 구성을 우선 표시해요.");
    EXPECT_EQ(ht::COORDI[3].example(),
              "기본 외형으로 보이는 헤어·성형·피부는 직접 선택하기 전까지 검색에 포함되지 않아요.");

    // Both totals run over all 18 topics; each comparison adds 1 when true and 0 when false.
    int worked_examples = 0, defaults = 0;
    for (const auto* set : {&ht::EQUIPMENT, &ht::UNION, &ht::COORDI}) {
        for (const ht::Topic& topic : *set) {
            worked_examples += topic.example().starts_with("예시   ");
            defaults += topic.destination() == "search";
            for (const ht::Step& step : topic.steps()) {
                EXPECT_FALSE(step.heading.empty());
                EXPECT_FALSE(step.body.empty());
                // Names stand between typographic quotes; no straight quotes or markup.
                EXPECT_EQ(step.body.find_first_of("'\"<>&"), std::string_view::npos) << step.body;
            }
        }
    }
    // Only examples that open with the exact prefix, its three spaces included, are counted;
    // COORDI[3] checked above has an example without it.
    EXPECT_EQ(worked_examples, 9);
    // Equipment and union give 3 each and coordi 4, so sending a topic elsewhere means changing
    // this total as well as its row above.
    EXPECT_EQ(defaults, 10);
}

TEST(HelpTopics, DestinationDefaultsToSearch)
{
    // No destination is passed, and being constexpr lets the default be checked while compiling.
    constexpr ht::Topic topic("a", "b", "c", {{{"1", "x"}, {"2", "y"}, {"3", "z"}}});
    static_assert(topic.destination() == "search");
    EXPECT_EQ(topic.steps()[2].body, "z");
}

} // namespace
