// The detail worker: current basic information and two image renderings per matched character.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/curl_library.h"
#include "kelvarn/core/union_engine/union_engine.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/union_ui/union_detail.h"

namespace kelvarn::ui::union_ui {

namespace {

// Looks up each matched character on a worker thread and fetches two pictures of it. run spreads
// the items over a pool of at most six workers; each task asks for the basic information, derives
// two addresses with _variant_urls and downloads them through the download member. Results are
// gathered as they finish, sorted by row and sent in one loaded signal. A failed lookup ends the
// whole run with failed, whereas a failed picture only leaves its bytes empty.
constexpr std::size_t DETAIL_IMAGE_LIMIT = 8u * 1024u * 1024u;
// Used twice per request: as the limit for connecting and as the longest stall while receiving.
constexpr long DETAIL_TIMEOUT_SECONDS = 20;
constexpr int DETAIL_REDIRECT_LIMIT = 10;
constexpr std::int64_t ROW_WITHOUT_NUMBER = 99;

// Python's form encoding: letters, digits and "_.-~" as they are, a blank as "+", the rest %XX.
std::string form_encode(const std::string& text)
{
    // Each byte outside the plain set gives two digits, high half first: the UTF-8 bytes C3 A9
    // become %C3%A9. The loop variable is unsigned so that the shift yields an index from 0 to 15.
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string form_decode(std::string text)
{
    // Plus signs turn into blanks before the percent decoding; the other way round, a real plus
    // written as %2B would be lost as a blank too.
    std::replace(text.begin(), text.end(), '+', ' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(QByteArray::fromStdString(text));
    return QString::fromUtf8(bytes).toStdString();
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Names stay unique: a repeated name keeps its first position and takes the latest value.
void set_pair(Pairs& pairs, const std::string& name, const std::string& value)
{
    for (auto& pair : pairs) {
        if (pair.first == name) {
            pair.second = value;
            return;
        }
    }
    pairs.emplace_back(name, value);
}

std::string encode_pairs(const Pairs& pairs)
{
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty())
            out += '&';
        out += form_encode(name) + "=" + form_encode(value);
    }
    return out;
}

struct Body
{
    QByteArray bytes;
    bool too_big = false;
};

// The write callback of libcurl, called once per chunk. Returning fewer bytes than were offered
// makes libcurl abort the transfer, so an oversized body stops at the limit instead of filling
// memory. A body of exactly 8 MiB is still kept.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    const std::size_t bytes = size * count;
    if (std::size_t(body->bytes.size()) + bytes > DETAIL_IMAGE_LIMIT) {
        body->too_big = true;
        return 0;
    }
    body->bytes.append(data, qsizetype(bytes));
    return bytes;
}

// One request without following redirects, ended after `limit_ms` whatever it has received; the
// status and, for a redirect, the next address.
bool fetch_once(const curl_library::Functions& curl, const std::string& url, long limit_ms, Body& body, long& status,
                std::string& location)
{
    CURL* easy = curl.easy_init();
    if (easy == nullptr)
        return false;
    curl_slist* headers = curl.slist_append(nullptr, "User-Agent: TarnUnionChampionFinder/2.1.16");
    curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Requests run on several pool threads, where libcurl must not use signals for its time-outs.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are left to _download_detail_image, which checks the next address before it is
    // requested.
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, DETAIL_TIMEOUT_SECONDS);
    // A wait for data longer than the time-out ends the transfer.
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, DETAIL_TIMEOUT_SECONDS);
    // A trickle of a few bytes a second defeats the wait time-out; the whole download has a limit.
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, limit_ms);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl.easy_perform(easy);
    // Stays 0 when no response arrived.
    status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* next = nullptr;
    location.clear();
    // The string belongs to the handle, so it is copied before easy_cleanup. libcurl gives an
    // absolute address here, even for a relative Location header.
    if (curl.easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr)
        location = next;
    curl.easy_cleanup(easy);
    // libcurl does not copy the header list, so it must live until the transfer is over.
    curl.slist_free_all(headers);
    return code == CURLE_OK && !body.too_big;
}

// One character's result: the item as given, its basic information, and two pictures that may be
// empty.
struct Loaded
{
    Json item;
    Json info;
    QByteArray anchor;
    QByteArray display;
};

// The sort key of an item. Null, an empty string, a value that cannot be converted and 0 all count
// as 99, so rows 2, "" and 1 come out as 1, 2, "". A real row above 99 would follow the items
// without a number.
std::int64_t row_of(const Json& item)
{
    const Json& row = json::member(item, "row");
    std::optional<std::int64_t> value;
    try {
        if (!row.is_null() && !(row.is_string() && row.get_ref<const std::string&>().empty()))
            value = py::to_int(row);
    } catch (const std::exception&) {
    }
    return value && *value != 0 ? *value : ROW_WITHOUT_NUMBER;
}

} // namespace

// Builds two addresses that differ only in wmotion, W04 for the anchor and W00 for the display.
// Other parameters are kept, and existing ones are replaced in place: p?a=1&wmotion=W01#f gives
// the anchor p?a=1&wmotion=W04&action=A00.0&emotion=E00#f.
std::pair<std::string, std::string> _variant_urls(const std::string& image_url)
{
    std::string rest = image_url;
    std::string fragment;
    // The fragment is cut off first, since a question mark inside it does not start a query.
    if (const auto hash = rest.find('#'); hash != std::string::npos) {
        fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    std::string query;
    if (const auto mark = rest.find('?'); mark != std::string::npos) {
        query = rest.substr(mark + 1);
        rest.resize(mark);
    }
    Pairs pairs;
    std::size_t start = 0;
    // An empty query passes through once with an empty pair, which is skipped. After the last pair
    // start is size + 1, which ends the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            // Without an equals sign eq is npos, so the whole pair is the name and the value stays
            // empty.
            const std::string name = form_decode(pair.substr(0, eq));
            const std::string value = eq == std::string::npos ? std::string() : form_decode(pair.substr(eq + 1));
            set_pair(pairs, name, value);
        }
        start = end + 1;
    }
    set_pair(pairs, "action", "A00.0");
    set_pair(pairs, "emotion", "E00");
    Pairs anchor = pairs;
    Pairs display = pairs;
    set_pair(anchor, "wmotion", "W04");
    set_pair(display, "wmotion", "W00");
    const std::string tail = fragment.empty() ? std::string() : "#" + fragment;
    return {rest + "?" + encode_pairs(anchor) + tail, rest + "?" + encode_pairs(display) + tail};
}

// Every failure gives an empty array, whether a refused address, a time-out, an oversized body, a
// status outside 2xx or an exception. Callers need only test for emptiness.
QByteArray _download_detail_image(const std::string& url, double time_limit) noexcept
{
    try {
        // Without libcurl a picture is missing like any other that fails to download.
        const curl_library::Functions* curl = curl_library::get_or_null();
        if (!curl)
            return {};
        using Steady = std::chrono::steady_clock;
        // The clamp keeps the conversion to clock ticks in range; a limit of zero or less fails
        // before the first request.
        const Steady::time_point deadline =
            Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                std::chrono::duration<double>(std::clamp(time_limit, 0.0, 86400.0)));
        std::string address = url;
        // Hop 0 is the original address, so up to ten redirects mean at most eleven requests.
        for (int hop = 0; hop <= DETAIL_REDIRECT_LIMIT; ++hop) {
            // Checked on each hop, because after a redirect the address comes from the server's
            // answer.
            if (!service_settings::is_allowed_url(address))
                return {};
            // Every hop shares the one limit of the download.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
            if (left <= 0)
                return {};
            // A new body per hop, so the content of a redirect answer neither mixes with the
            // picture nor counts towards its size.
            Body body;
            long status = 0;
            std::string location;
            if (!fetch_once(*curl, address, long(left), body, status, location))
                return {};
            // A 3xx without a next address falls through to the status test below and fails.
            if (status >= 300 && status < 400 && !location.empty()) {
                address = location;
                continue;
            }
            if (status < 200 || status >= 300)
                return {};
            return std::move(body.bytes);
        }
    } catch (...) {
    }
    return {};
}

DetailThread::DetailThread(QString key_, Json items_, QObject* parent)
    : QThread(parent), key(std::move(key_)), items(std::move(items_)),
      download([](const std::string& url) { return _download_detail_image(url); })
{
    setObjectName(QStringLiteral("UnionDetail"));
}

DetailThread::~DetailThread()
{
    // Blocks until run has returned; destroying a QThread that is still running would abort the
    // program.
    wait();
}

void DetailThread::run()
{
    try {
        if (!items.is_array() || items.empty())
            throw InputError("표시할 일치 캐릭터가 없습니다.");
        kelvarn::core::union_engine::NexonAPI api(key.toStdString());
        const auto fetch = download;
        // Runs on the pool threads and holds api and fetch by reference. Both are declared outside
        // the pool's scope and so outlive every task.
        auto one = [&api, &fetch](const Json& item) {
            Loaded out{item, Json::object(), {}, {}};
            const auto info = api.basic(json::member(item, "name").get<std::string>());
            // No information becomes an empty object: the character stays in the result, without
            // pictures.
            out.info = info ? *info : Json::object();
            const Json& image = json::member(out.info, "image");
            const std::string image_url = image.is_string() ? py::strip(image.get<std::string>()) : std::string();
            if (image_url.empty())
                return out;
            const auto [anchor_url, display_url] = _variant_urls(image_url);
            out.anchor = fetch(anchor_url);
            out.display = fetch(display_url);
            // The order of the two fallbacks matters: the display picture first tries the
            // unmodified address, and only then may a missing anchor borrow it.
            if (out.display.isEmpty())
                out.display = fetch(image_url);
            if (out.anchor.isEmpty())
                out.anchor = out.display;
            return out;
        };
        std::vector<Loaded> collected;
        std::exception_ptr first_error;
        {
            pool::ThreadPool workers(int(std::min<std::size_t>(6, items.size())), "UnionDetail");
            std::vector<pool::Future<Loaded>> futures;
            // The item is copied into its task, while the shared callable is only referenced.
            for (const Json& item : items)
                futures.push_back(workers.submit([&one, item] { return one(item); }));
            std::vector<std::size_t> pending(futures.size());
            for (std::size_t i = 0; i < pending.size(); ++i)
                pending[i] = i;
            while (!pending.empty() && !first_error) {
                std::vector<std::shared_ptr<pool::TaskState>> states;
                for (std::size_t index : pending)
                    states.push_back(futures[index].state());
                // The result holds positions within states, and so within pending, not item
                // indexes. With pending {0, 2, 5} and done {1}, item 2 has finished and {0, 5}
                // remain.
                const std::vector<std::size_t> done = pool::wait_first_completed(states, -1.0);
                std::vector<std::size_t> still;
                for (std::size_t k = 0; k < pending.size(); ++k) {
                    if (std::find(done.begin(), done.end(), k) == done.end()) {
                        still.push_back(pending[k]);
                        continue;
                    }
                    // After the first error, further finished results are left uncollected, since
                    // the run fails anyway.
                    if (first_error)
                        continue;
                    try {
                        collected.push_back(std::move(futures[pending[k]].get()));
                    } catch (...) {
                        first_error = std::current_exception();
                    }
                }
                pending = std::move(still);
            }
            // Leaving the scope waits for every task, also after an error.
        }
        // Rethrown only after the pool is gone, so no task is still using api when the handlers
        // below run.
        if (first_error)
            std::rethrow_exception(first_error);
        // Results arrive in order of completion, so the row order has to be restored here. Items
        // with equal rows keep their order of completion.
        std::stable_sort(collected.begin(), collected.end(),
                         [](const Loaded& a, const Loaded& b) { return row_of(a.item) < row_of(b.item); });
        Json entries = Json::array();
        QList<QByteArray> images;
        // The pictures form one flat list: entry i owns images 2i (anchor) and 2i + 1 (display).
        // Empty pictures are added too, as skipping one would shift all later pairs.
        for (Loaded& entry : collected) {
            entries.push_back(Json::array({std::move(entry.item), std::move(entry.info)}));
            images.push_back(std::move(entry.anchor));
            images.push_back(std::move(entry.display));
        }
        emit loaded(entries, images, int(api.calls()));
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        emit failed(QStringLiteral("상세 조회 중 알 수 없는 오류가 발생했습니다."));
    }
}

} // namespace kelvarn::ui::union_ui
