// What every fuzzer here shares: a reader that turns any byte string into a
// stream of fields, and a check that stops the run with a readable reason.
//
// Each fuzzer decides its own input layout out of these fields; the layouts
// are described at the top of each fuzzer and produced for the seed corpus by
// make_corpus.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Little-endian fields read from the front of the input.  Past the end every
// field reads as zero, so a truncated input is still a valid one.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), left_(size) {}

    bool Empty() const { return left_ == 0; }
    size_t Left() const { return left_; }

    uint8_t U8()
    {
        if (left_ == 0) {
            return 0;
        }
        --left_;
        return *data_++;
    }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            v |= static_cast<uint32_t>(U8()) << shift;
        }
        return v;
    }
    uint64_t U64()
    {
        const uint64_t low = U32();
        return low | static_cast<uint64_t>(U32()) << 32;
    }
    int8_t I8() { return static_cast<int8_t>(U8()); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }

    // The rest of the input, consumed.
    const uint8_t *Rest(size_t *size)
    {
        const uint8_t *rest = data_;
        *size = left_;
        data_ += left_;
        left_ = 0;
        return rest;
    }

private:
    const uint8_t *data_;
    size_t left_;
};

[[noreturn]] inline void Fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzz

// Aborts the run, which libFuzzer reports as a crash and saves the input.
#define FUZZ_CHECK(cond)                           \
    do {                                           \
        if (!(cond)) {                             \
            fuzz::Fail(#cond, __FILE__, __LINE__); \
        }                                          \
    } while (0)
