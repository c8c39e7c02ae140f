// The union tool's module-level names.

#include "kelvarn/ui/union_ui/union_ui.h"

#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"

namespace kelvarn::ui::union_ui {

const std::filesystem::path& BASE_DIR()
{
    return paths::ASSET_DIR();
}

std::string _personal_api_key()
{
    return dev_config::get_nexon_api_key();
}

} // namespace kelvarn::ui::union_ui
