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
// every cost is exact in 64, and the list keeps a view of its slots: their
// edges (for the overlap scan and the cost rows) and, for each slot k, the
// first cheapest pair (k, l) with l above k: pairs.partner[k] holds l and
// pairs.cost[k] its cost (kNoCost and kNone for the last slot).  The first
// cheapest pair of all, in the order i from 0, then j from i + 1, is then
// the lowest slot whose own first cheapest pair is cheaper than every lower
// slot's, so a full list costs only the newcomer's pairs.
//
// The view follows every change of the slots in step, and pairs.shadow is
// a copy of the slots it describes: an addition that finds the copy and the
// slots equal may use the view; one that finds them different (a write
// through ZK_DirtyRect_GetRect, or count changed) works the view out afresh
// from the slots.  Every part of the view is derived from the copy alone,
// so whatever the slots held, equal copies mean a view that is right.
//
// The partners are brought up to date lazily, when a full list needs them:
// slots from pairs.costed up have not yet been offered to the rows below
// them as partners, and rows marked in pairs.stale (every slot from costed
// up among them) are to be worked out afresh.  So a list that never fills,
// or a rectangle that the merge pass absorbs before the list is next full,
// costs no pair at all.

constexpr int32_t kNone = -1;
constexpr int64_t kNoCost = INT64_MAX;

// The list keeps its view while it holds at least this many rectangles:
// below it a plain scan costs less than checking and keeping the view, and
// the exhaustive pair search of a list this short less than keeping pairs.
constexpr int32_t kKeptFrom = 8;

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

// The set with bit gone taken out and every bit above it moved down one.
inline uint64_t WithoutBit(uint64_t set, int32_t gone)
{
    const uint64_t below = Bit(gone) - 1;
    return (set & below) | ((set >> 1) & ~below);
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

// Slot k of the view now holds r, with no partner yet.
inline void Place(ZK_DirtyRectPairs &pairs, int32_t k, const ZK_Rect &r)
{
    const Edges e = EdgesOf(r);
    pairs.shadow[k] = r;
    pairs.left[k] = e.left;
    pairs.top[k] = e.top;
    pairs.right[k] = e.right;
    pairs.bottom[k] = e.bottom;
    pairs.area[k] = e.area;
    pairs.partner[k] = kNone;
    pairs.cost[k] = kNoCost;
}

// What merging slot k with e adds, exactly: box sides fit 32 bits, the rest
// 64.
inline int64_t CostAt(const ZK_DirtyRectPairs &pairs, int32_t k, const Edges &e)
{
    const int32_t w = std::max(pairs.right[k], e.right) - std::min(pairs.left[k], e.left);
    const int32_t h = std::max(pairs.bottom[k], e.bottom) - std::min(pairs.top[k], e.top);
    return static_cast<int64_t>(w) * h - pairs.area[k] - e.area;
}

// The kernels every search and update is made of, plain here and with AVX2
// below for processors that have it; both give the same values.

// Rows `from` to to - 1 take slot m, whose edges are e, as partner where it
// is strictly cheaper than their partner (m lies above every partner they
// have); each cost is worked out as it is offered.
void OfferPlain(ZK_DirtyRectPairs &pairs, int32_t from, int32_t to, const Edges &e, int32_t m)
{
    for (int32_t k = from; k < to; ++k) {
        const int64_t c = CostAt(pairs, k, e);
        const bool take = c < pairs.cost[k];
        pairs.cost[k] = take ? c : pairs.cost[k];
        pairs.partner[k] = take ? m : pairs.partner[k];
    }
}

// The first index of the least of costs[from] to costs[to - 1], to > from.
int32_t FirstLeastPlain(const int64_t *costs, int32_t from, int32_t to)
{
    int32_t best = from;
    for (int32_t k = from + 1; k < to; ++k) {
        best = costs[k] < costs[best] ? k : best;
    }
    return best;
}

// The first slot k from `from` to to - 1, to > from, whose CostAt(k, e) is
// least.
int32_t CheapestPlain(const ZK_DirtyRectPairs &pairs, int32_t from, int32_t to, const Edges &e)
{
    int32_t best = from;
    int64_t least = CostAt(pairs, from, e);
    for (int32_t k = from + 1; k < to; ++k) {
        const int64_t c = CostAt(pairs, k, e);
        best = c < least ? k : best;
        least = c < least ? c : least;
    }
    return best;
}

// Slot gone of the n described leaves: of rows `from` to n - 1, those
// whose partner it was are returned as a set, and partners above it move
// down one.  The rows themselves have not moved yet.
uint64_t PartnerGonePlain(ZK_DirtyRectPairs &pairs, int32_t gone, int32_t from, int32_t n)
{
    uint64_t lost = 0;
    for (int32_t k = from; k < n; ++k) {
        const int64_t p = pairs.partner[k];
        lost |= p == gone ? Bit(k) : 0;
        pairs.partner[k] = p > gone ? p - 1 : p;
    }
    return lost;
}

// After a forced merge of slots i and j (i < j) of n + 1 candidates, for
// rows `from` to n - 1: rows whose partner was either are returned as a set,
// rows below i take the grown slot i (its edges e, already in the view) where
// it is cheaper than their partner or as cheap and lower, and partners above
// j move down one.
uint64_t MergedPlain(ZK_DirtyRectPairs &pairs, int32_t i, int32_t j, int32_t from, int32_t n, const Edges &e)
{
    uint64_t lost = 0;
    for (int32_t k = from; k < n; ++k) {
        const int64_t p = pairs.partner[k];
        lost |= (p == i || p == j) ? Bit(k) : 0;
        const int64_t c = k < i ? CostAt(pairs, k, e) : kNoCost;
        const bool take = c < pairs.cost[k] || (c == pairs.cost[k] && i < p);
        pairs.partner[k] = take ? i : p - (p > j ? 1 : 0);
        pairs.cost[k] = take ? c : pairs.cost[k];
    }
    return lost;
}

#ifdef ZK_DIRTY_RECT_AVX2
#define ZK_AVX2 __attribute__((target("avx2")))

ZK_AVX2 inline __m256i Load4(const int64_t *a)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
}

ZK_AVX2 inline void Store4(int64_t *a, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(a), v);
}

// The lanes of a 64-bit mask as four bits.
ZK_AVX2 inline uint64_t Bits4(__m256i mask)
{
    return static_cast<uint64_t>(_mm256_movemask_pd(_mm256_castsi256_pd(mask)));
}

// Four slots at a time: the sides in 32-bit lanes, their products in 64-bit
// ones (the signed 32 x 32 multiply).
// One rectangle's edges and area, in every lane.
struct EdgeLanes {
    __m128i left;
    __m128i top;
    __m128i right;
    __m128i bottom;
    __m256i area;
};

ZK_AVX2 inline EdgeLanes LanesOf(const Edges &e)
{
    return EdgeLanes{_mm_set1_epi32(e.left), _mm_set1_epi32(e.top), _mm_set1_epi32(e.right), _mm_set1_epi32(e.bottom),
                     _mm256_set1_epi64x(e.area)};
}

// CostAt of slots k to k + 3.
ZK_AVX2 inline __attribute__((always_inline)) __m256i Cost4(const ZK_DirtyRectPairs &pairs, int32_t k,
                                                            const EdgeLanes &e)
{
    const auto load = [k](const int32_t *a) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k)); };
    const __m128i w = _mm_sub_epi32(_mm_max_epi32(load(pairs.right), e.right), _mm_min_epi32(load(pairs.left), e.left));
    const __m128i h = _mm_sub_epi32(_mm_max_epi32(load(pairs.bottom), e.bottom), _mm_min_epi32(load(pairs.top), e.top));
    const __m256i box = _mm256_mul_epi32(_mm256_cvtepi32_epi64(w), _mm256_cvtepi32_epi64(h));
    return _mm256_sub_epi64(_mm256_sub_epi64(box, Load4(pairs.area + k)), e.area);
}

// The first least of four lanes' leasts (best, at best_index; the lowest
// index on ties), then of costs[k] to costs[to - 1], which lie after every
// lane's.
ZK_AVX2 inline __attribute__((always_inline)) int32_t FirstOfLanes(__m256i best, __m256i best_index,
                                                                   const int64_t *costs, int32_t k, int32_t to)
{
    alignas(32) int64_t lane_cost[4];
    alignas(32) int64_t lane_index[4];
    Store4(lane_cost, best);
    Store4(lane_index, best_index);
    int32_t first = static_cast<int32_t>(lane_index[0]);
    int64_t least = lane_cost[0];
    for (int lane = 1; lane < 4; ++lane) {
        const bool take = lane_cost[lane] < least || (lane_cost[lane] == least && lane_index[lane] < first);
        first = take ? static_cast<int32_t>(lane_index[lane]) : first;
        least = take ? lane_cost[lane] : least;
    }
    for (; k < to; ++k) {
        first = costs[k] < least ? k : first;
        least = costs[k] < least ? costs[k] : least;
    }
    return first;
}

// The offer of OfferPlain to rows 0 to to - 1, returning the first least
// of their costs afterwards: the first cheapest pair when every row has
// been offered the newcomer.
ZK_AVX2 int32_t OfferAvx2(ZK_DirtyRectPairs &pairs, int32_t to, const Edges &e, int32_t m)
{
    const EdgeLanes lanes = LanesOf(e);
    const __m256i slot = _mm256_set1_epi64x(m);
    const __m256i four = _mm256_set1_epi64x(4);
    __m256i index = _mm256_setr_epi64x(0, 1, 2, 3);
    __m256i best = _mm256_set1_epi64x(kNoCost);
    __m256i best_index = index;
    int32_t k = 0;
    for (; k + 4 <= to; k += 4, index = _mm256_add_epi64(index, four)) {
        const __m256i c = Cost4(pairs, k, lanes);
        const __m256i own = Load4(pairs.cost + k);
        const __m256i take = _mm256_cmpgt_epi64(own, c);
        const __m256i cost = _mm256_blendv_epi8(own, c, take);
        Store4(pairs.cost + k, cost);
        Store4(pairs.partner + k, _mm256_blendv_epi8(Load4(pairs.partner + k), slot, take));
        const __m256i lower = _mm256_cmpgt_epi64(best, cost);
        best = _mm256_blendv_epi8(best, cost, lower);
        best_index = _mm256_blendv_epi8(best_index, index, lower);
    }
    OfferPlain(pairs, k, to, e, m);
    return FirstOfLanes(best, best_index, pairs.cost, k, to);
}

// The first slot k from `from` to to - 1 (eight or more) whose CostAt(k, e)
// is least: per lane the first least, then the least of the lanes, the
// lowest index on ties; what the lanes did not reach is taken in order
// after them.
ZK_AVX2 int32_t CheapestAvx2(const ZK_DirtyRectPairs &pairs, int32_t from, int32_t to, const Edges &e)
{
    const EdgeLanes lanes = LanesOf(e);
    __m256i index = _mm256_setr_epi64x(from, from + 1, from + 2, from + 3);
    __m256i best = Cost4(pairs, from, lanes);
    __m256i best_index = index;
    const __m256i four = _mm256_set1_epi64x(4);
    int32_t k = from + 4;
    for (; k + 4 <= to; k += 4) {
        index = _mm256_add_epi64(index, four);
        const __m256i c = Cost4(pairs, k, lanes);
        const __m256i take = _mm256_cmpgt_epi64(best, c);
        best = _mm256_blendv_epi8(best, c, take);
        best_index = _mm256_blendv_epi8(best_index, index, take);
    }
    int64_t rest[ZK_DIRTYRECT_MAX + 1];
    for (int32_t t = k; t < to; ++t) {
        rest[t] = CostAt(pairs, t, e);
    }
    return FirstOfLanes(best, best_index, rest, k, to);
}

ZK_AVX2 uint64_t PartnerGoneAvx2(ZK_DirtyRectPairs &pairs, int32_t gone, int32_t n)
{
    const __m256i g = _mm256_set1_epi64x(gone);
    uint64_t lost = 0;
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256i p = Load4(pairs.partner + k);
        lost |= Bits4(_mm256_cmpeq_epi64(p, g)) << k;
        // A true compare is -1: adding it moves the partner down.
        Store4(pairs.partner + k, _mm256_add_epi64(p, _mm256_cmpgt_epi64(p, g)));
    }
    return lost | PartnerGonePlain(pairs, gone, k, n);
}

ZK_AVX2 uint64_t MergedAvx2(ZK_DirtyRectPairs &pairs, int32_t i, int32_t j, int32_t n, const Edges &e)
{
    const EdgeLanes lanes = LanesOf(e);
    const __m256i four = _mm256_set1_epi64x(4);
    __m256i index = _mm256_setr_epi64x(0, 1, 2, 3);
    const __m256i vi = _mm256_set1_epi64x(i);
    const __m256i vj = _mm256_set1_epi64x(j);
    const __m256i none = _mm256_set1_epi64x(kNoCost);
    uint64_t lost = 0;
    int32_t k = 0;
    for (; k + 4 <= n; k += 4, index = _mm256_add_epi64(index, four)) {
        const __m256i p = Load4(pairs.partner + k);
        const __m256i own = Load4(pairs.cost + k);
        lost |= Bits4(_mm256_or_si256(_mm256_cmpeq_epi64(p, vi), _mm256_cmpeq_epi64(p, vj))) << k;
        // Rows from i on are not offered the grown slot.
        const __m256i c =
            k < i ? _mm256_blendv_epi8(none, Cost4(pairs, k, lanes), _mm256_cmpgt_epi64(vi, index)) : none;
        const __m256i take = _mm256_or_si256(_mm256_cmpgt_epi64(own, c),
                                             _mm256_and_si256(_mm256_cmpeq_epi64(own, c), _mm256_cmpgt_epi64(p, vi)));
        const __m256i moved = _mm256_add_epi64(p, _mm256_cmpgt_epi64(p, vj));
        Store4(pairs.partner + k, _mm256_blendv_epi8(moved, vi, take));
        Store4(pairs.cost + k, _mm256_blendv_epi8(own, c, take));
    }
    return lost | MergedPlain(pairs, i, j, k, n, e);
}

// Asked once, while the library's statics are set up; that runs among the
// constructors, so the processor's features are read in first.
bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

// HasAvx2 calls only compiler builtins, which cannot throw; marking it
// noexcept instead would tie the archive to the C++ runtime's personality
// routine, which a C program linking only the containers does not have.
const bool kHasAvx2 = HasAvx2(); // NOLINT(cert-err58-cpp)

// A row shorter than this is not worth the vector set-up.
constexpr int32_t kVectorFrom = 4;

// Rows 0 to to - 1 are offered slot m (OfferPlain); returns the first
// least of their costs afterwards.
inline int32_t Offer(ZK_DirtyRectPairs &pairs, int32_t to, const Edges &e, int32_t m)
{
    if (kHasAvx2 && to >= kVectorFrom) {
        return OfferAvx2(pairs, to, e, m);
    }
    OfferPlain(pairs, 0, to, e, m);
    return FirstLeastPlain(pairs.cost, 0, to);
}
inline int32_t Cheapest(const ZK_DirtyRectPairs &pairs, int32_t from, int32_t to, const Edges &e)
{
    return kHasAvx2 && to - from >= 8 ? CheapestAvx2(pairs, from, to, e) : CheapestPlain(pairs, from, to, e);
}
inline uint64_t PartnerGone(ZK_DirtyRectPairs &pairs, int32_t gone, int32_t n)
{
    return kHasAvx2 && n >= kVectorFrom ? PartnerGoneAvx2(pairs, gone, n) : PartnerGonePlain(pairs, gone, 0, n);
}
inline uint64_t Merged(ZK_DirtyRectPairs &pairs, int32_t i, int32_t j, int32_t n, const Edges &e)
{
    return kHasAvx2 && n >= kVectorFrom ? MergedAvx2(pairs, i, j, n, e) : MergedPlain(pairs, i, j, 0, n, e);
}
#else
inline int32_t Offer(ZK_DirtyRectPairs &pairs, int32_t to, const Edges &e, int32_t m)
{
    OfferPlain(pairs, 0, to, e, m);
    return FirstLeastPlain(pairs.cost, 0, to);
}
inline int32_t Cheapest(const ZK_DirtyRectPairs &pairs, int32_t from, int32_t to, const Edges &e)
{
    return CheapestPlain(pairs, from, to, e);
}
inline uint64_t PartnerGone(ZK_DirtyRectPairs &pairs, int32_t gone, int32_t n)
{
    return PartnerGonePlain(pairs, gone, 0, n);
}
inline uint64_t Merged(ZK_DirtyRectPairs &pairs, int32_t i, int32_t j, int32_t n, const Edges &e)
{
    return MergedPlain(pairs, i, j, 0, n, e);
}
#endif

constexpr int32_t kNoSlot = -2;

#ifdef ZK_DIRTY_RECT_AVX2
// Eight slots a compare, from slot top (7 or more) down to slot 0: the
// highest that box overlaps, or kNoSlot.  When fewer than eight are left the
// last compare takes slots 0 to 7; those of them above the ones left were
// looked at already and overlap nothing, so they cannot be found again.
ZK_AVX2 int32_t LastOverlapAvx2(const ZK_DirtyRectPairs &pairs, int32_t top, const Edges &box)
{
    const __m256i left = _mm256_set1_epi32(box.left);
    const __m256i upper = _mm256_set1_epi32(box.top);
    const __m256i right = _mm256_set1_epi32(box.right);
    const __m256i bottom = _mm256_set1_epi32(box.bottom);
    for (int32_t k = top;; k -= 8) {
        const int32_t base = k >= 7 ? k - 7 : 0;
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pairs.left + base));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pairs.top + base));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pairs.right + base));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pairs.bottom + base));
        const __m256i across = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(r, left), _mm256_cmpgt_epi32(right, l)), _mm256_cmpgt_epi32(r, l));
        const __m256i down = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(b, upper), _mm256_cmpgt_epi32(bottom, t)), _mm256_cmpgt_epi32(b, t));
        const unsigned hits =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(across, down))));
        if (hits != 0) {
            return base + (31 - __builtin_clz(hits));
        }
        if (base == 0) {
            return kNoSlot;
        }
    }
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
        return pairs.right[s] > box.left && pairs.left[s] < box.right && pairs.bottom[s] > box.top &&
               pairs.top[s] < box.bottom && pairs.right[s] > pairs.left[s] && pairs.bottom[s] > pairs.top[s];
    };
    int32_t k = count - 1;
#ifdef ZK_DIRTY_RECT_AVX2
    if (kHasAvx2 && k >= 7) {
        const int32_t found = LastOverlapAvx2(pairs, k, box);
        return found != kNoSlot ? found : -1;
    }
#endif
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
    if (k + 1 >= n) {
        pairs.partner[k] = kNone;
        pairs.cost[k] = kNoCost;
        return;
    }
    const Edges e = EdgesAt(pairs, k);
    const int32_t l = Cheapest(pairs, k + 1, n, e);
    pairs.partner[k] = l;
    pairs.cost[k] = CostAt(pairs, l, e);
}

// Brings every row of the n held slots up to date: the slots not yet
// offered are offered, in slot order, to the rows below them (each is the
// last its row has seen, so it takes over only when strictly cheaper), and
// the stale rows are worked out afresh.
void Catch(ZK_DirtyRectPairs &pairs, int32_t n)
{
    const int32_t costed = pairs.costed;
    for (int32_t m = costed; m < n && costed > 0; ++m) {
        static_cast<void>(Offer(pairs, costed, EdgesAt(pairs, m), m));
    }
    for (uint64_t rows = pairs.stale; rows != 0; rows &= rows - 1) {
        Row(pairs, LowestBit(rows), n);
    }
    pairs.costed = n;
    pairs.stale = 0;
}

// Entry gone of the n described leaves the view and those above it move
// down one place, as the slots do.  Block moves, not one loop over the
// entries: GCC 12.2 dropped the call of such a loop altogether at -O1 and
// above (wrong code, gone with -fno-ipa-pure-const -fno-ipa-modref; clang
// kept it), and the model tests caught it.
template <class T> inline void ShiftDown(T (&a)[ZK_DIRTYRECT_MAX + 1], int32_t gone, int32_t n)
{
    std::memmove(&a[gone], &a[gone + 1], static_cast<size_t>(n - gone - 1) * sizeof a[0]);
}

void ShiftView(ZK_DirtyRectPairs &pairs, int32_t gone, int32_t n)
{
    if (gone + 1 >= n) {
        return;
    }
    ShiftDown(pairs.shadow, gone, n);
    ShiftDown(pairs.left, gone, n);
    ShiftDown(pairs.top, gone, n);
    ShiftDown(pairs.right, gone, n);
    ShiftDown(pairs.bottom, gone, n);
    ShiftDown(pairs.area, gone, n);
    ShiftDown(pairs.partner, gone, n);
    ShiftDown(pairs.cost, gone, n);
}

// Slot gone of the n described has left the slots: the view follows, and a
// row whose partner it was goes stale.  A slot from costed up is no row's
// partner and lies above every partner (the merge pass mostly takes back
// the box it has just appended), so then no partner needs looking at.
void RemoveFromView(ZK_DirtyRectPairs &pairs, int32_t gone, int32_t n)
{
    const uint64_t lost = gone < pairs.costed ? PartnerGone(pairs, gone, n) : 0;
    ShiftView(pairs, gone, n);
    pairs.stale = WithoutBit(pairs.stale | lost, gone);
    if (gone < pairs.costed) {
        --pairs.costed;
    }
}

// Slot k has just been filled with r: the view holds it, and its row is to
// be worked out.
void AppendToView(ZK_DirtyRectPairs &pairs, int32_t k, const ZK_Rect &r)
{
    Place(pairs, k, r);
    pairs.stale |= Bit(k);
}

// Whether slots a[0] to a[n - 1] and b[0] to b[n - 1] are equal, byte for
// byte: two slots a compare with AVX2, one with SSE2.
#ifdef ZK_DIRTY_RECT_AVX2
ZK_AVX2 bool SameSlotsAvx2(const ZK_Rect *a, const ZK_Rect *b, int32_t n)
{
    __m256i differ = _mm256_setzero_si256();
    int32_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + k));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + k));
        differ = _mm256_or_si256(differ, _mm256_xor_si256(x, y));
    }
    if (k < n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        differ = _mm256_or_si256(differ, _mm256_castsi128_si256(_mm_xor_si128(x, y)));
    }
    return _mm256_testz_si256(differ, differ) != 0;
}
#endif

bool SameSlots(const ZK_Rect *a, const ZK_Rect *b, int32_t n)
{
#ifdef ZK_DIRTY_RECT_AVX2
    if (kHasAvx2) {
        return SameSlotsAvx2(a, b, n);
    }
#endif
#ifdef ZK_DIRTY_RECT_SSE2
    __m128i differ = _mm_setzero_si128();
    for (int32_t k = 0; k < n; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        differ = _mm_or_si128(differ, _mm_xor_si128(x, y));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xffff;
#else
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(ZK_Rect)) == 0;
#endif
}

// Whether the view may be used for this addition: its copy equals the held
// slots, or every held rectangle is small and the view has just been worked
// out afresh from them (every row stale, nothing offered).
bool Prepare(ZK_DirtyRect *self)
{
    ZK_DirtyRectPairs &pairs = self->pairs;
    const int32_t n = self->count;
    if (pairs.count == n && SameSlots(pairs.shadow, self->rects, n)) {
        return true;
    }
    // Set up afresh only from kKeptFrom held up; once set up the view is
    // kept below it too, so a list whose size goes to and fro across it
    // does not set up anew each time.
    if (n < kKeptFrom || !AllSmall(self->rects, n - 1)) {
        pairs.count = -1;
        return false;
    }
    for (int32_t k = 0; k < n; ++k) {
        Place(pairs, k, self->rects[k]);
    }
    pairs.stale = Bit(n) - 1;
    pairs.costed = 0;
    return true;
}

// Records what the view now describes.
void Finish(ZK_DirtyRect *self, bool kept)
{
    self->pairs.count = kept ? self->count : -1;
}

// ---- The three ways of adding ---------------------------------------------

// The highest held slot that box overlaps, or -1, from the view when it may
// be used.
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
            RemoveFromView(self->pairs, i, count);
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
        AppendToView(self->pairs, count, box);
    }
    return true;
}

void Append(ZK_DirtyRect *self, const ZK_Rect &rect, bool kept)
{
    const int32_t at = self->count;
    self->rects[at] = rect;
    self->count = at + 1;
    if (kept) {
        AppendToView(self->pairs, at, rect);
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
    Place(pairs, n, rect);
    const int32_t i = Offer(pairs, n, EdgesAt(pairs, n), n);
    const int32_t j = static_cast<int32_t>(pairs.partner[i]);
    rects[i] = BoundingBox(rects[i], rects[j]);
    RemoveSlot(self, j, n);
    kept = Small(rects[i]);
    if (!kept) {
        return;
    }

    // The rows follow the merge: slot i grew, slot j left.  A row whose
    // partner was either goes stale, as does row i; every row below i takes
    // the grown slot i when it is now cheaper than its partner, or as cheap
    // and lower; partners above j move down.  One branch-free sweep.
    Place(pairs, i, rects[i]);
    const uint64_t lost = Merged(pairs, i, j, n, EdgesAt(pairs, i)) | Bit(i);
    ShiftView(pairs, j, n + 1);
    pairs.stale = WithoutBit(lost, j);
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
    // let the compiler turn malloc and memset into one calloc.  The view
    // describes nothing yet: it is set up once the list holds enough.
    std::memset(self->rects, 0, sizeof self->rects);
    self->max_count = max_count;
    self->count = 0;
    self->pairs.count = -1;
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
