/*
 * Thins out bursts of partial results: park() overwrites a single slot, and flush() or drop()
 * empties it.
 */
#include "kelvarn/ui/equipment_detail/partial_batch.h"

#include <exception>
#include <utility>

#include <QLabel>
#include <QTimer>

namespace kelvarn::ui::equipment_detail {

PartialBatch::PartialBatch(QObject* owner, std::function<void()> flush) : timer_(new QTimer(owner))
{
    timer_->setSingleShot(true);
    timer_->setInterval(80);
    QObject::connect(timer_, &QTimer::timeout, owner, std::move(flush));
}

void PartialBatch::park(const Json& data)
{
    pending_ = data;
    // A running timer is not restarted, so steady arrivals cannot put off drawing: parks at 0, 30
    // and 60 ms are drawn once, at about 80 ms.
    if (!timer_->isActive())
        timer_->start();
}

void PartialBatch::flush(bool closing, QLabel* status, const std::function<void(Json& partial)>& show)
{
    timer_->stop();
    // Emptied before `show` runs, so no partial is drawn twice.
    std::optional<Json> partial = std::move(pending_);
    pending_.reset();
    if (!partial || closing)
        return;
    try {
        show(*partial);
    } catch (const std::exception& error) {
        status->setText(QStringLiteral("조회 실패: ") + QString::fromUtf8(error.what()));
    }
}

void PartialBatch::drop()
{
    timer_->stop();
    pending_.reset();
}

} // namespace kelvarn::ui::equipment_detail
