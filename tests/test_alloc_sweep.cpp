// Every public operation that allocates, with its 1st, 2nd, ... heap
// allocation failed in turn until it runs without meeting a failure.  At
// each step: the operation's failure value, the out-of-memory message, no
// block left behind.  The whole program run is swept the same way: it
// either writes nothing and returns -1, or writes a well-formed report and
// returns 0.  Each sweep prints how many allocation points it covered.
#include "test_main.h"
#include "zk_array.h"
#include "zk_core.h"
#include "zk_dirty_rect.h"
#include "zk_pool.h"
#include "zk_string.h"
#include "zk_test.h"

#include "alloc_hook.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

namespace {

// One attempt: true when the operation succeeded.  It undoes its own work
// either way, so whatever is still live afterwards was leaked.  setup runs
// before each attempt with allocations neither failed nor counted, teardown
// after it, still counted, so what it frees is no leak.
using Attempt = std::function<bool()>;

struct Operation {
    const char *name;
    Attempt attempt;
    std::function<void()> setup = [] {};
    std::function<void()> teardown = [] {};
};

void PrintTo(const Operation &op, std::ostream *os)
{
    *os << op.name;
}

void Nothing(TestResult *) {}

int RefuseNothing(void *)
{
    return 0;
}

// Shared state an attempt works on; made in setup, outside the sweep.
ZK_Array *array;
TestSuite *suite;
ZK_Pool *pool;
char *buffer;
TestResult *result;

const Operation kOperations[] = {
    {"ZK_Array_Create",
     [] {
         ZK_Array *made = ZK_Array_Create(RefuseNothing, nullptr);
         ZK_Array_Destroy(made);
         return made != nullptr;
     }},
    {"ZK_Array_Reserve", [] { return ZK_Array_Reserve(array, 10) == 0; },
     [] { array = ZK_Array_Create(nullptr, nullptr); }, [] { ZK_Array_Destroy(array); }},
    {"ZK_Array_Insert",
     [] {
         const bool inserted = ZK_Array_Insert(array, 0, &array) == 0;
         ZK_Array_Erase(array, 0, 1);
         return inserted;
     },
     [] { array = ZK_Array_Create(nullptr, nullptr); }, [] { ZK_Array_Destroy(array); }},
    {"ZK_String_Create",
     [] {
         ZK_String *made = ZK_String_Create("text");
         ZK_String_Destroy(made);
         return made != nullptr;
     }},
    {"ZK_String_Create (pooled)",
     [] {
         ZK_String *made = ZK_String_Create("text");
         ZK_String_Destroy(made);
         return made != nullptr;
     },
     [] { ZK_PoolRegistry_Install(); }, [] { ZK_PoolRegistry_Uninstall(); }},
    {"ZK_String_CreateFromBuffer",
     [] {
         ZK_String *made = ZK_String_CreateFromBuffer(buffer, 3, 4);
         if (made != nullptr) {
             buffer = nullptr; // the string's now
         }
         ZK_String_Destroy(made);
         return made != nullptr;
     },
     [] { buffer = static_cast<char *>(std::malloc(4)); }, [] { std::free(buffer); }},
    {"ZK_DirtyRect_Create",
     [] {
         ZK_DirtyRect *made = ZK_DirtyRect_Create(8);
         ZK_DirtyRect_Destroy(made);
         return made != nullptr;
     }},
    {"ZK_PoolRegistry_Install",
     [] {
         const bool installed = ZK_PoolRegistry_Install() == 0;
         ZK_PoolRegistry_Uninstall();
         return installed;
     }},
    {"ZK_Pool_Create",
     [] {
         ZK_Pool *made = ZK_Pool_Create(16, 1024);
         std::free(made); // a pool without chunks is one record
         return made != nullptr;
     }},
    {"ZK_Pool_Grow",
     [] {
         const bool grown = ZK_Pool_Grow(pool) == 0;
         if (grown) {
             void *chunk = pool->chunks;
             pool->chunks = *static_cast<void **>(chunk);
             pool->free_list = nullptr;
             std::free(chunk);
         }
         return grown;
     },
     [] { pool = ZK_Pool_Create(16, 1024); }, [] { std::free(pool); }},
    // A fresh registry each time: the pool and its chunk are what is made;
    // the teardown gives back whatever a failed call left registered.
    {"ZK_Pool_Alloc", [] { return ZK_Pool_Alloc(24) != nullptr; }, [] { ZK_PoolRegistry_Install(); },
     [] { ZK_PoolRegistry_Uninstall(); }},
    {"TestSuite_Create",
     [] {
         TestSuite *made = TestSuite_Create("s");
         TestSuite_Destroy(made);
         return made != nullptr;
     }},
    {"TestResult_Create",
     [] {
         TestResult *made = TestResult_Create();
         TestResult_Destroy(made);
         return made != nullptr;
     }},
    {"TestCase_Create",
     [] {
         TestCase *made = TestCase_Create("c", Nothing);
         TestCase_Release(made);
         return made != nullptr;
     }},
    {"TestSuite_AddTest",
     [] {
         const bool added = TestSuite_AddTest(suite, "c", Nothing) == 0;
         ZK_Array_Erase(suite->cases, 0, ZK_Array_GetSize(suite->cases));
         return added;
     },
     [] { suite = TestSuite_Create("s"); }, [] { TestSuite_Destroy(suite); }},
    // A failed check whose record or message cannot be made is counted all
    // the same; the sweep sees that the record it does make is complete.
    {"TestResult_Check",
     [] {
         TestResult_Check(result, 0, "f", 1, "text");
         EXPECT_EQ(result->fail_count, 1);
         const bool complete = ZK_Array_GetSize(result->failures) == 1 &&
                               static_cast<TestFailure *>(result->failures->items[0])->message != nullptr;
         TestResult_Destroy(result);
         return complete;
     },
     [] { result = TestResult_Create(); }},
    {"TestFailure_Create",
     [] {
         // Without its record the call returns null; without its message
         // string the failure is still made, with a null message.
         TestFailure *made = TestFailure_Create("f", 1, "%s", "text");
         const bool complete = made != nullptr && made->message != nullptr;
         TestFailure_Destroy(made);
         return complete;
     }},
};

class AllocSweep : public testing::TestWithParam<Operation> {};

TEST_P(AllocSweep, EachFailedAllocationGivesTheFailureValueAndLeaksNothing)
{
    const Operation &op = GetParam();
    int points = 0;
    for (int n = 1;; ++n) {
        op.setup();
        ZK_SetError("before");
        alloc_hook::Scope hook(n);
        const bool succeeded = op.attempt();
        const std::string message = ZK_GetError();
        op.teardown();
        if (alloc_hook::Failed() == 0) {
            EXPECT_TRUE(succeeded) << "with no allocation failed";
            break;
        }
        ++points;
        EXPECT_FALSE(succeeded) << "allocation " << n;
        EXPECT_EQ(message, sjis::kOutOfMemory) << "allocation " << n;
        EXPECT_EQ(alloc_hook::Live(), 0) << "allocation " << n;
        if (n > 100) {
            FAIL() << "no end to the allocations";
        }
    }
    EXPECT_GT(points, 0);
    std::printf("[   SWEPT  ] %s: %d allocation point%s\n", op.name, points, points == 1 ? "" : "s");
    RecordProperty("allocation_points", points);
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocSweep, testing::ValuesIn(kOperations),
                         [](const testing::TestParamInfo<Operation> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) {
                                     name += *c;
                                 }
                             }
                             return name;
                         });

// The program's run onto a memory stream, every allocation failed in turn:
// the n-th alone, or (the heap running dry) the n-th and all after it.
class AllocSweepProgram : public testing::TestWithParam<bool> {};

TEST_P(AllocSweepProgram, EveryRunEndsWellFormed)
{
    const bool heap_runs_dry = GetParam();
    const std::regex report("(testing TestDirtyRect_AddRect\\.\\.\\.\n"
                            "(  Fail !!!\n    file:    [^\n]*\\([0-9]+\\)\n    message: [^\n]*\n)*)?"
                            "\n    passed [0-9]+, failed [0-9]+\\.\n");
    int points = 0;
    for (int n = 1;; ++n) {
        char *data = nullptr;
        size_t size = 0;
        FILE *fp = open_memstream(&data, &size); // before arming: not counted
        ZK_SetError("before");
        int status;
        int failed;
        int live;
        {
            alloc_hook::Scope hook(n, heap_runs_dry);
            status = TestMain_RunOn(fp);
            failed = alloc_hook::Failed();
            live = alloc_hook::Live();
        }
        std::fclose(fp);
        const std::string text(data, size);
        std::free(data);
        if (failed == 0) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(text, "testing TestDirtyRect_AddRect...\n\n    passed 11, failed 0.\n");
            break;
        }
        ++points;
        EXPECT_EQ(live, 0) << "allocation " << n;
        if (status == -1) {
            // Nothing ran after the failure, so its message is the last.
            EXPECT_EQ(ZK_GetError(), sjis::kOutOfMemory) << "allocation " << n;
            EXPECT_EQ(text, "") << "allocation " << n;
        } else {
            EXPECT_EQ(status, 0) << "allocation " << n;
            EXPECT_TRUE(std::regex_match(text, report)) << "allocation " << n << ":\n" << text;
        }
        if (n > 1000) {
            FAIL() << "no end to the allocations";
        }
    }
    std::printf("[   SWEPT  ] TestMain (%s): %d allocation points\n",
                heap_runs_dry ? "every allocation from the n-th on fails" : "the n-th allocation fails", points);
    RecordProperty("allocation_points", points);
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocSweepProgram, testing::Bool(), [](const testing::TestParamInfo<bool> &info) {
    return std::string(info.param ? "HeapRunsDry" : "OneAllocationFails");
});

} // namespace
