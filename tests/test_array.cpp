// ZK_Array: growth, the callback protocol, insert and erase, refusals and
// exhausted memory.
#include "zk_array.h"
#include "zk_core.h"

#include "alloc_hook.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Named objects: the array only ever sees their addresses.
char objects[8];
void *const p = &objects[0];
void *const q = &objects[1];
void *const r = &objects[2];
void *const s = &objects[3];
void *const x = &objects[4];

std::string Name(void *object)
{
    if (object == nullptr) {
        return "null";
    }
    return std::string(1, "pqrsx"[static_cast<char *>(object) - objects]);
}

// Every callback call, in order, as "init p" or "free q".
std::vector<std::string> calls;
bool refuse_next_init;

int InitFunc(void *object)
{
    calls.push_back("init " + Name(object));
    if (refuse_next_init) {
        refuse_next_init = false;
        ZK_SetError("the callback's own message");
        return 1;
    }
    return 0;
}

void FreeFunc(void *object)
{
    calls.push_back("free " + Name(object));
}

class Array : public testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        refuse_next_init = false;
        array_ = ZK_Array_Create(InitFunc, FreeFunc);
        ASSERT_NE(array_, nullptr);
    }

    void TearDown() override { ZK_Array_Destroy(array_); }

    void Fill(std::initializer_list<void *> items)
    {
        for (void *item : items) {
            ASSERT_EQ(ZK_Array_Insert(array_, array_->count, item), 0);
        }
        calls.clear();
    }

    std::string Contents() const
    {
        std::string out;
        for (int i = 0; i < array_->count; ++i) {
            out += Name(array_->items[i]);
        }
        return out;
    }

    ZK_Array *array_ = nullptr;
};

const std::string kBadIterator = sjis::FromUtf8("ZK_Array_Insert: 与えられたイテレータがおかしいです。");
const std::string kInitFailed = sjis::FromUtf8("ZK_Array_Insert: オブジェクトの初期化に失敗しました。");
const std::string kNoElement = sjis::FromUtf8("ZK_Array_Get: 配列要素を取得できません。");

} // namespace

TEST_F(Array, StartsEmptyWithoutStorage)
{
    EXPECT_EQ(array_->items, nullptr);
    EXPECT_EQ(array_->capacity, 0);
    EXPECT_EQ(ZK_Array_GetSize(array_), 0);
    EXPECT_EQ(array_->init_func, InitFunc);
    EXPECT_EQ(array_->free_func, FreeFunc);
}

TEST_F(Array, CapacityRunsFourTwelveTwentyEightSixty)
{
    // Capacity after the n-th append, for every n up to 61: growth happens
    // exactly when an insert finds the array full.
    for (int n = 1; n <= 61; ++n) {
        ASSERT_EQ(ZK_Array_Insert(array_, array_->count, x), 0);
        EXPECT_EQ(array_->capacity, n <= 4 ? 4 : n <= 12 ? 12 : n <= 28 ? 28 : n <= 60 ? 60 : 124) << n;
    }
    EXPECT_EQ(ZK_Array_GetSize(array_), 61);
}

TEST_F(Array, GrowingKeepsTheContents)
{
    Fill({p, q, r, s});
    Fill({x});
    EXPECT_EQ(array_->capacity, 12);
    EXPECT_EQ(Contents(), "pqrsx");
}

TEST_F(Array, InsertPlacesTheObjectAtTheIterator)
{
    struct {
        int iterator;
        const char *after;
    } cases[] = {{0, "xpqr"}, {1, "pxqr"}, {2, "pqxr"}, {3, "pqrx"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.iterator);
        ZK_Array_Erase(array_, 0, array_->count);
        Fill({p, q, r});
        EXPECT_EQ(ZK_Array_Insert(array_, c.iterator, x), 0);
        EXPECT_EQ(Contents(), c.after);
        EXPECT_EQ(calls, std::vector<std::string>{"init x"});
    }
}

TEST_F(Array, InsertRefusesAnIteratorOutsideTheUsedSlots)
{
    Fill({p, q, r});
    for (int iterator : {-1, 4, -2147483647 - 1}) {
        SCOPED_TRACE(iterator);
        EXPECT_EQ(ZK_Array_Insert(array_, iterator, x), -1);
        EXPECT_EQ(ZK_GetError(), kBadIterator);
        EXPECT_TRUE(calls.empty()) << "init_func must not run";
        EXPECT_EQ(Contents(), "pqr");
    }
}

TEST_F(Array, ARefusedObjectIsNotStoredButTheGrowthStays)
{
    Fill({p, q, r, s});
    refuse_next_init = true;
    EXPECT_EQ(ZK_Array_Insert(array_, 0, x), -1);
    EXPECT_EQ(ZK_GetError(), kInitFailed); // replaces the callback's own message
    EXPECT_EQ(ZK_Array_GetSize(array_), 4);
    EXPECT_EQ(array_->capacity, 12);
    EXPECT_EQ(Contents(), "pqrs");
    EXPECT_EQ(calls, std::vector<std::string>{"init x"}); // and no free for it
}

TEST_F(Array, ANullObjectIsStoredWhenAccepted)
{
    Fill({p});
    EXPECT_EQ(ZK_Array_Insert(array_, 1, nullptr), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"init null"});
    ZK_SetError("before");
    EXPECT_EQ(ZK_Array_Get(array_, 1), nullptr);
    EXPECT_STREQ(ZK_GetError(), "before"); // a stored null is no failure
}

// Erase ranges on p, q, r, s: clamping, callback order, what remains.
struct EraseCase {
    const char *name;
    int size; // how many of p, q, r, s the array holds
    int begin;
    int end;
    int result;
    const char *after;
    std::vector<std::string> freed;
};

void PrintTo(const EraseCase &c, std::ostream *os)
{
    *os << c.name;
}

class ArrayErase : public Array, public testing::WithParamInterface<EraseCase> {};

TEST_P(ArrayErase, ClampsRunsFreeFuncInSlotOrderAndCloses)
{
    const EraseCase &c = GetParam();
    void *all[] = {p, q, r, s};
    for (int i = 0; i < c.size; ++i) {
        Fill({all[i]});
    }
    const int capacity = array_->capacity;
    EXPECT_EQ(ZK_Array_Erase(array_, c.begin, c.end), c.result);
    EXPECT_EQ(Contents(), c.after);
    EXPECT_EQ(calls, c.freed);
    EXPECT_EQ(array_->capacity, capacity) << "erasing never gives storage back";
    if (c.result == -1) {
        EXPECT_EQ(ZK_GetError(), sjis::Failed("begin < end"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayErase,
    testing::Values(EraseCase{"Middle", 4, 1, 3, 0, "ps", {"free q", "free r"}},
                    EraseCase{"Head", 4, 0, 1, 0, "qrs", {"free p"}}, EraseCase{"Tail", 4, 3, 4, 0, "pqr", {"free s"}},
                    EraseCase{"EndBeyondCountClearsAll", 3, 0, 1000, 0, "", {"free p", "free q", "free r"}},
                    EraseCase{"NegativeEndErasesNothing", 3, 0, -5, 0, "pqr", {}},
                    EraseCase{"ReversedRangeRefused", 3, 2, 1, -1, "pqr", {}},
                    EraseCase{"ReversedRangeClampedToEmpty", 1, 2, 1, 0, "p", {}},
                    EraseCase{"EmptyArrayEmptyRange", 0, 0, 0, 0, "", {}},
                    EraseCase{"BeginBeyondCountClampedToEmpty", 2, 5, 9, 0, "pq", {}},
                    // A negative begin starts at slot 0: nothing below it is touched.
                    EraseCase{"NegativeBeginClampedToZero", 4, -3, 2, 0, "rs", {"free p", "free q"}},
                    EraseCase{"NegativeBeginAndEnd", 4, -3, -1, 0, "pqrs", {}}),
    [](const testing::TestParamInfo<EraseCase> &info) { return std::string(info.param.name); });

TEST_F(Array, DestroyFreesEveryObjectFromSlotZeroUp)
{
    Fill({p, q, r});
    ZK_Array_Destroy(array_);
    array_ = nullptr;
    EXPECT_EQ(calls, (std::vector<std::string>{"free p", "free q", "free r"}));
    ZK_Array_Destroy(nullptr);
}

TEST_F(Array, GetReturnsTheSlotOrRefusesOutsideTheUsedSlots)
{
    Fill({p, q});
    EXPECT_EQ(ZK_Array_Get(array_, 0), p);
    EXPECT_EQ(ZK_Array_Get(array_, 1), q);
    for (int index : {2, -1}) {
        ZK_SetError("before");
        EXPECT_EQ(ZK_Array_Get(array_, index), nullptr);
        EXPECT_EQ(ZK_GetError(), kNoElement);
    }
}

TEST_F(Array, ReserveGrowsOnlyWhenAskedForMore)
{
    Fill({p, q});
    void **items = array_->items;
    alloc_hook::Scope hook;
    EXPECT_EQ(ZK_Array_Reserve(array_, 4), 0);
    EXPECT_EQ(ZK_Array_Reserve(array_, 1), 0);
    EXPECT_EQ(alloc_hook::Calls(), 0);
    EXPECT_EQ(array_->items, items);
    EXPECT_EQ(ZK_Array_Reserve(array_, 100), 0);
    EXPECT_EQ(array_->capacity, 100);
    EXPECT_EQ(Contents(), "pq");
}

TEST(ArrayRefusals, NullArrayAndBadCapacity)
{
    const std::string reserve = sjis::Failed("array != NULL && capacity > 0");
    const std::string null_array = sjis::Failed("array != NULL");
    ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
    ASSERT_NE(array, nullptr);

    EXPECT_EQ(ZK_Array_Reserve(array, 0), -1);
    EXPECT_EQ(ZK_GetError(), reserve);
    EXPECT_EQ(ZK_Array_Reserve(array, -4), -1);
    EXPECT_EQ(ZK_GetError(), reserve);
    EXPECT_EQ(ZK_Array_Reserve(nullptr, 4), -1);
    EXPECT_EQ(ZK_GetError(), reserve);
    EXPECT_EQ(array->capacity, 0);

    EXPECT_EQ(ZK_Array_Insert(nullptr, 0, p), -1);
    EXPECT_EQ(ZK_GetError(), null_array);
    EXPECT_EQ(ZK_Array_Erase(nullptr, 0, 1), -1);
    EXPECT_EQ(ZK_GetError(), null_array);
    EXPECT_EQ(ZK_Array_Get(nullptr, 0), nullptr);
    EXPECT_EQ(ZK_GetError(), null_array);

    ZK_SetError("untouched");
    EXPECT_EQ(ZK_Array_GetSize(nullptr), 0);
    EXPECT_STREQ(ZK_GetError(), "untouched");
    ZK_Array_Destroy(array);
}

TEST(ArrayMemory, EveryAllocationFailureLeavesTheArrayAsItWas)
{
    {
        alloc_hook::Scope hook(1);
        EXPECT_EQ(ZK_Array_Create(nullptr, nullptr), nullptr);
        EXPECT_EQ(ZK_GetError(), sjis::kOutOfMemory);
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
    ZK_Array *array = ZK_Array_Create(nullptr, FreeFunc);
    ASSERT_NE(array, nullptr);
    for (void *item : {p, q, r, s}) {
        ASSERT_EQ(ZK_Array_Insert(array, array->count, item), 0);
    }
    void **items = array->items;
    {
        // The fifth insert needs storage for 12; without it nothing changes.
        alloc_hook::Scope hook(1, true);
        EXPECT_EQ(ZK_Array_Insert(array, 0, x), -1);
        EXPECT_EQ(ZK_GetError(), sjis::kOutOfMemory);
        EXPECT_EQ(ZK_Array_Reserve(array, 50), -1);
        EXPECT_EQ(ZK_GetError(), sjis::kOutOfMemory);
        EXPECT_EQ(alloc_hook::Failed(), 2);
        EXPECT_EQ(alloc_hook::Live(), 0);
    }
    EXPECT_EQ(array->items, items);
    EXPECT_EQ(array->capacity, 4);
    EXPECT_EQ(array->count, 4);
    EXPECT_EQ(ZK_Array_Get(array, 0), p);
    EXPECT_EQ(ZK_Array_Get(array, 3), s);
    calls.clear();
    ZK_Array_Destroy(array);
    EXPECT_EQ(calls.size(), 4u);
}
