// The object pools and their registry, and the pooled route of strings.
#include "zk_core.h"
#include "zk_pool.h"
#include "zk_string.h"

#include "alloc_hook.h"
#include "messages.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr size_t kPointer = sizeof(void *);
static_assert(kPointer == 4 || kPointer == 8, "the slot table knows 4- and 8-byte pointers only");

constexpr size_t kSlots = ZK_POOL_CHUNK_SLOTS;
static_assert(kSlots == 1024, "the registry makes chunks of 1024 slots");

// A slot is the least common multiple of the object size and the pointer
// size; written out here for both pointer sizes rather than recomputed.
struct SlotCase {
    size_t object_size;
    size_t slot_with_4;
    size_t slot_with_8;
};

constexpr SlotCase kSlotCases[] = {
    {1, 4, 8},   {2, 4, 8},   {3, 12, 24}, {4, 4, 8},    {5, 20, 40},
    {6, 12, 24}, {7, 28, 56}, {8, 8, 8},   {10, 20, 40}, {16, 16, 16},
};

void PrintTo(const SlotCase &c, std::ostream *os)
{
    *os << c.object_size << "-byte objects";
}

size_t ExpectedSlot(const SlotCase &c)
{
    return kPointer == 4 ? c.slot_with_4 : c.slot_with_8;
}

// A chunk's slot 0, and a free object, start with a link.
void *LinkOf(void *p)
{
    return *static_cast<void **>(p);
}

unsigned char *Bytes(void *p)
{
    return static_cast<unsigned char *>(p);
}

ZK_Pool *FindPool(size_t object_size)
{
    for (ZK_Pool *pool = zk_pool_registry->pools; pool != nullptr; pool = pool->next) {
        if (pool->object_size == object_size) {
            return pool;
        }
    }
    return nullptr;
}

// The blocks the installed registry holds: itself, its pool records, their
// chunks.
int RegistryBlocks()
{
    int blocks = 1;
    for (ZK_Pool *pool = zk_pool_registry->pools; pool != nullptr; pool = pool->next) {
        ++blocks;
        for (void *chunk = pool->chunks; chunk != nullptr; chunk = LinkOf(chunk)) {
            ++blocks;
        }
    }
    return blocks;
}

// Takes count objects of the size from the installed registry and returns
// their pool, or null after a failure.
ZK_Pool *TakeObjects(size_t size, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        if (ZK_Pool_Alloc(size) == nullptr) {
            ADD_FAILURE() << "object " << k << " of " << size << " bytes";
            return nullptr;
        }
    }
    return FindPool(size);
}

int PoolCount()
{
    int count = 0;
    for (ZK_Pool *pool = zk_pool_registry->pools; pool != nullptr; pool = pool->next) {
        ++count;
    }
    return count;
}

// A pool made with ZK_Pool_Create outside any registry, with its chunks
// given back when the test ends.
struct LonePool {
    ZK_Pool *pool;
    explicit LonePool(ZK_Pool *p) : pool(p) {}
    ~LonePool()
    {
        if (pool == nullptr) {
            return;
        }
        for (void *chunk = pool->chunks; chunk != nullptr;) {
            void *older = LinkOf(chunk);
            std::free(chunk);
            chunk = older;
        }
        std::free(pool);
    }
    LonePool(const LonePool &) = delete;
    LonePool &operator=(const LonePool &) = delete;
};

// Every test starts with an empty registry installed and ends with none.
class PoolTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZK_PoolRegistry_Install(), 0); }
    void TearDown() override
    {
        ZK_PoolRegistry_Uninstall();
        ASSERT_EQ(zk_pool_registry, nullptr);
    }
};

// The same, for tests that install the registry themselves.
class NoRegistryTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(zk_pool_registry, nullptr); }
    void TearDown() override { ZK_PoolRegistry_Uninstall(); }
};

// ---------------------------------------------------------------------------
// Layout: slot sizes, object addresses, chunks.

class PoolSlotTest : public PoolTest, public testing::WithParamInterface<SlotCase> {};

TEST_P(PoolSlotTest, ObjectsFollowSlotZeroOneSlotApartAndTheNextChunkStartsOver)
{
    const size_t size = GetParam().object_size;
    const size_t slot = ExpectedSlot(GetParam());

    void *first = ZK_Pool_Alloc(size);
    ASSERT_NE(first, nullptr);
    ZK_Pool *pool = FindPool(size);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->chunk_size, kSlots);
    unsigned char *chunk = Bytes(pool->chunks);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(LinkOf(chunk), nullptr) << "the oldest chunk links to nothing";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kPointer, 0u);

    EXPECT_EQ(first, chunk + slot);
    EXPECT_EQ(ZK_Pool_Alloc(size), chunk + 2 * slot);
    for (size_t k = 3; k < kSlots; ++k) {
        ASSERT_EQ(ZK_Pool_Alloc(size), chunk + k * slot) << "object " << k;
    }
    // The 1023rd object took the last slot: one chunk, nothing free.
    EXPECT_EQ(pool->chunks, chunk);
    EXPECT_EQ(pool->free_list, nullptr);

    void *next = ZK_Pool_Alloc(size);
    unsigned char *second = Bytes(pool->chunks);
    ASSERT_NE(second, chunk);
    EXPECT_EQ(LinkOf(second), chunk) << "the new chunk leads to the older one";
    EXPECT_EQ(next, second + slot);
    EXPECT_EQ(ZK_Pool_Alloc(size), second + 2 * slot);
    EXPECT_EQ(PoolCount(), 1);
}

TEST_P(PoolSlotTest, FreeTakesBackEveryObjectHandedOutAcrossTwoChunks)
{
    const size_t size = GetParam().object_size;
    std::vector<void *> objects;
    for (size_t k = 0; k < kSlots + 1; ++k) {
        objects.push_back(ZK_Pool_Alloc(size));
        ASSERT_NE(objects.back(), nullptr);
    }
    ZK_Pool *pool = FindPool(size);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(LinkOf(pool->chunks), nullptr) << "two chunks";
    // objects[1022] sits in the last slot of the first chunk.
    EXPECT_EQ(objects[kSlots - 2], Bytes(LinkOf(pool->chunks)) + (kSlots - 1) * ExpectedSlot(GetParam()));

    for (size_t k = 0; k < objects.size(); ++k) {
        ASSERT_EQ(ZK_Pool_Free(objects[k]), 0) << "object " << k;
        ASSERT_EQ(pool->free_list, objects[k]);
    }
    // Freed in ascending order, so they come back in descending order.
    for (size_t k = objects.size(); k-- > 0;) {
        ASSERT_EQ(ZK_Pool_Alloc(size), objects[k]) << "object " << k;
    }
}

// The alignment the header promises: the largest power of two dividing the
// slot, but no more than the chunk's start has from malloc.  That depends on
// the allocator (16 from glibc, 8 from the 32-bit Windows runtime and from
// valgrind's in a 32-bit program), never below 8 on the targets built here.
TEST_F(PoolTest, ObjectsAreAlignedToTheirSlotsPowerOfTwoUpToTheChunks)
{
    for (size_t size = 1; size <= 300; ++size) {
        size_t slot = size;
        while (slot % kPointer != 0) {
            slot += size;
        }
        void *first = ZK_Pool_Alloc(size);
        ASSERT_NE(first, nullptr);
        const auto start = reinterpret_cast<uintptr_t>(FindPool(size)->chunks);
        const size_t from_malloc = start & ~(start - 1);
        EXPECT_GE(from_malloc, 8u);
        const size_t promised = std::min(slot & ~(slot - 1), from_malloc);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % promised, 0u) << size << "-byte object";
        for (int k = 0; k < 2; ++k) {
            void *object = ZK_Pool_Alloc(size);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % promised, 0u) << size << "-byte object " << k;
        }
    }
}

// Addresses inside a chunk, as a slot number and a byte offset into that
// slot; ZK_Pool_Free takes back only the start of an object slot in use.
struct InChunk {
    const char *what;
    size_t slot;        // kLast for the chunk's last slot
    size_t byte;        // into the slot; kHalf and kLastByte as named
    bool starts_object; // accepted by ZK_Pool_Free
};
constexpr size_t kLast = SIZE_MAX;
constexpr size_t kHalf = SIZE_MAX - 1;
constexpr size_t kLastByte = SIZE_MAX;
constexpr InChunk kInChunkCases[] = {
    {"slot 0, the chunk's link", 0, 0, false},
    {"inside slot 0", 0, 1, false},
    {"last byte of slot 0", 0, kLastByte, false},
    {"first object", 1, 0, true},
    {"second byte of the first object", 1, 1, false},
    {"half-way into the first object", 1, kHalf, false},
    {"last byte of the first object", 1, kLastByte, false},
    {"second object", 2, 0, true},
    {"inside a middle object", kSlots / 2, 3, false},
    {"last slot", kLast, 0, true},
    {"inside the last slot", kLast, 1, false},
    {"last byte of the chunk", kLast, kLastByte, false},
    {"one past the last slot", kSlots, 0, false},
};

TEST_P(PoolSlotTest, FreeTakesBackObjectStartsOnlyAndLeavesThePoolAsItWasOtherwise)
{
    const size_t size = GetParam().object_size;
    const size_t slot = ExpectedSlot(GetParam());
    // Every object of a first chunk and one of a second, all in use.
    ZK_Pool *pool = TakeObjects(size, kSlots);
    ASSERT_NE(pool, nullptr);
    unsigned char *newer = Bytes(pool->chunks);
    unsigned char *older = Bytes(LinkOf(newer));
    ASSERT_NE(older, nullptr);

    for (unsigned char *chunk : {older, newer}) {
        for (const InChunk &c : kInChunkCases) {
            SCOPED_TRACE(testing::Message() << c.what << (chunk == older ? " of the older chunk" : " of the newer"));
            const size_t slot_number = c.slot == kLast ? kSlots - 1 : c.slot;
            const size_t byte = c.byte == kLastByte ? slot - 1 : c.byte == kHalf ? slot / 2 : c.byte;
            unsigned char *address = chunk + slot_number * slot + byte;
            // Only the newer chunk's first object is in use there.
            const bool in_use = chunk == older || slot_number == 1;
            if (c.starts_object && !in_use) {
                continue;
            }
            const bool the_link_word = slot_number == 0 && byte == 0;
            void *const link = the_link_word ? LinkOf(chunk) : nullptr;
            void *const free_before = pool->free_list;
            ZK_SetError("untouched");

            if (c.starts_object) {
                EXPECT_EQ(ZK_Pool_Free(address), 0);
                EXPECT_EQ(pool->free_list, address);
                EXPECT_EQ(ZK_Pool_Alloc(size), address) << "in use again";
            } else {
                EXPECT_EQ(ZK_Pool_Free(address), -1);
                EXPECT_EQ(pool->free_list, free_before);
                if (the_link_word) {
                    EXPECT_EQ(LinkOf(chunk), link) << "the chunk chain is intact";
                }
            }
            EXPECT_STREQ(ZK_GetError(), "untouched");
        }
    }
    EXPECT_EQ(pool->chunks, newer);
    EXPECT_EQ(LinkOf(older), nullptr);
    EXPECT_EQ(ZK_Pool_Alloc(size), newer + 2 * slot) << "the pool hands out what it would have";
}

// Every byte of the first slots and of the last ones, past the end too:
// only the offsets that are whole slots past slot 0 are taken back, also
// where a slot size that is no power of two shares no bit with an offset
// inside an object (24-byte slots and offset 32).
TEST_P(PoolSlotTest, FreeTakesBackNoByteOfAChunkButObjectStarts)
{
    const size_t size = GetParam().object_size;
    const size_t slot = ExpectedSlot(GetParam());
    ZK_Pool *pool = TakeObjects(size, kSlots - 1);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->free_list, nullptr) << "every object in use";
    unsigned char *chunk = Bytes(pool->chunks);

    std::vector<size_t> offsets;
    for (size_t offset = 0; offset < 4 * slot; ++offset) {
        offsets.push_back(offset);
    }
    for (size_t offset = (kSlots - 2) * slot; offset <= kSlots * slot; ++offset) {
        offsets.push_back(offset);
    }
    for (const size_t offset : offsets) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        const bool starts_object = offset != 0 && offset % slot == 0 && offset < kSlots * slot;
        ZK_SetError("untouched");
        ASSERT_EQ(ZK_Pool_Free(chunk + offset), starts_object ? 0 : -1);
        EXPECT_STREQ(ZK_GetError(), "untouched");
        if (starts_object) {
            ASSERT_EQ(ZK_Pool_Alloc(size), chunk + offset);
        }
        ASSERT_EQ(pool->free_list, nullptr);
        ASSERT_EQ(LinkOf(chunk), nullptr);
    }
}

std::string SlotCaseName(const testing::TestParamInfo<SlotCase> &info)
{
    return "Size" + std::to_string(info.param.object_size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PoolSlotTest, testing::ValuesIn(kSlotCases), SlotCaseName);

// ZK_Pool_Alloc as calls compile it, its common case inline from the
// header, and the function itself (a call through its address): both give
// the same objects, messages and pools.
struct AllocRoute {
    const char *name;
    void *(*alloc)(size_t);
};
const AllocRoute kAllocRoutes[] = {
    {"Inline", [](size_t size) { return ZK_Pool_Alloc(size); }},
    {"Function", &ZK_Pool_Alloc},
};

class PoolAllocRouteTest : public NoRegistryTest, public testing::WithParamInterface<AllocRoute> {};

TEST_P(PoolAllocRouteTest, HandsOutTheSameObjectsWhicheverPoolIsNewest)
{
    void *(*const alloc)(size_t) = GetParam().alloc;
    const size_t slot16 = 16;
    const size_t slot6 = kPointer == 4 ? 12 : 24;

    EXPECT_EQ(alloc(16), nullptr);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    ASSERT_EQ(ZK_PoolRegistry_Install(), 0);
    EXPECT_EQ(alloc(0), nullptr);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("object_size != 0 && chunk_size != 0"));

    ZK_SetError("untouched");
    void *a = alloc(16);
    ZK_Pool *sixteen = FindPool(16);
    ASSERT_NE(sixteen, nullptr);
    EXPECT_EQ(a, Bytes(sixteen->chunks) + slot16);
    void *b = alloc(6); // now the newest pool
    ZK_Pool *six = FindPool(6);
    ASSERT_EQ(zk_pool_registry->pools, six);
    EXPECT_EQ(b, Bytes(six->chunks) + slot6);
    EXPECT_EQ(alloc(16), Bytes(sixteen->chunks) + 2 * slot16) << "an older pool";
    EXPECT_EQ(alloc(6), Bytes(six->chunks) + 2 * slot6) << "the newest pool";

    ASSERT_EQ(ZK_Pool_Free(a), 0);
    ASSERT_EQ(ZK_Pool_Free(b), 0);
    EXPECT_EQ(alloc(16), a);
    EXPECT_EQ(alloc(6), b);
    EXPECT_STREQ(ZK_GetError(), "untouched");

    // The newest pool's free list runs dry: the next request grows it.
    unsigned char *first_chunk = Bytes(six->chunks);
    for (size_t k = 3; k < kSlots; ++k) {
        ASSERT_EQ(alloc(6), first_chunk + k * slot6);
    }
    EXPECT_EQ(six->free_list, nullptr);
    void *fresh = alloc(6);
    ASSERT_NE(six->chunks, first_chunk);
    EXPECT_EQ(fresh, Bytes(six->chunks) + slot6);
    EXPECT_EQ(PoolCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Routes, PoolAllocRouteTest, testing::ValuesIn(kAllocRoutes),
                         [](const testing::TestParamInfo<AllocRoute> &info) { return std::string(info.param.name); });

TEST_F(PoolTest, LastFreedIsFirstReused)
{
    void *a = ZK_Pool_Alloc(16);
    void *b = ZK_Pool_Alloc(16);
    void *c = ZK_Pool_Alloc(16);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(ZK_Pool_Free(a), 0);
    ASSERT_EQ(ZK_Pool_Free(c), 0);
    EXPECT_EQ(ZK_Pool_Alloc(16), c);
    EXPECT_EQ(ZK_Pool_Alloc(16), a);
    EXPECT_NE(ZK_Pool_Alloc(16), b) << "b is still in use";
}

TEST_F(PoolTest, SizesSharingASlotSizeGetPoolsOfTheirOwn)
{
    void *one = ZK_Pool_Alloc(1);
    void *two = ZK_Pool_Alloc(2);
    void *four = ZK_Pool_Alloc(4);
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(PoolCount(), 3);

    // Newest first.
    ZK_Pool *pool = zk_pool_registry->pools;
    EXPECT_EQ(pool->object_size, 4u);
    EXPECT_EQ(pool->next->object_size, 2u);
    EXPECT_EQ(pool->next->next->object_size, 1u);

    ZK_Pool *pools[] = {FindPool(1), FindPool(2), FindPool(4)};
    void *objects[] = {one, two, four};
    for (int p = 0; p < 3; ++p) {
        for (int o = 0; o < 3; ++o) {
            EXPECT_EQ(ZK_Pool_Contains(pools[p], objects[o]), p == o ? 1 : 0) << "pool " << p << ", object " << o;
        }
    }
    // A further request of a known size makes no pool.
    ASSERT_NE(ZK_Pool_Alloc(2), nullptr);
    EXPECT_EQ(PoolCount(), 3);
}

// ---------------------------------------------------------------------------
// Create, Grow and Contains on a pool of their own.

TEST(PoolCreate, RefusesSizesThatLeaveNoObject)
{
    const struct {
        size_t object_size;
        size_t chunk_size;
        const char *condition;
    } cases[] = {
        {0, 1024, "object_size != 0 && chunk_size != 0"},
        {16, 0, "object_size != 0 && chunk_size != 0"},
        {0, 0, "object_size != 0 && chunk_size != 0"},
        {0, 1, "object_size != 0 && chunk_size != 0"},
        {16, 1, "chunk_size != 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.object_size << " x " << c.chunk_size);
        alloc_hook::Scope hook;
        EXPECT_EQ(ZK_Pool_Create(c.object_size, c.chunk_size), nullptr);
        EXPECT_EQ(ZK_GetError(), sjis::Failed(c.condition));
        EXPECT_EQ(alloc_hook::Calls(), 0);
    }
}

TEST(PoolCreate, MakesAnEmptyPool)
{
    LonePool lone(ZK_Pool_Create(6, 2));
    ASSERT_NE(lone.pool, nullptr);
    EXPECT_EQ(lone.pool->chunks, nullptr);
    EXPECT_EQ(lone.pool->free_list, nullptr);
    EXPECT_EQ(lone.pool->object_size, 6u);
    EXPECT_EQ(lone.pool->chunk_size, 2u);
    EXPECT_EQ(lone.pool->next, nullptr);
}

TEST(PoolGrow, PutsTheNewChunkSlotOneFirstAheadOfWhatWasFree)
{
    const size_t slot = kPointer == 4 ? 12 : 24; // 6-byte objects
    for (size_t chunk_size : {2u, 3u, 5u}) {
        SCOPED_TRACE(testing::Message() << "chunk_size " << chunk_size);
        LonePool lone(ZK_Pool_Create(6, chunk_size));
        ASSERT_NE(lone.pool, nullptr);
        ASSERT_EQ(ZK_Pool_Grow(lone.pool), 0);
        unsigned char *older = Bytes(lone.pool->chunks);
        ASSERT_EQ(ZK_Pool_Grow(lone.pool), 0);
        unsigned char *newer = Bytes(lone.pool->chunks);
        EXPECT_EQ(LinkOf(newer), older);
        EXPECT_EQ(LinkOf(older), nullptr);

        std::vector<void *> expected;
        for (unsigned char *chunk : {newer, older}) {
            for (size_t k = 1; k < chunk_size; ++k) {
                expected.push_back(chunk + k * slot);
            }
        }
        std::vector<void *> free_list;
        for (void *o = lone.pool->free_list; o != nullptr && free_list.size() <= expected.size(); o = LinkOf(o)) {
            free_list.push_back(o);
        }
        EXPECT_EQ(free_list, expected);
    }
}

TEST(PoolGrow, RefusesNull)
{
    EXPECT_EQ(ZK_Pool_Grow(nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
}

TEST(PoolGrow, RefusesAChunkTooLargeForSizeTWithoutAsking)
{
    // The slot size, or the chunk's size in bytes, would wrap around; for
    // SIZE_MAX / kPointer + 2 the slot size would wrap to kPointer itself.
    const struct {
        size_t object_size;
        size_t chunk_size;
    } cases[] = {
        {SIZE_MAX, 2},
        {SIZE_MAX, 1024},
        {SIZE_MAX / 2 + 1, 2},
        {SIZE_MAX / 2 + 1, 1024},
        {SIZE_MAX / 2, 2},
        {SIZE_MAX / kPointer + 2, 1024},
        {SIZE_MAX / 1024 + 1, 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.object_size << " x " << c.chunk_size);
        LonePool lone(ZK_Pool_Create(c.object_size, c.chunk_size));
        ASSERT_NE(lone.pool, nullptr);
        alloc_hook::Scope hook;
        EXPECT_EQ(ZK_Pool_Grow(lone.pool), -1);
        EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
        EXPECT_EQ(alloc_hook::Calls(), 0) << "no heap call for a size that wrapped";
        EXPECT_EQ(lone.pool->chunks, nullptr);
        EXPECT_EQ(lone.pool->free_list, nullptr);
    }
}

TEST(PoolContains, CoversEachChunkFromItsFirstToItsLastByte)
{
    const size_t slot = kPointer == 4 ? 12 : 24; // 6-byte objects
    for (size_t chunk_size : {2u, 1024u}) {
        SCOPED_TRACE(testing::Message() << "chunk_size " << chunk_size);
        LonePool lone(ZK_Pool_Create(6, chunk_size));
        ASSERT_NE(lone.pool, nullptr);
        ASSERT_EQ(ZK_Pool_Grow(lone.pool), 0);
        ASSERT_EQ(ZK_Pool_Grow(lone.pool), 0);
        unsigned char *const chunks[] = {Bytes(lone.pool->chunks), Bytes(LinkOf(lone.pool->chunks))};
        for (int k = 0; k < 2; ++k) {
            unsigned char *chunk = chunks[k];
            unsigned char *end = chunk + chunk_size * slot;
            // An allocator may place the two chunks end to end (ThreadSanitizer's
            // does): a byte just outside one is then inside the other.
            const auto other = reinterpret_cast<uintptr_t>(chunks[1 - k]);
            auto in_other = [&](const void *ptr) {
                const auto at = reinterpret_cast<uintptr_t>(ptr);
                return at >= other && at - other < chunk_size * slot ? 1 : 0;
            };
            EXPECT_EQ(ZK_Pool_Contains(lone.pool, chunk), 1);
            EXPECT_EQ(ZK_Pool_Contains(lone.pool, end - 1), 1);
            EXPECT_EQ(ZK_Pool_Contains(lone.pool, end), in_other(end));
            const void *before = reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(chunk) - 1);
            EXPECT_EQ(ZK_Pool_Contains(lone.pool, before), in_other(before));
        }
    }
}

// A pool that has not grown yet holds nothing, and says so without a
// message: a heap address, or one inside the pool record itself.
TEST(PoolContains, APoolWithNoChunkYetHoldsNothing)
{
    LonePool lone(ZK_Pool_Create(16, 4));
    ASSERT_NE(lone.pool, nullptr);
    ASSERT_EQ(lone.pool->chunks, nullptr);
    int object = 0;
    ZK_SetError("untouched");
    EXPECT_EQ(ZK_Pool_Contains(lone.pool, &object), 0);
    EXPECT_EQ(ZK_Pool_Contains(lone.pool, lone.pool), 0);
    EXPECT_STREQ(ZK_GetError(), "untouched");
}

TEST(PoolContains, RefusesNullSelfOrPointer)
{
    LonePool lone(ZK_Pool_Create(16, 4));
    ASSERT_NE(lone.pool, nullptr);
    ASSERT_EQ(ZK_Pool_Grow(lone.pool), 0);
    int object = 0;
    ZK_SetError("untouched");
    EXPECT_EQ(ZK_Pool_Contains(nullptr, &object), 0);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL && ptr != NULL"));
    ZK_SetError("untouched");
    EXPECT_EQ(ZK_Pool_Contains(lone.pool, nullptr), 0);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL && ptr != NULL"));
}

// ---------------------------------------------------------------------------
// Refusals of the registry routines.

TEST_F(PoolTest, FreeRefusesAHeapAddressSilently)
{
    void *object = ZK_Pool_Alloc(16);
    ASSERT_NE(object, nullptr);
    ZK_Pool *pool = FindPool(16);
    void *free_before = pool->free_list;
    void *block = std::malloc(16);
    ASSERT_NE(block, nullptr);

    ZK_SetError("untouched");
    EXPECT_EQ(ZK_Pool_Free(block), -1);
    EXPECT_STREQ(ZK_GetError(), "untouched");
    EXPECT_EQ(pool->free_list, free_before);
    std::free(block);
}

TEST_F(PoolTest, AllocOfZeroBytesMakesNoPool)
{
    for (int round = 0; round < 2; ++round) {
        ZK_Pool *head = zk_pool_registry->pools;
        const int count = PoolCount();
        ZK_SetError("untouched");
        EXPECT_EQ(ZK_Pool_Alloc(0), nullptr);
        EXPECT_EQ(ZK_GetError(), sjis::Failed("object_size != 0 && chunk_size != 0"));
        EXPECT_EQ(zk_pool_registry->pools, head);
        EXPECT_EQ(PoolCount(), count);
        ASSERT_NE(ZK_Pool_Alloc(8), nullptr); // the second round has a pool
    }
}

TEST_F(PoolTest, FreeOfNullComplainsOnlyWhenThereIsAPool)
{
    ZK_SetError("untouched");
    EXPECT_EQ(ZK_Pool_Free(nullptr), -1);
    EXPECT_STREQ(ZK_GetError(), "untouched");

    ASSERT_NE(ZK_Pool_Alloc(16), nullptr);
    EXPECT_EQ(ZK_Pool_Free(nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL && ptr != NULL"));
}

TEST_F(NoRegistryTest, AllocAndFreeRefuseWithoutARegistry)
{
    EXPECT_EQ(ZK_Pool_Alloc(16), nullptr);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));

    int object = 0;
    ZK_SetError("untouched");
    EXPECT_EQ(ZK_Pool_Free(&object), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
    ZK_SetError("untouched");
    EXPECT_EQ(ZK_Pool_Free(nullptr), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("self != NULL"));
}

TEST_F(NoRegistryTest, InstallRefusesASecondRegistry)
{
    ASSERT_EQ(ZK_PoolRegistry_Install(), 0);
    ZK_PoolRegistry *installed = zk_pool_registry;
    ASSERT_NE(installed, nullptr);
    ASSERT_NE(ZK_Pool_Alloc(16), nullptr);
    ZK_Pool *pools = installed->pools;

    EXPECT_EQ(ZK_PoolRegistry_Install(), -1);
    EXPECT_EQ(ZK_GetError(), sjis::Failed("zk_pool_registry == NULL"));
    EXPECT_EQ(zk_pool_registry, installed);
    EXPECT_EQ(installed->pools, pools);
}

TEST_F(NoRegistryTest, UninstallWithoutARegistryDoesNothing)
{
    alloc_hook::Scope hook;
    ZK_SetError("untouched");
    ZK_PoolRegistry_Uninstall();
    EXPECT_EQ(zk_pool_registry, nullptr);
    EXPECT_STREQ(ZK_GetError(), "untouched");
}

// ---------------------------------------------------------------------------
// An exhausted heap.

TEST_F(PoolTest, FailedGrowthLeavesTheNewPoolRegisteredAndTheNextRequestGrowsIt)
{
    ASSERT_NE(ZK_Pool_Alloc(8), nullptr);
    {
        alloc_hook::Scope hook(2); // the pool record, then its chunk
        EXPECT_EQ(ZK_Pool_Alloc(24), nullptr);
        EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
        EXPECT_EQ(alloc_hook::Failed(), 1);
    }
    ZK_Pool *pool = zk_pool_registry->pools;
    ASSERT_EQ(pool, FindPool(24));
    EXPECT_EQ(pool->chunks, nullptr);
    EXPECT_EQ(pool->free_list, nullptr);
    EXPECT_EQ(PoolCount(), 2);

    void *object = ZK_Pool_Alloc(24);
    ASSERT_NE(pool->chunks, nullptr);
    EXPECT_EQ(object, Bytes(pool->chunks) + 24);
    EXPECT_EQ(PoolCount(), 2);
}

TEST_F(PoolTest, FailedPoolRecordLeavesTheRegistryUnchanged)
{
    ASSERT_NE(ZK_Pool_Alloc(8), nullptr);
    ZK_Pool *head = zk_pool_registry->pools;
    {
        alloc_hook::Scope hook(1);
        EXPECT_EQ(ZK_Pool_Alloc(24), nullptr);
        EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
        EXPECT_EQ(alloc_hook::Calls(), 1);
    }
    EXPECT_EQ(zk_pool_registry->pools, head);
    EXPECT_EQ(PoolCount(), 1);
    EXPECT_EQ(FindPool(24), nullptr);
}

TEST_F(PoolTest, HugeObjectSizesFailAsOutOfMemory)
{
    for (size_t size : {SIZE_MAX, SIZE_MAX / 2 + 1, SIZE_MAX / kPointer + 2, SIZE_MAX / 1024 + 1}) {
        SCOPED_TRACE(testing::Message() << "object_size " << size);
        alloc_hook::Scope hook;
        EXPECT_EQ(ZK_Pool_Alloc(size), nullptr);
        EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
        EXPECT_EQ(alloc_hook::Calls(), 1) << "the pool record only";
        ZK_Pool *pool = FindPool(size);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->chunks, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Strings while a registry is installed.

// The figure for this build's pointer size.
constexpr size_t ForPointerSize(size_t with_4_bytes, size_t with_8_bytes)
{
    return kPointer == 4 ? with_4_bytes : with_8_bytes;
}

TEST(PoolTarget, PointerSizeIsTheTargetsOwn)
{
#if defined(__i386__)
    EXPECT_EQ(kPointer, 4u);
#elif defined(__x86_64__)
    EXPECT_EQ(kPointer, 8u);
#else
    GTEST_SKIP() << "no expected pointer size for this target";
#endif
}

TEST(PoolTarget, StringRecordIsTwoPointersAndTwoInts)
{
    EXPECT_EQ(sizeof(ZK_String), ForPointerSize(16, 24));
}

// With a registry installed, a string's record comes from the pool for its
// record size (16 bytes with 4-byte pointers, 24 with 8) and its count cell
// from the 4-byte pool; each is the first object of its pool's chunk, and
// both go back to their pools when the string is destroyed.
TEST_F(PoolTest, PooledStringTakesRecordAndCountCellFromThePools)
{
    ZK_String *s = ZK_String_Create("abc");
    ASSERT_NE(s, nullptr);
    ZK_Pool *records = FindPool(ForPointerSize(16, 24));
    ZK_Pool *cells = FindPool(4);
    ASSERT_NE(records, nullptr);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(PoolCount(), 2);
    EXPECT_EQ(static_cast<void *>(s), Bytes(records->chunks) + ForPointerSize(16, 24));
    EXPECT_EQ(static_cast<void *>(s->count_cell), Bytes(cells->chunks) + ForPointerSize(4, 8));
    // The text buffer stays on the heap.
    EXPECT_EQ(ZK_Pool_Contains(records, s->data), 0);
    EXPECT_EQ(ZK_Pool_Contains(cells, s->data), 0);

    EXPECT_EQ(s->length, 3);
    EXPECT_EQ(s->capacity, 4);
    EXPECT_EQ(*s->count_cell, 1);
    EXPECT_STREQ(ZK_String_CStr(s), "abc");

    ZK_String *empty = ZK_String_Create("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ZK_Pool_Contains(records, empty), 1);
    EXPECT_EQ(ZK_String_CStr(empty), nullptr);
    EXPECT_EQ(empty->capacity, 0);
    ZK_String_Destroy(empty);

    ZK_String *record = s;
    int *cell = s->count_cell;
    ZK_String_Destroy(s);
    EXPECT_EQ(records->free_list, record);
    EXPECT_EQ(cells->free_list, cell);

    ZK_String *again = ZK_String_Create("xyz");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, record);
    EXPECT_EQ(again->count_cell, cell);
    EXPECT_EQ(*again->count_cell, 1);
    EXPECT_STREQ(ZK_String_CStr(again), "xyz");
    ZK_String_Destroy(again);
}

// A pooled string grows like any other: each new buffer is a heap block of
// its own, never a pool object, and the old one goes back to the heap.
TEST_F(PoolTest, PooledStringGrowsOnTheHeap)
{
    alloc_hook::Scope hook;
    ZK_String *s = ZK_String_CreateFormat("%s", "");
    ASSERT_NE(s, nullptr);
    const int pool_blocks = alloc_hook::Live(); // two pools' records and chunks
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(ZK_String_AppendFormat(s, "piece %02d;", i), 0);
        for (ZK_Pool *pool = zk_pool_registry->pools; pool != nullptr; pool = pool->next) {
            ASSERT_EQ(ZK_Pool_Contains(pool, s->data), 0);
        }
        ASSERT_EQ(alloc_hook::Live(), pool_blocks + 1) << "one text buffer at a time";
    }
    EXPECT_EQ(s->length, 50 * 9);
    EXPECT_EQ(std::string(s->data, 9), "piece 00;");
    ZK_String_Destroy(s);
    EXPECT_EQ(alloc_hook::Live(), pool_blocks);
}

TEST_F(PoolTest, HeapStringDestroyedWhileARegistryIsInstalledGoesBackToTheHeap)
{
    ZK_PoolRegistry_Uninstall();
    alloc_hook::Scope hook;
    ZK_String *heap = ZK_String_Create("heap");
    ASSERT_NE(heap, nullptr);

    ASSERT_EQ(ZK_PoolRegistry_Install(), 0);
    ZK_String *pooled = ZK_String_Create("pooled"); // so the pools exist
    ASSERT_NE(pooled, nullptr);
    ZK_Pool *records = FindPool(sizeof(ZK_String));
    ZK_Pool *cells = FindPool(sizeof(int));
    void *records_free = records->free_list;
    void *cells_free = cells->free_list;

    ZK_SetError("untouched");
    ZK_String_Destroy(heap);
    EXPECT_STREQ(ZK_GetError(), "untouched");
    EXPECT_EQ(records->free_list, records_free);
    EXPECT_EQ(cells->free_list, cells_free);

    ZK_String_Destroy(pooled);
    ZK_PoolRegistry_Uninstall();
    EXPECT_EQ(alloc_hook::Live(), 0);
}

TEST_F(PoolTest, FailedCountCellGivesTheRecordBackAndFreesTheText)
{
    // The record pool has a free object; the count cell's pool is new.
    void *record = ZK_Pool_Alloc(sizeof(ZK_String));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(ZK_Pool_Free(record), 0);

    alloc_hook::Scope hook(3); // the text, the cell pool's record, its chunk
    EXPECT_EQ(ZK_String_Create("text"), nullptr);
    EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
    EXPECT_EQ(alloc_hook::Failed(), 1);
    ZK_Pool *cells = FindPool(sizeof(int));
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->chunks, nullptr) << "the cell pool's growth was the failure";

    EXPECT_EQ(FindPool(sizeof(ZK_String))->free_list, record);
    EXPECT_EQ(ZK_Pool_Alloc(sizeof(ZK_String)), record);
    ZK_PoolRegistry_Uninstall();
    EXPECT_EQ(alloc_hook::Live(), 0) << "the text buffer was freed";
}

// ---------------------------------------------------------------------------
// Teardown.

TEST_F(NoRegistryTest, UninstallGivesEveryChunkAndPoolBack)
{
    alloc_hook::Scope hook;
    ASSERT_EQ(ZK_PoolRegistry_Install(), 0);
    for (size_t size : {1u, 6u, 16u, 24u}) {
        for (size_t k = 0; k < 2 * kSlots; ++k) { // two chunks and a bit
            ASSERT_NE(ZK_Pool_Alloc(size), nullptr);
        }
    }
    // Still in use at teardown; with no text it owns nothing on the heap.
    ASSERT_NE(ZK_String_Create(nullptr), nullptr);
    EXPECT_EQ(alloc_hook::Live(), RegistryBlocks());

    ZK_PoolRegistry_Uninstall();
    EXPECT_EQ(zk_pool_registry, nullptr);
    EXPECT_EQ(alloc_hook::Live(), 0);
}

// ZK_Pool_Destroy: a pool of the caller's own goes back whole; one the
// installed registry holds is refused and stays usable.

TEST_F(NoRegistryTest, DestroyFreesEveryChunkAndTheRecord)
{
    alloc_hook::Scope hook;
    ZK_Pool *pool = ZK_Pool_Create(24, 4);
    ASSERT_NE(pool, nullptr);
    for (int chunk = 0; chunk < 3; ++chunk) {
        ASSERT_EQ(ZK_Pool_Grow(pool), 0);
    }
    EXPECT_EQ(alloc_hook::Live(), 4); // the record, three chunks
    ZK_SetError("untouched");
    ZK_Pool_Destroy(pool);
    EXPECT_EQ(alloc_hook::Live(), 0);
    EXPECT_STREQ(ZK_GetError(), "untouched");

    ZK_Pool *bare = ZK_Pool_Create(8, 16); // no chunk yet
    ASSERT_NE(bare, nullptr);
    ZK_Pool_Destroy(bare);
    ZK_Pool_Destroy(nullptr);
    EXPECT_EQ(alloc_hook::Live(), 0);
    EXPECT_STREQ(ZK_GetError(), "untouched");
}

TEST_F(PoolTest, DestroyRefusesAPoolTheRegistryHoldsAndFreesOneItDoesNot)
{
    alloc_hook::Scope hook;
    void *object = ZK_Pool_Alloc(16); // makes the registry's pool for 16
    ASSERT_NE(object, nullptr);
    ASSERT_NE(ZK_Pool_Alloc(32), nullptr); // and one for 32, now the head
    ZK_Pool *held = zk_pool_registry->pools->next;
    ASSERT_EQ(held->object_size, 16u);
    const int live = alloc_hook::Live();

    ZK_Pool_Destroy(held); // not the head: the whole list is searched
    EXPECT_EQ(ZK_GetError(), msg::Text("ZK_Pool_Destroy: プールがレジストリに登録されています。"));
    EXPECT_EQ(alloc_hook::Live(), live);
    EXPECT_EQ(ZK_Pool_Free(object), 0) << "the refused pool still serves";

    // A pool of the caller's own, of a size the registry serves too.
    ZK_Pool *own = ZK_Pool_Create(16, 8);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(ZK_Pool_Grow(own), 0);
    ZK_Pool_Destroy(own);
    EXPECT_EQ(alloc_hook::Live(), live);
}

} // namespace
