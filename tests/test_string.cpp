// ZK_String on the heap route: made from text, empty text and null; from a
// caller's buffer; terminated on demand; released.  Exhausted memory is in
// the allocation sweep.
#include "zk_core.h"
#include "zk_string.h"

#include "alloc_hook.h"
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
