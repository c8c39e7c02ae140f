/*
 * Converts paths to and from UTF-8 strings and QStrings through char8_t and char16_t text, whose
 * encoding the type itself fixes, whatever the system's narrow encoding.
 */
#include "kelvarn/base/path_text.h"

namespace kelvarn::path_text {

std::filesystem::path from_utf8(std::string_view text)
{
    // The view carries its length, so `text` needs no closing NUL.
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::filesystem::path from_qstring(const QString& text)
{
    return std::filesystem::path(text.toStdU16String());
}

std::string to_utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

QString to_qstring(const std::filesystem::path& path)
{
    const std::u16string text = path.u16string();
    return QString::fromStdU16String(text);
}

} // namespace kelvarn::path_text
