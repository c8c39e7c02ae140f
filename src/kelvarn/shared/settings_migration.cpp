#include "kelvarn/shared/settings_migration.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QSettings>
#include <QString>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/py.h"
#include "kelvarn/paths.h"

namespace kelvarn::shared::settings_migration {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReasonLength = 160;
const QString kOrganisation = QStringLiteral("Kelvarn");
const QString kApplication = QStringLiteral("Integrated");
const QString kLastDirectory = QStringLiteral("installation/last_directory");

FileError file_error(const std::error_code& ec, const fs::path& path)
{
    return native_file::os_error(ec, path);
}

// The type of what lies at `path` (following links); absence (also a broken link or a loop) is
// not_found, any other failure throws FileError, as Path.exists()/is_dir()/is_file() do.
fs::file_type probe(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return fs::file_type::not_found;
    if (ec) {
        if (ec == std::errc::too_many_symbolic_link_levels)
            return fs::file_type::not_found;
        throw file_error(ec, path);
    }
    return status.type();
}

// Absolute with links resolved as far as they exist, without a trailing separator.
fs::path resolved(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    fs::path result = fs::weakly_canonical(absolute, ec);
    if (ec)
        result = absolute.lexically_normal();
    if (!result.has_filename() && result.has_relative_path())
        result = result.parent_path();
    return result;
}

std::string path_text(const fs::path& path)
{
    return path.string();
}

// Keeps report texts valid UTF-8 whatever bytes a path or message held.
std::string clean_text(std::string_view text)
{
    return py::from_u32(py::to_u32(text));
}

// Python's strict UTF-8 decoding: the text of the UnicodeDecodeError, or no value for valid text.
std::optional<std::string> utf8_error(std::string_view bytes)
{
    auto fail = [&](std::size_t at, const char* why) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(bytes[at]));
        return "'utf-8' codec can't decode byte " + std::string(byte) + " in position " + std::to_string(at) + ": " +
               why;
    };
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else
            return fail(i, "invalid start byte");
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= size)
                return fail(i, "unexpected end of data");
            const unsigned char next = data[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return fail(i, "invalid continuation byte");
        }
        i += length;
    }
    return std::nullopt;
}

// Unicode decimal digits (Python's \d) to a plain ASCII number without leading zeros.
std::string ascii_number(std::string_view digits)
{
    std::string out;
    for (char32_t cp : py::to_u32(digits)) {
        const int value = py::decimal_value(cp);
        if (value < 0)
            return {};
        if (out.empty() && value == 0)
            continue;
        out.push_back(static_cast<char>('0' + value));
    }
    return out.empty() ? "0" : out;
}

std::optional<Version> from_match(const QRegularExpressionMatch& match)
{
    if (!match.hasMatch())
        return std::nullopt;
    return Version::of(match.captured(1).toStdString(), match.captured(2).toStdString(),
                       match.captured(3).toStdString());
}

const QRegularExpression& version_line()
{
    // (*LF): only a line feed ends a line, as in Python's re.MULTILINE.
    static const QRegularExpression expression(
        QStringLiteral(R"((*LF)^APP_VERSION\s*=\s*["'](\d+)\.(\d+)\.(\d+) PERSONAL DEV["'])"),
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& name_pattern()
{
    static const QRegularExpression expression(py::qs(PATTERN), QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

std::optional<Version> name_version(const fs::path& folder)
{
    // The last component as given (a linked folder keeps its own name), like Path.name.
    const fs::path name = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
    return from_match(name_pattern().match(py::qs(name.string())));
}

// Universal newlines, as text-mode reading gives them.
std::string universal_newlines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

Json error_entry(std::string_view file, const fs::path& from, std::string_view reason)
{
    Json entry = Json::object();
    entry["file"] = std::string(file);
    entry["from"] = clean_text(path_text(from));
    entry["reason"] = py::cp_slice(clean_text(reason), 0, std::int64_t(kReasonLength));
    return entry;
}

// Removes the temporary file on every way out.
struct TempFile
{
    fs::path path;
    ~TempFile()
    {
        if (!path.empty())
            native_file::remove_file(path);
    }
};

// "migration-.kelvarn-<random>.tmp" in `folder` (the program's mark, so that the start-up sweep takes what a
// killed migration left), created exclusively and filled with `bytes`. Errors name `target`.
void write_new_temp(TempFile& temp, const fs::path& folder, std::string_view bytes, const fs::path& target)
{
    native_file::Writer file;
    const auto next_name = [&folder] {
        return atomic_file::temp_path_for(folder / "migration-",
                                          native_file::random_tag("abcdefghijklmnopqrstuvwxyz0123456789"));
    };
    if (const int error = native_file::create_new(next_name, file, temp.path))
        throw native_file::os_error(error, target);
    int error = file.write_all(bytes);
    if (const int closed = file.close(); error == 0)
        error = closed;
    if (error != 0)
        throw native_file::os_error(error, target);
}

// Copies one catalog from one source; returns whether a "copied" entry belongs in the report.
bool copy_one(const fs::path& source_file, const fs::path& target, const fs::path& destination)
{
    const std::string bytes = atomic_file::read_bytes(source_file);
    if (!json::loads_lenient(bytes).is_object())
        throw InputError("JSON object required");
    TempFile temp;
    write_new_temp(temp, destination, bytes, target);
    if (probe(target) != fs::file_type::not_found)
        return false; // appeared meanwhile: left untouched
    if (const int error = native_file::move_over(temp.path, target))
        throw native_file::os_error(error, target);
    temp.path.clear();
    return true;
}

void write_report(const fs::path& file, const Json& report)
{
    const std::string text = atomic_file::platform_text(json::dumps_indent2(report));
    if (const int error =
            native_file::write_file(file, text, native_file::Creation::Always, native_file::Durability::None))
        throw native_file::os_error(error, file);
}

struct Source
{
    fs::path folder;
    Version version;
};

// The version of a candidate source; a version file that is not UTF-8 is noted and the folder skipped.
std::optional<Version> candidate_version(const fs::path& folder, Json& errors)
{
    try {
        return version(folder);
    } catch (const InputError& error) {
        errors.push_back(error_entry(VERSION_FILE, folder, error.what()));
        return std::nullopt;
    }
}

} // namespace

Version Version::of(std::string_view major, std::string_view minor, std::string_view patch)
{
    return Version{{ascii_number(major), ascii_number(minor), ascii_number(patch)}};
}

std::strong_ordering Version::operator<=>(const Version& other) const
{
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].size() != other.parts[i].size())
            return parts[i].size() <=> other.parts[i].size();
        if (const auto order = parts[i].compare(other.parts[i]); order != 0)
            return order <=> 0;
    }
    return std::strong_ordering::equal;
}

std::string Version::text() const
{
    return parts[0] + "." + parts[1] + "." + parts[2];
}

std::optional<Version> version(const fs::path& folder)
{
    std::optional<std::string> bytes;
    try {
        bytes = atomic_file::read_bytes(folder / VERSION_FILE);
    } catch (const FileError&) {
    }
    if (bytes) {
        if (std::optional<std::string> error = utf8_error(*bytes))
            throw InputError(*error);
        if (auto found = from_match(version_line().match(py::qs(universal_newlines(*bytes)))))
            return found;
    }
    return name_version(folder);
}

Json migrate_settings(const fs::path& root, const fs::path& destination, std::optional<std::string> previous)
{
    Json report = Json::object();
    report["copied"] = Json::array();
    report["skipped"] = Json::array();
    report["errors"] = Json::array();
    Json& copied = report["copied"];
    Json& errors = report["errors"];

    const fs::path root_dir = resolved(root);
    std::optional<Version> current;
    try {
        current = version(root_dir);
    } catch (const InputError& error) {
        // An undecodable version file of our own counts as missing; the folder name decides.
        errors.push_back(error_entry(VERSION_FILE, root_dir, error.what()));
        current = name_version(root_dir);
    }

    std::vector<Source> sources;
    if (current) {
        try {
            for (const fs::directory_entry& entry : fs::directory_iterator(root_dir.parent_path())) {
                const fs::path folder = entry.path();
                if (probe(folder) != fs::file_type::directory)
                    continue;
                const std::optional<Version> found = candidate_version(folder, errors);
                if (found && *found < *current)
                    sources.push_back({folder, *found});
            }
        } catch (const FileError&) {
            sources.clear();
        } catch (const fs::filesystem_error&) {
            sources.clear();
        }
    }

    if (previous && !previous->empty()) {
        const fs::path remembered = resolved(path_text::from_utf8(*previous));
        const auto listed = [&] {
            return std::any_of(sources.begin(), sources.end(), [&](const Source& s) { return s.folder == remembered; });
        };
        if (remembered != root_dir && probe(remembered) == fs::file_type::directory && !listed()) {
            const std::optional<Version> found = candidate_version(remembered, errors);
            if (found && (!current || *found < *current))
                sources.push_back({remembered, *found});
        }
    }
    std::stable_sort(sources.begin(), sources.end(),
                     [](const Source& a, const Source& b) { return a.version > b.version; });

    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec)
        throw file_error(ec, destination);

    for (std::string_view name : FILES) {
        const fs::path target = destination / name;
        if (probe(target) != fs::file_type::not_found)
            continue;
        for (const Source& source : sources) {
            const fs::path source_file = source.folder / "user_data" / name;
            if (probe(source_file) != fs::file_type::regular)
                continue;
            try {
                if (copy_one(source_file, target, destination)) {
                    Json entry = Json::object();
                    entry["file"] = std::string(name);
                    entry["from"] = clean_text(path_text(source.folder));
                    copied.push_back(std::move(entry));
                }
                break;
            } catch (const FileError& error) {
                errors.push_back(error_entry(name, source.folder, error.what()));
            } catch (const InputError& error) {
                errors.push_back(error_entry(name, source.folder, error.what()));
            } catch (const DataError& error) {
                errors.push_back(error_entry(name, source.folder, error.what()));
            } catch (const fs::filesystem_error& error) {
                errors.push_back(error_entry(name, source.folder, error.what()));
            }
        }
    }
    return report;
}

Json migrate_installation(const fs::path& root, const fs::path& destination)
{
    QSettings settings(kOrganisation, kApplication);
    const std::string previous = settings.value(kLastDirectory, QString()).toString().toStdString();
    Json report = migrate_settings(root, destination, previous);
    if (!report["copied"].empty() || !report["errors"].empty())
        write_report(destination / REPORT_FILE, report);
    settings.setValue(kLastDirectory, QString::fromStdString(resolved(root).string()));
    settings.sync();
    return report;
}

void install_migration_hook()
{
    paths::set_migration_hook(
        [](const fs::path& root, const fs::path& destination) { migrate_installation(root, destination); });
}

} // namespace kelvarn::shared::settings_migration
