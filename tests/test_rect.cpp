// ZK_Rect_Union and ZK_Rect_Intersect: bounding box and overlap of two
// rectangles, their null inputs, aliasing of result with an input, and
// coordinates at the ends of the 32-bit range.
#include "zk_rect.h"

#include "zk_core.h"

#include "messages.h"
#include "rect_print.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

static_assert(sizeof(ZK_Rect) == 16, "ZK_Rect is four 32-bit fields and no padding");
static_assert(offsetof(ZK_Rect, x) == 0 && offsetof(ZK_Rect, y) == 4 && offsetof(ZK_Rect, w) == 8 &&
                  offsetof(ZK_Rect, h) == 12,
              "fields in the order x, y, w, h");

namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;
constexpr ZK_Rect kNone = {0, 0, 0, 0};
// What a refused call must leave in result.
constexpr ZK_Rect kUntouched = {7, 7, 7, 7};
constexpr char kSentinel[] = "message before the call";

using RectOp = int (*)(ZK_Rect *result, const ZK_Rect *r1, const ZK_Rect *r2);

struct RectOpInfo {
    const char *name;
    RectOp op;
    const char *both_null_utf8;     // the routine's own message for two null inputs
    bool one_null_copies_the_other; // else one null input gives {0, 0, 0, 0}
};

const RectOpInfo kOps[] = {
    {"ZK_Rect_Union", ZK_Rect_Union, "ZK_Rect_Union: r1, r2が共にNULLです。", true},
    {"ZK_Rect_Intersect", ZK_Rect_Intersect, "ZK_Rect_Intersect: r1, r2が共にNULLです。", false},
};

struct PairCase {
    const char *name;
    ZK_Rect a;
    ZK_Rect b;
    ZK_Rect bounding_box; // ZK_Rect_Union
    ZK_Rect overlap;      // ZK_Rect_Intersect
};

// Expected values at the ends of the range are the 64-bit far edges
// narrowed to 32 bits: a size of 2^32 - 1 reads back as -1, 2^31 as INT32_MIN.
const PairCase kPairCases[] = {
    {"Overlapping", {0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}, {5, 5, 5, 5}},
    {"Disjoint", {0, 0, 10, 10}, {100, 0, 10, 10}, {0, 0, 110, 10}, kNone},
    {"SharingAnEdgeStayApart", {0, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 20, 10}, kNone},
    {"SharingACornerStayApart", {0, 0, 10, 10}, {10, 10, 10, 10}, {0, 0, 20, 20}, kNone},
    {"Nested", {0, 0, 100, 100}, {10, 20, 30, 40}, {0, 0, 100, 100}, {10, 20, 30, 40}},
    {"EmptyInputStillCountsInTheBox", {0, 0, 0, 0}, {10, 10, 5, 5}, {0, 0, 15, 15}, kNone},
    {"ZeroWidthInsideOverlapsNothing", {5, 0, 0, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, kNone},
    // x 10 with w -20 has its far edge at -10: not normalised, so the box
    // runs from 0 to the other rectangle's far edge.
    {"NegativeWidthIsNotNormalised", {10, 0, -20, 5}, {0, 0, 1, 1}, {0, 0, 1, 5}, kNone},
    {"OppositeEndsOfTheRangeWrapTheSize", {kMin, kMin, 1, 1}, {kMax - 1, kMax - 1, 1, 1}, {kMin, kMin, -1, -1}, kNone},
    // Far edges 2^31 + 4 and 2^31 + 7: past INT32_MAX, yet the two overlap.
    {"FarEdgesPastInt32Max", {kMax - 5, 0, 10, 10}, {kMax - 2, 0, 10, 10}, {kMax - 5, 0, 13, 10}, {kMax - 2, 0, 7, 10}},
    {"LargestSizesAtTheLargestCorner",
     {kMax, kMax, kMax, kMax},
     {kMax, kMax, kMax, kMax},
     {kMax, kMax, kMax, kMax},
     {kMax, kMax, kMax, kMax}},
    // Box: from INT32_MAX - 1 to 2^32 - 2, a size of 2^31.
    {"LargestSizesOffsetByOne",
     {kMax, kMax, kMax, kMax},
     {kMax - 1, kMax - 1, kMax, kMax},
     {kMax - 1, kMax - 1, kMin, kMin},
     {kMax, kMax, kMax - 1, kMax - 1}},
    // Far edges at -2^32; the box reaches the other's corner at 0: size 2^31.
    {"MostNegativeSizes", {kMin, kMin, kMin, kMin}, {0, 0, 0, 0}, {kMin, kMin, kMin, kMin}, kNone},
    // The first covers INT32_MIN to -1; the box reaches INT32_MAX - 10, a
    // size of 2^32 - 11.
    {"NegativeHalfOfTheRange",
     {kMin, kMin, kMax, kMax},
     {-10, -10, kMax, kMax},
     {kMin, kMin, -11, -11},
     {-10, -10, 9, 9}},
};

void PrintTo(const PairCase &c, std::ostream *os)
{
    *os << c.name;
}

class RectPair : public testing::TestWithParam<PairCase> {
protected:
    void SetUp() override { ZK_SetError("%s", kSentinel); }
    // Success writes no message.
    void TearDown() override { EXPECT_STREQ(ZK_GetError(), kSentinel); }
};

// Runs op four ways: in both orders, and with result standing for r1 and
// for r2; each must give expected and return 0.
void ExpectEveryWay(RectOp op, const ZK_Rect &a, const ZK_Rect &b, const ZK_Rect &expected)
{
    ZK_Rect out = kUntouched;
    EXPECT_EQ(op(&out, &a, &b), 0);
    EXPECT_EQ(out, expected) << "r1, r2";
    out = kUntouched;
    EXPECT_EQ(op(&out, &b, &a), 0);
    EXPECT_EQ(out, expected) << "r2, r1";
    ZK_Rect same = a;
    EXPECT_EQ(op(&same, &same, &b), 0);
    EXPECT_EQ(same, expected) << "result is r1";
    same = b;
    EXPECT_EQ(op(&same, &a, &same), 0);
    EXPECT_EQ(same, expected) << "result is r2";
}

TEST_P(RectPair, UnionIsTheBoundingBoxEveryWay)
{
    ExpectEveryWay(ZK_Rect_Union, GetParam().a, GetParam().b, GetParam().bounding_box);
}

TEST_P(RectPair, IntersectIsTheOverlapEveryWay)
{
    ExpectEveryWay(ZK_Rect_Intersect, GetParam().a, GetParam().b, GetParam().overlap);
}

INSTANTIATE_TEST_SUITE_P(Rect, RectPair, testing::ValuesIn(kPairCases),
                         [](const testing::TestParamInfo<PairCase> &info) { return info.param.name; });

TEST(Rect, OneNullInputSucceeds)
{
    const ZK_Rect r = {3, -4, 5, -6};
    for (const RectOpInfo &info : kOps) {
        SCOPED_TRACE(info.name);
        const ZK_Rect expected = info.one_null_copies_the_other ? r : kNone;
        ZK_SetError("%s", kSentinel);
        ZK_Rect out = kUntouched;
        EXPECT_EQ(info.op(&out, &r, nullptr), 0);
        EXPECT_EQ(out, expected);
        out = kUntouched;
        EXPECT_EQ(info.op(&out, nullptr, &r), 0);
        EXPECT_EQ(out, expected);
        EXPECT_STREQ(ZK_GetError(), kSentinel);
    }
}

TEST(Rect, BothInputsNullAreRefusedWithTheRoutinesMessage)
{
    for (const RectOpInfo &info : kOps) {
        SCOPED_TRACE(info.name);
        ZK_SetError("%s", kSentinel);
        ZK_Rect out = kUntouched;
        EXPECT_EQ(info.op(&out, nullptr, nullptr), -1);
        EXPECT_EQ(ZK_GetError(), msg::Text(info.both_null_utf8));
        EXPECT_EQ(out, kUntouched);
    }
}

TEST(Rect, NullResultIsRefusedFirstWhateverTheInputs)
{
    const ZK_Rect r = {0, 0, 10, 10};
    const ZK_Rect *inputs[][2] = {{&r, &r}, {&r, nullptr}, {nullptr, &r}, {nullptr, nullptr}};
    for (const RectOpInfo &info : kOps) {
        for (const auto &in : inputs) {
            SCOPED_TRACE(std::string(info.name) + (in[0] ? " r1" : " null") + (in[1] ? " r2" : " null"));
            ZK_SetError("%s", kSentinel);
            EXPECT_EQ(info.op(nullptr, in[0], in[1]), -1);
            EXPECT_EQ(ZK_GetError(), sjis::Failed("result != NULL"));
        }
    }
}

} // namespace
