/*
 * Allocates the home page without a parent; the caller owns it.
 */
#include "kelvarn/ui/main/home_page.h"

namespace kelvarn::main {

HomePage* create_home_page()
{
    return new HomePage;
}

} // namespace kelvarn::main
