// What a folder's size costs a save: the saves a search repeats (a record, its mirror, the atomic file
// helper's target) beside 20,000 other files against the same in an empty folder, which must cost the
// same; and the first save of a target in the process, the one save that lists its folder for what killed
// saves left, for scale.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/core/json_records.h"

namespace fs = std::filesystem;
namespace atomic_file = kelvarn::atomic_file;
namespace json_records = kelvarn::core::json_records;

namespace {

// A new folder holding `others` small files that no save is about.
fs::path folder_with(int others)
{
    std::string pattern = (fs::temp_directory_path() / "kelvarn-save-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    const fs::path folder = pattern;
    for (int i = 0; i < others; ++i)
        std::ofstream(folder / ("character-" + std::to_string(i) + ".json")) << "{}";
    return folder;
}

void remove_folder(const fs::path& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

const std::string kRecord(std::size_t(64) << 10, 'x');

// write_bytes of one target again and again (a full flush on each, as every save of it does).
void BM_RepeatedWriteBytes(benchmark::State& state)
{
    const fs::path folder = folder_with(int(state.range(0)));
    const fs::path target = folder / "results.csv";
    atomic_file::write_bytes(target, kRecord);
    for (auto _ : state)
        atomic_file::write_bytes(target, kRecord);
    remove_folder(folder);
}
BENCHMARK(BM_RepeatedWriteBytes)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The record store's save of a record and its mirror, as a search repeats it.
void BM_RepeatedRecordSave(benchmark::State& state)
{
    const fs::path folder = folder_with(int(state.range(0)));
    const fs::path record = folder / "detailed_search_checkpoint.json";
    for (auto _ : state) {
        json_records::_atomic_bytes(record, kRecord);
        json_records::_atomic_bytes(fs::path(record.string() + ".bak"), kRecord);
    }
    remove_folder(folder);
}
BENCHMARK(BM_RepeatedRecordSave)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first save of each target: the one that lists the folder.
void BM_FirstRecordSave(benchmark::State& state)
{
    const fs::path folder = folder_with(int(state.range(0)));
    int target = 0;
    for (auto _ : state)
        json_records::_atomic_bytes(folder / ("first-" + std::to_string(target++) + ".json"), kRecord);
    remove_folder(folder);
}
BENCHMARK(BM_FirstRecordSave)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
