// ZK_DirtyRect: how a newcomer is folded into a bounded list (merge pass,
// append, forced merge of a full list), the list's accessors and its
// refusals.
#include "zk_dirty_rect.h"

#include "zk_core.h"

#include "alloc_hook.h"
#include "messages.h"
#include "rect_print.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;
constexpr char kSentinel[] = "message before the call";

// The list destroys itself on every way out of a test.
using List = std::unique_ptr<ZK_DirtyRect, void (*)(ZK_DirtyRect *)>;

// A list of maximum max holding whatever adding rects in order leaves; null
// when it cannot be made.
List MakeList(int max, const std::vector<ZK_Rect> &rects = {})
{
    List list(ZK_DirtyRect_Create(max), ZK_DirtyRect_Destroy);
    for (const ZK_Rect &r : rects) {
        ZK_DirtyRect_AddRect(list.get(), &r);
    }
    return list;
}

std::vector<ZK_Rect> Contents(ZK_DirtyRect *list)
{
    std::vector<ZK_Rect> held;
    for (int i = 0; i < ZK_DirtyRect_GetSize(list); ++i) {
        held.push_back(*ZK_DirtyRect_GetRect(list, i));
    }
    return held;
}

// A list of maximum max, fed held in order, then newcomer; expected is the
// whole list afterwards, slot 0 first.
struct ListCase {
    std::string name;
    int max;
    std::vector<ZK_Rect> held;
    ZK_Rect newcomer;
    std::vector<ZK_Rect> expected;
};

// 32 rectangles 10 wide, 100 apart, except that the twelfth sits 5 after the
// eleventh: their merge adds 50, any other pair 900 or more.
ListCase FullListMergesTheClosestPairInTheMiddle()
{
    ListCase c{"FullListOf32MergesTheClosestPairInTheMiddle", 32, {}, {5000, 0, 10, 10}, {}};
    for (int i = 0; i < 32; ++i) {
        c.held.push_back(ZK_Rect{i == 11 ? 1015 : 100 * i, 0, 10, 10});
    }
    for (int i = 0; i < 32; ++i) {
        if (i == 10) {
            c.expected.push_back(ZK_Rect{1000, 0, 25, 10});
        } else if (i != 11) {
            c.expected.push_back(c.held[i]);
        }
    }
    c.expected.push_back(c.newcomer);
    return c;
}

// 35 rectangles 10 wide, 100 apart, into 32 slots: every pair of neighbours
// costs 900, so each of the three forced merges takes the first pair, and
// slot 0 grows over the next rectangle each time.
ListCase FullListKeepsMergingTheFirstPairOnTies()
{
    ListCase c{"FullListOf32KeepsMergingTheFirstPairOnTies", 32, {}, {3400, 0, 10, 10}, {}};
    for (int i = 0; i < 34; ++i) {
        c.held.push_back(ZK_Rect{100 * i, 0, 10, 10});
    }
    c.expected.push_back(ZK_Rect{0, 0, 310, 10});
    for (int i = 4; i <= 34; ++i) {
        c.expected.push_back(ZK_Rect{100 * i, 0, 10, 10});
    }
    return c;
}

// 32 rectangles 10 wide, 15 apart, fill a list of 32; the newcomer
// overlaps the first `reach` of them.  The merge pass takes them out from the
// highest index down, each time moving every slot above down by one, and
// appends their box: the largest moves a merge pass can make.
ListCase FullListMergePass(const char *name, int reach, ZK_Rect newcomer, ZK_Rect box)
{
    ListCase c{name, 32, {}, newcomer, {}};
    for (int i = 0; i < 32; ++i) {
        c.held.push_back(ZK_Rect{15 * i, 0, 10, 10});
    }
    c.expected.assign(c.held.begin() + reach, c.held.end());
    c.expected.push_back(box);
    return c;
}

std::vector<ListCase> ListCases()
{
    std::vector<ListCase> cases = {
        {"DisjointIsAppendedInOrder", 2, {{0, 0, 10, 10}}, {50, 50, 10, 10}, {{0, 0, 10, 10}, {50, 50, 10, 10}}},
        {"TouchingAnEdgeStaysApart", 2, {{0, 0, 10, 10}}, {10, 0, 10, 10}, {{0, 0, 10, 10}, {10, 0, 10, 10}}},
        {"TouchingACornerStaysApart", 2, {{0, 0, 10, 10}}, {10, 10, 10, 10}, {{0, 0, 10, 10}, {10, 10, 10, 10}}},
        {"ZeroWidthOverlapsNothing", 3, {{0, 0, 10, 10}}, {5, 5, 0, 10}, {{0, 0, 10, 10}, {5, 5, 0, 10}}},
        {"NegativeWidthOverlapsNothing", 3, {{0, 0, 10, 10}}, {8, 5, -4, 10}, {{0, 0, 10, 10}, {8, 5, -4, 10}}},
        {"OverlapMergesIntoTheBoundingBox", 2, {{0, 0, 10, 10}}, {5, 5, 10, 10}, {{0, 0, 15, 15}}},
        {"AbsorbingRectangleMovesToTheEnd",
         3,
         {{0, 0, 10, 10}, {50, 50, 10, 10}},
         {2, 2, 2, 2},
         {{50, 50, 10, 10}, {0, 0, 10, 10}}},
        {"AbsorbedRectangleIsReplacedAtTheEnd",
         3,
         {{2, 2, 2, 2}, {50, 50, 1, 1}},
         {0, 0, 10, 10},
         {{50, 50, 1, 1}, {0, 0, 10, 10}}},
        // The newcomer reaches both held rectangles itself.
        {"ChainCollapsesThroughTheNesting", 2, {{0, 0, 10, 20}, {0, 100, 10, 10}}, {0, 10, 10, 100}, {{0, 0, 10, 110}}},
        // The newcomer overlaps only {5, 20, 10, 10}; their box {5, 5, 17, 25}
        // then overlaps {0, 0, 10, 10}, which the newcomer missed.
        {"MergedBoxTakesInWhatTheNewcomerMissed",
         4,
         {{0, 0, 10, 10}, {5, 20, 10, 10}, {100, 100, 5, 5}},
         {12, 5, 10, 20},
         {{100, 100, 5, 5}, {0, 0, 22, 30}}},
        {"NewcomerJoinsTwoHeldRectangles",
         4,
         {{0, 0, 10, 10}, {20, 0, 10, 10}, {100, 100, 5, 5}},
         {5, 0, 20, 10},
         {{100, 100, 5, 5}, {0, 0, 30, 10}}},
        // Costs 900, 0, 800: the newcomer joins slot 0 in place.
        {"FullListMergesTheNewcomerIntoSlot0",
         2,
         {{0, 0, 10, 10}, {100, 0, 10, 10}},
         {10, 0, 10, 10},
         {{0, 0, 20, 10}, {100, 0, 10, 10}}},
        // Costs 800, 900, 0: the newcomer joins slot 1 in place.
        {"FullListMergesTheNewcomerIntoSlot1",
         2,
         {{0, 0, 10, 10}, {100, 0, 10, 10}},
         {90, 0, 10, 10},
         {{0, 0, 10, 10}, {90, 0, 20, 10}}},
        // Costs 100, 900, 700: the held pair merges, the newcomer follows.
        {"FullListMergesTwoHeldRectangles",
         2,
         {{0, 0, 10, 10}, {20, 0, 10, 10}},
         {100, 0, 10, 10},
         {{0, 0, 30, 10}, {100, 0, 10, 10}}},
        // Slots 0 and 2 (cost 100) merge; slot 1 and the newcomer close up.
        {"FullListMergesHeldSlots0And2",
         3,
         {{0, 0, 10, 10}, {100, 0, 10, 10}, {20, 0, 10, 10}},
         {200, 0, 10, 10},
         {{0, 0, 30, 10}, {100, 0, 10, 10}, {200, 0, 10, 10}}},
        // (0, 1) and (1, 2) both cost 100.
        {"TieGoesToTheLowerFirstIndex",
         2,
         {{0, 0, 10, 10}, {20, 0, 10, 10}},
         {40, 0, 10, 10},
         {{0, 0, 30, 10}, {40, 0, 10, 10}}},
        // (0, 1) and (0, 2) both cost 100.
        {"TieGoesToTheLowerSecondIndex",
         2,
         {{0, 0, 10, 10}, {20, 0, 10, 10}},
         {-20, 0, 10, 10},
         {{0, 0, 30, 10}, {-20, 0, 10, 10}}},
        // All three pairs cost 100; the box {0, 0, 10, 30} now overlaps
        // {0, 10, 20, 10} and both stay.
        {"ForcedMergeDoesNotMergeItsBoxAgain",
         2,
         {{0, 0, 10, 10}, {0, 20, 10, 10}},
         {0, 10, 20, 10},
         {{0, 0, 10, 30}, {0, 10, 20, 10}}},
        // Two forced merges on ties (as the case above, then {10, 0, 10, 10})
        // leave {0, 0, 20, 30} holding {10, 0, 10, 10}: that pair costs -100
        // and beats the newcomer's pairs.
        {"NegativeCostWins",
         2,
         {{0, 0, 10, 10}, {0, 20, 10, 10}, {0, 10, 20, 10}, {10, 0, 10, 10}},
         {100, 100, 10, 10},
         {{0, 0, 20, 30}, {100, 100, 10, 10}}},
        {"MaximumOfOneMergesEverything", 1, {{0, 0, 10, 10}}, {20, 0, 10, 10}, {{0, 0, 30, 10}}},
        // (0, 1) costs 100; (0, 2) and (1, 2) cost 2^32 - 100, which a 32-bit
        // cost would see as -100.
        {"CostsPast32BitsCompareExactly",
         2,
         {{0, 0, 10, 10}, {20, 0, 10, 10}},
         {0, 65536, 65536, 1},
         {{0, 0, 30, 10}, {0, 65536, 65536, 1}}},
        // The held pair have areas of -(2^62 - 2^31) (negative heights, so
        // nothing overlaps) and a box of area 2^62 - 2^31 (sizes narrowed to
        // INT32_MIN and INT32_MIN + 1): (0, 1) costs 3 * 2^62 - 3 * 2^31,
        // which a 64-bit cost would see as negative.  (0, 2) and (1, 2) cost
        // 2^62 - 2^31; the first of them wins.
        {"CostsPast64BitsCompareExactly",
         2,
         {{0, 0, kMax, kMin}, {1, 1, kMax, kMin}},
         {0, 0, 1, 0},
         {{0, 0, kMax, 0}, {1, 1, kMax, kMin}}},
    };
    cases.push_back(FullListMergesTheClosestPairInTheMiddle());
    cases.push_back(FullListKeepsMergingTheFirstPairOnTies());
    cases.push_back(
        FullListMergePass("FullListOf32MergePassMovesEverySlotAbove", 1, ZK_Rect{5, 0, 8, 10}, ZK_Rect{0, 0, 13, 10}));
    cases.push_back(
        FullListMergePass("FullListOf32MergePassTakesOutSlots1Then0", 2, ZK_Rect{5, 0, 12, 10}, ZK_Rect{0, 0, 25, 10}));
    return cases;
}

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class DirtyRectAdd : public testing::TestWithParam<ListCase> {};

TEST_P(DirtyRectAdd, FoldsTheNewcomerIn)
{
    const ListCase &c = GetParam();
    List list = MakeList(c.max);
    ASSERT_NE(list, nullptr);
    ZK_SetError("%s", kSentinel);
    {
        // After creation the list allocates nothing.
        alloc_hook::Scope hook;
        for (const ZK_Rect &r : c.held) {
            EXPECT_EQ(ZK_DirtyRect_AddRect(list.get(), &r), 0);
        }
        EXPECT_EQ(ZK_DirtyRect_AddRect(list.get(), &c.newcomer), 0);
        EXPECT_EQ(alloc_hook::Calls(), 0);
    }
    EXPECT_EQ(Contents(list.get()), c.expected);
    EXPECT_STREQ(ZK_GetError(), kSentinel);
}

INSTANTIATE_TEST_SUITE_P(DirtyRect, DirtyRectAdd, testing::ValuesIn(ListCases()),
                         [](const testing::TestParamInfo<ListCase> &info) { return info.param.name; });

TEST(DirtyRect, AddingOneOfItsOwnSlotsUsesACopy)
{
    // Slot 0 absorbs itself, so slot 1 moves down over the very rectangle
    // being added before the merged box is stored.
    const ZK_Rect a = {0, 0, 10, 10};
    const ZK_Rect b = {50, 0, 10, 10};
    List list = MakeList(3, {a, b});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ZK_DirtyRect_AddRect(list.get(), ZK_DirtyRect_GetRect(list.get(), 0)), 0);
    EXPECT_EQ(Contents(list.get()), (std::vector<ZK_Rect>{b, a}));
}

TEST(DirtyRect, ClearEmptiesTheListAndKeepsTheMaximum)
{
    const ZK_Rect a = {0, 0, 10, 10};
    List list = MakeList(2, {a, {50, 50, 10, 10}});
    ASSERT_NE(list, nullptr);
    ZK_DirtyRect_Clear(list.get());
    EXPECT_EQ(ZK_DirtyRect_GetSize(list.get()), 0);
    // The slots keep their stale contents, but the next addition does not
    // merge with them: it goes to slot 0 as it came.
    const ZK_Rect *slot0 = ZK_DirtyRect_GetRect(list.get(), 0);
    ASSERT_NE(slot0, nullptr);
    EXPECT_EQ(*slot0, a);
    const ZK_Rect c = {5, 5, 10, 10};
    ZK_DirtyRect_AddRect(list.get(), &c);
    EXPECT_EQ(Contents(list.get()), (std::vector<ZK_Rect>{c}));
    // Still a maximum of 2: two more disjoint rectangles force a merge.
    const ZK_Rect d = {100, 100, 10, 10};
    const ZK_Rect e = {300, 300, 10, 10};
    ZK_DirtyRect_AddRect(list.get(), &d);
    ZK_DirtyRect_AddRect(list.get(), &e);
    EXPECT_EQ(ZK_DirtyRect_GetSize(list.get()), 2);
    EXPECT_EQ(ZK_DirtyRect_GetRect(list.get(), 2), nullptr);
}

TEST(DirtyRect, GetRectIsBoundedByTheMaximumNotTheSize)
{
    List list = MakeList(3, {{1, 2, 3, 4}});
    ASSERT_NE(list, nullptr);
    ZK_SetError("%s", kSentinel);
    for (int index : {0, 1, 2}) {
        EXPECT_EQ(ZK_DirtyRect_GetRect(list.get(), index), &list->rects[index]) << "index " << index;
    }
    for (int index : {3, 32, 33, INT_MAX, -1, INT_MIN}) {
        EXPECT_EQ(ZK_DirtyRect_GetRect(list.get(), index), nullptr) << "index " << index;
    }
    EXPECT_STREQ(ZK_GetError(), kSentinel);

    // The largest list does not hand out its scratch slot.
    list = MakeList(32);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ZK_DirtyRect_GetRect(list.get(), 31), &list->rects[31]);
    EXPECT_EQ(ZK_DirtyRect_GetRect(list.get(), 32), nullptr);
}

TEST(DirtyRect, NullRectIsRefusedAndTheListUnchanged)
{
    const std::string message = msg::Text("ZK_DirtyRect_AddRect: 矩形がNULLです。");
    List empty = MakeList(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ZK_DirtyRect_AddRect(empty.get(), nullptr), -1);
    EXPECT_EQ(ZK_GetError(), message);
    EXPECT_EQ(ZK_DirtyRect_GetSize(empty.get()), 0);

    // A full list, where a newcomer would force a merge.
    const std::vector<ZK_Rect> held = {{0, 0, 10, 10}, {20, 0, 10, 10}};
    List full = MakeList(2, held);
    ASSERT_NE(full, nullptr);
    ZK_SetError("%s", kSentinel);
    EXPECT_EQ(ZK_DirtyRect_AddRect(full.get(), nullptr), -1);
    EXPECT_EQ(ZK_GetError(), message);
    EXPECT_EQ(Contents(full.get()), held);
    EXPECT_EQ(full->max_count, 2);
}

TEST(DirtyRect, NullListIsRefusedOrIgnored)
{
    const ZK_Rect r = {0, 0, 10, 10};
    EXPECT_EQ(ZK_DirtyRect_AddRect(nullptr, &r), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    // The list is tested before the rectangle.
    ZK_SetError("%s", kSentinel);
    EXPECT_EQ(ZK_DirtyRect_AddRect(nullptr, nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));

    ZK_SetError("%s", kSentinel);
    EXPECT_EQ(ZK_DirtyRect_GetRect(nullptr, 0), nullptr);
    EXPECT_EQ(ZK_DirtyRect_GetSize(nullptr), 0);
    ZK_DirtyRect_Clear(nullptr);
    ZK_DirtyRect_Destroy(nullptr);
    EXPECT_STREQ(ZK_GetError(), kSentinel);
}

TEST(DirtyRect, CreateRefusesAMaximumOutside1To32)
{
    for (int max : {0, 33, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(max);
        ZK_SetError("%s", kSentinel);
        alloc_hook::Scope hook;
        EXPECT_EQ(ZK_DirtyRect_Create(max), nullptr);
        EXPECT_EQ(ZK_GetError(), sjis::Failed("max_count > 0 && max_count <= 32"));
        EXPECT_EQ(alloc_hook::Calls(), 0);
    }
}

TEST(DirtyRect, CreateAcceptsTheEndsOfTheRange)
{
    for (int max : {1, 32}) {
        SCOPED_TRACE(max);
        alloc_hook::Scope hook;
        ZK_DirtyRect *list = ZK_DirtyRect_Create(max);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(alloc_hook::Calls(), 1);
        EXPECT_EQ(ZK_DirtyRect_GetSize(list), 0);
        EXPECT_EQ(list->max_count, max);
        ZK_DirtyRect_Destroy(list);
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
}

TEST(DirtyRect, CreateOutOfMemoryReturnsNullAndLeaksNothing)
{
    alloc_hook::Scope hook(1);
    EXPECT_EQ(ZK_DirtyRect_Create(2), nullptr);
    EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
    EXPECT_EQ(alloc_hook::Failed(), 1);
    EXPECT_EQ(alloc_hook::Live(), 0);
}

} // namespace
