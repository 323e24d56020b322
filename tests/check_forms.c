// TEST_CHECK and TEST_CHECK_EQUAL compiled as C.
#include "check_forms.h"

// Defines the operands as globals and expands the row switch in a C unit, so TEST_CHECK takes its
// _Generic form; bit 41 is clear, so CheckBit41InC records a failure and returns 0.
uint64_t check_forms_flags = (UINT64_C(1) << 40) | 1u;
const char *check_forms_pointer = "text";
const char *check_forms_null = NULL;
unsigned char check_forms_byte = 0x80;
double check_forms_half = 0.5;
double check_forms_minus_zero = -0.0;

int CheckFormsInC(TestResult *result, int row)
{
    CHECK_FORMS_DISPATCH(result, row)
}

int CheckBit41InC(TestResult *result)
{
    return TEST_CHECK(result, check_forms_flags & (UINT64_C(1) << 41));
}

int CheckEqualInC(TestResult *result, int64_t expected, int64_t actual)
{
    return TEST_CHECK_EQUAL(result, expected, actual);
}
