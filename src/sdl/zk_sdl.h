/*
 * zk_sdl.h - zelkit's rectangles and dirty list on an SDL window surface.
 *
 * This header includes SDL: the SDL the library was built with, SDL 2 or
 * SDL 3 (zk_config.h), so a program that includes it is built against that
 * SDL too.  It offers
 *   - ZK_Rect_ToSDL and ZK_Rect_FromSDL, copies between ZK_Rect and
 *     SDL_Rect, whose four int fields have one layout (checked below, at
 *     compile time);
 *   - ZK_Rect_ClipToWindow, which cuts a rectangle to a window's surface and
 *     answers whether anything is left to add to a dirty list;
 *   - ZK_DirtyRect_UpdateWindowSurface, which presents the rectangles a
 *     dirty list holds with SDL_UpdateWindowSurfaceRects.
 *
 * Every routine is static inline, compiled with the program against the SDL
 * headers it includes: the library's own code calls nothing of SDL but
 * SDL_Quit (from ZK_Quit, in an object of its own), so a program that never
 * includes this header links no more of SDL than that, and one that never
 * calls ZK_Quit links none of it.  Failures are reported as everywhere in zelkit: a message
 * in the last-error buffer (ZK_GetError) and the failure value.  A failure
 * of SDL itself stores "<routine>: <SDL_GetError()>" and leaves SDL's own
 * message in place.
 *
 * A frame, in short:
 *
 *     ZK_Rect box;
 *     if (ZK_Rect_ClipToWindow(&box, &sprite_box, window)) {
 *         ZK_DirtyRect_AddRect(dirty, &box);
 *     }
 *     ...repaint each ZK_Rect_ToSDL(*ZK_DirtyRect_GetRect(dirty, i))...
 *     if (ZK_DirtyRect_UpdateWindowSurface(dirty, window) != 0) {
 *         fprintf(stderr, "%s\n", ZK_GetError());
 *     }
 *
 * Threads: SDL's rules hold.  Call the routines that take a window on the
 * thread that made it (for SDL's video, the main thread); the message of a
 * failure goes to that thread's last error, SDL's and zelkit's alike.
 */
#ifndef ZK_SDL_H
#define ZK_SDL_H

#include "zk_config.h"
#include "zk_core.h"
#include "zk_dirty_rect.h"
#include "zk_rect.h"

#include ZK_SDL_HEADER

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ZK_Rect and SDL_Rect: four 32-bit ints, x, y, w, h, in that order. */
#ifdef __cplusplus
#define ZK_SDL_LAYOUT_CHECK(condition, text) static_assert(condition, text)
#else
#define ZK_SDL_LAYOUT_CHECK(condition, text) _Static_assert(condition, text)
#endif
ZK_SDL_LAYOUT_CHECK(sizeof(int) == sizeof(int32_t), "SDL_Rect's int fields are not 32-bit");
ZK_SDL_LAYOUT_CHECK(sizeof(ZK_Rect) == sizeof(SDL_Rect), "ZK_Rect and SDL_Rect differ in size");
ZK_SDL_LAYOUT_CHECK(offsetof(ZK_Rect, x) == offsetof(SDL_Rect, x) && offsetof(ZK_Rect, y) == offsetof(SDL_Rect, y) &&
                        offsetof(ZK_Rect, w) == offsetof(SDL_Rect, w) && offsetof(ZK_Rect, h) == offsetof(SDL_Rect, h),
                    "ZK_Rect and SDL_Rect lay out their fields differently");
#undef ZK_SDL_LAYOUT_CHECK

/* What differs between SDL 2 and SDL 3 here, in one place: the size of a
 * window's surface, in pixels, and presenting its rectangles.  Both return
 * 0 on success and -1, with SDL's message set, on failure. */
static inline int zk_sdl_window_pixels(SDL_Window *window, int *w, int *h)
{
    *w = 0;
    *h = 0;
#if SDL_MAJOR_VERSION >= 3
    if (!SDL_GetWindowSizeInPixels(window, w, h)) {
        return -1;
    }
#elif SDL_VERSION_ATLEAST(2, 26, 0)
    SDL_GetWindowSizeInPixels(window, w, h);
#else
    SDL_GetWindowSize(window, w, h);
#endif
    /* SDL 2 answers nothing for a bad window, and SDL keeps every window at
     * least one pixel each way. */
    return *w > 0 && *h > 0 ? 0 : -1;
}

static inline int zk_sdl_update_rects(SDL_Window *window, const SDL_Rect *rects, int count)
{
#if SDL_MAJOR_VERSION >= 3
    return SDL_UpdateWindowSurfaceRects(window, rects, count) ? 0 : -1;
#else
    return SDL_UpdateWindowSurfaceRects(window, rects, count) == 0 ? 0 : -1;
#endif
}

/* Returns rect as an SDL_Rect, field by field. */
static inline SDL_Rect ZK_Rect_ToSDL(ZK_Rect rect)
{
    SDL_Rect out;
    out.x = rect.x;
    out.y = rect.y;
    out.w = rect.w;
    out.h = rect.h;
    return out;
}

/* Returns rect as a ZK_Rect, field by field. */
static inline ZK_Rect ZK_Rect_FromSDL(SDL_Rect rect)
{
    ZK_Rect out;
    out.x = rect.x;
    out.y = rect.y;
    out.w = rect.w;
    out.h = rect.h;
    return out;
}

/*
 * Cuts *rect to window's surface, {0, 0, width, height} in pixels, writes
 * the part left into *result and returns 1; returns 0, result set to
 * {0, 0, 0, 0}, when nothing is left (rect empty, w or h of 0 or less, or
 * wholly outside): nothing to add to a dirty list, where an empty rectangle
 * would take a slot.  result may be rect.  Returns 0 as well, result
 * untouched, for a null argument ("Failed 'result != NULL'.", and likewise
 * for rect and window) or when SDL cannot give the window's size
 * ("ZK_Rect_ClipToWindow: " and SDL's message), so on any failure nothing
 * is added.  Edges are computed in 64 bits, as ZK_Rect_Intersect does.
 */
static inline int ZK_Rect_ClipToWindow(ZK_Rect *result, const ZK_Rect *rect, SDL_Window *window)
{
    int w = 0;
    int h = 0;
    if (!result) {
        ZK_SetError("Failed '%s'.", "result != NULL");
        return 0;
    }
    if (!rect) {
        ZK_SetError("Failed '%s'.", "rect != NULL");
        return 0;
    }
    if (!window) {
        ZK_SetError("Failed '%s'.", "window != NULL");
        return 0;
    }
    if (zk_sdl_window_pixels(window, &w, &h) != 0) {
        ZK_SetError("ZK_Rect_ClipToWindow: %s", SDL_GetError());
        return 0;
    }
    {
        const ZK_Rect bounds = {0, 0, w, h};
        /* Cannot fail: every argument is present. */
        ZK_Rect_Intersect(result, rect, &bounds);
    }
    return result->w > 0 && result->h > 0;
}

/*
 * Presents the rectangles self holds, in their order, on window's surface
 * with SDL_UpdateWindowSurfaceRects, from a copy made as SDL_Rects, and
 * returns 0.  An empty list presents nothing and calls no SDL routine.  The
 * rectangles are passed as they are: clip them to the window before they go
 * into the list (ZK_Rect_ClipToWindow).  Returns -1 for a null list
 * ("Failed 'self != NULL'.") or window ("Failed 'window != NULL'."), or
 * when SDL refuses ("ZK_DirtyRect_UpdateWindowSurface: " and SDL's message,
 * such as a surface not yet fetched with SDL_GetWindowSurface).  The list
 * is not changed.
 */
static inline int ZK_DirtyRect_UpdateWindowSurface(const ZK_DirtyRect *self, SDL_Window *window)
{
    SDL_Rect rects[ZK_DIRTYRECT_MAX];
    int count = 0;
    if (!self) {
        ZK_SetError("Failed '%s'.", "self != NULL");
        return -1;
    }
    if (!window) {
        ZK_SetError("Failed '%s'.", "window != NULL");
        return -1;
    }
    /* A list holds at most ZK_DIRTYRECT_MAX; the bound keeps a damaged
     * record from writing past the copy. */
    while (count < ZK_DirtyRect_GetSize(self) && count < ZK_DIRTYRECT_MAX) {
        rects[count] = ZK_Rect_ToSDL(self->rects[count]);
        ++count;
    }
    if (count == 0) {
        return 0;
    }
    if (zk_sdl_update_rects(window, rects, count) != 0) {
        ZK_SetError("ZK_DirtyRect_UpdateWindowSurface: %s", SDL_GetError());
        return -1;
    }
    return 0;
}

#ifdef __cplusplus
}
#endif

#endif /* ZK_SDL_H */
