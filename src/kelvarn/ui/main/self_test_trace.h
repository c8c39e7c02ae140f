#pragma once
// The self-test's trace file: one line per start-up checkpoint, written straight to the descriptor so
// the last line always names the last step reached, even when the process dies right after.

#include <filesystem>
#include <string_view>

namespace kelvarn::main {

// Creates or empties the file and returns its descriptor, which stays open for the rest of the
// process (the fatal-fault record goes into it too). Throws FileError.
int open_trace(const std::filesystem::path& path);

// Writes `name` and a line end. Throws FileError when the write fails.
void write_checkpoint(int fd, std::string_view name);

} // namespace kelvarn::main
