// Whole frames of a software-drawn scene, as a program using the dirty list
// draws them: a tiled background and N moving sprites, redrawn and presented
// in full against only the rectangles the list holds.  Each configuration is
// one benchmark, one iteration one frame:
//
//   frame/<driver>/<width>x<height>/sprites:<N>/<surface|texture>/<full|dirty max:M>
//
// "surface" draws on the window's surface and presents with
// SDL_UpdateWindowSurface or ZK_DirtyRect_UpdateWindowSurface; "texture"
// draws a frame in memory, uploads it (all of it, or the held rectangles with
// ZK_DirtyRect_UpdateTexture) to a streaming texture, and lets SDL's software
// renderer copy the texture and present.  The driver is whatever SDL picked
// (SDL_VIDEODRIVER): offscreen measures the drawing alone, x11 under Xvfb a
// real present to an X server.
//
// The dirty frame is what a careful user writes: the list is filled with
// every sprite's old and new box, each clipped to the window with
// ZK_Rect_Intersect against bounds the program holds (no SDL call per box),
// and each held rectangle is repainted on its own: clipped to it, the
// background tiles under it, then, in their order, only the sprites that
// overlap it.  Counters, per frame: list_us (clear, clips and adds), paint_us,
// present_us, frame_us (their sum; the tables use it), pixels (painted) and
// rects (repainted and presented).  Moving the sprites is outside all of
// them.  Wall time, since an X server's work is not the client's CPU time.
#include "bench_support.h"

#include "zk_core.h"
#include "zk_dirty_rect.h"
#include "zk_rect.h"
#include "zk_sdl.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#if SDL_MAJOR_VERSION >= 3
#error "bench_frame is written against SDL 2, the SDL of the bench preset"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Micro(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

constexpr int kTile = 32;
constexpr int kWarmUpFrames = 3;
// The sprites' sizes: each sprite takes one, round robin.
constexpr int kSpriteSizes[] = {16, 20, 24, 32};
constexpr int kImageCount = static_cast<int>(std::size(kSpriteSizes));

struct Config {
    int width, height, sprites;
    int max_count; // 0: a full redraw
    bool texture;
};

struct Sprite {
    int x, y, dx, dy, image;
};

// A fixed generator, so every configuration sees the same motion.
std::uint32_t Next(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void Bounce(int &position, int &speed, int limit)
{
    position += speed;
    if (position < 0) {
        position = -position;
        speed = -speed;
    } else if (position > limit) {
        position = 2 * limit - position;
        speed = -speed;
    }
}

// The window, what is drawn on, and the scene's pictures, made in the
// drawing surface's format so every blit is a plain copy or a keyed one.
class Scene {
public:
    explicit Scene(const Config &config) : config_(config) {}
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    ~Scene()
    {
        for (SDL_Surface *image : images_) {
            SDL_FreeSurface(image);
        }
        SDL_FreeSurface(tile_);
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        SDL_FreeSurface(frame_);
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        ZK_DirtyRect_Destroy(dirty_);
    }

    // Returns an empty text, or what failed.
    std::string Open()
    {
        window_ = SDL_CreateWindow("zelkit bench_frame", 0, 0, config_.width, config_.height, 0);
        if (window_ == nullptr) {
            return std::string("SDL_CreateWindow: ") + SDL_GetError();
        }
        if (config_.texture) {
            const Uint32 format = SDL_GetWindowPixelFormat(window_);
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            texture_ = renderer_ != nullptr ? SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING,
                                                                config_.width, config_.height)
                                            : nullptr;
            frame_ = SDL_CreateRGBSurfaceWithFormat(0, config_.width, config_.height, 32, format);
            if (texture_ == nullptr || frame_ == nullptr) {
                return std::string("renderer, texture or frame: ") + SDL_GetError();
            }
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
            screen_ = frame_;
        } else {
            screen_ = SDL_GetWindowSurface(window_);
            if (screen_ == nullptr) {
                return std::string("SDL_GetWindowSurface: ") + SDL_GetError();
            }
        }
        if (config_.max_count > 0) {
            dirty_ = ZK_DirtyRect_Create(config_.max_count);
            if (dirty_ == nullptr) {
                return std::string("ZK_DirtyRect_Create: ") + ZK_GetError();
            }
        }
        if (!MakePictures()) {
            return std::string("the scene's pictures: ") + SDL_GetError();
        }
        std::uint32_t state = 20240601u;
        for (int i = 0; i < config_.sprites; ++i) {
            Sprite s;
            s.image = i % kImageCount;
            const int size = kSpriteSizes[s.image];
            s.x = static_cast<int>(Next(state) % static_cast<std::uint32_t>(config_.width - size));
            s.y = static_cast<int>(Next(state) % static_cast<std::uint32_t>(config_.height - size));
            s.dx = (Next(state) & 1 ? 1 : -1) * (1 + static_cast<int>(Next(state) % 4));
            s.dy = (Next(state) & 1 ? 1 : -1) * (1 + static_cast<int>(Next(state) % 4));
            sprites_.push_back(s);
        }
        const SDL_Rect all = {0, 0, config_.width, config_.height};
        Repaint(all);
        return PresentAll() ? std::string() : std::string("the first present: ") + SDL_GetError();
    }

    // One frame: move, then fold, repaint and present.  Returns false,
    // with SDL's or zelkit's message in error_, when a call fails.
    bool Frame()
    {
        SDL_PumpEvents();
        // The motion first, untimed: the damage is every sprite's box
        // before and after its move.
        damage_.clear();
        for (Sprite &s : sprites_) {
            const int size = kSpriteSizes[s.image];
            damage_.push_back({s.x, s.y, size, size});
            Bounce(s.x, s.dx, config_.width - size);
            Bounce(s.y, s.dy, config_.height - size);
            damage_.push_back({s.x, s.y, size, size});
        }

        // The list, timed as one stretch: a clock read per box would cost
        // as much as the add it measures.
        const Clock::time_point list_start = Clock::now();
        if (dirty_ != nullptr) {
            const ZK_Rect bounds = {0, 0, config_.width, config_.height};
            ZK_DirtyRect_Clear(dirty_);
            for (const ZK_Rect &box : damage_) {
                ZK_Rect clipped;
                ZK_Rect_Intersect(&clipped, &box, &bounds);
                if (clipped.w > 0 && clipped.h > 0) {
                    ZK_DirtyRect_AddRect(dirty_, &clipped);
                }
            }
        }
        const Clock::time_point paint_start = Clock::now();
        list_us_ += Micro(list_start, paint_start);
        if (dirty_ == nullptr) {
            const SDL_Rect all = {0, 0, config_.width, config_.height};
            Repaint(all);
            pixels_ += static_cast<double>(config_.width) * config_.height;
            rects_ += 1;
        } else {
            const int count = ZK_DirtyRect_GetSize(dirty_);
            for (int i = 0; i < count; ++i) {
                const SDL_Rect area = ZK_Rect_ToSDL(*ZK_DirtyRect_GetRect(dirty_, i));
                Repaint(area);
                pixels_ += static_cast<double>(area.w) * area.h;
            }
            rects_ += count;
        }
        const Clock::time_point present_start = Clock::now();
        paint_us_ += Micro(paint_start, present_start);

        const bool ok = dirty_ == nullptr ? PresentAll() : PresentDirty();
        present_us_ += Micro(present_start, Clock::now());
        return ok;
    }

    void Reset() { list_us_ = paint_us_ = present_us_ = pixels_ = rects_ = 0.0; }

    double list_us_ = 0.0, paint_us_ = 0.0, present_us_ = 0.0, pixels_ = 0.0, rects_ = 0.0;
    std::string error_;

private:
    bool MakePictures()
    {
        const SDL_PixelFormat *format = screen_->format;
        tile_ = SDL_CreateRGBSurfaceWithFormat(0, kTile, kTile, 32, format->format);
        if (tile_ == nullptr) {
            return false;
        }
        // Two tones and a seam, so the tiles show.
        const SDL_Rect half = {0, 0, kTile, kTile / 2};
        const SDL_Rect seam = {0, 0, kTile, 1};
        SDL_FillRect(tile_, nullptr, SDL_MapRGB(tile_->format, 30, 34, 48));
        SDL_FillRect(tile_, &half, SDL_MapRGB(tile_->format, 36, 40, 56));
        SDL_FillRect(tile_, &seam, SDL_MapRGB(tile_->format, 60, 64, 80));
        for (int i = 0; i < kImageCount; ++i) {
            const int size = kSpriteSizes[i];
            SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, format->format);
            if (image == nullptr) {
                return false;
            }
            images_.push_back(image);
            // A disc on a keyed-out square, as sprites usually are.
            const Uint32 key = SDL_MapRGB(image->format, 255, 0, 255);
            SDL_FillRect(image, nullptr, key);
            const Uint32 colour = SDL_MapRGB(image->format, static_cast<Uint8>(80 + 40 * i), 180, 220);
            for (int y = 0; y < size; ++y) {
                const int dy = 2 * y + 1 - size;
                int half_width = 0;
                while ((2 * half_width + 2) * (2 * half_width + 2) + dy * dy <= size * size) {
                    ++half_width;
                }
                const SDL_Rect row = {size / 2 - half_width, y, 2 * half_width, 1};
                SDL_FillRect(image, &row, colour);
            }
            SDL_SetColorKey(image, SDL_TRUE, key);
            SDL_SetSurfaceRLE(image, 1);
        }
        return true;
    }

    // The scene inside area, from scratch: the tiles under it, then the
    // sprites that overlap it, in order, all clipped to it.
    void Repaint(const SDL_Rect &area)
    {
        SDL_SetClipRect(screen_, &area);
        for (int ty = area.y / kTile; ty <= (area.y + area.h - 1) / kTile; ++ty) {
            for (int tx = area.x / kTile; tx <= (area.x + area.w - 1) / kTile; ++tx) {
                SDL_Rect at = {tx * kTile, ty * kTile, kTile, kTile};
                SDL_BlitSurface(tile_, nullptr, screen_, &at);
            }
        }
        for (const Sprite &s : sprites_) {
            const int size = kSpriteSizes[s.image];
            if (s.x >= area.x + area.w || s.x + size <= area.x || s.y >= area.y + area.h || s.y + size <= area.y) {
                continue;
            }
            SDL_Rect at = {s.x, s.y, size, size};
            SDL_BlitSurface(images_[static_cast<size_t>(s.image)], nullptr, screen_, &at);
        }
        SDL_SetClipRect(screen_, nullptr);
    }

    bool ShowTexture()
    {
        if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) {
            error_ = std::string("SDL_RenderCopy: ") + SDL_GetError();
            return false;
        }
        SDL_RenderPresent(renderer_);
        return true;
    }

    bool PresentAll()
    {
        if (config_.texture) {
            if (SDL_UpdateTexture(texture_, nullptr, frame_->pixels, frame_->pitch) != 0) {
                error_ = std::string("SDL_UpdateTexture: ") + SDL_GetError();
                return false;
            }
            return ShowTexture();
        }
        if (SDL_UpdateWindowSurface(window_) != 0) {
            error_ = std::string("SDL_UpdateWindowSurface: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    bool PresentDirty()
    {
        if (config_.texture) {
            if (ZK_DirtyRect_UpdateTexture(dirty_, texture_, frame_->pixels, frame_->pitch) != 0) {
                error_ = ZK_GetError();
                return false;
            }
            return ShowTexture();
        }
        if (ZK_DirtyRect_UpdateWindowSurface(dirty_, window_) != 0) {
            error_ = ZK_GetError();
            return false;
        }
        return true;
    }

    Config config_;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    SDL_Surface *frame_ = nullptr;
    SDL_Surface *screen_ = nullptr; // the window's surface or frame_
    SDL_Surface *tile_ = nullptr;
    std::vector<SDL_Surface *> images_;
    std::vector<Sprite> sprites_;
    std::vector<ZK_Rect> damage_;
    ZK_DirtyRect *dirty_ = nullptr;
};

void Frames(benchmark::State &state, Config config)
{
    Scene scene(config);
    const std::string failure = scene.Open();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) {
        scene.Frame();
    }
    scene.Reset();
    for (auto _ : state) {
        if (!scene.Frame()) {
            state.SkipWithError(scene.error_.c_str());
            return;
        }
    }
    const auto per_frame = [](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgIterations); };
    state.counters["list_us"] = per_frame(scene.list_us_);
    state.counters["paint_us"] = per_frame(scene.paint_us_);
    state.counters["present_us"] = per_frame(scene.present_us_);
    state.counters["frame_us"] = per_frame(scene.list_us_ + scene.paint_us_ + scene.present_us_);
    state.counters["pixels"] = per_frame(scene.pixels_);
    state.counters["rects"] = per_frame(scene.rects_);
}

void Register(const std::string &driver)
{
    const int sizes[][2] = {{800, 600}, {1920, 1080}};
    for (const auto &size : sizes) {
        // 50, 300 and 1000, and between them enough counts to place the
        // break-even.
        for (const int sprites : {50, 100, 200, 300, 600, 1000}) {
            for (const bool texture : {false, true}) {
                for (const int max_count : {0, 8, 16, 32}) {
                    const std::string name =
                        "frame/" + driver + "/" + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                        "/sprites:" + std::to_string(sprites) + (texture ? "/texture/" : "/surface/") +
                        (max_count == 0 ? std::string("full") : "dirty max:" + std::to_string(max_count));
                    benchmark::RegisterBenchmark(name.c_str(), Frames,
                                                 Config{size[0], size[1], sprites, max_count, texture})
                        ->UseRealTime()
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The window's surface is the driver's framebuffer, not a texture
    // behind a renderer: only then does presenting rectangles send only
    // them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_frame: SDL_Init: %s (set SDL_VIDEODRIVER=offscreen without a display)\n",
                     SDL_GetError());
        return 1;
    }
    Register(SDL_GetCurrentVideoDriver());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ZK_Quit(); // shuts SDL down too
    return 0;
}
