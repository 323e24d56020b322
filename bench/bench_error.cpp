// ZK_SetError against SDL_SetError and a bare snprintf into a buffer of the
// same 1024 bytes, the floor for any printf-style message store.  Two
// messages: one of the library's fixed texts (no conversion at all) and its
// argument-check form "Failed '%s'." with one string.
#include "bench_support.h"

#include "zk_core.h"
#include "zk_private.h"

#include <SDL.h>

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

void ZkFixed(benchmark::State &state)
{
    for (auto _ : state) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, 1);
}

void ZkString(benchmark::State &state)
{
    for (auto _ : state) {
        ZK_SetError(ZK_MSG_FAILED_CHECK, g_condition);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, 1);
}

void SdlFixed(benchmark::State &state)
{
    for (auto _ : state) {
        SDL_SetError(ZK_MSG_OUT_OF_MEMORY);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, 1);
}

void SdlString(benchmark::State &state)
{
    for (auto _ : state) {
        SDL_SetError(ZK_MSG_FAILED_CHECK, g_condition);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, 1);
}

void SnprintfFixed(benchmark::State &state)
{
    for (auto _ : state) {
        Snprintf(ZK_MSG_OUT_OF_MEMORY);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, 1);
}

void SnprintfString(benchmark::State &state)
{
    for (auto _ : state) {
        Snprintf(ZK_MSG_FAILED_CHECK, g_condition);
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, 1);
}

} // namespace

BENCHMARK(ZkFixed)->Name("error/fixed/zelkit");
BENCHMARK(SdlFixed)->Name("error/fixed/SDL_SetError");
BENCHMARK(SnprintfFixed)->Name("error/fixed/snprintf");
BENCHMARK(ZkString)->Name("error/one %s/zelkit");
BENCHMARK(SdlString)->Name("error/one %s/SDL_SetError");
BENCHMARK(SnprintfString)->Name("error/one %s/snprintf");

int main(int argc, char **argv)
{
    return bench::Main(argc, argv);
}
