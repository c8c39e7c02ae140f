#include "kelvarn/ui/main/font_preload.h"

#include <system_error>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

namespace kelvarn::main {

FontPreload::FontPreload() noexcept
{
#ifndef _WIN32
    try {
        // FcInit keeps the first configuration made; one made here or by Qt is the same.
        worker_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: Qt reads the configuration itself, as it would anyway.
    }
#endif
}

FontPreload::~FontPreload()
{
    wait();
}

void FontPreload::wait() noexcept
{
    if (worker_.joinable())
        worker_.join();
}

} // namespace kelvarn::main
