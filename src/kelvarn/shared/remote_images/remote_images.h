#pragma once
// Downloads remote images over two request lanes ("icons", "preview"), each with its own disk cache
// and memory caches, and hands each decoded image to the labels that asked for it. Also crops images
// to their visible part and fits them into square boxes, with cached results. GUI thread only.

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "kelvarn/shared/lru_map.h"
#include "kelvarn/shared/remote_image_label.h"

class QNetworkAccessManager;
class QNetworkDiskCache;

namespace kelvarn::shared::guarded_download {
class Download;
}

namespace kelvarn::shared::remote_images {

class RemoteImages : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DISK_CACHE_BYTES = 83886080; // 80 MiB per lane
    static constexpr int DEFAULT_TIMEOUT_MS = 12000;
    // Downloads handed to the network layer at once per lane; the rest wait in order, without a
    // running deadline, so a long list of icons does not time out behind its own queue.
    static constexpr std::size_t MAX_ACTIVE_DOWNLOADS = 6;
    // A larger body is a failed download, refused while it arrives.
    static constexpr qint64 BODY_LIMIT = 8388608;

    // Creates the lane's disk cache folder under the runtime folder; when that folder cannot be made
    // or written, the lane downloads without a disk cache (disk_cache() is null) and says so in the log.
    explicit RemoteImages(const QString& lane = QStringLiteral("icons"));

    // The shared loader of a lane: "preview", or "icons" for any other value.
    static RemoteImages& instance(const QString& lane = QStringLiteral("icons"));

    // Shows `url` in `label` at once (memory hit) or when it arrives. Accepts https addresses with a
    // host and plain http to a loopback host, and follows a redirect only to such an address, at most
    // 10 of them. `size` is handed back to apply_pixmap unchanged.
    void request(const QString& url, RemoteImageLabel* label, const QVariant& size = {});
    // `label` leaves every waiter list of this loader; downloads nobody waits for are aborted.
    void cancel(RemoteImageLabel* label);

    // The padded crop to the visible pixels, or `pm` itself when no crop applies.
    QPixmap crop_pixmap(const QPixmap& pm, double padding_ratio = 0);
    // The crop scaled to fit extent x extent (nearest neighbour for pixel art).
    QPixmap display_pixmap(const QPixmap& pm, int extent, bool pixel_art = false, double padding_ratio = 0);

    // Inspection.
    bool is_waiting(const RemoteImageLabel* label) const;
    bool in_flight(const QString& url) const { return waiters.count(url) != 0; }
    std::size_t active_downloads() const { return replies.size(); }
    bool cached(const QString& url) const { return cache.contains(url); }
    std::vector<QString> cache_order() const { return cache.keys(); }
    std::size_t cropped_count() const { return cropped.size(); }
    std::size_t processed_count() const { return processed.size(); }
    QNetworkDiskCache* disk_cache() const { return disk; }

private:
    struct Waiter
    {
        QPointer<RemoteImageLabel> label;
        QVariant size;
        const QObject* key; // the label's address, its key in `waiting` even once it is gone
    };
    struct Queued
    {
        QString url;
        int timeout_ms;
    };
    // The labels waiting for one URL, in arrival order, and its place in the queue until it is sent.
    struct Pending
    {
        std::list<Waiter> list;
        std::optional<std::list<Queued>::iterator> queued_at;
    };
    using PendingMap = std::map<QString, Pending>;
    // Where a label waits: a label waits for at most one URL per loader.
    struct Wait
    {
        PendingMap::iterator pending;
        std::list<Waiter>::iterator entry;
    };

    // Drops `target`'s wait (matched by address); aborts the download when nobody else waits for it.
    void _detach(const QObject* target);
    void _finished(const QString& url, guarded_download::Download* reply);
    static void _deliver(RemoteImageLabel* label, const QPixmap& pm, const QVariant& size);
    void start_queued();
    void schedule_queued(); // start_queued on the next turn of the event loop
    void start_download(const QString& url, int timeout_ms);

    QNetworkAccessManager* net;
    QNetworkDiskCache* disk = nullptr;
    LruMap<QString, QPixmap> cache{256};
    PendingMap waiters;
    std::unordered_map<const QObject*, Wait> waiting; // by label address, so no request scans every list
    std::map<QString, QPointer<guarded_download::Download>> replies;
    LruMap<std::pair<qint64, double>, QPixmap> cropped{256};
    LruMap<std::tuple<qint64, int, bool, double>, QPixmap> processed{512};
    std::list<Queued> queued; // downloads waiting for a free slot, oldest first
    int detaching = 0;        // > 0 while a detach runs; new downloads start after it
    bool start_scheduled = false;

    static RemoteImages* _instance;
    static RemoteImages* _preview_instance;
};

} // namespace kelvarn::shared::remote_images
