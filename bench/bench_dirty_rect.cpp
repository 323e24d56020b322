// ZK_DirtyRect_AddRect against pixman's pixman_region32_union_rect, which
// builds the exact region.  One iteration is one frame: every rectangle of
// the frame is added, the result is read and the list (or region) cleared.
//
// Traces, made up front from a fixed seed so every run sees the same input:
//   sprites:k  k sprites (16 to 48 pixels a side) move across an 800 x 600
//              screen, bouncing off its edges; each frame adds each sprite's
//              old and new box, as a sprite renderer would.
//   squares:64 64 sprites of 32 x 32 pixels, otherwise as sprites.
//   random:k   2k rectangles per frame, anywhere on the screen, 1 to 64
//              pixels a side.
//
// Beside the time per add each run reports the quality of what it held at
// the end of a frame, measured once over the whole trace outside the timed
// loop: the painted area (the sum of the held rectangles' areas, what a
// renderer repaints) and the covered area (their union) over the exact area
// of the frame's damage, the rectangles per frame, and for zelkit the share
// of adds that met a full list and no overlap, each costing the pair search.
//
// Beside zelkit runs a plain list (dirty_traces::PlainList): the same rules
// written the straightforward way, fixed arrays, 64-bit costs, every pair
// examined in order.  The forced merges, the 32 x 32 sprite trace and the
// suite (dirty_rect/suite/..., the traces of dirty_traces.h at maxima 1 to
// 32, each checked against the plain list after every add) run on both, so
// the ratio says what the list's pair search and bookkeeping buy over the
// obvious code.
#include "bench_support.h"
#include "dirty_traces.h"

#include "zk_dirty_rect.h"

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int kScreenW = 800;
constexpr int kScreenH = 600;
constexpr std::size_t kFrames = 256;

using Frame = std::vector<ZK_Rect>;
using Trace = std::vector<Frame>;

using bench::Random;

using dirty_traces::PlainList;

// The two contenders behind one face, so every workload runs the same code
// around them.
struct ZelkitAdder {
    ZK_DirtyRect *list;
    explicit ZelkitAdder(int max_count) : list(ZK_DirtyRect_Create(max_count)) {}
    ~ZelkitAdder() { ZK_DirtyRect_Destroy(list); }
    ZelkitAdder(const ZelkitAdder &) = delete;
    ZelkitAdder &operator=(const ZelkitAdder &) = delete;
    void Add(const ZK_Rect &r) { ZK_DirtyRect_AddRect(list, &r); }
    int Size() const { return ZK_DirtyRect_GetSize(list); }
    const ZK_Rect &At(int i) const { return list->rects[i]; }
    void Clear() { ZK_DirtyRect_Clear(list); }
    void CopyFrom(const ZelkitAdder &other) { *list = *other.list; }
    const void *Data() const { return list->rects; }
};

struct PlainAdder {
    PlainList list{};
    explicit PlainAdder(int max_count) { list.max_count = max_count; }
    void Add(const ZK_Rect &r) { list.Add(r); }
    int Size() const { return list.count; }
    const ZK_Rect &At(int i) const { return list.rects[i]; }
    void Clear() { list.count = 0; }
    void CopyFrom(const PlainAdder &other) { list = other.list; }
    const void *Data() const { return list.rects; }
};

// k sprites whose sides are drawn from min_side to max_side pixels.
Trace SpriteTrace(int k, int min_side = 16, int max_side = 48)
{
    struct Sprite {
        int x, y, w, h, dx, dy;
    };
    Random random{0x5eed0000u + static_cast<std::uint64_t>(k)};
    std::vector<Sprite> sprites;
    for (int i = 0; i < k; ++i) {
        Sprite s{};
        s.w = random.Between(min_side, max_side);
        s.h = random.Between(min_side, max_side);
        s.x = random.Between(0, kScreenW - s.w);
        s.y = random.Between(0, kScreenH - s.h);
        do {
            s.dx = random.Between(-6, 6);
            s.dy = random.Between(-6, 6);
        } while (s.dx == 0 && s.dy == 0);
        sprites.push_back(s);
    }
    Trace trace(kFrames);
    for (Frame &frame : trace) {
        for (Sprite &s : sprites) {
            frame.push_back(ZK_Rect{s.x, s.y, s.w, s.h});
            if (s.x + s.dx < 0 || s.x + s.dx + s.w > kScreenW) {
                s.dx = -s.dx;
            }
            if (s.y + s.dy < 0 || s.y + s.dy + s.h > kScreenH) {
                s.dy = -s.dy;
            }
            s.x += s.dx;
            s.y += s.dy;
            frame.push_back(ZK_Rect{s.x, s.y, s.w, s.h});
        }
    }
    return trace;
}

Trace RandomTrace(int k)
{
    Random random{0xd1ce0000u + static_cast<std::uint64_t>(k)};
    Trace trace(kFrames);
    for (Frame &frame : trace) {
        for (int i = 0; i < 2 * k; ++i) {
            const int w = random.Between(1, 64);
            const int h = random.Between(1, 64);
            frame.push_back(ZK_Rect{random.Between(0, kScreenW - w), random.Between(0, kScreenH - h), w, h});
        }
    }
    return trace;
}

// A pixman region over a set of rectangles, for exact areas.
struct Region {
    pixman_region32_t region;
    Region() { pixman_region32_init(&region); }
    ~Region() { pixman_region32_fini(&region); }
    Region(const Region &) = delete;
    Region &operator=(const Region &) = delete;
    void Add(const ZK_Rect &r) { pixman_region32_union_rect(&region, &region, r.x, r.y, r.w, r.h); }
    std::int64_t Area() const
    {
        int n = 0;
        const pixman_box32_t *boxes = pixman_region32_rectangles(&region, &n);
        std::int64_t area = 0;
        for (int i = 0; i < n; ++i) {
            area += std::int64_t{boxes[i].x2 - boxes[i].x1} * (boxes[i].y2 - boxes[i].y1);
        }
        return area;
    }
    int Count() const { return pixman_region32_n_rects(&region); }
};

bool Overlaps(const ZK_Rect &a, const ZK_Rect &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h && a.w > 0 && a.h > 0 && b.w > 0 &&
           b.h > 0;
}

void Quality(benchmark::State &state, const Trace &trace, int max_count)
{
    std::int64_t exact = 0;
    std::int64_t painted = 0;
    std::int64_t covered = 0;
    std::int64_t rects = 0;
    std::int64_t adds = 0;
    std::int64_t forced = 0;
    ZK_DirtyRect *list = max_count > 0 ? ZK_DirtyRect_Create(max_count) : nullptr;
    for (const Frame &frame : trace) {
        Region damage;
        for (const ZK_Rect &r : frame) {
            damage.Add(r);
            if (list == nullptr) {
                continue;
            }
            // A full list that the newcomer does not overlap pays for the
            // pair search.
            bool overlap = false;
            for (int i = 0; i < ZK_DirtyRect_GetSize(list); ++i) {
                overlap = overlap || Overlaps(*ZK_DirtyRect_GetRect(list, i), r);
            }
            forced += ZK_DirtyRect_GetSize(list) == max_count && !overlap;
            ++adds;
            ZK_DirtyRect_AddRect(list, &r);
        }
        exact += damage.Area();
        if (list == nullptr) {
            painted += damage.Area();
            covered += damage.Area();
            rects += damage.Count();
            continue;
        }
        Region held;
        for (int i = 0; i < ZK_DirtyRect_GetSize(list); ++i) {
            const ZK_Rect &r = *ZK_DirtyRect_GetRect(list, i);
            painted += std::int64_t{r.w} * r.h;
            held.Add(r);
        }
        covered += held.Area();
        rects += ZK_DirtyRect_GetSize(list);
        ZK_DirtyRect_Clear(list);
    }
    ZK_DirtyRect_Destroy(list);
    state.counters["painted/exact"] = static_cast<double>(painted) / static_cast<double>(exact);
    state.counters["covered/exact"] = static_cast<double>(covered) / static_cast<double>(exact);
    state.counters["rects_per_frame"] = static_cast<double>(rects) / static_cast<double>(trace.size());
    if (list != nullptr) {
        state.counters["forced_share"] = static_cast<double>(forced) / static_cast<double>(adds);
    }
}

double AddsPerFrame(const Trace &trace)
{
    return static_cast<double>(trace.front().size());
}

// One frame per iteration: every rectangle added, the held ones read, the
// list cleared.
template <class Adder> void Frames(benchmark::State &state, const Trace &trace, int max_count)
{
    Adder list(max_count);
    std::size_t f = 0;
    for (auto _ : state) {
        for (const ZK_Rect &r : trace[f]) {
            list.Add(r);
        }
        std::int64_t sum = 0;
        const int n = list.Size();
        for (int i = 0; i < n; ++i) {
            const ZK_Rect &r = list.At(i);
            sum += r.x + r.y + r.w + r.h;
        }
        benchmark::DoNotOptimize(sum);
        list.Clear();
        f = (f + 1) % kFrames;
    }
    bench::OpsPerIteration(state, AddsPerFrame(trace));
}

void Zelkit(benchmark::State &state, const Trace &trace, int max_count)
{
    Frames<ZelkitAdder>(state, trace, max_count);
    Quality(state, trace, max_count);
}

void Pixman(benchmark::State &state, const Trace &trace)
{
    pixman_region32_t region;
    pixman_region32_init(&region);
    std::size_t f = 0;
    for (auto _ : state) {
        for (const ZK_Rect &r : trace[f]) {
            pixman_region32_union_rect(&region, &region, r.x, r.y, static_cast<unsigned>(r.w),
                                       static_cast<unsigned>(r.h));
        }
        std::int64_t sum = 0;
        int n = 0;
        const pixman_box32_t *boxes = pixman_region32_rectangles(&region, &n);
        for (int i = 0; i < n; ++i) {
            sum += boxes[i].x1 + boxes[i].y1 + boxes[i].x2 + boxes[i].y2;
        }
        benchmark::DoNotOptimize(sum);
        pixman_region32_clear(&region);
        f = (f + 1) % kFrames;
    }
    pixman_region32_fini(&region);
    bench::OpsPerIteration(state, AddsPerFrame(trace));
    Quality(state, trace, 0);
}

// The pair search alone: every add meets a full list and overlaps nothing,
// so each pays the backward scan and max * (max + 1) / 2 pair costs.  The
// list starts as a grid of held rectangles; newcomers march along a
// diagonal beyond every held box, so none is ever absorbed.  Each round
// starts again from the grid after kForcedAdds adds.
constexpr int kForcedAdds = 4096;

template <class Adder> void ForcedMerge(benchmark::State &state, int max_count)
{
    Adder grid(max_count);
    for (int i = 0; i < max_count; ++i) {
        grid.Add(ZK_Rect{(i % 8) * 100, (i / 8) * 100, 10, 10});
    }
    Adder list(max_count);
    for (auto _ : state) {
        list.CopyFrom(grid);
        for (int i = 0; i < kForcedAdds; ++i) {
            list.Add(ZK_Rect{1000 + 10 * i, 1000 + 10 * i, 1, 1});
        }
        benchmark::DoNotOptimize(list.Data());
    }
    bench::OpsPerIteration(state, kForcedAdds);
    state.counters["pairs_per_add"] = max_count * (max_count + 1) / 2;
}

// The quality figures alone, for every maximum the list takes: nothing is
// timed.
void QualityAtMaximum(benchmark::State &state, const Trace &trace, int max_count)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(trace.data());
    }
    Quality(state, trace, max_count);
}

const Trace &Stored(Trace trace)
{
    // A deque: what it holds stays where it is as it grows.
    static std::deque<Trace> traces;
    traces.push_back(std::move(trace));
    return traces.back();
}

// Names read "dirty_rect/<trace>:<k>/<implementation>"; the maximum is part
// of zelkit's implementation name ("zelkit max:8"), since pixman has none.
// "dirty_rect/quality/sprites:<k>/zelkit max:<m>" gives the quality figures
// alone at every maximum from 1 to 32.
void Register()
{
    for (const int k : {4, 16, 64}) {
        const struct {
            const char *name;
            const Trace &trace;
        } traces[] = {{"sprites", Stored(SpriteTrace(k))}, {"random", Stored(RandomTrace(k))}};
        for (const auto &t : traces) {
            const std::string prefix = std::string("dirty_rect/") + t.name + ":" + std::to_string(k) + "/";
            const Trace *trace = &t.trace;
            for (const int max_count : {2, 8, 32}) {
                benchmark::RegisterBenchmark((prefix + "zelkit max:" + std::to_string(max_count)).c_str(),
                                             [=](benchmark::State &s) { Zelkit(s, *trace, max_count); });
            }
            benchmark::RegisterBenchmark((prefix + "pixman").c_str(), [=](benchmark::State &s) { Pixman(s, *trace); });
            if (t.name == std::string("sprites")) {
                for (int max_count = 1; max_count <= ZK_DIRTYRECT_MAX; ++max_count) {
                    benchmark::RegisterBenchmark(
                        ("dirty_rect/quality/sprites:" + std::to_string(k) + "/zelkit max:" + std::to_string(max_count))
                            .c_str(),
                        [=](benchmark::State &s) { QualityAtMaximum(s, *trace, max_count); })
                        ->Iterations(1);
                }
            }
        }
    }
    for (const int max_count : {2, 8, 32}) {
        const std::string prefix = "dirty_rect/forced_merge/max:" + std::to_string(max_count) + "/";
        benchmark::RegisterBenchmark((prefix + "zelkit").c_str(),
                                     [=](benchmark::State &s) { ForcedMerge<ZelkitAdder>(s, max_count); });
        benchmark::RegisterBenchmark((prefix + "plain").c_str(),
                                     [=](benchmark::State &s) { ForcedMerge<PlainAdder>(s, max_count); });
    }
    // 64 sprites of 32 x 32 pixels, zelkit against the plain list.
    const Trace *squares = &Stored(SpriteTrace(64, 32, 32));
    for (const int max_count : {8, 32}) {
        const std::string prefix = "dirty_rect/squares:64/max:" + std::to_string(max_count) + "/";
        benchmark::RegisterBenchmark((prefix + "zelkit").c_str(),
                                     [=](benchmark::State &s) { Zelkit(s, *squares, max_count); });
        benchmark::RegisterBenchmark((prefix + "plain").c_str(),
                                     [=](benchmark::State &s) { Frames<PlainAdder>(s, *squares, max_count); });
    }
}

// ---- The suite --------------------------------------------------------------
//
// Every trace of dirty_traces.h at maxima 1, 2, 4, 8, 16 and 32, zelkit
// beside the plain list: one iteration adds the whole trace, clearing after
// each frame.  Before timing, the two run side by side over the trace once
// and must hold the same rectangles after every add; a difference stops
// the benchmark with an error.

template <class Adder> void RunTrace(Adder &list, const dirty_traces::Trace &trace)
{
    for (const dirty_traces::Frame &frame : trace.frames) {
        for (const ZK_Rect &r : frame) {
            list.Add(r);
        }
        benchmark::DoNotOptimize(list.Data());
        list.Clear();
    }
}

// An empty text when zelkit and the plain list agree after every add.
std::string Disagreement(const dirty_traces::Trace &trace, int max_count)
{
    ZelkitAdder zelkit(max_count);
    PlainAdder plain(max_count);
    std::size_t step = 0;
    for (const dirty_traces::Frame &frame : trace.frames) {
        for (const ZK_Rect &r : frame) {
            zelkit.Add(r);
            plain.Add(r);
            ++step;
            if (zelkit.Size() != plain.Size() ||
                std::memcmp(zelkit.Data(), plain.Data(), static_cast<std::size_t>(plain.Size()) * sizeof r) != 0) {
                return "differs from the plain list after add " + std::to_string(step);
            }
        }
        zelkit.Clear();
        plain.Clear();
    }
    return std::string();
}

template <class Adder> void Suite(benchmark::State &state, const dirty_traces::Trace &trace, int max_count)
{
    const std::string differs = Disagreement(trace, max_count);
    if (!differs.empty()) {
        state.SkipWithError(differs.c_str());
        return;
    }
    Adder list(max_count);
    std::size_t adds = 0;
    for (const dirty_traces::Frame &frame : trace.frames) {
        adds += frame.size();
    }
    for (auto _ : state) {
        RunTrace(list, trace);
    }
    bench::OpsPerIteration(state, static_cast<double>(adds));
}

// "dirty_rect/suite/<trace>/max:<m>/zelkit" and ".../plain".
void RegisterSuite()
{
    static const std::vector<dirty_traces::Trace> traces = dirty_traces::Suite();
    for (std::size_t t = 0; t < traces.size(); ++t) {
        const dirty_traces::Trace *trace = &traces[t];
        for (const int max_count : {1, 2, 4, 8, 16, 32}) {
            const std::string prefix =
                std::string("dirty_rect/suite/") + dirty_traces::kSlugs[t] + "/max:" + std::to_string(max_count) + "/";
            benchmark::RegisterBenchmark((prefix + "zelkit").c_str(),
                                         [=](benchmark::State &s) { Suite<ZelkitAdder>(s, *trace, max_count); });
            benchmark::RegisterBenchmark((prefix + "plain").c_str(),
                                         [=](benchmark::State &s) { Suite<PlainAdder>(s, *trace, max_count); });
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    RegisterSuite();
    return bench::Main(argc, argv);
}
