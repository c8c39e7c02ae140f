#pragma once
// Short per-item display rows of an item-equipment answer, and the image download of the detail
// view. Stateless; any thread.

#include <optional>
#include <string>

#include <QByteArray>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// A new list of the answer's "item_equipment" entries; empty for an absent, null or empty answer
// or list (and for a value that is no list).
Json _active_item_equipment(const Json& equip_json);
// "레전드리 | A / B / C": the grade and the non-blank lines; "-" when both are missing.
std::string _potential_summary(const Json& item, bool additional = false);
// One {"part", "name", "starforce", "flame", "potential", "additional"} text map per equipped item.
Json _equipment_detail_rows(const Json& equip_json);

// The body of one GET of an image address, at most 2,000,000 bytes; none for an empty address, an
// address that is neither https nor http to a loopback host, a redirect or error status, a failed
// connection or a transfer past 6 seconds. Never throws.
std::optional<QByteArray> _download_image_bytes(const std::string& url) noexcept;

} // namespace kelvarn::core::equipment_engine
