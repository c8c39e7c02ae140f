// Windows: Qt does not use fontconfig, so there is nothing to read ahead.

#include "kelvarn/ui/main/font_preload.h"

namespace kelvarn::main {

FontPreload::FontPreload() noexcept = default;

} // namespace kelvarn::main
