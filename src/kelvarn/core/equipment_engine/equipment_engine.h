#pragma once
// Module kelvarn.core.equipment_engine: the Open API client with its pacing, request flow and cache
// policy, the in-process response cache and the per-URL cache file services; the equipment option
// vocabulary, item matching and the option, flame and item-name catalogs; Korea-time dates, ranking
// candidates, the atomic JSON writer, cash item lists, the standalone search checkpoint,
// its result row, candidate scan and equipment detail helpers.

#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/atomic_json.h"
#include "kelvarn/core/equipment_engine/cash_lists.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/equipment_engine/detail_helpers.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/equipment_engine/file_cache.h"
#include "kelvarn/core/equipment_engine/flame_catalog.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/equipment_engine/option_catalog.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/equipment_engine/process_cache.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/equipment_engine/result_row.h"
#include "kelvarn/core/equipment_engine/scan.h"
