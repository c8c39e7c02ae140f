/*
 * Turns a wait's end time into a status text sent through `changed`. `set` stores the end and
 * starts the timer; `tick` works out the remainder from the monotonic clock each time, so late
 * timer steps add no drift. `end_` above zero marks a running wait, and `close` adds its length to
 * `waited_` before zeroing it.
 */
#include "kelvarn/shared/api_wait.h"

#include <algorithm>
#include <cmath>

#include "kelvarn/base/clock.h"

namespace kelvarn::shared::api_wait {

QString wait_text(WaitKind kind, double remaining_seconds)
{
    // Rounded up, so zero shows only once nothing is left: 881.2 gives 882, shown as 00:14:42. NaN
    // fails the comparison and gives 0; the cap keeps the cast in range for infinity.
    const qint64 sec = remaining_seconds > 0 ? qint64(std::ceil(std::min(remaining_seconds, 1e9))) : 0;
    const QChar zero(u'0');
    const QString left = QStringLiteral("%1:%2:%3")
                             .arg(sec / 3600, 2, 10, zero)
                             .arg((sec % 3600) / 60, 2, 10, zero)
                             .arg(sec % 60, 2, 10, zero);
    const std::string_view head = core::equipment_engine::rule_of(kind).countdown;
    return QString::fromUtf8(head.data(), qsizetype(head.size())) + left;
}

QString pace_text(double per_second)
{
    const double rate = std::isfinite(per_second) ? std::clamp(per_second, 0.0, 1e6) : 0.0;
    // From 9.95 one decimal would round to "10.0", so whole numbers start there: 9.94 gives "9.9",
    // 9.96 gives "10".
    const QString figure = rate >= 9.95 ? QString::number(std::llround(rate)) : QString::number(rate, 'f', 1);
    return QStringLiteral("API 호출량 제한 이후 속도 회복 중 · 현재 ") + figure + QStringLiteral("회/초");
}

Countdown::Countdown(QObject* parent) : QObject(parent)
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &Countdown::tick);
}

void Countdown::set(qint64 end_ms, WaitKind kind)
{
    kind_ = kind;
    if (end_ms <= 0) {
        const bool was = running();
        close();
        if (was)
            emit changed(text()); // a pace still held down says so
        return;
    }
    // Tested before `end_` changes: a wait whose end moves keeps its first start and counts as
    // one.
    if (!running())
        began_ = clock::monotonic();
    end_ = double(end_ms) / 1000.0;
    if (!timer_.isActive())
        timer_.start();
    tick();
}

void Countdown::set_pace(double per_second)
{
    const double pace = std::isfinite(per_second) && per_second > 0 ? per_second : 0.0;
    if (pace == pace_)
        return;
    pace_ = pace;
    if (!running()) // a running wait's countdown stays in front
        emit changed(text());
}

void Countdown::set_retry(const QString& text)
{
    if (text == retry_)
        return;
    retry_ = text;
    if (!running()) // a running wait's countdown stays in front
        emit changed(this->text());
}

void Countdown::clear()
{
    const bool was = shown();
    end_ = 0;
    waited_ = 0;
    pace_ = 0;
    retry_.clear();
    timer_.stop();
    if (was)
        emit changed(QString());
}

void Countdown::close()
{
    // Time past the end is not counted: begun at 100, ending at 160 and closed at 161 adds 60.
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
    if (running())
        return wait_text(kind_, remaining());
    if (!retry_.isEmpty())
        return retry_;
    return pace_ > 0 ? pace_text(pace_) : QString();
}

void Countdown::tick()
{
    if (end_ > 0 && remaining() > 0) {
        emit changed(text());
        return;
    }
    // Closing first lets `text()` fall through to the retry or pace text.
    close(); // over by the clock; the worker's word that it is over may come later
    emit changed(text());
}

} // namespace kelvarn::shared::api_wait
