/*
 * Turns an error number, an error code or an error's text into a Korean line for the user.
 * of_errno is the table the rest builds on: of_error_code reduces its argument to a number for it,
 * and line_for reads the number from an "[Errno N]" prefix, falling back to the text itself.
 * line_with_file and save_notice build on line_for's result.
 */
#include "kelvarn/base/file_cause.h"

#include <cerrno>
#include <charconv>

#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"

namespace kelvarn::file_cause {

namespace {

constexpr const char* DISK_FULL = "디스크 공간이 부족합니다.";
constexpr const char* TOO_LARGE = "파일 크기가 허용 한도를 넘었습니다.";
constexpr const char* NO_PERMISSION = "파일이나 폴더에 쓸 권한이 없습니다.";
constexpr const char* READ_ONLY = "읽기 전용 디스크라 쓸 수 없습니다.";
constexpr const char* MISSING = "폴더나 파일을 찾을 수 없습니다.";
constexpr const char* HELD = "다른 프로그램이 파일을 사용 중입니다.";
// Where the system reports a file another program holds as a refused access (Windows), the errno
// alone cannot tell the two apart.
constexpr const char* NO_PERMISSION_OR_HELD = "권한이 없거나 다른 프로그램이 파일을 사용 중입니다.";
constexpr const char* UNKNOWN = "원인을 알 수 없습니다.";
constexpr const char* DEVICE_ERROR = "디스크에서 읽거나 쓰는 중 오류가 발생했습니다.";
constexpr const char* BAD_NAME = "파일 이름이나 경로가 올바르지 않습니다.";
constexpr const char* NAME_TOO_LONG = "파일 이름이나 경로가 너무 깁니다.";
constexpr const char* IS_FOLDER = "같은 이름의 폴더가 있어 파일로 쓸 수 없습니다.";
constexpr const char* EXISTS = "같은 이름의 파일이 이미 있습니다.";
constexpr const char* TOO_MANY_OPEN = "열린 파일이 너무 많아 파일을 열 수 없습니다.";
constexpr const char* NO_MEMORY = "메모리가 부족합니다.";
constexpr const char* OTHER_DISK = "다른 디스크로는 한 번에 옮길 수 없습니다.";
constexpr const char* FOLDER_NOT_EMPTY = "폴더가 비어 있지 않습니다.";
constexpr const char* NETWORK_UNREACHABLE =
    "네트워크 위치에 연결할 수 없습니다. 네트워크 연결과 공유 폴더 주소를 확인하세요.";
constexpr const char* TRY_LATER = "네트워크나 장치가 바빠 지금은 처리할 수 없습니다. 잠시 후 다시 시도하세요.";
constexpr const char* LOGON_FAILED = "네트워크 위치에 로그인하지 못했습니다. 사용자 이름과 암호를 확인하세요.";
// A cause the table does not name still reads Korean first; the system's own words follow it.
constexpr const char* SYSTEM_ERROR = "파일을 읽거나 쓰는 중 시스템 오류가 발생했습니다.";
constexpr const char* OTHER_ERROR = "파일 작업 중 오류가 발생했습니다.";

constexpr std::string_view ERRNO_MARK = "[Errno ";

constexpr const char* SAVE_FAILED = "저장하지 못했습니다.";
// The leading space joins this to SAVE_FAILED on the same line.
constexpr const char* CLOSE_IT = " 파일이 열려 있는지 확인하세요.";

} // namespace

std::optional<std::string> of_errno(int error_number)
{
    switch (error_number) {
    case ENOSPC:
#ifdef EDQUOT
    // The guards here and below keep the table compiling where a platform does not define the
    // macro.
    case EDQUOT:
#endif
        return DISK_FULL;
    case EFBIG:
        return TOO_LARGE;
    case EACCES:
        return native_file::refusal_may_be_held() ? NO_PERMISSION_OR_HELD : NO_PERMISSION;
    case EPERM:
        return NO_PERMISSION;
    case EROFS:
        return READ_ONLY;
    case ENOENT:
    case ENOTDIR:
        return MISSING;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return HELD;
    case EIO:
        return DEVICE_ERROR;
    case EINVAL:
        return BAD_NAME;
    case ENAMETOOLONG:
        return NAME_TOO_LONG;
    case EISDIR:
        return IS_FOLDER;
    case EEXIST:
        return EXISTS;
    case EMFILE:
    case ENFILE:
        return TOO_MANY_OPEN;
    case ENOMEM:
        return NO_MEMORY;
    case EXDEV:
        return OTHER_DISK;
    case ENOTEMPTY:
        return FOLDER_NOT_EMPTY;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ECONNRESET:
    case ECONNABORTED:
    case ETIMEDOUT:
#ifdef ESTALE
    case ESTALE:
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
        return NETWORK_UNREACHABLE;
    case EAGAIN:
        return TRY_LATER;
    // These two numbers share the switch with the system's errno values, so they must differ from
    // each one listed here or the duplicate case will not compile.
    case native_file::ERRNO_LOGON_FAILED:
        return LOGON_FAILED;
    case native_file::ERRNO_OTHER_SYSTEM:
        return SYSTEM_ERROR;
    // No value, rather than a general text, lets line_for fall back to the error's own words.
    default:
        return std::nullopt;
    }
}

std::optional<std::string> of_error_code(const std::error_code& error)
{
    // Asked on the full error code first, since the errno alone may not tell a held file from a
    // refused access.
    if (native_file::held_by_another(error))
        return HELD;
    return of_errno(native_file::errno_of(error));
}

std::optional<int> errno_in(std::string_view error_text)
{
    if (!error_text.starts_with(ERRNO_MARK))
        return std::nullopt;
    const std::string_view rest = error_text.substr(ERRNO_MARK.size());
    int number = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // The digits must run straight into ']': "[Errno 13] x" gives 13, while "[Errno ]", "[Errno
    // 13" and "[Errno 13 ]" give no value, as does a number too large for int. The end is compared
    // with the text's end before it is read, because a string_view has no terminator to stop at.
    if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ']')
        return std::nullopt;
    return number;
}

bool reads_korean(std::string_view text)
{
    // A path or a name the text quotes ('...', [...]) may be Korean in an English text: it does not count.
    bool quoted = false;
    int bracketed = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && c == '[') {
            ++bracketed;
            continue;
        }
        // A ']' with no open '[' is treated as plain text, so the depth never falls below zero and
        // hides nothing that follows.
        if (!quoted && c == ']' && bracketed > 0) {
            --bracketed;
            continue;
        }
        if (quoted || bracketed > 0 || i + 1 >= text.size())
            continue;
        // U+AC00 to U+D7A3 in UTF-8: EA B0 80 to ED 9E A3.
        const auto lead = static_cast<unsigned char>(c);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        // The first two bytes decide, because the lead byte alone is not enough: EA B0 starts a
        // syllable, while EA 9F lies below U+AC00.
        const bool syllable = (lead == 0xEA && next >= 0xB0 && next <= 0xBF) ||
                              ((lead == 0xEB || lead == 0xEC) && next >= 0x80 && next <= 0xBF) ||
                              (lead == 0xED && next >= 0x80 && next <= 0x9E);
        if (syllable)
            return true;
    }
    return false;
}

std::string line_for(std::string_view error_text)
{
    // A number in the table wins over the text: where ENOSPC is 28, "[Errno 28] No space left on
    // device: '/a/b'" gives DISK_FULL alone. Other numbers go on to the text below.
    if (const std::optional<int> number = errno_in(error_text)) {
        if (std::optional<std::string> cause = of_errno(*number))
            return *cause;
    }
    std::string_view line = error_text.substr(0, error_text.find_first_of("\r\n"));
    // An OSError text ends with the path, which may be a writer's temporary file: the user needs the reason.
    if (errno_in(line) && line.ends_with('\'')) {
        // The search starts after the number's "] " and takes the first ": '", so "[Errno 99] Some
        // reason: '/tmp/x'" becomes "[Errno 99] Some reason". A text ending in two paths, ": 'a'
        // -> 'b'", loses both. Without a match the line stays whole.
        const std::size_t named = line.find(": '", line.find("] "));
        if (named != std::string_view::npos)
            line = line.substr(0, named);
    }
    // Reached for an empty text and also for one that begins with a line break.
    if (line.empty())
        return UNKNOWN;
    if (reads_korean(line))
        return std::string(line);
    // A text without a number, such as "disk gone", gives OTHER_ERROR followed by " (disk gone)".
    return std::string(errno_in(line) ? SYSTEM_ERROR : OTHER_ERROR) + " (" + std::string(line) + ")";
}

// Adds the file the caller names, since line_for may have cut off the path the text carried.
std::string line_with_file(std::string_view error_text, const std::filesystem::path& file)
{
    return line_for(error_text) + " ('" + path_text::to_utf8(file) + "')";
}

bool may_be_held(std::string_view error_text)
{
    const std::optional<int> number = errno_in(error_text);
    if (!number)
        return false;
    switch (*number) {
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return true;
    // The same test of_errno uses for EACCES, so the hint in save_notice agrees with the cause
    // printed under it.
    case EACCES:
        return native_file::refusal_may_be_held();
    default:
        return false;
    }
}

std::string save_notice(std::string_view error_text)
{
    std::string text = SAVE_FAILED;
    if (may_be_held(error_text))
        text += CLOSE_IT;
    // line_for keeps only the first line of the text, so the notice has two lines: the failure
    // with its hint, then the cause.
    return text + "\n" + line_for(error_text);
}

} // namespace kelvarn::file_cause
