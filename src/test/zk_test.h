/*
 * zk_test.h - the test harness: suites, cases, results, failures, the check
 * forms and the runner.
 *
 * A TestSuite is a named, ordered list of TestCases.  A case is a named test
 * function with the TestResult into which its checks count passes and record
 * failures; each failed check becomes a TestFailure holding a message, a
 * source path and a line.  TestSuite_Run calls every case in turn and writes
 * a plain-text report:
 *
 *     testing <case>...                    before each case runs
 *       Fail !!!                           three lines per failure of it
 *         file:    <path>(<line>)
 *         message: <message, or (null)>
 *                                          after the last case
 *         passed <n>, failed <n>.
 *
 * Ownership: the suite owns its case list; the list holds one reference to
 * each case (TestCase_Retain and TestCase_Release are its callbacks).  A
 * case owns its result, a result owns its failures and their messages.
 * Names and file paths are held by pointer, never copied: they must outlive
 * the records that name them.
 *
 * Failures of the harness itself store a message (zk_core.h) and return null
 * or -1; nothing of that goes into the report.
 *
 * Counts: pass_count, fail_count and the report's totals stop at INT_MAX
 * instead of overflowing; a failure past a fail_count of INT_MAX is
 * destroyed unstored.
 *
 * Threads: a suite with its cases, results and failures is used by one
 * thread at a time, as an array is; suites of their own may run on several
 * threads at once, each writing to a stream of its own.  The harness keeps no
 * state of its own beyond these records; the messages it stores go to the
 * calling thread's last error.
 */
#ifndef ZK_TEST_H
#define ZK_TEST_H

#include "zk_array.h"
#include "zk_core.h"
#include "zk_string.h"

#include <stdio.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestResult TestResult;

/* A test function: makes its checks on the result it is given. */
typedef void (*TestFunc)(TestResult *result);

typedef struct TestFailure {
    ZK_String *message; /* the formatted message; null if it could not be made */
    const char *file;   /* source path, not copied */
    int line;
} TestFailure;

struct TestResult {
    int pass_count;     /* checks that held, up to INT_MAX */
    int fail_count;     /* checks that failed, stored or not, up to INT_MAX */
    ZK_Array *failures; /* TestFailure pointers, in the order they failed */
};

typedef struct TestCase {
    const char *name; /* not copied */
    TestFunc func;
    TestResult *result;
    int ref_count;
} TestCase;

typedef struct TestSuite {
    const char *name; /* not copied; the report does not show it */
    ZK_Array *cases;  /* TestCase pointers, in the order they were added */
} TestSuite;

/* Longest failure message kept, in bytes; longer ones are cut. */
#define TEST_MESSAGE_MAX 511

/*
 * Makes an empty suite called name.  Returns null when the suite or its
 * case list cannot be had (the out-of-memory message is stored).
 */
TestSuite *TestSuite_Create(const char *name);

/* Destroys the case list, which drops its reference to every case, then the
 * suite.  Null is ignored. */
void TestSuite_Destroy(TestSuite *self);

/*
 * Appends a new case running func under name.  Returns 0, the suite then
 * holding the only reference to the case.  Returns -1, the suite unchanged,
 * when self is null ("Failed 'self != NULL'."), func is null
 * ("Failed 'func != NULL'."), the suite has no case list
 * ("Failed 'array != NULL'.") or memory runs out.
 */
int TestSuite_AddTest(TestSuite *self, const char *name, TestFunc func);

/*
 * Runs every case once, in the order added, and writes the report onto fp.
 * Results accumulate: a second run lists the first run's failures again and
 * its totals include the first run's counts.  A null self or fp writes
 * nothing and stores "Failed 'self != NULL'." or "Failed 'fp != NULL'.".
 * The stream is not flushed, and a failed write is left in the stream's
 * error indicator (ferror) for the caller, as TestMain does.
 *
 * The runner holds a reference on each case while it runs it and writes its
 * failures, so a case may erase itself or other cases from the suite's list
 * (a case that erased itself is freed once its failures are written), and
 * may add cases, which run in the same run.  The walk goes by index: a case
 * that erases itself or an earlier case makes the next one be skipped in
 * this run.  A case that destroys its whole suite is the caller's error: the
 * runner reads the suite's list after every case.
 *
 * A case must return to the runner: one that throws or calls longjmp out of
 * the run leaves the runner's reference on the running case, which is then
 * never freed, and the report unfinished.  The totals stop at INT_MAX.
 */
void TestSuite_Run(TestSuite *self, FILE *fp);

/*
 * Makes a case with ref_count 1 and a new empty result.  Returns null for a
 * null func ("Failed 'func != NULL'.") or when memory runs out.  The name is
 * not tested.  Give the reference back with TestCase_Release.
 */
TestCase *TestCase_Create(const char *name, TestFunc func);

/*
 * Adds one reference to the case (a TestCase pointer) and returns 0; returns
 * -1 with "Failed 'self != NULL'." for null, so a case list refuses null.
 */
int TestCase_Retain(void *self);

/*
 * Drops one reference to the case (a TestCase pointer); the last one
 * destroys its result and frees it.  Null is ignored.
 */
void TestCase_Release(void *self);

/* Makes an empty result; null when memory runs out. */
TestResult *TestResult_Create(void);

/* Destroys the result with every failure it holds.  Null is ignored. */
void TestResult_Destroy(TestResult *self);

/*
 * Records a failure and adds 1 to fail_count.  The result takes ownership of
 * fail: when it cannot be stored (no failure list, or memory runs out), it
 * is still counted and is destroyed.  A null self or fail is refused
 * ("Failed 'self != NULL'.", "Failed 'fail != NULL'.") and nothing is
 * counted; the caller then keeps fail.
 */
void TestResult_AddFailure(TestResult *self, TestFailure *fail);

/*
 * Returns failure i, the i-th failed check, or null: for a null self
 * ("Failed 'self != NULL'."), for i outside 0..fail_count-1
 * ("Failed '0 <= i && i < self->fail_count'."), or for a failure that was
 * counted but whose record could not be made or stored (the report shows it
 * as a block of "(null)" in its own place).  A missing record never moves
 * the ones after it.  The failure belongs to the result.
 */
TestFailure *TestResult_GetFailure(TestResult *self, int i);

/*
 * Makes a failure at file and line whose message is formatted by printf
 * rules, cut to TEST_MESSAGE_MAX bytes (on any C runtime; fewer where that
 * would split a character, when the build's messages are UTF-8); a formatting
 * error keeps what was formatted before it; a format with a %n conversion
 * is not formatted, its own text is the message.  An empty message gives a string
 * with no text.  The message string is taken from the heap even while a pool
 * registry is installed, so a case may install and uninstall one.  If the
 * message string cannot be made, the failure keeps a null message.  Returns
 * null when the record cannot be had.
 */
TestFailure *TestFailure_Create(const char *file, int line, const char *format, ...) ZK_PRINTF_FORMAT(3, 4);

/* Frees the failure and its message.  Null is ignored. */
void TestFailure_Destroy(TestFailure *self);

/*
 * One check.  A non-zero condition adds 1 to pass_count and is returned
 * unchanged.  Otherwise a failure with the message text, shown literally,
 * is recorded at file and line, fail_count rises (also when the record
 * cannot be made), and 0 is returned.  A null self stores
 * "Failed 'self != NULL'." and returns 0.  The condition is an int: a wider
 * one passed here directly loses its high bits, so pass it through
 * TEST_CHECK, or as (condition) != 0.
 */
int TestResult_Check(TestResult *self, int condition, const char *file, int line, const char *message);

#ifdef __cplusplus
}

/* The check forms' helpers in C++; not for direct use.  Every value of int
 * and of the narrower integer types goes unchanged; anything else as 1 or 0. */
inline int TestCheck_Truth(int condition)
{
    return condition;
}
inline int TestCheck_Truth(short condition)
{
    return condition;
}
inline int TestCheck_Truth(unsigned short condition)
{
    return condition;
}
inline int TestCheck_Truth(char condition)
{
    return condition;
}
inline int TestCheck_Truth(signed char condition)
{
    return condition;
}
inline int TestCheck_Truth(unsigned char condition)
{
    return condition;
}
template <class T> inline int TestCheck_Truth(const T &condition)
{
    return condition ? 1 : 0;
}
template <size_t expected_size, size_t actual_size> inline size_t TestCheck_SameSize()
{
    static_assert(expected_size == actual_size, "TEST_CHECK_EQUAL: the operands differ in size");
    return expected_size;
}
#define TEST_CHECK_TRUTH_(expr) TestCheck_Truth(expr)
#define TEST_CHECK_SIZE_(expected, actual) TestCheck_SameSize<sizeof(expected), sizeof(actual)>()

extern "C" {
#else
/* The same in C11: _Generic evaluates only the branch it selects. */
/* (Kept out of clang-format, which takes _Generic's associations for labels.) */
/* clang-format off */
#define TEST_CHECK_TRUTH_(expr)                                                        \
    _Generic((expr), int: (expr), short: (expr), unsigned short: (expr), char: (expr), \
             signed char: (expr), unsigned char: (expr), default: (expr) ? 1 : 0)
/* clang-format on */
#define TEST_CHECK_SIZE_(expected, actual)                                                   \
    (sizeof(expected) + 0 * sizeof(struct {                                                  \
                            _Static_assert(sizeof(expected) == sizeof(actual),               \
                                           "TEST_CHECK_EQUAL: the operands differ in size"); \
                            char test_check_unused;                                          \
                        }))
#endif

/*
 * Checks that expr is true as C's if (C++'s in C++) counts it: any scalar,
 * of any width (a 64-bit flag test, a pointer, a double); evaluated once.
 * A condition of type int, or of a narrower integer type, goes to
 * TestResult_Check unchanged, so a holding check returns it (2 for 2); any
 * other type goes as 1 or 0.  The message is
 * "Failed '<expr>'." with the expression's source text.
 */
#define TEST_CHECK(result, expr) \
    TestResult_Check((result), TEST_CHECK_TRUTH_(expr), __FILE__, __LINE__, "Failed '" #expr "'.")

/*
 * Checks that two values of the same type are equal byte for byte; both must
 * be lvalues.  Operands of different sizes do not compile ("TEST_CHECK_EQUAL:
 * the operands differ in size"), in C and C++.  Padding bytes count: compare
 * structures with padding field by field.  The message is
 * "Expected '<expected>', but got '<actual>'.".
 */
#define TEST_CHECK_EQUAL(result, expected, actual)                                                                \
    TestResult_Check((result), memcmp(&(expected), &(actual), TEST_CHECK_SIZE_(expected, actual)) == 0, __FILE__, \
                     __LINE__, "Expected '" #expected "', but got '" #actual "'.")

#ifdef __cplusplus
}
#endif

#endif /* ZK_TEST_H */
