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
