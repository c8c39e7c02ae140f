#include "kelvarn/base/digest.h"

#include <openssl/evp.h>

#include "kelvarn/base/errors.h"

namespace kelvarn::digest {

std::string sha256_hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw RuntimeError("SHA-256 계산에 실패했습니다.");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(std::size_t(length) * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return text;
}

}  // namespace kelvarn::digest
