// Every public operation that allocates, with its 1st, 2nd, ... heap
// allocation failed in turn until it runs without meeting a failure.  At
// each step: the operation's failure value, the out-of-memory message, no
// block left behind, and whatever the operation promises to leave as it was.
// The run that meets no failure makes exactly the allocations the row
// names.  The whole program run is swept the same way: it either writes
// nothing and returns -1, or writes a well-formed report and returns 0.
// Each sweep prints how many allocation points it covered.
#include "test_main.h"
#include "zelkit.hpp"
#include "zk_array.h"
#include "zk_core.h"
#include "zk_dirty_grid.h"
#include "zk_dirty_rect.h"
#include "zk_pool.h"
#include "zk_string.h"
#include "zk_test.h"

#include "alloc_sweep.h"
#include "mem_stream.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

struct Operation {
    const char *name;
    int allocations; // made by a run that meets no failure
    alloc_sweep::Steps steps;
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

void *LinkOf(void *p)
{
    return *static_cast<void **>(p);
}

// Shared state an attempt works on; made in setup, outside the sweep.
ZK_Array *array;
TestSuite *suite;
ZK_Pool *pool;
void *chunks;
void *free_list;
char *buffer;
ZK_String *string;
TestResult *result;

void InstallRegistry()
{
    ASSERT_EQ(ZK_PoolRegistry_Install(), 0);
}

void MakeArray()
{
    array = ZK_Array_Create(nullptr, nullptr);
}

void DestroyArray()
{
    ZK_Array_Destroy(array);
}

const Operation kOperations[] = {
    {"ZK_Array_Create",
     1, // the record; no items before the first insert
     {[] {},
      [] {
          ZK_Array *made = ZK_Array_Create(RefuseNothing, nullptr);
          ZK_Array_Destroy(made);
          return made != nullptr;
      }}},
    {"ZK_Array_Reserve",
     1, // the items
     {MakeArray, [] { return ZK_Array_Reserve(array, 10) == 0; }, DestroyArray}},
    {"ZK_Array_Insert",
     1, // the items, grown from none
     {MakeArray,
      [] {
          const bool inserted = ZK_Array_Insert(array, 0, &array) == 0;
          if (!inserted) {
              EXPECT_EQ(ZK_Array_GetSize(array), 0);
          }
          return inserted;
      },
      DestroyArray}},
    {"ZK_String_Create",
     3, // the text, the record, the count cell
     {[] {},
      [] {
          string = ZK_String_Create("text");
          return string != nullptr;
      },
      [] { ZK_String_Destroy(string); }}},
    // The text on the heap, and a pool record and its chunk each for the
    // record and for the count cell.
    {"ZK_String_Create (pooled)",
     5,
     {InstallRegistry,
      [] {
          string = ZK_String_Create("pooled");
          return string != nullptr;
      },
      [] {
          ZK_String_Destroy(string);
          ZK_PoolRegistry_Uninstall();
      }}},
    // On failure the buffer is still the caller's, whole.
    {"ZK_String_CreateFromBuffer",
     2, // the record, the count cell
     {[] {
          buffer = static_cast<char *>(std::malloc(4));
          std::memcpy(buffer, "abc", 3);
      },
      [] {
          string = ZK_String_CreateFromBuffer(buffer, 3, 4);
          if (string == nullptr) {
              EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
              std::free(buffer);
          }
          return string != nullptr;
      },
      [] { ZK_String_Destroy(string); }}},
    // A string that must grow: on failure its text, length and buffer stay.
    {"ZK_String_Append",
     1, // the grown buffer
     {[] { string = ZK_String_Create("abc"); },
      [] {
          char *const data = string->data;
          const bool appended = ZK_String_Append(string, "defg", 4) == 0;
          if (!appended) {
              EXPECT_EQ(string->data, data);
              EXPECT_EQ(string->length, 3);
              EXPECT_EQ(string->capacity, 4);
          }
          return appended;
      },
      [] { ZK_String_Destroy(string); }}},
    {"ZK_String_AppendFormat",
     1, // the grown buffer; a short text is formatted on the stack
     {[] { string = ZK_String_Create("abc"); },
      [] {
          const bool appended = ZK_String_AppendFormat(string, "%d", 1234) == 0;
          if (!appended) {
              EXPECT_EQ(string->length, 3);
              EXPECT_EQ(string->capacity, 4);
          }
          return appended;
      },
      [] { ZK_String_Destroy(string); }}},
    {"ZK_String_AppendFormat (long text)",
     2, // the text's own block, the grown buffer
     {[] { string = ZK_String_Create("abc"); },
      [] {
          const bool appended = ZK_String_AppendFormat(string, "%2000d", 1) == 0;
          if (!appended) {
              EXPECT_EQ(string->length, 3);
          }
          return appended;
      },
      [] { ZK_String_Destroy(string); }}},
    {"ZK_String_CreateFormat",
     3, // the text, the record, the count cell
     {[] {},
      [] {
          string = ZK_String_CreateFormat("frame %d", 7);
          return string != nullptr;
      },
      [] { ZK_String_Destroy(string); }}},
    {"ZK_String_CreateFormat (long text)",
     3, // the text's block, taken as the buffer, the record, the count cell
     {[] {},
      [] {
          string = ZK_String_CreateFormat("%2000d", 7);
          return string != nullptr;
      },
      [] { ZK_String_Destroy(string); }}},
    // The pooled record keeps to the pools; the buffer comes from the heap.
    {"ZK_String_CreateFormat (pooled)",
     5,
     {InstallRegistry,
      [] {
          string = ZK_String_CreateFormat("%s", "pooled");
          return string != nullptr;
      },
      [] {
          ZK_String_Destroy(string);
          ZK_PoolRegistry_Uninstall();
      }}},
    {"ZK_Array_Append",
     1, // the items, grown from none
     {MakeArray,
      [] {
          const bool appended = ZK_Array_Append(array, &array) == 0;
          if (!appended) {
              EXPECT_EQ(ZK_Array_GetSize(array), 0);
          }
          return appended;
      },
      DestroyArray}},
    // The C++ owner: an empty one on failure, with the library's message.
    {"zk::String",
     3, // the record, the count cell, the text
     {[] {},
      [] {
          const zk::String made("hud text");
          if (!made) {
              EXPECT_EQ(zk::last_error(), msg::kOutOfMemory);
          }
          return made && made == "hud text";
      }}},
    {"ZK_DirtyRect_Create",
     1,
     {[] {},
      [] {
          ZK_DirtyRect *made = ZK_DirtyRect_Create(8);
          ZK_DirtyRect_Destroy(made);
          return made != nullptr;
      }}},
    {"ZK_DirtyGrid_Create",
     1, // the one block: record, bits and the rectangles' room
     {[] {},
      [] {
          ZK_DirtyGrid *made = ZK_DirtyGrid_Create(1920, 1080, 16);
          ZK_DirtyGrid_Destroy(made);
          return made != nullptr;
      }}},
    {"ZK_PoolRegistry_Install",
     1,
     {[] { ASSERT_EQ(zk_pool_registry, nullptr); },
      [] {
          const bool installed = ZK_PoolRegistry_Install() == 0;
          if (!installed) {
              EXPECT_EQ(zk_pool_registry, nullptr);
          }
          return installed;
      },
      [] { ZK_PoolRegistry_Uninstall(); }}},
    {"ZK_Pool_Create",
     1, // the record; no chunk before the first Grow
     {[] {},
      [] {
          pool = ZK_Pool_Create(16, 1024);
          return pool != nullptr;
      },
      [] { ZK_Pool_Destroy(pool); }}},
    // A pool with a chunk already, one object in use: a failed Grow leaves
    // its chunks and free list as they were.
    {"ZK_Pool_Grow",
     1,
     {[] {
          pool = ZK_Pool_Create(16, 8);
          ASSERT_EQ(ZK_Pool_Grow(pool), 0);
          pool->free_list = LinkOf(pool->free_list);
          chunks = pool->chunks;
          free_list = pool->free_list;
      },
      [] {
          const bool grown = ZK_Pool_Grow(pool) == 0;
          if (!grown) {
              EXPECT_EQ(pool->chunks, chunks);
              EXPECT_EQ(pool->free_list, free_list);
          }
          return grown;
      },
      [] { ZK_Pool_Destroy(pool); }}},
    // A fresh registry each time; the teardown gives back whatever a failed
    // call left registered.
    {"ZK_Pool_Alloc",
     2, // the pool record, its first chunk
     {InstallRegistry, [] { return ZK_Pool_Alloc(24) != nullptr; }, [] { ZK_PoolRegistry_Uninstall(); }}},
    {"TestSuite_Create",
     2, // the case list, the record
     {[] {},
      [] {
          TestSuite *made = TestSuite_Create("s");
          TestSuite_Destroy(made);
          return made != nullptr;
      }}},
    {"TestResult_Create",
     2, // the failure list, the record
     {[] {},
      [] {
          TestResult *made = TestResult_Create();
          TestResult_Destroy(made);
          return made != nullptr;
      }}},
    {"TestCase_Create",
     3, // its result's two, the record
     {[] {},
      [] {
          TestCase *made = TestCase_Create("c", Nothing);
          TestCase_Release(made);
          return made != nullptr;
      }}},
    {"TestSuite_AddTest",
     4, // the case's three, the list's items
     {[] { suite = TestSuite_Create("s"); }, [] { return TestSuite_AddTest(suite, "c", Nothing) == 0; },
      [] { TestSuite_Destroy(suite); }}},
    // A failed check whose record or message cannot be made is counted all
    // the same; the sweep sees that the record it does make is complete.
    {"TestResult_Check",
     5, // the failure's record, its message's three, the list's items
     {[] { result = TestResult_Create(); },
      [] {
          TestResult_Check(result, 0, "f", 1, "text");
          EXPECT_EQ(result->fail_count, 1);
          return ZK_Array_GetSize(result->failures) == 1 &&
                 static_cast<TestFailure *>(result->failures->items[0])->message != nullptr;
      },
      [] { TestResult_Destroy(result); }}},
    // Without its record the call returns null; without its message string
    // the failure is still made, with a null message.
    {"TestFailure_Create",
     4, // the record, its message's three
     {[] {},
      [] {
          TestFailure *made = TestFailure_Create("f", 1, "%s", "text");
          const bool complete = made != nullptr && made->message != nullptr;
          TestFailure_Destroy(made);
          return complete;
      }}},
};

class AllocSweep : public testing::TestWithParam<Operation> {};

TEST_P(AllocSweep, EachFailedAllocationGivesTheFailureValueAndLeaksNothing)
{
    const Operation &op = GetParam();
    const int points = alloc_sweep::Sweep(op.steps, alloc_sweep::ExpectCleanFailure);
    EXPECT_EQ(points, op.allocations);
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
    char *data = nullptr;
    size_t size = 0;
    FILE *fp = nullptr;
    int status = 0;
    std::string text;
    const alloc_sweep::Steps steps{[&] { fp = mem_stream::Open(&data, &size); }, // before arming: not counted
                                   [&] {
                                       status = TestMain_RunOn(fp);
                                       return status == 0;
                                   },
                                   [&] {
                                       mem_stream::Close(fp);
                                       text.assign(data, size);
                                       std::free(data);
                                   }};
    const int points = alloc_sweep::Sweep(
        steps,
        [&](const alloc_sweep::Outcome &run) {
            if (run.failed == 0) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(text, "testing TestDirtyRect_AddRect...\n\n    passed 11, failed 0.\n");
                return;
            }
            EXPECT_EQ(run.live, 0) << "allocation " << run.n;
            if (status == -1) {
                // Nothing ran after the failure, so its message is the last.
                EXPECT_EQ(run.message, msg::kOutOfMemory) << "allocation " << run.n;
                EXPECT_EQ(text, "") << "allocation " << run.n;
            } else {
                EXPECT_EQ(status, 0) << "allocation " << run.n;
                EXPECT_TRUE(std::regex_match(text, report)) << "allocation " << run.n << ":\n" << text;
            }
        },
        heap_runs_dry, 1000);
    EXPECT_GT(points, 0);
    std::printf("[   SWEPT  ] TestMain (%s): %d allocation points\n",
                heap_runs_dry ? "every allocation from the n-th on fails" : "the n-th allocation fails", points);
    RecordProperty("allocation_points", points);
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocSweepProgram, testing::Bool(), [](const testing::TestParamInfo<bool> &info) {
    return std::string(info.param ? "HeapRunsDry" : "OneAllocationFails");
});

} // namespace
