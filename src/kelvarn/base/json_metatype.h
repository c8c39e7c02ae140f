#pragma once
// Signals across threads carry records as Json; every header whose signals do includes this one.

#include <QDebug>
#include <QMetaType>

#include "kelvarn/base/json.h"

// The metatype asks whether a Json can go to QDebug. Without an exact overload the record's implicit
// conversions make that ambiguous against Qt's Windows-only `QDebug << MSG`; this one writes the text.
inline QDebug operator<<(QDebug debug, const kelvarn::Json& value)
{
    const QDebugStateSaver saver(debug);
    debug.noquote() << QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return debug;
}

#ifdef Q_OS_WIN
// Where Qt's `QDebug << MSG` is declared but MSG is not defined (no <windows.h>), merely asking whether
// a Json can go to QDebug tests the record's conversion to the incomplete MSG, a hard error. The answer
// is therefore given here: the metatype carries no debug output, which nothing reads.
template <> struct QTypeTraits::has_ostream_operator<QDebug, kelvarn::Json, void> : std::false_type
{
};
#endif

Q_DECLARE_METATYPE(kelvarn::Json)
