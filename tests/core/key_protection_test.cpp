/*
 * Seals short texts with protect, opens them with unprotect, and checks that clear text, altered
 * values and another folder's key are refused. The fixture makes a temporary folder for each test,
 * points the configuration variables at it as well as passing it to the calls, and removes it
 * afterwards. Off Windows the tests also look at the key file itself: its permissions, its size
 * and its replacement when damaged.
 */
#include "kelvarn/key_protection.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace kp = kelvarn::key_protection;

class KeyProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = kelvarn::testing::make_temp_dir("kelvarn-keyprot");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "KELVARN_CONFIG_DIR", "LOCALAPPDATA"})
            kelvarn::testing::set_env(name, dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(KeyProtectionTest, RoundTripsWithAFreshNonceEachTime)
{
    const std::string clear = "live_abcdef 한글";
    const std::string first = kp::protect(clear, dir_);
    const std::string second = kp::protect(clear, dir_);
    EXPECT_TRUE(kp::is_protected(first));
    // The same text was sealed twice, so equal results would mean a reused nonce.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("abcdef"), std::string::npos);
    EXPECT_EQ(kp::unprotect(first, dir_), clear);
    EXPECT_EQ(kp::unprotect(second, dir_), clear);
    EXPECT_EQ(kp::unprotect(kp::protect("", dir_), dir_), "");
#ifndef _WIN32
    EXPECT_EQ(fs::status(kp::key_file(dir_)).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(KeyProtectionTest, ClearTextIsNotProtected)
{
    EXPECT_FALSE(kp::is_protected("test_0123"));
    EXPECT_FALSE(kp::is_protected(""));
    EXPECT_EQ(kp::unprotect("test_0123", dir_), std::nullopt);
}

TEST_F(KeyProtectionTest, TamperedValueOrOtherKeyFileFails)
{
    std::string sealed = kp::protect("secret-key", dir_);
    std::string tampered = sealed;
    char& last = tampered[tampered.size() - 3];
    // Swapping between A and B changes the character whatever it was; a fixed A would leave the
    // value intact where an A already stood.
    last = last == 'A' ? 'B' : 'A';
    EXPECT_EQ(kp::unprotect(tampered, dir_), std::nullopt);

#ifndef _WIN32 // on Windows DPAPI seals with the user's own key, kept by the system in no folder of ours
    const fs::path other = dir_ / "other";
    fs::create_directory(other);
    EXPECT_EQ(kp::unprotect(sealed, other), std::nullopt); // no key file there
    kp::protect("x", other);                               // a different per-user key
    EXPECT_EQ(kp::unprotect(sealed, other), std::nullopt);
#endif
}

// The key file is the seal on Linux only.
#ifndef _WIN32
TEST_F(KeyProtectionTest, DamagedKeyFileIsReplaced)
{
    // The temporary stream closes at the end of this statement, so the five bytes are written
    // before protect runs.
    std::ofstream(kp::key_file(dir_), std::ios::binary) << "short";
    const std::string sealed = kp::protect("k", dir_);
    EXPECT_EQ(kp::unprotect(sealed, dir_), "k");
    EXPECT_EQ(fs::file_size(kp::key_file(dir_)), 32u);
    // A temporary file left behind by the replacement would show up here with another extension.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().extension(), ".key") << entry.path();
}
#endif

} // namespace
