// A detailed search whose checkpoint cannot be stored says so while it runs, keeps trying at its next
// saves and says so again once a save stores it; the last word before its ending tells the page
// whether the record is stored.

#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_thread_support.h"
#include "support/file_size_limit.h"

namespace kelvarn::testing {
namespace {

const std::string kTooLarge = "파일 크기가 허용 한도를 넘었습니다.";

// n01 … n60, evaluated one at a time in this order.
std::vector<std::string> names(int count)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "n%02d", i);
        out.emplace_back(name);
    }
    return out;
}

TEST_F(DetailedThreadTest, CheckpointThatCannotBeStoredIsReportedUntilALaterSaveStoresIt)
{
    if (!FileSizeLimit::supported)
        GTEST_SKIP() << kNoFileSizeLimit;
    struct Case
    {
        const char* what;
        bool room_comes_back; // at the 30th candidate, once the failure was reported
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"room comes back", true, {kTooLarge, ""}},
        {"no room to the end", false, {kTooLarge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        std::error_code ignored;
        fs::remove_all(paths::USER_DATA_DIR(), ignored);
        rank(kDay, names(60));

        std::mutex lock;
        std::condition_variable changed;
        std::optional<FileSizeLimit> limit;
        bool reported = false;
        // From the first evaluation on (the client has opened its cache by then) no file may grow past
        // 1 KB, far less than a record of 60 candidates.
        behaviour = [&](const std::string& name) {
            std::unique_lock held(lock);
            if (name == "n01")
                limit.emplace(1024);
            if (name == "n30" && c.room_comes_back)
                changed.wait_for(held, std::chrono::seconds(20), [&] { return reported; });
        };
        events.on_signal = [&](const ThreadSignals::Signal& signal) {
            if (signal.kind != "save_failure" || signal.value.get<std::string>().empty())
                return;
            std::lock_guard held(lock);
            reported = true;
            if (c.room_comes_back)
                limit.reset();
            changed.notify_all();
        };

        run(config());
        {
            std::lock_guard held(lock);
            limit.reset();
        }
        events.on_signal = nullptr;
        behaviour = nullptr;

        std::vector<std::string> reports;
        bool after_ending = false;
        for (const ThreadSignals::Signal& signal : events.all()) {
            after_ending = after_ending || signal.kind == "completed" || signal.kind == "failed";
            if (signal.kind == "save_failure") {
                EXPECT_FALSE(after_ending);
                reports.push_back(signal.value.get<std::string>());
            }
        }
        EXPECT_EQ(reports, c.reports);
        ASSERT_EQ(events.completions().size(), 1u);
        const std::vector<std::string> logged = events.logs_starting("이어하기 기록 저장 실패 · ");
        ASSERT_EQ(logged.size(), 1u);
        // The cause in Korean and the record the user finds, not the system's text about a temporary file.
        EXPECT_EQ(logged[0],
                  "이어하기 기록 저장 실패 · 파일 크기가 허용 한도를 넘었습니다. ('" + checkpoint().string() + "')");
        if (c.room_comes_back) {
            EXPECT_EQ(record().at("phase"), "done");
            EXPECT_EQ(record().at("completed_names").size(), 60u);
        } else {
            EXPECT_FALSE(fs::exists(checkpoint()));
        }
    }
}

} // namespace
} // namespace kelvarn::testing
