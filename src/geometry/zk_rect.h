/*
 * zk_rect.h - integer rectangles, their bounding box and their overlap.
 *
 * A ZK_Rect covers x up to, not including, x + w, and likewise y to y + h:
 * rectangles whose edges only meet do not overlap.  Sizes are neither
 * validated nor normalised.  The record is four 32-bit integers and nothing
 * else, so two rectangles are equal exactly when their bytes are.
 *
 * Edges are computed in 64-bit arithmetic and the results cut back to 32
 * bits, so coordinates near the ends of the range give defined (wrapped)
 * results rather than undefined behaviour.
 *
 * Threads: the routines touch only the rectangles passed to them, so any
 * thread may call them, given no other thread writes those rectangles.
 */
#ifndef ZK_RECT_H
#define ZK_RECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZK_Rect {
    int32_t x; /* left edge */
    int32_t y; /* top edge */
    int32_t w; /* width */
    int32_t h; /* height */
} ZK_Rect;

/*
 * Writes the bounding box of r1 and r2 into result and returns 0.  With one
 * input null, result becomes a copy of the other.  An empty input still
 * counts: its corner and far edges take part like any other's, unlike
 * SDL_UnionRect (SDL_GetRectUnion in SDL 3), which ignores an empty
 * rectangle; to get SDL's box, pass null in place of an input whose w or h
 * is 0 or less.  result may be r1 or r2: both are read before result is
 * written.  Returns -1, result untouched, for a null result
 * ("Failed 'result != NULL'.", tested first) or both inputs null
 * ("ZK_Rect_Union: r1, r2が共にNULLです。", "r1 and r2 are both NULL").
 * Nothing is kept: all three records are the caller's.
 */
int ZK_Rect_Union(ZK_Rect *result, const ZK_Rect *r1, const ZK_Rect *r2);

/*
 * Writes the overlap of r1 and r2 into result and returns 0; when they do
 * not overlap (or one input is null) result becomes {0, 0, 0, 0} and the
 * call still succeeds, unlike SDL_IntersectRect (SDL_GetRectIntersection in
 * SDL 3), which returns false.  So a 0 return does not say that they
 * overlap: test result.w > 0 && result.h > 0.  Clipping a rectangle to a
 * window this way, then skipping an empty result, keeps empty rectangles
 * out of a dirty list.  result may be r1 or r2.  Returns -1, result
 * untouched, for a null result ("Failed 'result != NULL'.") or both inputs
 * null ("ZK_Rect_Intersect: r1, r2が共にNULLです。", "r1 and r2 are both
 * NULL").  Nothing is kept: all three records are the caller's.
 */
int ZK_Rect_Intersect(ZK_Rect *result, const ZK_Rect *r1, const ZK_Rect *r2);

/*
 * Pushes rect's edges out to the grid of cell_size pixels whose lines lie
 * at the multiples of cell_size (counted from 0, not from bounds), clips
 * the result to bounds, writes it into result and returns 0.  Left and top
 * go down to a multiple, right and bottom (x + w, y + h) up to one, so the
 * result covers rect's part inside bounds, and its edges are on the grid
 * except where bounds cut it.  A rectangle whose w or h is 0 or less, or
 * nothing of which is left inside bounds, gives {0, 0, 0, 0} and still
 * returns 0, as ZK_Rect_Intersect does: test result.w > 0 before using it.
 *
 * What it is for: SDL 2.26's surface blit copies a row with streaming
 * stores and then its tail with ordinary ones; when the tail lands in a
 * cache line the streaming stores half wrote, that row costs many times
 * what it should.  A dirty list's rectangles, with edges anywhere, meet
 * that often.  At 4 bytes a pixel, with rows that start on a 64-byte line,
 * a cell of 16 pixels or more puts every left and right edge on a line, and
 * the slow path is never taken.  So snap each
 * held rectangle, with the window's bounds, before repainting and
 * presenting it.  Snapped rectangles may overlap where the list's only
 * touched: the overlap is repainted twice, which costs little and changes
 * no pixel.
 *
 * cell_size is a power of two from 8 to 256, the cell sizes of a
 * ZK_DirtyGrid.  Every edge is worked out in 64 bits, so coordinates
 * anywhere in the 32-bit range snap without overflow; a far edge past
 * INT32_MAX is clipped by bounds like any other.  result may be rect or
 * bounds.  Returns -1, result untouched, for a null rect ("Failed 'rect !=
 * NULL'."), another cell_size ("Failed 'cell_size >= 8 && cell_size <= 256
 * && (cell_size & (cell_size - 1)) == 0'."), a null bounds ("Failed
 * 'bounds != NULL'.") or a null result ("Failed 'result != NULL'."),
 * tested in that order.  Nothing is kept: the records are the caller's.
 */
int ZK_Rect_Snap(const ZK_Rect *rect, int cell_size, const ZK_Rect *bounds, ZK_Rect *result);

#ifdef __cplusplus
}
#endif

#endif /* ZK_RECT_H */
