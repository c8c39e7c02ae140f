#include "kelvarn/core/equipment_engine/atomic_json.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include "kelvarn/base/errors.h"

namespace kelvarn::core::equipment_engine {

namespace {

namespace fs = std::filesystem;

// Python's OSError text: "[Errno 13] Permission denied: 'path'".
FileError file_error(const std::error_code& error, const fs::path& path)
{
    return FileError("[Errno " + std::to_string(error.value()) + "] " + error.message() + ": '" + path.string() + "'");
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

// The C library's reason for the last failure, or `fallback` when it left none.
std::error_code last_error(std::errc fallback)
{
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

} // namespace

void atomic_write_json(const fs::path& path, const Json& obj)
{
    std::error_code error;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error)
            throw file_error(error, path.parent_path());
    }
    const fs::path temp = path.parent_path() / (path.filename().string() + "." + writer_identity() + ".tmp");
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
}

} // namespace kelvarn::core::equipment_engine
