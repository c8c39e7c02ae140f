/*
 * Serves image requests from memory or from one guarded download per address, shared by the labels
 * waiting for it. A wait is recorded twice, in waiters under its URL and in waiting under the
 * label's address, where iterators lead straight to its list entry, so the two must change
 * together. request queues the first wait for a URL, start_queued moves it into replies when a
 * slot is free, and _finished clears the records and then delivers. Cancelling and label
 * destruction both go through _detach, which refills the slots later from the event loop.
 */
#include "kelvarn/shared/remote_images/remote_images.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/guarded_download.h"

namespace kelvarn::shared::remote_images {

RemoteImages* RemoteImages::_instance = nullptr;
RemoteImages* RemoteImages::_preview_instance = nullptr;

namespace {

// https with a host; plain http only to this machine, which tests and local runs use.
bool downloadable(const QUrl& url, const QString& text)
{
    if (url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && service_settings::is_loopback_url(text.toStdString());
}

// Runs a handler step or a call into a label; no failure may leave a Qt slot.
template <class F> void guarded(F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        qWarning("remote image handling failed: %s", error.what());
    } catch (...) {
        qWarning("remote image handling failed");
    }
}

} // namespace

RemoteImages::RemoteImages(const QString& lane) : QObject(nullptr)
{
    net = new QNetworkAccessManager(this);
    const std::filesystem::path folder =
        paths::RUNTIME_DIR() / (lane == QLatin1String("preview") ? "preview_http_cache" : "image_cache");
    const QString folder_text = QString::fromStdString(folder.string());
    // With the error_code overloads a folder failure arrives as a value, so the constructor can go
    // on without a cache instead of throwing.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A read-only runtime folder costs the cache between runs, never the images.
    if (error || !std::filesystem::is_directory(folder, error) || !QFileInfo(folder_text).isWritable()) {
        qWarning("remote images: no disk cache, the folder %s cannot be used: %s", folder.string().c_str(),
                 error ? error.message().c_str() : "not a writable folder");
        return;
    }
    disk = new QNetworkDiskCache(this);
    disk->setCacheDirectory(folder_text);
    disk->setMaximumCacheSize(DISK_CACHE_BYTES);
    net->setCache(disk);
}

RemoteImages& RemoteImages::instance(const QString& lane)
{
    if (lane == QLatin1String("preview")) {
        if (!_preview_instance)
            _preview_instance = new RemoteImages(QStringLiteral("preview"));
        return *_preview_instance;
    }
    if (!_instance)
        _instance = new RemoteImages();
    return *_instance;
}

void RemoteImages::request(const QString& url_value, RemoteImageLabel* label, const QVariant& size)
{
    const QString url = url_value;
    // waiting has one place per label, so the old wait must go first: a second one would overwrite
    // it and strand the earlier list entry.
    cancel(label);
    label->_current_url = url;

    const QUrl parsed(url);
    if (url.isEmpty() || !downloadable(parsed, url)) {
        label->show_placeholder();
        return;
    }
    if (QPixmap* hit = cache.get(url)) {
        _deliver(label, *hit, size);
        return;
    }
    label->show_placeholder();

    QPointer<RemoteImageLabel> weak(label);
    if (!label->_image_managers.contains(this)) {
        // The label is already being torn down when this runs, so it is matched by address only.
        connect(label, &QObject::destroyed, this, [this](QObject* gone) { guarded([&] { _detach(gone); }); });
        label->_image_managers.insert(this);
    }
    const auto pending = waiters.try_emplace(url).first;
    std::list<Waiter>& list = pending->second.list;
    const QObject* key = label;
    // List and map iterators survive inserts and erasures of other elements, which is what lets
    // waiting keep them; a container that moves its elements would leave them dangling.
    const auto entry = list.insert(list.end(), Waiter{weak, size, key});
    waiting[key] = Wait{pending, entry};
    // When two labels ask for one URL, the first makes the list 1 long and queues the download;
    // the second makes it 2 and stops here, bound by the first one's deadline.
    if (list.size() > 1)
        return;
    pending->second.queued_at =
        queued.insert(queued.end(), Queued{url, label->request_timeout_ms.value_or(DEFAULT_TIMEOUT_MS)});
    start_queued();
}

void RemoteImages::cancel(RemoteImageLabel* label)
{
    _detach(label);
}

bool RemoteImages::is_waiting(const RemoteImageLabel* label) const
{
    const auto found = waiting.find(label);
    // The key can outlive its label for a moment, when the guarded pointer is already null; the
    // comparison then answers false.
    return found != waiting.end() && found->second.entry->label.data() == label;
}

void RemoteImages::_detach(const QObject* target)
{
    ++detaching;
    if (const auto found = waiting.find(target); found != waiting.end()) {
        const Wait wait = found->second;
        waiting.erase(found);
        Pending& pending = wait.pending->second;
        pending.list.erase(wait.entry);
        // With labels A and B waiting, A leaving keeps the download for B; B leaving next finds an
        // empty list, and the download is dropped.
        const bool wanted = std::any_of(pending.list.begin(), pending.list.end(),
                                        [](const Waiter& waiter) { return !waiter.label.isNull(); });
        if (!wanted) {
            // Whatever is left belongs to labels that are gone.
            for (auto it = pending.list.begin(); it != pending.list.end(); ++it) {
                // These records hold iterators into the list and map entry about to be erased, so
                // they go first. Comparing the entry spares a key that by now records another
                // wait.
                if (auto left = waiting.find(it->key); left != waiting.end() && left->second.entry == it)
                    waiting.erase(left);
            }
            // Copied, since the key dies with the waiters entry but is still needed to look in
            // replies.
            const QString url = wait.pending->first;
            if (pending.queued_at)
                queued.erase(*pending.queued_at);
            // Out of both maps before the abort, whose completion may run at once and must find nothing.
            waiters.erase(wait.pending);
            QPointer<guarded_download::Download> reply;
            if (auto running = replies.find(url); running != replies.end()) {
                reply = running->second;
                replies.erase(running);
            }
            if (reply)
                reply->abort();
        }
    }
    --detaching;
    // Refilled from the event loop: a table clearing its rows would otherwise send each queued
    // download only to abort it when the next row goes.
    schedule_queued();
}

void RemoteImages::schedule_queued()
{
    // Clearing ten rows in one turn of the event loop posts one call, not ten.
    if (start_scheduled || queued.empty())
        return;
    start_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so that whatever start_queued sets off can schedule another round.
            start_scheduled = false;
            guarded([&] { start_queued(); });
        },
        Qt::QueuedConnection);
}

void RemoteImages::start_queued()
{
    if (detaching > 0)
        return;
    while (replies.size() < MAX_ACTIVE_DOWNLOADS && !queued.empty()) {
        const Queued next = queued.front();
        queued.pop_front();
        const auto pending = waiters.find(next.url);
        if (pending == waiters.end())
            continue;
        // pop_front has ended the iterator kept here; if it stayed set, _detach or _finished would
        // erase through it.
        pending->second.queued_at.reset();
        if (replies.count(next.url) == 0)
            start_download(next.url, next.timeout_ms);
    }
}

void RemoteImages::start_download(const QString& url, int timeout_ms)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeout_ms);
    // Every hop meets the rule of the first address.
    auto* reply = new guarded_download::Download(
        *net, request, BODY_LIMIT,
        [](const QUrl& target) { return downloadable(target, target.toString(QUrl::FullyEncoded)); }, this);
    replies[url] = reply;
    connect(reply, &guarded_download::Download::finished, this,
            [this, url, reply] { guarded([&] { _finished(url, reply); }); });
    // The deadline starts here, when the request really goes out, and bounds the whole download.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &guarded_download::Download::abort);
    connect(reply, &guarded_download::Download::finished, timer, &QTimer::stop);
    timer->start(timeout_ms);
}

void RemoteImages::_finished(const QString& url, guarded_download::Download* reply)
{
    auto current = replies.find(url);
    // A URL cancelled and requested again can have two replies for a while: the old one's pointer
    // differs from the stored one, so it is only freed and the new one goes on.
    if (current == replies.end() || current->second.data() != reply) {
        reply->deleteLater();
        start_queued();
        return;
    }
    replies.erase(current);

    QPixmap pm;
    // No bytes and bytes that do not decode both leave pm null: nothing is cached, the labels show
    // their error state, and a later request downloads again.
    if (const QByteArray bytes = reply->take_body(); !bytes.isEmpty())
        pm.loadFromData(bytes);
    if (!pm.isNull())
        cache.put(url, pm);

    std::list<Waiter> list;
    // The records are cleared before any label code runs, as that code may request again and file
    // a new wait under the same key.
    if (auto found = waiters.find(url); found != waiters.end()) {
        for (const Waiter& waiter : found->second.list) {
            if (auto at = waiting.find(waiter.key); at != waiting.end() && at->second.pending == found)
                waiting.erase(at);
        }
        if (found->second.queued_at)
            queued.erase(*found->second.queued_at);
        list = std::move(found->second.list);
        waiters.erase(found);
    }
    for (const Waiter& waiter : list) {
        RemoteImageLabel* label = waiter.label.data();
        // The pointer check covers a label destroyed by an earlier delivery in this loop, the URL
        // check one that has since asked for something else.
        if (!label || label->_current_url != url)
            continue;
        if (!pm.isNull())
            _deliver(label, pm, waiter.size);
        else
            guarded([label] { label->show_error(); });
    }
    reply->deleteLater();
    start_queued();
}

void RemoteImages::_deliver(RemoteImageLabel* label, const QPixmap& pm, const QVariant& size)
{
    // Guarded for each label separately, so one that throws does not keep the rest from their
    // picture.
    guarded([&] {
        if (size.isValid())
            label->apply_pixmap(pm, size);
        else
            label->apply_pixmap(pm);
    });
}

} // namespace kelvarn::shared::remote_images
