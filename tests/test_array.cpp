// ZK_Array: growth, the callback protocol, insert and erase, refusals and
// exhausted memory.
#include "zk_array.h"
#include "zk_core.h"

#include "alloc_hook.h"
#include "messages.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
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

// The objects in the used slots, read from the record, as "pqr".
std::string ContentsOf(const ZK_Array *array)
{
    std::string out;
    for (int i = 0; i < array->count; ++i) {
        out += Name(array->items[i]);
    }
    return out;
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

    std::string Contents() const { return ContentsOf(array_); }

    ZK_Array *array_ = nullptr;
};

const std::string kBadIterator = msg::Text("ZK_Array_Insert: 与えられたイテレータがおかしいです。");
const std::string kInitFailed = msg::Text("ZK_Array_Insert: オブジェクトの初期化に失敗しました。");
const std::string kNoElement = msg::Text("ZK_Array_Get: 配列要素を取得できません。");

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

// ZK_Array_Append is an insert at count, whether the header's inline path
// or the function takes it: with callbacks (never inline), and without
// (inline while there is room, the function when it must grow).
TEST(ArrayAppend, StoresAfterTheLastSlotByEitherRoute)
{
    int (*const routes[])(ZK_Array *, void *) = {[](ZK_Array *a, void *o) { return ZK_Array_Append(a, o); },
                                                 ZK_Array_Append};
    for (auto append : routes) {
        for (bool with_callbacks : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (append == routes[0] ? "macro" : "function") << (with_callbacks ? ", callbacks" : ""));
            calls.clear();
            refuse_next_init = false;
            ZK_Array *array = with_callbacks ? ZK_Array_Create(InitFunc, FreeFunc) : ZK_Array_Create(nullptr, nullptr);
            ASSERT_NE(array, nullptr);
            for (void *object : {p, q, r, s, x}) { // the fifth grows 4 to 12
                ASSERT_EQ(append(array, object), 0);
            }
            EXPECT_EQ(ContentsOf(array), "pqrsx");
            EXPECT_EQ(array->capacity, 12);
            if (with_callbacks) {
                EXPECT_EQ(calls, (std::vector<std::string>{"init p", "init q", "init r", "init s", "init x"}));
                refuse_next_init = true;
                EXPECT_EQ(append(array, p), -1);
                EXPECT_EQ(ZK_GetError(), kInitFailed) << "the insert's message: the work is the insert's";
                EXPECT_EQ(ContentsOf(array), "pqrsx");
            }
            ZK_Array_Destroy(array);
        }
        EXPECT_EQ(append(nullptr, p), -1);
        EXPECT_EQ(ZK_GetError(), sjis::Failed("array != NULL"));
    }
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

// Each insert and erase goes one of two ways: the header's macros, whose
// inline fast paths take the plain append and clear, or the functions
// themselves, as a caller that takes their address reaches them (with
// their own fast paths).  Each way runs on an array with both callbacks and
// on one with none, so every fast path and every general path is checked.
struct Route {
    const char *name;
    bool callbacks;
    int (*insert)(ZK_Array *, int, void *);
    int (*erase)(ZK_Array *, int, int);
};

namespace {

int InsertByMacro(ZK_Array *array, int iterator, void *object)
{
    return ZK_Array_Insert(array, iterator, object);
}

int EraseByMacro(ZK_Array *array, int begin, int end)
{
    return ZK_Array_Erase(array, begin, end);
}

} // namespace

const Route kRoutes[] = {
    {"MacroWithCallbacks", true, InsertByMacro, EraseByMacro},
    {"MacroWithoutCallbacks", false, InsertByMacro, EraseByMacro},
    {"FunctionWithCallbacks", true, ZK_Array_Insert, ZK_Array_Erase},
    {"FunctionWithoutCallbacks", false, ZK_Array_Insert, ZK_Array_Erase},
};

void PrintTo(const Route &route, std::ostream *os)
{
    *os << route.name;
}

template <class Case> class ArrayRoute : public testing::TestWithParam<std::tuple<Case, Route>> {
protected:
    void SetUp() override
    {
        calls.clear();
        refuse_next_init = false;
        const Route &route = std::get<1>(this->GetParam());
        array_ = route.callbacks ? ZK_Array_Create(InitFunc, FreeFunc) : ZK_Array_Create(nullptr, nullptr);
        ASSERT_NE(array_, nullptr);
        insert_ = route.insert;
        erase_ = route.erase;
    }

    void TearDown() override { ZK_Array_Destroy(array_); }

    // The first size of p, q, r, s, put in through the route under test.
    void Fill(int size)
    {
        void *all[] = {p, q, r, s};
        for (int i = 0; i < size; ++i) {
            ASSERT_EQ(insert_(array_, array_->count, all[i]), 0);
        }
        calls.clear();
    }

    std::string Contents() const { return ContentsOf(array_); }

    // The callback calls expected: the given ones with callbacks, none
    // without.
    std::vector<std::string> Expected(const std::vector<std::string> &with) const
    {
        return std::get<1>(this->GetParam()).callbacks ? with : std::vector<std::string>{};
    }

    ZK_Array *array_ = nullptr;
    int (*insert_)(ZK_Array *, int, void *) = nullptr;
    int (*erase_)(ZK_Array *, int, int) = nullptr;
};

template <class Case> std::string RouteCaseName(const testing::TestParamInfo<std::tuple<Case, Route>> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Inserting x into p, q, r (or p, q, r, s: full, so the insert grows).
struct InsertCase {
    const char *name;
    int size;
    int iterator;
    int result;
    const char *after;
    int capacity_after;
};

void PrintTo(const InsertCase &c, std::ostream *os)
{
    *os << c.name;
}

using ArrayInsert = ArrayRoute<InsertCase>;

TEST_P(ArrayInsert, PlacesTheObjectAtTheIteratorOrRefusesIt)
{
    const InsertCase &c = std::get<0>(GetParam());
    Fill(c.size);
    ZK_SetError("before");
    EXPECT_EQ(insert_(array_, c.iterator, x), c.result);
    EXPECT_EQ(Contents(), c.after);
    EXPECT_EQ(array_->capacity, c.capacity_after);
    if (c.result == 0) {
        EXPECT_EQ(calls, Expected({"init x"}));
        EXPECT_STREQ(ZK_GetError(), "before") << "a success stores nothing";
    } else {
        EXPECT_TRUE(calls.empty()) << "init_func must not run";
        EXPECT_EQ(ZK_GetError(), kBadIterator);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayInsert,
    testing::Combine(
        testing::Values(InsertCase{"Front", 3, 0, 0, "xpqr", 4}, InsertCase{"Second", 3, 1, 0, "pxqr", 4},
                        InsertCase{"Third", 3, 2, 0, "pqxr", 4}, InsertCase{"AppendIntoRoom", 3, 3, 0, "pqrx", 4},
                        InsertCase{"AppendIntoEmpty", 0, 0, 0, "x", 4}, InsertCase{"AppendGrows", 4, 4, 0, "pqrsx", 12},
                        InsertCase{"FrontGrows", 4, 0, 0, "xpqrs", 12}, InsertCase{"BelowZero", 3, -1, -1, "pqr", 4},
                        InsertCase{"PastCount", 3, 4, -1, "pqr", 4}, InsertCase{"PastCountIntoEmpty", 0, 1, -1, "", 0},
                        InsertCase{"IntMin", 3, -2147483647 - 1, -1, "pqr", 4}),
        testing::ValuesIn(kRoutes)),
    RouteCaseName<InsertCase>);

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

using ArrayErase = ArrayRoute<EraseCase>;

TEST_P(ArrayErase, ClampsRunsFreeFuncInSlotOrderAndCloses)
{
    const EraseCase &c = std::get<0>(GetParam());
    Fill(c.size);
    const int capacity = array_->capacity;
    ZK_SetError("before");
    EXPECT_EQ(erase_(array_, c.begin, c.end), c.result);
    EXPECT_EQ(Contents(), c.after);
    EXPECT_EQ(ZK_Array_GetSize(array_), static_cast<int>(std::strlen(c.after)));
    EXPECT_EQ(calls, Expected(c.freed));
    EXPECT_EQ(array_->capacity, capacity) << "erasing never gives storage back";
    if (c.result == -1) {
        EXPECT_EQ(ZK_GetError(), sjis::Failed("begin < end"));
    } else {
        EXPECT_STREQ(ZK_GetError(), "before") << "a success stores nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayErase,
    testing::Combine(
        testing::Values(EraseCase{"Middle", 4, 1, 3, 0, "ps", {"free q", "free r"}},
                        EraseCase{"Head", 4, 0, 1, 0, "qrs", {"free p"}},
                        EraseCase{"Tail", 4, 3, 4, 0, "pqr", {"free s"}},
                        EraseCase{"ClearExactly", 4, 0, 4, 0, "", {"free p", "free q", "free r", "free s"}},
                        EraseCase{"EndBeyondCountClearsAll", 3, 0, 1000, 0, "", {"free p", "free q", "free r"}},
                        EraseCase{"NegativeEndErasesNothing", 3, 0, -5, 0, "pqr", {}},
                        EraseCase{"ReversedRangeRefused", 3, 2, 1, -1, "pqr", {}},
                        EraseCase{"ReversedRangeClampedToEmpty", 1, 2, 1, 0, "p", {}},
                        EraseCase{"EmptyArrayEmptyRange", 0, 0, 0, 0, "", {}},
                        EraseCase{"EmptyArrayClear", 0, 0, 5, 0, "", {}},
                        EraseCase{"BeginBeyondCountClampedToEmpty", 2, 5, 9, 0, "pq", {}},
                        // A negative begin starts at slot 0: nothing below it is touched.
                        EraseCase{"NegativeBeginClampedToZero", 4, -3, 2, 0, "rs", {"free p", "free q"}},
                        EraseCase{"NegativeBeginAndEnd", 4, -3, -1, 0, "pqrs", {}}),
        testing::ValuesIn(kRoutes)),
    RouteCaseName<EraseCase>);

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

// An emptied array keeps its storage; growing it then has nothing to copy,
// and the new storage takes the next objects.
TEST_F(Array, ReserveGrowsAnEmptiedArrayWithNothingToCopy)
{
    Fill({p, q});
    ASSERT_EQ(ZK_Array_Erase(array_, 0, 2), 0);
    ASSERT_EQ(array_->count, 0);
    ASSERT_NE(array_->items, nullptr);
    alloc_hook::Scope hook;
    EXPECT_EQ(ZK_Array_Reserve(array_, 50), 0);
    EXPECT_EQ(alloc_hook::Calls(), 1);
    EXPECT_EQ(array_->capacity, 50);
    EXPECT_EQ(array_->count, 0);
    Fill({r, s});
    EXPECT_EQ(Contents(), "rs");
    EXPECT_EQ(alloc_hook::Calls(), 1) << "the room was there";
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
        EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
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
        EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
        EXPECT_EQ(ZK_Array_Reserve(array, 50), -1);
        EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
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

// Set, steal, remove-fast and find on p, q, r, s, on an array with both
// callbacks and on one with none.
class ArraySlots : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        calls.clear();
        refuse_next_init = false;
    }
    void TearDown() override { ZK_Array_Destroy(array_); }

    // A fresh array holding p, q, r, s, its callback log cleared.
    void Fresh()
    {
        ZK_Array_Destroy(array_);
        array_ = GetParam() ? ZK_Array_Create(InitFunc, FreeFunc) : ZK_Array_Create(nullptr, nullptr);
        ASSERT_NE(array_, nullptr);
        for (void *object : {p, q, r, s}) {
            ASSERT_EQ(ZK_Array_Insert(array_, array_->count, object), 0);
        }
        calls.clear();
        ZK_SetError("before");
    }

    std::vector<std::string> Expected(const std::vector<std::string> &with) const
    {
        return GetParam() ? with : std::vector<std::string>{};
    }

    ZK_Array *array_ = nullptr;
};

const std::string kSetInitFailed = msg::Text("ZK_Array_Set: オブジェクトの初期化に失敗しました。");
const std::string kBadIndex = sjis::Failed("index >= 0 && index < array->count");

TEST_P(ArraySlots, SetReplacesTheObjectAfterInitFuncAcceptsIt)
{
    struct {
        int index;
        void *object;
        bool refuse;
        int result;
        const char *after;
        std::vector<std::string> calls;
        const std::string *message; // null: the message is left as it was
    } cases[] = {
        {1, x, false, 0, "pxrs", {"init x", "free q"}, nullptr},
        {0, x, false, 0, "xqrs", {"init x", "free p"}, nullptr},
        {3, x, false, 0, "pqrx", {"init x", "free s"}, nullptr},
        {2, nullptr, false, 0, "pqnulls", {"init null", "free r"}, nullptr},
        // The object the slot already holds: nothing changes, nothing runs.
        {0, p, false, 0, "pqrs", {}, nullptr},
        {-1, x, false, -1, "pqrs", {}, &kBadIndex},
        {4, x, false, -1, "pqrs", {}, &kBadIndex},
        {-2147483647 - 1, x, false, -1, "pqrs", {}, &kBadIndex},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        Fresh();
        EXPECT_EQ(ZK_Array_Set(array_, c.index, c.object), c.result);
        EXPECT_EQ(ContentsOf(array_), c.after);
        EXPECT_EQ(calls, Expected(c.calls));
        EXPECT_EQ(ZK_GetError(), c.message != nullptr ? *c.message : std::string("before"));
    }
    if (GetParam()) {
        // A refused object leaves the slot as it was, and free_func does not run.
        Fresh();
        refuse_next_init = true;
        EXPECT_EQ(ZK_Array_Set(array_, 1, x), -1);
        EXPECT_EQ(ZK_GetError(), kSetInitFailed); // replaces the callback's own message
        EXPECT_EQ(ContentsOf(array_), "pqrs");
        EXPECT_EQ(calls, std::vector<std::string>{"init x"});
    }
}

TEST_P(ArraySlots, StealTakesTheObjectOutWithoutFreeFuncKeepingTheOrder)
{
    struct {
        int index;
        void *result;
        const char *after;
        bool refused;
    } cases[] = {
        {0, p, "qrs", false},        {1, q, "prs", false},       {3, s, "pqr", false},
        {-1, nullptr, "pqrs", true}, {4, nullptr, "pqrs", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        Fresh();
        const int capacity = array_->capacity;
        EXPECT_EQ(ZK_Array_Steal(array_, c.index), c.result);
        EXPECT_EQ(ContentsOf(array_), c.after);
        EXPECT_EQ(array_->capacity, capacity);
        EXPECT_TRUE(calls.empty()) << "no callback runs";
        EXPECT_EQ(ZK_GetError(), c.refused ? kBadIndex : std::string("before"));
    }
    // Down to empty, and a stored null told from a failure.
    Fresh();
    ASSERT_EQ(ZK_Array_Set(array_, 0, nullptr), 0);
    ZK_ClearError();
    EXPECT_EQ(ZK_Array_Steal(array_, 0), nullptr);
    EXPECT_STREQ(ZK_GetError(), "") << "a stolen null is no failure";
    for (void *expected : {q, r, s}) {
        EXPECT_EQ(ZK_Array_Steal(array_, 0), expected);
    }
    EXPECT_EQ(ZK_Array_GetSize(array_), 0);
    EXPECT_EQ(ZK_Array_Steal(array_, 0), nullptr);
    EXPECT_EQ(ZK_GetError(), kBadIndex);
}

TEST_P(ArraySlots, RemoveFastMovesTheLastObjectIntoTheSlot)
{
    struct {
        int size;
        int index;
        int result;
        const char *after;
        std::vector<std::string> freed;
    } cases[] = {
        {4, 0, 0, "sqr", {"free p"}}, {4, 1, 0, "psr", {"free q"}}, {4, 3, 0, "pqr", {"free s"}},
        {1, 0, 0, "", {"free p"}},    {4, -1, -1, "pqrs", {}},      {4, 4, -1, "pqrs", {}},
        {0, 0, -1, "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << ", " << c.index);
        Fresh();
        ASSERT_EQ((ZK_Array_Erase)(array_, c.size, 4), 0);
        calls.clear();
        const int capacity = array_->capacity;
        EXPECT_EQ(ZK_Array_RemoveFast(array_, c.index), c.result);
        EXPECT_EQ(ContentsOf(array_), c.after);
        EXPECT_EQ(array_->capacity, capacity);
        EXPECT_EQ(calls, Expected(c.freed));
        EXPECT_EQ(ZK_GetError(), c.result == -1 ? kBadIndex : std::string("before"));
    }
}

TEST_P(ArraySlots, FindReturnsTheFirstSlotHoldingThePointer)
{
    Fresh();
    ASSERT_EQ(ZK_Array_Insert(array_, 4, q), 0);       // p q r s q
    ASSERT_EQ(ZK_Array_Insert(array_, 5, nullptr), 0); // p q r s q null
    struct {
        const void *object;
        int result;
    } cases[] = {{p, 0}, {q, 1}, {s, 3}, {nullptr, 5}, {x, -1}, {&objects[7], -1}};
    ZK_SetError("before");
    for (const auto &c : cases) {
        EXPECT_EQ(ZK_Array_Find(array_, c.object), c.result) << Name(const_cast<void *>(c.object));
    }
    EXPECT_STREQ(ZK_GetError(), "before") << "not finding is no failure";
    ASSERT_EQ((ZK_Array_Erase)(array_, 0, 6), 0);
    EXPECT_EQ(ZK_Array_Find(array_, nullptr), -1) << "an empty array holds nothing";
}

INSTANTIATE_TEST_SUITE_P(Callbacks, ArraySlots, testing::Bool(), [](const testing::TestParamInfo<bool> &info) {
    return std::string(info.param ? "WithCallbacks" : "WithoutCallbacks");
});

TEST(ArrayRefusals, TheNewOperationsRefuseANullArrayAndANullCompare)
{
    const std::string null_array = sjis::Failed("array != NULL");
    EXPECT_EQ(ZK_Array_Set(nullptr, 0, p), -1);
    EXPECT_EQ(ZK_GetError(), null_array);
    ZK_SetError("before");
    EXPECT_EQ(ZK_Array_Steal(nullptr, 0), nullptr);
    EXPECT_EQ(ZK_GetError(), null_array);
    ZK_SetError("before");
    EXPECT_EQ(ZK_Array_RemoveFast(nullptr, 0), -1);
    EXPECT_EQ(ZK_GetError(), null_array);
    ZK_SetError("before");
    EXPECT_EQ(ZK_Array_Find(nullptr, p), -1);
    EXPECT_EQ(ZK_GetError(), null_array);
    ZK_SetError("before");
    EXPECT_EQ(ZK_Array_Sort(nullptr, nullptr), -1);
    EXPECT_EQ(ZK_GetError(), null_array) << "the array is checked first";
    ZK_SetError("before");
    EXPECT_EQ(ZK_Array_SortWithData(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ZK_GetError(), null_array) << "the array is checked first";

    ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(ZK_Array_Sort(array, nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("compare != NULL"));
    ZK_SetError("before");
    EXPECT_EQ(ZK_Array_SortWithData(array, nullptr, nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("compare != NULL"));
    ZK_Array_Destroy(array);
}

// Sorting: keyed records, compared by key only, so a stable sort must keep
// each key's records in the order they went in.  The reference is
// std::stable_sort of the same records.
struct Keyed {
    int key;
    int id;
};

int compare_calls;

int CompareKeys(const void *a, const void *b)
{
    ++compare_calls;
    const int ka = static_cast<const Keyed *>(a)->key;
    const int kb = static_cast<const Keyed *>(b)->key;
    return (ka > kb) - (ka < kb);
}

// The same order through ZK_Array_SortWithData, counting its calls in the
// int its data points to.
int CompareKeysCounting(const void *a, const void *b, void *calls)
{
    ++*static_cast<int *>(calls);
    return CompareKeys(a, b);
}

TEST(ArraySort, IsStableAndMatchesAStableSortForEverySizeAndShape)
{
    const int sizes[] = {0, 1, 2, 3, 31, 32, 33, 64, 65, 100, 511, 512, 513, 1025, 2049, 5000, 20011};
    // Key of record i of n for each shape.
    struct Shape {
        const char *name;
        int (*key)(int i, int n, unsigned random);
    } shapes[] = {
        {"random", [](int, int, unsigned random) { return static_cast<int>(random % 1000003); }},
        {"few keys", [](int, int, unsigned random) { return static_cast<int>(random % 4); }},
        {"ascending", [](int i, int, unsigned) { return i; }},
        {"descending", [](int i, int n, unsigned) { return n - i; }},
        {"all equal", [](int, int, unsigned) { return 7; }},
        {"sawtooth", [](int i, int, unsigned) { return i % 700; }},
        {"descending runs of equal", [](int i, int n, unsigned) { return (n - i) / 600; }},
    };
    // Filled by appends, the array has spare slots past count that the sort
    // may use as its buffer; reserved to exactly n, it has none and must
    // merge large runs in place.  Each case is sorted by ZK_Array_Sort and
    // by ZK_Array_SortWithData in turn, which is the same sort.
    for (const bool exact : {false, true}) {
        for (const Shape &shape : shapes) {
            for (int n : sizes) {
                const bool with_data = (n + (exact ? 1 : 0)) % 2 == 0;
                SCOPED_TRACE(testing::Message() << shape.name << ", n = " << n << (exact ? ", no spare slots" : "")
                                                << (with_data ? ", with data" : ""));
                std::vector<Keyed> records(static_cast<size_t>(n));
                unsigned random = 12345;
                for (int i = 0; i < n; ++i) {
                    random = random * 1103515245u + 12345u;
                    records[static_cast<size_t>(i)] = Keyed{shape.key(i, n, random >> 8), i};
                }
                ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
                ASSERT_NE(array, nullptr);
                if (exact && n > 0) {
                    ASSERT_EQ(ZK_Array_Reserve(array, n), 0);
                }
                std::vector<Keyed *> expected;
                for (Keyed &record : records) {
                    ASSERT_EQ(ZK_Array_Insert(array, array->count, &record), 0);
                    expected.push_back(&record);
                }
                std::stable_sort(expected.begin(), expected.end(),
                                 [](const Keyed *a, const Keyed *b) { return a->key < b->key; });
                {
                    alloc_hook::Scope hook;
                    compare_calls = 0;
                    int calls_counted = 0;
                    if (with_data) {
                        EXPECT_EQ(ZK_Array_SortWithData(array, CompareKeysCounting, &calls_counted), 0);
                        EXPECT_EQ(calls_counted, compare_calls) << "data reaches every comparison";
                    } else {
                        EXPECT_EQ(ZK_Array_Sort(array, CompareKeys), 0);
                    }
                    EXPECT_EQ(alloc_hook::Calls(), 0) << "sorting allocates nothing";
                }
                ASSERT_EQ(ZK_Array_GetSize(array), n);
                int wrong = 0;
                for (int i = 0; i < n; ++i) {
                    wrong += ZK_Array_Get(array, i) != expected[static_cast<size_t>(i)];
                }
                EXPECT_EQ(wrong, 0);
                if (n < 2) {
                    EXPECT_EQ(compare_calls, 0);
                }
                ZK_Array_Destroy(array);
            }
        }
    }
}

// Whenever compare runs, each object is in the array exactly once, so a
// comparison may look its operands up with ZK_Array_Find.  Two sorted halves
// (the merge's case), reversed runs and a size past the stack buffer with no
// spare slots (the rotations' case).
const ZK_Array *sorting;
int operands_missing;
int duplicated_slots;

int CompareFindingOperands(const void *a, const void *b)
{
    operands_missing += (ZK_Array_Find(sorting, a) < 0) + (ZK_Array_Find(sorting, b) < 0);
    std::vector<void *> slots(sorting->items, sorting->items + sorting->count);
    std::sort(slots.begin(), slots.end());
    duplicated_slots += std::adjacent_find(slots.begin(), slots.end()) != slots.end();
    return CompareKeys(a, b);
}

// The same, with the array given as the comparison's data.
int CompareFindingOperandsIn(const void *a, const void *b, void *array)
{
    EXPECT_EQ(array, sorting);
    return CompareFindingOperands(a, b);
}

TEST(ArraySort, EveryObjectStaysInTheArrayWhileCompareRuns)
{
    struct {
        int n;
        bool exact;
        int (*key)(int i, int n);
        bool with_data;
    } cases[] = {
        {64, false, [](int i, int n) { return i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1; }, false},
        {64, true, [](int i, int n) { return n - i; }, false},
        {300, false, [](int i, int) { return (i * 7919) % 300; }, false},
        {2100, true, [](int i, int n) { return i < n - 52 ? 2 * i : 2 * (i - (n - 52)) + 1; }, false},
        // The sort with data is the same sort: one case shows its data
        // reaching the comparison with the array whole.
        {64, false, [](int i, int n) { return i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "n = " << c.n << (c.exact ? ", no spare slots" : "")
                                        << (c.with_data ? ", with data" : ""));
        std::vector<Keyed> records(static_cast<size_t>(c.n));
        ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
        ASSERT_NE(array, nullptr);
        if (c.exact) {
            ASSERT_EQ(ZK_Array_Reserve(array, c.n), 0);
        }
        for (int i = 0; i < c.n; ++i) {
            records[static_cast<size_t>(i)] = Keyed{c.key(i, c.n), i};
            ASSERT_EQ(ZK_Array_Insert(array, array->count, &records[static_cast<size_t>(i)]), 0);
        }
        sorting = array;
        operands_missing = 0;
        duplicated_slots = 0;
        EXPECT_EQ(c.with_data ? ZK_Array_SortWithData(array, CompareFindingOperandsIn, array)
                              : ZK_Array_Sort(array, CompareFindingOperands),
                  0);
        EXPECT_EQ(operands_missing, 0) << "operands compare met outside the array";
        EXPECT_EQ(duplicated_slots, 0) << "comparisons that saw an object in two slots";
        for (int i = 1; i < c.n; ++i) {
            EXPECT_LE(static_cast<Keyed *>(array->items[i - 1])->key, static_cast<Keyed *>(array->items[i])->key);
        }
        ZK_Array_Destroy(array);
    }
}

// A comparison that gives no consistent order cannot lose or duplicate an
// object: the slots still hold each object once.
TEST(ArraySort, AnInconsistentCompareKeepsEveryObject)
{
    static std::vector<char> pool(3000);
    ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
    ASSERT_NE(array, nullptr);
    for (char &c : pool) {
        ASSERT_EQ(ZK_Array_Insert(array, array->count, &c), 0);
    }
    static unsigned random = 1;
    EXPECT_EQ(ZK_Array_Sort(array,
                            [](const void *, const void *) {
                                random = random * 1103515245u + 12345u;
                                return static_cast<int>((random >> 16) % 3) - 1;
                            }),
              0);
    std::vector<void *> seen(array->items, array->items + array->count);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), pool.size());
    EXPECT_EQ(seen.front(), static_cast<void *>(&pool.front()));
    EXPECT_EQ(seen.back(), static_cast<void *>(&pool.back()));
    ZK_Array_Destroy(array);
}

// Callbacks that call back into their own array.  While a callback runs, a
// change to its array is refused, whichever route the call takes, and the
// outer call ends as if the nested call had not been made; reading the
// array gives the slots and count as they stand.
namespace reentry {

const std::string kRefused = sjis::Failed("!InCallback(array)");

// The nested call a callback makes on its first run, and what it saw.
struct Nested {
    const char *name;
    int (*call)(ZK_Array *array);
    int refused_result; // what the refused call returns: -1, or 0 from Destroy, which has none
};

const Nested *nested;
ZK_Array *target;
bool nested_done;
int nested_result;
std::string nested_message;
int size_seen;
std::vector<std::string> slots_seen;
int find_seen; // where ZK_Array_Find saw the last slot's object

void RunNested()
{
    if (nested == nullptr || nested_done) {
        return;
    }
    nested_done = true;
    size_seen = ZK_Array_GetSize(target);
    for (int i = 0; i < size_seen; ++i) {
        slots_seen.push_back(Name(ZK_Array_Get(target, i)));
    }
    find_seen = ZK_Array_Find(target, slots_seen.empty() ? nullptr : ZK_Array_Get(target, size_seen - 1));
    ZK_SetError("before the nested call");
    nested_result = nested->call(target);
    nested_message = ZK_GetError();
}

int CompareRunningNested(const void *a, const void *b)
{
    RunNested();
    return (a > b) - (a < b);
}

int Init(void *object)
{
    calls.push_back("init " + Name(object));
    RunNested();
    return 0;
}

void Free(void *object)
{
    calls.push_back("free " + Name(object));
    RunNested();
}

const Nested kNested[] = {
    {"InsertAtEndByMacro", [](ZK_Array *a) { return ZK_Array_Insert(a, a->count, x); }, -1},
    {"InsertAtEndByFunction", [](ZK_Array *a) { return (ZK_Array_Insert)(a, a->count, x); }, -1},
    {"AppendByMacro", [](ZK_Array *a) { return ZK_Array_Append(a, x); }, -1},
    {"AppendByFunction", [](ZK_Array *a) { return (ZK_Array_Append)(a, x); }, -1},
    {"InsertAtFront", [](ZK_Array *a) { return ZK_Array_Insert(a, 0, x); }, -1},
    {"InsertBadIterator", [](ZK_Array *a) { return ZK_Array_Insert(a, -1, x); }, -1},
    {"EraseSibling", [](ZK_Array *a) { return ZK_Array_Erase(a, 1, 2); }, -1},
    {"ClearByMacro", [](ZK_Array *a) { return ZK_Array_Erase(a, 0, a->count); }, -1},
    {"ClearByFunction", [](ZK_Array *a) { return (ZK_Array_Erase)(a, 0, a->count); }, -1},
    {"EraseEmptyRange", [](ZK_Array *a) { return ZK_Array_Erase(a, 2, 2); }, -1},
    {"Reserve", [](ZK_Array *a) { return ZK_Array_Reserve(a, 100); }, -1},
    {"Set", [](ZK_Array *a) { return ZK_Array_Set(a, 0, x); }, -1},
    {"Steal", [](ZK_Array *a) { return ZK_Array_Steal(a, 0) == nullptr ? -1 : 0; }, -1},
    {"RemoveFast", [](ZK_Array *a) { return ZK_Array_RemoveFast(a, 0); }, -1},
    {"Sort", [](ZK_Array *a) { return ZK_Array_Sort(a, [](const void *, const void *) { return 0; }); }, -1},
    {"SortWithData",
     [](ZK_Array *a) {
         return ZK_Array_SortWithData(
             a, [](const void *, const void *, void *) { return 0; }, a);
     },
     -1},
    {"Destroy",
     [](ZK_Array *a) {
         ZK_Array_Destroy(a);
         return 0;
     },
     0},
};

// The outer call on an array holding p, q, r, s, and what it must do.
struct Outer {
    const char *name;
    bool init; // the array's callbacks
    bool free;
    int (*call)(ZK_Array *array); // Destroy returns 0 and clears target
    const char *after;
    std::vector<std::string> calls; // the callback calls, nested ones refused
    std::vector<std::string> seen;  // the slots the callback reads
};

const Outer kOuter[] = {
    {"InsertWithInitOnly",
     true,
     false,
     [](ZK_Array *a) { return ZK_Array_Insert(a, 1, x); },
     "pxqrs",
     {"init x"},
     {"p", "q", "r", "s"}},
    {"InsertWithBoth",
     true,
     true,
     [](ZK_Array *a) { return ZK_Array_Insert(a, 4, x); },
     "pqrsx",
     {"init x"},
     {"p", "q", "r", "s"}},
    {"EraseWithFreeOnly",
     false,
     true,
     [](ZK_Array *a) { return ZK_Array_Erase(a, 1, 3); },
     "ps",
     {"free q", "free r"},
     {"p", "q", "r", "s"}},
    {"ClearWithBoth",
     true,
     true,
     [](ZK_Array *a) { return ZK_Array_Erase(a, 0, 4); },
     "",
     {"free p", "free q", "free r", "free s"},
     {"p", "q", "r", "s"}},
    {"SetWithBoth",
     true,
     true,
     [](ZK_Array *a) { return ZK_Array_Set(a, 1, x); },
     "pxrs",
     {"init x", "free q"},
     {"p", "q", "r", "s"}},
    {"SetWithFreeOnly",
     false,
     true,
     [](ZK_Array *a) { return ZK_Array_Set(a, 1, x); },
     "pxrs",
     {"free q"},
     {"p", "x", "r", "s"}},
    {"RemoveFastWithFreeOnly",
     false,
     true,
     [](ZK_Array *a) { return ZK_Array_RemoveFast(a, 1); },
     "psr",
     {"free q"},
     {"p", "q", "r", "s"}},
    // The comparison is a callback too; the objects are in address order.
    {"SortWithNone",
     false,
     false,
     [](ZK_Array *a) { return ZK_Array_Sort(a, CompareRunningNested); },
     "pqrs",
     {},
     {"p", "q", "r", "s"}},
    {"SortWithDataWithNone",
     false,
     false,
     [](ZK_Array *a) {
         return ZK_Array_SortWithData(
             a, [](const void *l, const void *r, void *) { return CompareRunningNested(l, r); }, nullptr);
     },
     "pqrs",
     {},
     {"p", "q", "r", "s"}},
    {"DestroyWithFreeOnly",
     false,
     true,
     [](ZK_Array *a) {
         ZK_Array_Destroy(a);
         target = nullptr;
         return 0;
     },
     nullptr,
     {"free p", "free q", "free r", "free s"},
     {"p", "q", "r", "s"}},
};

void PrintTo(const Nested &n, std::ostream *os)
{
    *os << n.name;
}

void PrintTo(const Outer &o, std::ostream *os)
{
    *os << o.name;
}

class ArrayReentry : public testing::TestWithParam<std::tuple<Outer, Nested>> {
protected:
    void SetUp() override
    {
        calls.clear();
        nested = nullptr;
        nested_done = false;
        nested_result = 1;
        nested_message.clear();
        size_seen = -1;
        slots_seen.clear();
        find_seen = -2;
    }
    void TearDown() override
    {
        nested = nullptr;
        ZK_Array_Destroy(target);
        target = nullptr;
    }
};

TEST_P(ArrayReentry, ANestedChangeIsRefusedAndTheOuterCallEndsAsWithoutIt)
{
    const Outer &outer = std::get<0>(GetParam());
    const Nested &inner = std::get<1>(GetParam());
    const ZK_ArrayInitFunc init = outer.init ? Init : nullptr;
    const ZK_ArrayFreeFunc free = outer.free ? Free : nullptr;
    target = ZK_Array_Create(init, free);
    ASSERT_NE(target, nullptr);
    // Room to spare: an append into room with no init_func is the inline
    // path, which must refuse a nested append as the function does.
    ASSERT_EQ(ZK_Array_Reserve(target, 8), 0);
    for (void *object : {p, q, r, s}) {
        ASSERT_EQ(ZK_Array_Insert(target, target->count, object), 0);
    }
    calls.clear();

    nested = &inner;
    EXPECT_EQ(outer.call(target), 0);
    ASSERT_TRUE(nested_done) << "no callback ran";
    EXPECT_EQ(nested_result, inner.refused_result);
    EXPECT_EQ(nested_message, kRefused);
    EXPECT_EQ(size_seen, 4);
    EXPECT_EQ(slots_seen, outer.seen);
    EXPECT_EQ(find_seen, 3);
    EXPECT_EQ(calls, outer.calls) << "each object passes through each callback once";
    if (outer.after != nullptr) {
        EXPECT_EQ(ContentsOf(target), outer.after);
        EXPECT_EQ(target->init_func, init) << "the callbacks are back";
        EXPECT_EQ(target->free_func, free);
        // And the array takes changes again, by both routes.
        nested = nullptr;
        EXPECT_EQ(ZK_Array_Insert(target, 0, x), 0);
        EXPECT_EQ((ZK_Array_Erase)(target, 0, 1), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrayReentry, testing::Combine(testing::ValuesIn(kOuter), testing::ValuesIn(kNested)),
                         [](const testing::TestParamInfo<std::tuple<Outer, Nested>> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A callback may change any other array, and a refused nested change of its
// own array does not stop the callback's later work.
ZK_Array *other;

void FreeIntoOther(void *object)
{
    calls.push_back("free " + Name(object));
    EXPECT_EQ(ZK_Array_Insert(other, other->count, object), 0);
    EXPECT_EQ(ZK_Array_Insert(target, 0, object), -1);
}

TEST(ArrayReentryOther, ACallbackChangesAnotherArrayFreely)
{
    calls.clear();
    other = ZK_Array_Create(nullptr, nullptr);
    target = ZK_Array_Create(nullptr, FreeIntoOther);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(target, nullptr);
    for (void *object : {p, q, r, s, x}) {
        ASSERT_EQ(ZK_Array_Insert(target, target->count, object), 0);
    }
    ZK_Array_Destroy(target);
    target = nullptr;
    ASSERT_EQ(ZK_Array_GetSize(other), 5);
    EXPECT_EQ(other->capacity, 12) << "grew while the callback ran";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ZK_Array_Get(other, i), (std::vector<void *>{p, q, r, s, x}[static_cast<size_t>(i)]));
    }
    ZK_Array_Destroy(other);
}

// The guard is not the callback fields: a callback that writes null into
// both still has its nested changes refused, by the inline routes too, and
// what it wrote holds after the outer call.
void FreeClearingTheFields(void *object)
{
    calls.push_back("free " + Name(object));
    if (nested_done) {
        return;
    }
    nested_done = true;
    target->init_func = nullptr;
    target->free_func = nullptr;
    std::vector<std::string> messages;
    EXPECT_EQ(ZK_Array_Reserve(target, 100), -1);
    messages.push_back(ZK_GetError());
    EXPECT_EQ(ZK_Array_Insert(target, target->count, x), -1);
    messages.push_back(ZK_GetError());
    EXPECT_EQ(ZK_Array_Erase(target, 0, target->count), -1);
    messages.push_back(ZK_GetError());
    EXPECT_EQ(messages, std::vector<std::string>(3, kRefused));
    EXPECT_EQ(ZK_Array_GetSize(target), 4);
}

TEST(ArrayReentryOther, ACallbackThatClearsItsArraysCallbacksIsStillRefusedAndItsWriteHolds)
{
    calls.clear();
    nested_done = false;
    target = ZK_Array_Create(Init, FreeClearingTheFields);
    ASSERT_NE(target, nullptr);
    for (void *object : {p, q, r, s}) {
        ASSERT_EQ(ZK_Array_Insert(target, target->count, object), 0);
    }
    calls.clear();
    EXPECT_EQ(ZK_Array_Erase(target, 1, 3), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"free q", "free r"})) << "the erase runs the callback it began with";
    EXPECT_EQ(ContentsOf(target), "ps");
    EXPECT_EQ(target->init_func, nullptr) << "the callback's write holds";
    EXPECT_EQ(target->free_func, nullptr);
    calls.clear();
    EXPECT_EQ(ZK_Array_Insert(target, target->count, x), 0);
    ZK_Array_Destroy(target);
    target = nullptr;
    EXPECT_TRUE(calls.empty());
}

} // namespace reentry

// Setting a slot to the object it already holds runs no callback, whatever
// the array's callbacks: with free_func alone, running it would free an
// object that stays in the slot.
// With an init_func and no free_func, the new object goes through
// init_func and the old one leaves the array untouched, the caller's again;
// a refused object leaves the slot as it was.
TEST(ArraySetInitOnly, RunsInitFuncOnTheNewObjectAlone)
{
    calls.clear();
    refuse_next_init = false;
    ZK_Array *array = ZK_Array_Create(InitFunc, nullptr);
    ASSERT_NE(array, nullptr);
    for (void *object : {p, q, r}) {
        ASSERT_EQ(ZK_Array_Insert(array, array->count, object), 0);
    }
    calls.clear();
    EXPECT_EQ(ZK_Array_Set(array, 1, x), 0);
    EXPECT_EQ(ContentsOf(array), "pxr");
    EXPECT_EQ(calls, std::vector<std::string>{"init x"});
    refuse_next_init = true;
    EXPECT_EQ(ZK_Array_Set(array, 0, s), -1);
    EXPECT_EQ(ZK_GetError(), kSetInitFailed);
    EXPECT_EQ(ContentsOf(array), "pxr");
    EXPECT_EQ(calls, (std::vector<std::string>{"init x", "init s"}));
    ZK_Array_Destroy(array);
}

TEST(ArraySetSameObject, RunsNoCallbackWhicheverCallbacksTheArrayHas)
{
    const struct {
        ZK_ArrayInitFunc init;
        ZK_ArrayFreeFunc free;
    } arrays[] = {{InitFunc, nullptr}, {nullptr, FreeFunc}, {InitFunc, FreeFunc}};
    for (const auto &a : arrays) {
        SCOPED_TRACE(testing::Message() << "init_func " << (a.init != nullptr) << ", free_func "
                                        << (a.free != nullptr));
        calls.clear();
        refuse_next_init = false;
        ZK_Array *array = ZK_Array_Create(a.init, a.free);
        ASSERT_NE(array, nullptr);
        for (void *object : {p, q, r}) {
            ASSERT_EQ(ZK_Array_Insert(array, array->count, object), 0);
        }
        calls.clear();
        ZK_SetError("before");
        EXPECT_EQ(ZK_Array_Set(array, 1, q), 0);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(ContentsOf(array), "pqr");
        EXPECT_STREQ(ZK_GetError(), "before");
        array->free_func = nullptr;
        ZK_Array_Destroy(array);
    }
}
