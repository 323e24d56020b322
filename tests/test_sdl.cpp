// The SDL glue of zk_sdl.h on a real window of SDL's offscreen driver.  The
// binary is linked with -Wl,--wrap=SDL_UpdateWindowSurfaceRects, so every
// rectangle the glue presents is recorded before it reaches SDL.
#include "zk_sdl.h"

#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace

extern "C" {
UpdateResult __real_SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int count);
UpdateResult __wrap_SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int count);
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
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A window whose surface has been fetched, as presenting needs.
    void FetchSurface() { ASSERT_NE(SDL_GetWindowSurface(window_), nullptr) << SDL_GetError(); }

    SDL_Window *window_ = nullptr;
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
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(4);
    ASSERT_NE(dirty, nullptr);
    const ZK_Rect box = {1, 2, 3, 4};
    ASSERT_EQ(ZK_DirtyRect_AddRect(dirty, &box), 0);

    EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(dirty, window_), -1);
    ASSERT_EQ(Presented().size(), 1U);
    const std::string sdl_message = SDL_GetError();
    EXPECT_FALSE(sdl_message.empty());
    EXPECT_EQ(ZK_GetError(), "ZK_DirtyRect_UpdateWindowSurface: " + sdl_message);
    EXPECT_EQ(ZK_DirtyRect_GetSize(dirty), 1);
    ZK_DirtyRect_Destroy(dirty);
}

TEST_F(SdlGlue, UpdateWindowSurfaceRefusesANullArgument)
{
    FetchSurface();
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(4);
    ASSERT_NE(dirty, nullptr);
    const ZK_Rect box = {1, 2, 3, 4};
    ASSERT_EQ(ZK_DirtyRect_AddRect(dirty, &box), 0);

    EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(nullptr, window_), -1);
    EXPECT_STREQ(ZK_GetError(), "Failed 'self != NULL'.");
    EXPECT_EQ(ZK_DirtyRect_UpdateWindowSurface(dirty, nullptr), -1);
    EXPECT_STREQ(ZK_GetError(), "Failed 'window != NULL'.");
    EXPECT_TRUE(Presented().empty());
    ZK_DirtyRect_Destroy(dirty);
}

} // namespace
