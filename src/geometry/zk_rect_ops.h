/*
 * zk_rect_ops.h - the arithmetic of ZK_Rect_Union and ZK_Rect_Intersect on
 * two present rectangles, inline, for zk_rect.cpp and for the loops of the
 * dirty-rectangle list, which would otherwise pay a call and the argument
 * checks for every pair.  Private to the geometry module.
 */
#ifndef ZK_RECT_OPS_H
#define ZK_RECT_OPS_H

#include "zk_rect.h"

#include <algorithm>
#include <cstdint>

namespace zk_rect_ops {

// Far edges in 64 bits: x + w cannot overflow there.  A size that does not
// fit back into 32 bits wraps, as the 32-bit sums would.
inline int64_t Right(const ZK_Rect &r)
{
    return int64_t{r.x} + r.w;
}
inline int64_t Bottom(const ZK_Rect &r)
{
    return int64_t{r.y} + r.h;
}
inline int32_t Narrow(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// The bounding box of a and b.
inline ZK_Rect BoundingBox(const ZK_Rect &a, const ZK_Rect &b)
{
    const int32_t x = std::min(a.x, b.x);
    const int32_t y = std::min(a.y, b.y);
    const int64_t right = std::max(Right(a), Right(b));
    const int64_t bottom = std::max(Bottom(a), Bottom(b));
    const ZK_Rect box = {x, y, Narrow(right - x), Narrow(bottom - y)};
    return box;
}

// The overlap of a and b; {0, 0, 0, 0} when they do not overlap.
inline ZK_Rect Overlap(const ZK_Rect &a, const ZK_Rect &b)
{
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int64_t right = std::min(Right(a), Right(b));
    const int64_t bottom = std::min(Bottom(a), Bottom(b));
    if (right > left && bottom > top) {
        return ZK_Rect{left, top, Narrow(right - left), Narrow(bottom - top)};
    }
    return ZK_Rect{0, 0, 0, 0};
}

} // namespace zk_rect_ops

#endif /* ZK_RECT_OPS_H */
