#include "kelvarn/core/curl_library.h"

#include <type_traits>

#include "kelvarn/base/crypto_init.h"
#include "kelvarn/base/errors.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace kelvarn::curl_library {

namespace {

constexpr const char* PROGRAM_LIBRARY = "libcurl.so.4";

std::string load_failure(const std::string& detail)
{
    return "네트워크 라이브러리(libcurl)를 불러오지 못해 서버에 요청할 수 없습니다. libcurl 4를 설치해 "
           "주세요. (" +
           detail + ")";
}

} // namespace

#ifdef _WIN32

Loaded load(const char*)
{
    auto table = std::make_unique<Functions>();
    table->global_init = &curl_global_init;
    table->easy_init = &curl_easy_init;
    table->easy_setopt = &curl_easy_setopt;
    table->easy_getinfo = &curl_easy_getinfo;
    table->easy_perform = &curl_easy_perform;
    table->easy_cleanup = &curl_easy_cleanup;
    table->easy_strerror = &curl_easy_strerror;
    table->slist_append = &curl_slist_append;
    table->slist_free_all = &curl_slist_free_all;
    table->multi_init = &curl_multi_init;
    table->multi_setopt = &curl_multi_setopt;
    table->multi_add_handle = &curl_multi_add_handle;
    table->multi_remove_handle = &curl_multi_remove_handle;
    table->multi_perform = &curl_multi_perform;
    table->multi_info_read = &curl_multi_info_read;
    table->multi_poll = &curl_multi_poll;
    table->multi_wakeup = &curl_multi_wakeup;
    table->multi_cleanup = &curl_multi_cleanup;
    return {std::move(table), {}};
}

#else

Loaded load(const char* file)
{
    // Kept open for the life of the process: handles and connections outlive any one caller.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        return {nullptr, load_failure(reason != nullptr ? reason : file)};
    }
    auto table = std::make_unique<Functions>();
    std::string missing;
    const auto find = [&](auto& slot, const char* name) {
        // POSIX guarantees a data pointer from dlsym converts to a function pointer.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
        if (slot == nullptr)
            missing += missing.empty() ? name : std::string(", ") + name;
    };
    find(table->global_init, "curl_global_init");
    find(table->easy_init, "curl_easy_init");
    find(table->easy_setopt, "curl_easy_setopt");
    find(table->easy_getinfo, "curl_easy_getinfo");
    find(table->easy_perform, "curl_easy_perform");
    find(table->easy_cleanup, "curl_easy_cleanup");
    find(table->easy_strerror, "curl_easy_strerror");
    find(table->slist_append, "curl_slist_append");
    find(table->slist_free_all, "curl_slist_free_all");
    find(table->multi_init, "curl_multi_init");
    find(table->multi_setopt, "curl_multi_setopt");
    find(table->multi_add_handle, "curl_multi_add_handle");
    find(table->multi_remove_handle, "curl_multi_remove_handle");
    find(table->multi_perform, "curl_multi_perform");
    find(table->multi_info_read, "curl_multi_info_read");
    find(table->multi_poll, "curl_multi_poll");
    find(table->multi_wakeup, "curl_multi_wakeup");
    find(table->multi_cleanup, "curl_multi_cleanup");
    if (!missing.empty()) {
        dlclose(library);
        return {nullptr, load_failure(std::string(file) + "에 없는 함수: " + missing)};
    }
    return {std::move(table), {}};
}

#endif

namespace {

const Loaded& program_library()
{
    static const Loaded loaded = [] {
        // libcurl's TLS on Linux initialises libcrypto, configuration included, unless it is done first.
        crypto_init::ensure();
        Loaded opened = load(PROGRAM_LIBRARY);
        if (opened.functions && opened.functions->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return Loaded{nullptr, load_failure("curl_global_init")};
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
