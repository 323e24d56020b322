#include "alloc_hook.h"

#include <cstdlib>
#include <new>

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

#ifdef __EMSCRIPTEN__

// On the web the C++ runtime is linked into the module, so its operator new
// would reach the wrappers too, and a test's own strings, traces and
// messages would count and fail as if the library had made them (natively
// it is a shared library whose malloc calls the link never wraps).  The
// replaceable allocation functions go around the wrappers instead, so the
// hook sees the C library's malloc and free as the library calls them.
void *operator new(std::size_t size)
{
    void *ptr = __real_malloc(size != 0 ? size : 1);
    if (ptr == nullptr) {
        std::abort(); // no exceptions in this build: the test binary is out of memory
    }
    return ptr;
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return __real_malloc(size != 0 ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return __real_malloc(size != 0 ? size : 1);
}
void operator delete(void *ptr) noexcept
{
    __real_free(ptr);
}
void operator delete[](void *ptr) noexcept
{
    __real_free(ptr);
}
void operator delete(void *ptr, std::size_t) noexcept
{
    __real_free(ptr);
}
void operator delete[](void *ptr, std::size_t) noexcept
{
    __real_free(ptr);
}

#endif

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

Aside::Aside() : was_armed_(armed)
{
    armed = false;
}

Aside::~Aside()
{
    armed = was_armed_;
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
