#include "alloc_hook.h"

#include <cstdlib>

extern "C" {
void *__real_malloc(size_t size);
void __real_free(void *ptr);
void *__wrap_malloc(size_t size);
void __wrap_free(void *ptr);
}

namespace {

// Plain arrays, not containers: the wrappers must not allocate.
constexpr int kMaxTracked = 1 << 16;
void *tracked[kMaxTracked];
int tracked_count;

bool armed;
int calls;
int failed;
int fail_at;
bool fail_after_too;

void Track(void *ptr)
{
    if (tracked_count < kMaxTracked) {
        tracked[tracked_count++] = ptr;
    } else {
        std::abort(); // a test that needs more is misusing the hook
    }
}

void Untrack(void *ptr)
{
    for (int i = tracked_count - 1; i >= 0; --i) {
        if (tracked[i] == ptr) {
            tracked[i] = tracked[--tracked_count];
            return;
        }
    }
}

} // namespace

extern "C" void *__wrap_malloc(size_t size)
{
    if (!armed) {
        return __real_malloc(size);
    }
    ++calls;
    if (calls == fail_at || (fail_after_too && fail_at != 0 && calls > fail_at)) {
        ++failed;
        return nullptr;
    }
    void *ptr = __real_malloc(size);
    if (ptr != nullptr) {
        Track(ptr);
    }
    return ptr;
}

extern "C" void __wrap_free(void *ptr)
{
    if (ptr != nullptr) {
        Untrack(ptr);
    }
    __real_free(ptr);
}

namespace alloc_hook {

void Arm(int fail_at_call, bool fail_later_calls)
{
    calls = 0;
    failed = 0;
    tracked_count = 0;
    fail_at = fail_at_call;
    fail_after_too = fail_later_calls;
    armed = true;
}

void Disarm()
{
    armed = false;
}

int Calls()
{
    return calls;
}
int Failed()
{
    return failed;
}
int Live()
{
    return tracked_count;
}

} // namespace alloc_hook
