// The stat vocabulary, job, ammunition, dated-rule and endpoint tables. Everything here is built at
// compile time (constinit), so no thread ever sees a table half built.

#include "kelvarn/core/combat_power/combat_power.h"

#include <algorithm>

namespace kelvarn::core::combat_power {

namespace {

// ---- stats and fields

constexpr std::array<std::string_view, 4> kStats = {"STR", "DEX", "INT", "LUK"};

// Indices 0 to 3 are the main stats and 4 to 7 their "Per" forms in the same order; the check
// below depends on both blocks. zero() walks the whole list, so a name added here also gets a zero
// entry in each map it returns.
constexpr std::array<std::string_view, 15> kFields = {
    "STR", "DEX",   "INT",    "LUK",      "STRPer", "DEXPer", "INTPer", "LUKPer",
    "atk", "magic", "atkPer", "magicPer", "damage", "boss",   "crit",
};

// FIELDS is STATS, then each stat with "Per".
static_assert([] {
    // For i = 1 this compares "DEX" with kFields[1], then takes "DEXPer" at index 5. The length
    // test (3 + 3 = 6) is what rules out extra characters between the stat and its suffix.
    for (std::size_t i = 0; i < kStats.size(); ++i)
        if (kFields[i] != kStats[i] || !kFields[4 + i].starts_with(kStats[i]) || !kFields[4 + i].ends_with("Per") ||
            kFields[4 + i].size() != kStats[i].size() + 3)
            return false;
    return true;
}());

// The keys double as storage for ValueMap: set() finds a field here through stat_field() and keeps
// a view of the row's key, so a listed name needs no string of its own. Each name in kFields has a
// row, which means zero() allocates no names.
constexpr std::array<Row<std::string_view>, 22> kStatLabels = {{
    {"STR", "STR"},
    {"DEX", "DEX"},
    {"INT", "INT"},
    {"LUK", "LUK"},
    {"STRPer", "STR%"},
    {"DEXPer", "DEX%"},
    {"INTPer", "INT%"},
    {"LUKPer", "LUK%"},
    {"STRAbs", "STR (% 미적용)"},
    {"DEXAbs", "DEX (% 미적용)"},
    {"INTAbs", "INT (% 미적용)"},
    {"LUKAbs", "LUK (% 미적용)"},
    {"atk", "공격력"},
    {"magic", "마력"},
    {"atkPer", "공격력%"},
    {"magicPer", "마력%"},
    {"damage", "데미지%"},
    {"boss", "보스 데미지%"},
    {"crit", "크리티컬 데미지%"},
    {"HP", "HP"},
    {"HPPer", "HP%"},
    {"HPAbs", "HP (% 미적용)"},
}};

// Several words may lead to one stat, as 민첩성 and 민첩 both give DEX. Where one alias contains
// another, the longer one stands first, which matters to a reader that takes the first partial
// match.
constexpr std::array<Row<std::string_view>, 7> kStatAliases = {{
    {"힘", "STR"},
    {"민첩성", "DEX"},
    {"민첩", "DEX"},
    {"지력", "INT"},
    {"지능", "INT"},
    {"행운", "LUK"},
    {"운", "LUK"},
}};

// ---- jobs: one text per main stat, in the order of STATS, jobs separated by single blanks

constexpr std::array<std::string_view, 4> kMainStatJobTexts = {
    "히어로 팔라딘 다크나이트 바이퍼 캐논마스터 소울마스터 스트라이커 미하일 아란 은월 데몬슬레이어 블래스터 카이저 "
    "제로 아크 아델 렌",
    "보우마스터 신궁 패스파인더 캡틴 윈드브레이커 메르세데스 와일드헌터 메카닉 엔젤릭버스터 카인",
    "아크메이지(불,독) 아크메이지(썬,콜) 비숍 플레임위자드 에반 루미너스 배틀메이지 키네시스 일리움 라라 레테",
    "나이트로드 섀도어 듀얼블레이더 나이트워커 팬텀 카데나 칼리 호영",
};

// The row array needs its size as a constant before it can be filled, so the jobs are counted in a
// separate pass: the blanks of each text plus one. The LUK text has 7 blanks and therefore 8 jobs.
consteval std::size_t count_jobs()
{
    std::size_t n = 0;
    for (std::string_view text : kMainStatJobTexts)
        n += static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
    return n;
}

// Splits the texts into one row per job, keeping their order. It runs only at compile time, where
// reaching a throw is not a constant expression, so a malformed list stops the build instead of
// raising at run time.
consteval std::array<Row<std::string_view>, count_jobs()> build_job_main_stats()
{
    std::array<Row<std::string_view>, count_jobs()> rows{};
    std::size_t n = 0;
    for (std::size_t s = 0; s < kStats.size(); ++s) {
        // The index s pairs a text with its stat, so the texts must stay in the order of kStats.
        std::string_view text = kMainStatJobTexts[s];
        while (true) {
            const std::size_t blank = text.find(' ');
            // On the last job blank is npos, and substr(0, npos) takes the whole remainder, so the
            // final word needs no case of its own.
            const std::string_view job = text.substr(0, blank);
            // Besides a doubled blank, a leading or trailing blank in a text also ends up here as
            // an empty job.
            if (job.empty())
                throw "a job text holds two blanks in a row";
            // Only the n rows already filled are compared. They include those of earlier stats, so
            // a job cannot appear under two main stats either.
            for (std::size_t i = 0; i < n; ++i)
                if (rows[i].key == job)
                    throw "a job is listed twice";
            rows[n++] = {job, kStats[s]};
            // The exit must come before the prefix is removed: npos + 1 wraps to 0, which would
            // leave the text as it was and present the same job again.
            if (blank == std::string_view::npos)
                break;
            text.remove_prefix(blank + 1);
        }
    }
    return rows;
}

// 제논 and 데몬어벤져 have no row, because neither stands in a main stat text; code that needs a main
// stat for them cannot get it from this table.
constexpr auto kJobMainStats = build_job_main_stats();
// The total is 17 + 10 + 11 + 8. A blank lost where the first text's two literals join would merge
// 카이저 and 제로 into one job, and the count of 45 would fail here. Adding or removing a job means
// changing this number too.
static_assert(kJobMainStats.size() == 46);

constexpr std::array<std::string_view, 3> kXenonStats = {"STR", "DEX", "LUK"};
// All three jobs stand in the LUK text above and must keep the same spelling there.
constexpr std::array<std::string_view, 3> kTwoSubstatJobs = {"듀얼블레이더", "섀도어", "카데나"};

// ---- ammunition

constexpr std::array<Row<Ammunition>, 6> kAmmunition = {{
    {"보우마스터", {"티타늄 화살", 9}},
    {"신궁", {"티타늄 화살", 9}},
    {"윈드브레이커", {"티타늄 화살", 9}},
    {"나이트로드", {"플레임 표창", 29}},
    {"나이트워커", {"플레임 표창", 29}},
    {"캡틴", {"자이언트 불릿", 22}},
}};

// Takes the names from kAmmunition so that they are written once, and leaves one more slot for a
// job that has a name but no row in that table.
consteval std::array<Row<std::string_view>, kAmmunition.size() + 1> build_ammunition_names()
{
    std::array<Row<std::string_view>, kAmmunition.size() + 1> rows{};
    for (std::size_t i = 0; i < kAmmunition.size(); ++i)
        rows[i] = {kAmmunition[i].key, kAmmunition[i].value.name};
    // With six ammunition rows this is index 6, the last of seven slots.
    rows[kAmmunition.size()] = {"와일드헌터", "석궁 화살"};
    return rows;
}

constexpr auto kAmmunitionNames = build_ammunition_names();

// Each list runs from its largest value down to 0. For the jobs in kAmmunition the first entry
// equals the number stored there, such as 29 for 나이트로드, so the two tables need to change together.
constexpr std::array<int, 3> kArrowChoices = {9, 5, 0};
constexpr std::array<int, 3> kCrossbowChoices = {9, 7, 0};
constexpr std::array<int, 3> kStarChoices = {29, 27, 0};
constexpr std::array<int, 3> kBulletChoices = {22, 20, 0};

// The rows hold spans and not copies, so the arrays they point at need static storage; jobs with
// equal choices share one array.
constexpr std::array<Row<std::span<const int>>, 7> kAmmunitionOptions = {{
    {"보우마스터", kArrowChoices},
    {"신궁", kArrowChoices},
    {"윈드브레이커", kArrowChoices},
    {"와일드헌터", kCrossbowChoices},
    {"나이트로드", kStarChoices},
    {"나이트워커", kStarChoices},
    {"캡틴", kBulletChoices},
}};

// ---- moments

// An ISO 8601 moment of the fixed form "YYYY-MM-DDTHH:MM:SS+HH:MM"; a malformed text fails the build.
consteval Moment moment(std::string_view iso)
{
    // The length test comes first because the fixed positions read after it are in range only for
    // a text of 25 characters.
    if (iso.size() != 25 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' || iso[13] != ':' || iso[16] != ':' ||
        (iso[19] != '+' && iso[19] != '-') || iso[22] != ':')
        throw "not a moment text";
    // Reads exactly width digits from pos, leading zeros included: "09" gives 0 * 10 + 0, then 0 *
    // 10 + 9 = 9. A sign or blank inside a number field is refused.
    const auto number = [iso](std::size_t pos, std::size_t width) {
        int value = 0;
        for (std::size_t i = pos; i < pos + width; ++i) {
            if (iso[i] < '0' || iso[i] > '9')
                throw "not a digit";
            value = value * 10 + (iso[i] - '0');
        }
        return value;
    };
    using namespace std::chrono;
    const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                              day{static_cast<unsigned>(number(8, 2))}};
    // The digits alone do not make a calendar day: 2026-02-30 passes the checks above and is
    // stopped here.
    if (!date.ok())
        throw "not a date";
    // This is the size of the offset only; its sign is applied in the return below.
    const seconds offset = hours{number(20, 2)} + minutes{number(23, 2)};
    const auto local = sys_days{date} + hours{number(11, 2)} + minutes{number(14, 2)} + seconds{number(17, 2)};
    // Local time runs ahead of UTC for a "+" offset, so the offset is subtracted:
    // 2026-11-19T00:00:00+09:00 becomes 2026-11-18 15:00 UTC.
    return Moment{iso[19] == '+' ? local - offset : local + offset};
}

constexpr std::array<std::string_view, 1> kDescriptionCritItems = {"어드벤처 딥다크 크리티컬 링"};

constexpr std::array<Row<int>, 2> kFixedItemCrit = {{
    {"용연도", 10},
    {"드래고닉 용연도", 10},
}};

constexpr std::array<std::string_view, 2> kActiveCombatEventSkills = {"환영의 마법", "메이플 스위츠"};

constexpr std::array<Row<Window>, 2> kHistoricalCombatEventWindows = {{
    {"윈터 파워업", {moment("2026-11-19T00:00:00+09:00"), moment("2026-12-31T00:00:00+09:00")}},
    {"훈련 일지", {moment("2026-06-18T00:00:00+09:00"), moment("2026-09-24T00:00:00+09:00")}},
}};

// The values stay ISO text and are not Moment values, so an edit here does not pass through the
// format checks of moment().
constexpr std::array<Row<std::string_view>, 2> kEndedCombatEventSkills = {{
    {"훈련 일지", "2026-09-23T23:59:59+09:00"},
    {"메이플 아지트 특별 메뉴", "2025-11-26T23:59:59+09:00"},
}};

// ---- endpoints

constexpr std::array<std::string_view, 15> kEndpoints = {
    "character/basic",
    "character/stat",
    "character/item-equipment",
    "character/hyper-stat",
    "character/ability",
    "user/union-raider",
    "character/symbol-equipment",
    "character/set-effect",
    "character/hexamatrix-stat",
    "character/other-stat",
    "character/cashitem-equipment",
    "character/pet-equipment",
    "user/union-artifact",
    "user/union-champion",
    "character/skill:0",
};

// Kept out of kEndpoints, and so without a source name; it joins the list only in
// build_live_endpoints().
constexpr std::string_view kAndroidEndpoint = "character/android-equipment";

// Paired with kEndpoints by position alone: index 5 here names "user/union-raider". An endpoint
// inserted or moved there needs the same change at the same index here.
constexpr std::array<std::string_view, 15> kSourceNameList = {
    "캐릭터 기본 정보",
    "현재 전투력·AP",
    "장비",
    "하이퍼 스탯",
    "어빌리티",
    "유니온 배치·대원 효과",
    "심볼",
    "적용 세트 효과",
    "HEXA 스탯",
    "구독·기타 효과",
    "캐시 장비",
    "펫 장비",
    "유니온 아티팩트",
    "유니온 챔피언",
    "축복·펫·이벤트 스킬",
};

// The regular endpoints keep their indices, and the android endpoint takes the one extra slot at
// the end.
consteval std::array<std::string_view, kEndpoints.size() + 1> build_live_endpoints()
{
    std::array<std::string_view, kEndpoints.size() + 1> keys{};
    std::copy(kEndpoints.begin(), kEndpoints.end(), keys.begin());
    keys.back() = kAndroidEndpoint;
    return keys;
}

consteval std::array<Row<std::string_view>, kEndpoints.size()> build_source_names()
{
    std::array<Row<std::string_view>, kEndpoints.size()> rows{};
    for (std::size_t i = 0; i < kEndpoints.size(); ++i)
        rows[i] = {kEndpoints[i], kSourceNameList[i]};
    return rows;
}

constexpr auto kLiveEndpoints = build_live_endpoints();
constexpr auto kSourceNames = build_source_names();

} // namespace

// Since these objects are initialised before any dynamic initialisation runs, a static initialiser
// in another source file may read them without depending on link order.
constinit const Names STATS{kStats};
constinit const Names FIELDS{kFields};
constinit const Table<std::string_view> STAT_LABELS{kStatLabels};
constinit const Table<std::string_view> STAT_ALIASES{kStatAliases};
constinit const Table<std::string_view> JOB_MAIN_STATS{kJobMainStats};
constinit const Names XENON_STATS{kXenonStats};
constinit const Names TWO_SUBSTAT_JOBS{kTwoSubstatJobs};

constinit const Table<Ammunition> AMMUNITION{kAmmunition};
constinit const Table<std::string_view> AMMUNITION_NAMES{kAmmunitionNames};
constinit const Table<std::span<const int>> AMMUNITION_OPTIONS{kAmmunitionOptions};

// This and the next constant hold the same instant, 2026-09-16 15:00 UTC, but either can be moved
// without touching the other.
constinit const Moment XENON_PATCH = moment("2026-09-17T00:00:00+09:00");
constinit const Moment ANGELIC_CASH_PATCH = moment("2026-09-17T00:00:00+09:00");
// Unlike the other moments here this one begins at noon Korean time, which is 03:00 UTC on the
// same day.
constinit const Moment CHALLENGER_SET_START = moment("2026-06-18T12:00:00+09:00");
constinit const Moment CHALLENGER_SET_END = moment("2026-11-19T00:00:00+09:00");
constinit const Names DESCRIPTION_CRIT_ITEMS{kDescriptionCritItems};
constinit const Table<int> FIXED_ITEM_CRIT{kFixedItemCrit};
constinit const Names ACTIVE_COMBAT_EVENT_SKILLS{kActiveCombatEventSkills};
constinit const Table<Window> HISTORICAL_COMBAT_EVENT_WINDOWS{kHistoricalCombatEventWindows};
constinit const Table<std::string_view> ENDED_COMBAT_EVENT_SKILLS{kEndedCombatEventSkills};

constinit const Names ENDPOINTS{kEndpoints};
constinit const std::string_view ANDROID_ENDPOINT = kAndroidEndpoint;
constinit const Names LIVE_ENDPOINTS{kLiveEndpoints};
constinit const Table<std::string_view> SOURCE_NAMES{kSourceNames};

namespace {

// Each names the publication as the rule that cites it describes it: publisher or community post,
// date where one is known, subject.
constexpr std::array<ReferenceSource, 10> kReferenceSources = {{
    {Reference::AngelicCashSlots, "넥슨 메이플스토리 공지 · 2026-09-17 엔젤릭버스터 캐시 능력치 적용 슬롯 변경"},
    {Reference::ChallengerSet, "넥슨 메이플스토리 이벤트 안내 · 2026 아이템 버닝 PLUS 도전자의 장비 세트"},
    {Reference::FixedItemCrit, "커뮤니티 게시글 · 용연도·드래고닉 용연도 크리티컬 데미지 10% 동일 아이템 검증 표본"},
    {Reference::MechanicalHeart, "넥슨 메이플스토리 업데이트 공지 · 안드로이드 미장착 시 기계 심장 적용 규칙"},
    {Reference::ZeroAstraSecondary, "넥슨 메이플스토리 업데이트 공지 · 아스트라 아워글라스 착용 시 보조무기 옵션 대체"},
    {Reference::ZeroAstraBaseBoss,
     "넥슨 메이플스토리 업데이트 공지 · 2026-06-18 아스트라 아워글라스 기본 보스 데미지 전투력 제외"},
    {Reference::XenonLegacyTrial, "커뮤니티 게시글 · 제논 구형 심볼 임시 계수 2.975 시험 (동일 7개 표본)"},
    {Reference::XenonRule, "넥슨 메이플스토리 업데이트 공지 · 제논 전투력 적용 규칙"},
    {Reference::SpecialJobPatch, "넥슨 메이플스토리 업데이트 공지 · 2026-09-17 제논·데몬어벤져 변경"},
    {Reference::ConversionTable, "커뮤니티 게시글 · 데몬어벤져 컨버전 스타포스 HP 표"},
}};

// reference_source() indexes by the enumerator.
static_assert([] {
    // The row for the enumerator with value 3 must stand at index 3. Reordering the rows or the
    // enumeration alone fails the build, where it would otherwise give callers another rule's
    // text.
    for (std::size_t i = 0; i < kReferenceSources.size(); ++i)
        if (static_cast<std::size_t>(kReferenceSources[i].reference) != i)
            return false;
    return true;
}());

} // namespace

constinit const std::array<ReferenceSource, 10> REFERENCE_SOURCES = kReferenceSources;
// The indices 0, 1 and 2 in these three constants follow the enumerator order checked above, so a
// new enumerator placed before them shifts the indices needed here.
constinit const std::string_view ANGELIC_CASH_SOURCE = kReferenceSources[0].text;
constinit const std::string_view CHALLENGER_SET_SOURCE = kReferenceSources[1].text;
constinit const std::string_view FIXED_ITEM_CRIT_SOURCE = kReferenceSources[2].text;

std::string_view reference_source(Reference reference)
{
    // at() throws std::out_of_range for a value cast from outside the enumeration; a negative one
    // becomes a huge index and is refused the same way.
    return kReferenceSources.at(static_cast<std::size_t>(reference)).text;
}

} // namespace kelvarn::core::combat_power
