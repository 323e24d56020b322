#include "zk_rect.h"

#include "zk_private.h"
#include "zk_rect_ops.h"

#include <cstddef>
#include <cstdint>

static_assert(sizeof(ZK_Rect) == 4 * sizeof(int32_t) && offsetof(ZK_Rect, h) == 3 * sizeof(int32_t),
              "ZK_Rect is four 32-bit fields and nothing else: equality is byte equality");

using zk_rect_ops::BoundingBox;
using zk_rect_ops::Overlap;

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
