#include "kelvarn/shared/api_wait.h"

#include <algorithm>
#include <cmath>

#include "kelvarn/base/clock.h"

namespace kelvarn::shared::api_wait {

qint64 end_ms(double end_seconds)
{
    // A bound far past any real wait keeps a strange end from overflowing the signal's integer.
    if (!(end_seconds > 0))
        return 0;
    return qint64(std::llround(std::min(end_seconds, 1e12) * 1000.0));
}

QString wait_text(int kind, double remaining_seconds)
{
    const qint64 sec = remaining_seconds > 0 ? qint64(std::ceil(std::min(remaining_seconds, 1e9))) : 0;
    const QChar zero(u'0');
    const QString left = QStringLiteral("%1:%2:%3")
                             .arg(sec / 3600, 2, 10, zero)
                             .arg((sec % 3600) / 60, 2, 10, zero)
                             .arg(sec % 60, 2, 10, zero);
    switch (kind) {
    case SERVER_ERRORS:
        return QStringLiteral("서버 오류 일시 정지 중 · 남은 ") + left;
    case UNREACHABLE:
        return QStringLiteral("서버에 연결할 수 없습니다 · 남은 ") + left;
    default:
        return QStringLiteral("API 제한 대기 중 · 남은 ") + left;
    }
}

Countdown::Countdown(QObject* parent) : QObject(parent)
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &Countdown::tick);
}

void Countdown::set(qint64 end_ms, int kind)
{
    kind_ = kind == SERVER_ERRORS || kind == UNREACHABLE ? kind : RATE_LIMIT;
    if (end_ms <= 0) {
        const bool was = running();
        close();
        if (was)
            emit changed(QString());
        return;
    }
    if (!running())
        began_ = clock::monotonic();
    end_ = double(end_ms) / 1000.0;
    if (!timer_.isActive())
        timer_.start();
    tick();
}

void Countdown::clear()
{
    const bool was = running();
    end_ = 0;
    waited_ = 0;
    timer_.stop();
    if (was)
        emit changed(QString());
}

void Countdown::close()
{
    if (running())
        waited_ += std::max(0.0, std::min(clock::monotonic(), end_) - began_);
    end_ = 0;
    timer_.stop();
}

double Countdown::waited() const
{
    return waited_ + (running() ? std::max(0.0, std::min(clock::monotonic(), end_) - began_) : 0.0);
}

double Countdown::remaining() const
{
    return end_ > 0 ? std::max(0.0, end_ - clock::monotonic()) : 0.0;
}

QString Countdown::text() const
{
    return running() ? wait_text(kind_, remaining()) : QString();
}

void Countdown::tick()
{
    if (end_ > 0 && remaining() > 0) {
        emit changed(text());
        return;
    }
    close(); // over by the clock; the worker's word that it is over may come later
    emit changed(QString());
}

} // namespace kelvarn::shared::api_wait
