// zelkit.hpp: the owners give their records back, move without copying,
// and every operation is the C routine's, with its results and messages;
// range-for yields what the C records hold; the sort is stable with a
// std::stable_sort predicate.
#include "zelkit.hpp"

#include "alloc_hook.h"
#include "messages.h"
#include "rect_print.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Checks the C++ owners for arrays, strings, dirty lists and dirty grids against the C routines
// they wrap, first by type traits at compile time and then by running them. Tests compare owner
// state with raw records from get(), and read zk::last_error() right after a refused call, before
// another failure can replace the message. Callbacks cannot carry state of their own, so they
// report through file-level variables, which a test resets before it relies on them. Where
// ownership matters, an alloc_hook::Scope opened before the first allocation counts what is still
// live.
static_assert(!std::is_copy_constructible_v<zk::Array<int>> && !std::is_copy_assignable_v<zk::Array<int>>);
static_assert(std::is_nothrow_move_constructible_v<zk::Array<int>> && std::is_nothrow_move_assignable_v<zk::String>);
// Two owners of one record would each destroy it, so copying has to be rejected at compile time,
// not just avoided by callers.
static_assert(!std::is_copy_constructible_v<zk::String> && !std::is_copy_constructible_v<zk::DirtyRect>);
static_assert(!std::is_copy_constructible_v<zk::DirtyGrid> && std::is_nothrow_move_assignable_v<zk::DirtyGrid>);
// Algorithms pick their method from this category: with it std::distance subtracts instead of
// stepping, and std::sort accepts the iterators at all.
static_assert(
    std::is_same_v<std::iterator_traits<zk::Array<int>::iterator>::iterator_category, std::random_access_iterator_tag>);
static_assert(
    std::is_same_v<std::iterator_traits<zk::DirtyRect::iterator>::iterator_category, std::random_access_iterator_tag>);

struct Sprite {
    int key;
    int id;
};

// Ids in the order the free callback saw them. It outlives each test and still collects when an
// array is destroyed at the end of one, so a test that reads it clears it first.
std::vector<int> freed;

// Has the void * signature the C record stores. It notes the id and releases nothing, because the
// sprites passed to it are locals of the tests; that is also why a "freed" sprite can be put back
// into an array.
void FreeSprite(void *object)
{
    freed.push_back(static_cast<Sprite *>(object)->id);
}

// Reads the array through range-for, so a comparison of ids checks slot order and the iterators
// together.
std::vector<int> Ids(const zk::Array<Sprite> &array)
{
    std::vector<int> ids;
    for (Sprite *sprite : array) {
        ids.push_back(sprite->id);
    }
    return ids;
}

} // namespace

TEST(CxxArray, HoldsTypedPointersInSlotOrderAndFreesThemOnDestruction)
{
    Sprite sprites[5] = {{0, 10}, {0, 11}, {0, 12}, {0, 13}, {0, 14}};
    freed.clear();
    {
        // The inner block ends the array's life before the last check, while the sprites declared
        // outside it are still there for FreeSprite to read.
        zk::Array<Sprite> array(nullptr, FreeSprite);
        ASSERT_TRUE(array);
        EXPECT_TRUE(array.empty());
        for (Sprite &sprite : sprites) {
            ASSERT_TRUE(array.push_back(&sprite));
        }
        EXPECT_EQ(array.size(), 5);
        EXPECT_EQ(array.get()->capacity, 12) << "the C growth";
        EXPECT_EQ(array[2], &sprites[2]);
        EXPECT_EQ(array.at(4), &sprites[4]);
        EXPECT_EQ(Ids(array), (std::vector<int>{10, 11, 12, 13, 14}));
        EXPECT_EQ(array.find(&sprites[3]), 3);
        EXPECT_EQ(array.find(nullptr), -1);

        EXPECT_TRUE(array.erase(1));
        // The range is half-open and counts slots as they are now: after 11 has gone the array is
        // 10, 12, 13, 14, so slots 1 and 2 leave and 14 stays.
        EXPECT_TRUE(array.erase(1, 3)); // 12 and 13 in turn
        EXPECT_EQ(freed, (std::vector<int>{11, 12, 13}));
        EXPECT_EQ(Ids(array), (std::vector<int>{10, 14}));
        EXPECT_TRUE(array.erase(7)) << "clamped, as ZK_Array_Erase clamps";
        EXPECT_TRUE(array.insert(1, &sprites[1]));
        EXPECT_EQ(Ids(array), (std::vector<int>{10, 11, 14}));
        // Emptied here so that the check after the block sees only what destruction frees.
        freed.clear();
    }
    EXPECT_EQ(freed, (std::vector<int>{10, 11, 14})) << "the destructor is ZK_Array_Destroy";
}

TEST(CxxArray, FailuresReturnFalseOrNullWithTheLibrarysMessage)
{
    Sprite sprite = {0, 1};
    zk::Array<Sprite> array;
    ASSERT_TRUE(array.push_back(&sprite));
    EXPECT_EQ(array.at(1), nullptr);
    EXPECT_EQ(zk::last_error(), msg::Text("ZK_Array_Get: 配列要素を取得できません。"));
    EXPECT_FALSE(array.insert(3, &sprite));
    EXPECT_EQ(zk::last_error(), msg::Text("ZK_Array_Insert: 与えられたイテレータがおかしいです。"));

    // A nonzero result from the init callback refuses the object, and the slot count must stay at
    // 0. The lambda captures nothing, which is what lets it become a plain C function pointer.
    zk::Array<Sprite> refusing([](void *) { return 1; }, nullptr);
    EXPECT_FALSE(refusing.push_back(&sprite));
    EXPECT_EQ(zk::last_error(), msg::Text("ZK_Array_Insert: オブジェクトの初期化に失敗しました。"));
    EXPECT_EQ(refusing.size(), 0);
}

// A moved-from or released owner is empty: it destroys nothing, and its
// operations fail as the C routines do with a null array.
TEST(CxxArray, MovesAndReleasesTheRecordAndAnEmptyOwnerRefuses)
{
    // Opened before the first array, so the record and items made below are all counted.
    alloc_hook::Scope hook;
    Sprite sprite = {0, 1};
    zk::Array<Sprite> first;
    ASSERT_TRUE(first.push_back(&sprite));
    // The raw address is kept to tell a handover from a copy: after every move, release and adopt
    // below, the owner must hold this same record.
    ZK_Array *const record = first.get();

    zk::Array<Sprite> second = std::move(first);
    EXPECT_EQ(second.get(), record);
    EXPECT_FALSE(first); // NOLINT(bugprone-use-after-move): the empty state is the point
    EXPECT_EQ(first.size(), 0);
    EXPECT_EQ(first.begin(), first.end());
    EXPECT_FALSE(first.push_back(&sprite));
    EXPECT_EQ(zk::last_error(), sjis::Failed("array != NULL"));
    EXPECT_FALSE(first.sort([](const Sprite &, const Sprite &) { return false; }));
    EXPECT_EQ(zk::last_error(), sjis::Failed("array != NULL"));

    zk::Array<Sprite> third;
    // Assignment has two duties, dropping the target's record and taking the source's. If the
    // record that third was built with were left behind, the live count below would be 3, not 2.
    third = std::move(second); // third's own record is destroyed first
    EXPECT_EQ(third.get(), record);
    EXPECT_EQ(alloc_hook::Live(), 2) << "one record and its items";

    ZK_Array *const released = third.release();
    EXPECT_EQ(released, record);
    EXPECT_FALSE(third);
    zk::Array<Sprite> adopted = zk::Array<Sprite>::adopt(released);
    EXPECT_EQ(adopted.get(), record);
    EXPECT_EQ(adopted[0], &sprite);
    // Assigning a fresh array destroys the adopted record and its items, which leaves one live
    // allocation. It also shows that adopt took over ownership and not just the address.
    adopted = zk::Array<Sprite>();
    EXPECT_EQ(alloc_hook::Live(), 1) << "only the new empty record";
}

// The sort is ZK_Array_Sort through a one-call comparison: it must order as
// std::stable_sort does, equal keys keeping their order, for every size the
// C sort treats differently (runs, merges through the stack or the spare
// slots).
TEST(CxxArray, SortIsStableAndMatchesStdStableSort)
{
    // A fixed seed gives the same keys on every run, so a failing size can be reproduced.
    std::mt19937 random(7);
    for (int n : {0, 1, 2, 31, 33, 100, 1500, 5000}) {
        SCOPED_TRACE(n);
        // Sized once and never grown, since the array keeps pointers to these elements and a
        // reallocation would leave them dangling.
        std::vector<Sprite> sprites(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // With only 17 possible keys, any size above 17 must contain ties. The id is the
            // starting position, so two equal keys that changed places show up in the id list.
            sprites[static_cast<size_t>(i)] = {static_cast<int>(random() % 17), i};
        }
        zk::Array<Sprite> array;
        for (Sprite &sprite : sprites) {
            ASSERT_TRUE(array.push_back(&sprite));
        }
        const auto by_key = [](const Sprite &a, const Sprite &b) { return a.key < b.key; };
        ASSERT_TRUE(array.sort(by_key));
        // Sorting the array moves pointers between slots and leaves the sprites where they are, so
        // this copy still has the unsorted order that std::stable_sort needs as its input.
        std::vector<Sprite> expected = sprites;
        std::stable_sort(expected.begin(), expected.end(), by_key);
        std::vector<int> expected_ids;
        for (const Sprite &sprite : expected) {
            expected_ids.push_back(sprite.id);
        }
        EXPECT_EQ(Ids(array), expected_ids);
    }
}

// The iterator walks the slots: every random-access operation, and the
// standard algorithms that read, give what the slots hold.
TEST(CxxArray, IteratorsAreRandomAccessOverTheSlots)
{
    Sprite sprites[6] = {{4, 0}, {9, 1}, {2, 2}, {9, 3}, {0, 4}, {5, 5}};
    zk::Array<Sprite> array;
    for (Sprite &sprite : sprites) {
        ASSERT_TRUE(array.push_back(&sprite));
    }
    const zk::Array<Sprite>::iterator first = array.begin();
    const zk::Array<Sprite>::iterator last = array.end();
    EXPECT_EQ(last - first, 6);
    EXPECT_EQ(std::distance(first, last), 6);
    EXPECT_EQ(first[3], &sprites[3]);
    EXPECT_EQ(*(first + 2), &sprites[2]);
    EXPECT_EQ(*(2 + first), &sprites[2]);
    EXPECT_EQ(*(last - 1), &sprites[5]);
    zk::Array<Sprite>::iterator it;
    it = first;
    it += 4;
    // Post-decrement yields slot 4 and then stands on 3; the two steps below go to 2 and 1, hence
    // first + 1.
    EXPECT_EQ(*it--, &sprites[4]);
    EXPECT_EQ(*it, &sprites[3]);
    --it;
    it -= 1;
    EXPECT_EQ(it, first + 1);
    EXPECT_TRUE(first < it && it > first && first <= first && it >= it && !(it < first));

    // Iterators yield the stored pointers, so standard algorithms need a comparison of pointers,
    // whereas the array's own sort takes one of references.
    const auto by_key = [](const Sprite *a, const Sprite *b) { return a->key < b->key; };
    // Key 9 is in slots 1 and 3. std::max_element returns the earlier of equal elements, so slot 1
    // is the only right answer.
    EXPECT_EQ(*std::max_element(first, last, by_key), &sprites[1]) << "the first of the greatest";
    std::vector<Sprite *> copy(first, last);
    std::sort(copy.begin(), copy.end(), by_key);
    EXPECT_EQ(copy.front(), &sprites[4]);
    // Only the key is checked: std::sort is not stable, so either of the two sprites with key 9
    // may end up last.
    EXPECT_EQ(copy.back()->key, 9);
    EXPECT_EQ(Ids(array), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "the array itself is untouched";
    EXPECT_EQ(std::find(first, last, &sprites[5]) - first, 5);
}

// Set, steal, remove_fast and reserve are the C routines, with their
// callbacks and their refusals.
TEST(CxxArray, SetStealRemoveFastAndReserveAreTheCRoutines)
{
    // Declared before the array, so they outlive it: its destructor still passes the remaining
    // sprite to FreeSprite when the test ends.
    Sprite sprites[4] = {{0, 10}, {0, 11}, {0, 12}, {0, 13}};
    freed.clear();
    zk::Array<Sprite> array(nullptr, FreeSprite);
    ASSERT_TRUE(array.reserve(40));
    EXPECT_EQ(array.get()->capacity, 40);
    EXPECT_FALSE(array.reserve(0));
    EXPECT_EQ(zk::last_error(), sjis::Failed("array != NULL && capacity > 0"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(array.push_back(&sprites[i]));
    }
    // Replacing a slot frees its old object, here 11, and leaves the neighbours in place.
    EXPECT_TRUE(array.set(1, &sprites[3]));
    EXPECT_EQ(freed, (std::vector<int>{11}));
    EXPECT_EQ(Ids(array), (std::vector<int>{10, 13, 12}));
    // An index equal to the count is refused, so set cannot be used to append. The refused sprite
    // is not freed either, as the later check of freed finds 11 only once.
    EXPECT_FALSE(array.set(3, &sprites[1]));
    EXPECT_EQ(zk::last_error(), sjis::Failed("index >= 0 && index < array->count"));

    // Ownership goes to the caller without the free callback running: 10 never appears in freed.
    // The remaining slots close up in order.
    EXPECT_EQ(array.steal(0), &sprites[0]);
    EXPECT_EQ(Ids(array), (std::vector<int>{13, 12}));
    EXPECT_EQ(array.steal(2), nullptr);
    EXPECT_EQ(zk::last_error(), sjis::Failed("index >= 0 && index < array->count"));

    EXPECT_TRUE(array.remove_fast(0));
    EXPECT_EQ(freed, (std::vector<int>{11, 13}));
    EXPECT_EQ(Ids(array), (std::vector<int>{12}));
    EXPECT_FALSE(array.remove_fast(-1));
    freed.clear();
}

// An owning array deletes what leaves it, with the deleter it was made
// with, and hands back what is stolen; no void * function is written.
int live_tracked = 0;

// Counts its live instances. Copying is deleted, so the count moves only with a new and its
// matching delete, and a missed or repeated delete shows as a wrong total.
struct Tracked {
    explicit Tracked(int v) : value(v) { ++live_tracked; }
    ~Tracked() { --live_tracked; }
    Tracked(const Tracked &) = delete;
    Tracked &operator=(const Tracked &) = delete;
    int value;
};

int deleted_by_deleter = 0;

// Counts its calls to prove that the chosen deleter ran and not a plain delete. It takes a pointer
// to const because the array under test holds const objects, which may still be deleted.
struct CountingDeleter {
    void operator()(const Tracked *tracked) const
    {
        ++deleted_by_deleter;
        delete tracked;
    }
};

// Follows the values 0 to 3: erase deletes 0, set replaces 1 with 7, and remove_fast deletes 2,
// which leaves 7 and 3. Four made plus one, less three, gives the 2 expected. Stealing 7 changes
// nothing until the caller deletes it, and the array's destructor then takes 3.
TEST(CxxArray, OwningArraysDeleteWhatLeavesThem)
{
    live_tracked = 0;
    {
        zk::Array<Tracked> owned = zk::Array<Tracked>::owning();
        ASSERT_TRUE(owned);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(owned.push_back(new Tracked(i)));
        }
        EXPECT_EQ(live_tracked, 4);
        EXPECT_TRUE(owned.erase(0));
        EXPECT_TRUE(owned.set(0, new Tracked(7)));
        EXPECT_TRUE(owned.remove_fast(1));
        EXPECT_EQ(live_tracked, 2) << "erase, set and remove_fast deleted one each";
        Tracked *kept = owned.steal(0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->value, 7);
        EXPECT_EQ(live_tracked, 2) << "a stolen object is not deleted";
        delete kept;
    }
    EXPECT_EQ(live_tracked, 0) << "the destructor deleted the rest";

    deleted_by_deleter = 0;
    {
        zk::Array<const Tracked> constant = zk::Array<const Tracked>::owning<CountingDeleter>();
        const Tracked *object = new Tracked(1);
        ASSERT_TRUE(constant.push_back(object));
        // Inserting in front gives the values 2, 1, so object moves to slot 1. The sort brings it
        // back to slot 0 without calling the deleter, as the final count of 2 shows.
        ASSERT_TRUE(constant.insert(0, new Tracked(2)));
        EXPECT_EQ(constant.find(object), 1);
        EXPECT_EQ(constant[1], object);
        for (const Tracked *each : constant) {
            EXPECT_GT(each->value, 0);
        }
        EXPECT_TRUE(constant.sort([](const Tracked &a, const Tracked &b) { return a.value < b.value; }));
        EXPECT_EQ(constant.at(0), object);
    }
    EXPECT_EQ(deleted_by_deleter, 2);
    EXPECT_EQ(live_tracked, 0);

    alloc_hook::Scope hook;
    {
        // Here the deleter is the C function itself, given as a template argument. One string goes
        // through erase and the other through the array's destructor; any string, buffer or array
        // record left over would keep the live count above 0.
        zk::Array<ZK_String> strings = zk::Array<ZK_String>::owning<ZK_String_Destroy>();
        ASSERT_TRUE(strings.push_back(ZK_String_Create("one")));
        ASSERT_TRUE(strings.push_back(ZK_String_Create("two")));
        EXPECT_TRUE(strings.erase(0));
    }
    EXPECT_EQ(alloc_hook::Live(), 0) << "ZK_String_Destroy ran on each";
}

// Appending to an array from inside one of its own callbacks is refused,
// and the outer call ends as if it had not been tried: nothing is dropped
// from an erase, no object lands in two slots during a sort.
zk::Array<Sprite> *appending_to;
// Id 99 is used by no other sprite, so an append that got through would stand out in the id list.
Sprite appended = {0, 99};
bool append_refused;

TEST(CxxArray, PushBackInsideTheArraysOwnCallbacksIsRefused)
{
    Sprite sprites[3] = {{2, 0}, {1, 1}, {0, 2}};
    // A C callback cannot capture, so it reaches the array through appending_to and hands the
    // outcome back in append_refused.
    zk::Array<Sprite> array(nullptr, [](void *) { append_refused = !appending_to->push_back(&appended); });
    appending_to = &array;
    ASSERT_TRUE(array.reserve(8)) << "room to spare: the inline append path";
    for (Sprite &sprite : sprites) {
        ASSERT_TRUE(array.push_back(&sprite));
    }
    // Cleared before each phase, so a true value afterwards proves both that the callback ran
    // during that call and that its append was turned down.
    append_refused = false;
    EXPECT_TRUE(array.erase(0));
    EXPECT_TRUE(append_refused);
    // The message comes from the inner append. The outer erase succeeds and must leave it
    // readable.
    EXPECT_EQ(zk::last_error(), sjis::Failed("!InCallback(array)"));
    EXPECT_EQ(Ids(array), (std::vector<int>{1, 2}));

    append_refused = false;
    EXPECT_TRUE(array.sort([](const Sprite &a, const Sprite &b) {
        append_refused = !appending_to->push_back(&appended);
        return a.key < b.key;
    }));
    EXPECT_TRUE(append_refused);
    EXPECT_EQ(Ids(array), (std::vector<int>{2, 1}));
    // Without this the destructor would run the callback for the sprites still held, and the
    // callback would append to an array that is being destroyed.
    array.get()->free_func = nullptr;
}

// Receives the object pointers themselves, not addresses of slots as a qsort comparison would.
// Subtraction is enough for the ids 0 to 5 used here; ids far apart could overflow int.
int CompareIds(const void *a, const void *b)
{
    return static_cast<const Sprite *>(a)->id - static_cast<const Sprite *>(b)->id;
}

// Strictly greater, so two equal ids compare false both ways, as an ordering predicate requires.
bool ByIdDescending(const Sprite &a, const Sprite &b)
{
    return a.id > b.id;
}

// A predicate may sort another array: each sort puts the one before back,
// so the outer sort goes on with its own predicate.
TEST(CxxArray, SortTakesPlainFunctionsAndNestedSorts)
{
    Sprite sprites[6] = {{3, 0}, {1, 1}, {2, 2}, {1, 3}, {3, 4}, {0, 5}};
    zk::Array<Sprite> array;
    for (Sprite &sprite : sprites) {
        ASSERT_TRUE(array.push_back(&sprite));
    }
    ASSERT_TRUE(array.sort(ByIdDescending));
    EXPECT_EQ(Ids(array), (std::vector<int>{5, 4, 3, 2, 1, 0}));
    // A predicate with state of its own, called as a non-const object.
    ASSERT_TRUE(array.sort([calls = 0](const Sprite &a, const Sprite &b) mutable {
        ++calls;
        return a.id < b.id;
    }));
    EXPECT_EQ(Ids(array), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    Sprite inner_sprites[3] = {{2, 0}, {1, 1}, {0, 2}};
    zk::Array<Sprite> inner;
    for (Sprite &sprite : inner_sprites) {
        ASSERT_TRUE(inner.push_back(&sprite));
    }
    int nested = 0;
    ASSERT_TRUE(array.sort([&](const Sprite &a, const Sprite &b) {
        // Runs a whole sort of another array inside each outer comparison. If the inner predicate
        // stayed installed afterwards, the outer sort would continue with the wrong one. How many
        // comparisons a sort makes is not fixed, so the test asks only that nested is above 0.
        nested += inner.sort([](const Sprite &x, const Sprite &y) { return x.key < y.key; }) ? 1 : 0;
        return a.key < b.key;
    }));
    EXPECT_GT(nested, 0);
    EXPECT_EQ(Ids(array), (std::vector<int>{5, 1, 3, 2, 0, 4})) << "keys 0 1 1 2 3 3, ties in the order before";
    EXPECT_EQ(Ids(inner), (std::vector<int>{2, 1, 0}));

    // A C comparison of the object pointers is ZK_Array_Sort itself.
    ASSERT_TRUE(array.sort(CompareIds));
    EXPECT_EQ(Ids(array), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// Moving an owner into itself keeps its record; erasing slot INT_MAX
// erases nothing, as ZK_Array_Erase clamps.
TEST(CxxArray, SelfMoveKeepsTheRecordAndErasingIntMaxErasesNothing)
{
    Sprite sprite = {0, 1};
    zk::Array<Sprite> array;
    ASSERT_TRUE(array.push_back(&sprite));
    ZK_Array *const record = array.get();
    zk::Array<Sprite> &alias = array;
    // Moves through a reference because compilers may warn about a variable moved directly into
    // itself. An assignment that destroyed its own record before taking the source's would lose
    // the sprite here.
    array = std::move(alias);
    EXPECT_EQ(array.get(), record);
    EXPECT_EQ(array.size(), 1);
    // Erasing one slot means the range from index to index + 1, and that sum does not fit an int
    // for INT_MAX.
    EXPECT_TRUE(array.erase(INT_MAX));
    EXPECT_EQ(array.size(), 1);
}

TEST(CxxString, HoldsTheBytesOfAViewAndAppends)
{
    // The length must be spelled out: 3 + 1 + 4 bytes. Built from the literal alone, the view
    // would stop at the 0 byte and hold just "hud".
    const std::string_view bytes("hud\0text", 8);
    zk::String text(bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.view(), bytes);
    EXPECT_EQ(text.size(), 8);
    EXPECT_TRUE(text.append(": "));
    EXPECT_TRUE(text.append_format("%d/%d", 3, 4));
    EXPECT_EQ(text.view(), std::string_view("hud\0text: 3/4", 13));
    // The source view points into the buffer being extended, so the append must still read the
    // right bytes if that buffer has to grow. The size goes from 13 to 16.
    EXPECT_TRUE(text.append(text.view().substr(0, 3))) << "its own bytes";
    EXPECT_EQ(text, std::string_view("hud\0text: 3/4hud", 16));
    // Equality covers the full length. A comparison as terminated text would stop at the 0 byte
    // and call these two equal.
    EXPECT_NE(text, "hud");

    zk::String same(text.view());
    EXPECT_TRUE(same == text);
    EXPECT_TRUE(same.append("!"));
    EXPECT_TRUE(same != text);
    EXPECT_EQ(std::string(same.c_str()), std::string("hud")) << "terminated text stops at the 0 byte";
}

TEST(CxxString, EmptyStringsAndEmptyOwners)
{
    zk::String empty;
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.view(), "");
    EXPECT_STREQ(empty.c_str(), "") << "not the C routine's null";
    // A string made with no bytes and one made from an empty literal are the same value.
    EXPECT_EQ(empty, zk::String(""));

    zk::String moved = std::move(empty);
    EXPECT_FALSE(empty); // NOLINT(bugprone-use-after-move): the empty state is the point
    // An owner without a record still answers reads with empty text, while the appends below are
    // refused with a message.
    EXPECT_EQ(empty.view(), "");
    EXPECT_FALSE(empty.append("x"));
    EXPECT_EQ(zk::last_error(), sjis::Failed("self != NULL"));
    EXPECT_FALSE(empty.append_format("%d", 1));
    EXPECT_EQ(zk::last_error(), sjis::Failed("self != NULL"));

    ZK_String *c_string = ZK_String_Create("abc");
    zk::String adopted = zk::String::adopt(c_string);
    EXPECT_EQ(adopted.get(), c_string);
    EXPECT_EQ(adopted, "abc");
    // Release comes first, so the string is destroyed once, by this call. Passing get() instead
    // would leave adopted to destroy it a second time.
    ZK_String_Destroy(adopted.release());
    EXPECT_FALSE(adopted);
}

// format is ZK_String_CreateFormatV; assign replaces the bytes in place
// while they fit, else in a new buffer, and on failure leaves the string as
// it was; clear empties it and keeps the buffer.
TEST(CxxString, FormatAssignAndClear)
{
    zk::String text = zk::String::format("%s %d", "score", 12);
    ASSERT_TRUE(text);
    EXPECT_EQ(text, "score 12");
    EXPECT_TRUE(zk::String::format("%s", "").empty());
    int counted = 0;
    // %n writes the number of characters produced so far into its int argument, which is 4 after
    // "four".
    zk::String counting = zk::String::format("four%n", &counted);
    EXPECT_EQ(counting, "four");
    EXPECT_EQ(counted, 4) << "%n is honoured, as vsnprintf honours it";

    // The record and its buffer are remembered separately: a short assign must keep both, while
    // one that outgrows the buffer may replace only the buffer.
    ZK_String *const record = text.get();
    char *const buffer = record->data;
    EXPECT_TRUE(text.assign("hi"));
    EXPECT_EQ(text, "hi");
    EXPECT_EQ(record->data, buffer) << "in place";
    EXPECT_TRUE(text.assign(""));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(text.assign("a text longer than the buffer it had"));
    EXPECT_EQ(text, "a text longer than the buffer it had");
    EXPECT_EQ(text.get(), record) << "the record stays; its buffer is new";
    // Source and destination overlap: the six bytes from offset 7 lie in the buffer being
    // overwritten, so they have to survive the copy to its front.
    EXPECT_TRUE(text.assign(text.view().substr(7, 6))) << "its own bytes";
    EXPECT_EQ(text, "longer");

    zk::String small("ab");
    {
        // The string is built before this scope, so its own allocation succeeds and only the
        // larger buffer that assign needs is refused. The scope ends before the message and
        // contents are checked.
        alloc_hook::Scope hook(1, true);
        EXPECT_FALSE(small.assign("far more than the two bytes it holds"));
    }
    EXPECT_EQ(zk::last_error(), msg::Text("メモリ確保に失敗しました。orz"));
    EXPECT_EQ(small, "ab") << "a failed assign changes nothing";

    const int capacity = text.get()->capacity;
    text.clear();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.get()->capacity, capacity);
    EXPECT_TRUE(text.append("again"));
    EXPECT_EQ(text, "again");

    zk::String none = std::move(small);
    EXPECT_FALSE(small); // NOLINT(bugprone-use-after-move): the empty state is the point
    small.clear();
    EXPECT_FALSE(small.assign("x"));
    EXPECT_EQ(zk::last_error(), sjis::Failed("self != NULL"));
}

// With room for two, the third rectangle overlaps the first, and their union runs from 0 to 5 + 10
// = 15 on each axis. The far rectangle thereby becomes slot 0 and the union slot 1, as the x of 50
// and the w of 15 confirm.
TEST(CxxDirtyRect, FoldsAndYieldsTheHeldRectanglesInSlotOrder)
{
    zk::DirtyRect dirty(2);
    ASSERT_TRUE(dirty);
    EXPECT_TRUE(dirty.add({0, 0, 10, 10}));
    EXPECT_TRUE(dirty.add({50, 50, 10, 10}));
    EXPECT_TRUE(dirty.add({5, 5, 10, 10})); // merges with the first, which moves to the end
    EXPECT_EQ(dirty.size(), 2);
    std::vector<const ZK_Rect *> held;
    for (const ZK_Rect &rect : dirty) {
        // Binding by reference and keeping the address lets the checks below tell the list's own
        // slots from copies.
        held.push_back(&rect);
    }
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], ZK_DirtyRect_GetRect(dirty.get(), 0)) << "the list's own slots, not copies";
    EXPECT_EQ(held[1], ZK_DirtyRect_GetRect(dirty.get(), 1));
    EXPECT_EQ(held[0]->x, 50);
    EXPECT_EQ(held[1]->w, 15);
    dirty.clear();
    EXPECT_TRUE(dirty.empty());
    EXPECT_EQ(dirty.begin(), dirty.end());
}

TEST(CxxDirtyRect, ARefusedMaximumMakesAnEmptyOwnerWithTheMessage)
{
    // The two values just outside the accepted range of 1 to 32.
    for (int max : {0, 33}) {
        zk::DirtyRect dirty(max);
        EXPECT_FALSE(dirty);
        EXPECT_EQ(zk::last_error(), sjis::Failed("max_count > 0 && max_count <= 32"));
        EXPECT_EQ(dirty.size(), 0);
        EXPECT_EQ(dirty.begin(), dirty.end());
        EXPECT_FALSE(dirty.add({0, 0, 1, 1}));
        // The message has changed from the constructor's: each call on the empty owner reports its
        // own refusal.
        EXPECT_EQ(zk::last_error(), sjis::Failed("self != NULL"));
        dirty.clear(); // ignored, as ZK_DirtyRect_Clear ignores null
    }
}

// Every method is its C routine on the owned grid: the rectangles yielded
// are the grid's own, and the answers and shape are the C API's.
TEST(CxxDirtyGrid, MarksAndYieldsTheGridsRectanglesInRowOrder)
{
    // Sizes round up to whole cells: 100 / 16 gives 7 columns and 50 / 16 gives 4 rows, so the
    // last column and row reach past the edge.
    zk::DirtyGrid grid(100, 50, 16);
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid.empty());
    EXPECT_TRUE(grid.add({0, 0, 20, 10}));
    const ZK_Rect more[] = {{60, 30, 5, 5}, {200, 200, 5, 5}};
    EXPECT_TRUE(grid.add(more, 2));
    // The first rectangle touches columns 0 and 1 of row 0, which is 2 cells. The one at 60, 30
    // straddles columns 3 and 4 and rows 1 and 2, which is 4 more. The one at 200, 200 lies
    // outside and marks nothing.
    EXPECT_EQ(grid.cell_count(), 6);
    EXPECT_EQ(grid.size(), 2);
    EXPECT_EQ(grid.rects(), ZK_DirtyGrid_GetRects(grid.get()));
    std::vector<ZK_Rect> yielded;
    for (const ZK_Rect &rect : grid) {
        EXPECT_EQ(&rect, grid.rects() + yielded.size()) << "the grid's own rectangles, not copies";
        yielded.push_back(rect);
    }
    EXPECT_EQ(yielded, (std::vector<ZK_Rect>{{0, 0, 32, 16}, {48, 16, 32, 32}}));
    // Pixels 0 to 39 span columns 0 to 2, and column 2 is unmarked, so the answer is SOME.
    EXPECT_EQ(grid.test({0, 0, 40, 10}), ZK_DIRTYGRID_SOME);
    EXPECT_EQ(grid.test({0, 0, 1, 1}), ZK_DIRTYGRID_ALL);
    // Arguments are column, then row: column 3 is marked in rows 1 and 2, but not in row 3.
    EXPECT_EQ(grid.test_cell(3, 2), 1);
    EXPECT_EQ(grid.test_cell(3, 3), 0);
    EXPECT_EQ(grid.width(), 100);
    EXPECT_EQ(grid.height(), 50);
    EXPECT_EQ(grid.cell_size(), 16);
    EXPECT_EQ(grid.columns(), 7);
    EXPECT_EQ(grid.rows(), 4);
    EXPECT_EQ(zk::DirtyGrid::memory_size(100, 50, 16), ZK_DirtyGrid_GetMemorySize(100, 50, 16));
    EXPECT_TRUE(grid.add_all());
    EXPECT_EQ(grid.cell_count(), 28);
    // All 7 * 4 = 28 cells are marked, yet the rectangle is cut to the grid's 100 by 50 and not
    // the 112 by 64 that the cells cover.
    EXPECT_EQ(std::vector<ZK_Rect>(grid.begin(), grid.end()), (std::vector<ZK_Rect>{{0, 0, 100, 50}}));
    grid.clear();
    EXPECT_TRUE(grid.empty());
    EXPECT_EQ(grid.begin(), grid.end());

    ZK_DirtyGrid *raw = grid.release();
    zk::DirtyGrid adopted = zk::DirtyGrid::adopt(raw);
    EXPECT_EQ(adopted.get(), raw);
    EXPECT_FALSE(grid);
}

TEST(CxxDirtyGrid, ARefusedSizeMakesAnEmptyOwnerWithTheMessage)
{
    // 12 lies within 8 to 256 but is not a power of two: 12 & 11 is 8, not 0.
    zk::DirtyGrid grid(100, 50, 12);
    EXPECT_FALSE(grid);
    EXPECT_EQ(zk::last_error(),
              sjis::Failed("cell_size >= 8 && cell_size <= 256 && (cell_size & (cell_size - 1)) == 0"));
    EXPECT_EQ(zk::DirtyGrid::memory_size(0, 50, 16), 0U);
    EXPECT_EQ(zk::last_error(), sjis::Failed("width > 0 && width <= 32768"));
    // Plants a known message, so that any store made by begin() or end() would be noticed.
    ZK_SetError("before");
    EXPECT_EQ(grid.begin(), grid.end());
    EXPECT_EQ(zk::last_error(), "before") << "iterating an empty owner stores no message";
    EXPECT_FALSE(grid.add({0, 0, 1, 1}));
    EXPECT_EQ(zk::last_error(), sjis::Failed("self != NULL"));
    // An empty owner reports -1 here, not 0 as the dirty list does, so code that loops up to
    // size() or tests it against 0 must allow for that; empty() already counts it as empty.
    EXPECT_EQ(grid.size(), -1);
    EXPECT_TRUE(grid.empty());
    EXPECT_EQ(grid.rects(), nullptr);
    EXPECT_EQ(grid.test({0, 0, 1, 1}), -1);
    EXPECT_EQ(grid.cell_count(), -1);
}

// The batch and clipped adds are the C routines': the same list as single
// adds, the overlap alone, and the C refusals.
struct HugeRange {
    const ZK_Rect *data() const { return rects; }
    // Claims far more rectangles than rects points to. The count has to be refused before any
    // element is read, and it must not be narrowed to int unchecked.
    std::size_t size() const { return SIZE_MAX; }
    const ZK_Rect *rects;
};

TEST(CxxDirtyRect, AddsBatchesAndClippedRectangles)
{
    // The third box overlaps the first, so folding and slot order both matter, and a batch add
    // that merely copied its input could be told from one that works like single adds.
    const ZK_Rect boxes[3] = {{0, 0, 4, 4}, {20, 0, 4, 4}, {2, 2, 4, 4}};
    zk::DirtyRect one_by_one(4);
    for (const ZK_Rect &box : boxes) {
        ASSERT_TRUE(one_by_one.add(box));
    }
    const std::vector<ZK_Rect> expected(one_by_one.begin(), one_by_one.end());
    const auto held = [](const zk::DirtyRect &list) { return std::vector<ZK_Rect>(list.begin(), list.end()); };
    const auto same = [](const std::vector<ZK_Rect> &a, const std::vector<ZK_Rect> &b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const ZK_Rect &x, const ZK_Rect &y) {
                   return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h;
               });
    };

    zk::DirtyRect from_pointer(4);
    EXPECT_TRUE(from_pointer.add(boxes, 3));
    EXPECT_TRUE(same(held(from_pointer), expected));
    zk::DirtyRect from_array(4);
    EXPECT_TRUE(from_array.add(boxes));
    EXPECT_TRUE(same(held(from_array), expected));
    zk::DirtyRect from_vector(4);
    // The vector is gone once this statement ends and the list is read afterwards, so the add must
    // copy the rectangles and not keep the pointer.
    EXPECT_TRUE(from_vector.add(std::vector<ZK_Rect>(boxes, boxes + 3)));
    EXPECT_TRUE(same(held(from_vector), expected));
    zk::DirtyRect from_std_array(4);
    EXPECT_TRUE(from_std_array.add(std::array<ZK_Rect, 3>{{boxes[0], boxes[1], boxes[2]}}));
    EXPECT_TRUE(same(held(from_std_array), expected));

    EXPECT_FALSE(from_pointer.add(boxes, -1));
    EXPECT_EQ(zk::last_error(), sjis::Failed("count >= 0"));
    EXPECT_FALSE(from_pointer.add(HugeRange{boxes})) << "more than INT_MAX rectangles";
    EXPECT_EQ(zk::last_error(), sjis::Failed("count >= 0"));
    EXPECT_TRUE(same(held(from_pointer), expected)) << "a refused batch adds nothing";

    zk::DirtyRect clipped(4);
    EXPECT_EQ(clipped.max_size(), 4);
    // The rectangle spans -5 to 5 on each axis. Cut to the bounds it keeps 0 to 5, hence the width
    // of 5 below.
    EXPECT_TRUE(clipped.add_clipped({-5, -5, 10, 10}, {0, 0, 64, 48}));
    EXPECT_TRUE(clipped.add_clipped({70, 0, 10, 10}, {0, 0, 64, 48})) << "nothing left: nothing added";
    ASSERT_EQ(clipped.size(), 1);
    EXPECT_EQ(clipped.slot(0), clipped.begin());
    EXPECT_EQ(clipped.slot(0)->w, 5);
    // Only one rectangle is held, yet slot 3 is not null, because the limit is max_size() and not
    // size(). A non-null slot therefore does not mean that a rectangle is there.
    EXPECT_NE(clipped.slot(3), nullptr) << "the bound is the maximum";
    EXPECT_EQ(clipped.slot(4), nullptr);

    // A maximum of 0 is refused, so this owner has no record: its queries give 0 or null, and both
    // kinds of add fail with the null message.
    zk::DirtyRect empty(0);
    EXPECT_EQ(empty.max_size(), 0);
    EXPECT_EQ(empty.slot(0), nullptr);
    EXPECT_FALSE(empty.add_clipped({0, 0, 1, 1}, {0, 0, 1, 1}));
    EXPECT_EQ(zk::last_error(), sjis::Failed("self != NULL"));
    EXPECT_FALSE(empty.add(boxes));
    EXPECT_EQ(zk::last_error(), sjis::Failed("self != NULL"));
}
