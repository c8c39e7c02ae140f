/*
 * Turns a cape code into a decoded atlas with checked sprites, in two downloads: first the
 * manifest, then the image it describes. load answers from the memory cache where it can;
 * otherwise _fetch runs _manifest, which runs _fetch again for atlas, and atlas stores and emits
 * the effect. Every load and cancel raises the generation, and a download whose token no longer
 * matches it is dropped silently. The network manager and both caches are shared by the loaders
 * without a lock, so everything here belongs to the GUI thread.
 */
#include "kelvarn/ui/coordi_effects.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/guarded_download.h"

namespace kelvarn::ui::coordi_effects {

namespace {

constexpr std::int64_t MAX_ATLAS_SIDE = 8192;
constexpr std::int64_t MAX_SPRITE_SIDE = 2048;
constexpr std::int64_t MAX_OFFSET = 2048;
constexpr std::size_t MAX_SPRITES = 32;

// The manifest's integers: missing 0, reals cut toward zero, bools 0/1, decimal texts with blanks.
std::int64_t integer(const Json* value, const char* key)
{
    if (!value)
        return 0;
    const Json& v = *value;
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_number_unsigned()) {
        // A value above the signed maximum is not wrapped to a negative number; it drops out of
        // the chain to the throw at the end.
        if (v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::int64_t(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        // Cuts toward zero, so 3.7 gives 3 and -3.7 gives -3. Infinity and NaN fail the range test
        // below and end in the throw.
        const double d = std::trunc(v.get<double>());
        // 2^63 itself does not fit; every double below it does.
        if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return std::int64_t(d);
    } else if (v.is_string()) {
        if (auto n = py::parse_int(v.get_ref<const std::string&>()))
            return *n;
    }
    throw InputError(std::string("효과 정보의 값을 정수로 읽을 수 없습니다: ") + key);
}

// Treats a missing value and a falsy one, such as an empty list, alike.
bool is_empty(const Json* value)
{
    return !value || !py::truthy(*value);
}

// The atlas size as the manifest holds it, compared as a number: a text never matches.
bool same_number(const Json& value, int pixels)
{
    if (value.is_boolean())
        return (value.get<bool>() ? 1 : 0) == pixels;
    // is_number_integer is true for unsigned values too, so this test has to come first.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() == std::uint64_t(std::max(pixels, 0)) && pixels >= 0;
    if (value.is_number_integer())
        return value.get<std::int64_t>() == pixels;
    if (value.is_number_float())
        return value.get<double>() == double(pixels);
    return false;
}

// --- state shared by every loader of the process (GUI thread only) ---

int g_transfer_ms = 4000;
int g_deadline_ms = 5000;
// A QPointer turns null when its object is deleted, so shared_net can tell that the manager is
// gone and build a new one.
QPointer<QNetworkAccessManager> g_net;
QPointer<QNetworkDiskCache> g_disk;
std::vector<std::pair<std::int64_t, CapeEffectPtr>> g_cache; // least recently used first

// The service is reached over https only, and so is every address it redirects to.
bool https_hop(const QUrl& target)
{
    const std::string text = target.toString(QUrl::FullyEncoded).toStdString();
    // Both conditions must hold: the scheme test refuses plain http even where the settings would
    // allow the address.
    return text.starts_with("https://") && service_settings::is_allowed_url(text);
}

QNetworkAccessManager* shared_net()
{
    if (!g_net) {
        // Owned by the application so it outlives every loader; the disk cache belongs to it.
        g_net = new QNetworkAccessManager(QCoreApplication::instance());
        const std::filesystem::path folder = paths::RUNTIME_DIR() / DISK_CACHE_FOLDER;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        // Without a cache folder the effects still download, only nothing is kept between runs.
        if (!error && std::filesystem::is_directory(folder, error)) {
            g_disk = new QNetworkDiskCache(g_net);
            g_disk->setCacheDirectory(QString::fromStdString(folder.string()));
            g_disk->setMaximumCacheSize(DISK_CACHE_BYTES);
            g_net->setCache(g_disk);
        }
    }
    return g_net;
}

// A code already held gets its effect replaced without moving in the order. A new one goes to the
// back, and with the limit of 12 the 13th entry pushes out the front one.
void remember(std::int64_t code, CapeEffectPtr effect)
{
    auto found = std::find_if(g_cache.begin(), g_cache.end(), [&](const auto& e) { return e.first == code; });
    if (found != g_cache.end()) {
        found->second = std::move(effect);
        return;
    }
    g_cache.emplace_back(code, std::move(effect));
    while (g_cache.size() > std::size_t(MEMORY_CACHE_LIMIT))
        g_cache.erase(g_cache.begin());
}

CapeEffectPtr recall(std::int64_t code)
{
    auto found = std::find_if(g_cache.begin(), g_cache.end(), [&](const auto& e) { return e.first == code; });
    if (found == g_cache.end())
        return nullptr;
    // The entry is moved out before erase, which invalidates the iterator, and goes to the back as
    // the most recently used.
    auto entry = std::move(*found);
    g_cache.erase(found);
    g_cache.push_back(std::move(entry));
    return g_cache.back().second;
}

} // namespace

std::vector<CapeSprite> first_sprites(const Json& manifest)
{
    const Json& motions = json::member(manifest, "motions");
    const Json* motion = nullptr;
    for (const char* name : {"stand1", "default", "stand2"}) {
        const Json* candidate = json::find_member(motions, name);
        if (!is_empty(candidate)) {
            motion = candidate;
            break;
        }
    }
    const Json* frames = motion ? json::find_member(*motion, "frames") : nullptr;
    if (is_empty(frames))
        return {};
    const std::int64_t atlas_width = integer(json::find_member(manifest, "atlasWidth"), "atlasWidth");
    const std::int64_t atlas_height = integer(json::find_member(manifest, "atlasHeight"), "atlasHeight");
    if (atlas_width <= 0 || atlas_width > MAX_ATLAS_SIDE || atlas_height <= 0 || atlas_height > MAX_ATLAS_SIDE)
        return {};
    // A frame list or sprite list of another kind has nothing to show.
    if (!frames->is_array())
        return {};
    // front() needs at least one element; an empty list has already been turned away by is_empty
    // above.
    const Json* entries = json::find_member(frames->front(), "sprites");
    if (!entries || !entries->is_array())
        return {};

    std::vector<CapeSprite> kept;
    // The cap counts the entries read, not those kept: a 33rd sprite is ignored even if some of
    // the first 32 are dropped.
    const std::size_t count = std::min(entries->size(), MAX_SPRITES);
    for (std::size_t i = 0; i < count; ++i) {
        const Json& entry = (*entries)[i];
        const auto read = [&](const char* key) { return integer(json::find_member(entry, key), key); };
        CapeSprite s;
        s.sx = read("sx");
        s.sy = read("sy");
        s.width = read("width");
        s.height = read("height");
        s.x = read("x");
        s.y = read("y");
        s.z = read("z");
        s.pos = read("pos");
        // Compared so that no sum or absolute value can overflow: a manifest may hold any 64-bit value.
        const bool fits = s.width > 0 && s.width <= MAX_SPRITE_SIDE && s.height > 0 && s.height <= MAX_SPRITE_SIDE &&
                          s.sx >= 0 && s.sy >= 0 && s.sx <= atlas_width - s.width && s.sy <= atlas_height - s.height &&
                          s.x >= -MAX_OFFSET && s.x <= MAX_OFFSET && s.y >= -MAX_OFFSET && s.y <= MAX_OFFSET;
        // With an atlas 100 wide and a sprite 40 wide, sx may be at most 60. The width is tested
        // first, so the subtraction works on small numbers. A sprite that does not fit is left out
        // without failing the others.
        if (fits)
            kept.push_back(s);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CapeSprite& a, const CapeSprite& b) { return a.z < b.z; });
    return kept;
}

CapeEffectLoader::CapeEffectLoader(QObject* parent) : QObject(parent)
{
    shared_net();
}

CapeEffectLoader::~CapeEffectLoader()
{
    // Aborts a running download while the loader is still whole, so its finished handler meets a
    // stale token and emits nothing.
    cancel();
}

void CapeEffectLoader::load(std::int64_t new_code)
{
    cancel();
    code = new_code;
    // Taken after cancel has raised the generation, so this token belongs to the new load alone.
    const int token = generation;
    if (code == 0) {
        emit ready(nullptr);
        return;
    }
    // Asked before the service addresses are looked at, so a cached effect shows even when they
    // are unset.
    if (auto cached = recall(code)) {
        emit ready(cached);
        return;
    }
    const auto& settings = service_settings::current();
    if (settings.avatar_effects_api_url.empty() || settings.avatar_effects_image_url.empty()) {
        emit ready(nullptr);
        return;
    }
    _fetch(
        QString::fromStdString(settings.avatar_effects_api_url + "api/v1/effects/" + std::to_string(code)), token,
        [this](const QByteArray& data, int t) { _manifest(data, t); }, MANIFEST_LIMIT);
}

void CapeEffectLoader::cancel()
{
    // Raised before the abort, which runs the finished handler: in the other order the handler
    // would still see a current token and report a result for a dropped load.
    ++generation;
    if (reply) {
        shared::guarded_download::Download* running = reply;
        reply = nullptr;
        running->abort(); // finishes it; its handler then sees a stale token
    }
}

void CapeEffectLoader::_fetch(const QString& url, int token, std::function<void(const QByteArray&, int)> callback,
                              qint64 limit)
{
    QNetworkAccessManager* net = shared_net();
    if (!net) {
        emit ready(nullptr);
        return;
    }
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(g_transfer_ms);
    // Takes a stored copy from the disk cache even when it is stale, and goes to the network
    // otherwise.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    using shared::guarded_download::Download;
    auto* r = new Download(*net, request, limit, &https_hop, this);
    reply = r;

    // The transfer time-out restarts whenever bytes arrive, so a slow trickle could run on; this
    // timer bounds the whole download. Each of the two downloads gets its own, so by default a
    // load may take up to about 10 seconds. As a child of the download the timer goes with it.
    auto* deadline = new QTimer(r);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, r, &Download::abort);
    deadline->start(g_deadline_ms);

    connect(r, &Download::finished, this, [this, r, token, deadline, callback = std::move(callback)] {
        deadline->stop();
        // A newer load may already have put its own download here, and that one must stay.
        if (reply == r)
            reply = nullptr;
        if (token == generation) {
            // Empty for every failure, a body past its limit and a refused redirect included.
            const QByteArray data = r->take_body();
            // The callback may emit ready, and a receiver may start another load from it, so the
            // token is compared again before a failure is reported.
            try {
                callback(data, token);
            } catch (...) {
                // A manifest that cannot be read shows no effect; nothing reaches the owner.
                if (token == generation)
                    emit ready(nullptr);
            }
        }
        // Deletion waits for the event loop because this code runs inside the download's own
        // signal.
        r->deleteLater();
    });
}

// Parse errors and unreadable integers are thrown from here and caught in the handler set up by
// _fetch. The image download gets the same token, so one cancel voids both steps.
void CapeEffectLoader::_manifest(const QByteArray& data, int token)
{
    if (data.isEmpty()) {
        emit ready(nullptr);
        return;
    }
    Json manifest = json::loads_strict(std::string_view(data.constData(), std::size_t(data.size())));
    std::vector<CapeSprite> sprites = first_sprites(manifest);
    if (sprites.empty()) {
        emit ready(nullptr);
        return;
    }
    const auto& settings = service_settings::current();
    _fetch(
        QString::fromStdString(settings.avatar_effects_image_url + "effects/" + std::to_string(code) + ".png"), token,
        [this, manifest = std::move(manifest), sprites = std::move(sprites)](const QByteArray& bytes, int t) {
            atlas(bytes, t, manifest, sprites);
        },
        ATLAS_LIMIT);
}

// The sprites were checked against the size the manifest states, so the decoded picture must have
// exactly that size, or their rectangles could reach outside it. An atlasWidth of 512.5 or the
// text "512" passes integer() but matches no pixmap here, and nothing is shown.
void CapeEffectLoader::atlas(const QByteArray& data, int /*token*/, const Json& manifest,
                             std::vector<CapeSprite> sprites)
{
    QPixmap pixmap;
    if (data.isEmpty() || !pixmap.loadFromData(data) || pixmap.isNull() ||
        !same_number(json::member(manifest, "atlasWidth"), pixmap.width()) ||
        !same_number(json::member(manifest, "atlasHeight"), pixmap.height())) {
        emit ready(nullptr);
        return;
    }
    auto effect = std::make_shared<const CapeEffect>(CapeEffect{std::move(pixmap), std::move(sprites)});
    // Stored before the signal, so a receiver that loads the same code again from its handler is
    // served from memory.
    remember(code, effect);
    emit ready(effect);
}

// Downloads read these when they start; one already running keeps its old limits.
void CapeEffectLoader::_set_time_limits(int transfer_ms, int deadline_ms)
{
    g_transfer_ms = transfer_ms;
    g_deadline_ms = deadline_ms;
}

void CapeEffectLoader::_reset_shared()
{
    g_cache.clear();
    // The next shared_net call builds the manager and its disk cache afresh; files already in the
    // cache folder are not removed here.
    delete g_net.data(); // takes the disk cache with it
    g_net = nullptr;
    g_disk = nullptr;
}

bool CapeEffectLoader::_cached(std::int64_t code)
{
    // Unlike recall this leaves the order alone, so asking does not save an entry from being
    // pushed out.
    return std::any_of(g_cache.begin(), g_cache.end(), [&](const auto& e) { return e.first == code; });
}

std::size_t CapeEffectLoader::_cache_size()
{
    return g_cache.size();
}

QNetworkDiskCache* CapeEffectLoader::_disk_cache()
{
    return g_disk;
}

} // namespace kelvarn::ui::coordi_effects
