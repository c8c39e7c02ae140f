// Decimal arithmetic on combat-power sized values (up to 12 digits). The "allocs" counter is the
// number of heap allocations per operation; the fast path must keep it at 0.

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "kelvarn/base/decimal.h"

namespace {
std::atomic<long> g_allocations{0};
} // namespace

// Not inlined: GCC would otherwise pair the malloc and free inside them with new and delete and warn.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using kelvarn::Decimal;

const std::vector<Decimal>& operands()
{
    static const std::vector<Decimal> values = [] {
        std::vector<Decimal> v;
        for (const char* text : {"123456789012", "98765432109.5", "20146.500", "1.35", "999999999999", "4502.25",
                                 "-7731.0", "100000000", "36812744001", "0.0000035", "1.85", "2190181000"})
            v.emplace_back(text);
        return v;
    }();
    return values;
}

template <typename Op> void run(benchmark::State& state, Op op)
{
    const std::vector<Decimal>& v = operands();
    const std::size_t n = v.size();
    std::size_t i = 0, j = 5;
    const long before = g_allocations.load();
    for (auto _ : state) {
        Decimal r = op(v[i], v[j]);
        benchmark::DoNotOptimize(r);
        i = i + 1 == n ? 0 : i + 1;
        j = j + 1 == n ? 0 : j + 1;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_DecimalAdd(benchmark::State& state)
{
    run(state, [](const Decimal& a, const Decimal& b) { return a + b; });
}
BENCHMARK(BM_DecimalAdd);

void BM_DecimalMultiply(benchmark::State& state)
{
    run(state, [](const Decimal& a, const Decimal& b) { return a * b; });
}
BENCHMARK(BM_DecimalMultiply);

void BM_DecimalDivide(benchmark::State& state)
{
    run(state, [](const Decimal& a, const Decimal& b) { return a / b; });
}
BENCHMARK(BM_DecimalDivide);

void BM_DecimalQuantize(benchmark::State& state)
{
    static const Decimal tenth("0.1");
    run(state, [](const Decimal& a, const Decimal&) { return a.quantize(tenth, kelvarn::Rounding::HalfEven); });
}
BENCHMARK(BM_DecimalQuantize);

} // namespace
