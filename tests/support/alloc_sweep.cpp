/*
 * Runs the operation with the hook armed over attempt and teardown, failing one malloc later each
 * time. With three mallocs to make, runs 1 to 3 each meet a failure and run 4 meets none, so Sweep
 * returns 3.
 */
#include "alloc_sweep.h"

#include "alloc_hook.h"
#include "messages.h"
#include "zk_core.h"

#include <gtest/gtest.h>

namespace alloc_sweep {

int Sweep(const Steps &steps, const std::function<void(const Outcome &)> &judge, bool heap_runs_dry, int limit)
{
    for (int n = 1; n <= limit; ++n) {
        steps.setup();
        Outcome outcome{};
        outcome.n = n;
        {
            alloc_hook::Scope hook(n, heap_runs_dry);
            ZK_SetError("before");
            outcome.succeeded = steps.attempt();
            // Read before teardown, whose own library calls could replace the message.
            outcome.message = ZK_GetError();
            outcome.failed = alloc_hook::Failed();
            outcome.calls = alloc_hook::Calls();
            steps.teardown();
            outcome.live = alloc_hook::Live();
        }
        // The hook is disarmed by now, so the judge's own allocations are not counted.
        judge(outcome);
        if (outcome.failed == 0) {
            return outcome.calls;
        }
    }
    ADD_FAILURE() << "every one of " << limit << " runs met a failed allocation";
    return -1;
}

void ExpectCleanFailure(const Outcome &outcome)
{
    if (outcome.failed == 0) {
        EXPECT_TRUE(outcome.succeeded) << "with no allocation failed";
        return;
    }
    EXPECT_FALSE(outcome.succeeded) << "allocation " << outcome.n;
    EXPECT_EQ(outcome.message, msg::kOutOfMemory) << "allocation " << outcome.n;
    EXPECT_EQ(outcome.live, 0) << "allocation " << outcome.n;
}

} // namespace alloc_sweep
