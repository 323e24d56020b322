#include "zk_dirty_rect.h"

#include "zk_private.h"
#include "zk_rect_ops.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && \
    !defined(ZK_NO_COMPILER_EXTENSIONS)
#define ZK_DIRTY_RECT_AVX2 1
#include <immintrin.h>
#endif
#if defined(__SSE2__) && !defined(ZK_NO_COMPILER_EXTENSIONS)
#define ZK_DIRTY_RECT_SSE2 1
#include <emmintrin.h>
#endif

static_assert(sizeof(((ZK_DirtyRect *)nullptr)->rects) == 33 * sizeof(ZK_Rect),
              "up to 32 held rectangles plus the scratch slot of a full list");
static_assert(ZK_DIRTYRECT_MAX == 32, "the creation check below spells the bound out");
static_assert(ZK_DIRTYRECT_MAX < 64, "slot sets fit 64-bit masks");

namespace {

using zk_rect_ops::BoundingBox;

inline int64_t Area(const ZK_Rect &r)
{
    return int64_t{r.w} * r.h;
}

inline bool Overlaps(const ZK_Rect &a, const ZK_Rect &b)
{
    const ZK_Rect overlap = zk_rect_ops::Overlap(a, b);
    return overlap.w > 0 && overlap.h > 0;
}

inline void RemoveSlot(ZK_DirtyRect *self, int32_t index, int32_t last)
{
    // Slots index + 1 to last move down by one, in order.
    if (index < last) {
        std::memmove(&self->rects[index], &self->rects[index + 1], static_cast<size_t>(last - index) * sizeof(ZK_Rect));
    }
}

// The pair search of a full list: the cost of merging two candidates is
// the area of their bounding box minus the areas of the two, and the
// cheapest pair wins, the first examined on ties: i from 0, j from i + 1 up
// to the scratch slot.  Each candidate's edges and area are worked out once,
// not once per pair.
struct Pair {
    int32_t i;
    int32_t j;
};

// The common case: every coordinate and size of the candidates within
// -2^28 to 2^28.  Far edges then fit 32 bits, box sides stay below 2^30
// (so the box needs no wrapping) and every cost lies well inside 64 bits:
// the costs are the exact ones, in plain registers.
constexpr uint32_t kSmallBias = uint32_t{1} << 28;

inline bool AllSmall(const ZK_Rect *rects, int32_t last)
{
    // Biased by 2^28, a value in range is below 2^29, and so is the OR of
    // any number of such values; one out of range sets a higher bit.
    uint32_t bits = 0;
    for (int32_t k = 0; k <= last; ++k) {
        bits |= (static_cast<uint32_t>(rects[k].x) + kSmallBias) | (static_cast<uint32_t>(rects[k].y) + kSmallBias) |
                (static_cast<uint32_t>(rects[k].w) + kSmallBias) | (static_cast<uint32_t>(rects[k].h) + kSmallBias);
    }
    return bits < 2 * kSmallBias;
}

Pair CheapestSmall(const ZK_Rect *rects, int32_t last)
{
    int32_t left[ZK_DIRTYRECT_MAX + 1];
    int32_t top[ZK_DIRTYRECT_MAX + 1];
    int32_t right[ZK_DIRTYRECT_MAX + 1];
    int32_t bottom[ZK_DIRTYRECT_MAX + 1];
    int64_t area[ZK_DIRTYRECT_MAX + 1];
    for (int32_t k = 0; k <= last; ++k) {
        left[k] = rects[k].x;
        top[k] = rects[k].y;
        right[k] = rects[k].x + rects[k].w;
        bottom[k] = rects[k].y + rects[k].h;
        area[k] = Area(rects[k]);
    }
    auto cost = [&](int32_t i, int32_t j) {
        const int64_t w = std::max(right[i], right[j]) - std::min(left[i], left[j]);
        const int64_t h = std::max(bottom[i], bottom[j]) - std::min(top[i], top[j]);
        return w * h - area[i] - area[j];
    };
    Pair best{0, 1};
    int64_t best_cost = cost(0, 1);
    for (int32_t i = 0; i < last; ++i) {
        // (0, 1) is already the best so far; it cannot beat itself.
        for (int32_t j = i == 0 ? 2 : i + 1; j <= last; ++j) {
            const int64_t c = cost(i, j);
            if (c < best_cost) {
                best_cost = c;
                best = Pair{i, j};
            }
        }
    }
    return best;
}

// Anything else, exactly: an area is w * h of two 32-bit values, so it fits
// 64 bits, but the sum of three does not always; the cost is kept in 128
// bits, as a native type where the compiler has one, else as a
// two's-complement pair (the high word stays within -2..1).
#if defined(__SIZEOF_INT128__) && !defined(ZK_NO_COMPILER_EXTENSIONS)
__extension__ typedef __int128 Cost;
inline Cost Wide(int64_t v)
{
    return v;
}
inline Cost Minus(Cost a, Cost b)
{
    return a - b;
}
inline bool Less(Cost a, Cost b)
{
    return a < b;
}
#else
struct Cost {
    int64_t hi;
    uint64_t lo;
};

inline Cost Wide(int64_t v)
{
    return Cost{v < 0 ? -1 : 0, static_cast<uint64_t>(v)};
}

inline Cost Minus(Cost a, Cost b)
{
    const uint64_t borrow = a.lo < b.lo ? 1 : 0;
    return Cost{a.hi - b.hi - static_cast<int64_t>(borrow), a.lo - b.lo};
}

inline bool Less(Cost a, Cost b)
{
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}
#endif

// Bounding box area minus the areas of the two rectangles it replaces.
inline Cost MergeCost(const ZK_Rect &a, const ZK_Rect &b)
{
    return Minus(Minus(Wide(Area(BoundingBox(a, b))), Wide(Area(a))), Wide(Area(b)));
}

Pair CheapestExact(const ZK_Rect *rects, int32_t last)
{
    Pair best{0, 1};
    Cost best_cost = MergeCost(rects[0], rects[1]);
    for (int32_t i = 0; i < last; ++i) {
        for (int32_t j = i == 0 ? 2 : i + 1; j <= last; ++j) {
            const Cost c = MergeCost(rects[i], rects[j]);
            if (Less(c, best_cost)) {
                best_cost = c;
                best = Pair{i, j};
            }
        }
    }
    return best;
}

// ---- The kept pairs -------------------------------------------------------
//
// While every held rectangle is small (AllSmall), edges fit 32 bits and
// every cost is exact in 64, and the list keeps, for each held slot k, its
// edges (for the overlap scan) and the first cheapest pair (k, l) with l
// above k: pairs.partner[k] holds l (-1 for the last slot) and its cost.
// The first cheapest pair of all, in the order i from 0, then j from i + 1,
// is then the lowest slot whose own first cheapest pair is cheaper than
// every lower slot's, so a full list costs only the newcomer's pairs.
//
// The partners are brought up to date lazily, when a full list needs them:
// slots from pairs.costed up have not yet been offered to the rows below
// them as partners, and rows marked in pairs.stale (every slot from costed
// up among them) are to be worked out afresh.  So a rectangle that the merge
// pass absorbs before the list is next full is never costed.  A rectangle
// that is not small, or kept pairs that no longer describe the slots, and
// the list scans and costs every pair exactly, as without them.

constexpr int32_t kNone = -1;

// Below this maximum the bookkeeping costs more than the exhaustive search
// it saves (measured with the dirty-list benchmarks: at a maximum of 8 the
// kept pairs were no faster on forced merges and slower on sprites), so
// such a list keeps nothing and searches every pair.
constexpr int32_t kKeptFrom = 12;

inline bool Small(const ZK_Rect &r)
{
    return AllSmall(&r, 0);
}

inline uint64_t Bit(int32_t k)
{
    return uint64_t{1} << k;
}

// The index of the lowest set bit of a non-zero set.
inline int32_t LowestBit(uint64_t set)
{
#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZK_NO_COMPILER_EXTENSIONS)
    return __builtin_ctzll(set);
#else
    int32_t k = 0;
    while ((set & 1) == 0) {
        set >>= 1;
        ++k;
    }
    return k;
#endif
}

// A small rectangle's edges and area; its far edges fit 32 bits, and so do
// those of a bounding box of small ones.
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
                 Area(r)};
}

inline Edges EdgesAt(const ZK_DirtyRectPairs &pairs, int32_t k)
{
    return Edges{pairs.left[k], pairs.top[k], pairs.right[k], pairs.bottom[k], pairs.area[k]};
}

inline void SetEdges(ZK_DirtyRectPairs &pairs, int32_t k, const Edges &e)
{
    pairs.left[k] = e.left;
    pairs.top[k] = e.top;
    pairs.right[k] = e.right;
    pairs.bottom[k] = e.bottom;
    pairs.area[k] = e.area;
}

// What merging slot k with e adds, exactly: box sides fit 32 bits, the rest
// 64.
inline int64_t CostAt(const ZK_DirtyRectPairs &pairs, int32_t k, const Edges &e)
{
    const int32_t w = std::max(pairs.right[k], e.right) - std::min(pairs.left[k], e.left);
    const int32_t h = std::max(pairs.bottom[k], e.bottom) - std::min(pairs.top[k], e.top);
    return int64_t{w} * h - pairs.area[k] - e.area;
}

// out[k] = CostAt(k, e) for k from `from` to to - 1: the cost rows that
// every search and update is made of.
void CostRowPlain(const ZK_DirtyRectPairs &pairs, int32_t from, int32_t to, const Edges &e, int64_t *out)
{
    for (int32_t k = from; k < to; ++k) {
        out[k] = CostAt(pairs, k, e);
    }
}

#ifdef ZK_DIRTY_RECT_AVX2
// Four slots at a time with AVX2, for processors that have it: the sides in
// 32-bit lanes, their products in 64-bit ones (the signed 32 x 32 multiply),
// the same exact values as the plain row.
__attribute__((target("avx2"))) void CostRowAvx2(const ZK_DirtyRectPairs &pairs, int32_t from, int32_t to,
                                                 const Edges &e, int64_t *out)
{
    const __m128i left = _mm_set1_epi32(e.left);
    const __m128i top = _mm_set1_epi32(e.top);
    const __m128i right = _mm_set1_epi32(e.right);
    const __m128i bottom = _mm_set1_epi32(e.bottom);
    const __m256i area = _mm256_set1_epi64x(e.area);
    int32_t k = from;
    for (; k + 4 <= to; k += 4) {
        const auto load = [k](const int32_t *a) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k)); };
        const __m128i w = _mm_sub_epi32(_mm_max_epi32(load(pairs.right), right), _mm_min_epi32(load(pairs.left), left));
        const __m128i h = _mm_sub_epi32(_mm_max_epi32(load(pairs.bottom), bottom), _mm_min_epi32(load(pairs.top), top));
        const __m256i box = _mm256_mul_epi32(_mm256_cvtepi32_epi64(w), _mm256_cvtepi32_epi64(h));
        const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pairs.area + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), _mm256_sub_epi64(_mm256_sub_epi64(box, own), area));
    }
    for (; k < to; ++k) {
        out[k] = CostAt(pairs, k, e);
    }
}

// Asked once, while the library's statics are set up; that runs among the
// constructors, so the processor's features are read in first.
bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

const bool kHasAvx2 = HasAvx2();

inline void CostRow(const ZK_DirtyRectPairs &pairs, int32_t from, int32_t to, const Edges &e, int64_t *out)
{
    // A short row is not worth the vector set-up.
    if (kHasAvx2 && to - from >= 8) {
        CostRowAvx2(pairs, from, to, e, out);
    } else {
        CostRowPlain(pairs, from, to, e, out);
    }
}
#else
inline void CostRow(const ZK_DirtyRectPairs &pairs, int32_t from, int32_t to, const Edges &e, int64_t *out)
{
    CostRowPlain(pairs, from, to, e, out);
}
#endif

// The highest of slots 0 to count - 1 that box overlaps, or -1.  Both must
// have a width and a height above 0; then the intersection is not empty
// exactly when each one's far edges pass the other's near ones.
int32_t LastOverlap(const ZK_DirtyRectPairs &pairs, int32_t count, const ZK_Rect &rect)
{
    if (rect.w <= 0 || rect.h <= 0) {
        return -1;
    }
    const Edges box = EdgesOf(rect);
    const auto hit = [&pairs, &box](int32_t s) {
        return (pairs.right[s] > box.left) & (pairs.left[s] < box.right) & (pairs.bottom[s] > box.top) &
               (pairs.top[s] < box.bottom) & (pairs.right[s] > pairs.left[s]) & (pairs.bottom[s] > pairs.top[s]);
    };
    int32_t k = count - 1;
#ifdef ZK_DIRTY_RECT_SSE2
    // Four slots a compare, from the top down; the same tests as hit.
    const __m128i left = _mm_set1_epi32(box.left);
    const __m128i top = _mm_set1_epi32(box.top);
    const __m128i right = _mm_set1_epi32(box.right);
    const __m128i bottom = _mm_set1_epi32(box.bottom);
    for (; k >= 3; k -= 4) {
        const auto load = [k](const int32_t *a) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k - 3));
        };
        const __m128i l = load(pairs.left);
        const __m128i t = load(pairs.top);
        const __m128i r = load(pairs.right);
        const __m128i b = load(pairs.bottom);
        const __m128i across =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(r, left), _mm_cmpgt_epi32(right, l)), _mm_cmpgt_epi32(r, l));
        const __m128i down =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(b, top), _mm_cmpgt_epi32(bottom, t)), _mm_cmpgt_epi32(b, t));
        const int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(across, down)));
        if (hits != 0) {
            return k - 3 + (hits >= 8 ? 3 : hits >= 4 ? 2 : hits >= 2 ? 1 : 0);
        }
    }
#endif
    for (; k >= 0; --k) {
        if (hit(k)) {
            return k;
        }
    }
    return -1;
}

// Works out slot k's cheapest partner among slots k + 1 to n - 1 afresh.
void Row(ZK_DirtyRectPairs &pairs, int32_t k, int32_t n)
{
    int32_t partner = kNone;
    int64_t best = 0;
    if (k + 1 < n) {
        int64_t costs[ZK_DIRTYRECT_MAX + 1];
        CostRow(pairs, k + 1, n, EdgesAt(pairs, k), costs);
        partner = k + 1;
        best = costs[k + 1];
        for (int32_t l = k + 2; l < n; ++l) {
            partner = costs[l] < best ? l : partner;
            best = costs[l] < best ? costs[l] : best;
        }
    }
    pairs.partner[k].slot = partner;
    pairs.partner[k].cost = best;
}

// Brings every row of the n held slots up to date: the slots not yet
// offered are offered, in slot order, to the rows that are kept (each is
// the last its row has seen, so it takes over only when strictly cheaper),
// and the stale rows are worked out afresh.
void Catch(ZK_DirtyRectPairs &pairs, int32_t n)
{
    const uint64_t stale = pairs.stale;
    const int32_t costed = pairs.costed;
    for (int32_t m = costed; m < n; ++m) {
        int64_t costs[ZK_DIRTYRECT_MAX + 1];
        CostRow(pairs, 0, costed, EdgesAt(pairs, m), costs);
        for (int32_t k = 0; k < costed; ++k) {
            const bool take =
                (stale & Bit(k)) == 0 && (pairs.partner[k].slot == kNone || costs[k] < pairs.partner[k].cost);
            pairs.partner[k].slot = take ? m : pairs.partner[k].slot;
            pairs.partner[k].cost = take ? costs[k] : pairs.partner[k].cost;
        }
    }
    for (uint64_t rows = stale; rows != 0; rows &= rows - 1) {
        Row(pairs, LowestBit(rows), n);
    }
    pairs.costed = n;
    pairs.stale = 0;
}

// Entry gone of a kept array of n entries leaves and those above move down
// one place.
template <class T> inline void ShiftDown(T (&a)[ZK_DIRTYRECT_MAX + 1], int32_t gone, int32_t n)
{
    std::memmove(&a[gone], &a[gone + 1], static_cast<size_t>(n - gone - 1) * sizeof a[0]);
}

// Slot gone has left the slots (they have moved down already): the kept
// edges of the n - 1 slots from gone up are worked out again from them,
// which costs less than moving every array.
void RemoveEdges(ZK_DirtyRectPairs &pairs, const ZK_Rect *rects, int32_t gone, int32_t n)
{
    for (int32_t k = gone; k < n - 1; ++k) {
        SetEdges(pairs, k, EdgesOf(rects[k]));
    }
}

// Removes entry gone of the n described, after the slots: the entries
// above move down one place, partners above it with them, and a row whose
// partner it was goes stale.
void Removed(ZK_DirtyRectPairs &pairs, const ZK_Rect *rects, int32_t gone, int32_t n)
{
    uint64_t stale = pairs.stale;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t p = pairs.partner[k].slot;
        stale |= p == gone ? Bit(k) : 0;
        pairs.partner[k].slot = p > gone ? p - 1 : p;
    }
    RemoveEdges(pairs, rects, gone, n);
    ShiftDown(pairs.partner, gone, n);
    const uint64_t below = Bit(gone) - 1;
    pairs.stale = (stale & below) | ((stale >> 1) & ~below);
    if (gone < pairs.costed) {
        --pairs.costed;
    }
}

// Slot k has just been filled with r: its edges are kept and its row is to
// be worked out, with no partner meanwhile.
void Arrived(ZK_DirtyRectPairs &pairs, int32_t k, const ZK_Rect &r)
{
    SetEdges(pairs, k, EdgesOf(r));
    pairs.partner[k].slot = kNone;
    pairs.partner[k].cost = 0;
    pairs.stale |= Bit(k);
}

// Whether the kept pairs may be used for this addition: they describe the
// slots as they stand, or the list is full, every held rectangle is small,
// and they have just been set up afresh (every row stale, nothing
// offered).  A write through ZK_DirtyRect_GetRect shows as a difference
// from the copy.
bool Prepare(ZK_DirtyRect *self)
{
    ZK_DirtyRectPairs &pairs = self->pairs;
    const int32_t n = self->count;
    if (self->max_count < kKeptFrom) {
        return false;
    }
    if (pairs.count == n && std::memcmp(pairs.shadow, self->rects, static_cast<size_t>(n) * sizeof(ZK_Rect)) == 0) {
        return true;
    }
    // Set up only once the list is full: a list that never fills keeps
    // nothing and pays nothing for it.
    if (n < self->max_count || !AllSmall(self->rects, n - 1)) {
        pairs.count = -1;
        return false;
    }
    pairs.stale = 0;
    for (int32_t k = 0; k < n; ++k) {
        Arrived(pairs, k, self->rects[k]);
    }
    pairs.costed = 0;
    return true;
}

// Records what the kept pairs now describe.
void Finish(ZK_DirtyRect *self, bool kept)
{
    ZK_DirtyRectPairs &pairs = self->pairs;
    if (!kept) {
        pairs.count = -1;
        return;
    }
    pairs.count = self->count;
    std::memcpy(pairs.shadow, self->rects, static_cast<size_t>(self->count) * sizeof(ZK_Rect));
}

// ---- The three ways of adding ---------------------------------------------

// The highest held slot that box overlaps, or -1, from the kept edges when
// they may be used.
int32_t FindOverlap(const ZK_DirtyRect *self, int32_t count, const ZK_Rect &box, bool kept)
{
    if (kept) {
        return LastOverlap(self->pairs, count, box);
    }
    int32_t i = count - 1;
    while (i >= 0 && !Overlaps(self->rects[i], box)) {
        --i;
    }
    return i;
}

// Folds rect into whatever held rectangles it overlaps.  The slot found is
// always the overlapping one with the highest index; it leaves the list, and
// the box of the two goes round again until it overlaps nothing, then takes
// the last slot.  This is the recursive merge unrolled: each round removes
// one slot, and only the outermost box is ever stored.  Returns whether rect
// was absorbed.
bool MergePass(ZK_DirtyRect *self, const ZK_Rect &rect, bool &kept)
{
    ZK_Rect box = rect;
    int32_t count = self->count;
    const int32_t held = count;
    for (;;) {
        const int32_t i = FindOverlap(self, count, box, kept);
        if (i < 0) {
            break;
        }
        box = BoundingBox(self->rects[i], box);
        RemoveSlot(self, i, count - 1);
        if (kept) {
            Removed(self->pairs, self->rects, i, count);
        }
        --count;
    }
    if (count == held) {
        return false;
    }
    self->rects[count] = box;
    self->count = count + 1;
    kept = kept && Small(box);
    if (kept) {
        Arrived(self->pairs, count, box);
    }
    return true;
}

void Append(ZK_DirtyRect *self, const ZK_Rect &rect, bool kept)
{
    const int32_t at = self->count;
    self->rects[at] = rect;
    self->count = at + 1;
    if (kept) {
        Arrived(self->pairs, at, rect);
    }
}

// A full list merges the cheapest pair among its rectangles and the newcomer,
// placed in the scratch slot.
void ForcedMerge(ZK_DirtyRect *self, const ZK_Rect &rect, bool &kept)
{
    const int32_t n = self->count;
    ZK_Rect *rects = self->rects;
    rects[n] = rect;
    if (!kept) {
        const Pair best = AllSmall(rects, n) ? CheapestSmall(rects, n) : CheapestExact(rects, n);
        rects[best.i] = BoundingBox(rects[best.i], rects[best.j]);
        RemoveSlot(self, best.j, n);
        return;
    }
    ZK_DirtyRectPairs &pairs = self->pairs;
    Catch(pairs, n);
    // Slot k's first cheapest pair is its kept one unless the newcomer, the
    // last it examines, is strictly cheaper; so the newcomer takes over as
    // partner just then, as the rows must take it in anyway, and the lowest
    // slot with the cheapest partner wins.
    const Edges newcomer = EdgesOf(rect);
    int64_t costs[ZK_DIRTYRECT_MAX + 1];
    CostRow(pairs, 0, n, newcomer, costs);
    int32_t i = 0;
    int64_t best = INT64_MAX;
    for (int32_t k = 0; k < n; ++k) {
        ZK_DirtyRectPartner &own = pairs.partner[k];
        const bool take = own.slot == kNone || costs[k] < own.cost;
        own.slot = take ? n : own.slot;
        own.cost = take ? costs[k] : own.cost;
        i = own.cost < best ? k : i;
        best = own.cost < best ? own.cost : best;
    }
    const int32_t j = pairs.partner[i].slot;
    pairs.partner[n].slot = kNone;
    pairs.partner[n].cost = 0;
    rects[i] = BoundingBox(rects[i], rects[j]);
    RemoveSlot(self, j, n);
    kept = Small(rects[i]);
    if (!kept) {
        return;
    }

    // The rows follow the merge: slot i grew, slot j left.  A row whose
    // partner was either goes stale, as does row i; every row below i takes
    // the grown slot i when it is now cheaper than its partner, or as cheap
    // and lower (for a row going stale that is undone anyway); partners
    // above j move down.  One branch-free sweep.
    const Edges grown = EdgesOf(rects[i]);
    int64_t grown_costs[ZK_DIRTYRECT_MAX + 1];
    CostRow(pairs, 0, i, grown, grown_costs);
    uint64_t stale = Bit(i);
    for (int32_t k = 0; k < n; ++k) {
        ZK_DirtyRectPartner &own = pairs.partner[k];
        stale |= (own.slot == i || own.slot == j) ? Bit(k) : 0;
        const int64_t c = k < i ? grown_costs[k] : INT64_MAX;
        const bool take = c < own.cost || (c == own.cost && i < own.slot);
        own.slot = take ? i : own.slot - (own.slot > j ? 1 : 0);
        own.cost = take ? c : own.cost;
    }
    ShiftDown(pairs.partner, j, n + 1);
    const uint64_t below = Bit(j) - 1;
    stale = (stale & below) | ((stale >> 1) & ~below);
    SetEdges(pairs, i, grown);
    if (j < n) {
        RemoveEdges(pairs, rects, j, n + 1);
    }
    pairs.stale = stale;
    pairs.costed = n;
}

void AddOne(ZK_DirtyRect *self, const ZK_Rect &rect, bool &kept)
{
    kept = kept && Small(rect);
    if (MergePass(self, rect, kept)) {
        return;
    }
    if (self->count < self->max_count) {
        Append(self, rect, kept);
        return;
    }
    ForcedMerge(self, rect, kept);
}

} // namespace

ZK_DirtyRect *ZK_DirtyRect_Create(int max_count)
{
    ZK_CHECK(max_count > 0 && max_count <= 32, nullptr);
    auto *self = static_cast<ZK_DirtyRect *>(std::malloc(sizeof(ZK_DirtyRect)));
    if (self == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    // Every slot an empty rectangle, so that reading any slot below the
    // maximum is defined.  Only the slots: clearing the whole block would
    // let the compiler turn malloc and memset into one calloc.  The kept
    // pairs describe the empty list, whose rows and copy are empty.
    std::memset(self->rects, 0, sizeof self->rects);
    self->max_count = max_count;
    self->count = 0;
    self->pairs.count = 0;
    self->pairs.costed = 0;
    self->pairs.stale = 0;
    return self;
}

void ZK_DirtyRect_Destroy(ZK_DirtyRect *self)
{
    std::free(self);
}

void ZK_DirtyRect_Clear(ZK_DirtyRect *self)
{
    if (self != nullptr) {
        self->count = 0;
    }
}

int ZK_DirtyRect_GetSize(const ZK_DirtyRect *self)
{
    return self != nullptr ? self->count : 0;
}

ZK_Rect *ZK_DirtyRect_GetRect(ZK_DirtyRect *self, int index)
{
    if (self == nullptr || index < 0 || index >= self->max_count) {
        return nullptr;
    }
    return &self->rects[index];
}

int ZK_DirtyRect_AddRect(ZK_DirtyRect *self, const ZK_Rect *rect)
{
    ZK_CHECK(self != NULL, -1);
    if (rect == nullptr) {
        ZK_SetError(ZK_MSG_DIRTYRECT_ADD_NULL);
        return -1;
    }
    // A copy: the caller's rectangle may be one of the list's own slots.
    const ZK_Rect newcomer = *rect;
    bool kept = Prepare(self);
    AddOne(self, newcomer, kept);
    Finish(self, kept);
    return 0;
}

int ZK_DirtyRect_AddRects(ZK_DirtyRect *self, const ZK_Rect *rects, int count)
{
    ZK_CHECK(self != NULL, -1);
    ZK_CHECK(rects != NULL || count == 0, -1);
    ZK_CHECK(count >= 0, -1);
    bool kept = Prepare(self);
    for (int k = 0; k < count; ++k) {
        // Read at its turn: rects may be the list's own slots.
        const ZK_Rect newcomer = rects[k];
        AddOne(self, newcomer, kept);
    }
    Finish(self, kept);
    return 0;
}

int ZK_DirtyRect_AddRectClipped(ZK_DirtyRect *self, const ZK_Rect *rect, const ZK_Rect *bounds)
{
    ZK_CHECK(self != NULL, -1);
    ZK_CHECK(rect != NULL, -1);
    ZK_CHECK(bounds != NULL, -1);
    const ZK_Rect clipped = zk_rect_ops::Overlap(*rect, *bounds);
    if (clipped.w <= 0 || clipped.h <= 0) {
        return 0;
    }
    bool kept = Prepare(self);
    AddOne(self, clipped, kept);
    Finish(self, kept);
    return 0;
}
