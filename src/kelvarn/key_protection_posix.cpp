// The key sealed with AES-256-GCM under a random key kept in an owner-only file beside the settings.

#include "kelvarn/key_protection.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/crypto_init.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/key_protection_internal.h"

namespace kelvarn::key_protection {

namespace fs = std::filesystem;

using detail::from_base64;
using detail::kAesMarker;
using detail::to_base64;

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Binds the cipher text to its use, so a value cannot be moved to another purpose unnoticed.
constexpr std::string_view kAad = "kelvarn public_settings api_key";

// Wipes key material when it goes out of scope.
struct SecretBytes
{
    std::string bytes;
    ~SecretBytes()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

std::optional<std::string> read_key(const fs::path& path)
{
    try {
        std::string bytes = atomic_file::read_bytes(path);
        if (bytes.size() == kKeySize)
            return bytes;
        OPENSSL_cleanse(bytes.data(), bytes.size());
    } catch (const FileError&) {
    }
    return std::nullopt;
}

// Publishes a fresh key only where none exists yet: a complete 0600 temporary file, then a hard link
// that fails when another process got there first (whose key is then used).
std::string create_key(const fs::path& path)
{
    SecretBytes fresh;
    fresh.bytes.assign(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.bytes.data()), int(kKeySize)) != 1)
        throw RuntimeError("random key generation failed");

    // The program's mark: a killed creation's copy of the key is found by the settings' sweep.
    const fs::path temp =
        atomic_file::temp_path_for(path, native_file::random_tag("0123456789abcdefghijklmnopqrstuvwxyz"));
    native_file::Writer file;
    if (const int error = file.open(temp, native_file::Creation::New, fs::perms::owner_read | fs::perms::owner_write))
        throw native_file::os_error(error, temp);
    int error = file.write_all(fresh.bytes);
    if (const int closed = file.close(); error == 0)
        error = closed;
    if (error != 0) {
        native_file::remove_file(temp);
        throw native_file::os_error(error, path);
    }
    // A hard link fails when another process got there first; the temporary file goes either way.
    const int linked = ::link(temp.c_str(), path.c_str());
    const int link_errno = errno;
    if (linked != 0 && link_errno != EEXIST) {
        // No hard links on this file system: a plain rename.
        if (const int moved = native_file::move_over(temp, path)) {
            native_file::remove_file(temp);
            throw native_file::os_error(moved, path);
        }
        return fresh.bytes;
    }
    native_file::remove_file(temp);
    if (linked == 0)
        return fresh.bytes;
    if (std::optional<std::string> existing = read_key(path))
        return *existing;
    // The existing key file is damaged: nothing it protected can be read anyway, so replace it.
    atomic_file::write_bytes(path, fresh.bytes, fs::perms::owner_read | fs::perms::owner_write,
                             atomic_file::Namer::program);
    return fresh.bytes;
}

struct CipherContext
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* uc(const char* p)
{
    return reinterpret_cast<const unsigned char*>(p);
}
unsigned char* uc(char* p)
{
    return reinterpret_cast<unsigned char*>(p);
}

std::optional<std::string> encrypt(std::string_view clear, const std::string& key)
{
    std::string out(kNonceSize + clear.size() + kTagSize, '\0');
    char* nonce = out.data();
    char* body = out.data() + kNonceSize;
    char* tag = body + clear.size();
    if (RAND_bytes(uc(nonce), int(kNonceSize)) != 1)
        return std::nullopt;
    CipherContext c;
    int length = 0;
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, uc(key.data()), uc(nonce)) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &length, uc(kAad.data()), int(kAad.size())) != 1 ||
        EVP_EncryptUpdate(c.ctx, uc(body), &length, uc(clear.data()), int(clear.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, uc(body) + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag) != 1)
        return std::nullopt;
    return out;
}

std::optional<std::string> decrypt(std::string_view sealed, const std::string& key)
{
    if (sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const char* nonce = sealed.data();
    const char* body = nonce + kNonceSize;
    const std::size_t body_size = sealed.size() - kNonceSize - kTagSize;
    std::string tag(body + body_size, kTagSize);
    SecretBytes clear;
    clear.bytes.assign(body_size + 16, '\0');
    CipherContext c;
    int length = 0, total = 0;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, uc(key.data()), uc(nonce)) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &length, uc(kAad.data()), int(kAad.size())) != 1 ||
        EVP_DecryptUpdate(c.ctx, uc(clear.bytes.data()), &length, uc(body), int(body_size)) != 1)
        return std::nullopt;
    total = length;
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, uc(clear.bytes.data()) + total, &length) != 1)
        return std::nullopt;
    total += length;
    return std::string(clear.bytes.data(), std::size_t(total));
}

} // namespace

std::string protect(std::string_view clear, const fs::path& folder)
{
    crypto_init::ensure();
    const fs::path path = key_file(folder);
    SecretBytes key;
    if (std::optional<std::string> existing = read_key(path))
        key.bytes = std::move(*existing);
    else
        key.bytes = create_key(path);
    const std::optional<std::string> sealed = encrypt(clear, key.bytes);
    if (!sealed)
        throw RuntimeError("AES-256-GCM encryption failed");
    return std::string(kAesMarker) + to_base64(QByteArray(sealed->data(), qsizetype(sealed->size())));
}

std::optional<std::string> unprotect(std::string_view stored, const fs::path& folder)
{
    try {
        crypto_init::ensure();
        if (!stored.starts_with(kAesMarker))
            return std::nullopt;
        const std::optional<QByteArray> sealed = from_base64(stored.substr(kAesMarker.size()));
        if (!sealed)
            return std::nullopt;
        SecretBytes key;
        std::optional<std::string> loaded = read_key(key_file(folder));
        if (!loaded)
            return std::nullopt;
        key.bytes = std::move(*loaded);
        return decrypt(sealed->toStdString(), key.bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace kelvarn::key_protection
