/*
 * zk_pool.h - fixed-size object pools behind a process-wide registry.
 *
 * A pool hands out objects of one size carved from heap chunks of
 * chunk_size slots: one malloc serves a whole chunk.  Slot 0 of each chunk
 * holds the link to the pool's next older chunk; slots 1 up hold objects.
 * A slot is the least common multiple of the object size and the pointer
 * size, so every object is pointer-aligned.
 *
 * Alignment: pointer-aligned is all that is promised, not max_align_t as
 * from malloc.  An object sits a whole number of slots past a malloc'd
 * chunk's start, and that start is only as aligned as malloc makes it
 * (16 bytes with glibc, 32- and 64-bit, and with the Microsoft runtime in
 * 64-bit programs; 8 in 32-bit Windows programs and under valgrind in
 * 32-bit ones), so an object is aligned
 * to the largest power of two dividing its slot or to malloc's alignment,
 * whichever is smaller: 16 for 16-byte objects, but 8 for 24-byte ones, 16
 * (not 32) for 32-byte ones, and 4 for 12-byte ones in a 32-bit build,
 * where a double or a 64-bit integer inside wants 8.  Remedy: ask for a
 * size that is a multiple of the alignment the object needs (up to
 * malloc's); its slot is then a multiple of it too.  Objects
 * that need more come from malloc or aligned_alloc.
 *
 * A free object's first word
 * links it to the next free one, so the pools need no memory beyond their
 * records and chunks.
 *
 * The registry keeps one pool per object size, made on first demand; sizes
 * that share a slot size still get pools of their own.  Callers ask for an
 * object by size (ZK_Pool_Alloc) and give it back by address alone
 * (ZK_Pool_Free), only once, and never to free().  Objects are not cleared.
 *
 * Nothing is pooled until a registry is installed (ZK_PoolRegistry_Install);
 * while one is, strings take their record and count cell from the pools.
 * Pools and chunks go back to the heap only at ZK_PoolRegistry_Uninstall.
 *
 * Threads: the registry is process-wide and nothing here is locked.  Install
 * and uninstall it while no other thread uses pools or strings; while it is
 * installed, every ZK_Pool_ call and every string made or destroyed (the
 * strings draw on the pools) runs on one thread at a time across the whole
 * process, not per object: use pools, and make strings, from one thread,
 * or under one lock of the program's.  With no registry installed, strings
 * take the heap alone and follow the rule of zk_string.h.
 */
#ifndef ZK_POOL_H
#define ZK_POOL_H

#include <stddef.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Slots per chunk in every pool the registry makes. */
#define ZK_POOL_CHUNK_SLOTS 1024

typedef struct ZK_Pool {
    void *chunks;         /* newest chunk, null before the first */
    void *free_list;      /* first free object, null when none is free */
    size_t object_size;   /* bytes per object; never 0 */
    size_t chunk_size;    /* slots per chunk */
    struct ZK_Pool *next; /* next pool of the registry, older */
} ZK_Pool;

typedef struct ZK_PoolRegistry {
    ZK_Pool *pools; /* newest pool first; null when empty */
} ZK_PoolRegistry;

/* The installed registry, or null (the value at start). */
extern ZK_PoolRegistry *zk_pool_registry;

/*
 * Makes an empty registry and installs it.  Returns 0; -1 with
 * "Failed 'zk_pool_registry == NULL'." when one is already installed, or
 * with the out-of-memory message when the record cannot be had.  The
 * registry, its pools and their chunks belong to the library until
 * ZK_PoolRegistry_Uninstall.
 */
int ZK_PoolRegistry_Install(void);

/*
 * Gives every chunk of every pool and every pool record back to the heap,
 * then the registry, and sets zk_pool_registry to null.  Objects still in
 * use become invalid.  Does nothing when no registry is installed.
 */
void ZK_PoolRegistry_Uninstall(void);

/*
 * Returns a pointer-aligned object of at least object_size bytes from the
 * installed registry's pool for exactly that size, making the pool or
 * growing it as needed.  Returns null with "Failed 'self != NULL'." when no
 * registry is installed, with "Failed 'object_size != 0 && chunk_size !=
 * 0'." for a size of 0, and with the out-of-memory message when the heap
 * gives nothing (a pool made by the failing call stays registered, empty).
 * The caller owns the object until it hands it to ZK_Pool_Free.
 */
void *ZK_Pool_Alloc(size_t object_size);

/*
 * The commonest request, for the size of the newest pool while that pool
 * has a free object, finds its pool first and changes nothing before the
 * pop, so calls take it inline: the pop, no call.  Every other request goes
 * to the function itself, which "(ZK_Pool_Alloc)" names and which looks the
 * pool up anew: the result, message and effect are the function's in every
 * case.  Taking the address of ZK_Pool_Alloc still gives the function.
 */
static inline void *ZK_Pool_Alloc_Inline(size_t object_size)
{
    const ZK_PoolRegistry *registry = zk_pool_registry;
    if (registry) {
        ZK_Pool *pool = registry->pools;
        if (pool && pool->object_size == object_size && pool->free_list) {
            void *object = pool->free_list;
            /* The free object's first word links it to the next one. */
            memcpy(&pool->free_list, object, sizeof pool->free_list);
            return object;
        }
    }
    return (ZK_Pool_Alloc)(object_size);
}
#define ZK_Pool_Alloc(object_size) ZK_Pool_Alloc_Inline(object_size)

/*
 * Puts the object at ptr back on the free list of the pool whose chunks hold
 * it and returns 0, storing nothing; it is the next one handed out for its
 * size.  Returns -1 and changes nothing when:
 *   - no registry is installed: stores "Failed 'self != NULL'.", for any
 *     ptr, null included;
 *   - ptr is null: stores "Failed 'self != NULL && ptr != NULL'." when the
 *     registry has at least one pool, nothing when it has none;
 *   - no pool's chunk holds ptr (a heap, stack or static address): stores
 *     nothing, so a caller can try the pools first and the heap after;
 *   - ptr lies in a chunk but starts no object: slot 0, which holds the
 *     chunk's link, or any byte past an object's first one.  Stores
 *     nothing, as for a foreign address.
 *
 * Limits: the test is of the address alone; nothing records which objects
 * are in use.  So an object start is taken back whatever its state: a
 * second ZK_Pool_Free of the same object (a double free) returns 0 and puts
 * it on the free list twice, and two later requests then get the same
 * object; so does the start of a slot that is already free, or of an
 * object of a registry since uninstalled whose address a new chunk now
 * covers.  An object of one size cannot go to another size's pool: the
 * address alone finds the pool.  Finding the owner walks the pools, newest
 * first, and each pool's chunks, newest first, so the call takes longer
 * the more chunks lie in front of the object's.
 */
int ZK_Pool_Free(void *ptr);

/*
 * Makes an empty pool: no chunk, no free object, no successor.  Returns null
 * for an object_size or chunk_size of 0
 * ("Failed 'object_size != 0 && chunk_size != 0'."), for a chunk_size of 1,
 * which leaves no room for an object ("Failed 'chunk_size != 1'."), and with
 * the out-of-memory message when the record cannot be had.  Pools are made
 * for the registry, which frees them at ZK_PoolRegistry_Uninstall.  A pool
 * made here directly has no destroy routine: its chunks (each linked from
 * the first word of the one before) and then its record go to free() by the
 * caller.
 */
ZK_Pool *ZK_Pool_Create(size_t object_size, size_t chunk_size);

/*
 * Adds one chunk and puts its objects, slot 1 first, at the head of the free
 * list.  Returns 0; -1 with the out-of-memory message, the pool unchanged,
 * when the heap gives nothing or the chunk's size in bytes does not fit a
 * size_t; -1 with "Failed 'self != NULL'." for null.  The chunk belongs to
 * the pool.
 */
int ZK_Pool_Grow(ZK_Pool *self);

/*
 * Returns 1 when ptr lies in one of the pool's chunks (start included, end
 * excluded), 0 otherwise.  It does not check that ptr starts a slot.  A null
 * self or ptr returns 0 with "Failed 'self != NULL && ptr != NULL'.".  Only
 * reads.
 */
int ZK_Pool_Contains(const ZK_Pool *self, const void *ptr);

#ifdef __cplusplus
}
#endif

#endif /* ZK_POOL_H */
