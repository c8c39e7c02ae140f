/*
 * Builds the limit controls, puts them behind a header button in a popup, and reads them back into
 * JSON. ranking_header creates the popup and either fills it through add_ranking_settings or
 * places the page's own single limit widget there. A click on the button runs open_popup, which
 * takes its place from popup_position. The pointers left in RankingLimits are the only link
 * between building, reading and resetting, so the controls must be built before ranking_config or
 * reset_ranking_settings runs.
 */
#include "kelvarn/ui/ranking_settings.h"

#include <algorithm>

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kelvarn::ui::ranking_settings {
namespace {

const char* const POPUP_QSS = "QDialog#rankingPopup{background:#0b1c31;border:1px solid #31577e;border-radius:8px;} "
                              "QLabel,QCheckBox{color:#d8e9ff;background:transparent;}";

// The range is set before the value because a new QSpinBox covers 0 to 99 and would cut 300 down
// to 99. The box has no parent until a layout takes it.
QSpinBox* page_spin(int minimum, int maximum, int value)
{
    auto* spin = new QSpinBox;
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSuffix(QStringLiteral(" 페이지"));
    spin->setMinimumWidth(0);
    return spin;
}

void open_popup(QDialog* popup, QPushButton* button)
{
    // The size must be final here, since popup_position uses it to keep the popup inside the
    // screen.
    popup->adjustSize();
    const QPoint top_left = button->mapToGlobal(QPoint(0, 0));
    QScreen* screen = button->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // availableGeometry leaves out the space taken by task bars and docks. With no screen at all,
    // the same 4 pixel gap is used without any bounds.
    if (screen != nullptr)
        popup->move(popup_position(top_left, button->height(), popup->size(), screen->availableGeometry()));
    else
        popup->move(top_left + QPoint(0, button->height() + 4));
    popup->show();
}

} // namespace

void add_ranking_settings(QWidget* /*owner*/, RankingLimits& limits, QBoxLayout* layout)
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 3, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);

    limits.rank_limit = page_spin(1, 5000, 300);
    limits.rank_auto_expand = new QCheckBox(QStringLiteral("한도 도달 시 자동 확대"));
    limits.rank_auto_expand->setChecked(true);
    // The lower bound matches the initial 300 of rank_limit, as the connection below has not run
    // yet. Later, raising the limit to 3500 lifts a ceiling of 3000 to 3500; lowering the limit
    // again frees the minimum but leaves the ceiling at 3500.
    limits.rank_ceiling = page_spin(300, 5000, 3000);

    // Connected only now, so the initial values above do not run them.
    QObject::connect(limits.rank_limit, &QSpinBox::valueChanged, limits.rank_ceiling, &QSpinBox::setMinimum);
    // The ceiling starts enabled, which agrees with the box ticked above.
    QObject::connect(limits.rank_auto_expand, &QCheckBox::toggled, limits.rank_ceiling, &QSpinBox::setEnabled);

    grid->addWidget(new QLabel(QStringLiteral("초기 수집 한도")), 0, 0);
    grid->addWidget(limits.rank_limit, 0, 1);
    grid->addWidget(limits.rank_auto_expand, 1, 0);
    grid->addWidget(limits.rank_ceiling, 1, 1);
    limits.rank_limit->setToolTip(
        QStringLiteral("월드 유형별 랭킹 수집 한도입니다. 자동 확대를 끄면 이 페이지에서 멈춥니다."));
    limits.rank_ceiling->setToolTip(QStringLiteral("자동 확대의 최대 페이지입니다. 최저 레벨 도달 또는 빈 페이지에서 "
                                                   "먼저 멈춥니다. 최대 한도 도달 시 수집 범위 경고를 표시합니다."));
    layout->addWidget(box);
}

// The ceiling is written even while the extension is off: a disabled spin box keeps its value, so
// readers must look at rank_auto_expand first.
Json ranking_config(QWidget* /*owner*/, const RankingLimits& limits)
{
    Json config = Json::object();
    config["max_pages"] = limits.rank_limit->value();
    config["rank_auto_expand"] = limits.rank_auto_expand->isChecked();
    config["rank_max_pages"] = limits.rank_ceiling->value();
    return config;
}

void reset_ranking_settings(QWidget* /*owner*/, RankingLimits& limits)
{
    limits.rank_limit->setValue(300);
    limits.rank_ceiling->setValue(3000);
    // Ticking the box also enables the ceiling again through the toggled connection.
    limits.rank_auto_expand->setChecked(true);
}

QWidget* ranking_header(QWidget* owner, RankingLimits& limits, QWidget* reset_button, QWidget* single_limit)
{
    auto* popup = new QDialog(owner, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("rankingPopup"));
    popup->setStyleSheet(QString::fromUtf8(POPUP_QSS));
    auto* body = new QVBoxLayout(popup);
    body->setContentsMargins(14, 12, 14, 12);
    if (single_limit == nullptr) {
        add_ranking_settings(owner, limits, body);
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("수집 한도")));
        row->addWidget(single_limit);
        body->addLayout(row);
    }

    auto* header = new QWidget;
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* button = new QPushButton(QStringLiteral("수집 한도"));
    button->setObjectName(QStringLiteral("ghostButton"));
    button->setAccessibleName(QStringLiteral("수집 한도 설정"));
    button->setToolTip(QStringLiteral("랭킹 조회 범위와 검색 시간을 조절합니다."));
    line->addWidget(button);
    if (reset_button != nullptr)
        line->addWidget(reset_button);

    // The popup is the context object, so the connection ends with it and the lambda cannot reach
    // a deleted popup.
    QObject::connect(button, &QPushButton::clicked, popup, [popup, button] {
        try {
            open_popup(popup, button);
        } catch (...) {
            // A slot: the popup just stays closed.
        }
    });
    limits.ranking_popup = popup;
    limits.ranking_button = button;
    return header;
}

QPoint popup_position(QPoint button_top_left, int button_height, QSize popup, const QRect& area)
{
    // For a button at (1900, 1000) of height 30, a popup of 300 x 150 and an area of 1920 x 1040
    // from (0, 0), the point is (1900, 1034). The right bound gives x = 1919 - 300 + 1 = 1620 and
    // the bottom bound y = 1039 - 150 + 1 = 890.
    const QPoint point = button_top_left + QPoint(0, button_height + 4);
    // QRect::right() and bottom() are the last column and row inside the area.
    const int x = std::min(std::max(point.x(), area.left()), area.right() - popup.width() + 1);
    // Only the bottom is bounded, so a popup taller than the area starts above its top.
    const int y = std::min(point.y(), area.bottom() - popup.height() + 1);
    return {x, y};
}

} // namespace kelvarn::ui::ranking_settings
