#pragma once
// Shared helpers of the detail worker tests: an isolated settings folder in the fast speed mode with
// the key in KELVARN_NEXON_API_KEY, the fake Open API server, a fake clock and a recorder of the
// workers' signals.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "core/catalog_test_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace kelvarn::testing {

namespace ed = kelvarn::ui::equipment_detail;

inline const std::string kDetailKey = "test-key-detail";
inline constexpr const char* kNoKeyText = "NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요.";

// Every signal of a worker in emission order, recorded on the emitting thread.
class WorkerSignals
{
public:
    struct Signal
    {
        std::string kind; // "status", "ready", "failed"
        Json value;
    };

    template <typename Worker> void attach(Worker& worker)
    {
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            &worker, &Worker::status, &worker, [this](const QString& t) { add("status", py::u8(t)); }, direct);
        QObject::connect(
            &worker, &Worker::failed, &worker, [this](const QString& t) { add("failed", py::u8(t)); }, direct);
        QObject::connect(
            &worker, &Worker::ready, &worker, [this](const Json& payload) { add("ready", payload); }, direct);
    }

    std::vector<Signal> all() const
    {
        std::lock_guard lock(mutex_);
        return signals_;
    }
    std::vector<Json> of(const std::string& kind) const
    {
        std::vector<Json> out;
        for (const Signal& signal : all())
            if (signal.kind == kind)
                out.push_back(signal.value);
        return out;
    }
    std::vector<std::string> texts(const std::string& kind) const
    {
        std::vector<std::string> out;
        for (const Json& value : of(kind))
            out.push_back(value.get<std::string>());
        return out;
    }
    // The kinds in order, e.g. {"status", "status", "ready"}.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const Signal& signal : all())
            out.push_back(signal.kind);
        return out;
    }

private:
    void add(std::string kind, Json value)
    {
        std::lock_guard lock(mutex_);
        signals_.push_back({std::move(kind), std::move(value)});
    }
    mutable std::mutex mutex_;
    std::vector<Signal> signals_;
};

class DetailWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensure_qt_app();
        reset_api_process_state();
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", root / "config");
        dev_config::save_public_settings("", "fast");
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", kDetailKey);
        server.set_api_key(kDetailKey);
    }
    void TearDown() override
    {
        server.retire_handler(); // the handlers use this fixture's members
        reset_api_process_state();
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        kelvarn::testing::unset_env("KELVARN_CONFIG_DIR");
    }

    static void remove_key() { kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY"); }

    // Starts the worker and waits for its end (the fake clock makes every client wait instant).
    template <typename Worker> void run(Worker& worker)
    {
        worker.start();
        ASSERT_TRUE(worker.wait(QDeadlineTimer(60000)));
    }

    std::vector<RecordedRequest> requests_to(const std::string& endpoint) const
    {
        std::vector<RecordedRequest> out;
        for (RecordedRequest& request : server.requests())
            if (request.endpoint == endpoint)
                out.push_back(std::move(request));
        return out;
    }

    std::filesystem::path app_dir() const { return root / "runtime"; }

    // Points the program root at an install folder under `root` with the shipped pictures, which the
    // scenes' sheets name, until the returned handle goes.
    std::shared_ptr<void> install_shipped_assets() const
    {
        const std::filesystem::path before = paths::ROOT_DIR();
        std::filesystem::create_directories(root / "install");
        std::filesystem::copy(std::filesystem::path(KELVARN_SOURCE_DIR) / "assets", root / "install" / "assets",
                              std::filesystem::copy_options::recursive);
        paths::override_root(root / "install");
        return std::shared_ptr<void>(nullptr, [before](void*) { paths::override_root(before); });
    }

    test::TempDir root;
    FakeOpenApiServer server;
    ScopedApiBase base{server.base_url()};
    // 2026-03-10 00:00:00 UTC; tests move it where they need.
    std::shared_ptr<clock::FakeSource> fake =
        std::make_shared<clock::FakeSource>(clock::UtcTime{std::chrono::seconds{1'773'100'800}});
    clock::ScopedSource scoped{fake};
};

} // namespace kelvarn::testing
