// The allocation-failure sweep: an operation run again and again with its
// 1st, 2nd, ... heap allocation failed, until a run meets no failure.
//
// Every suite that sweeps goes through Sweep, so the arming, the order of
// set-up and tear-down and what is counted are the same everywhere.
#pragma once

#include <functional>
#include <string>

namespace alloc_sweep {

struct Steps {
    // Before each run, with no allocation failed or counted: what the
    // operation works on.
    std::function<void()> setup = [] {};
    // The operation, with the hook armed; true when it succeeded.  It either
    // undoes its own work or leaves that to teardown.
    std::function<bool()> attempt;
    // After each run, still counted, so what it frees is no leak.
    std::function<void()> teardown = [] {};
};

// What one run saw.
struct Outcome {
    int n;               // the malloc call made to fail
    bool succeeded;      // what attempt returned
    std::string message; // the last error right after attempt
    int failed;          // malloc calls made to fail in the run
    int calls;           // malloc calls in the run, teardown excluded
    int live;            // blocks of the run still allocated after teardown
};

// Runs steps for n = 1, 2, ... with the n-th malloc failing (and with
// heap_runs_dry every malloc after it too), ZK_SetError("before") just
// before attempt, and hands each run's outcome to judge.  Stops after the
// first run that meets no failure and returns its count of malloc calls,
// which is also the count of runs that met one.  Returns -1, with a test
// failure, when every one of limit runs met a failure.
int Sweep(const Steps &steps, const std::function<void(const Outcome &)> &judge, bool heap_runs_dry = false,
          int limit = 100);

// The judge of an operation that has one failure value: a run that met a
// failure returns it, stores the out-of-memory message and leaves nothing
// allocated; the run that met none succeeds.
void ExpectCleanFailure(const Outcome &outcome);

} // namespace alloc_sweep
