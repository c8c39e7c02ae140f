#pragma once
// Paths to and from text. Texts are UTF-8 everywhere in the program; on Windows std::filesystem reads a
// narrow string in the C runtime's code page, so a Korean folder name would not survive fs::path(text).

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>

namespace kelvarn::path_text {

std::filesystem::path from_utf8(std::string_view text);
std::filesystem::path from_qstring(const QString& text);
std::string to_utf8(const std::filesystem::path& path);
QString to_qstring(const std::filesystem::path& path);

} // namespace kelvarn::path_text
