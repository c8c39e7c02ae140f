// Linux: libcurl is opened by the first request, so the program starts without mapping it.

#include "kelvarn/core/curl_library.h"

#include <string>
#include <type_traits>

#include <dlfcn.h>

namespace kelvarn::curl_library {

using detail::load_failure;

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

} // namespace kelvarn::curl_library
