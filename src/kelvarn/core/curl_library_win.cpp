// Windows: libcurl is linked with the program.

#include "kelvarn/core/curl_library.h"

namespace kelvarn::curl_library {

// The linker has already resolved these functions, so there is no lookup that can fail and the
// error stays empty. Each slot must be set here, because one left out keeps its nullptr default
// and would crash when called. A function added to the table needs a line here and in the Linux
// load.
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

} // namespace kelvarn::curl_library
