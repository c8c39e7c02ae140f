/*
 * Joins the worker thread on request, and at the latest on destruction.
 */
#include "kelvarn/ui/main/font_preload.h"

namespace kelvarn::main {

FontPreload::~FontPreload()
{
    wait();
}

// Joining clears joinable(), so the destructor's second call does nothing.
void FontPreload::wait() noexcept
{
    if (worker_.joinable())
        worker_.join();
}

} // namespace kelvarn::main
