// hud.cpp - zelkit's C++ face (zelkit.hpp) in a game's frame loop, without
// a window: sprites held in a zk::Array, drawn back to front after a stable
// sort by depth, their old and new boxes folded into a zk::DirtyRect, and a
// HUD line built with zk::String each frame, which is printed with the
// rectangles a renderer would repaint.
//
// usage: zelkit-hud [--frames N]   (default 3 frames)
//
// Nothing here frees by hand: the owners give their records back when they
// go out of scope, on every path.  A failure prints the library's message.
#include <zelkit/zelkit.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Sprite {
    const char *name;
    int depth; // drawn back (low) to front (high)
    ZK_Rect box;
    int dx;
    int dy;
};

int Fail(const char *what)
{
    const std::string_view message = zk::last_error();
    std::fprintf(stderr, "zelkit-hud: %s: %.*s\n", what, static_cast<int>(message.size()), message.data());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    int frames = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: zelkit-hud [--frames N]\n");
            return 2;
        }
    }

    Sprite sprites[] = {
        {"ship", 2, {10, 10, 16, 16}, 4, 0},
        {"rock", 1, {60, 12, 24, 24}, -3, 1},
        {"star", 0, {200, 80, 8, 8}, 0, 0},
        {"shot", 3, {30, 14, 4, 2}, 12, 0},
    };
    zk::Array<Sprite> scene;
    for (Sprite &sprite : sprites) {
        if (!scene.push_back(&sprite)) {
            return Fail("filling the scene");
        }
    }
    // Equal depths would keep their order: the sort is stable.
    if (!scene.sort([](const Sprite &a, const Sprite &b) { return a.depth < b.depth; })) {
        return Fail("sorting the scene");
    }

    zk::DirtyRect dirty(4);
    if (!dirty) {
        return Fail("making the dirty list");
    }
    for (int frame = 1; frame <= frames; ++frame) {
        dirty.clear();
        for (Sprite *sprite : scene) {
            if (sprite->dx == 0 && sprite->dy == 0) {
                continue; // unchanged: nothing to repaint
            }
            dirty.add(sprite->box); // where it was
            sprite->box.x += sprite->dx;
            sprite->box.y += sprite->dy;
            dirty.add(sprite->box); // where it is now
        }

        zk::String hud;
        bool built = hud.append_format("frame %d:", frame);
        for (const Sprite *sprite : scene) {
            built = built && hud.append(" ") && hud.append(sprite->name);
        }
        built = built && hud.append_format(" | %d to repaint:", dirty.size());
        for (const ZK_Rect &rect : dirty) {
            built = built && hud.append_format(" %dx%d+%d+%d", rect.w, rect.h, rect.x, rect.y);
        }
        if (!built) {
            return Fail("building the HUD line");
        }
        std::printf("%s\n", hud.c_str());
    }
    return 0;
}
