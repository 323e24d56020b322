/*
 * zk_dirty_rect.h - a bounded list of dirty rectangles.
 *
 * Each rectangle added is folded in so that the list never holds more than
 * its maximum (1 to 32, fixed at creation):
 *   - one that overlaps a held rectangle is merged with it into their
 *     bounding box, which moves to the end of the list and is merged again
 *     with whatever it now overlaps;
 *   - one that overlaps nothing is appended while there is room;
 *   - when the list is full, the pair among the held rectangles and the
 *     newcomer whose bounding box adds the least area is merged (the first
 *     pair examined wins ties).
 * Held rectangles need not stay disjoint: the forced merge does not look
 * again at what its box overlaps.
 *
 * An empty rectangle (w or h of 0 or less) is held like any other: it takes
 * a slot, and in a full list it can force two real rectangles to merge or
 * be merged into a box stretched to its corner.  Clip what is added to the
 * window and skip empty results: ZK_DirtyRect_AddRectClipped does both
 * with bounds the caller holds, ZK_Rect_ClipToWindow (zk_sdl.h) asks SDL
 * for an SDL window's size.
 *
 * The list is one fixed-size record: after creation it allocates nothing.
 * Rectangles are copied in; the caller keeps its own.
 *
 * Threads: a list may be used from any thread, by one thread at a time;
 * nothing here is locked.
 *
 * A full list of 4 or more costs every pair in 32 bits while every field is
 * within -8192 to 8192: with AVX2 where the processor has it, eight pairs
 * at a time, else in loops the compiler vectorises, up to 16 held.  A list
 * made with a maximum of 16 or more that cannot do so keeps, from its first
 * forced merge on, what it needs to cost only the newcomer's pairs.  A
 * write into a slot (through ZK_DirtyRect_GetRect or the rects field) is
 * seen by the next addition and changes no result.  The vector forms are
 * chosen on the first addition; ZELKIT_DISABLE_SIMD=1 in the environment
 * then forces the scalar forms (the results are the same).
 */
#ifndef ZK_DIRTY_RECT_H
#define ZK_DIRTY_RECT_H

#include "zk_rect.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest maximum a list can be made with. */
#define ZK_DIRTYRECT_MAX 32

typedef struct ZK_DirtyRect {
    /* Slots 0 to count - 1 hold the list; slot count is scratch space for a
     * newcomer while a full list chooses what to merge.  Slots at or above
     * count keep whatever they last held; a new list's slots are all
     * {0, 0, 0, 0}. */
    ZK_Rect rects[ZK_DIRTYRECT_MAX + 1];
    int32_t max_count; /* 1 to ZK_DIRTYRECT_MAX */
    int32_t count;     /* 0 to max_count */
    /* The list's own state follows in the same block, out of sight: copy
     * a list only through its routines. */
} ZK_DirtyRect;

/*
 * Makes an empty list holding at most max_count rectangles, every slot
 * {0, 0, 0, 0}.  Returns null for
 * a max_count outside 1 to 32 ("Failed 'max_count > 0 && max_count <= 32'.")
 * or when the record cannot be had (the out-of-memory message).  The caller
 * owns the list and frees it with ZK_DirtyRect_Destroy.
 */
ZK_DirtyRect *ZK_DirtyRect_Create(int max_count);

/* Frees the list; pointers from ZK_DirtyRect_GetRect die with it.  Null is
 * ignored. */
void ZK_DirtyRect_Destroy(ZK_DirtyRect *self);

/* Empties the list, keeping its maximum; slot contents stay.  Null is
 * ignored. */
void ZK_DirtyRect_Clear(ZK_DirtyRect *self);

/* Returns the number of rectangles held; 0, with no message, for null. */
int ZK_DirtyRect_GetSize(const ZK_DirtyRect *self);

/*
 * Returns the address of slot index, for 0 <= index < max_count, or null
 * otherwise and for a null list, storing no message: it answers "no such
 * slot" rather than failing.  The bound is the
 * maximum, not the size: slots at or above the size hold stale contents.
 * The slot belongs to the list and changes with later additions.
 */
ZK_Rect *ZK_DirtyRect_GetRect(ZK_DirtyRect *self, int index);

/*
 * Folds a copy of *rect into the list (see above) and returns 0; rect may
 * point at one of the list's own slots.  An empty rectangle (w or h of 0 or
 * less) overlaps nothing: it is appended while there is room, taking a
 * slot, and otherwise takes part in the full list's merge, where it can
 * force real rectangles to merge.  Skip empty rectangles before adding.
 * Returns
 * -1, the list unchanged, for a null list ("Failed 'self != NULL'.") or a
 * null rect ("ZK_DirtyRect_AddRect: 矩形がNULLです。", "the rectangle is
 * NULL").  Allocates nothing; the caller keeps its rectangle.
 */
int ZK_DirtyRect_AddRect(ZK_DirtyRect *self, const ZK_Rect *rect);

/*
 * Adds rects[0] to rects[count - 1] in order and returns 0: the list ends
 * exactly as count calls of ZK_DirtyRect_AddRect would leave it, each
 * rectangle read when its turn comes, so rects may point into the list's own
 * slots.  A count of 0 adds nothing and returns 0, with rects null or not.
 * Returns -1, the list unchanged, for a null list ("Failed 'self !=
 * NULL'."), a null rects with a count other than 0 ("Failed 'rects != NULL
 * || count == 0'.") or a negative count ("Failed 'count >= 0'."), tested in
 * that order.  Allocates nothing; the caller keeps its rectangles.
 */
int ZK_DirtyRect_AddRects(ZK_DirtyRect *self, const ZK_Rect *rects, int count);

/*
 * Adds the overlap of *rect and *bounds (ZK_Rect_Intersect's) and returns
 * 0; when that is empty (they do not overlap, or either has a width or a
 * height of 0 or less) it adds nothing and returns 0 as well.  A clip to a
 * window whose size the caller already holds, with no call to SDL: pass
 * {0, 0, width, height}.  rect or bounds may point into the list's own
 * slots.  Returns -1, the list unchanged, for a null list ("Failed 'self !=
 * NULL'."), rect ("Failed 'rect != NULL'.") or bounds ("Failed 'bounds !=
 * NULL'."), tested in that order.  Allocates nothing.
 */
int ZK_DirtyRect_AddRectClipped(ZK_DirtyRect *self, const ZK_Rect *rect, const ZK_Rect *bounds);

#ifdef __cplusplus
}
#endif

#endif /* ZK_DIRTY_RECT_H */
