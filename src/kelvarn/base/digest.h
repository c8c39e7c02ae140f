#pragma once
// Message digests as lowercase hexadecimal text (keys, fingerprints, cache names).

#include <string>
#include <string_view>

namespace kelvarn::digest {

// SHA-256 of the bytes, 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace kelvarn::digest
