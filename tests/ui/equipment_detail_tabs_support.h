#pragma once
// Helpers of the detail dialog's history tab tests: scripted history workers that run until the test
// ends them (or they are stopped) and whose signals the test emits itself, a dialog fixture without
// an API key (so the identity worker ends at once, without a request) and payload builders.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/shared/calendar/calendar.h"
#include "ui/equipment_detail_support.h"

namespace kelvarn::testing {

using ed::EquipmentDetailDialog;

template <typename Pred> bool wait_for(Pred pred, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!pred() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return pred();
}

// Lets queued signals and deferred deletions through.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A history worker whose thread runs until end() or stop(); its signals come from the test.
template <class Base> class Scripted : public Base
{
public:
    using Base::Base;
    ~Scripted() override { end(); }
    void run() override
    {
        while (!released && !this->stop_event->wait(0.002)) {
        }
    }
    void end()
    {
        released = true;
        this->wait();
    }
    std::atomic<bool> released{false};
};
using ScriptedTimeline = Scripted<ed::DetailTimelineThread>;
using ScriptedOutfit = Scripted<ed::DetailOutfitThread>;

inline Json event(const std::string& type, const std::string& date, const std::string& text,
                  const std::string& detail = "")
{
    return Json{{"date", date}, {"type", type}, {"text", text}, {"detail", detail}};
}

// `n` level events on distinct days.
inline Json level_events(int n)
{
    Json events = Json::array();
    for (int i = 0; i < n; ++i)
        events.push_back(event("level", "2025-01-01", "Lv." + std::to_string(300 - i)));
    return events;
}

inline Json timeline_payload(Json events, int level_count = 0)
{
    return Json{{"ocid", "ocid-1"},
                {"basic", Json::object()},
                {"events", std::move(events)},
                {"level_count", level_count},
                {"calls", 0},
                {"missing", 0},
                {"errors", 0}};
}

inline Json outfit_row(const std::string& date, const std::string& image, bool loading = false, int items = 0)
{
    Json list = Json::array();
    for (int i = 0; i < items; ++i)
        list.push_back(Json{{"part", "모자"}, {"name", "아이템" + std::to_string(i)}, {"icon", ""}});
    return Json{{"date", date},  {"image_url", image},       {"current", date == "현재"},
                {"items", list}, {"items_loading", loading}, {"summary", loading ? "코디 아이템 조회 중..." : ""}};
}

// The current look and `changes` earlier looks.
inline Json outfit_rows(int changes, bool loading = false)
{
    Json rows = Json::array({outfit_row("현재", "ftp://img/now.png", loading)});
    for (int i = 0; i < changes; ++i)
        rows.push_back(outfit_row("2024-03-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1),
                                  "ftp://img/" + std::to_string(i) + ".png", loading));
    return rows;
}

inline Json outfit_payload(Json rows, int checked = 30, int total = 30)
{
    return Json{{"ocid", "ocid-1"},
                {"basic", Json::object()},
                {"rows", std::move(rows)},
                {"checked", checked},
                {"total", total},
                {"missing", 0},
                {"errors", 0},
                {"calls", 0},
                {"cash_missing", 0}};
}

// Dialogs opened under `opener` get scripted history workers, kept here for the test to drive.
class ScriptedHistory
{
protected:
    void install_scripted_history(const std::filesystem::path& app_dir)
    {
        EquipmentDetailDialog::_history_sessions.clear();
        opener = std::make_unique<QWidget>();
        opener->setProperty(EquipmentDetailDialog::APP_DIR_PROPERTY, QString::fromStdString(app_dir.string()));
        EquipmentDetailDialog::make_timeline_thread = [this](EquipmentDetailDialog* d, std::int64_t target) {
            auto* worker = new ScriptedTimeline(d->nickname, d->app_dir, target, d);
            timelines.push_back(worker);
            return worker;
        };
        EquipmentDetailDialog::make_outfit_thread = [this](EquipmentDetailDialog* d, core::equipment_engine::Day start,
                                                           core::equipment_engine::Day end, std::int64_t target) {
            auto* worker = new ScriptedOutfit(d->nickname, d->app_dir, start, end, target, d);
            outfits.push_back(worker);
            return worker;
        };
    }
    // Closes the dialogs, ends the workers and waits until no thread is left, then takes the seams back.
    void close_scripted_history()
    {
        for (const auto& dialog : dialogs)
            if (dialog != nullptr)
                dialog->reject();
        for (const auto& worker : timelines)
            if (worker != nullptr)
                worker->end();
        for (const auto& worker : outfits)
            if (worker != nullptr)
                worker->end();
        wait_for([] { return QCoreApplication::instance()->findChildren<QThread*>().isEmpty(); });
        settle();
        EquipmentDetailDialog::make_timeline_thread = nullptr;
        EquipmentDetailDialog::make_outfit_thread = nullptr;
        EquipmentDetailDialog::_history_sessions.clear();
    }

    std::unique_ptr<QWidget> opener;
    std::vector<QPointer<EquipmentDetailDialog>> dialogs;
    std::vector<QPointer<ScriptedTimeline>> timelines;
    std::vector<QPointer<ScriptedOutfit>> outfits;
};

class DetailTabsTest : public DetailWorkerTest, protected ScriptedHistory
{
protected:
    void SetUp() override
    {
        DetailWorkerTest::SetUp();
        remove_key();
        install_scripted_history(app_dir());
    }
    void TearDown() override
    {
        close_scripted_history();
        DetailWorkerTest::TearDown();
    }

    // A dialog whose identity worker has ended (without a key it fails at once) and been handled.
    // Without a row, each dialog is for a character of its own, so no session entry is found.
    template <class Dialog = EquipmentDetailDialog> Dialog* open(Json row = nullptr)
    {
        if (row.is_null())
            row = Json{{"닉네임", "단풍" + std::to_string(++opened)}};
        auto* dialog = new Dialog(opener.get(), std::make_shared<const Json>(row));
        dialogs.push_back(dialog);
        EXPECT_TRUE(wait_for([dialog] { return dialog->_workers.isEmpty(); }));
        settle();
        return dialog;
    }

    // Ends a scripted worker's thread and lets the dialog see its end.
    static void finish(ed::DetailApiThread* worker)
    {
        if (auto* timeline = dynamic_cast<ScriptedTimeline*>(worker))
            timeline->end();
        if (auto* outfit = dynamic_cast<ScriptedOutfit*>(worker))
            outfit->end();
        settle();
    }

    // Waits until the dialog's batch timer has fired.
    static void wait_timer(QTimer* timer)
    {
        ASSERT_TRUE(wait_for([timer] { return !timer->isActive(); }));
    }

    int opened = 0;
};

} // namespace kelvarn::testing
