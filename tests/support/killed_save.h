#pragma once
// A save killed for real in the middle of its write (POSIX: a forked child and SIGKILL), for the tests of
// what the next save does with the temporary file it left, and the aged files planted beside it.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"

namespace kelvarn::testing {

// Marks a file as last written `age` before the clock seam's now (negative: ahead of it).
inline void stamp(const std::filesystem::path& file, std::chrono::seconds age)
{
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(kelvarn::clock::now_utc() - age));
}

inline void plant(const std::filesystem::path& file, std::chrono::seconds age)
{
    std::ofstream(file) << "planted";
    stamp(file, age);
}

// A file planted beside a killed save's leftover, and whether the next save takes it away.
struct Planted
{
    std::string name;
    std::chrono::seconds age;
    bool removed;
};

// Ages a killed save's `leftover` two hours and plants `files` beside it.
inline void plant_beside(const std::filesystem::path& leftover, const std::vector<Planted>& files)
{
    stamp(leftover, std::chrono::hours(2));
    for (const Planted& file : files)
        plant(leftover.parent_path() / file.name, file.age);
}

// After the next save: the leftover is gone, and of the files planted beside it just those it should take.
inline void expect_taken_away(const std::filesystem::path& leftover, const std::vector<Planted>& files)
{
    EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover.filename().string();
    for (const Planted& file : files)
        EXPECT_EQ(!std::filesystem::exists(leftover.parent_path() / file.name), file.removed) << file.name;
}

} // namespace kelvarn::testing

#ifndef _WIN32

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include <unistd.h>

#include <sys/wait.h>

namespace kelvarn::testing {

// Forks a child that runs `save` and kills it (SIGKILL) once a file of `folder` that `is_temp` accepts is
// there: the file it left, or none when the save ended before one was seen.
inline std::optional<std::filesystem::path>
leftover_of_a_killed_save(const std::filesystem::path& folder,
                          const std::function<bool(std::string_view name)>& is_temp, const std::function<void()>& save)
{
    namespace fs = std::filesystem;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::alarm(20); // a child the test failed to kill still ends
        // On a thread of its own: the temporary names come from a per-thread generator.
        std::thread([&] {
            try {
                save();
            } catch (...) {
            }
        }).join();
        ::_exit(0);
    }
    std::optional<fs::path> temp;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!temp && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (is_temp(it->path().filename().string()))
                temp = it->path();
        if (!temp && ::waitpid(child, &status, WNOHANG) == child)
            return std::nullopt; // saved whole before it was seen
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (temp && fs::exists(*temp))
        return temp;
    return std::nullopt;
}

} // namespace kelvarn::testing

#endif
