// The pool workloads, written once over an allocator type so that zelkit's
// pools, glibc, Boost.Pool, mimalloc and a bare free list run the very same
// loops.  An allocator type has:
//   explicit A(size_t object_size);   ready to serve objects of that size
//   void *Alloc();  void Free(void *);
//   static size_t Footprint();        heap bytes in use by the process
//     or, where the allocator cannot tell that,
//   static size_t BlockSize(void *);  the bytes the block of one object takes
//
// "chunks:c" means the heap first holds c * 1023 live objects of the size,
// which fills exactly c zelkit chunks; the objects the loop then cycles
// through are the first ones handed out, so for zelkit they lie in the
// oldest chunk and ZK_Pool_Free walks all c chunks to find their owner (the
// worst case; "zelkit(newest chunk)" cycles through the last ones instead).
// The other allocators hold the same number of live objects, so every heap
// is in a comparable state.
#ifndef ZELKIT_BENCH_POOL_WORKLOADS_H
#define ZELKIT_BENCH_POOL_WORKLOADS_H

#include "bench_support.h"

#include "zk_pool.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace bench {

constexpr std::size_t kObjectsPerChunk = ZK_POOL_CHUNK_SLOTS - 1;
constexpr std::size_t kBatch = 1000;

// Which held objects the loop cycles through.
enum class Placement { Oldest, Newest };

// Holds count objects of the allocator and gives back `cycled` of them,
// the oldest or the newest, so they are the next ones handed out.
template <class A> struct LiveSet {
    std::vector<void *> held;

    LiveSet(A &allocator, std::size_t count, std::size_t cycled, Placement placement)
    {
        held.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            held.push_back(allocator.Alloc());
        }
        const std::size_t first = placement == Placement::Oldest ? 0 : count - cycled;
        // Given back in reverse, so a LIFO free list hands them out in
        // their original order.
        for (std::size_t i = first + cycled; i-- > first;) {
            allocator.Free(held[i]);
            held[i] = nullptr;
        }
    }

    void Release(A &allocator)
    {
        for (void *p : held) {
            if (p != nullptr) {
                allocator.Free(p);
            }
        }
        held.clear();
    }
};

// One object taken and given back per iteration.
template <class A> void Pair(benchmark::State &state, std::size_t size, std::size_t chunks, Placement placement)
{
    A allocator(size);
    LiveSet<A> live(allocator, chunks * kObjectsPerChunk, 1, placement);
    for (auto _ : state) {
        void *p = allocator.Alloc();
        benchmark::DoNotOptimize(p);
        allocator.Free(p);
    }
    live.Release(allocator);
    OpsPerIteration(state, 1);
}

// kBatch objects taken, then given back in the order taken; the two phases
// are timed apart as alloc_per_op and free_per_op (seconds per object).
template <class A> void Batch(benchmark::State &state, std::size_t size, std::size_t chunks, Placement placement)
{
    using Clock = std::chrono::steady_clock;
    A allocator(size);
    LiveSet<A> live(allocator, chunks * kObjectsPerChunk, kBatch, placement);
    void *objects[kBatch];
    Clock::duration alloc_time{};
    Clock::duration free_time{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < kBatch; ++i) {
            objects[i] = allocator.Alloc();
        }
        benchmark::DoNotOptimize(objects);
        const auto t1 = Clock::now();
        for (std::size_t i = 0; i < kBatch; ++i) {
            allocator.Free(objects[i]);
        }
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        alloc_time += t1 - t0;
        free_time += t2 - t1;
    }
    live.Release(allocator);
    OpsPerIteration(state, kBatch);
    const double per = static_cast<double>(state.iterations()) * kBatch;
    state.counters["alloc_per_op"] = std::chrono::duration<double>(alloc_time).count() / per;
    state.counters["free_per_op"] = std::chrono::duration<double>(free_time).count() / per;
}

// Heap bytes per live object: the process's heap use grows by this much per
// object while kMemoryObjects objects of the size are held, bookkeeping,
// headers, padding and the allocator's own records included.
constexpr std::size_t kMemoryObjects = 256 * kObjectsPerChunk;

template <class A, class = void> struct HasFootprint : std::false_type {
};
template <class A> struct HasFootprint<A, decltype(void(A::Footprint()))> : std::true_type {
};

template <class A> void Memory(benchmark::State &state, std::size_t size)
{
    double per_object = 0;
    for (auto _ : state) {
        // The bookkeeping vector is ours, not the allocator's: it is taken
        // before the first measure.
        std::vector<void *> held;
        held.reserve(kMemoryObjects);
        std::size_t before = 0;
        if constexpr (HasFootprint<A>::value) {
            before = A::Footprint();
        }
        A allocator(size);
        for (std::size_t i = 0; i < kMemoryObjects; ++i) {
            held.push_back(allocator.Alloc());
        }
        std::size_t bytes = 0;
        if constexpr (HasFootprint<A>::value) {
            bytes = A::Footprint() - before;
        } else {
            for (void *p : held) {
                bytes += A::BlockSize(p);
            }
        }
        per_object = static_cast<double>(bytes) / kMemoryObjects;
        for (void *p : held) {
            allocator.Free(p);
        }
    }
    state.counters["bytes_per_object"] = per_object;
    state.counters["object_size"] = static_cast<double>(size);
    state.counters["overhead_ratio"] = per_object / static_cast<double>(size);
}

// Registers every workload for allocator A under "pool/<workload>/...
// /<name>".
struct Workloads {
    bool placements; // also the "(newest chunk)" variants
    bool memory;     // also the bytes-per-object figures
};

template <class A> void RegisterPool(const std::string &name, Workloads workloads)
{
    for (const std::size_t size : {std::size_t{16}, std::size_t{4}}) {
        const std::string s = "/size:" + std::to_string(size);
        // The pair of 16-byte objects also behind more chunks, for the curve
        // of its cost against the chunks in front of the object.
        const std::vector<std::size_t> pair_chunks =
            size == 16 ? std::vector<std::size_t>{1, 3, 10, 30, 100, 300, 1000} : std::vector<std::size_t>{1, 10, 100};
        for (const std::size_t chunks : pair_chunks) {
            const std::string c = "/chunks:" + std::to_string(chunks) + "/";
            benchmark::RegisterBenchmark(("pool/pair" + s + c + name).c_str(),
                                         [=](benchmark::State &st) { Pair<A>(st, size, chunks, Placement::Oldest); });
            if (workloads.placements && chunks > 1) {
                benchmark::RegisterBenchmark(
                    ("pool/pair" + s + c + name + "(newest chunk)").c_str(),
                    [=](benchmark::State &st) { Pair<A>(st, size, chunks, Placement::Newest); });
            }
        }
        for (const std::size_t chunks : {std::size_t{1}, std::size_t{10}, std::size_t{100}}) {
            const std::string c = "/chunks:" + std::to_string(chunks) + "/";
            benchmark::RegisterBenchmark(("pool/batch" + s + c + name).c_str(),
                                         [=](benchmark::State &st) { Batch<A>(st, size, chunks, Placement::Oldest); });
            if (workloads.placements && chunks > 1) {
                benchmark::RegisterBenchmark(
                    ("pool/batch" + s + c + name + "(newest chunk)").c_str(),
                    [=](benchmark::State &st) { Batch<A>(st, size, chunks, Placement::Newest); });
            }
        }
    }
    if (!workloads.memory) {
        return;
    }
    for (const std::size_t size : {1, 4, 6, 12, 16, 24, 32, 100}) {
        benchmark::RegisterBenchmark(("pool/memory/size:" + std::to_string(size) + "/" + name).c_str(),
                                     [=](benchmark::State &st) { Memory<A>(st, size); })
            ->Iterations(1);
    }
}

} // namespace bench

#endif
