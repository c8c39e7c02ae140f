#include "kelvarn/shared/startup.h"

#include <string>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"

namespace kelvarn::shared::startup {
namespace {

QString stripped(const QString& text)
{
    return py::qs(py::strip(py::u8(text)));
}

} // namespace

SharedStartupStore::SharedStartupStore()
    : QObject(nullptr), settings(QStringLiteral("Kelvarn"), QStringLiteral("Integrated"))
{
}

bool SharedStartupStore::is_valid(const QString& key)
{
    const std::string text = py::u8(key);
    for (std::string_view valid : VALID)
        if (text == valid)
            return true;
    return false;
}

QString SharedStartupStore::get_startup_view() const
{
    const QVariant raw = settings.value(QLatin1String(STARTUP_KEY), QStringLiteral("home"));
    QString text = raw.toString();
    if (text.isEmpty())
        text = QStringLiteral("home");
    text = stripped(text);
    if (text == QLatin1String("finder"))
        text = QStringLiteral("equipment");
    return is_valid(text) ? text : QStringLiteral("home");
}

void SharedStartupStore::set_startup_view(const QVariant& value)
{
    const QString text = stripped(value.isValid() ? value.toString() : QString());
    if (!is_valid(text))
        throw InputError("지원하지 않는 시작 화면입니다.");
    settings.setValue(QLatin1String(STARTUP_KEY), text);
    settings.sync();
    emit changed(text);
}

SharedStartupStore& STARTUP_STORE()
{
    // Never destroyed: static destruction runs after the application object is gone.
    static auto* store = new SharedStartupStore;
    return *store;
}

} // namespace kelvarn::shared::startup
