/*
 * zk_pool.h - fixed-size object pools behind a process-wide registry.
 *
 * A pool hands out objects of one size carved from heap chunks of
 * chunk_size slots: one malloc serves a whole chunk.  Slot 0 of each chunk
 * holds the link to the pool's next older chunk; slots 1 up hold objects.
 * A slot is the least common multiple of the object size and the pointer
 * size, so every object is pointer-aligned.  A free object's first word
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
 * Nothing here is locked.
 */
#ifndef ZK_POOL_H
#define ZK_POOL_H

#include <stddef.h>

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
 * Puts the object at ptr back on the free list of the pool whose chunks hold
 * it and returns 0; it is the next one handed out for its size.  Returns -1
 * when no registry is installed ("Failed 'self != NULL'.") or no pool holds
 * ptr; for a non-null ptr nothing is stored then, so a caller can try the
 * pools first and the heap after.  A null ptr stores
 * "Failed 'self != NULL && ptr != NULL'." when there is at least one pool.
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
