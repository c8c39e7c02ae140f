#include "kelvarn/core/player_error.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/json_records.h"

namespace kelvarn::core::player_error {

namespace {

constexpr const char* UNREADABLE_DATA = "데이터 형식이 올바르지 않아 읽을 수 없습니다.";
constexpr const char* OTHER_ERROR = "알 수 없는 오류가 발생했습니다.";

} // namespace

bool is_rejected_key(const std::exception& error)
{
    return dynamic_cast<const equipment_engine::ApiKeyInvalidError*>(&error) != nullptr;
}

std::string player_error_text(const std::exception& error)
{
    if (is_rejected_key(error))
        return equipment_engine::OPENAPI_ERROR_MESSAGES.at("OPENAPI00005");
    const std::string text = error.what() ? error.what() : "";
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    // The library's failure carries its own code: its cause is read from that, not from its English
    // words, and stands alone as the errno table's sentences do.
    if (const auto* failure = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        if (std::optional<std::string> cause = file_cause::of_error_code(failure->code()))
            return *cause;
        return file_cause::line_for(text);
    }
    if (line.empty() || file_cause::reads_korean(line))
        return text; // an empty first line is the caller's to name
    // A record that is not there is reported by its path alone.
    if (dynamic_cast<const json_records::FileNotFoundError*>(&error) != nullptr)
        return file_cause::of_errno(ENOENT).value_or(std::string()) + " (" + line + ")";
    // A file failure names its cause in Korean (the errno table), with the system's words where it has none.
    if (dynamic_cast<const FileError*>(&error) != nullptr)
        return file_cause::line_for(text);
    const bool data = dynamic_cast<const DataError*>(&error) != nullptr || dynamic_cast<const Json::exception*>(&error);
    return std::string(data ? UNREADABLE_DATA : OTHER_ERROR) + " (" + line + ")";
}

} // namespace kelvarn::core::player_error
