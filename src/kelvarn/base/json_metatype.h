#pragma once
// Signals across threads carry records as Json; every header whose signals do includes this one.

#include <QMetaType>

#include "kelvarn/base/json.h"

Q_DECLARE_METATYPE(kelvarn::Json)
