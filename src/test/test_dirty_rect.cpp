/*
 * The dirty-rectangle list's test case.
 *
 * The report names each check by this file and its line, and those places
 * are part of what the case promises: a failure report from one build can be
 * read against the source of another.  Keep every check on its line when
 * editing above it.
 */
#include "test_dirty_rect.h"

#include "zk_dirty_rect.h"

// When the list cannot be made there is no slot to compare; the equality
// checks then compare against this all-ones rectangle, which no expected
// value equals, so they fail instead of reading through null.
static ZK_Rect *SlotOrMissing(ZK_DirtyRect *dirty, int index)
{
    static ZK_Rect missing = {-1, -1, -1, -1};
    ZK_Rect *slot = ZK_DirtyRect_GetRect(dirty, index);
    return slot != nullptr ? slot : &missing;
}

#define ZK_DirtyRect_GetRect SlotOrMissing

static void Add(ZK_DirtyRect *dirty, int x, int y, int w, int h)
{
    const ZK_Rect rect = {x, y, w, h};
    ZK_DirtyRect_AddRect(dirty, &rect);
}

void TestDirtyRect_AddRect(TestResult *result)
{
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(2);
    ZK_Rect expect;
    ZK_Rect expect1;
    ZK_Rect expect2;

    // Two disjoint rectangles are appended.
    Add(dirty, 0, 0, 10, 10);
    Add(dirty, 50, 50, 10, 10);

    TEST_CHECK(result, ZK_DirtyRect_GetSize(dirty) == 2);

    // An overlapping rectangle merges into the bounding box.
    ZK_DirtyRect_Clear(dirty);
    expect = ZK_Rect{0, 0, 15, 15};
    Add(dirty, 0, 0, 10, 10);
    Add(dirty, 5, 5, 10, 10);

    TEST_CHECK(result, ZK_DirtyRect_GetSize(dirty) == 1);
    TEST_CHECK_EQUAL(result, expect, *ZK_DirtyRect_GetRect(dirty, 0));

    // Full list, a newcomer that only touches slot 0: the pairs cost 900, 0
    // and 800, so the newcomer joins slot 0.
    ZK_DirtyRect_Clear(dirty);
    expect1 = ZK_Rect{0, 0, 20, 10};
    expect2 = ZK_Rect{100, 0, 10, 10};
    Add(dirty, 0, 0, 10, 10);
    Add(dirty, 100, 0, 10, 10);
    Add(dirty, 10, 0, 10, 10);

    TEST_CHECK(result, ZK_DirtyRect_GetSize(dirty) == 2);
    TEST_CHECK_EQUAL(result, expect1, *ZK_DirtyRect_GetRect(dirty, 0));
    TEST_CHECK_EQUAL(result, expect2, *ZK_DirtyRect_GetRect(dirty, 1));

    // Full list, a newcomer that overlaps nothing: the pairs cost 100, 900
    // and 700, so the two held rectangles merge and the newcomer follows.
    ZK_DirtyRect_Clear(dirty);
    expect1 = ZK_Rect{0, 0, 30, 10};
    expect2 = ZK_Rect{100, 0, 10, 10};
    Add(dirty, 0, 0, 10, 10);
    Add(dirty, 20, 0, 10, 10);
    Add(dirty, 100, 0, 10, 10);

    TEST_CHECK(result, ZK_DirtyRect_GetSize(dirty) == 2);
    TEST_CHECK_EQUAL(result, expect1, *ZK_DirtyRect_GetRect(dirty, 0));
    TEST_CHECK_EQUAL(result, expect2, *ZK_DirtyRect_GetRect(dirty, 1));

    // A chain: the newcomer merges with the last slot, and their box then
    // with the first, leaving one rectangle.
    ZK_DirtyRect_Clear(dirty);
    expect = ZK_Rect{0, 0, 10, 110};
    Add(dirty, 0, 0, 10, 20);
    Add(dirty, 0, 100, 10, 10);
    Add(dirty, 0, 10, 10, 100);

    TEST_CHECK(result, ZK_DirtyRect_GetSize(dirty) == 1);
    TEST_CHECK_EQUAL(result, expect, *ZK_DirtyRect_GetRect(dirty, 0));

    ZK_DirtyRect_Destroy(dirty);
}
