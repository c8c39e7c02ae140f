/*
 * Opens the program's libcurl on first use and hands out its function table. One static result
 * serves both accessors: get turns a stored failure into an exception, get_or_null into nullptr.
 */
#include "kelvarn/core/curl_library.h"

#include "kelvarn/base/crypto_init.h"
#include "kelvarn/base/errors.h"

namespace kelvarn::curl_library {

namespace {

constexpr const char* PROGRAM_LIBRARY = "libcurl.so.4";

} // namespace

std::string detail::load_failure(const std::string& reason)
{
    return "네트워크 라이브러리(libcurl)를 불러오지 못해 서버에 요청할 수 없습니다. libcurl 4를 설치해 "
           "주세요. (" +
           reason + ")";
}

namespace {

const Loaded& program_library()
{
    // If the initialiser itself throws, nothing is stored and the next call tries again.
    static const Loaded loaded = [] {
        // libcurl's TLS on Linux initialises libcrypto, configuration included, unless it is done first.
        crypto_init::ensure();
        Loaded opened = load(PROGRAM_LIBRARY);
        // A table whose global init fails is replaced by an error, so callers never get functions
        // that are not ready.
        if (opened.functions && opened.functions->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return Loaded{nullptr, detail::load_failure("curl_global_init")};
        return opened;
    }();
    return loaded;
}

} // namespace

const Functions& get()
{
    const Loaded& loaded = program_library();
    if (!loaded.functions)
        throw RuntimeError(loaded.error);
    return *loaded.functions;
}

const Functions* get_or_null() noexcept
{
    try {
        return program_library().functions.get();
    } catch (...) {
        return nullptr; // only the first use allocates
    }
}

} // namespace kelvarn::curl_library
