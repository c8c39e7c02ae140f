#pragma once
// Width-responsive condition grids and the self-sizing search-form scroll area. GUI thread only.

#include "kelvarn/ui/responsive/responsive_grid.h"
#include "kelvarn/ui/responsive/search_form_scroll.h"
