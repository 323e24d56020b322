// What the benchmark binaries share: the per-operation counter the report
// divides by, and a sink the compiler cannot see through.
#ifndef ZELKIT_BENCH_SUPPORT_H
#define ZELKIT_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// Records how many operations one iteration makes, so each result reads as
// time per operation: "per_op" is seconds per operation (the console shows
// it with an SI prefix), "ops" the plain count for the report script.
inline void OpsPerIteration(benchmark::State &state, double ops)
{
    state.counters["ops"] = ops;
    state.counters["per_op"] =
        benchmark::Counter(ops, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A pointer value to store: never dereferenced, distinct per index.
inline void *Object(std::uintptr_t i)
{
    return reinterpret_cast<void *>((i + 1) * 16);
}

// xorshift64*: the same sequence on every machine and library, for traces
// made up front from a fixed seed.
struct Random {
    std::uint64_t state;
    std::uint32_t Next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<std::uint32_t>((state * 2685821657736338717ULL) >> 32);
    }
    int Between(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1)); }
};

// Runs the registered benchmarks with Google Benchmark's own flags.
inline int Main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

#endif
