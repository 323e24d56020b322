// The harness under careless and hostile test cases: cases that install and
// uninstall a pool registry, take themselves out of their suite, lose
// failure records to an exhausted heap; check forms on conditions wider than
// int, in C and C++; a report stream that takes no writes.
#include "check_forms.h"
#include "test_main.h"
#include "zk_pool.h"
#include "zk_test.h"

#include "alloc_hook.h"
#include "report_text.h"
#include "sdl_hook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using report_text::Block;
using report_text::RunSuite;
using report_text::Totals;

// --- Check forms ------------------------------------------------------------

namespace {

int CheckFormsInCxx(TestResult *result, int row)
{
    CHECK_FORMS_DISPATCH(result, row)
}

struct CheckFormsRow {
    const char *name;
    int returned;
};

const CheckFormsRow kCheckFormsRows[] = {
#define CHECK_FORMS_ROW(name, condition, returned) {#name, returned},
    CHECK_FORMS_CASES(CHECK_FORMS_ROW)
#undef CHECK_FORMS_ROW
};

} // namespace

// Any scalar counts as if would count it, whatever its width; an int (or
// narrower) condition comes back unchanged.
TEST(CheckForms, EveryScalarConditionCountsAsIfWouldCountIt)
{
    for (int row = 0; row < kCheckFormsCount; ++row) {
        const CheckFormsRow &c = kCheckFormsRows[row];
        for (const bool in_c : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (in_c ? " in C" : " in C++"));
            TestResult *result = TestResult_Create();
            ASSERT_NE(result, nullptr);
            const int returned = in_c ? CheckFormsInC(result, row) : CheckFormsInCxx(result, row);
            EXPECT_EQ(returned, c.returned);
            EXPECT_EQ(result->pass_count, c.returned != 0 ? 1 : 0);
            EXPECT_EQ(result->fail_count, c.returned != 0 ? 0 : 1);
            TestResult_Destroy(result);
        }
    }
}

TEST(CheckForms, AWideConditionKeepsItsTextInTheMessage)
{
    TestResult *result = TestResult_Create();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(CheckBit41InC(result), 0);
    EXPECT_EQ(TEST_CHECK(result, check_forms_flags & (UINT64_C(1) << 41)), 0);
    for (int i = 0; i < 2; ++i) {
        TestFailure *fail = TestResult_GetFailure(result, i);
        ASSERT_NE(fail, nullptr);
        EXPECT_STREQ(ZK_String_CStr(fail->message), "Failed 'check_forms_flags & (UINT64_C(1) << 41)'.");
    }
    TestResult_Destroy(result);
}

TEST(CheckForms, CheckEqualInCComparesSameSizedOperands)
{
    TestResult *result = TestResult_Create();
    ASSERT_NE(result, nullptr);
    EXPECT_NE(CheckEqualInC(result, INT64_C(1) << 40, INT64_C(1) << 40), 0);
    EXPECT_EQ(CheckEqualInC(result, INT64_C(1) << 40, 1), 0);
    EXPECT_EQ(result->pass_count, 1);
    EXPECT_EQ(result->fail_count, 1);
    TestResult_Destroy(result);
}

// --- Cases beside the pools ---------------------------------------------------

namespace {

bool pools_untouched;

// A registry installed and uninstalled around a failed check: the failure's
// message must not come from it.
void InstallFailUninstall(TestResult *result)
{
    ZK_PoolRegistry_Install();
    TestResult_Check(result, 0, "pools.c", 3, "while installed");
    pools_untouched = zk_pool_registry != nullptr && zk_pool_registry->pools == nullptr;
    ZK_PoolRegistry_Uninstall();
}

// The registry was installed before the run; the case fails, then takes it
// away.
void FailUninstall(TestResult *result)
{
    TestResult_Check(result, 0, "pools.c", 4, "installed before");
    pools_untouched = zk_pool_registry != nullptr && zk_pool_registry->pools == nullptr;
    ZK_PoolRegistry_Uninstall();
}

} // namespace

TEST(HarnessBesideThePools, FailureMessagesOutliveARegistryTheCaseRemoves)
{
    struct {
        const char *name;
        TestFunc func;
        bool install_before;
        int line;
        const char *message;
    } cases[] = {
        {"InstallFailUninstall", InstallFailUninstall, false, 3, "while installed"},
        {"FailUninstall", FailUninstall, true, 4, "installed before"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alloc_hook::Scope hook;
        TestSuite *suite = TestSuite_Create("pools");
        ASSERT_EQ(TestSuite_AddTest(suite, c.name, c.func), 0);
        if (c.install_before) {
            ASSERT_EQ(ZK_PoolRegistry_Install(), 0);
        }
        pools_untouched = false;
        EXPECT_EQ(RunSuite(suite),
                  "testing " + std::string(c.name) + "...\n" + Block("pools.c", c.line, c.message) + Totals(0, 1));
        EXPECT_TRUE(pools_untouched) << "the failure took its message from the pools";
        EXPECT_EQ(zk_pool_registry, nullptr);
        TestSuite_Destroy(suite);
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
}

// --- Failures without their records ------------------------------------------

namespace {

// Five failed checks on lines 1 to 5, with passing ones between.
void FiveFail(TestResult *result)
{
    for (int line = 1; line <= 5; ++line) {
        TestResult_Check(result, 0, "five.c", line, "failed");
        TestResult_Check(result, 1, "five.c", 100 + line, "holds");
    }
}

} // namespace

// Each allocation of the case fails in turn (the record, its message, the
// list's growth): every stored failure stays at the index of its check, and
// a missing one reads as the placeholder block in its own place.
TEST(HarnessMissingRecords, EachFailureKeepsTheIndexOfItsCheck)
{
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        TestResult *result = TestResult_Create();
        ASSERT_NE(result, nullptr);
        int failed;
        {
            alloc_hook::Scope hook(n);
            FiveFail(result);
            failed = alloc_hook::Failed();
        }
        EXPECT_EQ(result->fail_count, 5);
        EXPECT_EQ(result->pass_count, 5);
        int missing = 0;
        for (int i = 0; i < result->fail_count; ++i) {
            TestFailure *fail = TestResult_GetFailure(result, i);
            if (fail == nullptr) {
                ++missing;
            } else {
                EXPECT_EQ(fail->line, i + 1) << "index " << i;
            }
        }
        EXPECT_LE(missing, 1);
        TestResult_Destroy(result);
        if (failed == 0) {
            break;
        }
    }
}

namespace {

// Three failed checks; the second one's record cannot be had (it is the
// first allocation of a failed check).
void SecondRecordMissing(TestResult *result)
{
    TestResult_Check(result, 0, "three.c", 1, "first");
    {
        alloc_hook::Scope hook(1);
        TestResult_Check(result, 0, "three.c", 2, "second");
    }
    TestResult_Check(result, 0, "three.c", 3, "third");
}

} // namespace

// The first failure has no record, so the second goes to index 1 and the
// empty list must first take a null at 0, its first growth.  With each of
// the second check's allocations failed in turn, the padding's among them,
// the second failure is counted, kept at its index or dropped whole, and
// nothing of it is left allocated.
TEST(HarnessMissingRecords, AFailureThatCannotBePaddedToItsIndexIsCountedAndFreed)
{
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        ASSERT_LE(n, 20) << "the second check never ran without a failure";
        TestResult *result = TestResult_Create();
        ASSERT_NE(result, nullptr);
        {
            alloc_hook::Scope dry(1, true);
            TestResult_Check(result, 0, "one.c", 1, "first");
        }
        ASSERT_EQ(result->fail_count, 1);
        ASSERT_EQ(ZK_Array_GetSize(result->failures), 0);
        alloc_hook::Scope hook(n);
        TestResult_Check(result, 0, "two.c", 2, "second");
        const int failed = alloc_hook::Failed();
        EXPECT_EQ(result->fail_count, 2);
        EXPECT_EQ(TestResult_GetFailure(result, 0), nullptr);
        const TestFailure *second = TestResult_GetFailure(result, 1);
        if (failed == 0) {
            ASSERT_NE(second, nullptr);
        }
        if (second != nullptr) {
            EXPECT_EQ(second->line, 2);
            EXPECT_EQ(ZK_Array_GetSize(result->failures), 2);
        } else {
            EXPECT_EQ(ZK_Array_GetSize(result->failures), 0) << "no padding without the record";
        }
        TestResult_Destroy(result);
        EXPECT_EQ(alloc_hook::Live(), 0);
        if (failed == 0) {
            break;
        }
    }
}

TEST(HarnessMissingRecords, TheReportPutsThePlaceholderInItsOwnPlace)
{
    TestSuite *suite = TestSuite_Create("s");
    ASSERT_EQ(TestSuite_AddTest(suite, "SecondRecordMissing", SecondRecordMissing), 0);
    EXPECT_EQ(RunSuite(suite), "testing SecondRecordMissing...\n" + Block("three.c", 1, "first") +
                                   Block("(null)", 0, "(null)") + Block("three.c", 3, "third") + Totals(0, 3));
    auto *test = static_cast<TestCase *>(ZK_Array_Get(suite->cases, 0));
    EXPECT_EQ(TestResult_GetFailure(test->result, 1), nullptr);
    TestSuite_Destroy(suite);
}

// --- Cases that change their own suite ---------------------------------------

namespace {

TestSuite *running;
std::string ran;

int IndexOf(TestResult *result)
{
    for (int i = 0; i < ZK_Array_GetSize(running->cases); ++i) {
        if (static_cast<TestCase *>(ZK_Array_Get(running->cases, i))->result == result) {
            return i;
        }
    }
    return -1;
}

void Plain(TestResult *result)
{
    ran += "p";
    TEST_CHECK(result, 1);
}

void EraseSelf(TestResult *result)
{
    ran += "e";
    TestResult_Check(result, 0, "self.c", 1, "before leaving");
    const int i = IndexOf(result);
    ZK_Array_Erase(running->cases, i, i + 1);
    TestResult_Check(result, 0, "self.c", 2, "after leaving");
}

void EraseSelfAndRest(TestResult *result)
{
    ran += "r";
    TestResult_Check(result, 0, "rest.c", 1, "leaving");
    ZK_Array_Erase(running->cases, IndexOf(result), ZK_Array_GetSize(running->cases));
}

void EraseAll(TestResult *result)
{
    ran += "a";
    ZK_Array_Erase(running->cases, 0, ZK_Array_GetSize(running->cases));
    TestResult_Check(result, 0, "all.c", 1, "alone");
}

void AddPlain(TestResult *result)
{
    ran += "+";
    TEST_CHECK(result, TestSuite_AddTest(running, "Plain", Plain) == 0);
}

} // namespace

TEST(HarnessSelfChangingCases, TheRunnerHoldsEachCaseWhileItRunsAndReports)
{
    const std::string p = "testing Plain...\n";
    struct {
        const char *name;
        std::vector<TestFunc> funcs;
        std::string report;
        std::string ran;
        int left;
    } cases[] = {
        {"EraseSelf",
         {Plain, EraseSelf, Plain, Plain},
         p + "testing EraseSelf...\n" + Block("self.c", 1, "before leaving") + Block("self.c", 2, "after leaving") +
             // the walk goes by index: the case after the one that left is skipped
             p + Totals(2, 2),
         "pep",
         3},
        {"EraseSelfAndRest",
         {Plain, EraseSelfAndRest, Plain},
         p + "testing EraseSelfAndRest...\n" + Block("rest.c", 1, "leaving") + Totals(1, 1),
         "pr",
         1},
        {"EraseAll",
         {Plain, EraseAll, Plain},
         p + "testing EraseAll...\n" + Block("all.c", 1, "alone") + Totals(1, 1),
         "pa",
         0},
        {"AddThenLeave",
         {AddPlain, EraseSelf},
         "testing AddPlain...\ntesting EraseSelf...\n" + Block("self.c", 1, "before leaving") +
             Block("self.c", 2, "after leaving") + Totals(1, 2),
         "+e",
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        alloc_hook::Scope hook;
        running = TestSuite_Create("changing");
        for (TestFunc func : c.funcs) {
            const char *name = func == Plain              ? "Plain"
                               : func == EraseSelf        ? "EraseSelf"
                               : func == EraseSelfAndRest ? "EraseSelfAndRest"
                               : func == EraseAll         ? "EraseAll"
                                                          : "AddPlain";
            ASSERT_EQ(TestSuite_AddTest(running, name, func), 0);
        }
        EXPECT_EQ(RunSuite(running), c.report);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(ZK_Array_GetSize(running->cases), c.left);
        TestSuite_Destroy(running);
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
}

// --- A report that reaches nothing -------------------------------------------

TEST(DriverLostReport, AStreamThatTakesNoWriteIsTheProgramsFailure)
{
#ifdef __EMSCRIPTEN__
    // Its /dev is a plain directory in memory: "w" makes an ordinary file.
    GTEST_SKIP() << "no /dev/full on the web";
#endif
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        FILE *full = std::fopen("/dev/full", "w");
        if (full == nullptr) {
            GTEST_SKIP() << "no /dev/full on this system";
        }
        if (!buffered) {
            std::setvbuf(full, nullptr, _IONBF, 0);
        }
        sdl_hook::Events().clear();
        {
            alloc_hook::Scope hook;
            EXPECT_EQ(TestMain_RunOn(full), TEST_MAIN_REPORT_LOST);
            EXPECT_EQ(alloc_hook::Live(), 0);
        }
        EXPECT_EQ(sdl_hook::Events(), std::vector<std::string>{"SDL_Quit"}) << "the run still goes to its end";
        std::fclose(full);
    }
}
