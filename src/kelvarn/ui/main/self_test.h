#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <QString>

namespace kelvarn::main {

// Largest inflated size of a gzip fixture: a small file that inflates to gigabytes is refused early.
inline constexpr std::size_t MAX_FIXTURE_BYTES = std::size_t(256) << 20;

// The inflated bytes of a gzip file's contents (one member or several in a row). Throws DataError
// naming `file` for anything else, and as soon as more than MAX_FIXTURE_BYTES come out.
std::string gunzip(const std::string& bytes, const std::filesystem::path& file);
// The same, handing zlib at most `feed_limit` input bytes at a time (the form above hands it the most
// its 32-bit count takes); tests show with small pieces that the seams between them hold.
std::string gunzip(const std::string& bytes, const std::filesystem::path& file, std::size_t feed_limit);

// The unattended self-test of an installed build into the folder `target`: writes "native-trace.log",
// a screenshot per view and "report.json" there, and returns 0 when the report's "ok" is true, else 1.
// When the folder, the trace or the report cannot be made it writes the reason to standard error and
// returns 1 without a report.
int self_test(const QString& target);

} // namespace kelvarn::main
