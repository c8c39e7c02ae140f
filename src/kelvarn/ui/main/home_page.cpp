#include "kelvarn/ui/main/home_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvarn::main {
namespace {

const char* const HOME_QSS = R"(
#homePlaceholder{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #0B1734,stop:1 #061225);}
#homeBrand{font-size:30px;font-weight:900;color:#F6F8FF;}
#homeNote{font-size:12px;color:#8FA8C9;}
#homeTool{background:#102842;color:#EAF3FF;border:1px solid #31577E;border-radius:9px;padding:10px 22px;font-size:14px;font-weight:800;}
#homeTool:hover{background:#173A60;border-color:#6696CA;}
#homeControl{background:transparent;color:#B9CBE4;border:none;font-size:15px;min-width:30px;min-height:26px;}
#homeControl:hover{background:#203454;border-radius:6px;}
)";

} // namespace

HomePlaceholder::HomePlaceholder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homePlaceholder"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromUtf8(HOME_QSS));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 7, 8, 18);
    auto* controls = new QHBoxLayout;
    controls->addStretch(1);
    struct Control
    {
        const char* action;
        const char* glyph;
        const char* tip;
    };
    const Control window_controls[] = {{"minimize", "–", "최소화"}, {"close", "×", "닫기"}};
    for (const Control& c : window_controls) {
        auto* button = new QPushButton(QString::fromUtf8(c.glyph));
        button->setObjectName(QStringLiteral("homeControl"));
        button->setToolTip(QString::fromUtf8(c.tip));
        const QString name = QString::fromLatin1(c.action);
        connect(button, &QPushButton::clicked, this, [this, name] { emit actionRequested(name); });
        controls->addWidget(button);
    }
    layout->addLayout(controls);
    layout->addStretch(1);

    auto* brand = new QLabel(QStringLiteral("켈반"));
    brand->setObjectName(QStringLiteral("homeBrand"));
    brand->setAlignment(Qt::AlignCenter);
    layout->addWidget(brand);
    auto* note = new QLabel(QStringLiteral("마을 화면은 준비 중입니다. 아래에서 도구를 여세요."));
    note->setObjectName(QStringLiteral("homeNote"));
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addSpacing(14);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(12);
    tools->addStretch(1);
    const std::pair<const char*, const char*> shortcuts[] = {
        {"open_equipment", "장비 검색"}, {"open_union", "유니온 검색"}, {"open_coordi", "코디 검색"}};
    for (const auto& [action, label] : shortcuts) {
        auto* button = new QPushButton(QString::fromUtf8(label));
        button->setObjectName(QStringLiteral("homeTool"));
        button->setCursor(Qt::PointingHandCursor);
        const QString name = QString::fromLatin1(action);
        connect(button, &QPushButton::clicked, this, [this, name] { emit actionRequested(name); });
        tools->addWidget(button);
    }
    tools->addStretch(1);
    layout->addLayout(tools);
    layout->addStretch(2);
}

void HomePlaceholder::refresh_theme()
{
    update();
}

HomePage* create_home_page()
{
    return new HomePage;
}

} // namespace kelvarn::main
