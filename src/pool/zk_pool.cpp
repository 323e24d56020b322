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

// The least common multiple of the object size and the pointer size, or 0
// when it does not fit size_t (or the object size is 0).  The pointer size
// being a power of two, their greatest common divisor is the largest power
// of two dividing both, so the multiple is the object size shifted left by
// the bits the pointer size has beyond it: Euclid's result without a
// division.  Or-ing in the pointer size caps the count of trailing zeros.
inline size_t SlotSize(size_t object_size)
{
    if (object_size == 0) {
        return 0;
    }
    const unsigned shift = kPointerShift - TrailingZeros(object_size | sizeof(void *));
    if (object_size > (SIZE_MAX >> shift)) {
        return 0;
    }
    return object_size << shift;
}

// A chunk's first word links it to the next older chunk; a free object's
// first word to the next free object.  Chunks come from malloc and slots are
// pointer multiples, so every such word is aligned for a pointer.
inline void *&Link(void *p)
{
    return *static_cast<void **>(p);
}

// Whether ptr lies in one of the pool's chunks, for a non-null ptr.  A pool
// with a chunk has a slot size that fitted when the chunk was made.
inline bool Holds(const ZK_Pool *pool, const void *ptr)
{
    const void *chunk = pool->chunks;
    if (chunk == nullptr) {
        return false;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    const uintptr_t extent = pool->chunk_size * SlotSize(pool->object_size);
    do {
        // Unsigned: an address below start wraps to a large offset.
        if (address - reinterpret_cast<uintptr_t>(chunk) < extent) {
            return true;
        }
        chunk = *static_cast<void *const *>(chunk);
    } while (chunk != nullptr);
    return false;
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
        void *chunk = pool->chunks;
        while (chunk != nullptr) {
            void *older = Link(chunk);
            std::free(chunk);
            chunk = older;
        }
        ZK_Pool *next = pool->next;
        std::free(pool);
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
    return Holds(self, ptr) ? 1 : 0;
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
    if (pool->free_list == nullptr && (ZK_Pool_Grow(pool) != 0 || pool->free_list == nullptr)) {
        return nullptr;
    }
    void *object = pool->free_list;
    pool->free_list = Link(object);
    return object;
}

} // namespace

void *ZK_Pool_Alloc(size_t object_size)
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

int ZK_Pool_Free(void *ptr)
{
    ZK_PoolRegistry *self = zk_pool_registry;
    ZK_CHECK(self != NULL, -1);
    ZK_Pool *pool = self->pools;
    if (ptr == nullptr) {
        // Every pool's test refuses a null address with the same message;
        // one test stores it.
        if (pool != nullptr) {
            ZK_Pool_Contains(pool, ptr);
        }
        return -1;
    }
    for (; pool != nullptr; pool = pool->next) {
        if (Holds(pool, ptr)) {
            Link(ptr) = pool->free_list;
            pool->free_list = ptr;
            return 0;
        }
    }
    return -1;
}
