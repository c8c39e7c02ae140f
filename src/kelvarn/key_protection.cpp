/*
 * Recognises a protected value by its marker prefix alone, without decoding it, and builds the key
 * file's path without touching the disk.
 */
#include "kelvarn/key_protection.h"

#include "kelvarn/key_protection_internal.h"

namespace kelvarn::key_protection {

namespace fs = std::filesystem;

bool is_protected(std::string_view stored)
{
    return stored.starts_with(detail::kAesMarker) || stored.starts_with(detail::kDpapiMarker);
}

fs::path key_file(const fs::path& folder)
{
    return folder / "public_settings.key";
}

} // namespace kelvarn::key_protection
