// xorshift64*: a small random source for the model traces, the same
// sequence on every machine, so a failing step can be replayed by its seed.
#pragma once

#include <cstddef>
#include <cstdint>

struct Random {
    uint64_t state;
    uint32_t Next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 2685821657736338717ULL) >> 32);
    }
    // lo to hi, both included; hi - lo below 2^32.
    int32_t Between(int32_t lo, int32_t hi)
    {
        return lo + static_cast<int32_t>(Next() % (static_cast<uint32_t>(hi - lo) + 1U));
    }
    template <class T, size_t N> T Pick(const T (&values)[N]) { return values[Next() % N]; }
};
