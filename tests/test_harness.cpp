// The harness: records, checks, the runner's report byte for byte (on a
// memory stream), the driver, refusals and exhausted memory.
#include "zk_config.h"
#include "zk_test.h"

#include "test_main.h"

#include "alloc_hook.h"
#include "mem_stream.h"
#include "messages.h"
#include "report_text.h"
#include "sdl_hook.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Collects what a stream receives; the text is read after closing.
class MemoryStream {
public:
    // The stream is given the addresses of data_ and size_, so the object has to stay where it is
    // for as long as the stream is open.
    MemoryStream() : fp_(mem_stream::Open(&data_, &size_)) {}
    ~MemoryStream()
    {
        // The stream goes before its buffer. After Text() it is already closed, and this second
        // Close() does nothing.
        Close();
        std::free(data_);
    }
    // A copy would close the same stream and free the same buffer a second time.
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    FILE *fp() const { return fp_; }

    // Closing first makes the buffer and its size final. From then on fp() is null, so a test
    // reads the text after its last write; calling this again gives the same text.
    std::string Text()
    {
        Close();
        return std::string(data_, size_);
    }

private:
    void Close()
    {
        // Clearing fp_ after closing lets Text() and the destructor both come through here.
        if (fp_ != nullptr) {
            mem_stream::Close(fp_);
            fp_ = nullptr;
        }
    }

    // These two are declared before fp_ because members are initialized in declaration order. With
    // fp_ first, their null and zero would overwrite whatever opening the stream had stored in
    // them.
    char *data_ = nullptr;
    size_t size_ = 0;
    FILE *fp_;
};

using report_text::Block;
using report_text::RunSuite;
using report_text::Totals;

// One array shared by the cases, so that a test can compare a failure's file by address as well as
// by text.
const char kFile[] = "here.c";

// What the cases below leave behind. The Harness fixture clears these before each of its tests; a
// plain TEST that runs the same cases does not, and so must not read them.
int calls_a;
int calls_b;
std::string order;

void AllHold(TestResult *result)
{
    ++calls_a;
    order += "a";
    TEST_CHECK(result, 1 == 1);
    TEST_CHECK(result, 2 > 1);
}

void TwoFail(TestResult *result)
{
    ++calls_b;
    order += "b";
    TestResult_Check(result, 0, kFile, 10, "first");
    TestResult_Check(result, 1, kFile, 11, "holds");
    TestResult_Check(result, 0, kFile, 12, "second");
}

// Uses another file name than TwoFail, so a block printed under the wrong case would show.
void OneFails(TestResult *result)
{
    order += "c";
    TestResult_Check(result, 0, "there.c", 7, "third");
}

// For tests that need a valid function but no counts from it.
void Nothing(TestResult *) {}

// Gives each test a new, empty suite and cleared call records. Cases that a test adds belong to
// the suite and go with it in TearDown.
class Harness : public testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive a test, so without this the counts and the order would carry over
        // from the one before.
        calls_a = calls_b = 0;
        order.clear();
        suite_ = TestSuite_Create("suite");
        ASSERT_NE(suite_, nullptr);
    }
    void TearDown() override { TestSuite_Destroy(suite_); }

    TestSuite *suite_ = nullptr;
};

} // namespace

TEST_F(Harness, AnEmptySuiteWritesOnlyTheTotals)
{
    // The blank line belongs to the totals, which are written even when no case has run.
    EXPECT_EQ(RunSuite(suite_), "\n    passed 0, failed 0.\n");
}

TEST_F(Harness, ACaseWhoseChecksHoldWritesOnlyItsLine)
{
    ASSERT_EQ(TestSuite_AddTest(suite_, "AllHold", AllHold), 0);
    EXPECT_EQ(RunSuite(suite_), "testing AllHold...\n" + Totals(2, 0));
}

TEST_F(Harness, CasesRunOnceInOrderEachFollowedByItsFailures)
{
    ASSERT_EQ(TestSuite_AddTest(suite_, "TwoFail", TwoFail), 0);
    ASSERT_EQ(TestSuite_AddTest(suite_, "AllHold", AllHold), 0);
    ASSERT_EQ(TestSuite_AddTest(suite_, "OneFails", OneFails), 0);
    // Failures are printed right after their own case's line, before the next case starts. The
    // totals add up over the cases: passes 1 + 2 + 0 = 3, failures 2 + 0 + 1 = 3.
    EXPECT_EQ(RunSuite(suite_), "testing TwoFail...\n" + Block(kFile, 10, "first") + Block(kFile, 12, "second") +
                                    "testing AllHold...\n" + "testing OneFails...\n" + Block("there.c", 7, "third") +
                                    Totals(3, 3));
    EXPECT_EQ(order, "bac");
}

TEST_F(Harness, ASecondRunListsTheFirstRunsFailuresAgainAndKeepsCounting)
{
    ASSERT_EQ(TestSuite_AddTest(suite_, "TwoFail", TwoFail), 0);
    const std::string first = RunSuite(suite_);
    EXPECT_EQ(first, "testing TwoFail...\n" + Block(kFile, 10, "first") + Block(kFile, 12, "second") + Totals(1, 2));
    // A case keeps its result between runs, so the second run prints the two old records and then
    // the two new ones. The counts go on from the first run's: passes from 1 to 2, failures from 2
    // to 4.
    EXPECT_EQ(RunSuite(suite_), "testing TwoFail...\n" + Block(kFile, 10, "first") + Block(kFile, 12, "second") +
                                    Block(kFile, 10, "first") + Block(kFile, 12, "second") + Totals(2, 4));
    EXPECT_EQ(calls_b, 2);
}

TEST_F(Harness, RunRefusesANullSuiteOrStreamWritingNothing)
{
    MemoryStream out;
    TestSuite_Run(nullptr, out.fp());
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    EXPECT_EQ(out.Text(), "");

    ASSERT_EQ(TestSuite_AddTest(suite_, "AllHold", AllHold), 0);
    TestSuite_Run(suite_, nullptr);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("fp != NULL"));
    // The missing stream is refused before a case is called, not when the first line is to be
    // written.
    EXPECT_EQ(calls_a, 0);
}

TEST_F(Harness, AddTestRefusalsLeaveTheSuiteUnchanged)
{
    // Opened after SetUp has made the suite, so the live count at the end is about what the
    // refused calls allocated.
    alloc_hook::Scope hook;
    EXPECT_EQ(TestSuite_AddTest(suite_, "none", nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("func != NULL"));
    EXPECT_EQ(TestSuite_AddTest(nullptr, "none", AllHold), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    EXPECT_EQ(ZK_Array_GetSize(suite_->cases), 0);

    // A suite without a case list refuses, and the case it made is freed.
    ZK_Array *cases = suite_->cases;
    // The list is set aside and put back below. Left out, it would be missed by TearDown, which
    // frees the list through the suite.
    suite_->cases = nullptr;
    EXPECT_EQ(TestSuite_AddTest(suite_, "AllHold", AllHold), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("array != NULL"));
    // A run takes the missing list for an empty one and still writes its totals.
    EXPECT_EQ(RunSuite(suite_), Totals(0, 0));
    suite_->cases = cases;
    EXPECT_EQ(alloc_hook::Live(), 0);
}

TEST_F(Harness, TheSuiteHoldsTheOnlyReferenceAndDestroyingFreesEverything)
{
    // Opened before the suite is made, so the suite, its list, the case and the failure records
    // all fall under the final count.
    alloc_hook::Scope hook;
    TestSuite *suite = TestSuite_Create("owned");
    ASSERT_EQ(TestSuite_AddTest(suite, "TwoFail", TwoFail), 0);
    auto *test = static_cast<TestCase *>(ZK_Array_Get(suite->cases, 0));
    // The reference made with the case has passed to the suite. A second one held elsewhere would
    // keep the case alive after the suite is destroyed.
    EXPECT_EQ(test->ref_count, 1);
    EXPECT_STREQ(test->name, "TwoFail");
    RunSuite(suite); // two failure records with their strings
    TestSuite_Destroy(suite);
    EXPECT_EQ(alloc_hook::Live(), 0);
    // Destroying null is allowed; a fixture's TearDown relies on it when its SetUp could not make
    // the suite.
    TestSuite_Destroy(nullptr);
}

TEST(HarnessCase, RetainAndReleaseCountReferences)
{
    alloc_hook::Scope hook;
    TestCase *test = TestCase_Create("case", Nothing);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->ref_count, 1);
    EXPECT_EQ(test->func, Nothing);
    ASSERT_NE(test->result, nullptr);
    EXPECT_EQ(TestCase_Retain(test), 0);
    EXPECT_EQ(test->ref_count, 2);
    TestCase_Release(test);
    EXPECT_EQ(test->ref_count, 1);
    // The first release brings the count from 2 to 1 and must free nothing. The next one brings it
    // to 0, after which the case may not be read, so the test looks at live allocations instead.
    EXPECT_GT(alloc_hook::Live(), 0);
    TestCase_Release(test);
    EXPECT_EQ(alloc_hook::Live(), 0);

    EXPECT_EQ(TestCase_Retain(nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    TestCase_Release(nullptr);
    EXPECT_EQ(TestCase_Create("case", nullptr), nullptr);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("func != NULL"));
    TestCase *unnamed = TestCase_Create(nullptr, Nothing);
    EXPECT_NE(unnamed, nullptr) << "the name is not tested";
    TestCase_Release(unnamed);
    TestCase_Release(static_cast<TestCase *>(ZK_Array_Get(nullptr, 0))); // null: nothing
}

// Tests a result by itself, with no suite or runner around it. Failures added to the result are
// freed with it in TearDown.
class HarnessResult : public testing::Test {
protected:
    void SetUp() override
    {
        result_ = TestResult_Create();
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override { TestResult_Destroy(result_); }

    // Gives "(none)" both for a missing record and for a record without text, because a
    // std::string cannot be built from null. A test that has to tell the two apart looks at the
    // record itself.
    std::string Message(int i)
    {
        TestFailure *fail = TestResult_GetFailure(result_, i);
        const char *text = fail != nullptr ? ZK_String_CStr(fail->message) : nullptr;
        return text != nullptr ? text : "(none)";
    }

    TestResult *result_ = nullptr;
};

TEST_F(HarnessResult, CheckReturnsTheConditionOrZero)
{
    // The condition comes back as it was given, not reduced to 1, and a negative one counts as a
    // pass like any other nonzero value.
    EXPECT_EQ(TestResult_Check(result_, 2, kFile, 1, "two"), 2);
    EXPECT_EQ(TestResult_Check(result_, -5, kFile, 2, "minus five"), -5);
    EXPECT_EQ(TestResult_Check(result_, 0, kFile, 3, "zero"), 0);
    EXPECT_EQ(result_->pass_count, 2);
    EXPECT_EQ(result_->fail_count, 1);
    TestFailure *fail = TestResult_GetFailure(result_, 0);
    ASSERT_NE(fail, nullptr);
    // Compares addresses: the record holds the caller's pointer and makes no copy, so the file
    // name has to outlive the record.
    EXPECT_EQ(fail->file, kFile);
    EXPECT_EQ(fail->line, 3);
    EXPECT_EQ(Message(0), "zero");
}

TEST_F(HarnessResult, CheckFormsComposeTheirMessagesFromTheSource)
{
    const int n = 3;
    // The struct has no == operator, so the equality form has to compare the operands by some
    // other means.
    struct {
        int32_t a, b;
    } expected = {1, 2}, actual = {1, 3}, same = {1, 2};
    EXPECT_EQ(TEST_CHECK(result_, n % 2 == 0), 0); // a '%' in a check is shown literally
    // Counts on the check standing on the very next line; keep the two together.
    const int line = __LINE__ + 1;
    EXPECT_EQ(TEST_CHECK_EQUAL(result_, expected, actual), 0);
    EXPECT_NE(TEST_CHECK_EQUAL(result_, expected, same), 0);
    // The passing check leaves no record, so the two failures are at 0 and 1.
    EXPECT_EQ(Message(0), "Failed 'n % 2 == 0'.");
    EXPECT_EQ(Message(1), "Expected 'expected', but got 'actual'.");
    TestFailure *fail = TestResult_GetFailure(result_, 1);
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(fail->line, line);
    EXPECT_STREQ(fail->file, __FILE__);
    EXPECT_EQ(result_->pass_count, 1);
}

// "確" is three bytes in UTF-8; the cut at 511 falls after its second.
TEST_F(HarnessResult, ACutMessageSplitsACharacterOnlyWhereTheMessagesAreNotUtf8)
{
    // 509 + 3 makes 512 bytes, one too many. Under UTF-8 messages the whole character is dropped
    // and 509 bytes remain; otherwise its first two bytes stay, which makes 511.
    const std::string text = std::string(509, 'u') + "確";
    TestResult_Check(result_, 0, kFile, 1, text.c_str());
    EXPECT_EQ(Message(0), ZK_MESSAGES == ZK_MESSAGES_UTF_8 ? std::string(509, 'u') : text.substr(0, 511));
}

TEST_F(HarnessResult, MessagesAreCutAt511BytesAndEmptyOnesShowAsNull)
{
    const std::string long_text(600, 'm');
    TestResult_Check(result_, 0, kFile, 1, long_text.c_str());
    TestResult_Check(result_, 0, kFile, 2, "");
    EXPECT_EQ(Message(0), std::string(511, 'm'));
    TestFailure *empty = TestResult_GetFailure(result_, 1);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty->message, nullptr);
    // The message object exists, but the C text of an empty string is null. That is why the report
    // below shows "(null)" and not an empty message.
    EXPECT_EQ(ZK_String_CStr(empty->message), nullptr);

    TestSuite *suite = TestSuite_Create("s");
    // The lambda captures nothing, so it converts to the plain function pointer that a case takes.
    ASSERT_EQ(TestSuite_AddTest(suite, "empty", [](TestResult *r) { TestResult_Check(r, 0, "f", 9, ""); }), 0);
    EXPECT_EQ(RunSuite(suite), "testing empty...\n" + Block("f", 9, "(null)") + Totals(0, 1));
    TestSuite_Destroy(suite);
}

// Names and paths are held as given, null ones too: the report shows them
// as "(null)", the case's line and the failure's alike.
TEST_F(Harness, ANullCaseNameAndFailureFileShowAsNull)
{
    ASSERT_EQ(TestSuite_AddTest(suite_, nullptr, [](TestResult *r) { TestResult_Check(r, 0, nullptr, 3, "x"); }), 0);
    EXPECT_EQ(RunSuite(suite_), "testing (null)...\n" + Block("(null)", 3, "x") + Totals(0, 1));
}

// A record whose list or result was taken away and cleared is still freed,
// with nothing of it left behind.
TEST(HarnessMissingRecords, ARecordWhoseListOrResultIsGoneIsStillFreed)
{
    alloc_hook::Scope hook;
    TestSuite *suite = TestSuite_Create("s");
    ASSERT_NE(suite, nullptr);
    ZK_Array_Destroy(suite->cases);
    // Without the clearing, destroying the suite would free the list a second time. The case and
    // the result below are treated the same way.
    suite->cases = nullptr;
    TestSuite_Destroy(suite);

    TestCase *test = TestCase_Create("c", Nothing);
    ASSERT_NE(test, nullptr);
    TestResult_Destroy(test->result);
    test->result = nullptr;
    TestCase_Release(test);

    TestResult *result = TestResult_Create();
    ASSERT_NE(result, nullptr);
    ZK_Array_Destroy(result->failures);
    result->failures = nullptr;
    TestResult_Destroy(result);
    EXPECT_EQ(alloc_hook::Live(), 0);
}

TEST_F(HarnessResult, FailureCreateFormatsByPrintfRules)
{
    TestFailure *fail = TestFailure_Create(kFile, 4, "%s=%d", "x", 42);
    ASSERT_NE(fail, nullptr);
    EXPECT_STREQ(ZK_String_CStr(fail->message), "x=42");
    // The result takes the record over, so the test does not destroy it. The failure is counted
    // here, not when the record is created.
    TestResult_AddFailure(result_, fail);
    EXPECT_EQ(result_->fail_count, 1);
    EXPECT_EQ(TestResult_GetFailure(result_, 0), fail);
}

// A failure message is formatted as ZK_SetError formats: a format with a %n
// conversion, in a form glibc or mingw would write through, is kept as its
// own text and no argument is touched.
TEST_F(HarnessResult, FailureCreateKeepsAPercentNFormatAsItsText)
{
    // A value that no count of written characters could be, so any store through the pointer
    // shows.
    int written = -7;
    // Formats as data, as a caller's text would come.
    for (const char *format : {"ab%h %n", "%lI%n", "%hln", "%1$%n"}) {
        SCOPED_TRACE(format);
        TestFailure *fail = TestFailure_Create(kFile, 5, format, &written);
        ASSERT_NE(fail, nullptr);
        EXPECT_STREQ(ZK_String_CStr(fail->message), format);
        // This record was not added to the result, so the test has to free it.
        TestFailure_Destroy(fail);
    }
    EXPECT_EQ(written, -7);
    // Here "%n" is not a conversion: "%5%" uses up the second percent sign and leaves a plain n.
    // The format is therefore carried out, not kept as its own text.
    const std::string literal_format = "%5%n";
    TestFailure *literal = TestFailure_Create(kFile, 6, literal_format.c_str(), &written);
    ASSERT_NE(literal, nullptr);
#ifdef __EMSCRIPTEN__
    // musl, the web's C library, refuses "%5%" before writing anything: a
    // formatting error with nothing formatted before it, an empty message.
    EXPECT_STREQ(ZK_String_CStr(literal->message), nullptr);
#else
    EXPECT_STREQ(ZK_String_CStr(literal->message), "%n");
#endif
    TestFailure_Destroy(literal);
}

TEST_F(HarnessResult, GetFailureRefusesNullAndOutOfRange)
{
    // One failure makes 0 the one valid index; -1 and 1 are its nearest neighbours on either side.
    TestResult_Check(result_, 0, kFile, 1, "one");
    EXPECT_EQ(TestResult_GetFailure(nullptr, 0), nullptr);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    for (int i : {-1, 1}) {
        EXPECT_EQ(TestResult_GetFailure(result_, i), nullptr);
        EXPECT_EQ(ZK_GetError(), sjis::Failed("0 <= i && i < self->fail_count"));
    }
}

TEST_F(HarnessResult, AddFailureRefusalsAndAMissingList)
{
    // A refused call leaves the record with the caller, so the same one is used again further
    // down.
    TestFailure *fail = TestFailure_Create(kFile, 1, "kept");
    TestResult_AddFailure(nullptr, fail);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    TestResult_AddFailure(result_, nullptr);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("fail != NULL"));
    EXPECT_EQ(result_->fail_count, 0);

    // Without a list the failure is still counted; the result disposes of it.
    alloc_hook::Scope hook;
    ZK_Array *failures = result_->failures;
    result_->failures = nullptr;
    TestResult_AddFailure(result_, fail);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("array != NULL"));
    // The error comes from the missing list, yet the failure has been counted all the same.
    EXPECT_EQ(result_->fail_count, 1);
    EXPECT_EQ(alloc_hook::Live(), 0);
    // Put back so that TearDown frees the list along with the result.
    result_->failures = failures;
    // With no result to count in, even a condition that holds gives 0.
    EXPECT_EQ(TestResult_Check(nullptr, 1, kFile, 1, "x"), 0);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
}

// With the heap exhausted, a failed check is still counted, and the report
// still writes a well-formed block for each counted failure.
// The counts stop at INT_MAX: a result's own, and the totals of a run whose
// cases' counts add up past it.  The counts start near the top, as after
// some two billion checks.
static void OneHoldsOneFails(TestResult *result)
{
    TestResult_Check(result, 1, kFile, 1, "holds");
    TestResult_Check(result, 0, kFile, 2, "fails");
}

TEST(HarnessCounts, ChecksPastIntMaxLeaveTheCountsThere)
{
    TestResult *result = TestResult_Create();
    ASSERT_NE(result, nullptr);
    // One more increment of either count would overflow a signed int, which is undefined
    // behaviour. The check's return value must not suffer from the limit.
    result->pass_count = INT_MAX;
    result->fail_count = INT_MAX;
    EXPECT_EQ(TestResult_Check(result, 1, kFile, 1, "holds"), 1);
    EXPECT_EQ(TestResult_Check(result, 0, kFile, 2, "fails"), 0);
    EXPECT_EQ(result->pass_count, INT_MAX);
    EXPECT_EQ(result->fail_count, INT_MAX);
    EXPECT_EQ(ZK_Array_GetSize(result->failures), 0) << "a failure past the count is not stored";
    TestResult_Destroy(result);
}

TEST_F(Harness, TotalsStopAtIntMax)
{
    ASSERT_EQ(TestSuite_AddTest(suite_, "a", OneHoldsOneFails), 0);
    ASSERT_EQ(TestSuite_AddTest(suite_, "b", Nothing), 0);
    // Reaches into the cases so that their counts can be set before the run, which adds to what it
    // finds. The pointers are good as long as the suite holds the cases.
    TestResult *a = static_cast<TestCase *>(ZK_Array_Get(suite_->cases, 0))->result;
    TestResult *b = static_cast<TestCase *>(ZK_Array_Get(suite_->cases, 1))->result;
    // Two cases of a little over 2^30 passes each.
    a->pass_count = (1 << 30) + 1;
    b->pass_count = (1 << 30) + 1;
    MemoryStream out;
    TestSuite_Run(suite_, out.fp());
    // No single count reaches the limit here, just their sum: 1073741826 + 1073741825 =
    // 2147483651, four more than INT_MAX.
    EXPECT_EQ(a->pass_count, (1 << 30) + 2);
    const std::string text = out.Text();
    const std::string totals = "\n    passed 2147483647, failed 1.\n";
    // If the text were shorter, the subtraction below would wrap round to a huge position.
    ASSERT_GE(text.size(), totals.size());
    EXPECT_EQ(text.substr(text.size() - totals.size()), totals);
}

TEST(HarnessMemory, FailedChecksCountEvenWithoutARecord)
{
    // The suite, its case and the stream are made while memory can still be had; the shortage
    // covers the run alone.
    TestSuite *suite = TestSuite_Create("s");
    ASSERT_EQ(TestSuite_AddTest(suite, "TwoFail", TwoFail), 0);
    MemoryStream out;
    {
        alloc_hook::Scope hook(1, true); // every allocation fails from here
        TestSuite_Run(suite, out.fp());
    }
    EXPECT_EQ(out.Text(),
              "testing TwoFail...\n" + Block("(null)", 0, "(null)") + Block("(null)", 0, "(null)") + Totals(1, 2));
    TestSuite_Destroy(suite);
}

TEST(HarnessMemory, AFailureWithoutItsMessageShowsNull)
{
    TestSuite *suite = TestSuite_Create("s");
    ASSERT_EQ(TestSuite_AddTest(suite, "OneFails", OneFails), 0);
    MemoryStream out;
    {
        // The record is the first allocation of the failed check; its
        // message string's buffer the second.
        alloc_hook::Scope hook(2);
        TestSuite_Run(suite, out.fp());
        EXPECT_EQ(alloc_hook::Failed(), 1) << "record made, message refused";
    }
    // File and line are in the record itself and survive; the message alone is lost. The failure
    // is counted once, as usual.
    EXPECT_EQ(out.Text(), "testing OneFails...\n" + Block("there.c", 7, "(null)") + Totals(0, 1));
    TestSuite_Destroy(suite);
}

// Only the record is essential: without its message string a failure is
// still made, with a null message, and nothing of the string is left over.
TEST(HarnessMemory, AFailureIsMadeEvenWhenItsMessageCannotBe)
{
    // n is the allocation that fails. A complete failure takes four, so n = 5 is the round in
    // which nothing goes wrong.
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        // Replaces any error left from before, so the out-of-memory message checked below must
        // come from this round.
        ZK_SetError("before");
        alloc_hook::Scope hook(n);
        TestFailure *made = TestFailure_Create("f", 1, "%s", "text");
        if (n == 1) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
        } else {
            // The second to fourth allocations are the string's buffer,
            // record and count cell; the fifth is never asked for.
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->line, 1);
            if (n <= 4) {
                EXPECT_EQ(made->message, nullptr);
            } else {
                EXPECT_STREQ(ZK_String_CStr(made->message), "text");
            }
            TestFailure_Destroy(made);
        }
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
}

TEST(Driver, RunsTheProgramsSuiteThenShutsTheLibraryDown)
{
    // The event list is shared between tests, so it is emptied before the driver runs.
    sdl_hook::Events().clear();
    MemoryStream out;
    alloc_hook::Scope hook;
    EXPECT_EQ(TestMain_RunOn(out.fp()), 0);
    EXPECT_EQ(out.Text(), "testing TestDirtyRect_AddRect...\n\n    passed 11, failed 0.\n");
    EXPECT_EQ(sdl_hook::Events(), std::vector<std::string>{"SDL_Quit"});
    EXPECT_EQ(alloc_hook::Live(), 0);
}

TEST(Driver, ASuiteThatCannotBeMadeEndsAtOnceWithMinusOne)
{
    sdl_hook::Events().clear();
    // Either of the first two allocations is enough to stop the suite from being made. The driver
    // then returns before it writes a report or shuts anything down.
    for (int n : {1, 2}) {
        MemoryStream out;
        alloc_hook::Scope hook(n);
        EXPECT_EQ(TestMain_RunOn(out.fp()), -1);
        EXPECT_EQ(out.Text(), "");
        EXPECT_TRUE(sdl_hook::Events().empty()) << "the library is not shut down";
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
}

TEST(Driver, ANullStreamIsRefusedBeforeAnythingRuns)
{
    sdl_hook::Events().clear();
    // A known error beforehand shows that the refusal sets its own.
    ZK_SetError("before");
    alloc_hook::Scope hook;
    EXPECT_EQ(TestMain_RunOn(nullptr), TEST_MAIN_NOT_RUN);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("fp != NULL"));
    EXPECT_EQ(alloc_hook::Calls(), 0) << "no suite is made";
    EXPECT_TRUE(sdl_hook::Events().empty()) << "the library is not shut down";
}

TEST(Driver, ACaseThatCannotBeAddedLeavesAnEmptySuiteThatStillRuns)
{
    MemoryStream out;
    {
        alloc_hook::Scope hook(3); // the case's result list
        // Unlike a suite that cannot be made, a lost case does not stop the driver. It counts
        // neither as a pass nor as a failure, and the result is still 0.
        EXPECT_EQ(TestMain_RunOn(out.fp()), 0);
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
    EXPECT_EQ(out.Text(), "\n    passed 0, failed 0.\n");
}
