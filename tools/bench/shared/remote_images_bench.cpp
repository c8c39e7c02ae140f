// GUI-thread cost of the image loader's bookkeeping when a result table of 500 portraits is cleared
// and refilled before the images arrive: 500 labels asking for 500 addresses (six sent, the rest
// queued) and then destroyed, and 500 labels joining one download. The addresses point at a loopback
// server that accepts and never answers, so no download ends while a step is measured.

#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpServer>

#include "../bench_gui.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/remote_images/remote_images.h"

namespace ri = kelvarn::shared::remote_images;
namespace bench = kelvarn::bench;

namespace {

constexpr int kLabels = 500;

QTcpServer& silent_server()
{
    static QTcpServer* server = [] {
        bench::app();
        const auto root = std::filesystem::temp_directory_path() / "kelvarn-remote-images-bench";
        std::filesystem::create_directories(root);
        kelvarn::paths::override_root(root);
        auto* made = new QTcpServer;
        made->listen(QHostAddress::LocalHost);
        return made;
    }();
    return *server;
}

QString address(int i)
{
    return QStringLiteral("http://127.0.0.1:%1/character/%2.png").arg(silent_server().serverPort()).arg(i);
}

// Asks `labels` for their addresses, then destroys them; both halves are GUI-thread work.
template <class Address> void refill_and_clear(benchmark::State& state, Address&& address_of)
{
    silent_server();
    std::vector<QString> urls;
    for (int i = 0; i < kLabels; ++i)
        urls.push_back(address_of(i));
    for (auto _ : state) {
        const double start = bench::thread_ms();
        {
            std::vector<std::unique_ptr<ri::RemoteImageLabel>> labels;
            for (int i = 0; i < kLabels; ++i) {
                labels.push_back(std::make_unique<ri::RemoteImageLabel>(42));
                labels.back()->set_remote(urls[std::size_t(i)]);
            }
        }
        state.SetIterationTime((bench::thread_ms() - start) / 1e3);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_500AddressesRequestedThenDestroyed(benchmark::State& state)
{
    refill_and_clear(state, address);
}
BENCHMARK(BM_500AddressesRequestedThenDestroyed)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_500LabelsOnOneAddressThenDestroyed(benchmark::State& state)
{
    refill_and_clear(state, [](int) { return address(kLabels); });
}
BENCHMARK(BM_500LabelsOnOneAddressThenDestroyed)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
