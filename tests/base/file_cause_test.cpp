#include "kelvarn/base/file_cause.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/native_file.h"

namespace {

namespace cause = kelvarn::file_cause;

const std::string kDiskFull = "디스크 공간이 부족합니다.";
const std::string kTooLarge = "파일 크기가 허용 한도를 넘었습니다.";
const std::string kNoPermission = "파일이나 폴더에 쓸 권한이 없습니다.";
const std::string kReadOnly = "읽기 전용 디스크라 쓸 수 없습니다.";
const std::string kMissing = "폴더나 파일을 찾을 수 없습니다.";
const std::string kHeld = "다른 프로그램이 파일을 사용 중입니다.";

TEST(FileCause, NamesEachKnownCauseInKorean)
{
    struct Case
    {
        int error_number;
        std::string text;
    };
    const Case cases[] = {
        {ENOSPC, kDiskFull},
        {EFBIG, kTooLarge},
#ifdef _WIN32
        // Windows reports a file another program holds as a refused access.
        {EACCES, "권한이 없거나 다른 프로그램이 파일을 사용 중입니다."},
#else
        {EACCES, kNoPermission},
#endif
        {EPERM, kNoPermission},
        {EROFS, kReadOnly},
        {ENOENT, kMissing},
        {ENOTDIR, kMissing},
        {EBUSY, kHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error_number);
        EXPECT_EQ(cause::of_errno(c.error_number), c.text);
        EXPECT_EQ(cause::of_error_code(std::error_code(c.error_number, std::generic_category())), c.text);
        // Through the text the file layer gives such a failure.
        EXPECT_EQ(cause::line_for(kelvarn::native_file::os_error(c.error_number, "/data/record.json").what()), c.text);
    }
}

// Every cause reads Korean first: one the table names by its sentence alone, any other by a Korean
// sentence with the system's own words (without the path) after it.
TEST(FileCause, EveryCauseReadsKoreanFirst)
{
    struct Case
    {
        std::string error;
        std::string line;
    };
    const Case cases[] = {
        {kelvarn::native_file::os_error(EIO, "/x/a.csv").what(), "디스크에서 읽거나 쓰는 중 오류가 발생했습니다."},
        {kelvarn::native_file::os_error(EINVAL, "/x/*.csv").what(), "파일 이름이나 경로가 올바르지 않습니다."},
        {kelvarn::native_file::os_error(ENAMETOOLONG, "/x/a.csv").what(), "파일 이름이나 경로가 너무 깁니다."},
        {"[Errno 21] Is a directory: '/data/record.json.a1b2c3d4.tmp'",
         "같은 이름의 폴더가 있어 파일로 쓸 수 없습니다."},
        {kelvarn::native_file::os_error(EEXIST, "/x/a.csv").what(), "같은 이름의 파일이 이미 있습니다."},
        {kelvarn::native_file::os_error(EMFILE, "/x/a.csv").what(), "열린 파일이 너무 많아 파일을 열 수 없습니다."},
        {kelvarn::native_file::os_error(ENOMEM, "/x/a.csv").what(), "메모리가 부족합니다."},
        {kelvarn::native_file::os_error(EXDEV, "/x/a.csv").what(), "다른 디스크로는 한 번에 옮길 수 없습니다."},
        {"[Errno 9999] Unknown error 9999: '/x/a.csv'",
         "파일을 읽거나 쓰는 중 시스템 오류가 발생했습니다. ([Errno 9999] Unknown error 9999)"},
        {"filesystem error: cannot create directories: Permission denied [/x]",
         "파일 작업 중 오류가 발생했습니다. (filesystem error: cannot create directories: Permission denied [/x])"},
        {"[Errno x] odd: 'p'", "파일 작업 중 오류가 발생했습니다. ([Errno x] odd: 'p')"},
        {"메모리가 부족합니다.\n둘째 줄", "메모리가 부족합니다."},
        {"저장 기록 형식이 올바르지 않습니다. (line 1)", "저장 기록 형식이 올바르지 않습니다. (line 1)"},
        {"", "원인을 알 수 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(cause::line_for(c.error), c.line);
    }
    // The save notice of the failure seen under wine: no English stands alone.
    EXPECT_EQ(cause::save_notice(kelvarn::native_file::os_error(EIO, "C:/x/*.csv").what()),
              "저장하지 못했습니다.\n디스크에서 읽거나 쓰는 중 오류가 발생했습니다.");
}

// The Win32 codes a save meets become errno values with a Korean cause; an invalid name (a character
// Windows refuses) is no input/output error.
TEST(FileCause, WindowsCodesReachAKoreanCause)
{
    struct Case
    {
        std::uint32_t code;
        int error_number;
    };
    const Case cases[] = {
        {123, EINVAL},
        {161, EINVAL},
        {267, EINVAL},
        {87, EINVAL},
        {206, ENAMETOOLONG},
        {15, ENOENT},
        {53, ENETUNREACH},
        {67, ENETUNREACH},
        {65, EACCES},
        {82, EACCES},
        {4, EMFILE},
        {8, ENOMEM},
        {14, ENOMEM},
        {17, EXDEV},
        {145, ENOTEMPTY},
        {112, ENOSPC},
        {5, EACCES},
        {2, ENOENT},
        {32, EBUSY},
        {33, EBUSY},
        {1117, EIO},
        {54, EAGAIN},
        {1326, kelvarn::native_file::ERRNO_LOGON_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(kelvarn::native_file::errno_of_windows_error(c.code), c.error_number);
        EXPECT_TRUE(cause::of_errno(c.error_number).has_value());
    }
}

// What the player reads for a Win32 code, through the file layer's text of the failure: a network
// share's failures (logon, unreachable, busy) and a file another program holds each have a sentence of
// their own, only a device's faults read as one, and a code the table does not know reads as a system
// error, never as a disk fault.
TEST(FileCause, WindowsCodesReadAsTheirOwnCause)
{
    const std::string logon = "네트워크 위치에 로그인하지 못했습니다. 사용자 이름과 암호를 확인하세요.";
    const std::string unreachable = "네트워크 위치에 연결할 수 없습니다. 네트워크 연결과 공유 폴더 주소를 확인하세요.";
    const std::string busy = "네트워크나 장치가 바빠 지금은 처리할 수 없습니다. 잠시 후 다시 시도하세요.";
    const std::string device = "디스크에서 읽거나 쓰는 중 오류가 발생했습니다.";
    const std::string other = "파일을 읽거나 쓰는 중 시스템 오류가 발생했습니다.";
    struct Case
    {
        std::uint32_t code;
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {1326, "ERROR_LOGON_FAILURE", logon},
        {1327, "ERROR_ACCOUNT_RESTRICTION", logon},
        {86, "ERROR_INVALID_PASSWORD", logon},
        {1219, "ERROR_SESSION_CREDENTIAL_CONFLICT", logon},
        {1330, "ERROR_PASSWORD_EXPIRED", logon},
        {1909, "ERROR_ACCOUNT_LOCKED_OUT", logon},
        {53, "ERROR_BAD_NETPATH", unreachable},
        {67, "ERROR_BAD_NETNAME", unreachable},
        {64, "ERROR_NETNAME_DELETED", unreachable},
        {59, "ERROR_UNEXP_NET_ERR", unreachable},
        {1231, "ERROR_NETWORK_UNREACHABLE", unreachable},
        {1222, "ERROR_NO_NETWORK", unreachable},
        {54, "ERROR_NETWORK_BUSY", busy},
        {71, "ERROR_REQ_NOT_ACCEP", busy},
        {32, "ERROR_SHARING_VIOLATION", kHeld},
        {33, "ERROR_LOCK_VIOLATION", kHeld},
        {170, "ERROR_BUSY", kHeld},
        {1117, "ERROR_IO_DEVICE", device},
        {23, "ERROR_CRC", device},
        {31, "ERROR_GEN_FAILURE", device},
        {1450, "ERROR_NO_SYSTEM_RESOURCES", other},
        {1, "ERROR_INVALID_FUNCTION", other},
        {0xFFFFFFFFu, "no such code", other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int error_number = kelvarn::native_file::errno_of_windows_error(c.code);
        EXPECT_EQ(cause::line_for(kelvarn::native_file::os_error(error_number, "//server/share/a.csv").what()), c.line);
        EXPECT_EQ(cause::of_errno(error_number), c.line);
    }
    // A held file's save notice asks to close it in the other program.
    EXPECT_EQ(cause::save_notice(
                  kelvarn::native_file::os_error(kelvarn::native_file::errno_of_windows_error(32), "C:/x/results.csv")
                      .what()),
              "저장하지 못했습니다. 파일이 열려 있는지 확인하세요.\n" + kHeld);
}

TEST(FileCause, ReadsTheErrnoAnOsErrorTextStartsWith)
{
    EXPECT_EQ(cause::errno_in("[Errno 28] No space left on device: '/x'"), 28);
    EXPECT_EQ(cause::errno_in("[Errno 27"), std::nullopt);
    EXPECT_EQ(cause::errno_in("[Errno 27] File too large"), 27);
    EXPECT_EQ(cause::errno_in("filesystem error: [Errno 28]"), std::nullopt);
    EXPECT_EQ(cause::errno_in("[Errno ] x"), std::nullopt);
}

TEST(FileCause, SaveWarningsNameTheCauseOnTheirSecondLine)
{
    const std::string text =
        kelvarn::atomic_file::failure_text("CSV 파일을 저장하지 못했습니다", "/home/u/results.csv",
                                           "[Errno 28] No space left on device: '/home/u/results.csv.0a1b2c3d.tmp'");
    EXPECT_EQ(text, "CSV 파일을 저장하지 못했습니다: '/home/u/results.csv'\n" + kDiskFull);
}

// The hint to close the file in another program stands only where the file may be held.
TEST(FileCause, ASaveNoticeHintsAtAHeldFileOnlyWhenItMayBeOne)
{
    struct Case
    {
        std::string error;
        bool held;
        std::string cause;
    };
    const Case cases[] = {
        {kelvarn::native_file::os_error(EBUSY, "/x/results.csv").what(), true, kHeld},
        {kelvarn::native_file::os_error(ENOSPC, "/x/results.csv").what(), false, kDiskFull},
        {kelvarn::native_file::os_error(EFBIG, "/x/results.csv.a1b2c3d4.tmp").what(), false, kTooLarge},
#ifdef _WIN32
        {kelvarn::native_file::os_error(EACCES, "/x/results.csv").what(), true,
         "권한이 없거나 다른 프로그램이 파일을 사용 중입니다."},
#else
        {kelvarn::native_file::os_error(EACCES, "/x/results.csv").what(), false, kNoPermission},
#endif
        {"메모리가 부족합니다.", false, "메모리가 부족합니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(cause::may_be_held(c.error), c.held);
        EXPECT_EQ(cause::save_notice(c.error),
                  std::string(c.held ? "저장하지 못했습니다. 파일이 열려 있는지 확인하세요." : "저장하지 못했습니다.") +
                      "\n" + c.cause);
    }
}

TEST(FileCause, ALogLineNamesTheCauseAndTheUsersFile)
{
    EXPECT_EQ(cause::line_with_file(kelvarn::native_file::os_error(EFBIG, "/u/coordi_conditions.json.41.7.tmp").what(),
                                    "/u/coordi_conditions.json"),
              kTooLarge + " ('/u/coordi_conditions.json')");
}

#ifdef _WIN32
TEST(FileCause, WindowsSharingAndLockViolationsNameTheProgramHoldingTheFile)
{
    for (const int code : {32, 33})
        EXPECT_EQ(cause::of_error_code(std::error_code(code, std::system_category())), kHeld);
    EXPECT_EQ(cause::of_error_code(std::error_code(112, std::system_category())), kDiskFull);
}
#endif

} // namespace
