#pragma once
// The stored start-up screen ("ui/startup_view_v2" in the native settings of organisation "Kelvarn",
// application "Integrated"). One instance serves the whole process; GUI thread only.

#include <array>
#include <string_view>

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace kelvarn::shared::startup {

inline constexpr const char* STARTUP_KEY = "ui/startup_view_v2";
inline constexpr std::array<std::string_view, 4> VALID = {"home", "equipment", "union", "coordi"};

class SharedStartupStore : public QObject
{
    Q_OBJECT
public:
    // Opens the settings with explicit names, so it works before any application object exists.
    SharedStartupStore();

    // Always one key of VALID: absent, empty or unknown values read as "home", the old "finder" as
    // "equipment". Never writes.
    QString get_startup_view() const;
    // Stores a key of VALID (its text form, trimmed) at once and emits `changed`; throws InputError
    // "지원하지 않는 시작 화면입니다." for anything else, writing nothing.
    void set_startup_view(const QVariant& value);

    static bool is_valid(const QString& key);

    QSettings settings;

signals:
    void changed(const QString& key);
};

// The process-wide store, created on first use and kept until the process ends.
SharedStartupStore& STARTUP_STORE();

} // namespace kelvarn::shared::startup
