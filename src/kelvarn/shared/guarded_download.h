#pragma once
// One GET of the loaders that take bodies from an outside service, held to two bounds. Redirects are
// followed here, hop by hop: each target must pass the caller's address rule before anything is sent
// to it, and at most MAX_REDIRECTS are followed. The body is read as it arrives into one buffer and
// refused as soon as its declared length or the bytes received pass the limit; the network layer is
// asked to read no more than one chunk ahead. A refused hop or body ends the download as failed.
// GUI thread only.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace kelvarn::shared::guarded_download {

inline constexpr int MAX_REDIRECTS = 10;
// What the network layer holds for a reply before the body is read on.
inline constexpr qint64 READ_CHUNK = 262144;

// Whether a redirect may lead to this (absolute) address.
using HopRule = std::function<bool(const QUrl&)>;

class Download : public QObject
{
    Q_OBJECT

public:
    // Sends `request` through `net` at once; `net` outlives the download. The request's own attributes
    // (time-out, cache control) hold for every hop.
    Download(QNetworkAccessManager& net, QNetworkRequest request, qint64 limit, HopRule allowed,
             QObject* parent = nullptr);
    // A download still running is dropped without `finished`.
    ~Download() override;

    // Ends a running download as failed, `finished` inside this call; nothing once it has finished.
    void abort();
    bool is_finished() const { return done; }
    // The whole body once finished, at most the limit; empty when the download failed (a refused hop
    // or body, one redirect too many, any network error). Taken once.
    QByteArray take_body();

signals:
    void finished();

private:
    void send(const QUrl& url);
    void check_declared(QNetworkReply* r);
    void take_from(QNetworkReply* r);
    void hop_finished(QNetworkReply* r);
    void refuse();
    void finish(bool ok);

    QNetworkAccessManager& net;
    QNetworkRequest request;
    qint64 limit;
    HopRule allowed;
    QPointer<QNetworkReply> reply; // the hop in flight
    int redirects = 0;
    QByteArray data;
    std::optional<qint64> room; // the declared length, once known and within the limit
    bool failed = false;
    bool done = false;
};

} // namespace kelvarn::shared::guarded_download
