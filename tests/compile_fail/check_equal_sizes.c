/* Must not compile: TEST_CHECK_EQUAL on operands of different sizes (8 and
 * 4 bytes on every target). */
#include "zk_test.h"

#include <stdint.h>

int CompareDifferentSizes(TestResult *result);

int CompareDifferentSizes(TestResult *result)
{
    int64_t expected = 1;
    int32_t actual = 1;
    return TEST_CHECK_EQUAL(result, expected, actual);
}
