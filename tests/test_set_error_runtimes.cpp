// ZK_SetError, the harness's failure messages and the string's formatting,
// over C runtimes other than the one it runs on.  This binary is
// linked with -Wl,--wrap=vsnprintf, so the library's vsnprintf calls come
// here, and each case makes them behave as one runtime does at the edge the
// library must hold: the old MS CRT's -1 for a cut text and its missing
// terminator, a failure part-way that leaves the rest of the buffer as it
// was, glibc's -1 for a text longer than INT_MAX (which glibc 2.36 takes
// seconds to reach for real).  The bytes are the real runtime's output; only
// what reaches the buffer and the result differ.
#include "zk_config.h"
#include "zk_core.h"
#include "zk_string.h"
#include "zk_test.h"

#include "messages.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

enum class Runtime {
    kC99,           // the real one
    kMsCrt,         // -1 when the text does not fit; no terminator when cut or exactly full
    kFailAfter,     // writes the first fail_after bytes and no terminator, leaving the
                    // rest of the buffer as it was; returns -1
    kGlibcOverflow, // writes what fits with its terminator and returns -1
    kDisagrees      // formats as C99 does, but its call number disagree_at counts one byte fewer
};

namespace {

Runtime runtime = Runtime::kC99;
size_t fail_after;
int calls;
int disagree_at;

} // namespace

// mingw's C99 stdio, which libstdc++ selects, has vsnprintf call
// __mingw_vsnprintf: that is the symbol wrapped there.
#ifdef __MINGW32__
#define __real_vsnprintf __real___mingw_vsnprintf
#define __wrap_vsnprintf __wrap___mingw_vsnprintf
#endif

extern "C" {
int __real_vsnprintf(char *buffer, size_t size, const char *format, va_list args);
int __wrap_vsnprintf(char *buffer, size_t size, const char *format, va_list args);
}

namespace {
// The last byte of the buffer the runtime was given, as it found it.
unsigned char last_byte_on_entry;
} // namespace

extern "C" int __wrap_vsnprintf(char *buffer, size_t size, const char *format, va_list args)
{
    ++calls;
    last_byte_on_entry = static_cast<unsigned char>(buffer[size - 1]);
    if (runtime == Runtime::kC99) {
        return __real_vsnprintf(buffer, size, format, args);
    }
    if (runtime == Runtime::kDisagrees) {
        const int length = __real_vsnprintf(buffer, size, format, args);
        return calls == disagree_at ? length - 1 : length;
    }
    va_list copy;
    va_copy(copy, args);
    const int length = __real_vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<size_t>(length) + 1);
    __real_vsnprintf(text.data(), text.size(), format, args);
    const auto whole = static_cast<size_t>(length);
    switch (runtime) {
    case Runtime::kMsCrt:
        std::memcpy(buffer, text.data(), std::min(whole, size));
        if (whole < size) {
            buffer[whole] = '\0';
            return length;
        }
        return whole == size ? length : -1;
    case Runtime::kFailAfter:
        std::memcpy(buffer, text.data(), std::min(fail_after, size));
        return -1;
    default:
        std::memcpy(buffer, text.data(), std::min(whole, size - 1));
        buffer[std::min(whole, size - 1)] = '\0';
        return -1;
    }
}

namespace {

struct RuntimeCase {
    const char *name;
    Runtime runtime;
    size_t fail_after;
    std::string argument; // formatted as "%d:%s" with 7
    std::string stored;
};

void PrintTo(const RuntimeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SetErrorRuntime : public testing::TestWithParam<RuntimeCase> {
protected:
    void TearDown() override { runtime = Runtime::kC99; }
};

TEST_P(SetErrorRuntime, StoresWhatAC99RuntimeWouldOrWhatWasWritten)
{
    const RuntimeCase &c = GetParam();
    ZK_SetError("the message before");
    runtime = c.runtime;
    fail_after = c.fail_after;
    calls = 0;
    ZK_SetError("%d:%s", 7, c.argument.c_str());
    runtime = Runtime::kC99;
    EXPECT_GT(calls, 0) << "the library's vsnprintf was not reached";
    EXPECT_EQ(std::string(ZK_GetError()), c.stored);
}

const std::string kLong(5000, 'a');
const std::string kFits(1021, 'b'); // "7:" and these make 1023 bytes
const std::string kFull(1022, 'c'); // 1024 bytes: one too many
// The cut at 1023 bytes falls after the second of the three bytes of "確":
// it stays there where the build's messages are not UTF-8, and moves before
// the character where they are.
const std::string kSplit = std::string(1019, 'd') + "確";
const std::string kSplitStored =
    "7:" + (ZK_MESSAGES == ZK_MESSAGES_UTF_8 ? kSplit.substr(0, 1019) : kSplit.substr(0, 1021));

INSTANTIATE_TEST_SUITE_P(
    Cases, SetErrorRuntime,
    testing::Values(RuntimeCase{"C99Cut", Runtime::kC99, 0, kLong, "7:" + kLong.substr(0, 1021)},
                    RuntimeCase{"MsCrtCut", Runtime::kMsCrt, 0, kLong, "7:" + kLong.substr(0, 1021)},
                    RuntimeCase{"MsCrtExactlyFull", Runtime::kMsCrt, 0, kFull, "7:" + kFull.substr(0, 1021)},
                    RuntimeCase{"MsCrtCutThroughACharacter", Runtime::kMsCrt, 0, kSplit, kSplitStored},
                    RuntimeCase{"MsCrtFits", Runtime::kMsCrt, 0, kFits, "7:" + kFits},
                    RuntimeCase{"MsCrtCutKeepsTheLineEndRule", Runtime::kMsCrt, 0, kFits + "\r\nrest", "7:" + kFits},
                    RuntimeCase{"FailurePartWay", Runtime::kFailAfter, 5, "text", "7:tex"},
                    RuntimeCase{"FailureAfterLineEnds", Runtime::kFailAfter, 5, "ab\r\n", "7:ab"},
                    RuntimeCase{"FailureBeforeAnyText", Runtime::kFailAfter, 0, "text", "%d:%s"},
                    RuntimeCase{"LongerThanIntMax", Runtime::kGlibcOverflow, 0, kLong, "7:" + kLong.substr(0, 1021)}),
    [](const testing::TestParamInfo<RuntimeCase> &info) { return std::string(info.param.name); });

// A failure message is cut at 511 bytes whatever the runtime returns for a
// cut text, and keeps what was written before a formatting error.
TEST(FailureMessageRuntime, CutAndKeptAsOnAC99Runtime)
{
    struct {
        const char *name;
        Runtime runtime;
        size_t fail_after;
        std::string text;
        std::string kept;
    } cases[] = {
        {"MsCrtCut", Runtime::kMsCrt, 0, std::string(600, 'm'), std::string(511, 'm')},
        {"MsCrtExactlyFull", Runtime::kMsCrt, 0, std::string(512, 'n'), std::string(511, 'n')},
        {"FailurePartWay", Runtime::kFailAfter, 3, "message", "mes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runtime = c.runtime;
        fail_after = c.fail_after;
        calls = 0;
        TestFailure *fail = TestFailure_Create("f.c", 1, "%s", c.text.c_str());
        runtime = Runtime::kC99;
        ASSERT_NE(fail, nullptr);
        EXPECT_GT(calls, 0);
        const char *text = ZK_String_CStr(fail->message);
        EXPECT_EQ(std::string(text != nullptr ? text : ""), c.kept);
        TestFailure_Destroy(fail);
    }
}

// A text too long for the stack is measured there, then formatted again into
// a heap block of that size.  A runtime whose second answer differs from its
// first has failed: the string is left as it was (or none is made), the
// routine's own message stands, and the block is given back (memcheck runs
// this binary).  A runtime that disagrees only on the first, measuring, call
// is caught the same way.
TEST(StringFormatRuntime, ASecondAnswerThatDisagreesWithTheFirstIsAFormattingError)
{
    const std::string long_text(3000, 'w');
    const std::string append_failed = msg::Text("ZK_String_AppendFormat: 書式を展開できません。");
    const std::string create_failed = msg::Text("ZK_String_CreateFormat: 書式を展開できません。");
    for (const int at : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "call " << at << " disagrees");
        ZK_String *text = ZK_String_Create("kept");
        ASSERT_NE(text, nullptr);
        runtime = Runtime::kDisagrees;
        disagree_at = at;
        calls = 0;
        const int appended = ZK_String_AppendFormat(text, "%s", long_text.c_str());
        const std::string append_message = ZK_GetError();
        const int append_calls = calls;
        calls = 0;
        const ZK_String *made = ZK_String_CreateFormat("%s!", long_text.c_str());
        const int create_calls = calls;
        runtime = Runtime::kC99;
        EXPECT_EQ(appended, -1);
        EXPECT_EQ(append_message, append_failed);
        EXPECT_EQ(append_calls, 2);
        EXPECT_STREQ(ZK_String_CStr(text), "kept");
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(ZK_GetError(), create_failed);
        EXPECT_EQ(create_calls, 2);
        ZK_String_Destroy(text);
    }
}

} // namespace

// The runtime gets a buffer whose last byte is set: a shorter text leaves
// that byte as it was, and it is read afterwards to tell a cut text.  The
// stack is painted first, so an unset byte would show the paint.
namespace {

#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
void PaintStack()
{
    volatile unsigned char area[16384];
    for (auto &byte : area) {
        byte = 0x5a;
    }
}

} // namespace

TEST(SetErrorRuntimeBuffer, TheLastByteIsSetBeforeTheRuntimeRuns)
{
    runtime = Runtime::kC99;
    last_byte_on_entry = 0xff;
    PaintStack();
    ZK_SetError("%d:%s", 7, "short");
    EXPECT_STREQ(ZK_GetError(), "7:short");
    EXPECT_EQ(last_byte_on_entry, 0);
}
