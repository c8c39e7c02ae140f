/*
 * Turns a label's request into a delivery from memory or into a download shared by the labels
 * waiting for the same address. request files the label under its URL in waiters and queues the
 * first such wait; start_queued moves queue entries into replies while slots are free, and
 * _finished decodes, caches and hands out the picture. Aborts and label code can call back into
 * the loader, so _detach and _finished update the maps before calling out. Nothing here is locked:
 * the loaders and their maps rely on being used from one thread.
 */
#include "kelvarn/shared/remote_images.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"

namespace kelvarn::shared::remote_images {

RemoteImages* RemoteImages::_instance = nullptr;
RemoteImages* RemoteImages::_preview_instance = nullptr;

namespace {

// https with a host; plain http only to this machine, which tests and local runs use.
bool downloadable(const QUrl& url, const QString& text)
{
    // A relative address has no host and is refused here, before its scheme counts.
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
    disk = new QNetworkDiskCache(this);
    const std::filesystem::path folder =
        paths::RUNTIME_DIR() / (lane == QLatin1String("preview") ? "preview_http_cache" : "image_cache");
    std::filesystem::create_directories(folder);
    disk->setCacheDirectory(QString::fromStdString(folder.string()));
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
    // A copy, since url_value may refer to a string that cancel or the label's own code changes
    // before its last use below.
    const QString url = url_value;
    // Leaving the old wait first keeps a label in one list at a time. Asking again for a URL that
    // only this label awaited therefore aborts that download and starts another.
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
    auto& list = waiters[url];
    list.push_back({weak, size});
    // A second label makes the list two long and only joins it: the download is already queued or
    // running, with the first label's deadline.
    if (list.size() > 1)
        return;
    queued.push_back({url, label->request_timeout_ms.value_or(DEFAULT_TIMEOUT_MS)});
    start_queued();
}

void RemoteImages::cancel(RemoteImageLabel* label)
{
    _detach(label);
}

bool RemoteImages::is_waiting(const RemoteImageLabel* label) const
{
    for (const auto& [url, list] : waiters) {
        for (const Waiter& waiter : list) {
            if (waiter.label && waiter.label.data() == label)
                return true;
        }
    }
    return false;
}

void RemoteImages::_detach(const QObject* target)
{
    // While the count is above 0 start_queued returns at once, so an abort whose finish runs
    // inside this call cannot start downloads halfway through the changes.
    ++detaching;
    // The keys are copied because entries are erased on the way; each URL is looked up again, and
    // one already gone is skipped.
    std::vector<QString> urls;
    urls.reserve(waiters.size());
    for (const auto& entry : waiters)
        urls.push_back(entry.first);
    for (const QString& url : urls) {
        auto found = waiters.find(url);
        if (found == waiters.end())
            continue;
        std::vector<Waiter> kept;
        for (const Waiter& waiter : found->second) {
            // Drops labels already destroyed as well as the target, whose guarded pointer is null
            // by the time destroyed is emitted.
            if (waiter.label && static_cast<const QObject*>(waiter.label.data()) != target)
                kept.push_back(waiter);
        }
        if (!kept.empty()) {
            found->second = std::move(kept);
            continue;
        }
        waiters.erase(found);
        std::erase_if(queued, [&url](const Queued& entry) { return entry.url == url; });
        QPointer<QNetworkReply> reply;
        // Taken out of replies before the abort, so a finish that runs during it no longer matches
        // in _finished and only frees the reply.
        if (auto running = replies.find(url); running != replies.end()) {
            reply = running->second;
            replies.erase(running);
        }
        if (reply)
            reply->abort();
    }
    --detaching;
    start_queued();
}

void RemoteImages::start_queued()
{
    if (detaching > 0)
        return;
    while (replies.size() < MAX_ACTIVE_DOWNLOADS && !queued.empty()) {
        const Queued next = queued.front();
        queued.pop_front();
        // An entry nobody waits for, or whose URL is already downloading, is discarded without
        // taking a slot.
        if (waiters.count(next.url) != 0 && replies.count(next.url) == 0)
            start_download(next.url, next.timeout_ms);
    }
}

void RemoteImages::start_download(const QString& url, int timeout_ms)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeout_ms);
    QNetworkReply* reply = net->get(request);
    // Stored before finished is connected, since _finished accepts only the reply found here.
    replies[url] = reply;
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { guarded([&] { _finished(url, reply); }); });
    // The deadline starts here, when the request really goes out, and bounds the whole download.
    auto* timer = new QTimer(reply);
    // The transfer timeout starts over as bytes arrive, so a slow but steady download is ended by
    // this timer alone.
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(timeout_ms);
}

void RemoteImages::_finished(const QString& url, QNetworkReply* reply)
{
    auto current = replies.find(url);
    // True for a reply that _detach removed or that a newer download of the same URL replaced; its
    // result reaches no label.
    if (current == replies.end() || current->second.data() != reply) {
        reply->deleteLater();
        start_queued();
        return;
    }
    replies.erase(current);

    QPixmap pm;
    if (reply->error() == QNetworkReply::NoError)
        pm.loadFromData(reply->readAll());
    if (!pm.isNull())
        cache.put(url, pm);

    std::vector<Waiter> list;
    if (auto found = waiters.find(url); found != waiters.end()) {
        // Moved out first, because a label's code may call request and change waiters during the
        // loop below.
        list = std::move(found->second);
        waiters.erase(found);
    }
    for (const Waiter& waiter : list) {
        RemoteImageLabel* label = waiter.label.data();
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
    guarded([&] {
        if (size.isValid())
            label->apply_pixmap(pm, size);
        else
            label->apply_pixmap(pm);
    });
}

} // namespace kelvarn::shared::remote_images
