// ZK_Rect_Union and ZK_Rect_Intersect: bounding box and overlap of two
// rectangles, their null inputs, aliasing of result with an input, and
// coordinates at the ends of the 32-bit range.  ZK_Rect_Snap: edges pushed
// out to a grid and clipped, its refusals, and the same range ends.
#include "zk_rect.h"

#include "zk_core.h"

#include "messages.h"
#include "rect_print.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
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

struct SnapCase {
    const char *name;
    ZK_Rect rect;
    int cell_size;
    ZK_Rect bounds;
    ZK_Rect expected;
};

constexpr ZK_Rect kWindow = {0, 0, 800, 600};

// The expected values at the ends of the range are worked out by hand from
// the 64-bit edges: INT32_MAX - 15 is 2^31 - 16, the last multiple of 16
// below INT32_MAX, and INT32_MAX - 255 that of 256.
const SnapCase kSnapCases[] = {
    {"InsideGrowsToTheCellsItTouches", {5, 7, 10, 10}, 16, kWindow, {0, 0, 16, 32}},
    {"OnTheGridStaysAsItIs", {16, 32, 32, 16}, 16, kWindow, {16, 32, 32, 16}},
    {"OnePixelTakesAWholeCell8", {9, 9, 1, 1}, 8, kWindow, {8, 8, 8, 8}},
    {"OnePixelTakesAWholeCell256", {300, 10, 1, 1}, 256, kWindow, {256, 0, 256, 256}},
    {"CutByTheWindowsRightAndBottom", {790, 590, 5, 5}, 32, kWindow, {768, 576, 32, 24}},
    {"CutByTheWindowsLeftAndTop", {-5, -40, 10, 50}, 16, kWindow, {0, 0, 16, 16}},
    {"GridCountsFromZeroNotFromBounds", {12, 12, 4, 4}, 16, {10, 10, 100, 100}, {10, 10, 6, 6}},
    {"NegativeEdgesRoundDown", {-5, -20, 3, 3}, 16, {-100, -100, 200, 200}, {-16, -32, 16, 16}},
    {"WhollyOutsideIsEmpty", {900, 0, 10, 10}, 16, kWindow, kNone},
    {"StartingAtTheFarEdgeIsEmpty", {800, 0, 10, 10}, 16, kWindow, kNone},
    {"ZeroWidthIsEmptyNotACell", {5, 5, 0, 10}, 16, kWindow, kNone},
    {"NegativeHeightIsEmpty", {5, 5, 10, -3}, 16, kWindow, kNone},
    {"EmptyBoundsLeaveNothing", {5, 5, 10, 10}, 16, {0, 0, 0, 600}, kNone},
    {"NearInt32MaxCutAtBounds", {kMax - 1, kMax - 1, 1, 1}, 16, {0, 0, kMax, kMax}, {kMax - 15, kMax - 15, 15, 15}},
    {"FarEdgePastInt32Max", {kMax - 5, 0, 10, 10}, 16, {kMax - 100, 0, kMax, 100}, {kMax - 15, 0, 32, 16}},
    // Far edges 2^32 - 2 (rect) and 2^32 - 1002 (bounds); the left edge
    // rounds down to 2^31 - 256.
    {"LargestSizesAtTheLargestCorner",
     {kMax, kMax, kMax, kMax},
     256,
     {kMax - 1000, kMax - 1000, kMax, kMax},
     {kMax - 255, kMax - 255, kMax - 745, kMax - 745}},
    {"StartingAtBoundsFarEdgeIsEmpty", {kMax, kMax, kMax, kMax}, 256, {0, 0, kMax, kMax}, kNone},
    // The snapped box would reach 7 pixels into bounds; the rectangle
    // itself stops short of them.
    {"MissingBoundsStaysEmptyAfterSnapping", {0, 19, 68, 46}, 8, {0, 65, 180, 234}, kNone},
    {"Int32MinIsOnEveryGrid", {kMin, kMin, 1, 1}, 256, {kMin, kMin, kMax, kMax}, {kMin, kMin, 256, 256}},
    // The far edge is 0, itself on the grid; bounds end at -1.
    {"NegativeHalfOfTheRange", {kMin + 1, kMin + 1, kMax, kMax}, 8, {kMin, kMin, kMax, kMax}, {kMin, kMin, kMax, kMax}},
    {"BoundsPastTheFarEdgeOfTheRange", {kMax - 3, 0, 3, 1}, 8, {kMin, 0, -1, 8}, kNone},
};

void PrintTo(const SnapCase &c, std::ostream *os)
{
    *os << c.name;
}

class RectSnap : public testing::TestWithParam<SnapCase> {
protected:
    void SetUp() override { ZK_SetError("%s", kSentinel); }
    void TearDown() override { EXPECT_STREQ(ZK_GetError(), kSentinel); }
};

// The same result into a record of its own, into rect and into bounds.
TEST_P(RectSnap, PushesTheEdgesOutAndClipsEveryWay)
{
    const SnapCase &c = GetParam();
    ZK_Rect out = kUntouched;
    EXPECT_EQ(ZK_Rect_Snap(&c.rect, c.cell_size, &c.bounds, &out), 0);
    EXPECT_EQ(out, c.expected);
    ZK_Rect same = c.rect;
    EXPECT_EQ(ZK_Rect_Snap(&same, c.cell_size, &c.bounds, &same), 0);
    EXPECT_EQ(same, c.expected) << "result is rect";
    same = c.bounds;
    EXPECT_EQ(ZK_Rect_Snap(&c.rect, c.cell_size, &same, &same), 0);
    EXPECT_EQ(same, c.expected) << "result is bounds";
}

INSTANTIATE_TEST_SUITE_P(Rect, RectSnap, testing::ValuesIn(kSnapCases),
                         [](const testing::TestParamInfo<SnapCase> &info) { return info.param.name; });

// What snapping promises, checked point by point on random rectangles over
// a small window at every cell size: the result holds every pixel of rect
// inside bounds and no pixel outside bounds, and each of its edges is either
// on the grid within one cell of rect's edge, or bounds' edge.
TEST(Rect, SnapCoversTheClippedRectangleOnTheGrid)
{
    std::mt19937 random(25);
    std::uniform_int_distribution<int> coordinate(-300, 300);
    std::uniform_int_distribution<int> size(-5, 120);
    for (int cell = 8; cell <= 256; cell *= 2) {
        for (int round = 0; round < 400; ++round) {
            const ZK_Rect rect = {coordinate(random), coordinate(random), size(random), size(random)};
            const ZK_Rect bounds = {coordinate(random), coordinate(random), size(random) * 3, size(random) * 3};
            ZK_Rect out = kUntouched;
            ASSERT_EQ(ZK_Rect_Snap(&rect, cell, &bounds, &out), 0);
            ZK_Rect clipped;
            ZK_Rect_Intersect(&clipped, &rect, &bounds);
            SCOPED_TRACE(testing::PrintToString(rect) + " in " + testing::PrintToString(bounds) + " cell " +
                         std::to_string(cell) + " gave " + testing::PrintToString(out));
            if (clipped.w <= 0 || clipped.h <= 0) {
                ASSERT_EQ(out, kNone);
                continue;
            }
            ZK_Rect inside;
            ZK_Rect_Intersect(&inside, &out, &bounds);
            ASSERT_EQ(inside, out) << "reaches outside bounds";
            ZK_Rect box;
            ZK_Rect_Union(&box, &out, &clipped);
            ASSERT_EQ(box, out) << "misses part of the rectangle";
            const auto on_grid_or_bounds = [cell](int64_t edge, int64_t near, int64_t bound, bool far) {
                const bool on_grid = edge % cell == 0 && (far ? edge - near : near - edge) < cell;
                return edge == bound || on_grid;
            };
            ASSERT_TRUE(on_grid_or_bounds(out.x, rect.x, bounds.x, false));
            ASSERT_TRUE(on_grid_or_bounds(out.y, rect.y, bounds.y, false));
            ASSERT_TRUE(on_grid_or_bounds(int64_t{out.x} + out.w, int64_t{rect.x} + rect.w,
                                          int64_t{bounds.x} + bounds.w, true));
            ASSERT_TRUE(on_grid_or_bounds(int64_t{out.y} + out.h, int64_t{rect.y} + rect.h,
                                          int64_t{bounds.y} + bounds.h, true));
        }
    }
}

// Arguments are tested in their order: the first bad one names the
// refusal, and result keeps what it held.
TEST(Rect, SnapRefusesBadArgumentsInOrder)
{
    const ZK_Rect r = {0, 0, 10, 10};
    ZK_Rect out = kUntouched;
    const std::string bad_cell =
        sjis::Failed("cell_size >= 8 && cell_size <= 256 && (cell_size & (cell_size - 1)) == 0");
    struct Refusal {
        const ZK_Rect *rect;
        int cell_size;
        const ZK_Rect *bounds;
        ZK_Rect *result;
        std::string message;
    };
    const Refusal refusals[] = {
        {nullptr, 0, nullptr, nullptr, sjis::Failed("rect != NULL")},
        {&r, 0, nullptr, nullptr, bad_cell},
        {&r, 4, &kWindow, &out, bad_cell},
        {&r, 12, &kWindow, &out, bad_cell},
        {&r, 512, &kWindow, &out, bad_cell},
        {&r, -16, &kWindow, &out, bad_cell},
        {&r, kMin, &kWindow, &out, bad_cell},
        {&r, 16, nullptr, nullptr, sjis::Failed("bounds != NULL")},
        {&r, 16, &kWindow, nullptr, sjis::Failed("result != NULL")},
    };
    for (const Refusal &c : refusals) {
        SCOPED_TRACE(c.message + " cell " + std::to_string(c.cell_size));
        ZK_SetError("%s", kSentinel);
        EXPECT_EQ(ZK_Rect_Snap(c.rect, c.cell_size, c.bounds, c.result), -1);
        EXPECT_EQ(ZK_GetError(), c.message);
        EXPECT_EQ(out, kUntouched);
    }
}

} // namespace
