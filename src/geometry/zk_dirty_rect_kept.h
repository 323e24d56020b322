/*
 * zk_dirty_rect_kept.h - what the dirty list keeps beside its public
 * record, the one form of its overlap test and merge cost on kept edges,
 * and the table of kernels its searches and updates are made of.  Private
 * to the geometry module and its tests: not installed.
 *
 * The list is one malloc block, a Record: the public ZK_DirtyRect first
 * (so the pointer handed out is the block's), then the View.  The scalar
 * kernels are the reference and are defined beside the algorithm in
 * zk_dirty_rect.cpp; zk_dirty_rect_sse2.cpp and zk_dirty_rect_avx2.cpp
 * hold the vector forms, which give the same values.  The table is chosen
 * once, on the first use of the list: the best the processor runs, or the
 * scalar one when the environment has ZELKIT_DISABLE_SIMD=1.
 */
#ifndef ZK_DIRTY_RECT_KEPT_H
#define ZK_DIRTY_RECT_KEPT_H

#include "zk_dirty_rect.h"
#include "zk_rect_ops.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace zk_dirty_rect {

constexpr int32_t kSlots = ZK_DIRTYRECT_MAX + 1;
constexpr int32_t kNone = -1;          // no partner
constexpr int64_t kNoCost = INT64_MAX; // the cost of no partner

/*
 * The view: what the list keeps from one addition to the next, while every
 * held rectangle is small (each field within -2^28 to 2^28, so that edges
 * fit 32 bits and every cost is exact in 64), so that a full list finds its
 * cheapest pair without costing every pair again and scans for overlaps
 * without working out edges.  For each described slot k: its edges and
 * area, and its first cheapest partner among the slots above it
 * (partner[k], cost[k]).  The first cheapest pair of all, in the order i
 * from 0, then j from i + 1, is then the lowest slot whose partner is
 * cheaper than every lower slot's, so a full list costs only the
 * newcomer's pairs.
 *
 * shadow is a copy of the slots the view describes.  An addition that finds
 * it equal to the held slots (and count equal to the list's) uses the
 * view; otherwise (a write into a slot, a clear) it works the view out
 * afresh or drops it.  Every part of the view is derived from the shadow
 * alone, so equal copies mean a view that is right.
 *
 * The partners are brought up to date lazily, when a full list needs them:
 * slots from costed up have not been offered to the rows below them yet,
 * and rows marked in stale (every one from costed up among them) are to be
 * worked out afresh.  Partners are 64 bits wide, like their costs, so that
 * both move in the same vector lanes.
 */
struct View {
    int32_t count;    /* slots described; -1: none */
    int32_t costed;   /* slots below it offered as partners */
    uint64_t stale;   /* rows whose partner is to be found afresh */
    int32_t absorbed; /* merge passes since the last forced merge */
    int32_t left[kSlots];
    int32_t top[kSlots];
    int32_t right[kSlots];
    int32_t bottom[kSlots];
    int64_t area[kSlots];
    int64_t partner[kSlots];
    int64_t cost[kSlots];
    ZK_Rect shadow[kSlots];
};

/* The block a list is: its public record first. */
struct Record {
    ZK_DirtyRect list;
    View view;
};

inline View &ViewOf(ZK_DirtyRect *self)
{
    return reinterpret_cast<Record *>(self)->view;
}

inline const View &ViewOf(const ZK_DirtyRect *self)
{
    return reinterpret_cast<const Record *>(self)->view;
}

inline uint64_t Bit(int32_t k)
{
    return uint64_t{1} << k;
}

/* Every field of rects[0] to rects[last] within -2^28 to 2^28: biased by
 * 2^28 each is below 2^29, and so is the OR of any number of them. */
constexpr uint32_t kSmallBias = uint32_t{1} << 28;

inline bool AllSmall(const ZK_Rect *rects, int32_t last)
{
    uint32_t bits = 0;
    for (int32_t k = 0; k <= last; ++k) {
        bits |= (static_cast<uint32_t>(rects[k].x) + kSmallBias) | (static_cast<uint32_t>(rects[k].y) + kSmallBias) |
                (static_cast<uint32_t>(rects[k].w) + kSmallBias) | (static_cast<uint32_t>(rects[k].h) + kSmallBias);
    }
    return bits < 2 * kSmallBias;
}

inline bool Small(const ZK_Rect &r)
{
    return AllSmall(&r, 0);
}

/* A small rectangle's edges and area; its far edges fit 32 bits, and so do
 * those of a bounding box of small ones. */
struct Edges {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int64_t area;
};

inline Edges EdgesOf(const ZK_Rect &r)
{
    return Edges{r.x, r.y, zk_rect_ops::Narrow(zk_rect_ops::Right(r)), zk_rect_ops::Narrow(zk_rect_ops::Bottom(r)),
                 int64_t{r.w} * r.h};
}

inline Edges EdgesAt(const View &view, int32_t k)
{
    return Edges{view.left[k], view.top[k], view.right[k], view.bottom[k], view.area[k]};
}

/* The merge cost: what merging a with b adds, the bounding box's area less
 * the two areas; exact, as box sides fit 32 bits and the rest 64.  Every
 * kernel computes this form, lane by lane in the vector ones. */
inline int64_t CostOf(const Edges &a, const Edges &b)
{
    const int32_t w = std::max(a.right, b.right) - std::min(a.left, b.left);
    const int32_t h = std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
    return static_cast<int64_t>(w) * h - a.area - b.area;
}

/* The same for kept slot k and e. */
inline int64_t CostAt(const View &view, int32_t k, const Edges &e)
{
    return CostOf(EdgesAt(view, k), e);
}

/* The overlap test on two rectangles as they are, HitAt's test with far
 * edges in 64 bits: the overlap's sides are at most either width or
 * height, so they fit 32 bits and are above 0 exactly when these
 * differences are. */
inline bool Overlaps(const ZK_Rect &a, const ZK_Rect &b)
{
    return std::min(zk_rect_ops::Right(a), zk_rect_ops::Right(b)) > std::max(a.x, b.x) &&
           std::min(zk_rect_ops::Bottom(a), zk_rect_ops::Bottom(b)) > std::max(a.y, b.y);
}

/* The overlap test: kept slot k and box (whose width and height are above
 * 0) overlap when each one's far edges pass the other's near ones and slot
 * k is not empty.  Every kernel computes this form. */
inline bool HitAt(const View &view, int32_t k, const Edges &box)
{
    return view.right[k] > box.left && view.left[k] < box.right && view.bottom[k] > box.top &&
           view.top[k] < box.bottom && view.right[k] > view.left[k] && view.bottom[k] > view.top[k];
}

/* A pair of candidates of a full list, i < j. */
struct Pair {
    int32_t i;
    int32_t j;
};

/* Every field of rects[0] to rects[last] within -2^13 to 2^13: box sides
 * then stay below 1.5 * 2^14 and every cost within 32 bits. */
constexpr uint32_t kTinyBias = uint32_t{1} << 13;

/* The candidates rects[0] to rects[last] of a tiny-pair search as 32-bit
 * edges and areas, with room for a full vector of eight past the last. */
struct TinyEdges {
    int32_t left[kSlots + 8];
    int32_t top[kSlots + 8];
    int32_t right[kSlots + 8];
    int32_t bottom[kSlots + 8];
    int32_t area[kSlots + 8];
};

/* Fills out from rects[0] to rects[last] and returns true when every field
 * is tiny (kTinyBias), so that every cost is exact in 32 bits; returns
 * false, out not filled, otherwise. */
inline bool TinyEdgesOf(const ZK_Rect *rects, int32_t last, TinyEdges &out)
{
    uint32_t bits = 0;
    for (int32_t k = 0; k <= last; ++k) {
        const ZK_Rect &r = rects[k];
        bits |= (static_cast<uint32_t>(r.x) + kTinyBias) | (static_cast<uint32_t>(r.y) + kTinyBias) |
                (static_cast<uint32_t>(r.w) + kTinyBias) | (static_cast<uint32_t>(r.h) + kTinyBias);
    }
    if (bits >= 2 * kTinyBias) {
        return false;
    }
    for (int32_t k = 0; k <= last; ++k) {
        const ZK_Rect &r = rects[k];
        out.left[k] = r.x;
        out.top[k] = r.y;
        out.right[k] = r.x + r.w;
        out.bottom[k] = r.y + r.h;
        out.area[k] = r.w * r.h;
    }
    return true;
}

/* The longest full list whose forced merge the scalar tiny-pair kernel
 * costs pair by pair; a longer one keeps the view.  bench_dirty_rect's
 * suite with ZELKIT_PORTABLE_FALLBACKS (time over the plain list's): at 16
 * the kernel gave 0.75 to 0.91 where the view gave 1.03 to 1.38; at 32 the
 * view 0.47 to 0.71, the kernel 0.50 to 0.79. */
constexpr int32_t kTinyScalarUpTo = 16;

/*
 * The table of operations.  Each entry works on the view alone:
 *   offer         rows 0 to to - 1 take slot m (edges e, above every
 *                 partner they have) where it is strictly cheaper; returns
 *                 the first least of their costs afterwards (to >= 1)
 *   cheapest      the first slot of from to to - 1 (to > from) whose cost
 *                 with e is least
 *   partner_gone  slot gone of the n described leaves: returns the rows
 *                 whose partner it was, and moves partners above it down
 *   merged        after the forced merge of slots i < j of n + 1 candidates
 *                 (slot i grown to e): returns the rows whose partner was
 *                 either; rows below i take slot i where it is cheaper, or
 *                 as cheap and lower; partners above j move down
 *   last_overlap  the highest of slots 0 to count - 1 that box overlaps
 *                 (HitAt), or -1
 *   same_slots    whether a[0..n) and b[0..n) are equal byte for byte
 *   scan_slots    the highest of rects[0] to rects[count - 1] that box
 *                 overlaps (Overlaps), or -1.  Null where the
 *                 table has no such kernel.
 *   cheapest_tiny the first cheapest pair of candidates rects[0] to
 *                 rects[last] (last >= 1), every pair costed, when every
 *                 field is tiny (kTinyBias); {-1, -1} otherwise
 *   tiny_up_to    the longest full list (held slots) whose forced merge
 *                 is costed by cheapest_tiny rather than through the view
 */
struct Kernels {
    const char *name;
    int32_t (*offer)(View &view, int32_t to, const Edges &e, int32_t m);
    int32_t (*cheapest)(const View &view, int32_t from, int32_t to, const Edges &e);
    uint64_t (*partner_gone)(View &view, int32_t gone, int32_t n);
    uint64_t (*merged)(View &view, int32_t i, int32_t j, int32_t n, const Edges &e);
    int32_t (*last_overlap)(const View &view, int32_t count, const Edges &box);
    bool (*same_slots)(const ZK_Rect *a, const ZK_Rect *b, int32_t n);
    int32_t (*scan_slots)(const ZK_Rect *rects, int32_t count, ZK_Rect box);
    Pair (*cheapest_tiny)(const ZK_Rect *rects, int32_t last);
    int32_t tiny_up_to;
};

/* The scalar kernels (zk_dirty_rect.cpp), whole and over part of a row,
 * for the vector tables' tails, short rows and entries they do not
 * vectorise. */
int32_t OfferScalar(View &view, int32_t to, const Edges &e, int32_t m);
uint64_t PartnerGoneScalar(View &view, int32_t gone, int32_t n);
uint64_t MergedScalar(View &view, int32_t i, int32_t j, int32_t n, const Edges &e);
void OfferRange(View &view, int32_t from, int32_t to, const Edges &e, int32_t m);
int32_t FirstLeast(const int64_t *costs, int32_t from, int32_t to);
int32_t CheapestScalar(const View &view, int32_t from, int32_t to, const Edges &e);
uint64_t PartnerGoneRange(View &view, int32_t gone, int32_t from, int32_t n);
uint64_t MergedRange(View &view, int32_t i, int32_t j, int32_t from, int32_t n, const Edges &e);
int32_t LastOverlapScalar(const View &view, int32_t count, const Edges &box);
Pair CheapestSmall(const ZK_Rect *rects, int32_t last);
Pair CheapestTinyScalar(const ZK_Rect *rects, int32_t last);

/* The tables.  The vector ones are null where the build has no such
 * kernels or the processor cannot run them. */
extern const Kernels kScalarKernels;
const Kernels *Sse2Kernels();
const Kernels *Avx2Kernels();

/* The table in use, chosen on the first call (thread-safe; the choice is
 * the same whichever thread makes it). */
const Kernels &ActiveKernels();

/*
 * The check of the kept state, for the tests and the fuzzer: works the view
 * out afresh from its shadow of the slots and compares it with what is kept.
 * Returns null when they agree (or nothing is kept), else what differs.
 */
const char *KeptStateFault(const ZK_DirtyRect *self);

} // namespace zk_dirty_rect

#endif /* ZK_DIRTY_RECT_KEPT_H */
