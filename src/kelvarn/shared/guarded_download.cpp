#include "kelvarn/shared/guarded_download.h"

#include <algorithm>
#include <utility>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace kelvarn::shared::guarded_download {

namespace {

bool is_redirect_status(int status)
{
    return status >= 300 && status < 400;
}

int status_of(QNetworkReply* r)
{
    return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

Download::Download(QNetworkAccessManager& net_, QNetworkRequest request_, qint64 limit_, HopRule allowed_,
                   QObject* parent)
    : QObject(parent), net(net_), request(std::move(request_)), limit(limit_), allowed(std::move(allowed_))
{
    // The network layer never follows a redirect itself: each hop is checked here before it is sent.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    send(request.url());
}

Download::~Download()
{
    if (QNetworkReply* r = reply.data()) {
        reply = nullptr;
        disconnect(r, nullptr, this, nullptr);
        r->abort();
        r->deleteLater();
    }
}

void Download::send(const QUrl& url)
{
    QNetworkRequest next = request;
    next.setUrl(url);
    QNetworkReply* r = net.get(next);
    reply = r;
    // The network layer then stops reading the socket until the body is read on, so a body nobody
    // takes cannot pile up in memory either.
    r->setReadBufferSize(READ_CHUNK);
    connect(r, &QNetworkReply::metaDataChanged, this, [this, r] {
        if (r == reply)
            check_declared(r);
    });
    connect(r, &QNetworkReply::readyRead, this, [this, r] {
        if (r == reply)
            take_from(r);
    });
    connect(r, &QNetworkReply::finished, this, [this, r] {
        if (r == reply)
            hop_finished(r);
    });
}

void Download::check_declared(QNetworkReply* r)
{
    // A redirect's own length says nothing about the body that follows it.
    if (failed || is_redirect_status(status_of(r)))
        return;
    bool ok = false;
    const qint64 declared = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (ok && declared > limit)
        refuse();
    else if (ok && declared >= 0)
        room = declared;
}

void Download::take_from(QNetworkReply* r)
{
    if (failed)
        return;
    const qint64 available = r->bytesAvailable();
    // Checked before copying: the chunk that would pass the limit is never taken.
    if (data.size() + available > limit) {
        refuse();
        return;
    }
    // One buffer for the whole body: growing it step by step would copy it and, for a while, hold it
    // twice. Pages of it that no byte reaches are never made resident.
    if (data.capacity() < data.size() + available)
        data.reserve(std::max(room.value_or(limit), data.size() + available));
    const qsizetype at = data.size();
    data.resize(at + available);
    const qint64 got = r->read(data.data() + at, available);
    data.resize(at + std::max<qint64>(got, 0));
}

void Download::hop_finished(QNetworkReply* r)
{
    reply = nullptr;
    r->deleteLater();
    take_from(r); // what is left in the reply
    if (failed) {
        finish(false);
        return;
    }
    const QByteArray location = r->rawHeader("Location");
    if (is_redirect_status(status_of(r)) && !location.isEmpty()) {
        const QUrl target = r->url().resolved(QUrl(QString::fromUtf8(location)));
        bool ok = false;
        try {
            ok = redirects < MAX_REDIRECTS && target.isValid() && allowed(target);
        } catch (...) {
            // A rule that cannot decide refuses; nothing may leave a Qt slot.
        }
        if (!ok) {
            finish(false);
            return;
        }
        ++redirects;
        data = QByteArray();
        room.reset();
        send(target);
        return;
    }
    finish(r->error() == QNetworkReply::NoError);
}

void Download::abort()
{
    if (done)
        return;
    failed = true;
    if (QNetworkReply* r = reply.data())
        r->abort(); // finishes the hop, which finishes the download
    if (!done)
        finish(false);
}

void Download::refuse()
{
    failed = true;
    data = QByteArray();
    // Nothing more is read, so the network layer holds at most a chunk until the abort. That comes
    // from the event loop: the network layer is still inside the signal that brought the news.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QNetworkReply* r = reply.data())
                r->abort();
        },
        Qt::QueuedConnection);
}

void Download::finish(bool ok)
{
    done = true;
    if (!ok) {
        failed = true;
        data = QByteArray();
    }
    emit finished();
}

QByteArray Download::take_body()
{
    if (!done || failed)
        return {};
    return std::exchange(data, QByteArray());
}

} // namespace kelvarn::shared::guarded_download
