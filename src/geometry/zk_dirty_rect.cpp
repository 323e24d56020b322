// The dirty-rectangle list: the merge pass, the append, the forced merge of
// a full list, and the view a long list keeps so that its forced merges cost
// only the newcomer's pairs.  Everything here is scalar; the searches and
// updates go through the table of kernels (zk_dirty_rect_kept.h), whose
// scalar entries are defined here too, where a vector form pays: the view's
// sweeps, the merge pass's scan of 8 or more slots, and the search of every
// pair of tiny candidates.
#include "zk_dirty_rect.h"

#include "zk_dirty_rect_kept.h"
#include "zk_private.h"
#include "zk_rect_ops.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

static_assert(sizeof(((ZK_DirtyRect *)nullptr)->rects) == 33 * sizeof(ZK_Rect),
              "up to 32 held rectangles plus the scratch slot of a full list");
static_assert(ZK_DIRTYRECT_MAX == 32, "the creation check below spells the bound out");
static_assert(ZK_DIRTYRECT_MAX < 64, "slot sets fit 64-bit masks");
static_assert(std::is_standard_layout<zk_dirty_rect::Record>::value && offsetof(zk_dirty_rect::Record, list) == 0,
              "the list's pointer is its block's");

// Folds a short path into its one caller, so that an add to a short list
// costs one call, as the plain loop it stands beside.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZK_NO_COMPILER_EXTENSIONS)
#define ZK_FOLD inline __attribute__((always_inline))
#else
#define ZK_FOLD inline
#endif

namespace zk_dirty_rect {

// ---- Thresholds -------------------------------------------------------------

// A list made with a maximum below this never keeps a view: it scans and
// costs its pairs plainly (with the table's tiny-pair kernel where it has
// one).  Measured on bench_dirty_rect's suite (time over
// the plain list's): at maximum 8 the view gave 1.22 to 1.60 on every
// trace, the plain forms 0.85 to 1.07 on all but the never-cleared one; at
// 16 the view gives 0.54 to 0.73 on the traces that fill the list.
constexpr int32_t kShortBelow = 16;

// A longer list sets its view up at a forced merge that the table's
// tiny-pair kernel cannot cost (no such kernel, or a field past 2^13), not
// before: a list that
// never fills pays nothing for it (bench_dirty_rect's suite: setting it up
// once 8 were held cost 1.2 to 1.5 of the plain list at maximum 8 on traces
// whose lists rarely filled).  Once set up it is kept however short the
// list gets, until the list is cleared or written.
//
// A view that this many additions in a row have folded into held boxes
// without a forced merge is dropped: following the slots that move costs
// more than the rare forced merges it saves (the never-cleared suite trace,
// where most adds land inside a held box: 2 to 3 times the plain list with
// the view kept, at maxima 8 to 32).
constexpr int32_t kDropAfterAbsorbed = 16;

// The merge pass scans its slots with the table's kernel when it starts
// with this many held and the table has one: it compares eight slots at
// once (fewer, as the pass takes slots out, it leaves to the plain scan).
constexpr int32_t kScanFrom = 8;

// ---- Plain forms ------------------------------------------------------------

using zk_rect_ops::BoundingBox;

inline int64_t Area(const ZK_Rect &r)
{
    return int64_t{r.w} * r.h;
}

inline void RemoveSlot(ZK_DirtyRect *self, int32_t index, int32_t last)
{
    // Slots index + 1 to last move down by one, in order.
    if (index < last) {
        std::memmove(&self->rects[index], &self->rects[index + 1], static_cast<size_t>(last - index) * sizeof(ZK_Rect));
    }
}

// The pair search of a full list without a view: every pair of candidates
// 0 to last, i from 0, j from i + 1, the first cheapest winning.  With every
// candidate small the costs are exact in 64 bits, each candidate's edges
// worked out once.
Pair CheapestSmall(const ZK_Rect *rects, int32_t last)
{
    Edges edges[kSlots];
    for (int32_t k = 0; k <= last; ++k) {
        edges[k] = EdgesOf(rects[k]);
    }
    Pair best{0, 1};
    int64_t best_cost = CostOf(edges[0], edges[1]);
    for (int32_t i = 0; i < last; ++i) {
        // (0, 1) is already the best so far; it cannot beat itself.
        for (int32_t j = i == 0 ? 2 : i + 1; j <= last; ++j) {
            const int64_t c = CostOf(edges[i], edges[j]);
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

// The merge cost on rectangles as they are: the bounding box's area less
// the two areas.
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

// ---- The scalar kernels -------------------------------------------------------

void OfferRange(View &view, int32_t from, int32_t to, const Edges &e, int32_t m)
{
    for (int32_t k = from; k < to; ++k) {
        const int64_t c = CostAt(view, k, e);
        const bool take = c < view.cost[k];
        view.cost[k] = take ? c : view.cost[k];
        view.partner[k] = take ? m : view.partner[k];
    }
}

// The first index of the least of costs[from] to costs[to - 1], to > from.
int32_t FirstLeast(const int64_t *costs, int32_t from, int32_t to)
{
    int32_t best = from;
    for (int32_t k = from + 1; k < to; ++k) {
        best = costs[k] < costs[best] ? k : best;
    }
    return best;
}

int32_t CheapestScalar(const View &view, int32_t from, int32_t to, const Edges &e)
{
    int32_t best = from;
    int64_t least = CostAt(view, from, e);
    for (int32_t k = from + 1; k < to; ++k) {
        const int64_t c = CostAt(view, k, e);
        best = c < least ? k : best;
        least = c < least ? c : least;
    }
    return best;
}

uint64_t PartnerGoneRange(View &view, int32_t gone, int32_t from, int32_t n)
{
    uint64_t lost = 0;
    for (int32_t k = from; k < n; ++k) {
        const int64_t p = view.partner[k];
        lost |= p == gone ? Bit(k) : 0;
        view.partner[k] = p > gone ? p - 1 : p;
    }
    return lost;
}

uint64_t MergedRange(View &view, int32_t i, int32_t j, int32_t from, int32_t n, const Edges &e)
{
    uint64_t lost = 0;
    for (int32_t k = from; k < n; ++k) {
        const int64_t p = view.partner[k];
        lost |= (p == i || p == j) ? Bit(k) : 0;
        const int64_t c = k < i ? CostAt(view, k, e) : kNoCost;
        const bool take = c < view.cost[k] || (c == view.cost[k] && i < p);
        view.partner[k] = take ? i : p - (p > j ? 1 : 0);
        view.cost[k] = take ? c : view.cost[k];
    }
    return lost;
}

int32_t LastOverlapScalar(const View &view, int32_t count, const Edges &box)
{
    int32_t k = count - 1;
    while (k >= 0 && !HitAt(view, k, box)) {
        --k;
    }
    return k;
}

int32_t OfferScalar(View &view, int32_t to, const Edges &e, int32_t m)
{
    OfferRange(view, 0, to, e, m);
    return FirstLeast(view.cost, 0, to);
}

uint64_t PartnerGoneScalar(View &view, int32_t gone, int32_t n)
{
    return PartnerGoneRange(view, gone, 0, n);
}

uint64_t MergedScalar(View &view, int32_t i, int32_t j, int32_t n, const Edges &e)
{
    return MergedRange(view, i, j, 0, n, e);
}

namespace {

bool SameSlotsScalar(const ZK_Rect *a, const ZK_Rect *b, int32_t n)
{
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(ZK_Rect)) == 0;
}

} // namespace

const Kernels kScalarKernels = {"scalar",          OfferScalar,  CheapestScalar,
                                PartnerGoneScalar, MergedScalar, LastOverlapScalar,
                                SameSlotsScalar,   nullptr,      nullptr};

namespace {

// Whether the environment asks for the scalar kernels.
bool SimdDisabled()
{
    const char *value = std::getenv("ZELKIT_DISABLE_SIMD");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

const Kernels *Choose()
{
    if (SimdDisabled()) {
        return &kScalarKernels;
    }
    const Kernels *best = Avx2Kernels();
    if (best == nullptr) {    // GCOVR_EXCL_BR_LINE: taken only on processors without AVX2
        best = Sse2Kernels(); // GCOVR_EXCL_LINE: only on processors without AVX2
    }
    return best != nullptr ? best : &kScalarKernels; // GCOVR_EXCL_BR_LINE: null only in builds without SSE2
}

// Chosen on first use, not while statics are set up: the processor's
// features and the environment are read when a list first needs them.  Two
// threads that race here choose the same table.
std::atomic<const Kernels *> active{nullptr};

} // namespace

const Kernels &ActiveKernels()
{
    const Kernels *kernels = active.load(std::memory_order_acquire);
    if (kernels == nullptr) {
        kernels = Choose();
        active.store(kernels, std::memory_order_release);
    }
    return *kernels;
}

// ---- The view ---------------------------------------------------------------

namespace {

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

// Slot k of the view now holds r, with no partner yet.
inline void Place(View &view, int32_t k, const ZK_Rect &r)
{
    const Edges e = EdgesOf(r);
    view.shadow[k] = r;
    view.left[k] = e.left;
    view.top[k] = e.top;
    view.right[k] = e.right;
    view.bottom[k] = e.bottom;
    view.area[k] = e.area;
    view.partner[k] = kNone;
    view.cost[k] = kNoCost;
}

// Works out slot k's cheapest partner among slots k + 1 to n - 1 afresh.
void Row(const Kernels &kernels, View &view, int32_t k, int32_t n)
{
    if (k + 1 >= n) {
        view.partner[k] = kNone;
        view.cost[k] = kNoCost;
        return;
    }
    const Edges e = EdgesAt(view, k);
    const int32_t l = kernels.cheapest(view, k + 1, n, e);
    view.partner[k] = l;
    view.cost[k] = CostAt(view, l, e);
}

// Brings every row of the n held slots up to date: the slots not yet
// offered are offered, in slot order, to the rows below them (each is the
// last its row has seen, so it takes over only when strictly cheaper), and
// the stale rows are worked out afresh.
void Catch(const Kernels &kernels, View &view, int32_t n)
{
    const int32_t costed = view.costed;
    for (int32_t m = costed; m < n && costed > 0; ++m) {
        static_cast<void>(kernels.offer(view, costed, EdgesAt(view, m), m));
    }
    for (uint64_t rows = view.stale; rows != 0; rows &= rows - 1) {
        Row(kernels, view, LowestBit(rows), n);
    }
    view.costed = n;
    view.stale = 0;
}

// Entry gone of the n described leaves the view and those above it move
// down one place, as the slots do.  Block moves, not one loop over the
// entries: GCC 12.2 dropped the call of such a loop altogether at -O1 and
// above (wrong code, gone with -fno-ipa-pure-const -fno-ipa-modref; clang
// kept it), and the model tests caught it.
template <class T> inline void ShiftDown(T (&a)[kSlots], int32_t gone, int32_t n)
{
    std::memmove(&a[gone], &a[gone + 1], static_cast<size_t>(n - gone - 1) * sizeof a[0]);
}

void ShiftView(View &view, int32_t gone, int32_t n)
{
    if (gone + 1 >= n) {
        return;
    }
    ShiftDown(view.shadow, gone, n);
    ShiftDown(view.left, gone, n);
    ShiftDown(view.top, gone, n);
    ShiftDown(view.right, gone, n);
    ShiftDown(view.bottom, gone, n);
    ShiftDown(view.area, gone, n);
    ShiftDown(view.partner, gone, n);
    ShiftDown(view.cost, gone, n);
}

// Slot gone of the n described has left the slots: the view follows, and a
// row whose partner it was goes stale.  A slot from costed up is no row's
// partner and lies above every partner (the merge pass mostly takes back
// the box it has just appended), so then no partner needs looking at.
void RemoveFromView(const Kernels &kernels, View &view, int32_t gone, int32_t n)
{
    const uint64_t lost = gone < view.costed ? kernels.partner_gone(view, gone, n) : 0;
    ShiftView(view, gone, n);
    view.stale = WithoutBit(view.stale | lost, gone);
    if (gone < view.costed) {
        --view.costed;
    }
}

// Slot k has just been filled with r: the view holds it, and its row is to
// be worked out.
void AppendToView(View &view, int32_t k, const ZK_Rect &r)
{
    Place(view, k, r);
    view.stale |= Bit(k);
}

// What an addition works with: the list, its view, the kernels, and whether
// the view may be used.
struct Adder {
    ZK_DirtyRect *self;
    View &view;
    const Kernels &kernels;
    bool kept;
};

// Whether the view may be used for this addition: it describes the held
// slots and its copy of them equals them.
bool Attached(const ZK_DirtyRect *self, const View &view, const Kernels &kernels)
{
    const int32_t n = self->count;
    return view.count == n && kernels.same_slots(view.shadow, self->rects, n);
}

// Works the view out afresh from the n held slots, all small: every row
// stale, nothing offered.
void SetUp(ZK_DirtyRect *self, View &view, int32_t n)
{
    for (int32_t k = 0; k < n; ++k) {
        Place(view, k, self->rects[k]);
    }
    view.stale = Bit(n) - 1;
    view.costed = 0;
    view.absorbed = 0;
}

// ---- Adding without a view ----------------------------------------------------

// The merge pass on the slots alone: the slot found is always the
// overlapping one with the highest index; it leaves the list, and the box of
// the two goes round again until it overlaps nothing, then takes the last
// slot.  This is the recursive merge unrolled: each round removes one slot,
// and only the outermost box is ever stored.  Returns whether rect was
// absorbed.
ZK_FOLD bool MergePlain(ZK_DirtyRect *self, const ZK_Rect &rect)
{
    ZK_Rect box = rect;
    int32_t count = self->count;
    const int32_t held = count;
    const auto scan = count >= kScanFrom ? ActiveKernels().scan_slots : nullptr;
    for (;;) {
        int32_t i = count - 1;
        if (scan != nullptr) {
            i = scan(self->rects, count, box);
        } else {
            while (i >= 0 && !Overlaps(self->rects[i], box)) {
                --i;
            }
        }
        if (i < 0) {
            break;
        }
        box = BoundingBox(self->rects[i], box);
        RemoveSlot(self, i, count - 1);
        --count;
    }
    if (count == held) {
        return false;
    }
    self->rects[count] = box;
    self->count = count + 1;
    return true;
}

// The forced merge of a full list of n (2 or more) with the newcomer in
// slot n, every pair costed.
// The cheapest pair of candidates 0 to n, costed here.
Pair CheapestCosted(const ZK_Rect *rects, int32_t n)
{
    return AllSmall(rects, n) ? CheapestSmall(rects, n) : CheapestExact(rects, n);
}

// The cheapest pair: by the table's kernel when it has one and every
// candidate is tiny, else costed here.
Pair CheapestOf(const ZK_Rect *rects, int32_t n)
{
    const Kernels &kernels = ActiveKernels();
    if (kernels.cheapest_tiny != nullptr) {
        const Pair best = kernels.cheapest_tiny(rects, n);
        if (best.i >= 0) {
            return best;
        }
    }
    return CheapestCosted(rects, n);
}

void MergePair(ZK_DirtyRect *self, Pair best, int32_t n)
{
    ZK_Rect *rects = self->rects;
    rects[best.i] = BoundingBox(rects[best.i], rects[best.j]);
    RemoveSlot(self, best.j, n);
}

void ForcedPlain(ZK_DirtyRect *self, int32_t n)
{
    MergePair(self, CheapestOf(self->rects, n), n);
}

ZK_FOLD void AddPlain(ZK_DirtyRect *self, const ZK_Rect &rect)
{
    if (MergePlain(self, rect)) {
        return;
    }
    const int32_t n = self->count;
    self->rects[n] = rect;
    if (n < self->max_count) {
        self->count = n + 1;
    } else if (n == 1) {
        // Two candidates are the only pair.
        self->rects[0] = BoundingBox(self->rects[0], rect);
    } else {
        ForcedPlain(self, n);
    }
}

// ---- The three ways of adding ---------------------------------------------

// ---- Adding with the view ------------------------------------------------------

// The merge pass as MergePlain's, the view following the slots.  A view
// that kDropAfterAbsorbed passes in a row have absorbed into held boxes is
// dropped.
bool MergePass(Adder &a, const ZK_Rect &rect)
{
    ZK_DirtyRect *self = a.self;
    if (rect.w <= 0 || rect.h <= 0) {
        return false;
    }
    ZK_Rect box = rect;
    int32_t count = self->count;
    const int32_t held = count;
    for (;;) {
        const int32_t i = a.kernels.last_overlap(a.view, count, EdgesOf(box));
        if (i < 0) {
            break;
        }
        box = BoundingBox(self->rects[i], box);
        RemoveSlot(self, i, count - 1);
        RemoveFromView(a.kernels, a.view, i, count);
        --count;
    }
    if (count == held) {
        return false;
    }
    self->rects[count] = box;
    self->count = count + 1;
    a.kept = Small(box) && ++a.view.absorbed < kDropAfterAbsorbed;
    if (a.kept) {
        AppendToView(a.view, count, box);
    }
    return true;
}

void Append(Adder &a, const ZK_Rect &rect)
{
    const int32_t at = a.self->count;
    a.self->rects[at] = rect;
    a.self->count = at + 1;
    AppendToView(a.view, at, rect);
}

// A full list merges the cheapest pair among its rectangles and the newcomer,
// placed in the scratch slot.
void ForcedMerge(Adder &a, const ZK_Rect &rect)
{
    ZK_DirtyRect *self = a.self;
    const int32_t n = self->count;
    ZK_Rect *rects = self->rects;
    rects[n] = rect;
    View &view = a.view;
    view.absorbed = 0;
    Catch(a.kernels, view, n);
    // Slot k's first cheapest pair is its kept one unless the newcomer, the
    // last it examines, is strictly cheaper; so the newcomer takes over as
    // partner just then, as the rows must take it in anyway, and the lowest
    // slot with the cheapest partner wins.
    Place(view, n, rect);
    const int32_t i = a.kernels.offer(view, n, EdgesAt(view, n), n);
    const auto j = static_cast<int32_t>(view.partner[i]);
    rects[i] = BoundingBox(rects[i], rects[j]);
    RemoveSlot(self, j, n);
    a.kept = Small(rects[i]);
    if (!a.kept) {
        return;
    }

    // The rows follow the merge: slot i grew, slot j left.  A row whose
    // partner was either goes stale, as does row i; every row below i takes
    // the grown slot i when it is now cheaper than its partner, or as cheap
    // and lower; partners above j move down.  One branch-free sweep.
    Place(view, i, rects[i]);
    const uint64_t lost = a.kernels.merged(view, i, j, n, EdgesAt(view, i)) | Bit(i);
    ShiftView(view, j, n + 1);
    view.stale = WithoutBit(lost, j);
    view.costed = n;
}

// Adds the small rect through the view; a box that leaves the small range
// drops it.
void AddKept(Adder &a, const ZK_Rect &rect)
{
    if (MergePass(a, rect)) {
        return;
    }
    if (a.self->count < a.self->max_count) {
        Append(a, rect);
        return;
    }
    ForcedMerge(a, rect);
}

// Adds rects[0] to rects[count - 1] to a list made with a maximum of
// kShortBelow or more, each read at its turn (they may be the list's own
// slots).  It adds on its slots alone until a forced merge of small
// rectangles sets the view up.
// The forced merge of a full list of n without a view, the newcomer in slot
// n: by the table's tiny-pair kernel where it can, else through a view set
// up now when every candidate is small, else costed exactly.
void ForcedWithoutView(Adder &a, const ZK_Rect &newcomer, int32_t n)
{
    ZK_DirtyRect *self = a.self;
    const Pair tiny = a.kernels.cheapest_tiny != nullptr ? a.kernels.cheapest_tiny(self->rects, n) : Pair{-1, -1};
    if (tiny.i >= 0) {
        // Every pair costed eight at a time costs less than keeping the
        // view (bench_dirty_rect's suite, instructions over the plain
        // list's with the view and with the kernel: forced merges at
        // maximum 16 0.53 and 0.41, at 32 0.20 and 0.23; sprites at 32
        // 0.37 and 0.34).
        MergePair(self, tiny, n);
    } else if (Small(newcomer) && AllSmall(self->rects, n - 1)) {
        // A forced merge of small rectangles: the view pays from here on.
        SetUp(self, a.view, n);
        a.kept = true;
        ForcedMerge(a, newcomer);
    } else {
        MergePair(self, CheapestCosted(self->rects, n), n);
    }
}

void AddLong(ZK_DirtyRect *self, const ZK_Rect *rects, int count)
{
    View &view = ViewOf(self);
    const Kernels &kernels = ActiveKernels();
    Adder a{self, view, kernels, Attached(self, view, kernels)};
    for (int k = 0; k < count; ++k) {
        const ZK_Rect newcomer = rects[k];
        a.kept = a.kept && Small(newcomer);
        if (a.kept) {
            AddKept(a, newcomer);
            continue;
        }
        if (MergePlain(self, newcomer)) {
            continue;
        }
        const int32_t n = self->count;
        self->rects[n] = newcomer;
        if (n < self->max_count) {
            self->count = n + 1;
            continue;
        }
        ForcedWithoutView(a, newcomer, n);
    }
    view.count = a.kept ? self->count : -1;
}

// One rectangle added to a long list that has no view: AddLong's plain
// steps without its set-up, the forced merge out of line.
ZK_NOINLINE void ForcedOne(ZK_DirtyRect *self, const ZK_Rect &newcomer, int32_t n)
{
    View &view = ViewOf(self);
    Adder a{self, view, ActiveKernels(), false};
    ForcedWithoutView(a, newcomer, n);
    view.count = a.kept ? self->count : -1;
}

ZK_FOLD void AddOneWithoutView(ZK_DirtyRect *self, const ZK_Rect &newcomer)
{
    if (MergePlain(self, newcomer)) {
        return;
    }
    const int32_t n = self->count;
    self->rects[n] = newcomer;
    if (n < self->max_count) {
        self->count = n + 1;
        return;
    }
    ForcedOne(self, newcomer, n);
}

// Adds rects[0] to rects[count - 1], each read at its turn.  A short list
// never has a view.
void AddAll(ZK_DirtyRect *self, const ZK_Rect *rects, int count)
{
    if (self->max_count >= kShortBelow) {
        AddLong(self, rects, count);
        return;
    }
    for (int k = 0; k < count; ++k) {
        const ZK_Rect newcomer = rects[k];
        AddPlain(self, newcomer);
    }
}

// Adds one rectangle, the common case: a short list, or a long one without
// a view, takes the plain steps in its caller.
ZK_FOLD void AddSingle(ZK_DirtyRect *self, const ZK_Rect &newcomer)
{
    if (self->max_count < kShortBelow) {
        AddPlain(self, newcomer);
    } else if (ViewOf(self).count < 0) {
        AddOneWithoutView(self, newcomer);
    } else {
        AddLong(self, &newcomer, 1);
    }
}

} // namespace

} // namespace zk_dirty_rect

using zk_dirty_rect::Record;

ZK_DirtyRect *ZK_DirtyRect_Create(int max_count)
{
    ZK_CHECK(max_count > 0 && max_count <= 32, nullptr);
    auto *record = static_cast<Record *>(std::malloc(sizeof(Record)));
    if (record == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    // Every slot an empty rectangle, so that reading any slot below the
    // maximum is defined.  Only the slots: clearing the whole block would
    // let the compiler turn malloc and memset into one calloc.  The view
    // describes nothing yet: it is set up once the list holds enough.
    ZK_DirtyRect *self = &record->list;
    std::memset(self->rects, 0, sizeof self->rects);
    self->max_count = max_count;
    self->count = 0;
    record->view.count = -1;
    record->view.costed = 0;
    record->view.stale = 0;
    record->view.absorbed = 0;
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
    const ZK_Rect newcomer = *rect;
    zk_dirty_rect::AddSingle(self, newcomer);
    return 0;
}

int ZK_DirtyRect_AddRects(ZK_DirtyRect *self, const ZK_Rect *rects, int count)
{
    ZK_CHECK(self != NULL, -1);
    ZK_CHECK(rects != NULL || count == 0, -1);
    ZK_CHECK(count >= 0, -1);
    zk_dirty_rect::AddAll(self, rects, count);
    return 0;
}

int ZK_DirtyRect_AddRectClipped(ZK_DirtyRect *self, const ZK_Rect *rect, const ZK_Rect *bounds)
{
    ZK_CHECK(self != NULL, -1);
    ZK_CHECK(rect != NULL, -1);
    ZK_CHECK(bounds != NULL, -1);
    // The overlap is {0, 0, 0, 0} or has a width and a height above 0.
    const ZK_Rect clipped = zk_rect_ops::Overlap(*rect, *bounds);
    if (clipped.w == 0) {
        return 0;
    }
    zk_dirty_rect::AddSingle(self, clipped);
    return 0;
}
