#include "zk_pool.h"

#include "zk_private.h"

#include <cstdint>
#include <cstdlib>

ZK_PoolRegistry *zk_pool_registry;

namespace {

// The least common multiple of the object size and the pointer size: the
// product over their greatest common divisor (Euclid).  Divided first, so
// the only multiplication left is checked by the caller's size test.
size_t SlotSize(size_t object_size, size_t *slot)
{
    size_t a = object_size;
    size_t b = sizeof(void *);
    while (b != 0) {
        const size_t r = a % b;
        a = b;
        b = r;
    }
    const size_t quotient = object_size / a;
    if (quotient > SIZE_MAX / sizeof(void *)) {
        return 0;
    }
    *slot = quotient * sizeof(void *);
    return *slot;
}

// A chunk's first word links it to the next older chunk; a free object's
// first word to the next free object.  Chunks come from malloc and slots are
// pointer multiples, so every such word is aligned for a pointer.
inline void *&Link(void *p) { return *static_cast<void **>(p); }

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
    size_t slot = 0;
    const size_t chunk_size = self->chunk_size;
    // A chunk whose size in bytes does not fit size_t cannot be had.
    if (SlotSize(self->object_size, &slot) == 0 || slot > SIZE_MAX / chunk_size) {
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
    size_t slot = 0;
    // A pool with a chunk has a slot size that fitted when the chunk was made.
    if (self->chunks == nullptr || SlotSize(self->object_size, &slot) == 0) {
        return 0;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    const uintptr_t extent = self->chunk_size * slot;
    for (void *chunk = self->chunks; chunk != nullptr; chunk = Link(chunk)) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(chunk);
        // Unsigned: an address below start wraps to a large offset.
        if (address - start < extent) {
            return 1;
        }
    }
    return 0;
}

void *ZK_Pool_Alloc(size_t object_size)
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

int ZK_Pool_Free(void *ptr)
{
    ZK_PoolRegistry *self = zk_pool_registry;
    ZK_CHECK(self != NULL, -1);
    for (ZK_Pool *pool = self->pools; pool != nullptr; pool = pool->next) {
        if (ZK_Pool_Contains(pool, ptr) == 1) {
            Link(ptr) = pool->free_list;
            pool->free_list = ptr;
            return 0;
        }
    }
    return -1;
}
