#include "zk_rect.h"

#include "zk_private.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

static_assert(sizeof(ZK_Rect) == 4 * sizeof(int32_t) && offsetof(ZK_Rect, h) == 3 * sizeof(int32_t),
              "ZK_Rect is four 32-bit fields and nothing else: equality is byte equality");

namespace {

// Far edges in 64 bits: x + w cannot overflow there.  A size that does not
// fit back into 32 bits wraps, as the 32-bit sums would.
inline int64_t Right(const ZK_Rect &r) { return int64_t{r.x} + r.w; }
inline int64_t Bottom(const ZK_Rect &r) { return int64_t{r.y} + r.h; }
inline int32_t Narrow(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

} // namespace

int ZK_Rect_Union(ZK_Rect *result, const ZK_Rect *r1, const ZK_Rect *r2)
{
    ZK_CHECK(result != NULL, -1);
    if (r1 == nullptr && r2 == nullptr) {
        ZK_SetError(ZK_MSG_RECT_UNION_NULL);
        return -1;
    }
    if (r1 == nullptr || r2 == nullptr) {
        *result = r1 != nullptr ? *r1 : *r2;
        return 0;
    }
    // Everything is read before result is written: result may be r1 or r2.
    const int32_t x = std::min(r1->x, r2->x);
    const int32_t y = std::min(r1->y, r2->y);
    const int64_t right = std::max(Right(*r1), Right(*r2));
    const int64_t bottom = std::max(Bottom(*r1), Bottom(*r2));
    *result = ZK_Rect{x, y, Narrow(right - x), Narrow(bottom - y)};
    return 0;
}

int ZK_Rect_Intersect(ZK_Rect *result, const ZK_Rect *r1, const ZK_Rect *r2)
{
    ZK_CHECK(result != NULL, -1);
    if (r1 == nullptr && r2 == nullptr) {
        ZK_SetError(ZK_MSG_RECT_INTERSECT_NULL);
        return -1;
    }
    if (r1 == nullptr || r2 == nullptr) {
        *result = ZK_Rect{0, 0, 0, 0};
        return 0;
    }
    const int32_t left = std::max(r1->x, r2->x);
    const int32_t top = std::max(r1->y, r2->y);
    const int64_t right = std::min(Right(*r1), Right(*r2));
    const int64_t bottom = std::min(Bottom(*r1), Bottom(*r2));
    if (right > left && bottom > top) {
        *result = ZK_Rect{left, top, Narrow(right - left), Narrow(bottom - top)};
    } else {
        *result = ZK_Rect{0, 0, 0, 0};
    }
    return 0;
}
