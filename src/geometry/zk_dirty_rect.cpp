#include "zk_dirty_rect.h"

#include "zk_private.h"
#include "zk_rect_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(((ZK_DirtyRect *)nullptr)->rects) == 33 * sizeof(ZK_Rect),
              "up to 32 held rectangles plus the scratch slot of a full list");
static_assert(ZK_DIRTYRECT_MAX == 32, "the creation check below spells the bound out");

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

// Folds rect into whatever held rectangles it overlaps.  The slot found is
// always the overlapping one with the highest index; it leaves the list, and
// the box of the two goes round again until it overlaps nothing, then takes
// the last slot.  This is the recursive merge unrolled: each round removes
// one slot, and only the outermost box is ever stored.  Returns whether rect
// was absorbed.
bool MergePass(ZK_DirtyRect *self, const ZK_Rect &rect)
{
    ZK_Rect box = rect;
    int32_t count = self->count;
    const int32_t held = count;
    for (;;) {
        int32_t i = count - 1;
        while (i >= 0 && !Overlaps(self->rects[i], box)) {
            --i;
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

// A full list merges the cheapest pair among its rectangles and the newcomer,
// placed in the scratch slot.
void ForcedMerge(ZK_DirtyRect *self, const ZK_Rect &rect)
{
    const int32_t count = self->count;
    ZK_Rect *rects = self->rects;
    rects[count] = rect;
    const Pair best = AllSmall(rects, count) ? CheapestSmall(rects, count) : CheapestExact(rects, count);
    rects[best.i] = BoundingBox(rects[best.i], rects[best.j]);
    RemoveSlot(self, best.j, count);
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
    self->max_count = max_count;
    self->count = 0;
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
    if (MergePass(self, newcomer)) {
        return 0;
    }
    if (self->count < self->max_count) {
        self->rects[self->count++] = newcomer;
        return 0;
    }
    ForcedMerge(self, newcomer);
    return 0;
}
