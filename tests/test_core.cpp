// The last-error buffer, ZK_SetError and ZK_Quit.
#include "zk_config.h"
#include "zk_core.h"

#include "alloc_hook.h"
#include "sdl_hook.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>

namespace {

std::string LastError()
{
    return ZK_GetError();
}

} // namespace

TEST(SetError, FormatsTheArgumentCheckMessage)
{
    ZK_SetError("Failed '%s'.", "self != NULL");
    EXPECT_EQ(LastError(), "Failed 'self != NULL'.");
    EXPECT_EQ(ZK_GetError(), zk_last_error);
}

TEST(SetError, EachMessageReplacesTheLast)
{
    ZK_SetError("a much longer first message");
    ZK_SetError("short");
    EXPECT_EQ(LastError(), "short");
}

TEST(SetError, AnArgumentMayBeTheBufferItself)
{
    ZK_SetError("inner");
    ZK_SetError("outer: %s!", ZK_GetError());
    EXPECT_EQ(LastError(), "outer: inner!");
}

// A %c of 0 ends the stored text early; the line ends to remove are those at
// the end of the stored text, not at the end of the formatted output.
TEST(SetError, RemovesLineEndsBeforeAZeroByteFromPercentC)
{
    ZK_SetError("%s%c%s", "abc\r\n", '\0', "tail");
    EXPECT_STREQ(ZK_GetError(), "abc");

    ZK_SetError("%s%c%s", "\r", '\0', "\r\r\x03");
    EXPECT_STREQ(ZK_GetError(), "");

    // A line end inside the text still stays.
    ZK_SetError("%s%c", "a\nb\n", '\0');
    EXPECT_STREQ(ZK_GetError(), "a\nb");
}

// The arguments are only read: a format with a %n conversion, in any of its
// forms, is stored as its own text and writes through no argument.  Each
// '%' is read as the C runtime reads a conversion (position, flags, width,
// precision, length, conversion); a directive that glibc or mingw cuts short at
// an invalid conversion makes the '%' after it a conversion of its own, so
// "ab%h %n" writes with glibc and "%1$%n" with mingw.  A '%' conversion
// that every runtime reads whole is a literal, and "%%n", "%5%n" and
// "%l%n" format as they always have.
// musl, the web's C library, checks a whole format before it writes: a '%'
// conversion with flags, a width, a precision or a length ("%5%", "%*%"),
// an unknown length ("%I") or a lone '%' at the end is an error there, and
// nothing is written.  Such a format is then stored as its own text, as any
// format the runtime cannot expand; glibc and mingw expand them.
#ifdef __EMSCRIPTEN__
constexpr bool kRuntimeRefusesOddConversions = true;
#else
constexpr bool kRuntimeRefusesOddConversions = false;
#endif

TEST(SetError, AFormatWithPercentNIsStoredUnformattedAndWritesNothing)
{
    int written = -7;
    signed char small = -7;
    long long wide = -7;
    // The formats as data: the compiler's format check rejects some forms
    // of %n outright, and the library must refuse them all the same.
    const struct {
        const char *format;
        void *target;
        const char *stored;
    } cases[] = {
        {"abc%n", &written, "abc%n"},
        {"%hhn", &small, "%hhn"},
        {"x: %-08lln\n", &wide, "x: %-08lln"},
        {"%1$n", &written, "%1$n"},
        {"%%%n", &written, "%%%n"},
        {"%'I5zn", &wide, "%'I5zn"},
        // A length, flag or digit where the conversion belongs: glibc takes
        // it for an invalid conversion and the next '%' begins one.
        {"ab%h %n", &written, "ab%h %n"},
        {"%lI%n", &written, "%lI%n"},
        {"%z5%n", &written, "%z5%n"},
        {"%lll%n", &written, "%lll%n"},
        {"%.-5%n", &written, "%.-5%n"},
        {"%5 %n", &written, "%5 %n"},
        // A literal '%' of its own right after one: "%h%" and "%5%" are read
        // whole, and the "%n" after them is a conversion.
        {"%h%%n", &written, "%h%%n"},
        {"%5$%%n", &written, "%5$%%n"},
        // mingw's forms: stacked lengths, flags after a length, I as a
        // length, no positions.
        {"%hln", &written, "%hln"},
        {"%2l'%%n", &written, "%2l'%%n"},
        {"%I5%n", &written, "%I5%n"},
        {"%1$%n", &written, "%1$%n"},
        {"%q%n", &wide, "%q%n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        ZK_SetError(c.format, c.target);
        EXPECT_STREQ(ZK_GetError(), c.stored);
    }
    EXPECT_EQ(written, -7);
    EXPECT_EQ(small, -7);
    EXPECT_EQ(wide, -7);

    // Read whole by every runtime: a literal '%', then plain text.
    const struct {
        const char *format;
        const char *stored;
    } literals[] = {
        {"%%n %s %5.2f%%", "%n x  1.50%"}, {"%5%n %s", "%n x"}, {"%l%n %s", "%n x"},        {"%hh%n%s", "%nx"},
        {"%-05.3ll%n%s", "%nx"},           {"%.%n%s", "%nx"},   {"%+ #0'12.7z%n%s", "%nx"}, {"%I%s", "%s"},
    };
    for (const auto &c : literals) {
        SCOPED_TRACE(c.format);
        ZK_SetError(c.format, "x", 1.5);
        const bool plain = std::strncmp(c.format, "%%", 2) == 0;
        EXPECT_STREQ(ZK_GetError(), kRuntimeRefusesOddConversions && !plain ? c.format : c.stored);
    }
    // A width or precision from the arguments: the int is read as such.
    for (const char *format : {"%*%n%d", "%.*%n%d"}) {
        SCOPED_TRACE(format);
        ZK_SetError(format, 5, 42);
        EXPECT_STREQ(ZK_GetError(), kRuntimeRefusesOddConversions ? format : "%n42");
    }
}

// Formats made at random from the characters a conversion is made of, each
// with an 'n' in it, formatted with every argument pointing at one block:
// the C runtime never writes into it.  A guard that took these characters
// in any order, as if each could stand anywhere before the conversion,
// lets glibc write through 27 of these formats.
// The sanitizers' vsnprintf reads the format itself first, and stops the
// process at the first conversion it cannot parse.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZK_TEST_PRINTF_INTERCEPTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZK_TEST_PRINTF_INTERCEPTED 1
#endif
#endif

TEST(SetError, NoRandomFormatWritesThroughAnArgument)
{
#ifdef ZK_TEST_PRINTF_INTERCEPTED
    GTEST_SKIP() << "a sanitizer's vsnprintf stops the process at the first malformed conversion; "
                    "the other builds run this test";
#endif
    static const char kAlphabet[] = "%%%%nnnhlLqjzZtIw0123456789.-+ #'yk";
    long long block[32];
    void *const p = block + 8;
    unsigned random = 2024;
    int formats = 0;
    int changed = 0;
    while (formats < 5000) {
        char format[12];
        random = random * 1103515245u + 12345u;
        const unsigned length = 2 + (random >> 16) % 9;
        bool has_n = false;
        for (unsigned i = 0; i < length; ++i) {
            random = random * 1103515245u + 12345u;
            format[i] = kAlphabet[(random >> 16) % (sizeof kAlphabet - 1)];
            has_n = has_n || format[i] == 'n';
        }
        format[length] = '\0';
        if (!has_n) {
            continue;
        }
        ++formats;
        std::memset(block, 0x5a, sizeof block);
        ZK_SetError(format, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p);
        for (const long long cell : block) {
            if (cell != 0x5a5a5a5a5a5a5a5aLL) {
                ADD_FAILURE() << "\"" << format << "\" wrote through its argument";
                ++changed;
                break;
            }
        }
    }
    EXPECT_EQ(changed, 0);
}

TEST(ClearError, EmptiesTheBufferUntilTheNextMessage)
{
    ZK_SetError("Failed '%s'.", "self != NULL");
    ZK_ClearError();
    EXPECT_STREQ(ZK_GetError(), "");
    EXPECT_EQ(ZK_GetError(), zk_last_error);
    ZK_SetError("next");
    EXPECT_EQ(LastError(), "next");
}

// Not with mingw's C99 printf family (Windows): it writes nothing for a wide
// character it cannot convert and reports no error, so there is no failing
// conversion to make.  test_set_error_runtimes.cpp stands a failure part-way
// in for the runtime on every target.
#ifndef __MINGW32__

// The C runtime's vsnprintf failing part-way: a wide text that the "C"
// locale cannot convert.  What it wrote before the failing conversion is
// kept; when that is nothing, the format stands in.  Either way the message
// before is replaced.
struct FormatErrorCase {
    const char *name;
    std::function<void()> set;
    const char *stored;
};

void PrintTo(const FormatErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

class SetErrorFormatError : public testing::TestWithParam<FormatErrorCase> {
protected:
    void SetUp() override
    {
        // The process starts in the "C" locale; make sure of it here.
        saved_ = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

    std::string saved_;
};

TEST_P(SetErrorFormatError, KeepsWhatWasWrittenOrTheFormat)
{
    const FormatErrorCase &c = GetParam();
    char probe[8];
    ASSERT_LT(std::snprintf(probe, sizeof probe, "%ls", L"\u00e9"), 0) << "this runtime converts it";
    ZK_SetError("the message before");
    c.set();
    EXPECT_EQ(LastError(), c.stored);
}

// The argument of %lc: wint_t, which clang's format check takes as int on
// the web (wasm32), where the C library's header makes it unsigned.
#ifdef __EMSCRIPTEN__
using WideCharArgument = int;
#else
using WideCharArgument = wint_t;
#endif

const std::string kLongWideFormat = "%ls" + std::string(1100, 'f');
const std::string kLongWideFormatCut = kLongWideFormat.substr(0, 1023);

INSTANTIATE_TEST_SUITE_P(
    Cases, SetErrorFormatError,
    testing::Values(FormatErrorCase{"TextBeforeAWideString", [] { ZK_SetError("abc%ls def", L"h\u00e9llo"); }, "abc"},
                    FormatErrorCase{"TextBeforeAWideCharacter",
                                    [] { ZK_SetError("%d: %lc", 42, static_cast<WideCharArgument>(0xe9)); }, "42: "},
                    FormatErrorCase{"TrimmedLikeAnyText", [] { ZK_SetError("abc\r\n%ls", L"\u00e9"); }, "abc"},
                    FormatErrorCase{"NothingWrittenStoresTheFormat", [] { ZK_SetError("%ls", L"\u00e9"); }, "%ls"},
                    FormatErrorCase{"OnlyLineEndsWrittenStoresTheFormat", [] { ZK_SetError("\n%ls\n", L"\u00e9"); },
                                    "\n%ls"},
                    // The format standing in is cut as any text is.
                    FormatErrorCase{"ALongFormatStandsInCut", [] { ZK_SetError(kLongWideFormat.c_str(), L"\u00e9"); },
                                    kLongWideFormatCut.c_str()}),
    [](const testing::TestParamInfo<FormatErrorCase> &info) { return std::string(info.param.name); });

#endif // __MINGW32__

// The C99 length modifiers, which the compiler accepts for ZK_SetError on
// every target (mingw's GCC too, where "printf" would mean the Microsoft
// rules) and the library's vsnprintf formats.
TEST(SetError, FormatsTheC99LengthModifiers)
{
    const size_t size = 3000000000u;
    const ptrdiff_t difference = -5;
    const int char_sized = 0x1ff; // %hhd prints it as a signed char
    const intmax_t widest = INTMAX_MIN;
    // clang's format check wants a char for %hhd; the int is the point here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat"
#endif
    ZK_SetError("%zu %td %hhd %jd", size, difference, char_sized, widest);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    EXPECT_STREQ(ZK_GetError(), "3000000000 -5 -1 -9223372036854775808");
}

struct LengthCase {
    const char *name;
    std::string text;
    std::string stored;
};

void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.name;
}

class SetErrorLength : public testing::TestWithParam<LengthCase> {};

TEST_P(SetErrorLength, KeepsAtMost1023Bytes)
{
    const LengthCase &c = GetParam();
    ZK_SetError("%s", c.text.c_str());
    EXPECT_EQ(LastError(), c.stored);
}

const std::string kKanji = sjis::FromUtf8("確"); // two bytes in CP932

INSTANTIATE_TEST_SUITE_P(
    Cases, SetErrorLength,
    testing::Values(LengthCase{"Exactly1023StoredWhole", std::string(1023, 'a'), std::string(1023, 'a')},
                    LengthCase{"Exactly1024CutTo1023", std::string(1024, 'b'), std::string(1023, 'b')},
                    LengthCase{"FarLongerCutTo1023", std::string(5000, 'c'), std::string(1023, 'c')},
                    // The cut counts bytes: it falls between the two bytes of a character.
                    LengthCase{"CutThroughATwoByteCharacter", std::string(1022, 'd') + kKanji + "tail",
                               std::string(1022, 'd') + kKanji.substr(0, 1)},
                    // The line-end rule applies to what was kept.
                    LengthCase{"CutLeavesACarriageReturnLast", std::string(1022, 'e') + "\r\nrest",
                               std::string(1022, 'e')},
                    LengthCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

// The plain formatter ("%s" and "%%" into the buffer itself) hands what it
// cannot finish to vsnprintf, which then cuts or formats it: a run of text
// past the buffer, a "%%" with no room left, a null "%s" (vsnprintf's
// "(null)"), a format that ends in a lone '%'.  A %n format past the
// buffer is stored cut, as its own text.
TEST(SetError, LongTextAndTheFormsThePlainFormatterLeavesToTheRuntime)
{
    const std::string run(1100, 'r');
    ZK_SetError(run.c_str(), 0);
    EXPECT_EQ(LastError(), run.substr(0, 1023));
    const std::string full = std::string(1023, 'p') + "%%";
    ZK_SetError(full.c_str(), 0);
    EXPECT_EQ(LastError(), std::string(1023, 'p'));
    const std::string almost = std::string(1022, 'q') + "%%";
    ZK_SetError(almost.c_str(), 0);
    EXPECT_EQ(LastError(), std::string(1022, 'q') + "%");

    const char *volatile none = nullptr;
    ZK_SetError("[%s]", none);
    EXPECT_EQ(LastError(), "[(null)]");

    // A lone '%' at the end: glibc reports an error, mingw drops it; what
    // was written before it is kept either way.  musl writes nothing.
    const std::string lone = "abc%";
    ZK_SetError(lone.c_str(), 0);
    EXPECT_EQ(LastError(), kRuntimeRefusesOddConversions ? lone : "abc");

    int written = -7;
    const std::string counted = std::string(1100, 'n') + "%n";
    ZK_SetError(counted.c_str(), &written);
    EXPECT_EQ(LastError(), std::string(1023, 'n'));
    EXPECT_EQ(written, -7);
}

// A cut through a UTF-8 character: by bytes where the build's messages are
// Shift_JIS or English, before the character where they are UTF-8.  "確" is
// three bytes in UTF-8, "😀" four.
struct Utf8CutCase {
    const char *name;
    std::string text;
    std::string by_bytes;
    std::string at_character;
};

void PrintTo(const Utf8CutCase &c, std::ostream *os)
{
    *os << c.name;
}

class SetErrorUtf8Cut : public testing::TestWithParam<Utf8CutCase> {};

TEST_P(SetErrorUtf8Cut, SplitsACharacterOnlyWhereTheMessagesAreNotUtf8)
{
    const Utf8CutCase &c = GetParam();
    ZK_SetError("%s", c.text.c_str());
    EXPECT_EQ(LastError(), ZK_MESSAGES == ZK_MESSAGES_UTF_8 ? c.at_character : c.by_bytes);
}

const std::string kThreeBytes = "確";
const std::string kFourBytes = "😀";

INSTANTIATE_TEST_SUITE_P(
    Cases, SetErrorUtf8Cut,
    testing::Values(Utf8CutCase{"AfterTheFirstOfThree", std::string(1022, 'a') + kThreeBytes,
                                std::string(1022, 'a') + "\xe7", std::string(1022, 'a')},
                    Utf8CutCase{"AfterTheSecondOfThree", std::string(1021, 'b') + kThreeBytes + "tail",
                                std::string(1021, 'b') + "\xe7\xa2", std::string(1021, 'b')},
                    Utf8CutCase{"AfterTheThirdOfFour", std::string(1020, 'c') + kFourBytes,
                                std::string(1020, 'c') + "\xf0\x9f\x98", std::string(1020, 'c')},
                    Utf8CutCase{"AtACharactersEnd", std::string(1020, 'd') + kThreeBytes + kThreeBytes,
                                std::string(1020, 'd') + kThreeBytes, std::string(1020, 'd') + kThreeBytes},
                    Utf8CutCase{"FourBytesEndingAtTheCut", std::string(1019, 'e') + kFourBytes + "f",
                                std::string(1019, 'e') + kFourBytes, std::string(1019, 'e') + kFourBytes},
                    // The line-end rule applies to what the cut kept.
                    Utf8CutCase{"LineEndBeforeTheCutCharacter", std::string(1020, 'g') + "\n" + kThreeBytes,
                                std::string(1020, 'g') + "\n\xe7\xa2", std::string(1020, 'g')},
                    // A text that fits is stored whole, even one ending in a partial
                    // character: only a cut is moved.
                    Utf8CutCase{"PartialCharacterThatFits", std::string(10, 'h') + "\xe7\xa2",
                                std::string(10, 'h') + "\xe7\xa2", std::string(10, 'h') + "\xe7\xa2"}),
    [](const testing::TestParamInfo<Utf8CutCase> &info) { return std::string(info.param.name); });

// zk_config.h names the form the build was configured with.
TEST(Messages, TheConfigurationHeaderNamesTheChosenForm)
{
    EXPECT_STREQ(ZK_MESSAGES_NAME, ZELKIT_TEST_MESSAGES);
    const int expected = std::string(ZELKIT_TEST_MESSAGES) == "utf-8"     ? ZK_MESSAGES_UTF_8
                         : std::string(ZELKIT_TEST_MESSAGES) == "english" ? ZK_MESSAGES_ENGLISH
                                                                          : ZK_MESSAGES_SHIFT_JIS;
    EXPECT_EQ(ZK_MESSAGES, expected);
}

struct LineEndCase {
    const char *name;
    const char *text;
    const char *stored;
};

void PrintTo(const LineEndCase &c, std::ostream *os)
{
    *os << c.name;
}

class SetErrorLineEnds : public testing::TestWithParam<LineEndCase> {};

TEST_P(SetErrorLineEnds, RemovesOnlyTheTrailingRun)
{
    const LineEndCase &c = GetParam();
    ZK_SetError("%s", c.text);
    EXPECT_EQ(LastError(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetErrorLineEnds,
                         testing::Values(LineEndCase{"CrLf", "message\r\n", "message"},
                                         LineEndCase{"MixedRun", "message\n\r\n\r", "message"},
                                         LineEndCase{"OnlyLineEnds", "\r\n\n\r", ""},
                                         LineEndCase{"InnerLineFeedStays", "first\nsecond", "first\nsecond"},
                                         LineEndCase{"InnerRunStaysTrailingGoes", "a\r\nb\n", "a\r\nb"},
                                         LineEndCase{"TrailingBlankIsNotALineEnd", "text\n ", "text\n "}),
                         [](const testing::TestParamInfo<LineEndCase> &info) { return std::string(info.param.name); });

// ZK_Quit over the shared resource's paths.  The release callback and the
// wrapped SDL_Quit write into one event log, so the order is visible.
class Quit : public testing::Test {
protected:
    static int Release(void *handle)
    {
        sdl_hook::Events().push_back("release " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
        return 7; // ignored
    }

    void SetUp() override
    {
        sdl_hook::Events().clear();
        zk_shared_resource = nullptr;
        zk_shared_resource_aux = 0;
        zk_resource_count = 0;
    }

    void TearDown() override
    {
        zk_shared_resource = nullptr;
        zk_shared_resource_aux = 0;
        zk_resource_count = 0;
    }

    // Installs a resource the way the code that owns one would: one malloc
    // block, counted in zk_resource_count.
    ZK_Resource *Install(void *handle, const ZK_ResourceOps *ops, int32_t ref_count)
    {
        auto *resource = static_cast<ZK_Resource *>(std::malloc(sizeof(ZK_Resource)));
        resource->handle = handle;
        resource->ops = ops;
        resource->user0 = 11;
        resource->user1 = 12;
        resource->ref_count = ref_count;
        zk_shared_resource = resource;
        zk_shared_resource_aux = 0xABCD;
        ++zk_resource_count;
        return resource;
    }

    const ZK_ResourceOps with_release_{nullptr, Release};
    const ZK_ResourceOps without_release_{nullptr, nullptr};
    void *const handle_ = reinterpret_cast<void *>(uintptr_t{0x1234});
};

TEST_F(Quit, WithoutAResourceOnlyCallsSdlQuit)
{
    zk_shared_resource_aux = 42;
    ZK_Quit();
    EXPECT_EQ(sdl_hook::Events(), std::vector<std::string>{"SDL_Quit"});
    EXPECT_EQ(zk_shared_resource_aux, 42u);
}

TEST_F(Quit, AnotherHolderKeepsTheResourceAlive)
{
    alloc_hook::Scope hook;
    ZK_Resource *resource = Install(handle_, &with_release_, 2);
    ZK_Quit();
    EXPECT_EQ(resource->ref_count, 1);
    EXPECT_EQ(alloc_hook::Live(), 1); // not freed
    EXPECT_EQ(zk_resource_count, 1);
    EXPECT_EQ(zk_shared_resource, nullptr);
    EXPECT_EQ(zk_shared_resource_aux, 0u);
    EXPECT_EQ(sdl_hook::Events(), std::vector<std::string>{"SDL_Quit"});
    std::free(resource);
}

TEST_F(Quit, TheLastReferenceReleasesTheHandleBeforeSdlQuit)
{
    alloc_hook::Scope hook;
    Install(handle_, &with_release_, 1);
    ZK_Quit();
    EXPECT_EQ(sdl_hook::Events(), (std::vector<std::string>{"release 4660", "SDL_Quit"}));
    EXPECT_EQ(alloc_hook::Live(), 0);
    EXPECT_EQ(zk_resource_count, 0);
    EXPECT_EQ(zk_shared_resource, nullptr);
    EXPECT_EQ(zk_shared_resource_aux, 0u);
}

TEST_F(Quit, NoHandleOrNoReleaseEntryStillFreesTheRecord)
{
    struct {
        void *handle;
        const ZK_ResourceOps *ops;
        int32_t ref_count;
    } cases[] = {
        {nullptr, &with_release_, 1},
        {handle_, &without_release_, 1},
        {nullptr, nullptr, 1},        // ops is only valid with a handle
        {handle_, &with_release_, 0}, // already not positive: still the end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "handle " << c.handle << " ref_count " << c.ref_count);
        sdl_hook::Events().clear();
        alloc_hook::Scope hook;
        Install(c.handle, c.ops, c.ref_count);
        ZK_Quit();
        const bool releases = c.handle != nullptr && c.ops->release != nullptr;
        EXPECT_EQ(sdl_hook::Events().size(), releases ? 2u : 1u);
        EXPECT_EQ(sdl_hook::Events().back(), "SDL_Quit");
        EXPECT_EQ(alloc_hook::Live(), 0);
        EXPECT_EQ(zk_resource_count, 0);
        EXPECT_EQ(zk_shared_resource, nullptr);
    }
}

// release may shut the library down itself, or install the next resource:
// the record it belongs to was forgotten before it was called.
class QuitFromRelease : public Quit {
protected:
    static int CallQuit(void *handle)
    {
        Release(handle);
        if (++reentered == 1) {
            ZK_Quit();
        }
        return 0;
    }

    static int InstallNext(void *handle)
    {
        Release(handle);
        next->ref_count = 1;
        zk_shared_resource = next;
        zk_shared_resource_aux = 7;
        return 0;
    }

    static int reentered;
    static ZK_Resource *next;
};

int QuitFromRelease::reentered;
ZK_Resource *QuitFromRelease::next;

TEST_F(QuitFromRelease, QuitAgainFindsNoResource)
{
    reentered = 0;
    const ZK_ResourceOps ops{nullptr, CallQuit};
    alloc_hook::Scope hook;
    Install(handle_, &ops, 1);
    ZK_Quit();
    EXPECT_EQ(sdl_hook::Events(), (std::vector<std::string>{"release 4660", "SDL_Quit", "SDL_Quit"}));
    EXPECT_EQ(reentered, 1);
    EXPECT_EQ(alloc_hook::Live(), 0);
    EXPECT_EQ(zk_resource_count, 0);
    EXPECT_EQ(zk_shared_resource, nullptr);
}

TEST_F(QuitFromRelease, AResourceInstalledByReleaseStaysInstalled)
{
    ZK_Resource installed{};
    next = &installed;
    const ZK_ResourceOps ops{nullptr, InstallNext};
    alloc_hook::Scope hook;
    Install(handle_, &ops, 1);
    ZK_Quit();
    EXPECT_EQ(sdl_hook::Events(), (std::vector<std::string>{"release 4660", "SDL_Quit"}));
    EXPECT_EQ(alloc_hook::Live(), 0);
    EXPECT_EQ(zk_shared_resource, &installed);
    EXPECT_EQ(zk_shared_resource_aux, 7u);
    EXPECT_EQ(installed.ref_count, 1);
}

TEST_F(Quit, ASecondCallOnlyCallsSdlQuitAgain)
{
    Install(handle_, &with_release_, 1);
    ZK_Quit();
    ZK_SetError("kept");
    ZK_Quit();
    EXPECT_EQ(sdl_hook::Events(), (std::vector<std::string>{"release 4660", "SDL_Quit", "SDL_Quit"}));
    EXPECT_EQ(zk_resource_count, 0);
    EXPECT_EQ(LastError(), "kept");
}
