// The pools' layout on the build's own target: pointer and record sizes,
// and where a string's record and count cell lie.  Every figure is written
// out for 4-byte pointers (the i386 build) and for 8-byte ones.  Slot sizes
// and object addresses for every object size are in test_pool.cpp, whose
// table gives them for both pointer sizes as well.
#include "zk_pool.h"
#include "zk_string.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

static_assert(sizeof(void *) == 4 || sizeof(void *) == 8, "the figures here are for 4- and 8-byte pointers");

// The figure for this build's pointer size.
constexpr size_t ForPointerSize(size_t with_4_bytes, size_t with_8_bytes)
{
    return sizeof(void *) == 4 ? with_4_bytes : with_8_bytes;
}

class PoolLayout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZK_PoolRegistry_Install(), 0); }
    void TearDown() override { ZK_PoolRegistry_Uninstall(); }

    static const ZK_Pool *PoolFor(size_t object_size)
    {
        for (const ZK_Pool *pool = zk_pool_registry->pools; pool != nullptr; pool = pool->next) {
            if (pool->object_size == object_size) {
                return pool;
            }
        }
        return nullptr;
    }

    static const unsigned char *Chunk(const ZK_Pool *pool) { return static_cast<const unsigned char *>(pool->chunks); }
};

TEST(PoolTarget, PointerSizeIsTheTargetsOwn)
{
#if defined(__i386__)
    EXPECT_EQ(sizeof(void *), 4u);
#elif defined(__x86_64__)
    EXPECT_EQ(sizeof(void *), 8u);
#else
    GTEST_SKIP() << "no expected pointer size for this target";
#endif
}

TEST(PoolTarget, StringRecordIsTwoPointersAndTwoInts)
{
    EXPECT_EQ(sizeof(ZK_String), ForPointerSize(16, 24));
}

// With a registry installed, a string's record comes from the pool for its
// record size (16 bytes with 4-byte pointers) and its count cell from the
// 4-byte pool; each is the first object of its pool's chunk, and both go
// back to their pools when the string is destroyed.
TEST_F(PoolLayout, StringTakesItsRecordAndCountCellFromThePools)
{
    ZK_String *s = ZK_String_Create("abc");
    ASSERT_NE(s, nullptr);

    const ZK_Pool *records = PoolFor(ForPointerSize(16, 24));
    const ZK_Pool *cells = PoolFor(4);
    ASSERT_NE(records, nullptr);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(static_cast<void *>(s), Chunk(records) + ForPointerSize(16, 24));
    EXPECT_EQ(static_cast<void *>(s->count_cell), Chunk(cells) + ForPointerSize(4, 8));
    EXPECT_EQ(*s->count_cell, 1);
    EXPECT_STREQ(ZK_String_CStr(s), "abc");

    void *record = s;
    void *cell = s->count_cell;
    ZK_String_Destroy(s);
    EXPECT_EQ(ZK_Pool_Alloc(ForPointerSize(16, 24)), record);
    EXPECT_EQ(ZK_Pool_Alloc(4), cell);
}

} // namespace
