// ZK_String on the heap route: made from text, empty text and null; from a
// caller's buffer; terminated on demand; released.  Exhausted memory is in
// the allocation sweep.
#include "zk_core.h"
#include "zk_string.h"

#include "alloc_hook.h"
#include "messages.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(String, FromTextCopiesWithoutTerminatorUntilAsked)
{
    alloc_hook::Scope hook;
    ZK_String *string = ZK_String_Create("abc");
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->length, 3);
    EXPECT_EQ(string->capacity, 4);
    ASSERT_NE(string->count_cell, nullptr);
    EXPECT_EQ(*string->count_cell, 1);
    EXPECT_EQ(std::memcmp(string->data, "abc", 3), 0);
    EXPECT_EQ(alloc_hook::Calls(), 3); // buffer, record, count cell

    string->data[3] = 'X'; // the spare byte: ZK_String_CStr writes the terminator there
    EXPECT_STREQ(ZK_String_CStr(string), "abc");
    EXPECT_EQ(ZK_String_CStr(string), string->data);

    ZK_String_Destroy(string);
    EXPECT_EQ(alloc_hook::Live(), 0);
}

TEST(String, EmptyAndNullTextHoldNoBuffer)
{
    for (const char *text : {"", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(text == nullptr ? "null" : "empty");
        alloc_hook::Scope hook;
        ZK_String *string = ZK_String_Create(text);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(string->data, nullptr);
        EXPECT_EQ(string->length, 0);
        EXPECT_EQ(string->capacity, 0);
        EXPECT_EQ(*string->count_cell, 1);
        EXPECT_EQ(ZK_String_CStr(string), nullptr);
        ZK_String_Destroy(string);
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
}

TEST(String, FromBufferTakesOwnership)
{
    alloc_hook::Scope hook;
    char *buffer = static_cast<char *>(std::malloc(8));
    std::memcpy(buffer, "hi", 2);
    ZK_String *string = ZK_String_CreateFromBuffer(buffer, 2, 8);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->data, buffer);
    EXPECT_EQ(string->length, 2);
    EXPECT_EQ(string->capacity, 8);
    EXPECT_STREQ(ZK_String_CStr(string), "hi");
    ZK_String_Destroy(string); // frees the buffer too
    EXPECT_EQ(alloc_hook::Live(), 0);

    ZK_String *empty = ZK_String_CreateFromBuffer(nullptr, 0, 16);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->capacity, 0) << "no buffer, no capacity";
    ZK_String_Destroy(empty);
}

TEST(String, NullIsToleratedSilently)
{
    ZK_SetError("untouched");
    EXPECT_EQ(ZK_String_CStr(nullptr), nullptr);
    ZK_String_Destroy(nullptr);
    EXPECT_STREQ(ZK_GetError(), "untouched");
}

// Lengths that would put ZK_String_CStr's terminator outside the buffer are
// refused before anything is allocated, and the buffer stays the caller's.
TEST(String, FromBufferRefusesLengthsThatLeaveNoRoomForTheTerminator)
{
    struct {
        bool data; // a 4-byte buffer, or null
        int length;
        int capacity;
        const char *condition;
    } cases[] = {
        {true, -1, 4, "length >= 0"},
        {true, -1, -1, "length >= 0"}, // the first failed check is reported
        {false, -1, 0, "length >= 0"},
        {true, 3, -1, "capacity >= 0"},
        {false, 0, -1, "capacity >= 0"},
        {true, 4, 4, "data == NULL || capacity > length"},
        {true, 0, 0, "data == NULL || capacity > length"},
        {true, 2147483647, 2147483647, "data == NULL || capacity > length"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << ", " << c.capacity);
        char *buffer = c.data ? static_cast<char *>(std::malloc(4)) : nullptr;
        {
            alloc_hook::Scope hook;
            EXPECT_EQ(ZK_String_CreateFromBuffer(buffer, c.length, c.capacity), nullptr);
            EXPECT_EQ(ZK_GetError(), sjis::Failed(c.condition));
            EXPECT_EQ(alloc_hook::Calls(), 0);
        }
        std::free(buffer); // still the caller's
    }
}

namespace {

// A string that owns a copy of the bytes given, embedded 0 bytes included;
// without bytes, one with no buffer, as ZK_String_Create makes it.
ZK_String *FromBytes(const char *bytes, int length)
{
    if (bytes == nullptr || length == 0) {
        return ZK_String_Create(bytes);
    }
    char *buffer = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    std::memcpy(buffer, bytes, static_cast<size_t>(length));
    ZK_String *string = ZK_String_CreateFromBuffer(buffer, length, length + 1);
    if (string == nullptr) {
        std::free(buffer);
    }
    return string;
}

} // namespace

TEST(String, LengthAndDataReadTheCountedBytesAndWriteNothing)
{
    struct {
        const char *bytes;
        int length;
    } cases[] = {{"abc", 3}, {"a\0b", 3}, {"", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        ZK_String *string = FromBytes(c.bytes, c.length);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(ZK_String_GetLength(string), c.length);
        const char *data = ZK_String_GetData(string);
        EXPECT_EQ(data, string->data);
        if (c.length > 0) {
            string->data[c.length] = 'X';
            EXPECT_EQ(std::memcmp(ZK_String_GetData(string), c.bytes, static_cast<size_t>(c.length)), 0);
            EXPECT_EQ(string->data[c.length], 'X') << "no terminator written";
        } else {
            EXPECT_EQ(data, nullptr) << "an empty string has no buffer";
        }
        ZK_String_Destroy(string);
    }
    ZK_SetError("untouched");
    EXPECT_EQ(ZK_String_GetLength(nullptr), 0);
    EXPECT_EQ(ZK_String_GetData(nullptr), nullptr);
    EXPECT_STREQ(ZK_GetError(), "untouched");
}

TEST(String, EqualComparesLengthAndBytes)
{
    struct {
        const char *a;
        int a_length;
        const char *b;
        int b_length;
        int equal;
    } cases[] = {
        {"abc", 3, "abc", 3, 1}, {"abc", 3, "abd", 3, 0},   {"abc", 3, "ab", 2, 0},    {"ab", 2, "abc", 3, 0},
        {"", 0, "", 0, 1},       {"", 0, nullptr, 0, 1},    {"a\0b", 3, "a\0c", 3, 0}, {"a\0b", 3, "a\0b", 3, 1},
        {"a", 1, "", 0, 0},      {"\xff", 1, "\x01", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a_length << " vs " << c.b_length << ", equal " << c.equal);
        ZK_String *a = FromBytes(c.a, c.a_length);
        ZK_String *b = FromBytes(c.b, c.b_length);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ZK_SetError("untouched");
        EXPECT_EQ(ZK_String_Equal(a, b), c.equal);
        EXPECT_EQ(ZK_String_Equal(b, a), c.equal);
        EXPECT_EQ(ZK_String_Equal(a, a), 1);
        EXPECT_STREQ(ZK_GetError(), "untouched") << "a comparison stores nothing";
        ZK_String_Destroy(a);
        ZK_String_Destroy(b);
    }
}

TEST(String, EqualRefusesNullAndComparesStringsWithoutBuffers)
{
    ZK_String *string = ZK_String_Create("abc");
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(ZK_String_Equal(nullptr, string), 0);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    EXPECT_EQ(ZK_String_Equal(string, nullptr), 0);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("other != NULL"));
    EXPECT_EQ(ZK_String_Equal(nullptr, nullptr), 0);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    ZK_String_Destroy(string);

    // An empty text equals another whether or not a buffer holds it.
    ZK_String *buffered = ZK_String_CreateFromBuffer(static_cast<char *>(std::malloc(1)), 0, 1);
    ZK_String *bare = ZK_String_Create("");
    ASSERT_NE(buffered, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(ZK_String_Equal(buffered, bare), 1);
    ZK_String_Destroy(buffered);
    ZK_String_Destroy(bare);

    // Strings made from a null buffer with a length hold no bytes.
    ZK_String *none3 = ZK_String_CreateFromBuffer(nullptr, 3, 0);
    ZK_String *other3 = ZK_String_CreateFromBuffer(nullptr, 3, 0);
    ZK_String *abc = ZK_String_Create("abc");
    ASSERT_NE(none3, nullptr);
    ASSERT_NE(other3, nullptr);
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(ZK_String_Equal(none3, other3), 1);
    EXPECT_EQ(ZK_String_Equal(none3, abc), 0);
    EXPECT_EQ(ZK_String_Equal(abc, none3), 0);
    ZK_String_Destroy(none3);
    ZK_String_Destroy(other3);
    ZK_String_Destroy(abc);
}

// ---------------------------------------------------------------------------
// Growing: ZK_String_Append, ZK_String_AppendFormat, ZK_String_CreateFormat.

namespace {

std::string Text(const ZK_String *string)
{
    return string->data != nullptr ? std::string(string->data, static_cast<size_t>(string->length)) : "";
}

// The state a failed call must leave as it was.
struct Snapshot {
    const char *data;
    int length;
    int capacity;
    std::string text;
    explicit Snapshot(const ZK_String *s) : data(s->data), length(s->length), capacity(s->capacity), text(Text(s)) {}
    bool operator==(const Snapshot &o) const
    {
        return data == o.data && length == o.length && capacity == o.capacity && text == o.text;
    }
};

// Called through pointers, so the compiler's format checks do not refuse the
// null formats the tests pass on purpose.
int (*const append_format)(ZK_String *, const char *, ...) = ZK_String_AppendFormat;
ZK_String *(*const create_format)(const char *, ...) = ZK_String_CreateFormat;

} // namespace

// Each growth takes one new block of at least twice the old capacity, moves
// the text and frees the old block; pieces that fit the spare bytes
// allocate nothing.  So n bytes appended cost O(log n) allocations.
TEST(StringAppend, GrowsByAtLeastDoublingIntoOneNewBlockAndFreesTheOld)
{
    alloc_hook::Scope hook;
    ZK_String *string = ZK_String_Create("ab");
    ASSERT_NE(string, nullptr);
    std::string model = "ab";
    int growths = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string piece(static_cast<size_t>(8 + i % 25), static_cast<char>('a' + i % 26));
        const int capacity = string->capacity;
        const int calls = alloc_hook::Calls();
        ASSERT_EQ(ZK_String_Append(string, piece.data(), piece.size()), 0);
        model += piece;
        ASSERT_EQ(Text(string), model);
        ASSERT_GT(string->capacity, string->length) << "room for ZK_String_CStr's terminator";
        if (string->capacity != capacity) {
            ++growths;
            EXPECT_GE(string->capacity, 2 * capacity);
            EXPECT_EQ(alloc_hook::Calls(), calls + 1);
        } else {
            EXPECT_EQ(alloc_hook::Calls(), calls) << "the piece fitted the spare bytes";
        }
        EXPECT_EQ(alloc_hook::Live(), 3) << "the old buffer was freed";
    }
    EXPECT_LE(growths, 12) << "about 4000 bytes in at least doubling steps from 3";
    EXPECT_STREQ(ZK_String_CStr(string), model.c_str());
    ZK_String_Destroy(string);
    EXPECT_EQ(alloc_hook::Live(), 0);
}

TEST(StringAppend, StartsAnEmptyStringAtSixteenBytesAndAppendsZeroBytesAsBytes)
{
    ZK_String *string = ZK_String_Create(nullptr);
    ASSERT_NE(string, nullptr);
    ASSERT_EQ(ZK_String_Append(string, "a\0b", 3), 0);
    EXPECT_EQ(string->length, 3);
    EXPECT_EQ(string->capacity, 16);
    EXPECT_EQ(Text(string), std::string("a\0b", 3));
    ZK_String_Destroy(string);
}

// The text may come from the string itself, whether it fits or forces a
// growth (then the old block is read before it is freed).
TEST(StringAppend, TakesItsOwnTextWhetherItFitsOrGrows)
{
    ZK_String *string = ZK_String_Create(nullptr);
    ASSERT_NE(string, nullptr);
    ASSERT_EQ(ZK_String_Append(string, "abcd", 4), 0); // capacity 16
    ASSERT_EQ(ZK_String_Append(string, string->data, 4), 0);
    EXPECT_EQ(Text(string), "abcdabcd");
    EXPECT_EQ(string->capacity, 16) << "fitted";
    ASSERT_EQ(ZK_String_Append(string, string->data + 1, 7), 0);
    ASSERT_EQ(ZK_String_Append(string, string->data, static_cast<size_t>(string->length)), 0);
    EXPECT_EQ(Text(string), "abcdabcdbcdabcdabcdabcdbcdabcd");
    EXPECT_EQ(string->capacity, 32) << "grew";
    ZK_String_Destroy(string);
}

TEST(StringAppend, NothingToAppendChangesAndAllocatesNothing)
{
    for (const char *text : {static_cast<const char *>(nullptr), "abc"}) {
        ZK_String *string = ZK_String_Create(text);
        ASSERT_NE(string, nullptr);
        const Snapshot before(string);
        alloc_hook::Scope hook;
        EXPECT_EQ(ZK_String_Append(string, nullptr, 0), 0);
        EXPECT_EQ(ZK_String_Append(string, "xyz", 0), 0);
        EXPECT_EQ(ZK_String_AppendFormat(string, "%s", ""), 0);
        EXPECT_TRUE(Snapshot(string) == before);
        EXPECT_EQ(alloc_hook::Calls(), 0);
        ZK_String_Destroy(string);
    }
}

// Refusals come in parameter order, each with its check; a text too long
// for an int fails as memory that cannot be had, before any allocation.
TEST(StringAppend, RefusesInOrderAndLeavesTheStringAsItWas)
{
    ZK_String *string = ZK_String_Create("abc");
    ZK_String *hollow = ZK_String_CreateFromBuffer(nullptr, 3, 0); // a length, no bytes
    ASSERT_NE(string, nullptr);
    ASSERT_NE(hollow, nullptr);
    struct {
        ZK_String *self;
        const char *data;
        size_t length;
        std::string message;
    } cases[] = {
        {nullptr, "x", 1, sjis::Failed("self != NULL")},
        {nullptr, nullptr, 1, sjis::Failed("self != NULL")},
        {string, nullptr, 1, sjis::Failed("data != NULL || length == 0")},
        {hollow, "x", 1, sjis::Failed("self->data != NULL || self->length == 0")},
        {hollow, nullptr, 1, sjis::Failed("data != NULL || length == 0")},
        {string, "x", static_cast<size_t>(2147483647) - 3, msg::kOutOfMemory},
        {string, "x", static_cast<size_t>(-1), msg::kOutOfMemory},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const Snapshot before(string);
        alloc_hook::Scope hook;
        EXPECT_EQ(ZK_String_Append(c.self, c.data, c.length), -1);
        EXPECT_EQ(ZK_GetError(), c.message);
        EXPECT_EQ(alloc_hook::Calls(), 0);
        EXPECT_TRUE(Snapshot(string) == before);
    }
    EXPECT_EQ(append_format(nullptr, "x"), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    EXPECT_EQ(append_format(string, nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("format != NULL"));
    EXPECT_EQ(append_format(hollow, "x"), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self->data != NULL || self->length == 0"));
    EXPECT_EQ(Text(string), "abc");
    ZK_String_Destroy(string);
    ZK_String_Destroy(hollow);
}

TEST(StringAppend, AFailedGrowthLeavesTheStringAsItWas)
{
    ZK_String *string = ZK_String_Create("abc");
    ASSERT_NE(string, nullptr);
    const Snapshot before(string);
    {
        alloc_hook::Scope hook(1, true);
        EXPECT_EQ(ZK_String_Append(string, "defg", 4), -1);
        EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
        EXPECT_EQ(ZK_String_AppendFormat(string, "%d", 12345), -1);
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
    EXPECT_TRUE(Snapshot(string) == before);
    ZK_String_Destroy(string);
}

// The formatter is vsnprintf, as for ZK_SetError, but nothing is cut and
// nothing is trimmed: line ends, long texts and 0 bytes from %c all stay.
TEST(StringAppendFormat, AppendsTheWholeFormattedText)
{
    ZK_String *string = ZK_String_Create("[");
    ASSERT_NE(string, nullptr);
    ASSERT_EQ(ZK_String_AppendFormat(string, "%d|%s|%5.2f|%c|\r\n", -42, "hud", 3.14159, 0), 0);
    std::string model = std::string("[-42|hud| 3.14|\0|\r\n", 19);
    EXPECT_EQ(Text(string), model);
    // Longer than the stack buffer: formatted into a heap block of its own.
    const std::string wide(600, 'w');
    ASSERT_EQ(ZK_String_AppendFormat(string, "<%s>%04d", wide.c_str(), 7), 0);
    model += "<" + wide + ">0007";
    EXPECT_EQ(Text(string), model);
    ZK_String_Destroy(string);
}

// The arguments may read the string's own text: it is formatted apart
// before anything is appended.
TEST(StringAppendFormat, ArgumentsMayPointIntoTheString)
{
    for (size_t size : {5u, 700u}) {
        SCOPED_TRACE(size);
        ZK_String *string = ZK_String_Create(std::string(size, 'a').c_str());
        ASSERT_NE(string, nullptr);
        ASSERT_EQ(ZK_String_AppendFormat(string, "-%s-%s", ZK_String_CStr(string), ZK_String_CStr(string)), 0);
        const std::string a(size, 'a');
        EXPECT_EQ(Text(string), a + "-" + a + "-" + a);
        ZK_String_Destroy(string);
    }
}

// A runtime error of vsnprintf (a wide string the C locale cannot convert)
// fails the call with the routine's message and changes nothing.
TEST(StringAppendFormat, AFormattingErrorFailsWithTheRoutinesMessage)
{
    char probe[8];
    if (std::snprintf(probe, sizeof probe, "%ls", L"\u00e9") >= 0) {
        GTEST_SKIP() << "this runtime converts the wide character in the C locale";
    }
    ZK_String *string = ZK_String_Create("abc");
    ASSERT_NE(string, nullptr);
    const Snapshot before(string);
    {
        alloc_hook::Scope hook;
        EXPECT_EQ(ZK_String_AppendFormat(string, "x%lsy", L"\u00e9"), -1);
        EXPECT_EQ(ZK_GetError(), msg::Text("ZK_String_AppendFormat: 書式を展開できません。"));
        EXPECT_EQ(ZK_String_CreateFormat("x%lsy", L"\u00e9"), nullptr);
        EXPECT_EQ(ZK_GetError(), msg::Text("ZK_String_CreateFormat: 書式を展開できません。"));
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
    EXPECT_TRUE(Snapshot(string) == before);
    ZK_String_Destroy(string);
}

// A made string's buffer holds the text and one byte more, as
// ZK_String_Create's does; an empty text makes a string with no buffer.
TEST(StringCreateFormat, MakesAStringOfTheFormattedText)
{
    const std::string wide(1000, 'z');
    struct {
        std::string expected;
        ZK_String *made;
    } cases[] = {
        {"frame 12: 3 rects", ZK_String_CreateFormat("frame %d: %u rects", 12, 3u)},
        {"", ZK_String_CreateFormat("%s", "")},
        {wide + "!", ZK_String_CreateFormat("%s!", wide.c_str())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.size());
        ASSERT_NE(c.made, nullptr);
        EXPECT_EQ(Text(c.made), c.expected);
        EXPECT_EQ(c.made->length, static_cast<int>(c.expected.size()));
        if (c.expected.empty()) {
            EXPECT_EQ(c.made->data, nullptr);
            EXPECT_EQ(c.made->capacity, 0);
        } else {
            EXPECT_EQ(c.made->capacity, c.made->length + 1);
        }
        EXPECT_EQ(*c.made->count_cell, 1);
        ZK_String_Destroy(c.made);
    }
    EXPECT_EQ(create_format(nullptr), nullptr);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("format != NULL"));
}
