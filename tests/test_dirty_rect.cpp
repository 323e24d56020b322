// ZK_DirtyRect: how a newcomer is folded into a bounded list (merge pass,
// append, forced merge of a full list), the list's accessors and its
// refusals; every slot against a plain model after every step at every
// maximum; bulk and clipped adds.
#include "zk_dirty_rect.h"

#include "zk_core.h"
#include "zk_dirty_rect_kept.h"

#include "alloc_hook.h"
#include "messages.h"
#include "rect_print.h"
#include "sjis.h"
#include "xorshift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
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
    // A full list of 16 whose cheapest pair makes a box too large for the
    // list's kept view: two touching bars 2^28 - 1 wide (cost 0) among
    // 1 x 1 squares far apart.
    ListCase large{"FullKeptListMergesIntoABoxTooLargeToKeep",
                   16,
                   {{0, 0, (1 << 28) - 1, 1}, {(1 << 28) - 1, 0, (1 << 28) - 1, 1}},
                   {0, 16000, 1, 1},
                   {}};
    large.expected.push_back(ZK_Rect{0, 0, (1 << 29) - 2, 1});
    for (int k = 1; k <= 14; ++k) {
        large.held.push_back(ZK_Rect{0, 1000 * k, 1, 1});
        large.expected.push_back(ZK_Rect{0, 1000 * k, 1, 1});
    }
    large.expected.push_back(large.newcomer);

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
    cases.push_back(large);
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
    EXPECT_EQ(zk_dirty_rect::KeptStateFault(list.get()), nullptr);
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

// ---- Against a plain model -------------------------------------------------
//
// The rules written out plainly on a fixed array of 33 slots, as the list's
// record has them, with the merge pass recursive and every pair of a full
// list costed exactly: slots beyond the size keep what they last held, so
// every slot below the maximum can be compared, not only the held ones.

namespace model {

// A signed 128-bit value as two words, enough for a cost: three products
// of two 32-bit values.
struct Wide {
    int64_t hi;
    uint64_t lo;
};

Wide Of(int64_t v)
{
    return Wide{v < 0 ? -1 : 0, static_cast<uint64_t>(v)};
}

Wide Minus(Wide a, Wide b)
{
    return Wide{a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

bool Less(Wide a, Wide b)
{
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

ZK_Rect Box(const ZK_Rect &a, const ZK_Rect &b)
{
    const int32_t x = std::min(a.x, b.x);
    const int32_t y = std::min(a.y, b.y);
    const int64_t right = std::max(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
    const int64_t bottom = std::max(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
    return ZK_Rect{x, y, Wrap(right - x), Wrap(bottom - y)};
}

ZK_Rect Clip(const ZK_Rect &a, const ZK_Rect &b)
{
    const int32_t x = std::max(a.x, b.x);
    const int32_t y = std::max(a.y, b.y);
    const int64_t right = std::min(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
    const int64_t bottom = std::min(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
    if (right > x && bottom > y) {
        return ZK_Rect{x, y, Wrap(right - x), Wrap(bottom - y)};
    }
    return ZK_Rect{0, 0, 0, 0};
}

bool Overlap(const ZK_Rect &a, const ZK_Rect &b)
{
    const ZK_Rect o = Clip(a, b);
    return o.w > 0 && o.h > 0;
}

Wide Cost(const ZK_Rect &a, const ZK_Rect &b)
{
    const ZK_Rect box = Box(a, b);
    return Minus(Minus(Of(int64_t{box.w} * box.h), Of(int64_t{a.w} * a.h)), Of(int64_t{b.w} * b.h));
}

struct List {
    ZK_Rect rects[33] = {};
    int max_count;
    int count = 0;

    void Remove(int i, int last)
    {
        for (int k = i; k < last; ++k) {
            rects[k] = rects[k + 1];
        }
    }

    bool MergePass(const ZK_Rect &r)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (Overlap(rects[i], r)) {
                const ZK_Rect u = Box(rects[i], r);
                Remove(i, count - 1);
                --count;
                if (!MergePass(u)) {
                    rects[count++] = u;
                }
                return true;
            }
        }
        return false;
    }

    void Add(const ZK_Rect &r)
    {
        if (MergePass(r)) {
            return;
        }
        if (count < max_count) {
            rects[count++] = r;
            return;
        }
        rects[count] = r;
        int bi = 0;
        int bj = 1;
        Wide best = Cost(rects[0], rects[1]);
        for (int i = 0; i < count; ++i) {
            for (int j = i + 1; j <= count; ++j) {
                const Wide c = Cost(rects[i], rects[j]);
                if (Less(c, best)) {
                    best = c;
                    bi = i;
                    bj = j;
                }
            }
        }
        rects[bi] = Box(rects[bi], rects[bj]);
        Remove(bj, count);
    }
};

} // namespace model

// Values where arithmetic changes form: the ends of the 32-bit range and
// the edges of the range within which every cost fits 64 bits (2^28).
constexpr int32_t kEdges[] = {kMin, kMin + 1, kMax - 1, kMax, -(1 << 28) - 1, -(1 << 28),    (1 << 28) - 1, 1 << 28,
                              0,    1,        -1,       10,   (1 << 28) - 10, -(1 << 28) + 5};

// Equal squares on a grid with gaps between them: nothing overlaps and
// costs tie all the time.
ZK_Rect GridSquare(Random &random)
{
    return ZK_Rect{20 * random.Between(-6, 6), 20 * random.Between(-6, 6), 10, 10};
}

// A rectangle of one of four kinds: close to the origin (overlaps and
// merges are common), a grid square, large and apart, or with fields at the
// edges above.
ZK_Rect RandomRect(Random &random)
{
    switch (random.Next() % 8) {
    case 0:
    case 1:
    case 2:
        return ZK_Rect{random.Between(-60, 60), random.Between(-60, 60), random.Between(-4, 30),
                       random.Between(-4, 30)};
    case 3:
    case 4:
        return GridSquare(random);
    case 5:
        return ZK_Rect{random.Between(-1000000, 1000000), random.Between(-1000000, 1000000), random.Between(1, 5000),
                       random.Between(1, 5000)};
    default:
        return ZK_Rect{random.Pick(kEdges), random.Pick(kEdges), random.Pick(kEdges), random.Pick(kEdges)};
    }
}

// Every slot below the maximum as the model has it, and the list's kept
// state what its slots make of it.
void ExpectSameSlots(ZK_DirtyRect *list, const model::List &expected, int step)
{
    const char *fault = zk_dirty_rect::KeptStateFault(list);
    ASSERT_EQ(fault, nullptr) << "step " << step << ": " << fault;
    ASSERT_EQ(ZK_DirtyRect_GetSize(list), expected.count) << "step " << step;
    for (int k = 0; k < expected.max_count; ++k) {
        ASSERT_EQ(*ZK_DirtyRect_GetRect(list, k), expected.rects[k]) << "step " << step << ", slot " << k;
    }
}

// Every maximum from 1 to 32, each with its own seed, on two mixes of
// rectangles (every kind, or only grid squares, where ties decide): adds,
// adds of the list's own slots, writes through GetRect into held and stale
// slots, bulk and clipped adds, and clears, each followed by a comparison of
// every slot below the maximum.
class DirtyRectAgainstModel : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(DirtyRectAgainstModel, EverySlotMatchesAfterEveryStep)
{
    const int max = std::get<0>(GetParam());
    const bool ties = std::get<1>(GetParam());
    List list = MakeList(max);
    ASSERT_NE(list, nullptr);
    model::List expected;
    expected.max_count = max;
    Random random{(ties ? 0x71e50000ULL : 0x5eed0000ULL) + static_cast<uint64_t>(max)};
    const auto draw = [&random, ties]() { return ties ? GridSquare(random) : RandomRect(random); };
    alloc_hook::Scope hook;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t op = random.Next() % 100;
        const int size = expected.count;
        if (op < 2) {
            ZK_DirtyRect_Clear(list.get());
            expected.count = 0;
        } else if (op < 10 && size > 0) {
            // A write through GetRect, into a held slot mostly.
            const int k = op < 8 ? random.Between(0, size - 1) : random.Between(0, max - 1);
            const ZK_Rect r = draw();
            *ZK_DirtyRect_GetRect(list.get(), k) = r;
            expected.rects[k] = r;
        } else if (op < 14 && size > 0) {
            const int k = random.Between(0, size - 1);
            ASSERT_EQ(ZK_DirtyRect_AddRect(list.get(), ZK_DirtyRect_GetRect(list.get(), k)), 0);
            expected.Add(ZK_Rect(expected.rects[k]));
        } else if (op < 20) {
            ZK_Rect batch[5];
            const int n = random.Between(0, 5);
            for (int k = 0; k < n; ++k) {
                batch[k] = draw();
                expected.Add(batch[k]);
            }
            ASSERT_EQ(ZK_DirtyRect_AddRects(list.get(), batch, n), 0);
        } else if (op < 26) {
            const ZK_Rect r = draw();
            const ZK_Rect bounds = draw();
            const ZK_Rect clipped = model::Clip(r, bounds);
            if (clipped.w > 0 && clipped.h > 0) {
                expected.Add(clipped);
            }
            ASSERT_EQ(ZK_DirtyRect_AddRectClipped(list.get(), &r, &bounds), 0);
        } else {
            const ZK_Rect r = draw();
            ASSERT_EQ(ZK_DirtyRect_AddRect(list.get(), &r), 0);
            expected.Add(r);
        }
        ExpectSameSlots(list.get(), expected, step);
    }
    EXPECT_EQ(alloc_hook::Calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(DirtyRect, DirtyRectAgainstModel, testing::Combine(testing::Range(1, 33), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>> &info) {
                             return "Max" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Ties" : "Mixed");
                         });

// A full list of 32 on a grid of equal squares, every pair of neighbours
// tying, then a write through GetRect that makes one pair the cheapest: the
// next forced merge must see the written slot, not what was kept of it.
TEST(DirtyRect, ForcedMergeSeesAWriteThroughGetRect)
{
    List list = MakeList(32);
    ASSERT_NE(list, nullptr);
    model::List expected;
    expected.max_count = 32;
    for (int k = 0; k < 33; ++k) {
        const ZK_Rect r = {100 * k, 0, 10, 10};
        ZK_DirtyRect_AddRect(list.get(), &r);
        expected.Add(r);
    }
    ExpectSameSlots(list.get(), expected, 0);
    // Slot 20 moves next to slot 7: their merge now costs least.
    const ZK_Rect moved = {expected.rects[7].x + expected.rects[7].w + 1, 0, 10, 10};
    *ZK_DirtyRect_GetRect(list.get(), 20) = moved;
    expected.rects[20] = moved;
    const ZK_Rect far = {100000, 0, 10, 10};
    ZK_DirtyRect_AddRect(list.get(), &far);
    expected.Add(far);
    ExpectSameSlots(list.get(), expected, 1);
}

// A kept list (maximum 20, past its first forced merge, coordinates past
// 2^13 so that no table costs every pair instead) meeting what it cannot
// keep or does not merge: empty newcomers, a newcomer whose merged
// box leaves the small range, one too large itself; each against the
// model, the kept state checked after every add.
TEST(DirtyRect, KeptListMeetsEmptyAndLargeRectanglesAsTheModelDoes)
{
    const std::vector<std::vector<ZK_Rect>> tails = {
        {{5, 5, 10, 0}, {5, 5, 0, 10}, {5, 5, -3, 4}},
        {{-(1 << 28) + 1, 0, (1 << 28) - 2, 10}, {-5, 0, (1 << 28) - 1, 10}, {20, 20, 5, 5}},
        {{0, 0, kMax, 10}, {3, 3, 4, 4}},
    };
    for (const std::vector<ZK_Rect> &tail : tails) {
        SCOPED_TRACE(testing::Message() << tail.front().x << ", " << tail.front().w);
        List list = MakeList(20);
        ASSERT_NE(list, nullptr);
        model::List expected;
        expected.max_count = 20;
        std::vector<ZK_Rect> adds;
        for (int k = 0; k < 21; ++k) {
            adds.push_back(ZK_Rect{10000 * k, 1000, 10, 10});
        }
        adds.insert(adds.end(), tail.begin(), tail.end());
        int step = 0;
        for (const ZK_Rect &r : adds) {
            ZK_DirtyRect_AddRect(list.get(), &r);
            expected.Add(r);
            ExpectSameSlots(list.get(), expected, step++);
        }
    }
}

// The table in use is the best the processor runs, or the scalar one when
// the environment asks for it (ctest runs this suite both ways).
TEST(DirtyRect, KernelsFollowTheSwitch)
{
    const char *disable = std::getenv("ZELKIT_DISABLE_SIMD");
    const zk_dirty_rect::Kernels *best = zk_dirty_rect::Avx2Kernels();
    if (best == nullptr) {
        best = zk_dirty_rect::Sse2Kernels();
    }
    const bool scalar = (disable != nullptr && std::strcmp(disable, "1") == 0) || best == nullptr;
    EXPECT_STREQ(zk_dirty_rect::ActiveKernels().name, scalar ? "scalar" : best->name);
}

// Every vector table against the scalar one, entry by entry, on views of
// every length with random small rectangles (empty and negative sizes
// among them), random partners and costs, and every row range the list
// asks for: the same results and the same views afterwards.
TEST(DirtyRect, VectorKernelsEqualTheScalarOnes)
{
    using zk_dirty_rect::Edges;
    using zk_dirty_rect::Kernels;
    using zk_dirty_rect::View;
    const Kernels &scalar = zk_dirty_rect::kScalarKernels;
    std::vector<const Kernels *> tables;
    for (const Kernels *table : {zk_dirty_rect::Sse2Kernels(), zk_dirty_rect::Avx2Kernels()}) {
        if (table != nullptr) {
            tables.push_back(table);
        }
    }
    Random random{0x6e77e15ULL};
    const auto rect = [&random]() {
        return ZK_Rect{random.Between(-200, 200), random.Between(-200, 200), random.Between(-3, 60),
                       random.Between(-3, 60)};
    };
    const auto fill = [&](View &view, int32_t n) {
        std::memset(&view, 0, sizeof view);
        for (int32_t k = 0; k < n; ++k) {
            view.shadow[k] = rect();
            const Edges e = zk_dirty_rect::EdgesOf(view.shadow[k]);
            view.left[k] = e.left;
            view.top[k] = e.top;
            view.right[k] = e.right;
            view.bottom[k] = e.bottom;
            view.area[k] = e.area;
            const bool none = k + 1 >= n || random.Next() % 4 == 0;
            view.partner[k] = none ? zk_dirty_rect::kNone : random.Between(k + 1, n - 1);
            view.cost[k] = none ? zk_dirty_rect::kNoCost : random.Between(-500, 5000);
        }
    };
    const auto same_rows = [](const View &a, const View &b, int32_t n) {
        return std::memcmp(a.partner, b.partner, sizeof a.partner[0] * static_cast<size_t>(n)) == 0 &&
               std::memcmp(a.cost, b.cost, sizeof a.cost[0] * static_cast<size_t>(n)) == 0;
    };
    for (const Kernels *table : tables) {
        SCOPED_TRACE(table->name);
        {
            // The least cost in two lanes, the later lane's at the lower
            // slot: rows 1 and 4 cost 100, the newcomer is far from all.
            View a;
            fill(a, 8);
            for (int32_t k = 0; k < 8; ++k) {
                a.cost[k] = k == 1 || k == 4 ? 100 : 300;
            }
            View b = a;
            const Edges far = zk_dirty_rect::EdgesOf(ZK_Rect{1 << 20, 1 << 20, 1, 1});
            ASSERT_EQ(table->offer(a, 8, far, 8), 1);
            ASSERT_EQ(scalar.offer(b, 8, far, 8), 1);
            ASSERT_TRUE(same_rows(a, b, 8));
            // The same for the cheapest partner: slots 1 and 4 equal and
            // next to the rectangle, every other far from it.
            for (int32_t k = 0; k < 8; ++k) {
                const ZK_Rect r = k == 1 || k == 4 ? ZK_Rect{0, 0, 2, 2} : ZK_Rect{1000 * (k + 1), 0, 2, 2};
                const Edges e = zk_dirty_rect::EdgesOf(r);
                a.left[k] = e.left;
                a.top[k] = e.top;
                a.right[k] = e.right;
                a.bottom[k] = e.bottom;
                a.area[k] = e.area;
            }
            const Edges near = zk_dirty_rect::EdgesOf(ZK_Rect{0, 0, 1, 1});
            ASSERT_EQ(table->cheapest(a, 0, 8, near), 1);
            ASSERT_EQ(scalar.cheapest(a, 0, 8, near), 1);
            // And the earlier lane's at the lower slot: slots 0 and 5.
            for (const int32_t k : {0, 1, 4, 5}) {
                const bool close = k == 0 || k == 5;
                a.left[k] = close ? 0 : 50000;
                a.right[k] = a.left[k] + 2;
            }
            ASSERT_EQ(table->cheapest(a, 0, 8, near), 0);
            ASSERT_EQ(scalar.cheapest(a, 0, 8, near), 0);
        }
        for (int trial = 0; trial < 400; ++trial) {
            const int32_t n = random.Between(1, 33);
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", n " << n);
            View base;
            fill(base, n);
            const Edges e = zk_dirty_rect::EdgesOf(rect());
            View a = base;
            View b = base;
            const int32_t to = random.Between(1, n);
            ASSERT_EQ(table->offer(a, to, e, n), scalar.offer(b, to, e, n));
            ASSERT_TRUE(same_rows(a, b, n));
            if (n >= 2) {
                const int32_t from = random.Between(0, n - 2);
                const int32_t end = random.Between(from + 1, n);
                ASSERT_EQ(table->cheapest(base, from, end, e), scalar.cheapest(base, from, end, e));
            }
            a = base;
            b = base;
            const int32_t gone = random.Between(0, n - 1);
            ASSERT_EQ(table->partner_gone(a, gone, n), scalar.partner_gone(b, gone, n));
            ASSERT_TRUE(same_rows(a, b, n));
            a = base;
            b = base;
            const int32_t i = random.Between(0, n - 1);
            const int32_t j = random.Between(i + 1, n);
            ASSERT_EQ(table->merged(a, i, j, n, e), scalar.merged(b, i, j, n, e));
            ASSERT_TRUE(same_rows(a, b, n));
            ZK_Rect box = rect();
            box.w = std::max(box.w, 1);
            box.h = std::max(box.h, 1);
            const Edges box_edges = zk_dirty_rect::EdgesOf(box);
            ASSERT_EQ(table->last_overlap(base, n, box_edges), scalar.last_overlap(base, n, box_edges));
            View copy = base;
            ASSERT_TRUE(table->same_slots(copy.shadow, base.shadow, n));
            reinterpret_cast<unsigned char *>(copy.shadow)[random.Next() % (16 * static_cast<uint32_t>(n))] ^= 1;
            ASSERT_FALSE(table->same_slots(copy.shadow, base.shadow, n));
            for (const Kernels *tiny : {table, &scalar}) {
                if (n < 2) {
                    continue;
                }
                // Every pair of tiny candidates as the plain search costs
                // them; a field past 2^13 anywhere is refused.
                ZK_Rect candidates[33];
                for (int32_t k = 0; k < n; ++k) {
                    candidates[k] = trial % 2 == 0 ? base.shadow[k] : GridSquare(random);
                }
                const zk_dirty_rect::Pair want = zk_dirty_rect::CheapestSmall(candidates, n - 1);
                const zk_dirty_rect::Pair got = tiny->cheapest_tiny(candidates, n - 1);
                ASSERT_EQ(got.i, want.i);
                ASSERT_EQ(got.j, want.j);
                const int32_t edges[] = {-(1 << 13) - 1, 1 << 13};
                reinterpret_cast<int32_t *>(&candidates[random.Next() % static_cast<uint32_t>(n)])[random.Next() % 4] =
                    edges[random.Next() % 2];
                ASSERT_EQ(tiny->cheapest_tiny(candidates, n - 1).i, -1);
            }
            if (table->scan_slots != nullptr) {
                // The highest slot the box overlaps, as the plain scan finds
                // it, with tiny slots, grid squares (touching edges), a
                // field past 2^13 in some slot or in the box.
                ZK_Rect slots[33];
                for (int32_t k = 0; k < n; ++k) {
                    slots[k] = trial % 3 == 0 ? GridSquare(random) : base.shadow[k];
                }
                ZK_Rect probe = trial % 3 == 0 ? GridSquare(random) : rect();
                if (trial % 5 == 1) {
                    slots[random.Next() % static_cast<uint32_t>(n)].w = 1 << 13;
                } else if (trial % 5 == 2) {
                    probe.w = (1 << 13) + random.Between(0, 400);
                }
                int32_t want = n - 1;
                while (want >= 0 && !zk_dirty_rect::Overlaps(slots[want], probe)) {
                    --want;
                }
                ASSERT_EQ(table->scan_slots(slots, n, probe), want);
            }
        }
    }
}

// The check of the kept state finds each kind of damage to it.
TEST(DirtyRect, KeptStateCheckFindsADamagedView)
{
    using zk_dirty_rect::View;
    const struct {
        const char *name;
        void (*damage)(View &view, int row); // row: one neither stale nor last
    } cases[] = {
        {"count above the maximum", [](View &view, int) { view.count = 33; }},
        {"costed above count", [](View &view, int) { view.costed = view.count + 1; }},
        {"costed negative", [](View &view, int) { view.costed = -1; }},
        {"stale row above count", [](View &view, int) { view.stale |= zk_dirty_rect::Bit(view.count); }},
        {"a large rectangle described", [](View &view, int) { view.shadow[3].w = 1 << 29; }},
        {"a left edge", [](View &view, int) { ++view.left[2]; }},
        {"a top edge", [](View &view, int) { ++view.top[2]; }},
        {"a right edge", [](View &view, int) { ++view.right[2]; }},
        {"a bottom edge", [](View &view, int) { ++view.bottom[2]; }},
        {"an area", [](View &view, int) { ++view.area[2]; }},
        {"a partner",
         [](View &view, int row) { view.partner[row] = view.partner[row] == row + 1 ? row + 2 : row + 1; }},
        {"a cost", [](View &view, int row) { --view.cost[row]; }},
        {"a last row's partner",
         [](View &view, int) {
             view.stale &= ~zk_dirty_rect::Bit(view.costed - 1);
             view.partner[view.costed - 1] = 0;
         }},
        {"an uncosted row not stale",
         [](View &view, int) {
             view.costed = view.count - 1;
             view.stale = zk_dirty_rect::Bit(view.count - 1) - 1;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A full list of 20 after a forced merge: every row worked out.
        // Coordinates past 2^13, where no kernel costs every pair instead.
        List list = MakeList(20);
        ASSERT_NE(list, nullptr);
        for (int k = 0; k < 21; ++k) {
            const ZK_Rect r = {30000 * k, 7000 * k, 10 + k, 10};
            ZK_DirtyRect_AddRect(list.get(), &r);
        }
        View &view = zk_dirty_rect::ViewOf(list.get());
        ASSERT_EQ(view.count, 20);
        ASSERT_EQ(view.costed, 20);
        ASSERT_EQ(zk_dirty_rect::KeptStateFault(list.get()), nullptr);
        int row = 0;
        while ((view.stale & zk_dirty_rect::Bit(row)) != 0) {
            ++row;
        }
        ASSERT_LT(row + 2, view.costed);
        c.damage(view, row);
        EXPECT_NE(zk_dirty_rect::KeptStateFault(list.get()), nullptr);
    }
}

// ---- Bulk and clipped adds --------------------------------------------------

TEST(DirtyRect, AddRectsEqualsAddingOneByOneAndReadsEachInTurn)
{
    // The list's own slots as the input: each is read when its turn comes,
    // after the adds before it have moved the slots.
    const std::vector<ZK_Rect> held = {{0, 0, 10, 10}, {50, 0, 10, 10}, {5, 5, 50, 2}, {200, 0, 10, 10}};
    for (int max : {1, 3, 32}) {
        SCOPED_TRACE(max);
        List bulk = MakeList(max, held);
        List single = MakeList(max, held);
        ASSERT_NE(bulk, nullptr);
        ASSERT_NE(single, nullptr);
        const int n = ZK_DirtyRect_GetSize(bulk.get());
        ZK_SetError("%s", kSentinel);
        EXPECT_EQ(ZK_DirtyRect_AddRects(bulk.get(), ZK_DirtyRect_GetRect(bulk.get(), 0), n), 0);
        for (int k = 0; k < n; ++k) {
            ZK_DirtyRect_AddRect(single.get(), ZK_DirtyRect_GetRect(single.get(), k));
        }
        EXPECT_EQ(Contents(bulk.get()), Contents(single.get()));
        EXPECT_STREQ(ZK_GetError(), kSentinel);
    }
}

TEST(DirtyRect, AddRectsRefusesInParameterOrderAndZeroAddsNothing)
{
    const std::vector<ZK_Rect> held = {{0, 0, 10, 10}};
    const ZK_Rect r = {50, 50, 10, 10};
    struct Case {
        bool list;
        const ZK_Rect *rects;
        int count;
        const char *failed; // null: returns 0
    } cases[] = {
        {false, &r, 1, "self != NULL"},
        {false, nullptr, -1, "self != NULL"},
        {true, nullptr, 1, "rects != NULL || count == 0"},
        {true, nullptr, -1, "rects != NULL || count == 0"},
        {true, &r, -1, "count >= 0"},
        {true, &r, INT_MIN, "count >= 0"},
        {true, nullptr, 0, nullptr},
        {true, &r, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << ", " << c.rects << ", " << c.count);
        List list = MakeList(2, held);
        ASSERT_NE(list, nullptr);
        ZK_SetError("%s", kSentinel);
        const int result = ZK_DirtyRect_AddRects(c.list ? list.get() : nullptr, c.rects, c.count);
        EXPECT_EQ(result, c.failed != nullptr ? -1 : 0);
        EXPECT_EQ(ZK_GetError(), c.failed != nullptr ? sjis::Failed(c.failed) : std::string(kSentinel));
        EXPECT_EQ(Contents(list.get()), held);
    }
}

// The list holds {100, 100, 10, 10}; the bounds are a 64 x 48 window.
struct ClipCase {
    std::string name;
    ZK_Rect rect;
    std::vector<ZK_Rect> expected;
};

void PrintTo(const ClipCase &c, std::ostream *os)
{
    *os << c.name;
}

class DirtyRectClipped : public testing::TestWithParam<ClipCase> {};

TEST_P(DirtyRectClipped, AddsTheOverlapWithTheBoundsOrNothing)
{
    const ClipCase &c = GetParam();
    const ZK_Rect held = {100, 100, 10, 10};
    const ZK_Rect bounds = {0, 0, 64, 48};
    List list = MakeList(4, {held});
    ASSERT_NE(list, nullptr);
    ZK_SetError("%s", kSentinel);
    alloc_hook::Scope hook;
    EXPECT_EQ(ZK_DirtyRect_AddRectClipped(list.get(), &c.rect, &bounds), 0);
    EXPECT_EQ(alloc_hook::Calls(), 0);
    std::vector<ZK_Rect> expected = {held};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(Contents(list.get()), expected);
    EXPECT_STREQ(ZK_GetError(), kSentinel);
}

INSTANTIATE_TEST_SUITE_P(DirtyRect, DirtyRectClipped,
                         testing::Values(ClipCase{"InsideIsAddedAsItIs", {10, 10, 5, 5}, {{10, 10, 5, 5}}},
                                         ClipCase{"CrossingAnEdgeIsCut", {60, -5, 10, 10}, {{60, 0, 4, 5}}},
                                         ClipCase{"CoveringTheBoundsGivesThem", {-9, -9, 100, 100}, {{0, 0, 64, 48}}},
                                         ClipCase{"OutsideAddsNothing", {64, 0, 10, 10}, {}},
                                         ClipCase{"TouchingACornerAddsNothing", {-10, -10, 10, 10}, {}},
                                         ClipCase{"EmptyAddsNothing", {10, 10, 0, 5}, {}},
                                         ClipCase{"NegativeSizeAddsNothing", {10, 10, 5, -5}, {}},
                                         ClipCase{"FarEdgesPastTheRangeAreCut", {kMax - 1, 0, kMax, 10}, {}},
                                         ClipCase{"FarEdgeShortOfTheBoundsAddsNothing", {kMin, kMin, kMax, kMax}, {}},
                                         ClipCase{"FarEdgeAtTheRangeIsCut", {-10, -10, kMax, kMax}, {{0, 0, 64, 48}}}),
                         [](const testing::TestParamInfo<ClipCase> &info) { return info.param.name; });

TEST(DirtyRect, AddRectClippedMergesWhatIsLeftLikeAnAdd)
{
    // The cut rectangle, not the one passed, meets the held one, in a
    // short list and in a long one.
    for (const int max : {2, 32}) {
        SCOPED_TRACE(max);
        List list = MakeList(max, {{0, 0, 10, 10}});
        ASSERT_NE(list, nullptr);
        const ZK_Rect r = {5, 5, 100, 100};
        const ZK_Rect bounds = {0, 0, 20, 12};
        EXPECT_EQ(ZK_DirtyRect_AddRectClipped(list.get(), &r, &bounds), 0);
        EXPECT_EQ(Contents(list.get()), (std::vector<ZK_Rect>{{0, 0, 20, 12}}));
        // Empty bounds clip everything away.
        const ZK_Rect none = {0, 0, 0, 0};
        EXPECT_EQ(ZK_DirtyRect_AddRectClipped(list.get(), &r, &none), 0);
        EXPECT_EQ(ZK_DirtyRect_GetSize(list.get()), 1);
    }
}

TEST(DirtyRect, AddRectClippedRefusesInParameterOrder)
{
    const ZK_Rect r = {0, 0, 10, 10};
    List list = MakeList(2);
    ASSERT_NE(list, nullptr);
    const struct {
        ZK_DirtyRect *list;
        const ZK_Rect *rect;
        const ZK_Rect *bounds;
        const char *failed;
    } cases[] = {
        {nullptr, &r, &r, "self != NULL"},           {nullptr, nullptr, nullptr, "self != NULL"},
        {list.get(), nullptr, &r, "rect != NULL"},   {list.get(), nullptr, nullptr, "rect != NULL"},
        {list.get(), &r, nullptr, "bounds != NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failed);
        ZK_SetError("%s", kSentinel);
        EXPECT_EQ(ZK_DirtyRect_AddRectClipped(c.list, c.rect, c.bounds), -1);
        EXPECT_EQ(ZK_GetError(), sjis::Failed(c.failed));
        EXPECT_EQ(ZK_DirtyRect_GetSize(list.get()), 0);
    }
}

// Reading any slot of a new list is defined: all are {0, 0, 0, 0}.  A block
// of the list's size filled with other bytes is freed first, so that a list
// made without clearing would likely be handed those bytes (and valgrind
// reports the read in any case).
TEST(DirtyRect, NewListSlotsAreEmptyRectangles)
{
    for (int max : {1, 32}) {
        SCOPED_TRACE(max);
        void *used = std::malloc(sizeof(zk_dirty_rect::Record));
        ASSERT_NE(used, nullptr);
        std::memset(used, 0xA5, sizeof(zk_dirty_rect::Record));
        std::free(used);
        List list = MakeList(max);
        ASSERT_NE(list, nullptr);
        for (int k = 0; k < max; ++k) {
            EXPECT_EQ(*ZK_DirtyRect_GetRect(list.get(), k), (ZK_Rect{0, 0, 0, 0})) << "slot " << k;
        }
    }
}

} // namespace
