/*
 * Computes SHA-256 through OpenSSL's EVP interface. The single-text form passes its argument on as
 * a one-element span, so both forms share one path.
 */
#include "kelvarn/base/digest.h"

#include <memory>

#include <openssl/evp.h>

#include "kelvarn/base/crypto_init.h"
#include "kelvarn/base/errors.h"

namespace kelvarn::digest {

std::string sha256_hex(std::string_view bytes)
{
    return sha256_hex(std::span<const std::string_view>(&bytes, 1));
}

std::string sha256_hex(std::span<const std::string_view> parts)
{
    crypto_init::ensure();
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    // The first failed step clears `ok`, which ends the loop and skips the final call, so each
    // failure reaches the one throw.
    for (std::size_t i = 0; ok && i < parts.size(); ++i)
        ok = EVP_DigestUpdate(context.get(), parts[i].data(), parts[i].size()) == 1;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw RuntimeError("SHA-256 계산에 실패했습니다.");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(std::size_t(length) * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: byte 0x3A gives '3', then 'a'.
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return text;
}

}  // namespace kelvarn::digest
