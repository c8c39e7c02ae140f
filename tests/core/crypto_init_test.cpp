// A configuration file planted where libcrypto looks (OPENSSL_CONF, and on Windows the folder built
// into the library) is never read. The planted file asks every algorithm for a FIPS provider that is
// not there, so reading it would make hashing fail. Each test runs in a process of its own (ctest),
// so the library is initialised for the first time inside the test.

#include "kelvarn/base/crypto_init.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <openssl/conf.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "kelvarn/base/digest.h"
#include "kelvarn/key_protection.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlanted = "openssl_conf = init\n"
                                 "[init]\n"
                                 "alg_section = evp\n"
                                 "[evp]\n"
                                 "default_properties = fips=yes\n";
constexpr const char* kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

void plant(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << kPlanted;
}

class PlantedConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = kelvarn::testing::make_temp_dir("kelvarn-openssl");
        file_ = folder_ / "openssl.cnf";
        plant(file_);
    }
    void TearDown() override
    {
        kelvarn::testing::unset_env("OPENSSL_CONF");
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Hashing and (on Linux) the key's protection work, as they do without the file.
    static void expect_crypto_works(const fs::path& settings)
    {
        EXPECT_EQ(kelvarn::digest::sha256_hex("abc"), kAbcSha256);
#ifndef _WIN32
        const std::string sealed = kelvarn::key_protection::protect("test-key", settings);
        EXPECT_EQ(kelvarn::key_protection::unprotect(sealed, settings), std::optional<std::string>("test-key"));
#else
        (void)settings;
#endif
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(PlantedConfiguration, TheFileWouldBreakHashingIfRead)
{
    kelvarn::crypto_init::ensure();
    // Read into a library context of its own, the file takes every algorithm away.
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(OSSL_LIB_CTX_load_config(context, file_.string().c_str()), 1);
    EVP_MD* md = EVP_MD_fetch(context, "SHA256", nullptr);
    EXPECT_EQ(md, nullptr);
    EVP_MD_free(md);
    OSSL_LIB_CTX_free(context);
}

TEST_F(PlantedConfiguration, OpensslConfIsNeverRead)
{
    kelvarn::testing::set_env("OPENSSL_CONF", file_);
    expect_crypto_works(folder_);
}

#ifdef _WIN32
// The folder built into libcrypto is one only an administrator can write; under wine the test can
// plant a file there as an attacker with those rights could.
TEST_F(PlantedConfiguration, TheBuiltInFolderIsNeverRead)
{
    const std::string area = X509_get_default_cert_area();
    EXPECT_EQ(area, "C:/Program Files/Common Files/SSL");
    const fs::path built_in = fs::path(area) / "openssl.cnf";
    const bool existed = fs::exists(built_in);
    if (!existed)
        plant(built_in);
    expect_crypto_works(folder_);
    if (!existed)
        fs::remove(built_in);
}
#endif

} // namespace
