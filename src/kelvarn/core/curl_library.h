#pragma once

// The libcurl functions the program calls, reached through one table. On Linux libcurl is opened the
// first time a request needs it: linked, it maps some thirty libraries of its own (TLS, LDAP,
// Kerberos, SSH, ...) before the first window, none of which the home screen uses. On Windows the
// executable ships libcurl's DLL and the table holds the linked functions.

#include <memory>
#include <string>

#include <curl/curl.h>

namespace kelvarn::curl_library {

struct Functions
{
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* easy) = nullptr;
    void (*easy_cleanup)(CURL* easy) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;
    curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
    void (*slist_free_all)(curl_slist* list) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...) = nullptr;
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy) = nullptr;
    CURLMcode (*multi_perform)(CURLM* multi, int* running) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM* multi, int* queued) = nullptr;
    CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeout_ms,
                            int* ready) = nullptr;
    CURLMcode (*multi_wakeup)(CURLM* multi) = nullptr;
    CURLMcode (*multi_cleanup)(CURLM* multi) = nullptr;
};

// A library opened from `file` with every function found, or why not, in Korean for the player.
struct Loaded
{
    std::unique_ptr<const Functions> functions;
    std::string error;
};

// Opens `file` and looks up the functions; nothing is kept, so a test can name a file that is not
// there. On Windows `file` is ignored and the linked functions are given.
Loaded load(const char* file);

// The program's libcurl, opened and globally initialised once, on first use from any thread.
// Throws kelvarn::RuntimeError with the Korean reason when it cannot be opened, on every call.
const Functions& get();

// get() for callers that report a failure their own way: nullptr when libcurl cannot be opened.
const Functions* get_or_null() noexcept;

namespace detail {
// The Korean text of a library that could not be loaded, with the system's reason.
std::string load_failure(const std::string& reason);
} // namespace detail

} // namespace kelvarn::curl_library
