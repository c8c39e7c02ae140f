#pragma once
// The result view: cells with row ids and numeric sort keys, the bar above a result table and its keys.

#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/shared/result_view/table_keys.h"
