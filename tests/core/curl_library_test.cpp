// libcurl reached through its table: the program's library gives every function and a working
// handle; a library that cannot be opened, or lacks a function, gives the Korean reason and no table.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/curl_library.h"

namespace kelvarn::testing {
namespace {

namespace cl = curl_library;

bool complete(const cl::Functions& f)
{
    const void* slots[] = {
        reinterpret_cast<const void*>(f.global_init),         reinterpret_cast<const void*>(f.easy_init),
        reinterpret_cast<const void*>(f.easy_setopt),         reinterpret_cast<const void*>(f.easy_getinfo),
        reinterpret_cast<const void*>(f.easy_perform),        reinterpret_cast<const void*>(f.easy_cleanup),
        reinterpret_cast<const void*>(f.easy_strerror),       reinterpret_cast<const void*>(f.slist_append),
        reinterpret_cast<const void*>(f.slist_free_all),      reinterpret_cast<const void*>(f.multi_init),
        reinterpret_cast<const void*>(f.multi_setopt),        reinterpret_cast<const void*>(f.multi_add_handle),
        reinterpret_cast<const void*>(f.multi_remove_handle), reinterpret_cast<const void*>(f.multi_perform),
        reinterpret_cast<const void*>(f.multi_info_read),     reinterpret_cast<const void*>(f.multi_poll),
        reinterpret_cast<const void*>(f.multi_wakeup),        reinterpret_cast<const void*>(f.multi_cleanup),
    };
    static_assert(sizeof(slots) / sizeof(slots[0]) * sizeof(void*) == sizeof(cl::Functions),
                  "a function added to the table is checked here too");
    for (const void* slot : slots)
        if (slot == nullptr)
            return false;
    return true;
}

TEST(CurlLibraryTest, ProgramLibraryGivesEveryFunctionAndAWorkingHandle)
{
    const cl::Functions& curl = cl::get();
    EXPECT_TRUE(complete(curl));
    EXPECT_EQ(&curl, cl::get_or_null()); // opened once

    CURL* easy = curl.easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(curl.easy_setopt(easy, CURLOPT_URL, "https://open.api.nexon.com/"), CURLE_OK);
    long status = -1;
    EXPECT_EQ(curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
    EXPECT_EQ(status, 0); // nothing sent
    CURLM* multi = curl.multi_init();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(curl.multi_add_handle(multi, easy), CURLM_OK);
    EXPECT_EQ(curl.multi_remove_handle(multi, easy), CURLM_OK);
    EXPECT_EQ(curl.multi_cleanup(multi), CURLM_OK);
    curl.easy_cleanup(easy);
    EXPECT_STRNE(curl.easy_strerror(CURLE_COULDNT_CONNECT), "");
}

struct Unusable
{
    const char* file;
    const char* named; // what the reason must name besides libcurl
};

void PrintTo(const Unusable& file, std::ostream* out)
{
    *out << file.file;
}

class CurlLibraryUnusableTest : public ::testing::TestWithParam<Unusable>
{
};

TEST_P(CurlLibraryUnusableTest, GivesTheKoreanReasonAndNoTable)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows program links libcurl's DLL: there is nothing to open";
#else
    const cl::Loaded loaded = cl::load(GetParam().file);
    EXPECT_EQ(loaded.functions, nullptr);
    EXPECT_NE(loaded.error.find("네트워크 라이브러리(libcurl)를 불러오지 못해"), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find(GetParam().named), std::string::npos) << loaded.error;
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, CurlLibraryUnusableTest,
                         ::testing::Values(
                             // Not installed: the loader's own reason names the file.
                             Unusable{"libkelvarn-no-such-curl.so.4", "libkelvarn-no-such-curl.so.4"},
                             // Some other library under the name: the first function it lacks is named.
                             Unusable{"libz.so.1", "curl_global_init"}));

} // namespace
} // namespace kelvarn::testing
