// The dirty list's suite of traces: what users feed the list, each as a
// series of frames (the list is cleared after each one) or as one long
// run that is never cleared.  Made from fixed seeds, so every run and every
// implementation sees the same input.  Shared by bench_dirty_rect and by
// anything that wants to count the instructions the list spends on them.
#ifndef ZELKIT_BENCH_DIRTY_TRACES_H
#define ZELKIT_BENCH_DIRTY_TRACES_H

#include "bench_support.h"
#include "zk_dirty_rect.h"
#include "zk_rect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dirty_traces {

using Frame = std::vector<ZK_Rect>;

struct Trace {
    std::string name;
    std::vector<Frame> frames; // the list is cleared after each frame
};

// The benchmarks' own xorshift64*, so the traces are the same on every machine.
using bench::Random;

constexpr int kFrames = 64;

// 200 random boxes of 4 to 19 pixels a side a frame over 1920 x 1080: once
// the list is full nearly every add is a forced merge.
inline Trace ForcedCleared()
{
    Random random{0xf0ced001u};
    Trace trace{"forced, cleared each frame", std::vector<Frame>(kFrames)};
    for (Frame &frame : trace.frames) {
        for (int i = 0; i < 200; ++i) {
            const int w = random.Between(4, 19);
            const int h = random.Between(4, 19);
            frame.push_back(ZK_Rect{random.Between(0, 1920 - w), random.Between(0, 1080 - h), w, h});
        }
    }
    return trace;
}

// 60 000 random boxes of 2 to 7 pixels a side over 4000 x 4000, never
// cleared: the held boxes grow until most adds land inside one of them.
inline Trace ForcedNeverCleared()
{
    Random random{0x1a5ed002u};
    Trace trace{"forced, never cleared", std::vector<Frame>(1)};
    for (int i = 0; i < 60000; ++i) {
        const int w = random.Between(2, 7);
        const int h = random.Between(2, 7);
        trace.frames[0].push_back(ZK_Rect{random.Between(0, 4000 - w), random.Between(0, 4000 - h), w, h});
    }
    return trace;
}

struct Sprite {
    int x, y, w, h, dx, dy;
    void Move(int width, int height)
    {
        if (x + dx < 0 || x + dx + w > width) {
            dx = -dx;
        }
        if (y + dy < 0 || y + dy + h > height) {
            dy = -dy;
        }
        x += dx;
        y += dy;
    }
};

// Each frame adds every sprite's old box and its new one.
inline void MoveSprites(Trace &trace, std::vector<Sprite> &sprites, int width, int height)
{
    for (Frame &frame : trace.frames) {
        for (Sprite &s : sprites) {
            frame.push_back(ZK_Rect{s.x, s.y, s.w, s.h});
            s.Move(width, height);
            frame.push_back(ZK_Rect{s.x, s.y, s.w, s.h});
        }
    }
}

// 48 sprites of 24 x 24 over 800 x 600, 1 to 6 pixels a frame each way.
inline Trace MovingSprites()
{
    Random random{0x5971e003u};
    std::vector<Sprite> sprites;
    for (int i = 0; i < 48; ++i) {
        Sprite s{random.Between(0, 800 - 24), random.Between(0, 600 - 24), 24, 24, 0, 0};
        do {
            s.dx = random.Between(-6, 6);
            s.dy = random.Between(-6, 6);
        } while (s.dx == 0 && s.dy == 0);
        sprites.push_back(s);
    }
    Trace trace{"moving sprites", std::vector<Frame>(kFrames)};
    MoveSprites(trace, sprites, 800, 600);
    return trace;
}

// 4 clusters of 40 sprites (8 to 24 pixels a side) over 1920 x 1080: each
// cluster's sprites stay within 160 pixels of its centre, which drifts;
// the clusters' sprites come interleaved, as a scene lists them.
inline Trace ClusteredSprites()
{
    Random random{0xc1057004u};
    struct Cluster {
        int x, y, dx, dy;
    } clusters[4];
    for (Cluster &c : clusters) {
        c = Cluster{random.Between(200, 1720), random.Between(200, 880), random.Between(-3, 3), random.Between(-3, 3)};
    }
    Trace trace{"clustered sprites", std::vector<Frame>(kFrames)};
    for (Frame &frame : trace.frames) {
        for (int i = 0; i < 40; ++i) {
            for (Cluster &c : clusters) {
                const int w = random.Between(8, 24);
                const int h = random.Between(8, 24);
                frame.push_back(ZK_Rect{c.x + random.Between(-160, 160), c.y + random.Between(-160, 160), w, h});
            }
        }
        for (Cluster &c : clusters) {
            c.x = std::clamp(c.x + c.dx, 200, 1720);
            c.y = std::clamp(c.y + c.dy, 200, 880);
        }
    }
    return trace;
}

// 120 equal 10 x 10 squares a frame on a 20-pixel grid of 40 x 30 cells:
// nothing overlaps, and every pair of neighbours costs the same.
inline Trace TieGrid()
{
    Random random{0x71e6005u};
    Trace trace{"tie-heavy grid", std::vector<Frame>(kFrames)};
    for (Frame &frame : trace.frames) {
        for (int i = 0; i < 120; ++i) {
            frame.push_back(ZK_Rect{20 * random.Between(0, 39), 20 * random.Between(0, 29), 10, 10});
        }
    }
    return trace;
}

// Lines of text: 90 boxes a frame, 40 to 640 pixels wide and 10 high, on
// lines 12 pixels apart over 1920 x 1080.
inline Trace TextLines()
{
    Random random{0x7e8d006u};
    Trace trace{"lines of text", std::vector<Frame>(kFrames)};
    for (Frame &frame : trace.frames) {
        for (int i = 0; i < 90; ++i) {
            const int w = random.Between(40, 640);
            frame.push_back(ZK_Rect{random.Between(0, 1920 - w), 12 * random.Between(0, 88), w, 10});
        }
    }
    return trace;
}

// The frame benchmark's scene: 100 sprites of 16, 20, 24 and 32 pixels
// spread evenly over 800 x 600, moving 1 to 4 pixels a frame each way and
// bouncing off the edges; each frame adds every sprite's old and new box.
inline Trace FrameScene()
{
    std::uint32_t state = 20240601u;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    constexpr int kSizes[] = {16, 20, 24, 32};
    std::vector<Sprite> sprites;
    for (int i = 0; i < 100; ++i) {
        const int size = kSizes[i % 4];
        Sprite s{static_cast<int>(next() % static_cast<std::uint32_t>(800 - size)),
                 static_cast<int>(next() % static_cast<std::uint32_t>(600 - size)),
                 size,
                 size,
                 0,
                 0};
        s.dx = (next() & 1 ? 1 : -1) * (1 + static_cast<int>(next() % 4));
        s.dy = (next() & 1 ? 1 : -1) * (1 + static_cast<int>(next() % 4));
        sprites.push_back(s);
    }
    Trace trace{"frame benchmark's scene", std::vector<Frame>(kFrames)};
    MoveSprites(trace, sprites, 800, 600);
    return trace;
}

// The dirty-list rules written the obvious way, for comparison: the merge
// pass scans from the last slot down, and a full list costs every pair of
// candidates, i from 0, j from i + 1, the first cheapest winning.
struct PlainList {
    ZK_Rect rects[ZK_DIRTYRECT_MAX + 1];
    int max_count;
    int count;

    static bool Overlap(const ZK_Rect &a, const ZK_Rect &b)
    {
        const std::int64_t left = std::max(a.x, b.x);
        const std::int64_t top = std::max(a.y, b.y);
        const std::int64_t right = std::min(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
        const std::int64_t bottom = std::min(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
        return right > left && bottom > top;
    }
    static ZK_Rect Box(const ZK_Rect &a, const ZK_Rect &b)
    {
        const int x = std::min(a.x, b.x);
        const int y = std::min(a.y, b.y);
        const std::int64_t right = std::max(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
        const std::int64_t bottom = std::max(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
        return ZK_Rect{x, y, static_cast<int>(right - x), static_cast<int>(bottom - y)};
    }
    static std::int64_t Area(const ZK_Rect &r) { return std::int64_t{r.w} * r.h; }
    void Remove(int i, int last)
    {
        std::memmove(&rects[i], &rects[i + 1], static_cast<std::size_t>(last - i) * sizeof(ZK_Rect));
    }

    void Add(const ZK_Rect &r)
    {
        ZK_Rect box = r;
        bool absorbed = false;
        for (;;) {
            int i = count - 1;
            while (i >= 0 && !Overlap(rects[i], box)) {
                --i;
            }
            if (i < 0) {
                break;
            }
            box = Box(rects[i], box);
            Remove(i, count - 1);
            --count;
            absorbed = true;
        }
        if (absorbed) {
            rects[count++] = box;
            return;
        }
        if (count < max_count) {
            rects[count++] = r;
            return;
        }
        rects[count] = r;
        int best_i = 0;
        int best_j = 1;
        std::int64_t best = Area(Box(rects[0], rects[1])) - Area(rects[0]) - Area(rects[1]);
        for (int i = 0; i < count; ++i) {
            for (int j = i + 1; j <= count; ++j) {
                const std::int64_t cost = Area(Box(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
                if (cost < best) {
                    best = cost;
                    best_i = i;
                    best_j = j;
                }
            }
        }
        rects[best_i] = Box(rects[best_i], rects[best_j]);
        Remove(best_j, count);
    }
};

inline std::vector<Trace> Suite()
{
    return {ForcedCleared(), ForcedNeverCleared(), MovingSprites(), ClusteredSprites(),
            TieGrid(),       TextLines(),          FrameScene()};
}

// The slugs the benchmark names use, in the order of Suite().
inline const char *const kSlugs[] = {"forced_cleared", "forced_kept", "sprites", "clusters", "grid", "text", "scene"};

} // namespace dirty_traces

#endif
