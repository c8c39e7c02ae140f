/*
 * Builds the home screen from the module's tables and turns its clicks into action names for
 * whoever listens to actionRequested. The constructor stacks scene, dock and footer and keeps
 * pointers to the parts that change later. Colours arrive separately through refresh_theme, which
 * fills the sheet template for the current scene, and the key chip is read anew at construction
 * and on each show. Mouse handlers let the scene area stand in for a title bar, sharing the drag
 * offset between press, move and release.
 */
#include "kelvarn/ui/home_module/home_widget.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/home_module/home_module_tables.h"
#include "kelvarn/ui/home_module/scene_control.h"
#include "kelvarn/ui/home_module/tool_cards.h"
#include "kelvarn/ui/home_module/village_scene.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/version.h"

namespace kelvarn::ui::home_module {
namespace {

// The family the theme's loader sets when no display typeface file loaded.
const QString FALLBACK_FAMILY = QStringLiteral("Malgun Gothic");

// `day` has to describe the same scene as town::colors(), since the chip colours chosen by it are
// mixed with the palette's.
QString palette_sheet(bool day)
{
    const town::Palette& palette = town::colors();
    QString sheet = QString::fromUtf8(tables::HOME_QSS_TEMPLATE);
    for (std::string_view key : town::PALETTE_KEYS)
        sheet.replace(QLatin1Char('{') + QLatin1String(key.data(), qsizetype(key.size())) + QLatin1Char('}'),
                      palette.value(key));
    sheet.replace(QLatin1String("{status}"), day ? QStringLiteral("#1c445b") : QStringLiteral("#f3f7ff"));
    sheet.replace(QLatin1String("{chip}"),
                  day ? QStringLiteral("rgba(255,255,255,155)") : QStringLiteral("rgba(10,21,52,132)"));
    return sheet;
}

// The 8 pixel circle sits 1 pixel inside the pixmap, which leaves room for its smoothed edge.
QPixmap dot(bool registered)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(registered ? QStringLiteral("#27bc8a") : QStringLiteral("#f59735")));
    p.drawEllipse(QRectF(1, 1, 8, 8));
    // The painter has to let go of the pixmap before it is returned.
    p.end();
    return pixmap;
}

} // namespace

QString edition_label(std::string_view display_version)
{
    if (display_version.find("PUBLIC") != std::string_view::npos)
        return QStringLiteral("공개판");
    if (display_version.find("PERSONAL") != std::string_view::npos)
        return QStringLiteral("개인용");
    return QStringLiteral("개발판");
}

QString font_notice(const QString& real_family, bool publisher_typeface)
{
    QString notice = QStringLiteral("글꼴 ") + real_family;
    if (publisher_typeface)
        notice += QStringLiteral(" · 서체 저작권 NEXON Korea");
    return notice;
}

QString font_notice()
{
    const QString family = town::text_font();
    // The family that supplies the Hangul glyphs, after substitution and fallback.
    const QRawFont raw = QRawFont::fromFont(QFont(family), QFontDatabase::Korean);
    // Without a raw font for Hangul, QFontInfo still names the family that Qt matched.
    const QString real = raw.isValid() ? raw.familyName() : QFontInfo(QFont(family)).family();
    // The credit depends on the requested family, not on `real`: anything other than
    // FALLBACK_FAMILY counts as the publisher's typeface.
    return font_notice(real, family != FALLBACK_FAMILY);
}

QString version_line(std::string_view app_version, std::string_view display_version, const QString& notice)
{
    return QStringLiteral("v") + py::qs(app_version) + QLatin1Char(' ') + edition_label(display_version) +
           QStringLiteral("     ·     ") + notice;
}

// Sets no style sheet; the colours and the tool tip naming the next scene come with refresh_theme.
// Widgets are created without a parent and get one when their layout takes them in.
HomeWidget::HomeWidget(QWidget* parent) : QWidget(parent)
{
    setProperty("villageCustom", true);
    setAccessibleName(QStringLiteral("켈반 홈"));
    // A QWidget subclass does not paint a style sheet background without this attribute, and
    // #townHome has one.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("townHome"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    hero = new Village;
    // Only the scene stretches: the dock takes 94 pixels and the footer 40, so a height of 600
    // leaves it 466.
    root->addWidget(hero, 1);

    // A layout set on the scene makes the chip and controls its children, so they are drawn over
    // it.
    auto* overlay = new QVBoxLayout(hero);
    overlay->setContentsMargins(12, 7, 8, 0);
    auto* header = new QHBoxLayout;
    header->setSpacing(2);
    api = button(QString(), QStringLiteral("settings"), QStringLiteral("apiState"));
    header->addWidget(api);
    header->addStretch();
    for (const tables::Control& c : tables::SCENE_CONTROLS) {
        const QString action = QString::fromLatin1(c.action);
        auto* control = new SceneControl(action, QString::fromUtf8(c.label));
        connect(control, &QPushButton::clicked, this, [this, action] { emit actionRequested(action); });
        header->addWidget(control);
        // switch_ is set only here and refresh_theme dereferences it, so SCENE_CONTROLS has to
        // keep its "theme" row.
        if (action == QLatin1String("theme")) {
            switch_ = control;
            header->addSpacing(6);
        }
    }
    overlay->addLayout(header);
    overlay->addStretch();

    dock = new QFrame;
    dock->setObjectName(QStringLiteral("dock"));
    dock->setFixedHeight(94);
    auto* row = new QHBoxLayout(dock);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    for (const tables::Card& c : tables::CARDS) {
        // A divider goes before each card except the first, so three cards get two.
        if (!shortcuts.empty()) {
            auto* rule = new QFrame;
            rule->setObjectName(QStringLiteral("rule"));
            rule->setFixedSize(1, 42);
            row->addWidget(rule, 0, Qt::AlignVCenter);
        }
        const QString key = QString::fromLatin1(c.key);
        auto* card = new SearchShortcut(key, QString::fromUtf8(c.title), QString::fromUtf8(c.hint));
        // The key "union" gives the action "open_union".
        const QString action = QStringLiteral("open_") + key;
        connect(card, &QPushButton::clicked, this, [this, action] { emit actionRequested(action); });
        shortcuts.emplace_back(key, card);
        row->addWidget(card, 1);
    }
    root->addWidget(dock);

    auto* foot = new QFrame;
    foot->setObjectName(QStringLiteral("foot"));
    foot->setFixedHeight(40);
    auto* links = new QHBoxLayout(foot);
    links->setContentsMargins(20, 0, 10, 0);
    links->setSpacing(2);
    version = new QLabel(version_line(version::APP_VERSION, version::DISPLAY_VERSION, font_notice()));
    links->addWidget(version);
    links->addStretch();
    for (const tables::Link& l : tables::FOOTER_LINKS) {
        QPushButton* link = button(QString::fromUtf8(l.text), QString::fromLatin1(l.action), QStringLiteral("extra"));
        // No product site configured: a link that could only fail stays out of sight.
        if (l.action == std::string_view("website") && std::string_view(kelvarn::main::OFFICIAL_SITE).empty())
            link->hide();
        links->addWidget(link);
    }
    root->addWidget(foot);
    refresh_api_status();
}

QPushButton* HomeWidget::button(const QString& text, const QString& action, const QString& name)
{
    auto* b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setObjectName(name);
    // The lambda holds its own copy of the action because it outlives this call.
    connect(b, &QPushButton::clicked, this, [this, action] { emit actionRequested(action); });
    return b;
}

// Call it after the scene has changed, since it reads the day state and the palette at that
// moment, and only once the constructor has set the pointers used here.
void HomeWidget::refresh_theme()
{
    const bool day = town::is_day();
    // The label names the scene a click leads to, not the one showing.
    const QString label = day ? QStringLiteral("밤으로 전환") : QStringLiteral("낮으로 전환");
    switch_->setToolTip(label);
    switch_->setAccessibleName(label);
    setStyleSheet(palette_sheet(day));
    hero->update();
    // SceneControl picks its colours while painting, so a new sheet alone does not decide its
    // look.
    switch_->update();
    for (const auto& entry : shortcuts)
        entry.second->update();
}

void HomeWidget::refresh_api_status()
{
    // Only an empty key counts as unregistered; whether the key works is not tested here.
    const bool registered = !dev_config::get_nexon_api_key().empty();
    api->setText(registered ? QStringLiteral("API 키 등록됨") : QStringLiteral("API 키 등록"));
    api->setToolTip(QStringLiteral("API 키 설정 열기"));
    api->setIcon(QIcon(dot(registered)));
    api->setIconSize(QSize(10, 10));
}

void HomeWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Picks up a key changed while the screen was hidden; a change made while it stays visible
    // needs a direct call.
    refresh_api_status();
}

// Starts a drag only on the scene. With the pointer at (500, 300) and the frame corner at (400,
// 250) the offset is (100, 50); a move to (520, 310) then puts the corner at (420, 260), so the
// window keeps its place under the pointer.
void HomeWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hero->geometry().contains(event->position().toPoint()))
        _drag_pos = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void HomeWidget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* top = window();
    // The offset is empty when the press began outside the scene, and the button test stops a drag
    // whose release never arrived. A maximized window stays put.
    if (_drag_pos && (event->buttons() & Qt::LeftButton) && !top->isMaximized())
        top->move(event->globalPosition().toPoint() - *_drag_pos);
}

void HomeWidget::mouseReleaseEvent(QMouseEvent*)
{
    _drag_pos.reset();
}

// Does not call the base handler, which would forward to mousePressEvent and start a drag while
// the window changes size.
void HomeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hero->geometry().contains(event->position().toPoint()))
        emit actionRequested(QStringLiteral("maximize"));
}

} // namespace kelvarn::ui::home_module
