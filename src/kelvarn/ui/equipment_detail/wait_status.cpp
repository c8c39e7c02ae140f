// A detail worker's status with the wait that holds its requests counted down, as the pages count it.
#include <utility>

#include <QObject>
#include <QPointer>
#include <QString>

#include "kelvarn/shared/api_wait.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace kelvarn::ui::equipment_detail::detail {

namespace {

// Lives on the GUI thread as a child of the worker object, so it goes with it.
class StatusFollower : public QObject
{
public:
    StatusFollower(DetailApiThread* worker, QObject* receiver, std::function<void(const QString&)> show,
                   const QString& before)
        : QObject(worker), receiver_(receiver), show_(std::move(show)), last_(before)
    {
        // The worker emits on its own thread: these arrive queued, in the order it emitted them.
        connect(worker, &DetailApiThread::status, this, [this](const QString& text) { told(text); });
        connect(worker, &DetailApiThread::api_wait, this, [this](qint64 end_ms, shared::api_wait::WaitKind kind) {
            if (!ended_)
                countdown_.set(end_ms, kind);
        });
        connect(worker, &DetailApiThread::api_pace, this, [this](double per_second) {
            if (!ended_)
                countdown_.set_pace(per_second);
        });
        connect(worker, &DetailApiThread::api_retry, this, [this](const QString& text) {
            if (!ended_)
                countdown_.set_retry(text);
        });
        connect(&countdown_, &shared::api_wait::Countdown::changed, this, [this](const QString& text) {
            if (!ended_)
                shown(text.isEmpty() ? last_ : text);
        });
        connect(worker, &QThread::finished, this, [this] {
            // What the worker's end shows belongs to the dialog now.
            ended_ = true;
            countdown_.clear();
        });
    }

private:
    void told(const QString& text)
    {
        if (ended_)
            return;
        // The client's own per-second countdowns say less than the wait, the retry or the held pace
        // the status shows meanwhile.
        if (countdown_.shown()) {
            if (!DetailApiThread::is_countdown_text(text))
                last_ = text;
            return;
        }
        last_ = text;
        shown(text);
    }
    void shown(const QString& text)
    {
        // A worker may outlive the dialog it reported to (it is handed on when the dialog goes).
        if (text.isEmpty() || receiver_ == nullptr)
            return;
        try {
            show_(text);
        } catch (...) {
            // A label that cannot take the text keeps the one it has.
        }
    }

    QPointer<QObject> receiver_;
    std::function<void(const QString&)> show_;
    QString last_;
    shared::api_wait::Countdown countdown_{this}; // a child: a test drives its step on the clock seam
    bool ended_ = false;
};

} // namespace

void follow_status(DetailApiThread* worker, QObject* receiver, std::function<void(const QString&)> show,
                   const QString& before)
{
    if (worker != nullptr)
        new StatusFollower(worker, receiver, std::move(show), before);
}

} // namespace kelvarn::ui::equipment_detail::detail
