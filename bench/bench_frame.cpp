// Whole frames of a software-drawn scene, as a program using zelkit draws
// them: a background and moving things over it, redrawn and presented in
// full against only what a dirty-rectangle list or a dirty-cell grid says
// changed.  Each configuration is one benchmark, one iteration one frame:
//
//   frame/<driver>/<scene>/<width>x<height>/sprites:<N>/<surface|texture>/<mode>
//
// Scenes:
//   spread     N sprites (16 to 32 px discs, colour-keyed, RLE) spread
//              evenly, each moving 1 to 4 px a frame, bouncing off the edges;
//   clustered  a HUD band along the top whose four counters change every
//              frame, and N sprites in four groups, each group drifting
//              slowly across the window and its sprites milling about in it;
//   ui         a mostly static screen: panels that never change, a clock
//              whose last digit changes every frame (the others every 10,
//              100, 1000), a progress bar that grows a pixel a frame, and a
//              cursor (the one sprite) moving 2 to 5 px a frame.
// Modes:
//   full                 repaint everything, present the whole window:
//                        the background copied from its cached picture
//                        (below), then every thing;
//   full tiles           the same frame drawn the way a program without a
//                        cached background draws it: every 32 px tile
//                        blitted with SDL_BlitSurface, the static parts
//                        filled, then every thing; the reference beside
//                        which the ratios of a tiled full redraw are read;
//   list max:32          the dirty list: each old and new box added clipped
//                        to the window (ZK_DirtyRect_AddRectClipped), each
//                        held rectangle repainted on its own (background,
//                        then the things that overlap it, in order);
//   list max:32 snap:16  the same, each held rectangle first pushed out to
//                        the 16 px grid (ZK_Rect_Snap), written back into
//                        the list, so that repaint and present use it;
//   grid:C               a ZK_DirtyGrid of C px cells, with the sprite-once
//                        painter below;
//   grid:C rule          the same with the full-redraw rule: when more than
//                        FullRedrawShare(C) of the cells are dirty, the
//                        frame is painted and presented whole (the count is
//                        read after every kRuleBatch boxes added, and adding
//                        stops once the share is passed), and so are the
//                        next kRuleHold - 1 frames, without marking.
// "surface" draws on the window's own surface and presents with
// SDL_UpdateWindowSurface or the list's or grid's UpdateWindowSurface;
// "texture" draws a frame in memory, uploads it (all of it, or the dirty
// rectangles) to a streaming texture and lets SDL's software renderer copy
// and present it.  The driver is whatever SDL picked (SDL_VIDEODRIVER):
// offscreen measures the drawing alone, x11 under Xvfb a real present.
//
// Where the pixels are.  On the window surface the frame is drawn into the
// surface SDL_GetWindowSurface returns: under the offscreen driver that is
// the driver's own framebuffer, a surface SDL allocates itself, so the
// benchmark meets the memory layout a program meets, not one of its own
// choosing.  How a copy's edges meet the cache lines depends on it (SDL
// 2.26's blit streams the aligned middle of a row and copies the tail
// plainly), so each run records the address of the first pixel modulo 64
// and the pitch modulo 64 (counters pixels_mod64 and pitch_mod64).
//
// The painter keeps the cost of a rectangle low, in every mode alike: the
// background (tiles, and the scene's static parts) is drawn once into a
// surface of the screen's format, so repainting it under a rectangle is a
// memcpy per row; a thing is drawn clipped by handing SDL_LowerBlit (or
// SDL_FillRect) the already clipped source and destination, with no clip
// rectangle to set and reset.  The grid's painter draws each thing once: the grid's
// ZK_DirtyGrid_Test says whether none, some or all of the cells under its
// box are dirty; none, it is skipped; all, it is drawn whole; some, it is
// drawn clipped to each dirty rectangle it overlaps, found through the
// rectangles bucketed by row of cells, so a thing meets only the
// rectangles of its own rows.  The backgrounds of all rectangles go first,
// then the things in their order, so overlapping things stack as in a full
// frame.
//
// Every frame is exact: after the warm-up and again after the timed frames,
// the screen (the frame in memory, through a texture) is compared with the
// scene drawn from scratch, and a difference ends the configuration with an
// error.  Counters, per frame: list_us (describing the damage: clear, adds,
// the snaps or the grid's rectangles and cell count), paint_us, present_us,
// frame_us (their sum; the tables use it), pixels (painted), rects
// (repainted and presented), cells (the share of the grid's cells that was
// dirty; with the rule, when the frame was decided) and full (the share of
// frames the rule painted whole).  Moving the scene is outside all of them.
// They are the thread's CPU time under the offscreen driver and wall time
// under a display (see Now below).
#include "bench_support.h"

#include "zk_core.h"
#include "zk_dirty_grid.h"
#include "zk_dirty_rect.h"
#include "zk_rect.h"
#include "zk_sdl.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#if SDL_MAJOR_VERSION >= 3
#error "bench_frame is written against SDL 2, the SDL of the bench preset"
#endif

namespace {

// The frame's clock, in microseconds.  Under the offscreen driver all the
// work is this thread's, so it is the thread's CPU time: on a shared
// machine wall time would also count the slices other processes take.
// Under a real display it is wall time, since an X server's work is not
// the client's CPU time.
bool g_thread_clock = false;

double Now()
{
    if (g_thread_clock) {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int kTile = 32;
// The background copy of a narrow area asks for the rows kAhead below the
// one it copies ahead of time (both pictures' lines): each row of such an
// area lies in another page than the last, where the processor's own
// prefetch does not follow, so without it every row waits for its lines.
// Rows wider than kFetchBytes stream well enough on their own.
constexpr int kAhead = 4;
constexpr size_t kFetchBytes = 1024;
constexpr int kWarmUpFrames = 3;
constexpr int kListMax = 32;
constexpr int kSnapCell = 16;
// The full-redraw rule: a frame whose dirty cells pass a share of the grid
// is painted and presented whole.  The shares come from this benchmark's
// grid rows without the rule (the report's table of where the grid stops
// paying, every scene and window): grid frames paid up to about a quarter
// of the cells dirty at 8 px, a third at 16 px and a half at 32 px, and
// lost from two fifths, a half and three quarters.  Smaller cells give more
// rectangles for the same share, and the cost of a rectangle is what tips
// the balance.
double FullRedrawShare(int cell)
{
    return cell <= 8 ? 0.25 : cell <= 16 ? 0.40 : 0.50;
}
// How many boxes the rule adds between two looks at the cell count.
constexpr int kRuleBatch = 64;
// Once a frame passes the share, this many frames in all are drawn whole,
// the following ones without marking the grid: a busy scene stays busy
// for a while, and marking it every frame only to draw it whole would make
// the rule's frames dearer than full ones.  Then the grid is tried again.
constexpr int kRuleHold = 8;
// The sprites' sizes: each sprite takes one, round robin.
constexpr int kSpriteSizes[] = {16, 20, 24, 32};
constexpr int kImageCount = static_cast<int>(std::size(kSpriteSizes));
constexpr int kFill = -1; // a thing drawn as a filled box, not an image

enum class SceneKind { kSpread, kClustered, kUi };
enum class Mode { kFull, kFullTiles, kList, kSnapped, kGrid };

struct Config {
    SceneKind scene;
    int width, height, sprites;
    Mode mode;
    int cell;  // the grid's cell size
    bool rule; // the full-redraw rule
    bool texture;
};

// What is drawn over the background, in order: an image (a sprite) or a
// filled box (a counter, a digit, the progress bar).
struct Thing {
    ZK_Rect box;
    int image; // an index into the images, or kFill
    Uint32 colour;
};

struct Mover {
    int x, y, dx, dy;
};

// A fixed generator, so every configuration sees the same motion.
std::uint32_t Next(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

int Speed(std::uint32_t &state, int low, int high)
{
    const int magnitude = low + static_cast<int>(Next(state) % static_cast<std::uint32_t>(high - low + 1));
    return (Next(state) & 1 ? 1 : -1) * magnitude;
}

void Bounce(int &position, int &speed, int low, int high)
{
    position += speed;
    if (position < low) {
        position = 2 * low - position;
        speed = -speed;
    } else if (position > high) {
        position = 2 * high - position;
        speed = -speed;
    }
}

bool Overlap(const ZK_Rect &a, const ZK_Rect &b, ZK_Rect *out)
{
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.w, b.x + b.w);
    const int bottom = std::min(a.y + a.h, b.y + b.h);
    if (right <= left || bottom <= top) {
        return false;
    }
    *out = ZK_Rect{left, top, right - left, bottom - top};
    return true;
}

// The window, what is drawn on, the scene's pictures and its moving parts.
class Scene {
public:
    explicit Scene(const Config &config) : config_(config), bounds_{0, 0, config.width, config.height} {}
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    ~Scene()
    {
        for (SDL_Surface *image : images_) {
            SDL_FreeSurface(image);
        }
        SDL_FreeSurface(background_);
        SDL_FreeSurface(tile_);
        SDL_FreeSurface(reference_);
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        SDL_FreeSurface(frame_);
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        ZK_DirtyRect_Destroy(dirty_);
        ZK_DirtyGrid_Destroy(grid_);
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
        if (config_.mode == Mode::kList || config_.mode == Mode::kSnapped) {
            dirty_ = ZK_DirtyRect_Create(kListMax);
            if (dirty_ == nullptr) {
                return std::string("ZK_DirtyRect_Create: ") + ZK_GetError();
            }
        } else if (config_.mode == Mode::kGrid) {
            grid_ = ZK_DirtyGrid_Create(config_.width, config_.height, config_.cell);
            if (grid_ == nullptr) {
                return std::string("ZK_DirtyGrid_Create: ") + ZK_GetError();
            }
            rows_ = ZK_DirtyGrid_GetRows(grid_);
            row_start_.assign(static_cast<size_t>(rows_) + 1, 0);
        }
        if (!MakePictures()) {
            return std::string("the scene's pictures: ") + SDL_GetError();
        }
        reference_ = SDL_CreateRGBSurfaceWithFormat(0, config_.width, config_.height, 32, screen_->format->format);
        if (reference_ == nullptr) {
            return std::string("the reference frame: ") + SDL_GetError();
        }
        MakeScene();
        PaintAll(screen_);
        return PresentAll() ? std::string() : std::string("the first present: ") + SDL_GetError();
    }

    // One frame: move, then describe the damage, repaint and present.
    // Returns false, with SDL's or zelkit's message in error_, when a call
    // fails.
    bool Frame()
    {
        SDL_PumpEvents();
        Move(); // untimed: fills damage_

        // The description, timed as one stretch: a clock read per box would
        // cost as much as the add it measures.
        const double list_start = Now();
        bool whole = config_.mode == Mode::kFull || config_.mode == Mode::kFullTiles;
        int count = 0;
        const ZK_Rect *rects = nullptr;
        if (dirty_ != nullptr) {
            ZK_DirtyRect_Clear(dirty_);
            for (const ZK_Rect &box : damage_) {
                ZK_DirtyRect_AddRectClipped(dirty_, &box, &bounds_);
            }
            count = ZK_DirtyRect_GetSize(dirty_);
            if (config_.mode == Mode::kSnapped) {
                for (int i = 0; i < count; ++i) {
                    ZK_Rect *held = ZK_DirtyRect_GetRect(dirty_, i);
                    ZK_Rect_Snap(held, kSnapCell, &bounds_, held);
                }
            }
            rects = ZK_DirtyRect_GetRect(dirty_, 0);
        } else if (grid_ != nullptr) {
            ZK_DirtyGrid_Clear(grid_);
            if (held_frames_ > 0) {
                --held_frames_;
                whole = true;
            }
            // With the rule, the damage goes in a batch at a time and the
            // count is read after each, so a frame that passes the share
            // stops adding there: a frame drawn whole should cost little
            // more than a full one.
            const int total = static_cast<int>(damage_.size());
            const int batch = config_.rule ? kRuleBatch : total;
            const double limit = FullRedrawShare(config_.cell) * total_cells();
            for (int done = 0; done < total && !whole; done += batch) {
                ZK_DirtyGrid_AddRects(grid_, damage_.data() + done, std::min(batch, total - done));
                whole = config_.rule && ZK_DirtyGrid_GetCellCount(grid_) > limit;
            }
            cells_ += ZK_DirtyGrid_GetCellCount(grid_) / total_cells();
            if (whole) {
                full_frames_ += 1;
                if (held_frames_ == 0 && ZK_DirtyGrid_GetCellCount(grid_) > limit) {
                    held_frames_ = kRuleHold - 1;
                }
            } else {
                count = ZK_DirtyGrid_GetSize(grid_);
                rects = ZK_DirtyGrid_GetRects(grid_);
            }
        }
        const double paint_start = Now();
        list_us_ += paint_start - list_start;

        if (config_.mode == Mode::kFullTiles) {
            PaintAllTiled(screen_);
            pixels_ += static_cast<double>(config_.width) * config_.height;
            rects_ += 1;
        } else if (whole) {
            PaintAll(screen_);
            pixels_ += static_cast<double>(config_.width) * config_.height;
            rects_ += 1;
        } else if (grid_ != nullptr) {
            PaintGrid(rects, count);
        } else {
            PaintList(rects, count);
        }
        const double present_start = Now();
        paint_us_ += present_start - paint_start;

        const bool ok = whole ? PresentAll() : PresentDirty();
        present_us_ += Now() - present_start;
        return ok;
    }

    // Compares what was drawn with the scene drawn from scratch; an empty
    // text when they are equal.
    std::string Check()
    {
        PaintAll(reference_);
        const size_t row = static_cast<size_t>(config_.width) * 4;
        for (int y = 0; y < config_.height; ++y) {
            const Uint8 *drawn = static_cast<const Uint8 *>(screen_->pixels) + static_cast<size_t>(y) * screen_->pitch;
            const Uint8 *wanted =
                static_cast<const Uint8 *>(reference_->pixels) + static_cast<size_t>(y) * reference_->pitch;
            if (std::memcmp(drawn, wanted, row) != 0) {
                int x = 0;
                while (std::memcmp(drawn + 4 * x, wanted + 4 * x, 4) == 0) {
                    ++x;
                }
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") differs from a full redraw after frame " + std::to_string(frame_number_);
            }
        }
        return std::string();
    }

    void Reset() { list_us_ = paint_us_ = present_us_ = pixels_ = rects_ = cells_ = full_frames_ = 0.0; }

    double pixels_mod64() const { return static_cast<double>(reinterpret_cast<std::uintptr_t>(screen_->pixels) % 64); }
    double pitch_mod64() const { return static_cast<double>(screen_->pitch % 64); }

    double list_us_ = 0.0, paint_us_ = 0.0, present_us_ = 0.0, pixels_ = 0.0, rects_ = 0.0;
    double cells_ = 0.0, full_frames_ = 0.0;
    std::string error_;

private:
    double total_cells() const
    {
        return static_cast<double>(ZK_DirtyGrid_GetColumns(grid_)) * ZK_DirtyGrid_GetRows(grid_);
    }

    bool MakePictures()
    {
        const SDL_PixelFormat *format = screen_->format;
        background_ = SDL_CreateRGBSurfaceWithFormat(0, config_.width, config_.height, 32, format->format);
        tile_ = SDL_CreateRGBSurfaceWithFormat(0, kTile, kTile, 32, format->format);
        if (background_ == nullptr || tile_ == nullptr) {
            return false;
        }
        // Two tones and a seam, so the tiles show.
        const SDL_Rect half = {0, 0, kTile, kTile / 2};
        const SDL_Rect seam = {0, 0, kTile, 1};
        SDL_FillRect(tile_, nullptr, SDL_MapRGB(tile_->format, 30, 34, 48));
        SDL_FillRect(tile_, &half, SDL_MapRGB(tile_->format, 36, 40, 56));
        SDL_FillRect(tile_, &seam, SDL_MapRGB(tile_->format, 60, 64, 80));
        // Copied, never blended, whatever the window's format.
        SDL_SetSurfaceBlendMode(tile_, SDL_BLENDMODE_NONE);
        SDL_SetSurfaceBlendMode(background_, SDL_BLENDMODE_NONE);
        PaintStatic(background_);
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

    // The tiles and the scene's parts that never change, drawn with SDL:
    // once into the cached background, and every frame by "full tiles".
    void PaintStatic(SDL_Surface *target)
    {
        for (int y = 0; y < config_.height; y += kTile) {
            for (int x = 0; x < config_.width; x += kTile) {
                SDL_Rect at = {x, y, kTile, kTile};
                SDL_BlitSurface(tile_, nullptr, target, &at);
            }
        }
        const Uint32 panel = SDL_MapRGB(target->format, 52, 58, 76);
        if (config_.scene == SceneKind::kClustered) {
            const SDL_Rect band = {0, 0, config_.width, 32};
            SDL_FillRect(target, &band, panel);
        } else if (config_.scene == SceneKind::kUi) {
            for (int i = 0; i < 6; ++i) {
                const SDL_Rect widget = {24 + (i % 3) * (config_.width / 3), 60 + (i / 3) * (config_.height / 2),
                                         config_.width / 3 - 48, config_.height / 2 - 100};
                SDL_FillRect(target, &widget, panel);
            }
        }
    }

    Uint32 Colour(int step) const
    {
        return SDL_MapRGB(screen_->format, static_cast<Uint8>(100 + (step * 37) % 150),
                          static_cast<Uint8>(200 - (step * 23) % 120), 90);
    }

    void MakeScene()
    {
        std::uint32_t state = 20240601u;
        const int w = config_.width;
        const int h = config_.height;
        if (config_.scene == SceneKind::kSpread) {
            for (int i = 0; i < config_.sprites; ++i) {
                const int size = kSpriteSizes[i % kImageCount];
                Mover m;
                m.x = static_cast<int>(Next(state) % static_cast<std::uint32_t>(w - size));
                m.y = static_cast<int>(Next(state) % static_cast<std::uint32_t>(h - size));
                m.dx = Speed(state, 1, 4);
                m.dy = Speed(state, 1, 4);
                movers_.push_back(m);
                things_.push_back({{m.x, m.y, size, size}, i % kImageCount, 0});
            }
        } else if (config_.scene == SceneKind::kClustered) {
            // Four groups, each a centre drifting 1 px a frame, its sprites
            // within kRadius of it, each wandering 1 to 3 px a frame.
            for (int g = 0; g < kGroups; ++g) {
                groups_.push_back(
                    {w / 5 + g * (w / 5), h / 3 + (g % 2) * (h / 3), Speed(state, 1, 1), Speed(state, 1, 1)});
            }
            for (int i = 0; i < config_.sprites; ++i) {
                const int size = kSpriteSizes[i % kImageCount];
                Mover offset;
                offset.x = static_cast<int>(Next(state) % (2 * kRadius)) - kRadius;
                offset.y = static_cast<int>(Next(state) % (2 * kRadius)) - kRadius;
                offset.dx = Speed(state, 1, 3);
                offset.dy = Speed(state, 1, 3);
                movers_.push_back(offset);
                things_.push_back({{0, 0, size, size}, i % kImageCount, 0});
            }
            PlaceClusters();
            for (int i = 0; i < 4; ++i) {
                things_.push_back({{16 + i * (w / 4), 8, 96, 16}, kFill, Colour(i)});
            }
        } else {
            // The clock's four digits, the progress bar, then the cursor.
            for (int i = 0; i < 4; ++i) {
                things_.push_back({{w - 120 + i * 24, 16, 20, 28}, kFill, Colour(i)});
            }
            things_.push_back({{40, h - 40, 0, 12}, kFill, SDL_MapRGB(screen_->format, 90, 200, 120)});
            movers_.push_back({w / 2, h / 2, Speed(state, 2, 5), Speed(state, 2, 5)});
            things_.push_back({{w / 2, h / 2, 16, 16}, 0, 0});
        }
    }

    static constexpr int kGroups = 4;
    static constexpr int kRadius = 90;

    void PlaceClusters()
    {
        for (size_t i = 0; i < movers_.size(); ++i) {
            const Mover &group = groups_[i % kGroups];
            ZK_Rect &box = things_[i].box;
            box.x = std::min(std::max(group.x + movers_[i].x, 0), config_.width - box.w);
            box.y = std::min(std::max(group.y + movers_[i].y, 32), config_.height - box.h);
        }
    }

    // Moves the scene by a frame and lists its damage: each moving thing's
    // box before and after, and each changed box.
    void Move()
    {
        damage_.clear();
        ++frame_number_;
        if (config_.scene == SceneKind::kSpread) {
            for (size_t i = 0; i < movers_.size(); ++i) {
                MoveOver(movers_[i], things_[i].box);
            }
        } else if (config_.scene == SceneKind::kClustered) {
            for (Mover &g : groups_) {
                Bounce(g.x, g.dx, kRadius, config_.width - kRadius);
                Bounce(g.y, g.dy, 32 + kRadius, config_.height - kRadius);
            }
            for (size_t i = 0; i < movers_.size(); ++i) {
                Bounce(movers_[i].x, movers_[i].dx, -kRadius, kRadius);
                Bounce(movers_[i].y, movers_[i].dy, -kRadius, kRadius);
                damage_.push_back(things_[i].box);
            }
            PlaceClusters();
            for (size_t i = 0; i < movers_.size(); ++i) {
                damage_.push_back(things_[i].box);
            }
            for (size_t i = movers_.size(); i < things_.size(); ++i) {
                things_[i].colour = Colour(frame_number_ + static_cast<int>(i));
                damage_.push_back(things_[i].box);
            }
        } else {
            // Digit k changes every 10^k frames, the last one every frame.
            int period = 1;
            for (int i = 3; i >= 0; --i, period *= 10) {
                if (frame_number_ % period == 0) {
                    things_[static_cast<size_t>(i)].colour = Colour(frame_number_ / period + i);
                    damage_.push_back(things_[static_cast<size_t>(i)].box);
                }
            }
            // The bar grows a pixel a frame and starts again when full:
            // the damage is the new pixel column, or the whole bar.
            ZK_Rect &bar = things_[4].box;
            const int full_width = config_.width - 80;
            if (bar.w >= full_width) {
                damage_.push_back(bar);
                bar.w = 0;
            } else {
                damage_.push_back({bar.x + bar.w, bar.y, 1, bar.h});
                bar.w += 1;
            }
            MoveOver(movers_[0], things_[5].box);
        }
    }

    // Moves a box over the whole window, bouncing off its edges; the
    // damage is the box before and after.
    void MoveOver(Mover &m, ZK_Rect &box)
    {
        damage_.push_back(box);
        Bounce(m.x, m.dx, 0, config_.width - box.w);
        Bounce(m.y, m.dy, 0, config_.height - box.h);
        box.x = m.x;
        box.y = m.y;
        damage_.push_back(box);
    }

    // Draws thing's part inside area (already inside the window) on target.
    void Draw(SDL_Surface *target, const Thing &thing, const ZK_Rect &area)
    {
        ZK_Rect part;
        if (!Overlap(thing.box, area, &part)) {
            return;
        }
        SDL_Rect to = ZK_Rect_ToSDL(part);
        if (thing.image == kFill) {
            SDL_FillRect(target, &to, thing.colour);
            return;
        }
        SDL_Rect from = {part.x - thing.box.x, part.y - thing.box.y, part.w, part.h};
        SDL_LowerBlit(images_[static_cast<size_t>(thing.image)], &from, target, &to);
    }

    // The background under area, copied from the cached picture row by row
    // with memcpy, whose ordinary stores leave the rows in the cache for the
    // things drawn next and for the present.  (SDL's blit of the same copy
    // streams the aligned middle of each row past the cache: in whole frames
    // timed against this one it was about twice as dear at 800x600, and at
    // 1920x1080 alike in CPU time, so one copy serves every area.)
    void PaintBackground(SDL_Surface *target, const ZK_Rect &area)
    {
        const size_t offset = static_cast<size_t>(area.x) * 4;
        const size_t bytes = static_cast<size_t>(area.w) * 4;
        const Uint8 *from =
            static_cast<const Uint8 *>(background_->pixels) + static_cast<size_t>(area.y) * background_->pitch + offset;
        Uint8 *to = static_cast<Uint8 *>(target->pixels) + static_cast<size_t>(area.y) * target->pitch + offset;
        const size_t from_pitch = static_cast<size_t>(background_->pitch);
        const size_t to_pitch = static_cast<size_t>(target->pitch);
        const bool fetch = bytes <= kFetchBytes;
        const size_t from_ahead = static_cast<size_t>(kAhead) * from_pitch;
        const size_t to_ahead = static_cast<size_t>(kAhead) * to_pitch;
        for (int y = 0; y < area.h; ++y) {
            if (fetch && y + kAhead < area.h) {
                for (size_t line = 0; line < bytes; line += 64) {
                    __builtin_prefetch(from + from_ahead + line, 0);
                    __builtin_prefetch(to + to_ahead + line, 1);
                }
            }
            std::memcpy(to, from, bytes);
            from += from_pitch;
            to += to_pitch;
        }
    }

    void PaintAll(SDL_Surface *target)
    {
        PaintBackground(target, bounds_);
        for (const Thing &thing : things_) {
            Draw(target, thing, bounds_);
        }
    }

    // The full frame drawn without the cached background: every tile
    // blitted with SDL_BlitSurface, the static parts filled, then every
    // thing, as a program that keeps no copy of its background draws it.
    void PaintAllTiled(SDL_Surface *target)
    {
        PaintStatic(target);
        for (const Thing &thing : things_) {
            Draw(target, thing, bounds_);
        }
    }

    // Each rectangle on its own: the background under it, then every thing
    // that overlaps it, in order.  Held rectangles may overlap one another;
    // repainting an overlap twice gives the same pixels.
    void PaintList(const ZK_Rect *rects, int count)
    {
        for (int i = 0; i < count; ++i) {
            const ZK_Rect &area = rects[i];
            PaintBackground(screen_, area);
            for (const Thing &thing : things_) {
                Draw(screen_, thing, area);
            }
            pixels_ += static_cast<double>(area.w) * area.h;
        }
        rects_ += count;
    }

    // The sprite-once painter: the backgrounds first, then each thing once,
    // skipped, whole or clipped to the rectangles of its rows.
    void PaintGrid(const ZK_Rect *rects, int count)
    {
        const int cell = config_.cell;
        // Bucket the rectangles by row of cells: row_start_[r] to
        // row_start_[r + 1] index row_rects_, in the grid's order.
        std::fill(row_start_.begin(), row_start_.end(), 0);
        for (int i = 0; i < count; ++i) {
            const int first = rects[i].y / cell;
            const int last = (rects[i].y + rects[i].h - 1) / cell;
            for (int r = first; r <= last; ++r) {
                ++row_start_[static_cast<size_t>(r) + 1];
            }
        }
        for (int r = 0; r < rows_; ++r) {
            row_start_[static_cast<size_t>(r) + 1] += row_start_[static_cast<size_t>(r)];
        }
        row_rects_.resize(static_cast<size_t>(row_start_[static_cast<size_t>(rows_)]));
        fill_.assign(row_start_.begin(), row_start_.end() - 1);
        for (int i = 0; i < count; ++i) {
            PaintBackground(screen_, rects[i]);
            pixels_ += static_cast<double>(rects[i].w) * rects[i].h;
            const int first = rects[i].y / cell;
            const int last = (rects[i].y + rects[i].h - 1) / cell;
            for (int r = first; r <= last; ++r) {
                row_rects_[static_cast<size_t>(fill_[static_cast<size_t>(r)]++)] = i;
            }
        }
        rects_ += count;
        for (const Thing &thing : things_) {
            const int answer = ZK_DirtyGrid_Test(grid_, &thing.box);
            if (answer == ZK_DIRTYGRID_NONE) {
                continue;
            }
            if (answer == ZK_DIRTYGRID_ALL) {
                Draw(screen_, thing, bounds_);
                continue;
            }
            // Each rectangle once: in the first of the thing's rows that it
            // reaches.
            ZK_Rect box;
            if (!Overlap(thing.box, bounds_, &box)) {
                continue;
            }
            const int first = box.y / cell;
            const int last = (box.y + box.h - 1) / cell;
            for (int r = first; r <= last; ++r) {
                for (int k = row_start_[static_cast<size_t>(r)]; k < row_start_[static_cast<size_t>(r) + 1]; ++k) {
                    const ZK_Rect &area = rects[row_rects_[static_cast<size_t>(k)]];
                    if (r == first || area.y / cell == r) {
                        Draw(screen_, thing, area);
                    }
                }
            }
        }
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
        int status = 0;
        if (config_.texture) {
            status = grid_ != nullptr ? ZK_DirtyGrid_UpdateTexture(grid_, texture_, frame_->pixels, frame_->pitch)
                                      : ZK_DirtyRect_UpdateTexture(dirty_, texture_, frame_->pixels, frame_->pitch);
        } else {
            status = grid_ != nullptr ? ZK_DirtyGrid_UpdateWindowSurface(grid_, window_)
                                      : ZK_DirtyRect_UpdateWindowSurface(dirty_, window_);
        }
        if (status != 0) {
            error_ = ZK_GetError();
            return false;
        }
        return config_.texture ? ShowTexture() : true;
    }

    Config config_;
    ZK_Rect bounds_;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    SDL_Surface *frame_ = nullptr;
    SDL_Surface *screen_ = nullptr; // the window's surface or frame_
    SDL_Surface *background_ = nullptr;
    SDL_Surface *tile_ = nullptr;
    SDL_Surface *reference_ = nullptr;
    std::vector<SDL_Surface *> images_;
    std::vector<Thing> things_;
    std::vector<Mover> movers_; // the first things' motion (clustered: offsets)
    std::vector<Mover> groups_;
    std::vector<ZK_Rect> damage_;
    int frame_number_ = 0;
    ZK_DirtyRect *dirty_ = nullptr;
    ZK_DirtyGrid *grid_ = nullptr;
    int held_frames_ = 0; // frames the rule still draws whole unmarked
    int rows_ = 0;
    std::vector<int> row_start_, fill_, row_rects_;
};

void Frames(benchmark::State &state, Config config)
{
    Scene scene(config);
    std::string failure = scene.Open();
    for (int i = 0; failure.empty() && i < kWarmUpFrames; ++i) {
        failure = scene.Frame() ? std::string() : scene.error_;
    }
    if (failure.empty()) {
        failure = scene.Check();
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    scene.Reset();
    for (auto _ : state) {
        if (!scene.Frame()) {
            state.SkipWithError(scene.error_.c_str());
            return;
        }
    }
    failure = scene.Check();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const auto per_frame = [](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgIterations); };
    state.counters["list_us"] = per_frame(scene.list_us_);
    state.counters["paint_us"] = per_frame(scene.paint_us_);
    state.counters["present_us"] = per_frame(scene.present_us_);
    state.counters["frame_us"] = per_frame(scene.list_us_ + scene.paint_us_ + scene.present_us_);
    state.counters["pixels"] = per_frame(scene.pixels_);
    state.counters["rects"] = per_frame(scene.rects_);
    state.counters["cells"] = per_frame(scene.cells_);
    state.counters["full"] = per_frame(scene.full_frames_);
    state.counters["pixels_mod64"] = scene.pixels_mod64();
    state.counters["pitch_mod64"] = scene.pitch_mod64();
}

struct ModeName {
    Mode mode;
    int cell;
    bool rule;
    const char *name;
};

const ModeName kModes[] = {
    {Mode::kFull, 0, false, "full"},         {Mode::kFullTiles, 0, false, "full tiles"},
    {Mode::kList, 0, false, "list max:32"},  {Mode::kSnapped, 0, false, "list max:32 snap:16"},
    {Mode::kGrid, 8, false, "grid:8"},       {Mode::kGrid, 16, false, "grid:16"},
    {Mode::kGrid, 32, false, "grid:32"},     {Mode::kGrid, 8, true, "grid:8 rule"},
    {Mode::kGrid, 16, true, "grid:16 rule"}, {Mode::kGrid, 32, true, "grid:32 rule"},
};

void Register(const std::string &driver)
{
    struct SceneRows {
        SceneKind kind;
        const char *name;
        std::vector<int> sprites;
    };
    const SceneRows scenes[] = {
        {SceneKind::kSpread, "spread", {50, 100, 300, 1000}},
        {SceneKind::kClustered, "clustered", {100, 300}},
        {SceneKind::kUi, "ui", {1}},
    };
    const int sizes[][2] = {{800, 600}, {1920, 1080}};
    for (const SceneRows &scene : scenes) {
        for (const auto &size : sizes) {
            for (const int sprites : scene.sprites) {
                for (const bool texture : {false, true}) {
                    for (const ModeName &mode : kModes) {
                        const std::string name = "frame/" + driver + "/" + scene.name + "/" + std::to_string(size[0]) +
                                                 "x" + std::to_string(size[1]) + "/sprites:" + std::to_string(sprites) +
                                                 (texture ? "/texture/" : "/surface/") + mode.name;
                        benchmark::RegisterBenchmark(
                            name.c_str(), Frames,
                            Config{scene.kind, size[0], size[1], sprites, mode.mode, mode.cell, mode.rule, texture})
                            ->UseRealTime()
                            ->Unit(benchmark::kMicrosecond);
                    }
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
    g_thread_clock = std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
    Register(SDL_GetCurrentVideoDriver());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ZK_Quit(); // shuts SDL down too
    return 0;
}
