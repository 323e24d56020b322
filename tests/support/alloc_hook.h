// Failing and counting heap allocations in the test binary.
//
// The test binary is linked with -Wl,--wrap=malloc,--wrap=free, so every
// malloc and free that the library (and the tests) call goes through the
// wrappers in alloc_hook.cpp; the library itself keeps calling malloc and
// free directly.  While armed, the wrappers count calls, fail the n-th
// malloc on demand and keep track of the blocks handed out, so a test can
// see that a failed routine left nothing allocated.  On the web, where the
// C++ runtime is inside the test binary, operator new and delete are
// routed around the wrappers (alloc_hook.cpp), so the C++ runtime's
// allocations are not counted there either.
#pragma once

#include <cstddef>

namespace alloc_hook {

// Starts counting from zero.  fail_at is the 1-based number of the malloc
// call to fail from now on (0: fail none); fail_after_too makes every later
// call fail as well.
void Arm(int fail_at = 0, bool fail_after_too = false);
// Stops failing and counting; tracked blocks stay tracked until freed.
void Disarm();

int Calls();  // malloc calls since Arm
int Failed(); // calls that were made to fail
int Live();   // blocks handed out since Arm and not yet freed

// Sets the hook aside for its scope: what is allocated and freed meanwhile
// is neither counted, failed nor tracked.  For the C library's own
// allocations where it is linked into the test binary (the web).
struct Aside {
    Aside();
    ~Aside();
    Aside(const Aside &) = delete;
    Aside &operator=(const Aside &) = delete;

private:
    bool was_armed_;
};

// Disarms on scope exit, so a failing assertion cannot leave the hook armed.
struct Scope {
    explicit Scope(int fail_at = 0, bool fail_after_too = false) { Arm(fail_at, fail_after_too); }
    ~Scope() { Disarm(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

} // namespace alloc_hook
