#include "zk_rect.h"

#include "zk_private.h"
#include "zk_rect_ops.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

static_assert(sizeof(ZK_Rect) == 4 * sizeof(int32_t) && offsetof(ZK_Rect, h) == 3 * sizeof(int32_t),
              "ZK_Rect is four 32-bit fields and nothing else: equality is byte equality");

using zk_rect_ops::Bottom;
using zk_rect_ops::BoundingBox;
using zk_rect_ops::Overlap;
using zk_rect_ops::Right;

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
    // The box is made whole before result is written: result may be r1 or
    // r2.
    *result = BoundingBox(*r1, *r2);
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
    *result = Overlap(*r1, *r2);
    return 0;
}

int ZK_Rect_Snap(const ZK_Rect *rect, int cell_size, const ZK_Rect *bounds, ZK_Rect *result)
{
    ZK_CHECK(rect != NULL, -1);
    ZK_CHECK(cell_size >= 8 && cell_size <= 256 && (cell_size & (cell_size - 1)) == 0, -1);
    ZK_CHECK(bounds != NULL, -1);
    ZK_CHECK(result != NULL, -1);
    // The overlap first, so a rectangle that misses bounds stays empty
    // although its snapped box might reach into them; an empty rectangle
    // has its far edge at or before its near one and goes the same way.
    const int64_t left = std::max(int64_t{rect->x}, int64_t{bounds->x});
    const int64_t top = std::max(int64_t{rect->y}, int64_t{bounds->y});
    const int64_t right = std::min(Right(*rect), Right(*bounds));
    const int64_t bottom = std::min(Bottom(*rect), Bottom(*bounds));
    if (right <= left || bottom <= top) {
        *result = ZK_Rect{0, 0, 0, 0};
        return 0;
    }
    // In 64 bits, masking with the negated cell size rounds down negative
    // edges too, and adding cell_size - 1 to a far edge below 2^32 cannot
    // overflow.  Snapped, the edges are cut to bounds again.
    const int64_t mask = -int64_t{cell_size};
    const int64_t snapped_left = std::max(left & mask, int64_t{bounds->x});
    const int64_t snapped_top = std::max(top & mask, int64_t{bounds->y});
    const int64_t snapped_right = std::min((right + cell_size - 1) & mask, Right(*bounds));
    const int64_t snapped_bottom = std::min((bottom + cell_size - 1) & mask, Bottom(*bounds));
    // Every edge lies within bounds, whose near edges are 32-bit values
    // and whose sizes are at most INT32_MAX: all four fit in 32 bits.
    *result =
        ZK_Rect{static_cast<int32_t>(snapped_left), static_cast<int32_t>(snapped_top),
                static_cast<int32_t>(snapped_right - snapped_left), static_cast<int32_t>(snapped_bottom - snapped_top)};
    return 0;
}
