#pragma once
// The cause of a failed file operation as the program names it to the user, in Korean: one table for
// every save notice and status line, so that a full disk never reads "check whether the file is open".
// Windows errors reach it as errno values already (native_file.h).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvarn::file_cause {

// The Korean sentence for an errno (disk full, file too large, no permission, read-only disk, missing
// folder, a file another program holds), or none where no mapping fits.
std::optional<std::string> of_errno(int error_number);
// The same for an error code; on Windows a sharing or lock violation names the program holding the file.
std::optional<std::string> of_error_code(const std::error_code& error);

// The errno an OSError text starts with ("[Errno 28] No space left on device: 'path'").
std::optional<int> errno_in(std::string_view error_text);

// Whether a text holds a Hangul syllable: the program's own messages all do, the system's and the
// libraries' (an errno text, a JSON parser's position) never.
bool reads_korean(std::string_view text);

// The line that names the cause of a failure from its error text: the Korean sentence of its errno,
// else a Korean sentence with the system's own text after it (its first line, without the path an
// OSError text ends with); a first line of the program's own, which reads Korean, stands as it is.
std::string line_for(std::string_view error_text);

// One line for a log: the cause (line_for), then the user's file: "<cause> ('<file>')".
std::string line_with_file(std::string_view error_text, const std::filesystem::path& file);

// Whether the failure of an error text may be a file another program holds (a busy file; on Windows,
// which reports both alike, also a refused access).
bool may_be_held(std::string_view error_text);

// A save notice's text: "저장하지 못했습니다.", the hint to close the file in another program when the
// failure may be one (may_be_held), then the cause (line_for) on the second line.
std::string save_notice(std::string_view error_text);

} // namespace kelvarn::file_cause
