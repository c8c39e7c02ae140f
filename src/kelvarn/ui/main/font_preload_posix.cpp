// Linux: Qt's font database asks fontconfig.

#include "kelvarn/ui/main/font_preload.h"

#include <system_error>

#include <fontconfig/fontconfig.h>

namespace kelvarn::main {

FontPreload::FontPreload() noexcept
{
    try {
        // FcInit keeps the first configuration made; one made here or by Qt is the same.
        worker_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: Qt reads the configuration itself, as it would anyway.
    }
}

} // namespace kelvarn::main
