#pragma once
// Cape effects for the outfit try-on preview: the sprites of one standing frame of an effect manifest,
// and the loader that downloads a cape's manifest and sprite atlas from the avatar-effects service.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include "kelvarn/base/json.h"

class QNetworkAccessManager;
class QNetworkDiskCache;

namespace kelvarn::shared::guarded_download {
class Download;
}

namespace kelvarn::ui::coordi_effects {

// One sprite: a rectangle of the atlas (sx, sy, width, height) drawn with its origin (x, y) on the
// character's anchor; z > 0 in front of the character, else behind it.
struct CapeSprite
{
    std::int64_t sx = 0;
    std::int64_t sy = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;
    std::int64_t pos = 0;

    bool operator==(const CapeSprite&) const = default;
};

// Up to 32 sprites of the first frame of "stand1", "default" or "stand2" (the first that is not
// empty), those that fit the atlas and the preview, sorted by z (stable). Throws InputError when one
// of the values it reads cannot be read as an integer.
std::vector<CapeSprite> first_sprites(const Json& manifest);

// A decoded effect, never changed once made: the atlas and 1 to 32 sprites inside it, sorted by z.
struct CapeEffect
{
    QPixmap atlas;
    std::vector<CapeSprite> sprites;
};
using CapeEffectPtr = std::shared_ptr<const CapeEffect>; // null: nothing to show

// Body limits: a larger body fails its download, refused as soon as its length shows.
inline constexpr qint64 MANIFEST_LIMIT = 1048576;
inline constexpr qint64 ATLAS_LIMIT = 8388608;
inline constexpr qint64 DISK_CACHE_BYTES = 33554432;
inline constexpr int MEMORY_CACHE_LIMIT = 12;
inline constexpr const char* DISK_CACHE_FOLDER = "coordi_effect_cache";

// Loads one cape effect at a time for its owner; GUI thread only. Every loader of the process shares
// one network manager, one disk cache object on RUNTIME_DIR/"coordi_effect_cache" (32 MiB) and a
// memory cache of the 12 most recently used effects. A redirect is followed only to an https address,
// at most 10 of them.
class CapeEffectLoader : public QObject
{
    Q_OBJECT

public:
    explicit CapeEffectLoader(QObject* parent);
    ~CapeEffectLoader() override;

    // Shows the cape `code` (0: none). `ready` follows once, unless another load or cancel comes first;
    // for 0, a cached effect or unset service addresses it comes before load returns.
    void load(std::int64_t code);
    // Drops the current load; no `ready` follows for it.
    void cancel();

    // --- tests ---
    // Scales the 4000 ms transfer time-out and the 5000 ms deadline.
    static void _set_time_limits(int transfer_ms, int deadline_ms);
    // Forgets the memory cache and the shared network manager and disk cache (no loader may be alive).
    static void _reset_shared();
    static bool _cached(std::int64_t code);
    static std::size_t _cache_size();
    // The shared disk cache, or null when its folder could not be made.
    static QNetworkDiskCache* _disk_cache();

signals:
    void ready(kelvarn::ui::coordi_effects::CapeEffectPtr effect);

private:
    void _fetch(const QString& url, int token, std::function<void(const QByteArray&, int)> callback, qint64 limit);
    void _manifest(const QByteArray& data, int token);
    void atlas(const QByteArray& data, int token, const Json& manifest, std::vector<CapeSprite> sprites);

    int generation = 0;
    QPointer<shared::guarded_download::Download> reply;
    std::int64_t code = 0;
};

} // namespace kelvarn::ui::coordi_effects

Q_DECLARE_METATYPE(kelvarn::ui::coordi_effects::CapeEffectPtr)
