#include "zk_test.h"

#include "zk_private.h"
#include "zk_string_private.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

TestSuite *TestSuite_Create(const char *name)
{
    ZK_Array *cases = ZK_Array_Create(TestCase_Retain, TestCase_Release);
    if (cases == nullptr) {
        return nullptr;
    }
    auto *self = static_cast<TestSuite *>(std::malloc(sizeof(TestSuite)));
    if (self == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        ZK_Array_Destroy(cases);
        return nullptr;
    }
    self->name = name;
    self->cases = cases;
    return self;
}

void TestSuite_Destroy(TestSuite *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->cases != nullptr) {
        ZK_Array_Destroy(self->cases);
        self->cases = nullptr;
    }
    std::free(self);
}

int TestSuite_AddTest(TestSuite *self, const char *name, TestFunc func)
{
    ZK_CHECK(self != NULL, -1);
    TestCase *test = TestCase_Create(name, func);
    if (test == nullptr) {
        return -1;
    }
    ZK_Array *array = self->cases;
    if (array == nullptr) {
        ZK_SetError(ZK_MSG_FAILED_CHECK, "array != NULL");
        TestCase_Release(test);
        return -1;
    }
    const int inserted = ZK_Array_Insert(array, ZK_Array_GetSize(array), test);
    // The creator's reference goes either way: on success the list holds the
    // only one, on failure this frees the case.
    TestCase_Release(test);
    return inserted;
}

// a + b, held to the range of int: the counts stop at INT_MAX instead of
// overflowing.  Counts only grow from 0, so no sum falls below the range.
static int SaturatingAdd(int a, int b)
{
    const long long sum = static_cast<long long>(a) + b;
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

static void WriteFailure(FILE *fp, const TestFailure *fail)
{
    // A failure that was counted but never stored has no file, line or
    // message to show; its block says so in the report's own words.
    const char *file = "(null)";
    int line = 0;
    const char *text = nullptr;
    if (fail != nullptr) {
        file = fail->file != nullptr ? fail->file : "(null)";
        line = fail->line;
        text = ZK_String_CStr(fail->message);
    }
    std::fprintf(fp, "  Fail !!!\n");
    std::fprintf(fp, "    file:    %s(%d)\n", file, line);
    std::fprintf(fp, "    message: %s\n", text != nullptr ? text : "(null)");
}

void TestSuite_Run(TestSuite *self, FILE *fp)
{
    ZK_CHECK_VOID(self != NULL);
    ZK_CHECK_VOID(fp != NULL);
    int passed = 0;
    int failed = 0;
    // The size is taken again before every case: a case may add cases.
    for (int i = 0; i < ZK_Array_GetSize(self->cases); ++i) {
        auto *test = static_cast<TestCase *>(ZK_Array_Get(self->cases, i));
        // The runner's own reference keeps the case and its result alive
        // through its report, even when the case takes itself out of the
        // list.
        TestCase_Retain(test);
        std::fprintf(fp, "testing %s...\n", test->name != nullptr ? test->name : "(null)");
        TestResult *result = test->result;
        test->func(result);
        passed = SaturatingAdd(passed, result->pass_count);
        failed = SaturatingAdd(failed, result->fail_count);
        for (int k = 0; k < result->fail_count; ++k) {
            WriteFailure(fp, TestResult_GetFailure(result, k));
        }
        TestCase_Release(test);
    }
    std::fprintf(fp, "\n");
    std::fprintf(fp, "    passed %d, failed %d.\n", passed, failed);
}

TestCase *TestCase_Create(const char *name, TestFunc func)
{
    ZK_CHECK(func != NULL, nullptr);
    TestResult *result = TestResult_Create();
    if (result == nullptr) {
        return nullptr;
    }
    auto *self = static_cast<TestCase *>(std::malloc(sizeof(TestCase)));
    if (self == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        TestResult_Destroy(result);
        return nullptr;
    }
    self->name = name;
    self->func = func;
    self->result = result;
    self->ref_count = 1;
    return self;
}

int TestCase_Retain(void *self)
{
    ZK_CHECK(self != NULL, -1);
    ++static_cast<TestCase *>(self)->ref_count;
    return 0;
}

void TestCase_Release(void *self)
{
    if (self == nullptr) {
        return;
    }
    auto *test = static_cast<TestCase *>(self);
    if (--test->ref_count > 0) {
        return;
    }
    if (test->result != nullptr) {
        TestResult_Destroy(test->result);
        test->result = nullptr;
    }
    std::free(test);
}

TestResult *TestResult_Create(void)
{
    ZK_Array *failures = ZK_Array_Create(nullptr, nullptr);
    if (failures == nullptr) {
        return nullptr;
    }
    auto *self = static_cast<TestResult *>(std::malloc(sizeof(TestResult)));
    if (self == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        ZK_Array_Destroy(failures);
        return nullptr;
    }
    self->pass_count = 0;
    self->fail_count = 0;
    self->failures = failures;
    return self;
}

void TestResult_Destroy(TestResult *self)
{
    if (self == nullptr) {
        return;
    }
    ZK_Array *failures = self->failures;
    if (failures != nullptr) {
        // The list has no free_func of its own; the result owns the records.
        for (int i = 0; i < failures->count; ++i) {
            TestFailure_Destroy(static_cast<TestFailure *>(failures->items[i]));
        }
        ZK_Array_Destroy(failures);
        self->failures = nullptr;
    }
    std::free(self);
}

// Stores fail as failure number index.  Failures counted before it without
// a stored record get a null in their place first, so element i of the list
// is always the i-th failure (or null), however many records went missing.
// Returns false, having stored fail nowhere, when the list cannot grow.
static bool StoreAtItsIndex(ZK_Array *array, int index, TestFailure *fail)
{
    while (ZK_Array_GetSize(array) < index) {
        if (ZK_Array_Insert(array, ZK_Array_GetSize(array), nullptr) != 0) {
            return false;
        }
    }
    return ZK_Array_Insert(array, index, fail) == 0;
}

void TestResult_AddFailure(TestResult *self, TestFailure *fail)
{
    ZK_CHECK_VOID(self != NULL);
    ZK_CHECK_VOID(fail != NULL);
    ZK_Array *array = self->failures;
    if (self->fail_count == INT_MAX) {
        // The count has stopped: a failure past it has no index of its own.
        TestFailure_Destroy(fail);
        return;
    }
    if (array == nullptr) {
        ZK_SetError(ZK_MSG_FAILED_CHECK, "array != NULL");
        TestFailure_Destroy(fail);
    } else if (!StoreAtItsIndex(array, self->fail_count, fail)) {
        TestFailure_Destroy(fail);
    }
    ++self->fail_count;
}

TestFailure *TestResult_GetFailure(TestResult *self, int i)
{
    ZK_CHECK(self != NULL, nullptr);
    ZK_CHECK(0 <= i && i < self->fail_count, nullptr);
    return static_cast<TestFailure *>(ZK_Array_Get(self->failures, i));
}

TestFailure *TestFailure_Create(const char *file, int line, const char *format, ...)
{
    auto *self = static_cast<TestFailure *>(std::malloc(sizeof(TestFailure)));
    if (self == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    char buffer[TEST_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    bool failed = false;
    ZK_FormatBounded(buffer, sizeof buffer, format, args, &failed);
    va_end(args);
    // From the heap even while a registry is installed: a test case may
    // uninstall it, and the report reads the message after the case.
    self->message = ZK_String_CreateOnHeap(buffer);
    self->file = file;
    self->line = line;
    return self;
}

void TestFailure_Destroy(TestFailure *self)
{
    if (self == nullptr) {
        return;
    }
    ZK_String_Destroy(self->message);
    std::free(self);
}

int TestResult_Check(TestResult *self, int condition, const char *file, int line, const char *message)
{
    ZK_CHECK(self != NULL, 0);
    if (condition != 0) {
        self->pass_count = SaturatingAdd(self->pass_count, 1);
        return condition;
    }
    // The check's text is shown literally: a '%' in it is not a conversion.
    TestFailure *fail = TestFailure_Create(file, line, "%s", message);
    if (fail == nullptr) {
        self->fail_count = SaturatingAdd(self->fail_count, 1);
        return 0;
    }
    TestResult_AddFailure(self, fail);
    return 0;
}
