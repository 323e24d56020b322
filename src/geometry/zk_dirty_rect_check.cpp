// The check of the dirty list's kept state, for the tests and the fuzzer:
// the view worked out afresh from its copy of the slots, against what is
// kept.  Apart from the list so that the fuzzer's build can leave it
// uninstrumented: it is the fuzzer's check, not code under test.
#include "zk_dirty_rect_kept.h"

#include <cstdint>

namespace zk_dirty_rect {

const char *KeptStateFault(const ZK_DirtyRect *self)
{
    const View &view = ViewOf(self);
    const int32_t n = view.count;
    if (n < 0) {
        return nullptr;
    }
    if (n > self->max_count || view.costed < 0 || view.costed > n) {
        return "the view's counts are out of range";
    }
    if ((view.stale >> n) != 0) {
        return "a row above the described slots is stale";
    }
    View fresh;
    for (int32_t k = 0; k < n; ++k) {
        if (!Small(view.shadow[k])) {
            return "the view describes a rectangle that is not small";
        }
        const Edges e = EdgesOf(view.shadow[k]);
        fresh.left[k] = e.left;
        fresh.top[k] = e.top;
        fresh.right[k] = e.right;
        fresh.bottom[k] = e.bottom;
        fresh.area[k] = e.area;
        if (e.left != view.left[k] || e.top != view.top[k] || e.right != view.right[k] || e.bottom != view.bottom[k] ||
            e.area != view.area[k]) {
            return "a slot's edges or area differ from its rectangle";
        }
    }
    // Each row that is neither stale nor above costed holds the first
    // cheapest of the slots above it and below costed.
    for (int32_t k = 0; k < view.costed; ++k) {
        if ((view.stale & Bit(k)) != 0) {
            continue;
        }
        int64_t partner = kNone;
        int64_t cost = kNoCost;
        if (k + 1 < view.costed) {
            partner = CheapestScalar(fresh, k + 1, view.costed, EdgesAt(fresh, k));
            cost = CostAt(fresh, static_cast<int32_t>(partner), EdgesAt(fresh, k));
        }
        if (view.partner[k] != partner || view.cost[k] != cost) {
            return "a row's partner or cost differs from its cheapest pair";
        }
    }
    for (int32_t k = view.costed; k < n; ++k) {
        if ((view.stale & Bit(k)) == 0) {
            return "a row not yet offered every partner is not stale";
        }
    }
    return nullptr;
}

} // namespace zk_dirty_rect
