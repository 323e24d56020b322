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

#ifdef __cplusplus
}
#endif

#endif /* ZK_RECT_H */
