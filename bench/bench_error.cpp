// ZK_SetError against SDL_SetError and a bare snprintf into a buffer of the
// same 1024 bytes, the floor for any printf-style message store.  Two
// messages: one of the library's fixed texts (no conversion at all) and its
// argument-check form "Failed '%s'." with one string.
#include "bench_support.h"

#include "zk_config.h"
#include "zk_core.h"
#include "zk_private.h"

#include ZK_SDL_HEADER

#include <cstdarg>
#include <cstdio>

namespace {

// Not a string the compiler can see into at the call.
const char *volatile g_condition = "self != NULL";

// The floor: the same variadic call shape as ZK_SetError, formatting into
// 1024 bytes and nothing more.  Out of line, so the compiler cannot turn a
// literal without conversions into a copy at the call.
char g_buffer[ZK_ERROR_CAPACITY];

__attribute__((noinline)) ZK_PRINTF_FORMAT(1, 2) void Snprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_buffer, sizeof g_buffer, format, args);
    va_end(args);
}

template <class Set> void Messages(benchmark::State &state, Set set)
{
    for (auto _ : state) {
        set();
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, 1);
}

template <class Set> void Add(const char *name, Set set)
{
    benchmark::RegisterBenchmark(name, [=](benchmark::State &state) { Messages(state, set); });
}

void Register()
{
    Add("error/fixed/zelkit", [] { ZK_SetError(ZK_MSG_OUT_OF_MEMORY); });
    Add("error/fixed/SDL_SetError", [] { SDL_SetError(ZK_MSG_OUT_OF_MEMORY); });
    Add("error/fixed/snprintf", [] { Snprintf(ZK_MSG_OUT_OF_MEMORY); });
    Add("error/one %s/zelkit", [] { ZK_SetError(ZK_MSG_FAILED_CHECK, g_condition); });
    Add("error/one %s/SDL_SetError", [] { SDL_SetError(ZK_MSG_FAILED_CHECK, g_condition); });
    Add("error/one %s/snprintf", [] { Snprintf(ZK_MSG_FAILED_CHECK, g_condition); });
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    return bench::Main(argc, argv);
}
