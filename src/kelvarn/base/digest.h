#pragma once
// Message digests as lowercase hexadecimal text (keys, fingerprints, cache names).

#include <span>
#include <string>
#include <string_view>

namespace kelvarn::digest {

// SHA-256 of the bytes, 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The same of the parts' bytes in order, as if joined: a record written in pieces is never joined.
std::string sha256_hex(std::span<const std::string_view> parts);

}  // namespace kelvarn::digest
