/*
 * Gives a test a folder that lives as long as one TempDir, builds paths under it with operator/,
 * and moves whole files through strings as raw bytes, without line-end translation.
 */
#pragma once
// Small helpers of the game-catalog tests: a temporary folder and whole-file reads and writes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/host.h"

namespace kelvarn::test {

class TempDir
{
public:
    TempDir() : path_(kelvarn::testing::make_temp_dir("kelvarn-catalog")) {}
    ~TempDir()
    {
        // The owner gets full rights back first, so a folder whose rights a test took away can
        // still be removed. Both calls take an error code because an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names in a folder that end in ".tmp": left-over temporary files.
inline int temp_files_in(const std::filesystem::path& folder)
{
    int count = 0;
    // With an error code, a folder that cannot be opened gives the end iterator, so the count is 0
    // instead of an exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".tmp")
            ++count;
    return count;
}

} // namespace kelvarn::test
