#pragma once
// The per-candidate phase of the standalone equipment search: fetch each pending candidate's
// equipment (one at a time, or on a pool of "equip" threads), judge it, keep the first matching item
// of each character as a result row and request checkpoint saves on a count and time cadence.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"

namespace kelvarn::core::equipment_engine {

using ScanProgressCallback = std::function<void(const std::string& stage, std::int64_t done, std::int64_t total)>;
using ScanResultCallback = std::function<void(const Json& row)>;
// Item names met in fetched equipment, handed over in batches at the saves.
using CatalogCallback = std::function<void(const std::set<std::string>& names)>;

// Runs the scan over the pending candidates of the checkpoint's record and returns how many result rows
// the record holds. Every callback runs on the calling thread; an error of catalog_cb is ignored. The
// saves, the closing one included, are only requested: Checkpoint::flush or save puts them on disk. A
// failed write is logged once per kind and the scan goes on.
// Throws InputError for a "scan_workers" or "max_inflight" that is no integer (before any fetch),
// DataError for a candidate without character_name, CancelledError on a stop and
// ApiKeyInvalidError when the Open API rejects the key; any such exit joins the pool
// first and makes no closing save. Other lookup failures are recorded per candidate as "error".
std::size_t scan_candidates(AdaptiveApiClient& client, const Json& cfg, Checkpoint& checkpoint,
                            const LogCallback& log_cb, const ScanProgressCallback& progress_cb,
                            const ScanResultCallback& result_cb, const CatalogCallback& catalog_cb = {});

} // namespace kelvarn::core::equipment_engine
