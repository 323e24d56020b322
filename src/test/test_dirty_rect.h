/*
 * test_dirty_rect.h - the dirty-rectangle list's test cases.
 */
#ifndef TEST_DIRTY_RECT_H
#define TEST_DIRTY_RECT_H

#include "zk_test.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Folds rectangles into a list of maximum 2 in five scenarios (disjoint
 * appends, an overlap merge, the forced merge with the newcomer and with two
 * held rectangles, a chain of merges) and makes eleven checks on result.
 * When the list cannot be made, every check is made against the missing list
 * and fails, so the report shows that nothing was tested.
 */
void TestDirtyRect_AddRect(TestResult *result);

#ifdef __cplusplus
}
#endif

#endif /* TEST_DIRTY_RECT_H */
