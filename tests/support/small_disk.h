#pragma once
// A small file system of the test's own: a tmpfs of a given size mounted on a fresh temporary folder
// for the life of the object, then unmounted and removed. Only root may mount one (and Windows has no
// tmpfs): elsewhere `mounted()` is false and the test skips with `skip_reason()`.

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "support/host.h"

namespace kelvarn::testing {

class SmallDisk
{
public:
    explicit SmallDisk(std::uint64_t bytes)
    {
#ifdef __linux__
        if (::geteuid() != 0) {
            reason_ = "mounting a small tmpfs needs root; this test runs as another user";
            return;
        }
        path_ = make_temp_dir("kelvarn-small-disk");
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            reason_ = std::string("mount of a small tmpfs refused: ") + std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
            return;
        }
        mounted_ = true;
#else
        (void)bytes;
        reason_ = "no tmpfs to mount on this system";
#endif
    }
    ~SmallDisk()
    {
#ifdef __linux__
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const
    {
        return mounted_;
    }
    const std::string& skip_reason() const
    {
        return reason_;
    }
    const std::filesystem::path& path() const
    {
        return path_;
    }

    std::uint64_t available() const
    {
        std::error_code ec;
        return std::uint64_t(std::filesystem::space(path_, ec).available);
    }

    // Takes space with a file of its own until at most `free_bytes` stay available.
    void fill_to(std::uint64_t free_bytes)
    {
        std::ofstream out(path_ / ".filler", std::ios::binary | std::ios::app);
        const std::vector<char> block(1 << 16, 'x');
        while (out && available() > free_bytes) {
            const std::uint64_t over = available() - free_bytes;
            out.write(block.data(), std::streamsize(std::min<std::uint64_t>(over, block.size())));
            out.flush();
        }
    }
    // Gives the space back.
    void unfill()
    {
        std::error_code ignored;
        std::filesystem::remove(path_ / ".filler", ignored);
    }

private:
    std::filesystem::path path_;
    std::string reason_;
    bool mounted_ = false;
};

} // namespace kelvarn::testing
