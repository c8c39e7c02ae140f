#pragma once
// The result view: cells with row ids and numeric sort keys, and the bar above a result table.

#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
