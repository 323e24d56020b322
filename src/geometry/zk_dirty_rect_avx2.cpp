// The dirty list's AVX2 kernels: costs four slots at a time in 64-bit
// lanes, the overlap scan eight slots a compare, the slot comparison two
// slots a compare.  Rows shorter than the vectors are left to the scalar
// kernels.  Built on x86-64 with GCC or clang (functions carry the target
// attribute, so the rest of the library needs no AVX2); used only when the
// processor has AVX2.  Windows builds leave them out: GCC does not align
// the stack to the 32 bytes that spilled AVX registers need there (GCC bug
// 54412).
#include "zk_dirty_rect_kept.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && \
    !defined(ZK_NO_COMPILER_EXTENSIONS)
#include <immintrin.h>

#define ZK_AVX2 __attribute__((target("avx2")))

namespace zk_dirty_rect {
namespace {

// A row shorter than this is left to the scalar offer, partner and merge
// sweeps: below four slots no vector is filled.
constexpr int32_t kVectorFrom = 4;
// The cheapest partner is searched with vectors from this many candidates:
// the first vector and its reduction cost as much as eight scalar costs.
constexpr int32_t kCheapestFrom = 8;
// The overlap scan uses eight-lane compares from this many slots; below it,
// four-lane ones.
constexpr int32_t kScanFrom = 8;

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
ZK_AVX2 inline __attribute__((always_inline)) __m256i Cost4(const View &view, int32_t k, const EdgeLanes &e)
{
    const auto load = [k](const int32_t *a) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k)); };
    const __m128i w = _mm_sub_epi32(_mm_max_epi32(load(view.right), e.right), _mm_min_epi32(load(view.left), e.left));
    // GCOVR_EXCL_BR_START: edges the compiler adds around the intrinsics
    const __m128i h = _mm_sub_epi32(_mm_max_epi32(load(view.bottom), e.bottom), _mm_min_epi32(load(view.top), e.top));
    const __m256i box = _mm256_mul_epi32(_mm256_cvtepi32_epi64(w), _mm256_cvtepi32_epi64(h));
    // GCOVR_EXCL_BR_STOP
    return _mm256_sub_epi64(_mm256_sub_epi64(box, Load4(view.area + k)), e.area);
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
ZK_AVX2 int32_t OfferAvx2(View &view, int32_t to, const Edges &e, int32_t m)
{
    const EdgeLanes lanes = LanesOf(e);
    const __m256i slot = _mm256_set1_epi64x(m);
    const __m256i four = _mm256_set1_epi64x(4);
    __m256i index = _mm256_setr_epi64x(0, 1, 2, 3);
    __m256i best = _mm256_set1_epi64x(kNoCost);
    __m256i best_index = index;
    int32_t k = 0;
    for (; k + 4 <= to; k += 4, index = _mm256_add_epi64(index, four)) {
        const __m256i c = Cost4(view, k, lanes);
        const __m256i own = Load4(view.cost + k);
        const __m256i take = _mm256_cmpgt_epi64(own, c);
        const __m256i cost = _mm256_blendv_epi8(own, c, take);
        Store4(view.cost + k, cost);
        Store4(view.partner + k, _mm256_blendv_epi8(Load4(view.partner + k), slot, take));
        const __m256i lower = _mm256_cmpgt_epi64(best, cost);
        best = _mm256_blendv_epi8(best, cost, lower);
        best_index = _mm256_blendv_epi8(best_index, index, lower);
    }
    OfferRange(view, k, to, e, m);
    return FirstOfLanes(best, best_index, view.cost, k, to);
}

// The first slot k from `from` to to - 1 (eight or more) whose CostAt(k, e)
// is least: per lane the first least, then the least of the lanes, the
// lowest index on ties; what the lanes did not reach is taken in order
// after them.
ZK_AVX2 int32_t CheapestAvx2(const View &view, int32_t from, int32_t to, const Edges &e)
{
    const EdgeLanes lanes = LanesOf(e);
    __m256i index = _mm256_setr_epi64x(from, from + 1, from + 2, from + 3);
    __m256i best = Cost4(view, from, lanes);
    __m256i best_index = index;
    const __m256i four = _mm256_set1_epi64x(4);
    int32_t k = from + 4;
    for (; k + 4 <= to; k += 4) {
        index = _mm256_add_epi64(index, four);
        const __m256i c = Cost4(view, k, lanes);
        const __m256i take = _mm256_cmpgt_epi64(best, c);
        best = _mm256_blendv_epi8(best, c, take);
        best_index = _mm256_blendv_epi8(best_index, index, take);
    }
    int64_t rest[ZK_DIRTYRECT_MAX + 1];
    for (int32_t t = k; t < to; ++t) {
        rest[t] = CostAt(view, t, e);
    }
    return FirstOfLanes(best, best_index, rest, k, to);
}

ZK_AVX2 uint64_t PartnerGoneAvx2(View &view, int32_t gone, int32_t n)
{
    const __m256i g = _mm256_set1_epi64x(gone);
    uint64_t lost = 0;
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256i p = Load4(view.partner + k);
        lost |= Bits4(_mm256_cmpeq_epi64(p, g)) << k;
        // A true compare is -1: adding it moves the partner down.
        Store4(view.partner + k, _mm256_add_epi64(p, _mm256_cmpgt_epi64(p, g)));
    }
    return lost | PartnerGoneRange(view, gone, k, n);
}

ZK_AVX2 uint64_t MergedAvx2(View &view, int32_t i, int32_t j, int32_t n, const Edges &e)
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
        const __m256i p = Load4(view.partner + k);
        const __m256i own = Load4(view.cost + k);
        lost |= Bits4(_mm256_or_si256(_mm256_cmpeq_epi64(p, vi), _mm256_cmpeq_epi64(p, vj))) << k;
        // Rows from i on are not offered the grown slot.
        const __m256i c = k < i ? _mm256_blendv_epi8(none, Cost4(view, k, lanes), _mm256_cmpgt_epi64(vi, index)) : none;
        const __m256i take = _mm256_or_si256(_mm256_cmpgt_epi64(own, c),
                                             _mm256_and_si256(_mm256_cmpeq_epi64(own, c), _mm256_cmpgt_epi64(p, vi)));
        const __m256i moved = _mm256_add_epi64(p, _mm256_cmpgt_epi64(p, vj));
        Store4(view.partner + k, _mm256_blendv_epi8(moved, vi, take));
        Store4(view.cost + k, _mm256_blendv_epi8(own, c, take));
    }
    return lost | MergedRange(view, i, j, k, n, e);
}

constexpr int32_t kNoSlot = -2;

// Eight slots a compare, from slot top (7 or more) down to slot 0: the
// highest that box overlaps, or kNoSlot.  When fewer than eight are left the
// last compare takes slots 0 to 7; those of them above the ones left were
// looked at already and overlap nothing, so they cannot be found again.
ZK_AVX2 int32_t LastOverlapAvx2(const View &view, int32_t top, const Edges &box)
{
    const __m256i left = _mm256_set1_epi32(box.left);
    const __m256i upper = _mm256_set1_epi32(box.top);
    const __m256i right = _mm256_set1_epi32(box.right);
    const __m256i bottom = _mm256_set1_epi32(box.bottom);
    for (int32_t k = top;; k -= 8) {
        const int32_t base = k >= 7 ? k - 7 : 0;
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(view.left + base));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(view.top + base));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(view.right + base));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(view.bottom + base));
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

ZK_AVX2 inline __m256i Load8(const int32_t *a)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
}

// Every pair of candidates rects[0] to rects[last], eight at a time: with
// every field tiny, costs are exact in 32-bit lanes.  Each lane keeps the
// first least it meets (pairs come to it in examination order), its pair as
// the key i * 64 + j, which orders pairs as they are examined; the lanes'
// least, the lowest key on ties, is the first cheapest pair.
ZK_AVX2 Pair CheapestTinyAvx2(const ZK_Rect *rects, int32_t last)
{
    // Room for a full vector past the last candidate; the lanes beyond it
    // are masked, their entries zero.
    alignas(32) int32_t left[kSlots + 8];
    alignas(32) int32_t top[kSlots + 8];
    alignas(32) int32_t right[kSlots + 8];
    alignas(32) int32_t bottom[kSlots + 8];
    alignas(32) int32_t area[kSlots + 8];
    for (int32_t *a : {left, top, right, bottom, area}) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(a + last + 1), _mm256_setzero_si256());
    }
    uint32_t bits = 0;
    for (int32_t k = 0; k <= last; ++k) {
        const ZK_Rect &r = rects[k];
        bits |= (static_cast<uint32_t>(r.x) + kTinyBias) | (static_cast<uint32_t>(r.y) + kTinyBias) |
                (static_cast<uint32_t>(r.w) + kTinyBias) | (static_cast<uint32_t>(r.h) + kTinyBias);
    }
    if (bits >= 2 * kTinyBias) {
        return Pair{-1, -1};
    }
    for (int32_t k = 0; k <= last; ++k) {
        const ZK_Rect &r = rects[k];
        left[k] = r.x;
        top[k] = r.y;
        right[k] = r.x + r.w;
        bottom[k] = r.y + r.h;
        area[k] = r.w * r.h;
    }
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i beyond = _mm256_set1_epi32(last + 1);
    const __m256i none = _mm256_set1_epi32(INT32_MAX);
    __m256i best = none;
    __m256i best_key = none;
    for (int32_t i = 0; i < last; ++i) {
        const __m256i l = _mm256_set1_epi32(left[i]);
        const __m256i t = _mm256_set1_epi32(top[i]);
        const __m256i r = _mm256_set1_epi32(right[i]);
        const __m256i b = _mm256_set1_epi32(bottom[i]);
        const __m256i a = _mm256_set1_epi32(area[i]);
        const __m256i row = _mm256_set1_epi32(i * 64);
        for (int32_t j = i + 1; j <= last; j += 8) {
            const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(j), lane);
            const __m256i w =
                _mm256_sub_epi32(_mm256_max_epi32(Load8(right + j), r), _mm256_min_epi32(Load8(left + j), l));
            const __m256i h =
                _mm256_sub_epi32(_mm256_max_epi32(Load8(bottom + j), b), _mm256_min_epi32(Load8(top + j), t));
            const __m256i c = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(w, h), Load8(area + j)), a);
            const __m256i cost = _mm256_blendv_epi8(none, c, _mm256_cmpgt_epi32(beyond, index));
            // The least as a min, off the key's chain.
            const __m256i take = _mm256_cmpgt_epi32(best, cost);
            best = _mm256_min_epi32(best, cost);
            best_key = _mm256_blendv_epi8(best_key, _mm256_add_epi32(row, index), take);
        }
    }
    alignas(32) int32_t lane_cost[8];
    alignas(32) int32_t lane_key[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lane_cost), best);
    _mm256_store_si256(reinterpret_cast<__m256i *>(lane_key), best_key);
    int32_t least = lane_cost[0];
    int32_t key = lane_key[0];
    for (int k = 1; k < 8; ++k) {
        const bool take = lane_cost[k] < least || (lane_cost[k] == least && lane_key[k] < key);
        least = take ? lane_cost[k] : least;
        key = take ? lane_key[k] : key;
    }
    return Pair{key / 64, key % 64};
}

// The highest of rects[0] to rects[count - 1] that box overlaps, eight
// slots a compare from the top down, or -1; fewer than eight one by one.  Each eight
// are turned into lanes of x, y, w and h; while they and box are tiny
// (kTinyBias) their far edges are exact in 32 bits and the lanes take
// Overlaps' test, else those eight are tested one by one.  As in
// LastOverlapAvx2, the last compare takes slots 0 to 7 when fewer are
// left, seeing again slots already found apart.
ZK_AVX2 int32_t ScanSlotsAvx2(const ZK_Rect *rects, int32_t count, const ZK_Rect &box)
{
    if (count < 8) {
        int32_t s = count - 1;
        while (s >= 0 && !Overlaps(rects[s], box)) {
            --s;
        }
        return s;
    }
    const uint32_t box_bits = (static_cast<uint32_t>(box.x) + kTinyBias) | (static_cast<uint32_t>(box.y) + kTinyBias) |
                              (static_cast<uint32_t>(box.w) + kTinyBias) | (static_cast<uint32_t>(box.h) + kTinyBias);
    const bool box_tiny = box_bits < 2 * kTinyBias;
    const __m256i bias = _mm256_set1_epi32(static_cast<int32_t>(kTinyBias));
    const __m256i beyond = _mm256_set1_epi32(~static_cast<int32_t>(2 * kTinyBias - 1));
    const __m256i bx = _mm256_set1_epi32(box.x);
    const __m256i by = _mm256_set1_epi32(box.y);
    const __m256i br = _mm256_set1_epi32(box.x + (box_tiny ? box.w : 0));
    const __m256i bb = _mm256_set1_epi32(box.y + (box_tiny ? box.h : 0));
    // The lanes below come in slot order 0, 2, 4, 6, 1, 3, 5, 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int32_t k = count - 1;; k -= 8) {
        const int32_t base = k >= 7 ? k - 7 : 0;
        const auto *at = reinterpret_cast<const __m256i *>(rects + base);
        const __m256i a0 = _mm256_loadu_si256(at);
        const __m256i a1 = _mm256_loadu_si256(at + 1);
        const __m256i a2 = _mm256_loadu_si256(at + 2);
        const __m256i a3 = _mm256_loadu_si256(at + 3);
        const __m256i xy02 = _mm256_unpacklo_epi32(a0, a1);
        const __m256i wh02 = _mm256_unpackhi_epi32(a0, a1);
        const __m256i xy46 = _mm256_unpacklo_epi32(a2, a3);
        const __m256i wh46 = _mm256_unpackhi_epi32(a2, a3);
        const __m256i x = _mm256_unpacklo_epi64(xy02, xy46);
        const __m256i y = _mm256_unpackhi_epi64(xy02, xy46);
        const __m256i w = _mm256_unpacklo_epi64(wh02, wh46);
        const __m256i h = _mm256_unpackhi_epi64(wh02, wh46);
        const __m256i bits = _mm256_or_si256(_mm256_or_si256(_mm256_add_epi32(x, bias), _mm256_add_epi32(y, bias)),
                                             _mm256_or_si256(_mm256_add_epi32(w, bias), _mm256_add_epi32(h, bias)));
        if (box_tiny && _mm256_testz_si256(bits, beyond) != 0) {
            const __m256i across =
                _mm256_cmpgt_epi32(_mm256_min_epi32(_mm256_add_epi32(x, w), br), _mm256_max_epi32(x, bx));
            const __m256i down =
                _mm256_cmpgt_epi32(_mm256_min_epi32(_mm256_add_epi32(y, h), bb), _mm256_max_epi32(y, by));
            const __m256i hit = _mm256_permutevar8x32_epi32(_mm256_and_si256(across, down), order);
            const auto hits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(hit)));
            if (hits != 0) {
                return base + (31 - __builtin_clz(hits));
            }
        } else {
            for (int32_t s = base + 7; s >= base; --s) {
                if (Overlaps(rects[s], box)) {
                    return s;
                }
            }
        }
        if (base == 0) {
            return -1;
        }
    }
}

// Offer, cheapest, partner and merge sweeps with AVX2 from kVectorFrom
// (kCheapestFrom) slots on, scalar below.
int32_t Offer(View &view, int32_t to, const Edges &e, int32_t m)
{
    return to >= kVectorFrom ? OfferAvx2(view, to, e, m) : OfferScalar(view, to, e, m);
}

int32_t Cheapest(const View &view, int32_t from, int32_t to, const Edges &e)
{
    return to - from >= kCheapestFrom ? CheapestAvx2(view, from, to, e) : CheapestScalar(view, from, to, e);
}

uint64_t PartnerGone(View &view, int32_t gone, int32_t n)
{
    return n >= kVectorFrom ? PartnerGoneAvx2(view, gone, n) : PartnerGoneScalar(view, gone, n);
}

uint64_t Merged(View &view, int32_t i, int32_t j, int32_t n, const Edges &e)
{
    return n >= kVectorFrom ? MergedAvx2(view, i, j, n, e) : MergedScalar(view, i, j, n, e);
}

int32_t LastOverlap(const View &view, int32_t count, const Edges &box)
{
    if (count >= kScanFrom) {
        const int32_t found = LastOverlapAvx2(view, count - 1, box);
        return found != kNoSlot ? found : -1;
    }
    return Sse2Kernels()->last_overlap(view, count, box);
}

const Kernels kAvx2Kernels = {"avx2",      Offer,         Cheapest,      PartnerGone,     Merged,
                              LastOverlap, SameSlotsAvx2, ScanSlotsAvx2, CheapestTinyAvx2};

} // namespace

const Kernels *Avx2Kernels()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 ? &kAvx2Kernels : nullptr; // GCOVR_EXCL_BR_LINE: the hardware decides
}

} // namespace zk_dirty_rect

#else

const zk_dirty_rect::Kernels *zk_dirty_rect::Avx2Kernels()
{
    return nullptr;
}

#endif
