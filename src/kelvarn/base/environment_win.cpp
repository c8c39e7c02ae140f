#include "kelvarn/base/environment.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QString>

namespace kelvarn::environment {

std::optional<std::string> get(const char* name)
{
    // The system's block, not the C runtime's copy: it also sees what SetEnvironmentVariableW set.
    const std::wstring wide_name = QString::fromUtf8(name).toStdWString();
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), DWORD(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return QString::fromStdWString(value).toStdString();
        }
        value.resize(length); // too small: `length` counts the final null as well
    }
}

} // namespace kelvarn::environment
