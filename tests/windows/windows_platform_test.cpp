// The Windows layers through the real Windows calls: the key's data protection, the taskbar identity and
// the settings folder chain, in folders with Korean names as on a Korean user's machine.
#include <windows.h>

#include <dpapi.h>
#include <shobjidl.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/json.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/key_protection.h"
#include "kelvarn/ui/main/main.h"

namespace fs = std::filesystem;
namespace kp = kelvarn::key_protection;
namespace dc = kelvarn::dev_config;

namespace {

// A stored key is this marker followed by the base64 text of the sealed bytes; the tests cut it
// off with substr(kMarker.size()) or put it in front to build stored values by hand.
constexpr std::string_view kMarker = "kelvarn-dpapi1:";

// Opens sealed bytes through the system call alone, so a test can check the stored form without
// relying on key_protection for both directions. The null third argument passes no extra entropy,
// so this opens only values sealed without any. A failure comes back as a text that no expected
// key equals, which shows up in the assertion's output.
std::string windows_unprotect(const std::string& sealed)
{
    // DATA_BLOB takes a non-const pointer even for input; the call only reads these bytes.
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return "<CryptUnprotectData failed>";
    // The opened bytes carry no terminating null, so the length must come from cbData, and the
    // copy has to be made before LocalFree releases the buffer.
    std::string clear(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return clear;
}

// Seals with a description of its own, standing in for a different program of the same user.
// Returns an empty string on failure, which the caller has to check.
std::string windows_protect(std::string_view clear)
{
    DATA_BLOB in{DWORD(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"another writer", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

std::string base64(const std::string& bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

std::string unbase64(std::string_view text)
{
    return QByteArray::fromBase64(QByteArray(text.data(), qsizetype(text.size()))).toStdString();
}

// Sets (or with nullptr removes) a variable of the process environment, as wide text.
void set_env(const wchar_t* name, const std::optional<fs::path>& value)
{
    // An empty value removes the variable in the Windows runtime, so nullopt and an empty path
    // have the same effect.
    _wputenv_s(name, value ? value->c_str() : L"");
}

class WindowsPlatform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        // The test's name becomes its folder, so tests of this fixture never share settings or key
        // files.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = fs::path(temp) / L"켈반 사용자 홍길동" / fs::path(name);
        // Clears what an interrupted run may have left, since the tests check which files exist.
        fs::remove_all(root_);
        fs::create_directories(root_);
        saved_config_ = save(L"KELVARN_CONFIG_DIR");
        saved_local_ = save(L"LOCALAPPDATA");
        saved_profile_ = save(L"USERPROFILE");
        // This variable wins over the other two, so one set on the machine would redirect every
        // settings path the tests expect.
        set_env(L"KELVARN_CONFIG_DIR", std::nullopt);
    }
    void TearDown() override
    {
        set_env(L"KELVARN_CONFIG_DIR", saved_config_);
        set_env(L"LOCALAPPDATA", saved_local_);
        set_env(L"USERPROFILE", saved_profile_);
        // With an error code the removal does not throw, so a file still held open cannot fail the
        // test during cleanup.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Copies the value at once, because the runtime's pointer may not outlive a later change of
    // the environment. An unset variable gives nullopt, which set_env turns back into a removal.
    static std::optional<fs::path> save(const wchar_t* name)
    {
        const wchar_t* value = _wgetenv(name);
        return value ? std::optional<fs::path>(fs::path(value)) : std::nullopt;
    }

    fs::path root_;
    std::optional<fs::path> saved_config_, saved_local_, saved_profile_;
};

TEST_F(WindowsPlatform, KeyIsSealedByTheUsersDataProtection)
{
    const std::string clear = "test_1a2b3c-열쇠";
    const std::string stored = kp::protect(clear, root_);
    // Stops here on a missing marker, because the substr below throws when the value is shorter
    // than the marker.
    ASSERT_TRUE(stored.starts_with(kMarker)) << stored;
    EXPECT_TRUE(kp::is_protected(stored));
    EXPECT_EQ(stored.find(clear), std::string::npos);
    // The sealed bytes are what Windows itself opens for this user.
    EXPECT_EQ(windows_unprotect(unbase64(std::string_view(stored).substr(kMarker.size()))), clear);
    EXPECT_EQ(kp::unprotect(stored, root_), clear);
    // Windows keeps the secret: no key file beside the settings.
    EXPECT_FALSE(fs::exists(kp::key_file(root_)));
}

TEST_F(WindowsPlatform, AKeySealedByWindowsReadsBackAndDamageIsRefused)
{
    const std::string sealed = windows_protect("sealed-elsewhere");
    ASSERT_FALSE(sealed.empty());
    const std::string stored = std::string(kMarker) + base64(sealed);
    EXPECT_EQ(kp::unprotect(stored, root_), "sealed-elsewhere");

    // The blob ends in its signature over the rest.
    std::string damaged = sealed;
    // XOR with a nonzero mask always changes the byte: 0x00 becomes 0x5A, 0x5A becomes 0x00.
    damaged.back() = char(damaged.back() ^ 0x5A);
    EXPECT_EQ(kp::unprotect(std::string(kMarker) + base64(damaged), root_), std::nullopt);
    EXPECT_EQ(kp::unprotect(std::string(kMarker) + "not base64!", root_), std::nullopt);
    // A value of the Linux layer cannot be opened here.
    EXPECT_EQ(kp::unprotect("kelvarn-aesgcm1:" + base64(sealed), root_), std::nullopt);
}

TEST_F(WindowsPlatform, SettingsFolderFollowsLocalAppDataThenTheUserProfile)
{
    const fs::path local = root_ / L"AppData" / L"Local";
    set_env(L"LOCALAPPDATA", local);
    EXPECT_EQ(dc::_settings_path(), local / "Kelvarn" / "public_settings.json");

    const fs::path profile = root_ / L"사용자";
    set_env(L"LOCALAPPDATA", std::nullopt);
    set_env(L"USERPROFILE", profile);
    EXPECT_EQ(dc::_settings_path(), profile / ".config" / "Kelvarn" / "public_settings.json");

    const fs::path chosen = root_ / L"설정";
    // USERPROFILE is still set from the step above, so all three variables compete here and the
    // chosen folder must win.
    set_env(L"KELVARN_CONFIG_DIR", chosen);
    set_env(L"LOCALAPPDATA", local);
    EXPECT_EQ(dc::_settings_path(), chosen / "Kelvarn" / "public_settings.json");
}

TEST_F(WindowsPlatform, KeySavedUnderAKoreanUserFolderIsProtectedAndReadBack)
{
    // Set before any save, so the key goes into the test's folder and not into the real user's
    // settings.
    set_env(L"LOCALAPPDATA", root_ / L"AppData" / L"Local");
    dc::save_public_settings("saved-key-123", "fast");
    const fs::path file = dc::_settings_path();
    ASSERT_TRUE(fs::exists(file));
    // Reads the raw file, since get_saved_api_key would return the opened key and hide how it was
    // stored.
    const kelvarn::Json saved = kelvarn::Json::parse(kelvarn::atomic_file::read_bytes(file));
    EXPECT_TRUE(saved.at("api_key").get<std::string>().starts_with(kMarker)) << saved.dump();
    EXPECT_EQ(dc::get_saved_api_key(), "saved-key-123");
    EXPECT_EQ(dc::get_speed_mode(), "fast");
}

TEST_F(WindowsPlatform, LegacyClearTextKeyIsStillRead)
{
    set_env(L"LOCALAPPDATA", root_ / L"AppData" / L"Local");
    const fs::path file = dc::_settings_path();
    fs::create_directories(file.parent_path());
    // The key has no marker and is padded with two spaces on each side; it must come back trimmed.
    kelvarn::atomic_file::write_bytes(file, R"({"api_key": "  legacy-clear-key  ", "speed_mode": "normal"})");
    EXPECT_EQ(dc::get_saved_api_key(), "legacy-clear-key");
}

// Wine's ntdll exports this function and the one of Windows does not.
bool under_wine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(WindowsTaskbar, IdentityIsSetAndReadBackThroughWindows)
{
    ASSERT_TRUE(kelvarn::main::set_taskbar_identity());
    PWSTR id = nullptr;
    const HRESULT read = GetCurrentProcessExplicitAppUserModelID(&id);
    // Both conditions are needed: the same result on real Windows goes on to the assertion below
    // and fails.
    if (read == E_NOTIMPL && under_wine())
        GTEST_SKIP() << "wine accepts the identity but cannot read it back (E_NOTIMPL); Windows reads it back";
    ASSERT_EQ(read, S_OK);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::wstring(id), L"Kelvarn.Kelvarn");
    // The system allocated the string for the caller, so it is released only after the comparison.
    CoTaskMemFree(id);
}

} // namespace
