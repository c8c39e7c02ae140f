#pragma once
// How long the wait that holds a search's requests (a 429's cooldown, or the pause after a storm of
// server errors, of connections that found nobody or of answers that cannot be read) has left, counted
// down on the GUI thread from the end its worker reported: the client reports a wait once, when it
// begins, moves or ends.

#include <QObject>
#include <QString>
#include <QTimer>

#include "kelvarn/core/equipment_engine/api_reports.h"

namespace kelvarn::shared::api_wait {

using WaitKind = core::equipment_engine::WaitKind;
using core::equipment_engine::end_ms;

// The kind's own status ("API 제한 대기 중 · 남은 00:14:42", "서버 오류 일시 정지 중 · 남은 ...", "서버에 연결할
// 수 없습니다 · 남은 ...", "서버 응답을 읽을 수 없습니다 · 남은 ...").
QString wait_text(WaitKind kind, double remaining_seconds);
// "API 호출량 제한 이후 속도 회복 중 · 현재 12회/초" (one decimal below 10 a second).
QString pace_text(double per_second);

class Countdown : public QObject
{
    Q_OBJECT

public:
    explicit Countdown(QObject* parent = nullptr);

    // From the worker's signal: the wait now ends at `end_ms` (0: it is over).
    void set(qint64 end_ms, WaitKind kind);
    // From the worker's pace signal: the requests a second the pace holds the search to while it
    // climbs back after 429 answers (0: it is back at its own). Told once the wait is over.
    void set_pace(double per_second);
    // From the worker's retry signal: what is asked again and how often ("랭킹 2p(일반 월드) 응답을 다시
    // 요청하는 중 · 3/8회"), shown while no wait runs; empty once nothing is asked again.
    void set_retry(const QString& text);
    // A new search starts or the search is over: nothing is waited for, nothing has been.
    void clear();
    bool running() const { return end_ > 0; }
    // Whether the status shows this text instead of the search's own: a wait runs, a request is
    // asked again or the pace is held.
    bool shown() const { return running() || !retry_.isEmpty() || pace_ > 0; }
    // Seconds left on the clock seam; 0 when no wait runs.
    double remaining() const;
    // Seconds spent waiting since the last clear, the running wait's so far included: the search's
    // rate leaves them out.
    double waited() const;
    // The status text while a wait runs, else while a request is asked again, else while the pace is
    // held down; empty when none of these.
    QString text() const;
    // The timer's step, once a second: tells the new text, and the end once the wait is over.
    void tick();
    QTimer* timer() { return &timer_; }

signals:
    // Each second while a wait runs, and when the held pace moves; an empty text once neither holds.
    void changed(const QString& text);

private:
    QTimer timer_;
    double end_ = 0;    // monotonic seconds; 0: none
    double began_ = 0;  // when the running wait was first told
    double waited_ = 0; // the waits over since the last clear
    WaitKind kind_ = WaitKind::rate_limit;
    double pace_ = 0; // requests a second while held down; 0: not held
    QString retry_;   // what is asked again; empty: nothing

    void close(); // the running wait is over
};

} // namespace kelvarn::shared::api_wait
