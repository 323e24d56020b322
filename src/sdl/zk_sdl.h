/*
 * zk_sdl.h - zelkit's rectangles and dirty list on an SDL window surface
 * and on an SDL renderer's texture.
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
 *     dirty list holds with SDL_UpdateWindowSurfaceRects;
 *   - ZK_DirtyRect_UpdateTexture, which uploads only those rectangles of a
 *     frame drawn in memory to an SDL_Texture, for programs that present
 *     through an SDL_Renderer;
 *   - ZK_DirtyGrid_UpdateWindowSurface and ZK_DirtyGrid_UpdateTexture, the
 *     same for the rectangles of a dirty-cell grid (zk_dirty_grid.h).
 *
 * Every routine is static inline, compiled with the program against the SDL
 * headers it includes: the library's own code calls nothing of SDL but
 * SDL_Quit (from ZK_Quit, in an object of its own), so a program that never
 * includes this header links no more of SDL than that, and one that never
 * calls ZK_Quit links none of it.  Failures are reported as everywhere in
 * zelkit: a message in the last-error buffer (ZK_GetError) and the failure
 * value.  A failure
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
 * or, through a renderer, with the frame drawn into frame->pixels:
 *
 *     if (ZK_DirtyRect_UpdateTexture(dirty, texture, frame->pixels, frame->pitch) != 0) { ... }
 *     SDL_RenderCopy(renderer, texture, NULL, NULL);   (SDL_RenderTexture in SDL 3)
 *     SDL_RenderPresent(renderer);
 *
 * Threads: SDL's rules hold.  Call the routines that take a window, a
 * renderer or a texture on the thread that made it (for SDL's video, the
 * main thread); the message of a failure goes to that thread's last error,
 * SDL's and zelkit's alike.
 */
#ifndef ZK_SDL_H
#define ZK_SDL_H

#include "zk_config.h"
#include "zk_core.h"
#include "zk_dirty_grid.h"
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
     * least one pixel each way: both sizes are 0, or both positive. */
    return *w > 0 && *h > 0 ? 0 : -1; /* GCOVR_EXCL_BR_LINE: never one size 0 alone */
}

static inline int zk_sdl_update_rects(SDL_Window *window, const SDL_Rect *rects, int count)
{
#if SDL_MAJOR_VERSION >= 3
    return SDL_UpdateWindowSurfaceRects(window, rects, count) ? 0 : -1;
#else
    return SDL_UpdateWindowSurfaceRects(window, rects, count) == 0 ? 0 : -1;
#endif
}

/* A pixel format as each SDL names it: an enumeration in SDL 3, a Uint32 in
 * SDL 2. */
#if SDL_MAJOR_VERSION >= 3
typedef SDL_PixelFormat zk_sdl_pixel_format;
#else
typedef Uint32 zk_sdl_pixel_format;
#endif

/* The frame's bytes, for the offset of a rectangle in it: a cast C++ would
 * call old-style as a plain C cast. */
#ifdef __cplusplus
#define ZK_SDL_FRAME_BYTES(pixels) static_cast<const Uint8 *>(pixels)
#else
#define ZK_SDL_FRAME_BYTES(pixels) ((const Uint8 *)(pixels))
#endif

/* ZK_Rects read as the SDL_Rects of the same layout. */
#ifdef __cplusplus
#define ZK_SDL_RECTS(rects) reinterpret_cast<const SDL_Rect *>(rects)
#else
#define ZK_SDL_RECTS(rects) ((const SDL_Rect *)(rects))
#endif

/* A texture's size in pixels and its pixel format; 0 on success, -1 with
 * SDL's message set for a texture SDL does not know. */
static inline int zk_sdl_texture_shape(SDL_Texture *texture, int *w, int *h, zk_sdl_pixel_format *format)
{
#if SDL_MAJOR_VERSION >= 3
    float fw = 0.0f;
    float fh = 0.0f;
    /* Validates the texture first: only then are its public fields read. */
    if (!SDL_GetTextureSize(texture, &fw, &fh)) {
        return -1;
    }
    *w = texture->w;
    *h = texture->h;
    *format = texture->format;
    return 0;
#else
    /* Asked for, not needed: NULL is 0 to a strict C++ reader. */
    int access = 0;
    return SDL_QueryTexture(texture, format, &access, w, h) == 0 ? 0 : -1;
#endif
}

static inline int zk_sdl_update_texture(SDL_Texture *texture, const SDL_Rect *rect, const void *pixels, int pitch)
{
#if SDL_MAJOR_VERSION >= 3
    return SDL_UpdateTexture(texture, rect, pixels, pitch) ? 0 : -1;
#else
    return SDL_UpdateTexture(texture, rect, pixels, pitch) == 0 ? 0 : -1;
#endif
}

/* The argument checks that presenting a list or a grid share, in
 * parameter order: 0 when all are present, -1 with the message otherwise. */
static inline int zk_sdl_check_present(const void *self, SDL_Window *window)
{
    if (!self) {
        ZK_SetError("Failed '%s'.", "self != NULL");
        return -1;
    }
    if (!window) {
        ZK_SetError("Failed '%s'.", "window != NULL");
        return -1;
    }
    return 0;
}

/* The same for uploading to a texture. */
static inline int zk_sdl_check_upload(const void *self, SDL_Texture *texture, const void *pixels)
{
    if (!self) {
        ZK_SetError("Failed '%s'.", "self != NULL");
        return -1;
    }
    if (!texture) {
        ZK_SetError("Failed '%s'.", "texture != NULL");
        return -1;
    }
    if (!pixels) {
        ZK_SetError("Failed '%s'.", "pixels != NULL");
        return -1;
    }
    return 0;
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
    /* No overlap leaves {0, 0, 0, 0}: the width alone says which. */
    return result->w > 0;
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
    if (zk_sdl_check_present(self, window) != 0) {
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

/* Uploads the part of the frame under each of rects[0] to rects[count - 1]
 * to texture, each clipped to the texture first and skipped when the clip
 * leaves nothing; count > 0.  On a refusal of SDL's stores "<routine>: "
 * and SDL's message and returns -1, the rectangles before it uploaded. */
static inline int zk_sdl_upload_rects(const char *routine, const ZK_Rect *rects, int count, SDL_Texture *texture,
                                      const void *pixels, int pitch)
{
    int w = 0;
    int h = 0;
    zk_sdl_pixel_format format = SDL_PIXELFORMAT_UNKNOWN;
    if (zk_sdl_texture_shape(texture, &w, &h, &format) != 0) {
        ZK_SetError("%s: %s", routine, SDL_GetError());
        return -1;
    }
    if (SDL_ISPIXELFORMAT_FOURCC(format)) { /* GCOVR_EXCL_BR_LINE: SDL's test of the unknown format, no texture's */
        ZK_SetError("Failed '%s'.", "!SDL_ISPIXELFORMAT_FOURCC(format)");
        return -1;
    }
    {
        const ZK_Rect bounds = {0, 0, w, h};
        const ptrdiff_t bytes_per_pixel = SDL_BYTESPERPIXEL(format); /* GCOVR_EXCL_BR_LINE: FourCC refused above */
        int i;
        for (i = 0; i < count; ++i) {
            ZK_Rect part;
            SDL_Rect area;
            ptrdiff_t row;
            ptrdiff_t column;
            const Uint8 *first;
            /* Cannot fail: every argument is present. */
            ZK_Rect_Intersect(&part, &rects[i], &bounds);
            /* No overlap leaves {0, 0, 0, 0}: the width alone says which. */
            if (part.w == 0) {
                continue;
            }
            area = ZK_Rect_ToSDL(part);
            /* The clip keeps the offset inside the caller's frame; the
             * products are taken in ptrdiff_t, as wide as the frame. */
            row = area.y;
            column = area.x;
            first = ZK_SDL_FRAME_BYTES(pixels) + row * pitch + column * bytes_per_pixel;
            /* On one line: C and C++ compilers place its branches alike. */
            if (zk_sdl_update_texture(texture, &area, first, pitch) != 0) {
                ZK_SetError("%s: %s", routine, SDL_GetError());
                return -1;
            }
        }
    }
    return 0;
}

/*
 * Uploads to texture, with SDL_UpdateTexture, the part of a frame that each
 * rectangle self holds covers, in slot order, each clipped to the texture
 * first, and returns 0; nothing else of the frame is read or sent.  pixels
 * is the frame's top-left pixel: a frame the size of the texture, in the
 * texture's pixel format, pitch bytes from one row to the next.  Streaming
 * and static textures alike.  A rectangle left empty by the clip (or empty
 * already) is skipped; an empty list uploads nothing and calls no SDL
 * routine.  Returns -1 for a null list ("Failed 'self != NULL'."), texture
 * ("Failed 'texture != NULL'.") or pixels ("Failed 'pixels != NULL'."),
 * for a texture in a FourCC (YUV) format, whose planes a rectangle of one
 * pitch cannot describe ("Failed '!SDL_ISPIXELFORMAT_FOURCC(format)'."),
 * and when SDL refuses, such as a pitch of 0 or a texture SDL does not know
 * ("ZK_DirtyRect_UpdateTexture: " and SDL's message): the rectangles before
 * the refused one are uploaded by then.  The list is not changed; the frame
 * stays the caller's.
 */
static inline int ZK_DirtyRect_UpdateTexture(const ZK_DirtyRect *self, SDL_Texture *texture, const void *pixels,
                                             int pitch)
{
    int count = 0;
    if (zk_sdl_check_upload(self, texture, pixels) != 0) {
        return -1;
    }
    /* The slots are read straight from the record, as
     * ZK_DirtyRect_UpdateWindowSurface reads them: ZK_DirtyRect_GetRect
     * hands out writable slots and so takes a non-const list.  The bound
     * keeps a damaged record from reading past the slots. */
    count = ZK_DirtyRect_GetSize(self);
    if (count > ZK_DIRTYRECT_MAX) {
        count = ZK_DIRTYRECT_MAX;
    }
    if (count <= 0) {
        return 0;
    }
    return zk_sdl_upload_rects("ZK_DirtyRect_UpdateTexture", self->rects, count, texture, pixels, pitch);
}

/*
 * Presents the rectangles that cover self's dirty cells
 * (ZK_DirtyGrid_GetRects, worked out first if the grid changed) on
 * window's surface with one call of SDL_UpdateWindowSurfaceRects, and
 * returns 0.  A grid with no dirty cell presents nothing and calls no SDL
 * routine.  The rectangles lie inside the grid's area: make the grid the
 * size of the window's surface in pixels.  Returns -1 for a null grid
 * ("Failed 'self != NULL'.") or window ("Failed 'window != NULL'."), or
 * when SDL refuses ("ZK_DirtyGrid_UpdateWindowSurface: " and SDL's
 * message, such as a surface not yet fetched with SDL_GetWindowSurface).
 * No cell of the grid is changed.
 */
static inline int ZK_DirtyGrid_UpdateWindowSurface(const ZK_DirtyGrid *self, SDL_Window *window)
{
    int count = 0;
    if (zk_sdl_check_present(self, window) != 0) {
        return -1;
    }
    count = ZK_DirtyGrid_GetSize(self);
    if (count <= 0) {
        return 0;
    }
    /* The grid's own rectangles go to SDL as they are, with no copy (a grid
     * may hold thousands): ZK_Rect and SDL_Rect have one layout, checked
     * above, and SDL reads them in its own library. */
    if (zk_sdl_update_rects(window, ZK_SDL_RECTS(ZK_DirtyGrid_GetRects(self)), count) != 0) {
        ZK_SetError("ZK_DirtyGrid_UpdateWindowSurface: %s", SDL_GetError());
        return -1;
    }
    return 0;
}

/*
 * Uploads to texture, with SDL_UpdateTexture, the part of a frame under
 * each rectangle that covers self's dirty cells, in the grid's order, each
 * clipped to the texture first, and returns 0; nothing else of the frame is
 * read or sent.  pixels and pitch as for ZK_DirtyRect_UpdateTexture: the
 * frame's top-left pixel, a frame the size of the texture in its pixel
 * format, pitch bytes from one row to the next.  A grid with no dirty cell
 * uploads nothing and calls no SDL routine.  Returns -1 for a null grid
 * ("Failed 'self != NULL'."), texture ("Failed 'texture != NULL'.") or
 * pixels ("Failed 'pixels != NULL'."), for a texture in a FourCC (YUV)
 * format ("Failed '!SDL_ISPIXELFORMAT_FOURCC(format)'."), and when SDL
 * refuses ("ZK_DirtyGrid_UpdateTexture: " and SDL's message): the
 * rectangles before the refused one are uploaded by then.  No cell of the
 * grid is changed; the frame stays the caller's.
 */
static inline int ZK_DirtyGrid_UpdateTexture(const ZK_DirtyGrid *self, SDL_Texture *texture, const void *pixels,
                                             int pitch)
{
    int count = 0;
    if (zk_sdl_check_upload(self, texture, pixels) != 0) {
        return -1;
    }
    count = ZK_DirtyGrid_GetSize(self);
    if (count <= 0) {
        return 0;
    }
    return zk_sdl_upload_rects("ZK_DirtyGrid_UpdateTexture", ZK_DirtyGrid_GetRects(self), count, texture, pixels,
                               pitch);
}

#undef ZK_SDL_FRAME_BYTES
#undef ZK_SDL_RECTS

#ifdef __cplusplus
}
#endif

#endif /* ZK_SDL_H */
