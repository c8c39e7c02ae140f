/*
 * Turns the equipped items of an item-equipment answer into rows of display text and fetches an
 * item's picture over HTTP. Both potential columns of a row come from one summary function that
 * differs by key prefix. A picture request passes an address check first, then a libcurl transfer
 * whose callback gathers the body up to a byte limit. A picture that can't be had comes back as an
 * empty optional, not as an error.
 */
#include "kelvarn/core/equipment_engine/detail_helpers.h"

#include <cstddef>
#include <vector>

#include "kelvarn/core/curl_library.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/service_settings.h"

namespace kelvarn::core::equipment_engine {

namespace {

constexpr std::size_t IMAGE_BYTE_LIMIT = 2'000'000;
constexpr long IMAGE_TIMEOUT_MS = 6'000;
// A whole header line, name included, because it goes into the header list and not into libcurl's
// user-agent option.
constexpr const char* IMAGE_USER_AGENT = "User-Agent: TarnEquipmentFinderGUI/5.0";

struct Download
{
    QByteArray body;
    bool cut = false; // the limit was reached and the rest of the body refused
};

// libcurl's write callback: returning fewer bytes than offered ends the transfer with
// CURLE_WRITE_ERROR. With 1,990,000 bytes held and 16,000 offered, room is 10,000, so 10,000 are
// appended, cut is set and 0 is returned. A body that ends exactly at the limit isn't marked cut.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    const std::size_t bytes = size * count;
    const std::size_t room = IMAGE_BYTE_LIMIT - static_cast<std::size_t>(download->body.size());
    if (bytes <= room) {
        download->body.append(data, static_cast<qsizetype>(bytes));
        return bytes;
    }
    download->body.append(data, static_cast<qsizetype>(room));
    download->cut = true;
    return 0; // ends the transfer: nothing past the limit is read
}

std::optional<QByteArray> download(const std::string& url)
{
    // Without libcurl a picture is missing like any other that fails to download.
    const curl_library::Functions* curl = curl_library::get_or_null();
    if (!curl)
        return std::nullopt;
    CURL* easy = curl->easy_init();
    if (!easy)
        return std::nullopt;
    curl_slist* headers = curl->slist_append(nullptr, IMAGE_USER_AGENT);
    Download result;
    curl->easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which don't mix with several threads.
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, IMAGE_TIMEOUT_MS);
    // A redirect target would not have passed the address check in _download_image_bytes, so a 3xx
    // answer stays as it is and fails the status test below.
    curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, &result);
    const CURLcode code = curl->easy_perform(easy);
    long status = 0;
    curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // The header list has to outlive the transfer, since libcurl doesn't copy it; it is freed
    // after the handle.
    curl->easy_cleanup(easy);
    curl->slist_free_all(headers);

    // A write error counts as success just when keep_body caused it at the limit; the caller then
    // gets the first 2,000,000 bytes.
    const bool complete = code == CURLE_OK || (code == CURLE_WRITE_ERROR && result.cut);
    if (!complete || status < 200 || status >= 300)
        return std::nullopt;
    return std::move(result.body);
}

} // namespace

Json _active_item_equipment(const Json& equip_json)
{
    const Json* items = json::find_member(equip_json, "item_equipment");
    if (!items || !items->is_array())
        return Json::array();
    return *items;
}

std::string _potential_summary(const Json& item, bool additional)
{
    const char* prefix = additional ? "additional_potential_option_" : "potential_option_";
    const std::string grade = clean_text(json::member(item, std::string(prefix) + "grade"));
    std::string lines;
    for (const char* slot : {"1", "2", "3"}) {
        const std::string line = clean_text(json::member(item, std::string(prefix) + slot));
        if (line.empty())
            continue;
        if (!lines.empty())
            lines += " / ";
        lines += line;
    }
    if (grade.empty() && lines.empty())
        return "-";
    if (grade.empty())
        return lines;
    if (lines.empty())
        return grade;
    return grade + " | " + lines;
}

Json _equipment_detail_rows(const Json& equip_json)
{
    Json rows = Json::array();
    const Json* items = json::find_member(equip_json, "item_equipment");
    if (!items || !items->is_array())
        return rows;
    for (const Json& item : *items) {
        std::string starforce = clean_text(json::member(item, "starforce"));
        if (starforce.empty())
            starforce = "0";
        Json row = Json::object();
        row["part"] = clean_text(json::member(item, "item_equipment_part"));
        row["name"] = clean_text(json::member(item, "item_name"));
        row["starforce"] = std::move(starforce);
        row["flame"] = flame_summary(item);
        row["potential"] = _potential_summary(item, false);
        row["additional"] = _potential_summary(item, true);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<QByteArray> _download_image_bytes(const std::string& url) noexcept
{
    // Catches everything, failed allocations included: an exception leaving a noexcept function
    // would end the program.
    try {
        // The address comes from API data: no local files, no other schemes, plain http only to
        // this machine.
        if (url.empty() || !service_settings::is_allowed_url(url))
            return std::nullopt;
        return download(url);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace kelvarn::core::equipment_engine
