// The last-error buffer and ZK_SetError.
#include "zk_core.h"

#include <gtest/gtest.h>

#include <cstring>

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
