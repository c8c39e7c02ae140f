#include "kelvarn/core/equipment_engine/player_error.h"

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/json_records.h"

namespace kelvarn::core::equipment_engine {

namespace {

constexpr const char* UNREADABLE_DATA = "데이터 형식이 올바르지 않아 읽을 수 없습니다.";
constexpr const char* OTHER_ERROR = "알 수 없는 오류가 발생했습니다.";

} // namespace

bool is_rejected_key(const std::exception& error)
{
    return dynamic_cast<const RuntimeError*>(&error) != nullptr &&
           dynamic_cast<const NexonApiError*>(&error) == nullptr && std::string_view(error.what()) == "API_KEY_INVALID";
}

std::string player_error_text(const std::exception& error)
{
    if (is_rejected_key(error))
        return OPENAPI_ERROR_MESSAGES.at("OPENAPI00005");
    const std::string text = error.what() ? error.what() : "";
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    if (line.empty() || file_cause::reads_korean(line))
        return text; // an empty first line is the caller's to name
    // A record that is not there is reported by its path alone.
    if (dynamic_cast<const json_records::FileNotFoundError*>(&error) != nullptr)
        return file_cause::of_errno(ENOENT).value_or(std::string()) + " (" + line + ")";
    // A file failure names its cause in Korean (the errno table), with the system's words where it has none.
    if (dynamic_cast<const FileError*>(&error) != nullptr ||
        dynamic_cast<const std::filesystem::filesystem_error*>(&error) != nullptr)
        return file_cause::line_for(text);
    const bool data = dynamic_cast<const DataError*>(&error) != nullptr || dynamic_cast<const Json::exception*>(&error);
    return std::string(data ? UNREADABLE_DATA : OTHER_ERROR) + " (" + line + ")";
}

} // namespace kelvarn::core::equipment_engine
