// The SDL glue of zk_sdl.h on a real window of SDL's offscreen driver and
// on SDL's software renderer.  The binary is linked with
// -Wl,--wrap=SDL_UpdateWindowSurfaceRects,--wrap=SDL_UpdateTexture, so every
// rectangle the glue presents or uploads is recorded before it reaches SDL.
#include "zk_sdl.h"

#include "support/rect_print.h"
#include "zelkit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// What differs between SDL 2 and SDL 3 in this file, in one place.  The
// window surface is the driver's own framebuffer, as in the example, not a
// texture behind a renderer.
#if SDL_MAJOR_VERSION >= 3
bool StartVideo()
{
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "offscreen", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

SDL_Window *MakeWindow(int w, int h)
{
    return SDL_CreateWindow("zk_sdl test", w, h, 0);
}

SDL_Surface *MakeSurface(int w, int h)
{
    return SDL_CreateSurface(w, h, SDL_PIXELFORMAT_ARGB8888);
}

void FreeSurface(SDL_Surface *surface)
{
    SDL_DestroySurface(surface);
}

// Draws texture over the whole target, replacing what is there, and makes
// the renderer finish before the target is read.
bool DrawAndFlush(SDL_Renderer *renderer, SDL_Texture *texture)
{
    return SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) &&
           SDL_RenderTexture(renderer, texture, nullptr, nullptr) && SDL_FlushRenderer(renderer);
}
#else
bool StartVideo()
{
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

SDL_Window *MakeWindow(int w, int h)
{
    return SDL_CreateWindow("zk_sdl test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
}

SDL_Surface *MakeSurface(int w, int h)
{
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
}

void FreeSurface(SDL_Surface *surface)
{
    SDL_FreeSurface(surface);
}

bool DrawAndFlush(SDL_Renderer *renderer, SDL_Texture *texture)
{
    return SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) == 0 &&
           SDL_RenderCopy(renderer, texture, nullptr, nullptr) == 0 && SDL_RenderFlush(renderer) == 0;
}
#endif

struct Presentation {
    SDL_Window *window;
    std::vector<SDL_Rect> rects;
};

std::vector<Presentation> &Presented()
{
    static std::vector<Presentation> calls;
    return calls;
}

using UpdateResult = decltype(SDL_UpdateWindowSurfaceRects(nullptr, nullptr, 0));

struct Upload {
    SDL_Texture *texture;
    SDL_Rect rect;
    const void *pixels;
    int pitch;
};

std::vector<Upload> &Uploaded()
{
    static std::vector<Upload> calls;
    return calls;
}

using UploadResult = decltype(SDL_UpdateTexture(nullptr, nullptr, nullptr, 0));

} // namespace

extern "C" {
UpdateResult __real_SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int count);
UpdateResult __wrap_SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int count);
UploadResult __real_SDL_UpdateTexture(SDL_Texture *texture, const SDL_Rect *rect, const void *pixels, int pitch);
UploadResult __wrap_SDL_UpdateTexture(SDL_Texture *texture, const SDL_Rect *rect, const void *pixels, int pitch);
}

// A whole-texture upload (rect null) is recorded as {0, 0, 0, 0}.
extern "C" UploadResult __wrap_SDL_UpdateTexture(SDL_Texture *texture, const SDL_Rect *rect, const void *pixels,
                                                 int pitch)
{
    Uploaded().push_back({texture, rect != nullptr ? *rect : SDL_Rect{0, 0, 0, 0}, pixels, pitch});
    return __real_SDL_UpdateTexture(texture, rect, pixels, pitch);
}

extern "C" UpdateResult __wrap_SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int count)
{
    Presented().push_back({window, std::vector<SDL_Rect>(rects, rects + count)});
    return __real_SDL_UpdateWindowSurfaceRects(window, rects, count);
}

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

bool Same(const ZK_Rect &a, const ZK_Rect &b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string Show(const ZK_Rect &r)
{
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + "}";
}

// Each test starts the video subsystem and a window and stops both, so the
// subsystem's count is back at zero between tests.
class SdlGlue : public ::testing::Test {
protected:
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        ASSERT_TRUE(StartVideo()) << SDL_GetError();
        window_ = MakeWindow(kWidth, kHeight);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        Presented().clear();
    }

    void TearDown() override
    {
        ZK_DirtyRect_Destroy(one_box_);
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A window whose surface has been fetched, as presenting needs.
    void FetchSurface() { ASSERT_NE(SDL_GetWindowSurface(window_), nullptr) << SDL_GetError(); }

    // A list of maximum 4 holding the one rectangle {1, 2, 3, 4}, inside
    // every window and texture made here; destroyed with the fixture.
    ZK_DirtyRect *OneBoxList()
    {
        one_box_ = ZK_DirtyRect_Create(4);
        const ZK_Rect box = {1, 2, 3, 4};
        EXPECT_EQ(ZK_DirtyRect_AddRect(one_box_, &box), 0);
        return one_box_;
    }

    SDL_Window *window_ = nullptr;
    ZK_DirtyRect *one_box_ = nullptr;
};

TEST(SdlGlueConversion, CopiesEveryFieldBothWays)
{
    const ZK_Rect cases[] = {
        {0, 0, 0, 0},
        {1, 2, 3, 4},
        {-7, 9, -11, 0},
        {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
    };
    for (const ZK_Rect &rect : cases) {
        const SDL_Rect sdl = ZK_Rect_ToSDL(rect);
        EXPECT_EQ(sdl.x, rect.x);
        EXPECT_EQ(sdl.y, rect.y);
        EXPECT_EQ(sdl.w, rect.w);
        EXPECT_EQ(sdl.h, rect.h);
        EXPECT_TRUE(Same(ZK_Rect_FromSDL(sdl), rect)) << Show(rect);
    }
}

// The window is kWidth x kHeight; a rectangle covers x to x + w, exclusive.
TEST_F(SdlGlue, ClipToWindowCutsToTheSurfaceAndAnswersWhetherAnythingIsLeft)
{
    struct Case {
        const char *name;
        ZK_Rect rect;
        int answer;
        ZK_Rect result;
    };
    const Case cases[] = {
        {"inside", {3, 4, 10, 20}, 1, {3, 4, 10, 20}},
        {"the whole window", {0, 0, kWidth, kHeight}, 1, {0, 0, kWidth, kHeight}},
        {"larger than the window", {-10, -10, 200, 200}, 1, {0, 0, kWidth, kHeight}},
        {"over the top-left corner", {-5, -6, 10, 10}, 1, {0, 0, 5, 4}},
        {"over the bottom-right corner", {60, 40, 10, 10}, 1, {60, 40, 4, 8}},
        {"one pixel at the far corner", {kWidth - 1, kHeight - 1, 1, 1}, 1, {kWidth - 1, kHeight - 1, 1, 1}},
        {"right of the window", {kWidth, 0, 5, 5}, 0, {0, 0, 0, 0}},
        {"below the window", {0, kHeight, 5, 5}, 0, {0, 0, 0, 0}},
        {"ending at the left edge", {-5, 0, 5, 5}, 0, {0, 0, 0, 0}},
        {"zero width", {5, 5, 0, 5}, 0, {0, 0, 0, 0}},
        {"negative height", {5, 5, 5, -3}, 0, {0, 0, 0, 0}},
        {"width to the end of the range", {10, 10, INT32_MAX, INT32_MAX}, 1, {10, 10, kWidth - 10, kHeight - 10}},
        {"from the start of the range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        ZK_Rect result = {-1, -1, -1, -1};
        EXPECT_EQ(ZK_Rect_ClipToWindow(&result, &c.rect, window_), c.answer) << c.name;
        EXPECT_TRUE(Same(result, c.result)) << c.name << ": " << Show(result);

        ZK_Rect in_place = c.rect;
        EXPECT_EQ(ZK_Rect_ClipToWindow(&in_place, &in_place, window_), c.answer) << c.name << ", in place";
        EXPECT_TRUE(Same(in_place, c.result)) << c.name << ", in place: " << Show(in_place);
    }
}

TEST_F(SdlGlue, ClipToWindowRefusesANullArgumentAndAddsNothing)
{
    const ZK_Rect rect = {1, 1, 5, 5};
    struct Case {
        bool result, rect, window;
        const char *message;
    };
    const Case cases[] = {
        {false, true, true, "Failed 'result != NULL'."},
        {true, false, true, "Failed 'rect != NULL'."},
        {true, true, false, "Failed 'window != NULL'."},
    };
    for (const Case &c : cases) {
        ZK_Rect result = {7, 7, 7, 7};
        EXPECT_EQ(
            ZK_Rect_ClipToWindow(c.result ? &result : nullptr, c.rect ? &rect : nullptr, c.window ? window_ : nullptr),
            0);
        EXPECT_STREQ(ZK_GetError(), c.message);
        EXPECT_TRUE(Same(result, ZK_Rect{7, 7, 7, 7})) << c.message;
    }
}

// With the video subsystem shut down, SDL gives no window's size: SDL
// answers that before it looks at the window, so the one just destroyed
// with the subsystem is a safe argument.
TEST_F(SdlGlue, ClipToWindowPassesSdlsMessageOnWhenSdlCannotGiveTheSize)
{
    SDL_Window *gone = window_;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U);

    const ZK_Rect rect = {1, 1, 5, 5};
    ZK_Rect result = {7, 7, 7, 7};
    EXPECT_EQ(ZK_Rect_ClipToWindow(&result, &rect, gone), 0);
    const std::string sdl_message = SDL_GetError();
    EXPECT_FALSE(sdl_message.empty());
    EXPECT_EQ(ZK_GetError(), "ZK_Rect_ClipToWindow: " + sdl_message);
    EXPECT_TRUE(Same(result, ZK_Rect{7, 7, 7, 7})) << Show(result);

    ASSERT_TRUE(StartVideo()) << SDL_GetError(); // for TearDown's SDL_QuitSubSystem
}

// Lists of 1, of several and of 32 rectangles, the largest a list holds, far
// enough apart that none merges: 8 columns by 4 rows of 6 x 10 boxes.
TEST_F(SdlGlue, UpdateWindowSurfacePresentsEveryHeldRectangleInOrder)
{
    FetchSurface();
    for (const int count : {1, 5, ZK_DIRTYRECT_MAX}) {
        ZK_DirtyRect *dirty = ZK_DirtyRect_Create(ZK_DIRTYRECT_MAX);
        ASSERT_NE(dirty, nullptr);
        for (int i = 0; i < count; ++i) {
            const ZK_Rect box = {(i % 8) * 8, (i / 8) * 12, 6, 10};
            ASSERT_EQ(ZK_DirtyRect_AddRect(dirty, &box), 0);
        }
        ASSERT_EQ(ZK_DirtyRect_GetSize(dirty), count);
        Presented().clear();

        EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(dirty, window_), 0) << ZK_GetError();

        ASSERT_EQ(Presented().size(), 1U) << count << " rectangles";
        const Presentation &call = Presented()[0];
        EXPECT_EQ(call.window, window_);
        ASSERT_EQ(call.rects.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const ZK_Rect held = *ZK_DirtyRect_GetRect(dirty, i);
            EXPECT_TRUE(Same(ZK_Rect_FromSDL(call.rects[static_cast<size_t>(i)]), held))
                << "slot " << i << " of " << count << ": " << Show(held);
        }
        ZK_DirtyRect_Destroy(dirty);
    }
}

// A list holds at most ZK_DIRTYRECT_MAX rectangles: a damaged record whose
// count says more is read no further than its slots, presented and
// uploaded alike.  Every slot holds the same small box; give the count
// back (1) before destroying it.
ZK_DirtyRect *DamagedList()
{
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(ZK_DIRTYRECT_MAX);
    const ZK_Rect box = {1, 2, 3, 4};
    if (dirty == nullptr || ZK_DirtyRect_AddRect(dirty, &box) != 0) {
        ZK_DirtyRect_Destroy(dirty);
        return nullptr;
    }
    for (ZK_Rect &slot : dirty->rects) {
        slot = box;
    }
    dirty->count = ZK_DIRTYRECT_MAX + 20;
    return dirty;
}

TEST_F(SdlGlue, UpdateWindowSurfaceOfADamagedCountPresentsTheSlotsAlone)
{
    FetchSurface();
    ZK_DirtyRect *dirty = DamagedList();
    ASSERT_NE(dirty, nullptr);
    Presented().clear();
    EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(dirty, window_), 0) << ZK_GetError();
    ASSERT_EQ(Presented().size(), 1U);
    EXPECT_EQ(Presented()[0].rects.size(), static_cast<size_t>(ZK_DIRTYRECT_MAX));
    dirty->count = 1;
    ZK_DirtyRect_Destroy(dirty);
}

TEST_F(SdlGlue, UpdateWindowSurfaceOfAnEmptyListCallsNoSdl)
{
    FetchSurface();
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(4);
    ASSERT_NE(dirty, nullptr);
    EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(dirty, window_), 0);
    EXPECT_TRUE(Presented().empty());
    ZK_DirtyRect_Destroy(dirty);
}

// SDL refuses to present a surface that was never fetched.
TEST_F(SdlGlue, UpdateWindowSurfaceStoresSdlsMessageWhenSdlRefuses)
{
    ZK_DirtyRect *dirty = OneBoxList();
    ASSERT_NE(dirty, nullptr);

    EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(dirty, window_), -1);
    ASSERT_EQ(Presented().size(), 1U);
    const std::string sdl_message = SDL_GetError();
    EXPECT_FALSE(sdl_message.empty());
    EXPECT_EQ(ZK_GetError(), "ZK_DirtyRect_UpdateWindowSurface: " + sdl_message);
    EXPECT_EQ(ZK_DirtyRect_GetSize(dirty), 1);
}

TEST_F(SdlGlue, UpdateWindowSurfaceRefusesANullArgument)
{
    FetchSurface();
    ZK_DirtyRect *dirty = OneBoxList();
    ASSERT_NE(dirty, nullptr);

    EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(nullptr, window_), -1);
    EXPECT_STREQ(ZK_GetError(), "Failed 'self != NULL'.");
    EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(dirty, nullptr), -1);
    EXPECT_STREQ(ZK_GetError(), "Failed 'window != NULL'.");
    EXPECT_TRUE(Presented().empty());
}

// A kTexWidth x kTexHeight texture of SDL's software renderer, drawn onto a
// surface of that size so that what the texture holds can be read back.
// Frames are ARGB8888, each row padded past the texture's width, so a glue
// that got the pitch or an offset wrong reads the wrong pixels.
constexpr int kTexWidth = 40;
constexpr int kTexHeight = 30;
constexpr int kFramePitch = (kTexWidth + 3) * 4;

// A frame in which every pixel differs from every other and from zero.
std::vector<Uint32> Frame()
{
    std::vector<Uint32> frame(static_cast<size_t>(kFramePitch / 4 * kTexHeight), 0xdeadbeefU);
    for (int y = 0; y < kTexHeight; ++y) {
        for (int x = 0; x < kTexWidth; ++x) {
            frame[static_cast<size_t>(y * (kFramePitch / 4) + x)] = 0xff000000U | Uint32(y + 1) << 12 | Uint32(x + 1);
        }
    }
    return frame;
}

// How many pixels of the texture, as shown, differ from the frame inside
// the uploaded rectangles and from zero everywhere else.
int WrongPixels(const std::vector<Uint32> &shown, const std::vector<Uint32> &frame,
                const std::vector<ZK_Rect> &uploaded)
{
    int wrong = 0;
    for (int y = 0; y < kTexHeight; ++y) {
        for (int x = 0; x < kTexWidth; ++x) {
            bool inside = false;
            for (const ZK_Rect &r : uploaded) {
                inside = inside || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
            }
            const Uint32 want = inside ? frame[static_cast<size_t>(y * (kFramePitch / 4) + x)] : 0;
            wrong += shown[static_cast<size_t>(y * kTexWidth + x)] != want;
        }
    }
    return wrong;
}

class SdlTextureGlue : public SdlGlue {
protected:
    void SetUp() override
    {
        SdlGlue::SetUp();
        target_ = MakeSurface(kTexWidth, kTexHeight);
        ASSERT_NE(target_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(target_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    }

    void TearDown() override
    {
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_); // and its textures
        }
        if (target_ != nullptr) {
            FreeSurface(target_);
        }
        SdlGlue::TearDown();
    }

    // A texture holding zeros throughout, the upload that cleared it
    // forgotten.
    SDL_Texture *MakeTexture(int access, Uint32 format = SDL_PIXELFORMAT_ARGB8888)
    {
        SDL_Texture *texture = SDL_CreateTexture(renderer_, static_cast<decltype(SDL_PIXELFORMAT_ARGB8888)>(format),
                                                 static_cast<SDL_TextureAccess>(access), kTexWidth, kTexHeight);
        EXPECT_NE(texture, nullptr) << SDL_GetError();
        if (texture != nullptr && format == SDL_PIXELFORMAT_ARGB8888) {
            const std::vector<Uint32> zeros(static_cast<size_t>(kTexWidth * kTexHeight), 0);
            SDL_UpdateTexture(texture, nullptr, zeros.data(), kTexWidth * 4);
        }
        Uploaded().clear();
        return texture;
    }

    // The texture's pixel at (x, y), read back through the renderer.
    std::vector<Uint32> ReadBack(SDL_Texture *texture)
    {
        std::vector<Uint32> pixels;
        EXPECT_TRUE(DrawAndFlush(renderer_, texture)) << SDL_GetError();
        for (int y = 0; y < kTexHeight; ++y) {
            const Uint32 *row = reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(target_->pixels) +
                                                                 static_cast<size_t>(y) * target_->pitch);
            pixels.insert(pixels.end(), row, row + kTexWidth);
        }
        return pixels;
    }

    SDL_Surface *target_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
};

// Each case's rectangles are far enough apart that the list holds them as
// given, in that order; the texture is kTexWidth x kTexHeight.
TEST_F(SdlTextureGlue, UpdateTextureUploadsEachHeldRectangleClippedAndNothingElse)
{
    struct Case {
        const char *name;
        std::vector<ZK_Rect> held;
        std::vector<ZK_Rect> uploaded;
    };
    const Case cases[] = {
        {"one inside", {{2, 3, 5, 4}}, {{2, 3, 5, 4}}},
        {"several, in slot order",
         {{30, 20, 4, 4}, {0, 0, 3, 2}, {10, 10, 6, 1}},
         {{30, 20, 4, 4}, {0, 0, 3, 2}, {10, 10, 6, 1}}},
        {"over the edges", {{-3, -2, 6, 5}, {35, 25, 10, 10}}, {{0, 0, 3, 3}, {35, 25, 5, 5}}},
        {"larger than the texture", {{-10, -10, 100, 100}}, {{0, 0, kTexWidth, kTexHeight}}},
        {"outside, empty, then inside",
         {{kTexWidth, 0, 5, 5}, {0, -5, 5, 5}, {5, 5, 0, 5}, {20, 12, 2, 3}},
         {{20, 12, 2, 3}}},
        {"near the ends of the range", {{10, 10, INT32_MAX, INT32_MAX}}, {{10, 10, kTexWidth - 10, kTexHeight - 10}}},
        {"from the start of the range", {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}, {}},
    };
    const std::vector<Uint32> frame = Frame();
    for (const int access : {int(SDL_TEXTUREACCESS_STREAMING), int(SDL_TEXTUREACCESS_STATIC)}) {
        for (const Case &c : cases) {
            const std::string name = std::string(c.name) + (access == SDL_TEXTUREACCESS_STATIC ? ", static" : "");
            SDL_Texture *texture = MakeTexture(access);
            ASSERT_NE(texture, nullptr);
            ZK_DirtyRect *dirty = ZK_DirtyRect_Create(ZK_DIRTYRECT_MAX);
            ASSERT_NE(dirty, nullptr);
            for (const ZK_Rect &rect : c.held) {
                ASSERT_EQ(ZK_DirtyRect_AddRect(dirty, &rect), 0);
            }
            ASSERT_EQ(ZK_DirtyRect_GetSize(dirty), static_cast<int>(c.held.size())) << name;

            EXPECT_EQ(ZK_DirtyRect_UpdateTexture(dirty, texture, frame.data(), kFramePitch), 0)
                << name << ": " << ZK_GetError();

            ASSERT_EQ(Uploaded().size(), c.uploaded.size()) << name;
            for (size_t i = 0; i < c.uploaded.size(); ++i) {
                const Upload &call = Uploaded()[i];
                const ZK_Rect &want = c.uploaded[i];
                EXPECT_EQ(call.texture, texture);
                EXPECT_TRUE(Same(ZK_Rect_FromSDL(call.rect), want)) << name << ": " << Show(ZK_Rect_FromSDL(call.rect));
                EXPECT_EQ(call.pitch, kFramePitch) << name;
                EXPECT_EQ(call.pixels, &frame[static_cast<size_t>(want.y * (kFramePitch / 4) + want.x)]) << name;
            }
            // The texture: the frame inside the uploaded rectangles, zeros
            // everywhere else.
            EXPECT_EQ(WrongPixels(ReadBack(texture), frame, c.uploaded), 0)
                << name << ": pixels that differ from the frame's uploaded part";
            ZK_DirtyRect_Destroy(dirty);
            SDL_DestroyTexture(texture);
        }
    }
}

TEST_F(SdlTextureGlue, UpdateTextureOfAnEmptyListUploadsNothing)
{
    SDL_Texture *texture = MakeTexture(SDL_TEXTUREACCESS_STREAMING);
    ASSERT_NE(texture, nullptr);
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(4);
    ASSERT_NE(dirty, nullptr);
    const std::vector<Uint32> frame = Frame();
    EXPECT_EQ(ZK_DirtyRect_UpdateTexture(dirty, texture, frame.data(), kFramePitch), 0);
    EXPECT_TRUE(Uploaded().empty());
    const std::vector<Uint32> shown = ReadBack(texture);
    EXPECT_EQ(shown, std::vector<Uint32>(shown.size(), 0U));
    ZK_DirtyRect_Destroy(dirty);
}

TEST_F(SdlTextureGlue, UpdateTextureOfADamagedCountUploadsTheSlotsAlone)
{
    SDL_Texture *texture = MakeTexture(SDL_TEXTUREACCESS_STREAMING);
    ASSERT_NE(texture, nullptr);
    ZK_DirtyRect *dirty = DamagedList();
    ASSERT_NE(dirty, nullptr);
    const std::vector<Uint32> frame = Frame();
    Uploaded().clear();
    EXPECT_EQ(ZK_DirtyRect_UpdateTexture(dirty, texture, frame.data(), kFramePitch), 0) << ZK_GetError();
    EXPECT_EQ(Uploaded().size(), static_cast<size_t>(ZK_DIRTYRECT_MAX));
    dirty->count = 1;
    ZK_DirtyRect_Destroy(dirty);
}

TEST_F(SdlTextureGlue, UpdateTextureRefusesANullArgumentAndAYuvTexture)
{
    SDL_Texture *texture = MakeTexture(SDL_TEXTUREACCESS_STREAMING);
    SDL_Texture *yuv = MakeTexture(SDL_TEXTUREACCESS_STREAMING, SDL_PIXELFORMAT_YV12);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(yuv, nullptr);
    ZK_DirtyRect *dirty = OneBoxList();
    ASSERT_NE(dirty, nullptr);
    const std::vector<Uint32> frame = Frame();
    struct Case {
        const ZK_DirtyRect *self;
        SDL_Texture *texture;
        const void *pixels;
        const char *message;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "Failed 'self != NULL'."},
        {dirty, nullptr, nullptr, "Failed 'texture != NULL'."},
        {dirty, texture, nullptr, "Failed 'pixels != NULL'."},
        {dirty, yuv, frame.data(), "Failed '!SDL_ISPIXELFORMAT_FOURCC(format)'."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZK_DirtyRect_UpdateTexture(c.self, c.texture, c.pixels, kFramePitch), -1) << c.message;
        EXPECT_STREQ(ZK_GetError(), c.message);
    }
    EXPECT_TRUE(Uploaded().empty());
    EXPECT_EQ(ZK_DirtyRect_GetSize(dirty), 1);
}

// SDL refuses a pitch of 0 in SDL_UpdateTexture, and a texture it never
// made when asked for its size: a zeroed block SDL 2 finds no texture mark
// in and SDL 3 has no record of.
TEST_F(SdlTextureGlue, UpdateTextureStoresSdlsMessageWhenSdlRefuses)
{
    SDL_Texture *texture = MakeTexture(SDL_TEXTUREACCESS_STREAMING);
    ASSERT_NE(texture, nullptr);
    alignas(16) static unsigned char not_a_texture[1024];
    ZK_DirtyRect *dirty = OneBoxList();
    ASSERT_NE(dirty, nullptr);
    const std::vector<Uint32> frame = Frame();
    struct Case {
        const char *name;
        SDL_Texture *texture;
        int pitch;
        size_t uploads;
    };
    const Case cases[] = {
        {"a pitch of 0", texture, 0, 1},
        {"an unknown texture", reinterpret_cast<SDL_Texture *>(not_a_texture), kFramePitch, 0},
    };
    for (const Case &c : cases) {
        Uploaded().clear();
        SDL_ClearError();
        EXPECT_EQ(ZK_DirtyRect_UpdateTexture(dirty, c.texture, frame.data(), c.pitch), -1) << c.name;
        EXPECT_EQ(Uploaded().size(), c.uploads) << c.name;
        const std::string sdl_message = SDL_GetError();
        EXPECT_FALSE(sdl_message.empty()) << c.name;
        EXPECT_EQ(ZK_GetError(), "ZK_DirtyRect_UpdateTexture: " + sdl_message) << c.name;
    }
}

} // namespace

// ---- The dirty-cell grid's glue ---------------------------------------------

namespace {

using Grid = std::unique_ptr<ZK_DirtyGrid, void (*)(ZK_DirtyGrid *)>;

// A grid of 8 px cells over w x h holding the cells of rects.
Grid MakeGrid(int w, int h, const std::vector<ZK_Rect> &rects)
{
    Grid grid(ZK_DirtyGrid_Create(w, h, 8), ZK_DirtyGrid_Destroy);
    if (grid != nullptr) {
        EXPECT_EQ(ZK_DirtyGrid_AddRects(grid.get(), rects.data(), static_cast<int>(rects.size())), 0);
    }
    return grid;
}

std::vector<ZK_Rect> GridRects(const ZK_DirtyGrid *grid)
{
    const ZK_Rect *rects = ZK_DirtyGrid_GetRects(grid);
    return std::vector<ZK_Rect>(rects, rects + ZK_DirtyGrid_GetSize(grid));
}

// The window's 8 x 6 cells: one, a few, and a checkerboard of 24, the most
// rectangles a grid of that size makes.
TEST_F(SdlGlue, GridUpdateWindowSurfacePresentsEveryRectangleInOneCall)
{
    FetchSurface();
    std::vector<ZK_Rect> checkerboard;
    for (int y = 0; y < 6; ++y) {
        for (int x = y % 2; x < 8; x += 2) {
            checkerboard.push_back(ZK_Rect{x * 8, y * 8, 1, 1});
        }
    }
    const std::vector<std::vector<ZK_Rect>> cases = {
        {{3, 3, 1, 1}},
        {{0, 0, 20, 20}, {40, 30, 30, 30}, {60, 0, 4, 4}},
        checkerboard,
    };
    for (const std::vector<ZK_Rect> &marks : cases) {
        Grid grid = MakeGrid(kWidth, kHeight, marks);
        ASSERT_NE(grid, nullptr);
        const std::vector<ZK_Rect> rects = GridRects(grid.get());
        Presented().clear();

        EXPECT_EQ(ZK_DirtyGrid_UpdateWindowSurface(grid.get(), window_), 0) << ZK_GetError();

        ASSERT_EQ(Presented().size(), 1U);
        EXPECT_EQ(Presented()[0].window, window_);
        ASSERT_EQ(Presented()[0].rects.size(), rects.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(Same(ZK_Rect_FromSDL(Presented()[0].rects[i]), rects[i])) << "rectangle " << i;
        }
    }
    EXPECT_EQ(Presented().back().rects.size(), checkerboard.size());
}

TEST_F(SdlGlue, GridUpdateWindowSurfaceOfACleanGridCallsNoSdl)
{
    FetchSurface();
    Grid grid = MakeGrid(kWidth, kHeight, {{kWidth, 0, 5, 5}});
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ZK_DirtyGrid_UpdateWindowSurface(grid.get(), window_), 0);
    EXPECT_TRUE(Presented().empty());
}

TEST_F(SdlGlue, GridUpdateWindowSurfaceRefusesANullArgumentOrStoresSdlsMessage)
{
    Grid grid = MakeGrid(kWidth, kHeight, {{1, 2, 3, 4}});
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ZK_DirtyGrid_UpdateWindowSurface(nullptr, window_), -1);
    EXPECT_STREQ(ZK_GetError(), "Failed 'self != NULL'.");
    EXPECT_EQ(ZK_DirtyGrid_UpdateWindowSurface(grid.get(), nullptr), -1);
    EXPECT_STREQ(ZK_GetError(), "Failed 'window != NULL'.");
    EXPECT_TRUE(Presented().empty());

    // SDL refuses to present a surface that was never fetched.
    EXPECT_EQ(ZK_DirtyGrid_UpdateWindowSurface(grid.get(), window_), -1);
    ASSERT_EQ(Presented().size(), 1U);
    const std::string sdl_message = SDL_GetError();
    EXPECT_FALSE(sdl_message.empty());
    EXPECT_EQ(ZK_GetError(), "ZK_DirtyGrid_UpdateWindowSurface: " + sdl_message);
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 1);
}

// A grid larger than the kTexWidth x kTexHeight texture (48 x 40, 6 x 5
// cells): what lies past the texture's edges is cut off, a rectangle wholly
// past them is skipped, and only the frame under the rest reaches it.
TEST_F(SdlTextureGlue, GridUpdateTextureUploadsEachRectangleClippedAndNothingElse)
{
    const std::vector<Uint32> frame = Frame();
    for (const int access : {int(SDL_TEXTUREACCESS_STREAMING), int(SDL_TEXTUREACCESS_STATIC)}) {
        SDL_Texture *texture = MakeTexture(access);
        ASSERT_NE(texture, nullptr);
        // Cells (0, 0), (2..3, 1), (4..5, 3) and (5, 4): below the texture
        // past y = 30 only the last one lies.
        Grid grid = MakeGrid(48, 40, {{0, 0, 1, 1}, {16, 8, 16, 8}, {32, 24, 16, 8}, {47, 39, 1, 1}});
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(GridRects(grid.get()),
                  (std::vector<ZK_Rect>{{0, 0, 8, 8}, {16, 8, 16, 8}, {32, 24, 16, 8}, {40, 32, 8, 8}}));
        const std::vector<ZK_Rect> uploaded = {{0, 0, 8, 8}, {16, 8, 16, 8}, {32, 24, 8, 6}};

        EXPECT_EQ(ZK_DirtyGrid_UpdateTexture(grid.get(), texture, frame.data(), kFramePitch), 0) << ZK_GetError();

        ASSERT_EQ(Uploaded().size(), uploaded.size());
        for (size_t i = 0; i < uploaded.size(); ++i) {
            const Upload &call = Uploaded()[i];
            const ZK_Rect &want = uploaded[i];
            EXPECT_EQ(call.texture, texture);
            EXPECT_TRUE(Same(ZK_Rect_FromSDL(call.rect), want)) << Show(ZK_Rect_FromSDL(call.rect));
            EXPECT_EQ(call.pitch, kFramePitch);
            EXPECT_EQ(call.pixels, &frame[static_cast<size_t>(want.y * (kFramePitch / 4) + want.x)]);
        }
        EXPECT_EQ(WrongPixels(ReadBack(texture), frame, uploaded), 0)
            << "pixels that differ from the frame's uploaded part";
        SDL_DestroyTexture(texture);
    }
}

TEST_F(SdlTextureGlue, GridUpdateTextureOfACleanGridUploadsNothing)
{
    SDL_Texture *texture = MakeTexture(SDL_TEXTUREACCESS_STREAMING);
    ASSERT_NE(texture, nullptr);
    Grid grid = MakeGrid(kTexWidth, kTexHeight, {});
    ASSERT_NE(grid, nullptr);
    const std::vector<Uint32> frame = Frame();
    EXPECT_EQ(ZK_DirtyGrid_UpdateTexture(grid.get(), texture, frame.data(), kFramePitch), 0);
    EXPECT_TRUE(Uploaded().empty());
}

TEST_F(SdlTextureGlue, GridUpdateTextureRefusesBadArgumentsOrStoresSdlsMessage)
{
    SDL_Texture *texture = MakeTexture(SDL_TEXTUREACCESS_STREAMING);
    SDL_Texture *yuv = MakeTexture(SDL_TEXTUREACCESS_STREAMING, SDL_PIXELFORMAT_YV12);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(yuv, nullptr);
    Grid grid = MakeGrid(kTexWidth, kTexHeight, {{1, 2, 3, 4}});
    ASSERT_NE(grid, nullptr);
    const std::vector<Uint32> frame = Frame();
    struct Case {
        const ZK_DirtyGrid *self;
        SDL_Texture *texture;
        const void *pixels;
        const char *message;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "Failed 'self != NULL'."},
        {grid.get(), nullptr, nullptr, "Failed 'texture != NULL'."},
        {grid.get(), texture, nullptr, "Failed 'pixels != NULL'."},
        {grid.get(), yuv, frame.data(), "Failed '!SDL_ISPIXELFORMAT_FOURCC(format)'."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZK_DirtyGrid_UpdateTexture(c.self, c.texture, c.pixels, kFramePitch), -1) << c.message;
        EXPECT_STREQ(ZK_GetError(), c.message);
    }
    EXPECT_TRUE(Uploaded().empty());

    // SDL refuses a pitch of 0, and a texture it never made.
    alignas(16) static unsigned char not_a_texture[1024];
    for (SDL_Texture *refused : {texture, reinterpret_cast<SDL_Texture *>(not_a_texture)}) {
        Uploaded().clear();
        SDL_ClearError();
        EXPECT_EQ(ZK_DirtyGrid_UpdateTexture(grid.get(), refused, frame.data(), refused == texture ? 0 : kFramePitch),
                  -1);
        EXPECT_EQ(Uploaded().size(), refused == texture ? 1U : 0U);
        const std::string sdl_message = SDL_GetError();
        EXPECT_FALSE(sdl_message.empty());
        EXPECT_EQ(ZK_GetError(), "ZK_DirtyGrid_UpdateTexture: " + sdl_message);
    }
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 1);
}

} // namespace

// zk::DirtyRect's glue methods are the C routines of zk_sdl.h: the same
// presentation, the same upload, the same refusal of an empty owner.
TEST_F(SdlTextureGlue, TheCxxListPresentsAndUploadsThroughTheGlue)
{
    FetchSurface();
    zk::DirtyRect dirty(4);
    ASSERT_TRUE(dirty.add({1, 2, 3, 4}));
    EXPECT_TRUE(dirty.update_window_surface(window_)) << ZK_GetError();
    ASSERT_EQ(Presented().size(), 1U);
    ASSERT_EQ(Presented()[0].rects.size(), 1U);
    EXPECT_TRUE(Same(ZK_Rect_FromSDL(Presented()[0].rects[0]), {1, 2, 3, 4}));

    SDL_Texture *texture = MakeTexture(SDL_TEXTUREACCESS_STREAMING);
    ASSERT_NE(texture, nullptr);
    const std::vector<Uint32> frame = Frame();
    EXPECT_TRUE(dirty.update_texture(texture, frame.data(), kFramePitch)) << ZK_GetError();
    ASSERT_EQ(Uploaded().size(), 1U);
    EXPECT_TRUE(Same(ZK_Rect_FromSDL(Uploaded()[0].rect), {1, 2, 3, 4}));

    zk::DirtyRect empty(0);
    EXPECT_FALSE(empty.update_window_surface(window_));
    EXPECT_STREQ(ZK_GetError(), "Failed 'self != NULL'.");
    EXPECT_FALSE(empty.update_texture(texture, frame.data(), kFramePitch));
    EXPECT_STREQ(ZK_GetError(), "Failed 'self != NULL'.");
    SDL_DestroyTexture(texture);
}

// zk::DirtyGrid's glue methods are the grid's C routines: the grid's
// rectangles presented and uploaded, an empty owner refused.
TEST_F(SdlTextureGlue, TheCxxGridPresentsAndUploadsThroughTheGlue)
{
    FetchSurface();
    zk::DirtyGrid grid(64, 48, 8);
    ASSERT_TRUE(grid.add({1, 2, 3, 4}));
    EXPECT_TRUE(grid.update_window_surface(window_)) << ZK_GetError();
    ASSERT_EQ(Presented().size(), 1U);
    ASSERT_EQ(Presented()[0].rects.size(), 1U);
    EXPECT_TRUE(Same(ZK_Rect_FromSDL(Presented()[0].rects[0]), {0, 0, 8, 8}));

    SDL_Texture *texture = MakeTexture(SDL_TEXTUREACCESS_STREAMING);
    ASSERT_NE(texture, nullptr);
    const std::vector<Uint32> frame = Frame();
    EXPECT_TRUE(grid.update_texture(texture, frame.data(), kFramePitch)) << ZK_GetError();
    ASSERT_EQ(Uploaded().size(), 1U);
    EXPECT_TRUE(Same(ZK_Rect_FromSDL(Uploaded()[0].rect), {0, 0, 8, 8}));

    zk::DirtyGrid empty(0, 0, 8);
    EXPECT_FALSE(empty.update_window_surface(window_));
    EXPECT_STREQ(ZK_GetError(), "Failed 'self != NULL'.");
    EXPECT_FALSE(empty.update_texture(texture, frame.data(), kFramePitch));
    EXPECT_STREQ(ZK_GetError(), "Failed 'self != NULL'.");
    SDL_DestroyTexture(texture);
}
