#pragma once
// Fontconfig reads its configuration (the XML files under /etc/fonts) and its font caches the first
// time anyone asks, which is Qt's font database on the GUI thread just before the first window is
// built: about a sixth of the work before the first frame. Started at launch on a worker, that reading
// overlaps the connection to the display and the platform plugin's loading; Qt then finds fontconfig
// ready. Nothing else changes: Qt asks the same configuration for the same fonts. A no-op where Qt
// does not use fontconfig (Windows).

#include <thread>

namespace kelvarn::main {

class FontPreload
{
public:
    FontPreload() noexcept;
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // Returns once fontconfig is ready (or at once when the worker could not start). Call before the
    // first use of QFontDatabase, so the GUI thread does not read the configuration a second time.
    void wait() noexcept;

private:
    std::thread worker_;
};

} // namespace kelvarn::main
