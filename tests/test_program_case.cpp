// The program's own test case, run through the harness on a fresh result.
#include "test_dirty_rect.h"

#include <gtest/gtest.h>

TEST(DirtyRectCase, AllElevenChecksHoldOnTheRealList)
{
    TestResult *result = TestResult_Create();
    // ASSERT, not EXPECT: the lines below dereference result, so a null one must end the test
    // here.
    ASSERT_NE(result, nullptr);
    TestDirtyRect_AddRect(result);
    EXPECT_EQ(result->pass_count, 11);
    EXPECT_EQ(result->fail_count, 0);
    // Checked apart from fail_count, so a failure entered in only one of the two still shows.
    EXPECT_EQ(ZK_Array_GetSize(result->failures), 0);
    TestResult_Destroy(result);
}

TEST(DirtyRectCase, RunningTwiceOnOneResultKeepsCounting)
{
    TestResult *result = TestResult_Create();
    ASSERT_NE(result, nullptr);
    TestDirtyRect_AddRect(result);
    TestDirtyRect_AddRect(result);
    // 11 + 11: a run that reset the counts would leave 11.
    EXPECT_EQ(result->pass_count, 22);
    EXPECT_EQ(result->fail_count, 0);
    TestResult_Destroy(result);
}
