#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kelvarn/base/path_text.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"

namespace kelvarn::ui::coordi_picker {

namespace {
constexpr std::size_t KEPT_FILES = 200;
}

CachePreview::CachePreview(QImage image, QString path) : image(std::move(image)), path(std::move(path)) {}

void CachePreview::run()
{
    // A pool task: nothing may leave it, and a failed write only means the next one prunes again.
    try {
        image.save(path, "PNG");
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path folder = path_text::from_qstring(path).parent_path();
        std::vector<std::pair<fs::file_time_type, fs::path>> files;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& file = it->path();
            if (file.extension() != ".png")
                continue;
            std::error_code time_error;
            const auto time = fs::last_write_time(file, time_error);
            if (!time_error)
                files.emplace_back(time, file);
        }
        if (ec)
            return;
        std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t i = KEPT_FILES; i < files.size(); ++i) {
            std::error_code gone;
            fs::remove(files[i].second, gone);
        }
    } catch (...) {
    }
}

} // namespace kelvarn::ui::coordi_picker
