#include "kelvarn/core/equipment_engine/atomic_json.h"

#include <string>
#include <system_error>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"

namespace kelvarn::core::equipment_engine {

namespace fs = std::filesystem;

void atomic_write_json(const fs::path& path, const Json& obj, atomic_file::Namer namer)
{
    std::error_code error;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error)
            throw native_file::os_error(error, path.parent_path());
    }
    // os.getpid() and threading.get_ident(): distinct writers never share a temporary file.
    atomic_file::HeldTempNames held;
    const fs::path temp = held.hold(atomic_file::temp_path_for(path, native_file::writer_tag()));
    const std::string target_name = path_text::to_utf8(path.filename());
    atomic_file::remove_leftovers_of(path, [&](std::string_view name) {
        return atomic_file::is_temp_name_for(target_name, name) ||
               (namer == atomic_file::Namer::program &&
                atomic_file::is_unmarked_writer_temp_name_for(target_name, name));
    });
    native_file::Writer out;
    if (const int failed = out.open(temp, native_file::Creation::Always))
        throw native_file::os_error(failed, path);
    // The file exists before the value is written out, so a value without JSON form leaves it.
    const std::string text = json::dumps_compact(obj);
    // Unlike a value without JSON form, a failed write or move takes its temporary file along, and the
    // error names the file the user knows.
    int failed = out.write_all(text);
    if (failed == 0)
        failed = native_file::replace_with(out, temp, path, native_file::Durability::Replace);
    else
        native_file::discard(out, temp);
    if (failed != 0)
        throw native_file::os_error(failed, path);
}

} // namespace kelvarn::core::equipment_engine
