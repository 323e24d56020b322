// The conditions that TEST_CHECK is tried on, as C and as C++, and what a
// check of each returns: an int (or narrower) condition comes back
// unchanged, any other true one as 1, a false one as 0.
#pragma once

#include "zk_test.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern uint64_t check_forms_flags;      // bit 40 and bit 0 set
extern const char *check_forms_pointer; // non-null
extern const char *check_forms_null;    // null
extern unsigned char check_forms_byte;  // 0x80
extern double check_forms_half;         // 0.5
extern double check_forms_minus_zero;   // -0.0

// X(name, condition, returned)
#define CHECK_FORMS_CASES(X)                                 \
    X(Bit40, check_forms_flags &(UINT64_C(1) << 40), 1)      \
    X(Bit41Clear, check_forms_flags &(UINT64_C(1) << 41), 0) \
    X(TwoTo32, 4294967296LL, 1)                              \
    X(TwoTo32Unsigned, UINT64_C(4294967296) + 0u, 1)         \
    X(IntTwo, 2, 2)                                          \
    X(IntMinusFive, -5, -5)                                  \
    X(IntZero, 0, 0)                                         \
    X(Half, check_forms_half, 1)                             \
    X(MinusZero, check_forms_minus_zero, 0)                  \
    X(Pointer, check_forms_pointer, 1)                       \
    X(NullPointer, check_forms_null, 0)                      \
    X(Byte, check_forms_byte, 0x80)

enum {
#define CHECK_FORMS_ENUM(name, condition, returned) kCheckForms##name,
    CHECK_FORMS_CASES(CHECK_FORMS_ENUM)
#undef CHECK_FORMS_ENUM
        kCheckFormsCount
};

// The body of a function that runs row's TEST_CHECK on result and returns
// what it returned, or -1 for a row out of range. Expanded once in a C file
// and once in a C++ one, so that each language compiles the checks itself.
#define CHECK_FORMS_CASE(name, condition, returned) \
    case kCheckForms##name:                         \
        return TEST_CHECK(check_forms_result, condition);
#define CHECK_FORMS_DISPATCH(result, row)                \
    {                                                    \
        TestResult *const check_forms_result = (result); \
        switch (row) {                                   \
            CHECK_FORMS_CASES(CHECK_FORMS_CASE)          \
        default:                                         \
            return -1;                                   \
        }                                                \
    }

// Runs row's TEST_CHECK on result as C code and returns what it returned.
int CheckFormsInC(TestResult *result, int row);

// A failing check on a 64-bit flag, written out, as C code.
int CheckBit41InC(TestResult *result);

// TEST_CHECK_EQUAL as C code on two int64_t values.
int CheckEqualInC(TestResult *result, int64_t expected, int64_t actual);

#ifdef __cplusplus
}
#endif
