#include "kelvarn/core/equipment_engine/atomic_json.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include "kelvarn/base/errors.h"
#include "kelvarn/base/native_file.h"

namespace kelvarn::core::equipment_engine {

namespace {

namespace fs = std::filesystem;

// Python's OSError text: "[Errno 13] Permission denied: 'path'".
FileError file_error(const std::error_code& error, const fs::path& path)
{
    return native_file::os_error(error, path);
}

// os.getpid() and threading.get_ident(): distinct writers never share a temporary file.
std::string writer_identity()
{
#ifdef _WIN32
    return std::to_string(_getpid()) + "." + std::to_string(GetCurrentThreadId());
#else
    return std::to_string(::getpid()) + "." + std::to_string(static_cast<unsigned long>(::pthread_self()));
#endif
}

#ifndef _WIN32
// The C library's reason for the last failure, or `fallback` when it left none.
std::error_code last_error(std::errc fallback)
{
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}
#endif

} // namespace

void atomic_write_json(const fs::path& path, const Json& obj)
{
    std::error_code error;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error)
            throw file_error(error, path.parent_path());
    }
    fs::path name = path.filename(); // kept a path: a Korean name survives on Windows too
    name += "." + writer_identity() + ".tmp";
    const fs::path temp = path.parent_path() / name;
#ifdef _WIN32
    native_file::Writer out;
    if (const int failed = out.open(temp, native_file::Creation::Always))
        throw native_file::os_error(failed, temp);
    // The file exists before the value is written out, so a value without JSON form leaves it.
    const std::string text = json::dumps_compact(obj);
    int failed = out.write_all(text);
    if (failed == 0)
        failed = out.flush();
    if (const int closed = out.close(); failed == 0)
        failed = closed;
    const bool written = failed == 0;
    if (written)
        failed = native_file::move_over(temp, path);
    if (failed != 0) {
        // Unlike a value without JSON form, a failed write or move takes its temporary file along.
        native_file::remove_file(temp);
        throw native_file::os_error(failed, written ? path : temp);
    }
#else
    {
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw file_error(last_error(std::errc::permission_denied), temp);
        // The file exists before the value is written out, so a value without JSON form leaves it.
        const std::string text = json::dumps_compact(obj);
        errno = 0;
        out.write(text.data(), std::streamsize(text.size()));
        out.close();
        if (!out)
            throw file_error(last_error(std::errc::io_error), temp);
    }
    fs::rename(temp, path, error);
    if (error)
        throw file_error(error, path);
#endif
}

} // namespace kelvarn::core::equipment_engine
