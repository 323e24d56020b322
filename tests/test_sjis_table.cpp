// The tests' own CP932 table, which stands in for iconv where the C
// runtime's iconv has no CP932 (the web), held to iconv row by row, so the
// table is as independent of the library's bytes as iconv is.
#include "sjis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)

TEST(Cp932Table, EveryRowIsWhatIconvMakes)
{
    size_t count = 0;
    const sjis::TableRow *rows = sjis::Table(&count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].utf8);
        EXPECT_EQ(std::string(rows[i].cp932), sjis::FromUtf8(rows[i].utf8));
    }
}

TEST(Cp932Table, ConvertsAWholeMessageAsIconvDoes)
{
    const std::string text = "ZK_Array_Insert: 与えられたイテレータがおかしいです。";
    EXPECT_EQ(sjis::FromUtf8ByTable(text), sjis::FromUtf8(text));
}

#endif
