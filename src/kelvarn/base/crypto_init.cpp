#include "kelvarn/base/crypto_init.h"

#include <openssl/crypto.h>

#include "kelvarn/base/errors.h"

namespace kelvarn::crypto_init {

void ensure()
{
    // The first initialisation decides: once configuration loading is off, a later request for it
    // (libcurl asks for it) finds the step done.
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    if (!ready)
        throw RuntimeError("암호화 라이브러리(OpenSSL)를 초기화하지 못했습니다.");
}

} // namespace kelvarn::crypto_init
