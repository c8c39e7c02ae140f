// The key sealed with Windows' own data protection (DPAPI) for the user's account.

#include "kelvarn/key_protection.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dpapi.h>

#include "kelvarn/base/errors.h"
#include "kelvarn/key_protection_internal.h"

namespace kelvarn::key_protection {

namespace fs = std::filesystem;

using detail::from_base64;
using detail::kDpapiMarker;
using detail::to_base64;

namespace {

// Runs DPAPI in either direction. The UI_FORBIDDEN flag makes a call that would need a prompt fail
// instead, and a failure comes back as no value.
std::optional<std::string> dpapi(std::string_view input, bool protect_it)
{
    DATA_BLOB in{static_cast<DWORD>(input.size()), reinterpret_cast<BYTE*>(const_cast<char*>(input.data()))};
    DATA_BLOB out{};
    const BOOL ok = protect_it
                        ? CryptProtectData(&in, L"Kelvarn", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                        : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok)
        return std::nullopt;
    // Copied by length, since the blob is binary and may contain zero bytes.
    std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // Only the decrypted output is clear text, so only that buffer is wiped, and this has to
    // happen before LocalFree gives it up.
    if (!protect_it)
        SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

} // namespace

std::string protect(std::string_view clear, const fs::path& folder)
{
    (void)folder;
    const std::optional<std::string> sealed = dpapi(clear, true);
    if (!sealed)
        throw RuntimeError("CryptProtectData failed");
    return std::string(kDpapiMarker) + to_base64(QByteArray(sealed->data(), qsizetype(sealed->size())));
}

std::optional<std::string> unprotect(std::string_view stored, const fs::path& folder)
{
    try {
        (void)folder;
        // Clear text and values with the AES marker end here, before any decoding.
        if (!stored.starts_with(kDpapiMarker))
            return std::nullopt;
        const std::optional<QByteArray> sealed = from_base64(stored.substr(kDpapiMarker.size()));
        if (!sealed)
            return std::nullopt;
        // The view points into sealed, which stays alive until the call has returned.
        return dpapi(std::string_view(sealed->constData(), std::size_t(sealed->size())), false);
    } catch (const std::exception&) {
        // Even a failed allocation becomes no value, which keeps the promise not to throw.
        return std::nullopt;
    }
}

} // namespace kelvarn::key_protection
