// Describing a frame's damage: the dirty-cell grid against the dirty list,
// side by side on the same frames.  One iteration is one frame: every
// sprite's old and new box is added, the result is read (the grid's
// rectangles, worked out on that read; the list's slots) and the grid or
// list cleared, as a frame loop does before it paints.  "grid+test" adds
// the painter's question for each sprite, ZK_DirtyGrid_Test of its new box.
//
// Scenes, made up front from a fixed seed so every run sees the same input
// (64 frames each, run round):
//   even:k     k sprites of 16 to 32 pixels a side spread evenly over the
//              screen, each moving 1 to 4 pixels a frame each way and
//              bouncing off the edges (the frame benchmark's scene);
//   cluster:k  the same k sprites in four groups whose centres drift, and
//              a HUD band of ten 48 x 16 boxes along the top that change
//              every frame.
// On 800 x 600 and 1920 x 1080 screens, with 8, 16 and 32 px cells.
//
// Counters: "rects" the rectangles per frame the grid or list hands back,
// "share" the share of the screen they cover (the grid: dirty cells over all
// cells).
#include "bench_support.h"

#include "zk_core.h"
#include "zk_dirty_grid.h"
#include "zk_dirty_rect.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<ZK_Rect>; // old and new box of each sprite, then the HUD
using Scene = std::vector<Frame>;

constexpr int kFrames = 64;

using bench::Random;

struct Sprite {
    int x, y, w, h, dx, dy;
};

// Moves a sprite one frame, bouncing off [lo, hi) on each axis.
void Step(Sprite &s, int left, int top, int right, int bottom)
{
    s.x += s.dx;
    s.y += s.dy;
    if (s.x < left || s.x + s.w > right) {
        s.dx = -s.dx;
        s.x = std::clamp(s.x, left, right - s.w);
    }
    if (s.y < top || s.y + s.h > bottom) {
        s.dy = -s.dy;
        s.y = std::clamp(s.y, top, bottom - s.h);
    }
}

int Speed(Random &random)
{
    const int v = random.Between(1, 4);
    return random.Next() % 2 == 0 ? v : -v;
}

// count sprites of 16 to 32 pixels a side placed anywhere in a width x
// height box.
std::vector<Sprite> Sprites(Random &random, int count, int width, int height)
{
    std::vector<Sprite> sprites;
    for (int i = 0; i < count; ++i) {
        Sprite s{0, 0, random.Between(16, 32), random.Between(16, 32), Speed(random), Speed(random)};
        s.x = random.Between(0, width - s.w);
        s.y = random.Between(0, height - s.h);
        sprites.push_back(s);
    }
    return sprites;
}

Scene Even(int width, int height, int count, std::uint64_t seed)
{
    Random random{seed};
    std::vector<Sprite> sprites = Sprites(random, count, width, height);
    Scene scene;
    for (int f = 0; f < kFrames; ++f) {
        Frame frame;
        for (Sprite &s : sprites) {
            frame.push_back(ZK_Rect{s.x, s.y, s.w, s.h});
            Step(s, 0, 0, width, height);
            frame.push_back(ZK_Rect{s.x, s.y, s.w, s.h});
        }
        scene.push_back(frame);
    }
    return scene;
}

// Four groups, each a box of a sixth of the screen a side whose corner
// drifts 2 px a frame; each sprite bounces inside its group's box, which
// moves it along.
Scene Cluster(int width, int height, int count, std::uint64_t seed)
{
    Random random{seed};
    const int gw = width / 6;
    const int gh = height / 6;
    struct Group {
        int x, y, dx, dy;
    };
    std::vector<Group> groups;
    for (int g = 0; g < 4; ++g) {
        groups.push_back(
            {random.Between(0, width - gw), random.Between(20, height - gh), 2 * (g % 2) - 1, 1 - 2 * (g / 2)});
    }
    std::vector<Sprite> sprites = Sprites(random, count, gw, gh);
    Scene scene;
    for (int f = 0; f < kFrames; ++f) {
        Frame frame;
        for (int i = 0; i < count; ++i) {
            Sprite &s = sprites[static_cast<size_t>(i)];
            Group &g = groups[static_cast<size_t>(i % 4)];
            frame.push_back(ZK_Rect{g.x + s.x, g.y + s.y, s.w, s.h});
            Step(s, 0, 0, gw, gh);
            // The group moves once, at its first sprite.
            if (i < 4) {
                g.x += g.dx;
                g.y += g.dy;
                if (g.x < 0 || g.x + gw > width) {
                    g.dx = -g.dx;
                    g.x = std::clamp(g.x, 0, width - gw);
                }
                if (g.y < 20 || g.y + gh > height) {
                    g.dy = -g.dy;
                    g.y = std::clamp(g.y, 20, height - gh);
                }
            }
            frame.push_back(ZK_Rect{g.x + s.x, g.y + s.y, s.w, s.h});
        }
        for (int k = 0; k < 10; ++k) {
            frame.push_back(ZK_Rect{8 + k * (width / 10), 2, 48, 16});
        }
        scene.push_back(frame);
    }
    return scene;
}

void Grid(benchmark::State &state, const Scene &scene, int width, int height, int cell, bool test)
{
    ZK_DirtyGrid *grid = ZK_DirtyGrid_Create(width, height, cell);
    if (grid == nullptr) {
        state.SkipWithError(ZK_GetError());
        return;
    }
    size_t f = 0;
    std::int64_t rects = 0;
    std::int64_t cells = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const Frame &frame = scene[f];
        for (const ZK_Rect &r : frame) {
            ZK_DirtyGrid_AddRect(grid, &r);
        }
        const int n = ZK_DirtyGrid_GetSize(grid);
        benchmark::DoNotOptimize(ZK_DirtyGrid_GetRects(grid));
        if (test) {
            int drawn = 0;
            for (size_t k = 1; k < frame.size(); k += 2) {
                drawn += ZK_DirtyGrid_Test(grid, &frame[k]) != ZK_DIRTYGRID_NONE;
            }
            benchmark::DoNotOptimize(drawn);
        }
        rects += n;
        cells += ZK_DirtyGrid_GetCellCount(grid);
        ++frames;
        ZK_DirtyGrid_Clear(grid);
        f = f + 1 == scene.size() ? 0 : f + 1;
    }
    const double all = double(ZK_DirtyGrid_GetColumns(grid)) * ZK_DirtyGrid_GetRows(grid);
    state.counters["rects"] = double(rects) / double(frames);
    state.counters["share"] = double(cells) / double(frames) / all;
    state.counters["adds"] = double(scene[0].size());
    ZK_DirtyGrid_Destroy(grid);
}

void List(benchmark::State &state, const Scene &scene, int width, int height)
{
    ZK_DirtyRect *list = ZK_DirtyRect_Create(ZK_DIRTYRECT_MAX);
    if (list == nullptr) {
        state.SkipWithError(ZK_GetError());
        return;
    }
    // Clipped to the screen, as the list's users add.
    const ZK_Rect screen = {0, 0, width, height};
    size_t f = 0;
    std::int64_t rects = 0;
    double area = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (const ZK_Rect &r : scene[f]) {
            ZK_DirtyRect_AddRectClipped(list, &r, &screen);
        }
        const int n = ZK_DirtyRect_GetSize(list);
        benchmark::DoNotOptimize(ZK_DirtyRect_GetRect(list, 0));
        rects += n;
        for (int i = 0; i < n; ++i) {
            const ZK_Rect *r = ZK_DirtyRect_GetRect(list, i);
            area += double(r->w) * r->h;
        }
        ++frames;
        ZK_DirtyRect_Clear(list);
        f = f + 1 == scene.size() ? 0 : f + 1;
    }
    state.counters["rects"] = double(rects) / double(frames);
    state.counters["share"] = area / double(frames) / (double(width) * height);
    state.counters["adds"] = double(scene[0].size());
    ZK_DirtyRect_Destroy(list);
}

void Register()
{
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{800, 600}, {1920, 1080}};
    for (const Size &size : sizes) {
        for (const int count : {50, 100, 300, 1000}) {
            for (const bool clustered : {false, true}) {
                const std::string name = std::string(clustered ? "cluster:" : "even:") + std::to_string(count) + "/" +
                                         std::to_string(size.w) + "x" + std::to_string(size.h);
                const auto seed = static_cast<std::uint64_t>(count * 7919 + size.w) | 1U;
                const Scene scene =
                    clustered ? Cluster(size.w, size.h, count, seed) : Even(size.w, size.h, count, seed);
                for (const int cell : {8, 16, 32}) {
                    benchmark::RegisterBenchmark(("grid/" + name + "/cell:" + std::to_string(cell)).c_str(),
                                                 [scene, size, cell](benchmark::State &state) {
                                                     Grid(state, scene, size.w, size.h, cell, false);
                                                 });
                }
                benchmark::RegisterBenchmark(
                    ("grid+test/" + name + "/cell:16").c_str(),
                    [scene, size](benchmark::State &state) { Grid(state, scene, size.w, size.h, 16, true); });
                benchmark::RegisterBenchmark(
                    ("list/" + name + "/max:32").c_str(),
                    [scene, size](benchmark::State &state) { List(state, scene, size.w, size.h); });
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    return bench::Main(argc, argv);
}
