/*
 * Provides the texts and keys from which the home screen and the key guide are built. Their loops
 * walk the rows in order, so row order is display order. Texts are UTF-8 for the reader, while
 * keys and actions steer code and have to match the strings compared there. The array sizes are
 * fixed in the header: a surplus row does not compile, and a row too few leaves null pointers.
 */
#include "kelvarn/ui/home_module/home_module_tables.h"

namespace kelvarn::ui::home_module::tables {

const std::array<Choice, 2> SPEED_CHOICES = {{
    {"일반 모드 · 개발 단계 API 키 (초당 약 5회)", "normal"},
    {"고속 모드 · 높은 호출 한도 키 (프로그램 목표 최대 400회/초)", "fast"},
}};

const std::array<Choice, 4> STARTUP_CHOICES = {{
    {"Kelvarn 홈", "home"},
    {"장비 검색기", "equipment"},
    {"유니온챔피언 검색기", "union"},
    {"코디 검색기", "coordi"},
}};

// _build_key_guide lays out three columns, so another column needs a change there as well.
const std::array<std::array<const char*, 3>, 4> LIMITS = {{
    {"구분", "개발 단계", "서비스 단계(라이브)"},
    {"초당 최대", "5건", "500건"},
    {"하루 최대", "1,000건", "2,000만 건"},
    {"검색 속도", "일반 · 약 5건/초", "고속 · 최대 400건/초 목표"},
}};

// The worked figures rest on LIMITS and change with it: 500 / 5 is 100 times, 20,000,000 / 1,000
// is 20,000 times, and 1,000 calls of 20,000,000 are 0.005 %.
const std::array<Paragraph, 7> KEY_GUIDE_PARAGRAPHS = {{
    {"guideCopy", "서비스 단계의 한도는 개발 단계의 초당 100배, 하루 2만 배입니다. 검색 속도를 바꿔도 키의 호출 "
                  "한도는 변경되지 않습니다."},
    {"guideHead", "500명 조회 예시"},
    {"guideCopy", "저장된 정보 없이 닉네임으로 식별자와 기본 정보를 한 번씩 조회하면 500명 × 2건 = 1,000건입니다. "
                  "개발 단계 하루 한도의 100%, 서비스 단계의 0.005%입니다."},
    {"guideCopy", "랭킹·장비·유니온 조회와 재시도는 추가 호출에 해당합니다. 저장된 응답을 재사용하면 호출 수가 "
                  "줄어듭니다."},
    {"guideHead", "발급 조건과 사용량 확인"},
    {"guideCopy", "NEXON Open API에서 애플리케이션 등록 시 메이플스토리를 선택합니다. 서비스 단계에는 유효한 본인 "
                  "서비스 URL, 앱 설명과 API 활용 목적이 필요합니다. 준비 전에는 개발 단계로 시작하고 전환 시 새 "
                  "키를 발급받습니다."},
    {"guideCopy", "사용량은 넥슨의 내 애플리케이션 → 애플리케이션 상세에서 확인합니다. 키는 프로그램 설정에만 "
                  "입력하며 타인과 공유하지 않습니다."},
}};

const std::array<Section, 5> GUIDE_SECTIONS = {{
    {"시작하기", "설정에서 본인의 NEXON Open API 키를 등록하세요. 일반 API 키는 일반 모드를 권장해요."},
    {"장비 검색", "장비명이나 전투력 등 아는 조건을 하나 이상 입력하세요. 레벨·직업·월드는 후보 범위를 좁히는 데 "
                  "쓰여요."},
    {"유니온 검색", "챔피언 조합을 찾으려면 캐릭터 2~6명의 레벨과 직업을 입력하세요. 최고 레벨을 기준으로 후보를 "
                    "찾아요."},
    {"코디 검색", "아이템·헤어·성형·피부 이름을 쉼표로 구분하세요. 한 구성 안에서 모든 조건이 맞아야 해요."},
    {"도구 전환과 도움말", "상단에서 장비·유니온·코디를 전환하고, 왼쪽 로고를 눌러 홈으로 돌아오세요. 각 도구의 "
                           "도움말에서 입력 예시와 문제 해결 방법을 볼 수 있어요."},
}};

// Names no person: the program and where its data comes from.
const char* const GUIDE_CREDITS = "<b>프로그램 정보</b><br>Kelvarn은 NEXON Open API가 제공하는 공개 데이터로 "
                                  "동작하는 비공식 도우미 프로그램입니다. 게임 데이터의 권리는 NEXON Korea에 "
                                  "있습니다.";

// The action string is emitted unchanged and also picks the glyph in SceneControl.
const std::array<Control, 4> SCENE_CONTROLS = {{
    {"theme", "낮과 밤 전환"},
    {"minimize", "최소화"},
    {"maximize", "최대화 또는 복원"},
    {"close", "닫기"},
}};

const std::array<Card, 3> CARDS = {{
    {"equipment", "장비 검색", "스타포스 · 잠재능력"},
    {"union", "유니온 검색", "챔피언 직업 · 레벨"},
    {"coordi", "코디 검색", "아이템 · 헤어 · 성형"},
}};

// HomeWidget compares against "website" to decide whether that link is shown.
const std::array<Link, 3> FOOTER_LINKS = {{
    {"설정", "settings"},
    {"이용 안내", "guide"},
    {"홈페이지", "website"},
}};

} // namespace kelvarn::ui::home_module::tables
