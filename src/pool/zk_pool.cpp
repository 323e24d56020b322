#include "zk_pool.h"

#include "zk_private.h"

#include <cstdint>
#include <cstdlib>

ZK_PoolRegistry *zk_pool_registry;

namespace {

static_assert((sizeof(void *) & (sizeof(void *) - 1)) == 0, "pointer sizes are powers of two");

constexpr unsigned Log2(size_t v)
{
    return v <= 1 ? 0 : 1 + Log2(v / 2);
}
constexpr unsigned kPointerShift = Log2(sizeof(void *));

// The number of trailing zero bits of v, for v != 0.
inline unsigned TrailingZeros(size_t v)
{
#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZK_NO_COMPILER_EXTENSIONS)
    return static_cast<unsigned>(__builtin_ctzll(v));
#else
    unsigned n = 0;
    for (; (v & 1) == 0; v >>= 1) {
        ++n;
    }
    return n;
#endif
}

// How far the object size is shifted left to make its slot: the bits the
// pointer size has beyond the object size's own trailing zeros.  Or-ing in
// the pointer size caps the count of trailing zeros.
inline unsigned SlotShift(size_t object_size)
{
    return kPointerShift - TrailingZeros(object_size | sizeof(void *));
}

// The least common multiple of the object size and the pointer size, or 0
// when it does not fit size_t (or the object size is 0, which shifts by
// nothing).  The pointer size being a power of two, their greatest common
// divisor is the largest power of two dividing both, so the multiple is the
// object size shifted left by SlotShift: Euclid's result without a division.
inline size_t SlotSize(size_t object_size)
{
    const unsigned shift = SlotShift(object_size);
    if (object_size > (SIZE_MAX >> shift)) {
        return 0;
    }
    return object_size << shift;
}

// The slot size of a pool, meaningful once it has a chunk: the size fitted
// when the chunk was made, so neither test of SlotSize is needed.
inline size_t GrownSlotSize(const ZK_Pool *pool)
{
    return pool->object_size << SlotShift(pool->object_size);
}

// A chunk's first word links it to the next older chunk; a free object's
// first word to the next free object.  Chunks come from malloc and slots are
// pointer multiples, so every such word is aligned for a pointer.
inline void *&Link(void *p)
{
    return *static_cast<void **>(p);
}

// Gives an object back to its pool: its first word takes the old head of
// the free list, and the list starts with it.
inline void Push(ZK_Pool *pool, void *object)
{
    Link(object) = pool->free_list;
    pool->free_list = object;
}

// Gives a pool's chunks, newest first, and then its record back to the heap.
void FreePool(ZK_Pool *pool)
{
    void *chunk = pool->chunks;
    while (chunk != nullptr) {
        void *older = Link(chunk);
        std::free(chunk);
        chunk = older;
    }
    std::free(pool);
}

} // namespace

int ZK_PoolRegistry_Install(void)
{
    ZK_CHECK(zk_pool_registry == NULL, -1);
    auto *registry = static_cast<ZK_PoolRegistry *>(std::malloc(sizeof(ZK_PoolRegistry)));
    if (registry == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return -1;
    }
    registry->pools = nullptr;
    zk_pool_registry = registry;
    return 0;
}

void ZK_PoolRegistry_Uninstall(void)
{
    ZK_PoolRegistry *registry = zk_pool_registry;
    if (registry == nullptr) {
        return;
    }
    ZK_Pool *pool = registry->pools;
    while (pool != nullptr) {
        ZK_Pool *next = pool->next;
        FreePool(pool);
        pool = next;
    }
    std::free(registry);
    zk_pool_registry = nullptr;
}

ZK_Pool *ZK_Pool_Create(size_t object_size, size_t chunk_size)
{
    ZK_CHECK(object_size != 0 && chunk_size != 0, nullptr);
    ZK_CHECK(chunk_size != 1, nullptr);
    auto *self = static_cast<ZK_Pool *>(std::malloc(sizeof(ZK_Pool)));
    if (self == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    self->chunks = nullptr;
    self->free_list = nullptr;
    self->object_size = object_size;
    self->chunk_size = chunk_size;
    self->next = nullptr;
    return self;
}

void ZK_Pool_Destroy(ZK_Pool *self)
{
    if (self == nullptr) {
        return;
    }
    if (const ZK_PoolRegistry *registry = zk_pool_registry) {
        for (const ZK_Pool *pool = registry->pools; pool != nullptr; pool = pool->next) {
            if (pool == self) {
                ZK_SetError(ZK_MSG_POOL_DESTROY_REGISTERED);
                return;
            }
        }
    }
    FreePool(self);
}

int ZK_Pool_Grow(ZK_Pool *self)
{
    ZK_CHECK(self != NULL, -1);
    const size_t slot = SlotSize(self->object_size);
    const size_t chunk_size = self->chunk_size;
    // A chunk whose size in bytes does not fit size_t cannot be had.
    if (slot == 0 || slot > SIZE_MAX / chunk_size) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return -1;
    }
    auto *chunk = static_cast<unsigned char *>(std::malloc(chunk_size * slot));
    if (chunk == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return -1;
    }
    Link(chunk) = self->chunks;
    self->chunks = chunk;
    // Slots 1 to chunk_size - 1 in ascending order, the last one leading on
    // to whatever was free before.
    unsigned char *object = chunk + slot;
    unsigned char *const last = chunk + (chunk_size - 1) * slot;
    for (; object < last; object += slot) {
        Link(object) = object + slot;
    }
    Link(last) = self->free_list;
    self->free_list = chunk + slot;
    return 0;
}

int ZK_Pool_Contains(const ZK_Pool *self, const void *ptr)
{
    ZK_CHECK(self != NULL && ptr != NULL, 0);
    const void *chunk = self->chunks;
    if (chunk == nullptr) {
        return 0;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    const uintptr_t extent = self->chunk_size * GrownSlotSize(self);
    do {
        // Unsigned: an address below the chunk's start wraps to a large
        // offset.
        if (address - reinterpret_cast<uintptr_t>(chunk) < extent) {
            return 1;
        }
        chunk = *static_cast<void *const *>(chunk);
    } while (chunk != nullptr);
    return 0;
}

namespace {

// Everything of ZK_Pool_Alloc but taking a free object off an existing
// pool's list: the refusal, making the pool, growing it.  Out of line, so
// the common path needs no stack frame.
ZK_NOINLINE void *AllocGeneral(size_t object_size)
{
    ZK_PoolRegistry *self = zk_pool_registry;
    ZK_CHECK(self != NULL, nullptr);
    ZK_Pool *pool = self->pools;
    while (pool != nullptr && pool->object_size != object_size) {
        pool = pool->next;
    }
    if (pool == nullptr) {
        pool = ZK_Pool_Create(object_size, ZK_POOL_CHUNK_SLOTS);
        if (pool == nullptr) {
            return nullptr;
        }
        pool->next = self->pools;
        self->pools = pool;
    }
    // ZK_Pool_Alloc has taken any free object of the first pool of the
    // size, which is this one: its list is empty.  A chunk has at least two
    // slots, so a grow that succeeds leaves an object on the list.
    if (ZK_Pool_Grow(pool) != 0) {
        return nullptr;
    }
    void *object = pool->free_list;
    pool->free_list = Link(object);
    return object;
}

} // namespace

void *(ZK_Pool_Alloc)(size_t object_size)
{
    // The pool for the size with a free object: pop it.  Anything else,
    // looked up again by the general path, which changes nothing before
    // this point.
    if (const ZK_PoolRegistry *self = zk_pool_registry) {
        for (ZK_Pool *pool = self->pools; pool != nullptr; pool = pool->next) {
            if (pool->object_size == object_size) {
                void *object = pool->free_list;
                if (object != nullptr) {
                    pool->free_list = Link(object);
                    return object;
                }
                break;
            }
        }
    }
    return AllocGeneral(object_size);
}

namespace {

// ZK_Pool_Free of an address inside one of the pool's chunks, offset bytes
// from its start, that the mask test did not pass: an object of a slot size
// that is no power of two, or no object start at all (slot 0, which holds
// the chunk's link, or the middle of an object), which is refused as a
// foreign address is.  Out of line, so the common
// path needs no stack frame.
ZK_NOINLINE int FreeAtOffset(ZK_Pool *pool, void *ptr, uintptr_t offset, size_t slot)
{
    if (offset == 0 || offset % slot != 0) {
        return -1;
    }
    Push(pool, ptr);
    return 0;
}

// ZK_Pool_Free without a registry or with a null address.  Out of line, so
// the common path needs no stack frame.
ZK_NOINLINE int FreeRefused(const ZK_PoolRegistry *self)
{
    ZK_CHECK(self != NULL, -1);
    // Every pool's test refuses a null address with the same message; one
    // test stores it, and with no pool nothing is tested.
    if (self->pools != nullptr) {
        ZK_Pool_Contains(self->pools, nullptr);
    }
    return -1;
}

} // namespace

int ZK_Pool_Free(void *ptr)
{
    const ZK_PoolRegistry *self = zk_pool_registry;
    if (self == nullptr || ptr == nullptr) {
        return FreeRefused(self);
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    for (ZK_Pool *pool = self->pools; pool != nullptr; pool = pool->next) {
        const size_t slot = GrownSlotSize(pool);
        const uintptr_t extent = pool->chunk_size * slot;
        for (const void *chunk = pool->chunks; chunk != nullptr; chunk = *static_cast<void *const *>(chunk)) {
            // Unsigned: an address below the chunk's start wraps to a large
            // offset.
            const uintptr_t offset = address - reinterpret_cast<uintptr_t>(chunk);
            if (offset >= extent) {
                continue;
            }
            // Chunks are disjoint heap blocks, so no other pool holds the
            // address.  For a slot size that is a power of two, the offset
            // starts an object when it is not 0 and has none of the mask's
            // bits; any other slot size, and any offset that fails, is
            // decided out of line.
            const size_t mask = slot - 1;
            if (((offset | slot) & mask) != 0 || offset == 0) {
                return FreeAtOffset(pool, ptr, offset, slot);
            }
            Push(pool, ptr);
            return 0;
        }
    }
    return -1;
}
