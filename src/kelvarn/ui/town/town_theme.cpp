// The theme controller: the stored scene, toning of shown widgets, and scene switches.
#include "kelvarn/ui/town/town.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include "kelvarn/paths.h"
#include "kelvarn/ui/focus_rules.h"

namespace kelvarn::ui::town {
namespace {

constexpr const char* SOURCE_PROPERTY = "_town_source";
constexpr const char* APPLIED_PROPERTY = "_town_applied";
constexpr const char* SCENE_PROPERTY = "_town_day"; // the scene APPLIED_PROPERTY was toned for
constexpr const char* CUSTOM_PROPERTY = "villageCustom";
constexpr const char* SURFACE_PROPERTY = "villageSurface";

QString appearance_file()
{
    return QString::fromStdString((paths::USER_DATA_DIR() / "appearance.ini").string());
}

// Clears the guard on every way out.
class BusyScope
{
public:
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
};

QPalette scene_palette(const Palette& p)
{
    QPalette pal = QApplication::palette();
    const std::pair<QPalette::ColorRole, std::string_view> roles[] = {
        {QPalette::Window, "base"},           {QPalette::Base, "field"},
        {QPalette::Button, "panel"},          {QPalette::Text, "ink"},
        {QPalette::WindowText, "ink"},        {QPalette::ButtonText, "ink"},
        {QPalette::PlaceholderText, "muted"}, {QPalette::AlternateBase, "soft"},
        {QPalette::Highlight, "selected"},    {QPalette::HighlightedText, "ink"},
    };
    for (const auto& [role, key] : roles)
        pal.setColor(role, p.color(key));
    return pal;
}

// What Theme::apply_widget does; it needs no controller.
void tone_widget(QWidget* w)
{
    const QString raw = w->styleSheet();
    if (raw.isEmpty() || w->property(CUSTOM_PROPERTY).toBool())
        return;
    const bool day = is_day();
    const QVariant applied = w->property(APPLIED_PROPERTY);
    if (applied.isValid() && applied.toString() == raw) {
        // Every show comes here: a sheet already toned for this scene costs no toning and no re-polish.
        if (w->property(SCENE_PROPERTY).toBool() == day)
            return;
    } else {
        w->setProperty(SOURCE_PROPERTY, raw);
    }
    const QString toned = stylesheet(w->property(SOURCE_PROPERTY).toString(), day);
    w->setProperty(APPLIED_PROPERTY, toned);
    w->setProperty(SCENE_PROPERTY, day);
    if (toned != raw) {
        // Qt 6.4 keeps the rules of a not yet polished widget's earlier sheet when the sheet is replaced;
        // clearing it first makes the toned sheet the one its first show uses.
        if (!w->testAttribute(Qt::WA_WState_Polished))
            w->setStyleSheet(QString());
        w->setStyleSheet(toned);
    }
}

} // namespace

void set_toned_sheet(QWidget* w, const QString& source)
{
    if (!QCoreApplication::instance() || !QCoreApplication::instance()->property(DAY_PROPERTY).isValid()) {
        w->setStyleSheet(source); // no scene yet: the theme controller tones it when it comes
        return;
    }
    const bool day = is_day();
    const QString toned = stylesheet(source, day);
    // What apply_widget records, so that its pass at the first show finds the sheet done.
    w->setProperty(SOURCE_PROPERTY, source);
    w->setProperty(APPLIED_PROPERTY, toned);
    w->setProperty(SCENE_PROPERTY, day);
    // Qt 6.4 keeps the rules of a not yet polished widget's earlier sheet when the sheet is replaced.
    if (!w->styleSheet().isEmpty() && !w->testAttribute(Qt::WA_WState_Polished))
        w->setStyleSheet(QString());
    w->setStyleSheet(toned);
}

Theme::Theme(QWidget* window)
    : QObject(window), window_(window), store_(appearance_file(), QSettings::IniFormat),
      app_(qobject_cast<QApplication*>(QCoreApplication::instance()))
{
    load_font();
    if (app_ != nullptr)
        app_->setProperty(DAY_PROPERTY, store_.value(QStringLiteral("scene"), QStringLiteral("night")).toString() ==
                                            QLatin1String("day"));
    busy_ = false;
    if (app_ != nullptr)
        app_->installEventFilter(this);
    install_focus_cues();
    focus_rules::install_focus_rules();
}

void Theme::apply_widget(QWidget* w)
{
    tone_widget(w);
}

void tone_tree(QWidget* root)
{
    if (!QCoreApplication::instance() || !QCoreApplication::instance()->property(DAY_PROPERTY).isValid())
        return;
    tone_widget(root);
    for (QWidget* w : root->findChildren<QWidget*>())
        tone_widget(w);
}

bool Theme::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !busy_ && watched->isWidgetType()) {
        try {
            BusyScope scope(busy_);
            apply_widget(static_cast<QWidget*>(watched));
        } catch (...) {
            // An event filter must not throw; the next Show tones again.
        }
    }
    return false;
}

void Theme::apply()
{
    try {
        BusyScope scope(busy_);
        apply_unguarded();
    } catch (...) {
        // Reached from slots and start-up; the scene stays stored and the next apply retries.
    }
}

void Theme::apply_unguarded()
{
    const Palette& p = colors();
    const QPalette pal = scene_palette(p);
    QApplication::setPalette(pal);
    if (window_ == nullptr)
        return;
    apply_widget(window_);
    const QList<QWidget*> descendants = window_->findChildren<QWidget*>();
    for (QWidget* w : descendants) {
        apply_widget(w);
        if (w->property(SURFACE_PROPERTY).toBool())
            w->setPalette(pal);
    }
    auto* host = dynamic_cast<ThemeHost*>(window_);
    if (host == nullptr)
        return;
    if (QAbstractButton* button = host->theme_button()) {
        const QString caption = is_day() ? QStringLiteral("밤으로 전환") : QStringLiteral("낮으로 전환");
        button->setToolTip(caption);
        button->setAccessibleName(caption);
        button->update();
    }
    host->refresh_home_theme();
}

void Theme::toggle()
{
    try {
        const bool day = !is_day();
        if (app_ != nullptr)
            app_->setProperty(DAY_PROPERTY, day);
        store_.setValue(QStringLiteral("scene"), day ? QStringLiteral("day") : QStringLiteral("night"));
        store_.sync();
    } catch (...) {
        // A slot: nothing may escape.
    }
    apply();
}

} // namespace kelvarn::ui::town
