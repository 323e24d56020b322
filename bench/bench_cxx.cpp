// zelkit.hpp against the C API it wraps, the same work both ways.
//
// "array range-for": summing a field of each of n objects, through a
// range-for over zk::Array<Sprite>, through the C record's items (what a C
// program loops over) and through ZK_Array_GetSize and ZK_Array_Get, the
// checked calls.  "dirty add": one frame of a sprite trace, a clear and 64
// rectangles folded into a list of 8, through zk::DirtyRect::add and
// ZK_DirtyRect_AddRect; "dirty range-for" sums the held rectangles' widths
// through each face.  The C++ face should cost what the C record loop and
// the C calls cost: the figures differ by noise alone.
#include "bench_support.h"

#include "zelkit.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Sprite {
    int x;
    int y;
};

std::vector<Sprite> &Sprites(int n)
{
    static std::vector<Sprite> sprites;
    sprites.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        sprites[static_cast<size_t>(i)] = {i, 2 * i};
    }
    return sprites;
}

void ArrayCxx(benchmark::State &state, int n)
{
    zk::Array<Sprite> array;
    for (Sprite &sprite : Sprites(n)) {
        array.push_back(&sprite);
    }
    for (auto _ : state) {
        int sum = 0;
        for (const Sprite *sprite : array) {
            sum += sprite->x;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, n);
}

void ArrayCRecord(benchmark::State &state, int n)
{
    ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
    for (Sprite &sprite : Sprites(n)) {
        ZK_Array_Append(array, &sprite);
    }
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < array->count; ++i) {
            sum += static_cast<const Sprite *>(array->items[i])->x;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    ZK_Array_Destroy(array);
    bench::OpsPerIteration(state, n);
}

void ArrayCCalls(benchmark::State &state, int n)
{
    ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
    for (Sprite &sprite : Sprites(n)) {
        ZK_Array_Append(array, &sprite);
    }
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < ZK_Array_GetSize(array); ++i) {
            sum += static_cast<const Sprite *>(ZK_Array_Get(array, i))->x;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    ZK_Array_Destroy(array);
    bench::OpsPerIteration(state, n);
}

// 64 boxes of a sprite trace: small, mostly apart, some overlapping.
const std::vector<ZK_Rect> &Trace()
{
    static const std::vector<ZK_Rect> trace = [] {
        std::vector<ZK_Rect> rects;
        std::uint32_t state = 99;
        for (int i = 0; i < 64; ++i) {
            state = state * 1664525u + 1013904223u;
            const auto x = static_cast<int32_t>((state >> 8) % 620);
            const auto y = static_cast<int32_t>((state >> 18) % 460);
            rects.push_back({x, y, 20, 20});
        }
        return rects;
    }();
    return trace;
}

constexpr int kDirtyMax = 8;

void DirtyAddCxx(benchmark::State &state)
{
    zk::DirtyRect dirty(kDirtyMax);
    const std::vector<ZK_Rect> &trace = Trace();
    for (auto _ : state) {
        dirty.clear();
        for (const ZK_Rect &rect : trace) {
            dirty.add(rect);
        }
        benchmark::DoNotOptimize(dirty.get()->rects);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, static_cast<double>(trace.size()));
}

void DirtyAddC(benchmark::State &state)
{
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(kDirtyMax);
    const std::vector<ZK_Rect> &trace = Trace();
    for (auto _ : state) {
        ZK_DirtyRect_Clear(dirty);
        for (const ZK_Rect &rect : trace) {
            ZK_DirtyRect_AddRect(dirty, &rect);
        }
        benchmark::DoNotOptimize(dirty->rects);
        benchmark::ClobberMemory();
    }
    ZK_DirtyRect_Destroy(dirty);
    bench::OpsPerIteration(state, static_cast<double>(trace.size()));
}

void DirtyForCxx(benchmark::State &state)
{
    zk::DirtyRect dirty(kDirtyMax);
    for (const ZK_Rect &rect : Trace()) {
        dirty.add(rect);
    }
    for (auto _ : state) {
        int sum = 0;
        for (const ZK_Rect &rect : dirty) {
            sum += rect.w;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, dirty.size());
}

void DirtyForC(benchmark::State &state)
{
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(kDirtyMax);
    for (const ZK_Rect &rect : Trace()) {
        ZK_DirtyRect_AddRect(dirty, &rect);
    }
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < ZK_DirtyRect_GetSize(dirty); ++i) {
            sum += ZK_DirtyRect_GetRect(dirty, i)->w;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, ZK_DirtyRect_GetSize(dirty));
    ZK_DirtyRect_Destroy(dirty);
}

// Names read "cxx/<workload>/n:<n>/<face>".
void Register()
{
    for (int n : {16, 1000, 100000}) {
        const std::string prefix = "cxx/array range-for/n:" + std::to_string(n) + "/";
        benchmark::RegisterBenchmark((prefix + "zk::Array range-for").c_str(),
                                     [n](benchmark::State &s) { ArrayCxx(s, n); });
        benchmark::RegisterBenchmark((prefix + "C record loop").c_str(),
                                     [n](benchmark::State &s) { ArrayCRecord(s, n); });
        benchmark::RegisterBenchmark((prefix + "C ZK_Array_Get calls").c_str(),
                                     [n](benchmark::State &s) { ArrayCCalls(s, n); });
    }
    benchmark::RegisterBenchmark("cxx/dirty add/n:64/zk::DirtyRect::add", DirtyAddCxx);
    benchmark::RegisterBenchmark("cxx/dirty add/n:64/C ZK_DirtyRect_AddRect", DirtyAddC);
    benchmark::RegisterBenchmark("cxx/dirty range-for/n:8/zk::DirtyRect range-for", DirtyForCxx);
    benchmark::RegisterBenchmark("cxx/dirty range-for/n:8/C ZK_DirtyRect_GetRect calls", DirtyForC);
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    return bench::Main(argc, argv);
}
