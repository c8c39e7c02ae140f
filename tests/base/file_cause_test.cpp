#include "kelvarn/base/file_cause.h"

#include <cerrno>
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
    EXPECT_EQ(cause::of_errno(EISDIR), std::nullopt);
    EXPECT_EQ(cause::of_errno(EIO), std::nullopt);
}

TEST(FileCause, WithoutAMappingTheSystemsOwnTextStandsWithoutItsPath)
{
    struct Case
    {
        std::string error;
        std::string line;
    };
    const Case cases[] = {
        {"[Errno 21] Is a directory: '/data/record.json.a1b2c3d4.tmp'", "[Errno 21] Is a directory"},
        {"[Errno 5] Input/output error", "[Errno 5] Input/output error"},
        {"메모리가 부족합니다.\n둘째 줄", "메모리가 부족합니다."},
        {"[Errno x] odd: 'p'", "[Errno x] odd: 'p'"},
        {"", "원인을 알 수 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(cause::line_for(c.error), c.line);
    }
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
