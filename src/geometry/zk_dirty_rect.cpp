#include "zk_dirty_rect.h"

#include "zk_private.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(((ZK_DirtyRect *)nullptr)->rects) == 33 * sizeof(ZK_Rect),
              "up to 32 held rectangles plus the scratch slot of a full list");
static_assert(ZK_DIRTYRECT_MAX == 32, "the creation check below spells the bound out");

namespace {

// The added area of a merge, exactly.  An area is w * h of two 32-bit values,
// so it fits 64 bits, but the sum of three does not always; the cost is kept
// as a 128-bit two's-complement pair (the high word stays within -2..1).
// A type of its own rather than __int128, which 32-bit targets lack.
struct Cost {
    int64_t hi;
    uint64_t lo;
};

inline int64_t Area(const ZK_Rect &r) { return int64_t{r.w} * r.h; }

inline Cost Wide(int64_t v) { return Cost{v < 0 ? -1 : 0, static_cast<uint64_t>(v)}; }

inline Cost Minus(Cost a, Cost b)
{
    const uint64_t borrow = a.lo < b.lo ? 1 : 0;
    return Cost{a.hi - b.hi - static_cast<int64_t>(borrow), a.lo - b.lo};
}

inline bool Less(Cost a, Cost b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }

// Bounding box area minus the areas of the two rectangles it replaces.
inline Cost MergeCost(const ZK_Rect &a, const ZK_Rect &b)
{
    ZK_Rect box;
    ZK_Rect_Union(&box, &a, &b);
    return Minus(Minus(Wide(Area(box)), Wide(Area(a))), Wide(Area(b)));
}

inline bool Overlaps(const ZK_Rect &a, const ZK_Rect &b)
{
    ZK_Rect overlap;
    return ZK_Rect_Intersect(&overlap, &a, &b) == 0 && overlap.w > 0 && overlap.h > 0;
}

inline void RemoveSlot(ZK_DirtyRect *self, int32_t index, int32_t last)
{
    // Slots index + 1 to last move down by one, in order.
    if (index < last) {
        std::memmove(&self->rects[index], &self->rects[index + 1],
                     static_cast<size_t>(last - index) * sizeof(ZK_Rect));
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
    bool absorbed = false;
    for (;;) {
        int32_t i = self->count - 1;
        while (i >= 0 && !Overlaps(self->rects[i], box)) {
            --i;
        }
        if (i < 0) {
            break;
        }
        ZK_Rect_Union(&box, &self->rects[i], &box);
        RemoveSlot(self, i, self->count - 1);
        --self->count;
        absorbed = true;
    }
    if (absorbed) {
        self->rects[self->count++] = box;
    }
    return absorbed;
}

// A full list merges the cheapest pair among its rectangles and the newcomer,
// placed in the scratch slot; the first pair examined wins ties.
void ForcedMerge(ZK_DirtyRect *self, const ZK_Rect &rect)
{
    const int32_t count = self->count;
    ZK_Rect *rects = self->rects;
    rects[count] = rect;
    int32_t best_i = 0;
    int32_t best_j = 1;
    Cost best = MergeCost(rects[0], rects[1]);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j <= count; ++j) {
            const Cost cost = MergeCost(rects[i], rects[j]);
            if (Less(cost, best)) {
                best = cost;
                best_i = i;
                best_j = j;
            }
        }
    }
    ZK_Rect_Union(&rects[best_i], &rects[best_i], &rects[best_j]);
    RemoveSlot(self, best_j, count);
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
