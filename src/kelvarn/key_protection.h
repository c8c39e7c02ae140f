#pragma once
// Per-user protection of the saved Open API key, so that only the same user account can read it back.
//
// Linux: AES-256-GCM with a random 32-byte per-user key kept in its own 0600 file ("public_settings.key")
// in the settings folder; Windows: DPAPI. A protected value is text that starts with a marker prefix, so
// any other value is recognised as a clear-text key of an older settings file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarn::key_protection {

// True when `stored` carries a protection marker (of either platform).
bool is_protected(std::string_view stored);

// The protected text form of `clear` for the current user. `folder` is the settings folder that holds
// (or will hold) the per-user key file; it must exist. Throws FileError when the key file cannot be
// created or read, RuntimeError when the cipher fails.
std::string protect(std::string_view clear, const std::filesystem::path& folder);

// The clear text of a protected value, or no value when it cannot be recovered (not protected, another
// user's or another machine's value, a missing or changed key file, a damaged value). Never throws.
std::optional<std::string> unprotect(std::string_view stored, const std::filesystem::path& folder);

// The per-user key file inside `folder` (Linux only; DPAPI needs none).
std::filesystem::path key_file(const std::filesystem::path& folder);

} // namespace kelvarn::key_protection
