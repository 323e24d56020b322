// Differential fuzzer for the object pools.
//
// Allocations of arbitrary sizes and releases in arbitrary order go to the
// pool registry, and a model of the live objects and of each pool's free list
// predicts every result:
//   - no two live objects overlap, and each is aligned to a pointer;
//   - an object lies in a slot of its pool's chunk (chunk start plus a slot
//     number from 1 to chunk_size - 1 times the slot size, the least common
//     multiple of the object size and the pointer size), fresh objects in
//     ascending order, slot 1 first, and a new chunk leads to the one before;
//   - the object freed last is the next one handed out for its size;
//   - every live object is accepted by ZK_Pool_Free, and keeps what its
//     owner wrote into it while it is live;
//   - addresses no pool owns (heap, stack, null, just past a chunk) and
//     addresses inside a chunk that start no object (slot 0, which holds the
//     chunk's link, and the middle of an object) are refused, and leave the
//     free list and the chunk chain as they were;
//   - the registry holds one pool per size ever asked for, newest first;
// and at the end every live object goes back, the registry is torn down and
// the heap holds exactly what it held before the input ran.
//
// Beside the pools the registry makes (1024 slots a chunk), each input puts
// one pool of a small chunk_size, made with ZK_Pool_Create, into the
// registry's list, as the registry would put its own: requests for its size
// then cross a chunk every few objects.  The registry's sizes stay at most
// 16 bytes, or multiples of 8 up to 96, so that its chunks stay small
// heap blocks (at most 128 KiB); the small pool takes every size up to 32.
//
// Every operation costs work in proportion to its own bytes, and nothing
// checks the whole state after each step: the model predicts each result as
// it comes, and the registry as a whole is compared once, at the end.
//
// Input: a small pool byte (object size 1 + byte % 32, chunk_size 2 +
// byte / 32), then operations, each an op byte (op % 12) and its fields:
//   0-2  allocate (size byte % 17: 0 to 16 bytes)
//   3    allocate a larger size (40 + 8 * (byte % 8): 40 to 96 bytes)
//   4    allocate many of one size (size byte % 17, count byte % 16)
//   5    allocate a size whose chunk cannot fit in memory (shift byte, byte)
//   6, 7 free a live object (16-bit pick)
//   8    free the most recently allocated live objects (count byte)
//   9    free an address no pool owns (byte: null, heap or stack)
//   10   free an address in a live object's chunk that starts no object
//        (16-bit pick, byte: where, byte: how far in)
//   11   allocate many of the small pool's size (count byte % 16)
#include "fuzz_support.h"

#include "alloc_hook.h"
#include "messages.h"
#include "sjis.h"
#include "zk_core.h"
#include "zk_pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr size_t kRegistrySlots = 1024;
// Allocation stops adding objects past this many live ones, enough to fill
// a registry chunk and start the next, and a pool stops growing at this
// many chunks: a release walks a pool's chunks, so their number bounds its
// cost.
constexpr size_t kMaxLive = kRegistrySlots + 64;
constexpr size_t kMaxChunks = 32;
// The last-error buffer holds this from the start and again after each
// operation that stores a message on purpose; every other operation must
// leave it.  (Set once, not before every call: the check is as strict and
// the run cheaper.)
const char kUntouched[] = "fuzz: message left as it was";

void ResetMessage()
{
    ZK_SetError("%s", kUntouched);
}

bool MessageUntouched()
{
    return std::strcmp(ZK_GetError(), kUntouched) == 0;
}

// The messages the pools store, converted once.
struct Messages {
    std::string no_registry = sjis::Failed("self != NULL");
    std::string null_address = sjis::Failed("self != NULL && ptr != NULL");
    std::string zero_size = sjis::Failed("object_size != 0 && chunk_size != 0");
};

const Messages &Stored()
{
    static const Messages messages;
    return messages;
}

// The smallest multiple of the object size that a pointer size divides.
size_t SlotSize(size_t object_size)
{
    size_t slot = object_size;
    while (slot % sizeof(void *) != 0) {
        slot += object_size;
    }
    return slot;
}

// Whether a chunk of this size's slots needs more bytes than a size_t holds,
// worked out without overflow.
bool ChunkTooLarge(size_t object_size)
{
    unsigned __int128 slot = object_size;
    while (slot % sizeof(void *) != 0) {
        slot += object_size;
    }
    return slot * kRegistrySlots > SIZE_MAX;
}

void *LinkOf(uintptr_t p)
{
    return *reinterpret_cast<void *const *>(p);
}

struct PoolModel {
    size_t size = 0;
    size_t chunk_size = kRegistrySlots;
    size_t slot = 0;
    const ZK_Pool *real = nullptr;
    // Released objects and the chunks they were carved from, the last one on
    // top.
    std::vector<std::pair<uintptr_t, uintptr_t>> freed;
    size_t chunks = 0;        // how many it has
    uintptr_t chunk = 0;      // newest chunk's start, 0 before the first
    uintptr_t next_fresh = 0; // next slot of the newest chunk never handed out
    size_t fresh_left = 0;    // how many of those remain
};

struct Live {
    PoolModel *pool;
    uintptr_t chunk;
    uint8_t fill;
    uint64_t serial; // allocation order, for "most recent"
    size_t slot;     // its place in Model::order
};

struct Model {
    std::deque<PoolModel> pools;                     // newest first, as the registry keeps them
    std::unordered_map<size_t, PoolModel *> by_size; // the same pools
    std::map<uintptr_t, Live> live;                  // by address, for the overlap test
    std::vector<uintptr_t> order;                    // live addresses, for picking one
    // Addresses in allocation order, newest last; an entry whose object has
    // since been released (or whose address was handed out anew) is dropped
    // when it comes to the top.
    std::vector<std::pair<uint64_t, uintptr_t>> ages;
    uint64_t serial = 0;
    size_t small_size = 0;

    PoolModel *Find(size_t size)
    {
        auto it = by_size.find(size);
        return it == by_size.end() ? nullptr : it->second;
    }

    PoolModel *Add(size_t size, size_t chunk_size, const ZK_Pool *real)
    {
        pools.emplace_front();
        PoolModel *pool = &pools.front();
        pool->size = size;
        pool->chunk_size = chunk_size;
        pool->slot = SlotSize(size);
        pool->real = real;
        by_size[size] = pool;
        return pool;
    }
};

void CheckRegistry(const Model &model)
{
    const ZK_Pool *p = zk_pool_registry->pools;
    for (const PoolModel &m : model.pools) {
        FUZZ_CHECK(p != nullptr && p == m.real);
        FUZZ_CHECK(p->object_size == m.size);
        FUZZ_CHECK(p->chunk_size == m.chunk_size);
        FUZZ_CHECK(reinterpret_cast<uintptr_t>(p->chunks) == m.chunk);
        p = p->next;
    }
    FUZZ_CHECK(p == nullptr);
}

void Allocate(Model &model, size_t size)
{
    if (model.live.size() >= kMaxLive) {
        return;
    }
    if (const PoolModel *pool = model.Find(size)) {
        if (pool->freed.empty() && pool->fresh_left == 0 && pool->chunks >= kMaxChunks) {
            return;
        }
    }
    void *object = ZK_Pool_Alloc(size);
    const auto address = reinterpret_cast<uintptr_t>(object);

    if (size == 0) {
        // Refused by the pool constructor: no pool is made.
        FUZZ_CHECK(object == nullptr);
        FUZZ_CHECK(Stored().zero_size == ZK_GetError());
        ResetMessage();
        return;
    }
    PoolModel *pool = model.Find(size);
    if (pool == nullptr) {
        const ZK_Pool *made = zk_pool_registry->pools;
        FUZZ_CHECK(made != nullptr && made->object_size == size);
        pool = model.Add(size, kRegistrySlots, made);
    }
    if (ChunkTooLarge(size)) {
        // The pool is made and stays, with no chunk.
        FUZZ_CHECK(object == nullptr);
        FUZZ_CHECK(msg::kOutOfMemory == ZK_GetError());
        ResetMessage();
        return;
    }
    FUZZ_CHECK(object != nullptr);
    FUZZ_CHECK(MessageUntouched());
    FUZZ_CHECK(address % sizeof(void *) == 0);

    const size_t slot = pool->slot;
    uintptr_t chunk;
    if (!pool->freed.empty()) {
        // Last freed, first handed out.
        FUZZ_CHECK(address == pool->freed.back().first);
        chunk = pool->freed.back().second;
        pool->freed.pop_back();
    } else if (pool->fresh_left > 0) {
        FUZZ_CHECK(address == pool->next_fresh);
        chunk = pool->chunk;
        pool->next_fresh += slot;
        --pool->fresh_left;
    } else {
        // A new chunk at the head of the pool's chain, leading to the one
        // before: the object is its slot 1, slot 0 holding the link.
        chunk = address - slot;
        FUZZ_CHECK(reinterpret_cast<uintptr_t>(pool->real->chunks) == chunk);
        FUZZ_CHECK(reinterpret_cast<uintptr_t>(LinkOf(chunk)) == pool->chunk);
        FUZZ_CHECK(ZK_Pool_Contains(pool->real, object) == 1);
        pool->chunk = chunk;
        ++pool->chunks;
        pool->next_fresh = address + slot;
        pool->fresh_left = pool->chunk_size - 2;
    }
    const uintptr_t offset = address - chunk;
    FUZZ_CHECK(offset % slot == 0 && offset >= slot && offset < pool->chunk_size * slot);

    // No overlap with the live neighbours on either side.
    auto after = model.live.lower_bound(address);
    FUZZ_CHECK(after == model.live.end() || address + size <= after->first);
    if (after != model.live.begin()) {
        auto before = std::prev(after);
        FUZZ_CHECK(before->first + before->second.pool->size <= address);
    }

    const auto fill = static_cast<uint8_t>(model.serial * 37 + 11);
    std::memset(object, fill, size);
    // A reused object keeps the chunk it was first carved from.
    model.live.emplace_hint(after, address, Live{pool, chunk, fill, model.serial, model.order.size()});
    model.order.push_back(address);
    model.ages.emplace_back(model.serial++, address);
}

void Release(Model &model, std::map<uintptr_t, Live>::iterator it)
{
    const uintptr_t address = it->first;
    const Live object = it->second;
    const size_t size = object.pool->size;
    auto *bytes = reinterpret_cast<unsigned char *>(address);
    // Every byte still holds the fill: the first does, and each equals the
    // next.
    FUZZ_CHECK(bytes[0] == object.fill && std::memcmp(bytes, bytes + 1, size - 1) == 0);
    FUZZ_CHECK(ZK_Pool_Free(bytes) == 0);
    FUZZ_CHECK(MessageUntouched());
    FUZZ_CHECK(object.pool->real->free_list == bytes);
    object.pool->freed.emplace_back(address, object.chunk);
    // The last of the order takes the released one's place.
    const uintptr_t moved = model.order.back();
    model.order[object.slot] = moved;
    model.live.find(moved)->second.slot = object.slot;
    model.order.pop_back();
    model.live.erase(it);
}

// The live object allocated last.
std::map<uintptr_t, Live>::iterator NewestLive(Model &model)
{
    for (;;) {
        const auto [serial, address] = model.ages.back();
        auto it = model.live.find(address);
        if (it != model.live.end() && it->second.serial == serial) {
            return it;
        }
        model.ages.pop_back();
    }
}

// An address that ZK_Pool_Free must refuse with -1, storing nothing: the
// pool's free list and the chunk's link stay as they were.
void ExpectRefused(const ZK_Pool *pool, uintptr_t chunk, uintptr_t address)
{
    void *const free_before = pool->free_list;
    void *const link_before = LinkOf(chunk);
    FUZZ_CHECK(ZK_Pool_Free(reinterpret_cast<void *>(address)) == -1);
    FUZZ_CHECK(MessageUntouched());
    FUZZ_CHECK(pool->free_list == free_before);
    FUZZ_CHECK(LinkOf(chunk) == link_before);
}

void ReleaseInsideChunk(const Model &model, uint16_t pick, uint8_t where, uint8_t how_far)
{
    if (model.order.empty()) {
        return;
    }
    const uintptr_t address = model.order[pick % model.order.size()];
    const Live &object = model.live.find(address)->second;
    const size_t slot = object.pool->slot;
    const uintptr_t in_slot = 1 + how_far % (slot - 1); // 1 to slot - 1
    switch (where % 4) {
    case 0: // slot 0: the chunk's link
        ExpectRefused(object.pool->real, object.chunk, object.chunk);
        break;
    case 1: // inside slot 0
        ExpectRefused(object.pool->real, object.chunk, object.chunk + in_slot);
        break;
    case 2: // inside the live object
        ExpectRefused(object.pool->real, object.chunk, address + in_slot);
        break;
    default: // just past the chunk's last slot, outside it
        ExpectRefused(object.pool->real, object.chunk, object.chunk + object.pool->chunk_size * slot);
        break;
    }
}

void ReleaseForeign(const Model &model, uint8_t which)
{
    switch (which % 3) {
    case 0:
        FUZZ_CHECK(ZK_Pool_Free(nullptr) == -1);
        // Each pool's address test refuses null; with no pool, nothing is
        // tested and nothing stored.  (The small pool is always there.)
        FUZZ_CHECK(!model.pools.empty());
        FUZZ_CHECK(Stored().null_address == ZK_GetError());
        ResetMessage();
        return;
    case 1: {
        void *heap = std::malloc(1 + which);
        FUZZ_CHECK(heap != nullptr);
        FUZZ_CHECK(ZK_Pool_Free(heap) == -1);
        std::free(heap);
        break;
    }
    default: {
        int local = which;
        FUZZ_CHECK(ZK_Pool_Free(&local) == -1);
        break;
    }
    }
    FUZZ_CHECK(MessageUntouched());
}

void CheckNoRegistry()
{
    FUZZ_CHECK(zk_pool_registry == nullptr);
    ResetMessage();
    FUZZ_CHECK(ZK_Pool_Alloc(16) == nullptr);
    FUZZ_CHECK(Stored().no_registry == ZK_GetError());
    ResetMessage();
    int local = 0;
    FUZZ_CHECK(ZK_Pool_Free(&local) == -1);
    FUZZ_CHECK(Stored().no_registry == ZK_GetError());
    ResetMessage();
}

void Run(fuzz::Input &in)
{
    CheckNoRegistry();
    FUZZ_CHECK(ZK_PoolRegistry_Install() == 0);
    Model model;

    // The small pool, in the registry's list before any pool it makes.
    const uint8_t small = in.U8();
    model.small_size = 1 + small % 32;
    ZK_Pool *lone = ZK_Pool_Create(model.small_size, 2 + small / 32);
    FUZZ_CHECK(lone != nullptr);
    lone->next = zk_pool_registry->pools;
    zk_pool_registry->pools = lone;
    model.Add(lone->object_size, lone->chunk_size, lone);

    while (!in.Empty()) {
        const uint8_t op = in.U8();
        switch (op % 12) {
        case 0:
        case 1:
        case 2:
            Allocate(model, in.U8() % 17);
            break;
        case 3:
            Allocate(model, 40 + 8 * (in.U8() % 8));
            break;
        case 4: {
            const size_t size = in.U8() % 17;
            for (unsigned n = in.U8() % 16; n > 0; --n) {
                Allocate(model, size);
            }
            break;
        }
        case 5: {
            // At least SIZE_MAX / 128 - 255: far past any chunk that fits.
            const size_t size = (SIZE_MAX >> (in.U8() % 8)) - in.U8();
            FUZZ_CHECK(ChunkTooLarge(size));
            Allocate(model, size);
            break;
        }
        case 6:
        case 7: {
            const uint16_t pick = in.U16();
            if (!model.order.empty()) {
                Release(model, model.live.find(model.order[pick % model.order.size()]));
            }
            break;
        }
        case 8: {
            for (unsigned n = in.U8(); n > 0 && !model.live.empty(); --n) {
                Release(model, NewestLive(model));
            }
            break;
        }
        case 9:
            ReleaseForeign(model, in.U8());
            break;
        case 10: {
            const uint16_t pick = in.U16();
            const uint8_t where = in.U8();
            ReleaseInsideChunk(model, pick, where, in.U8());
            break;
        }
        default:
            for (unsigned n = in.U8() % 16; n > 0; --n) {
                Allocate(model, model.small_size);
            }
            break;
        }
    }

    // Whatever is still live goes back, and is accepted.
    CheckRegistry(model);
    while (!model.live.empty()) {
        Release(model, model.live.begin());
    }
    ZK_PoolRegistry_Uninstall();
    CheckNoRegistry();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every chunk, pool record and the registry itself must be back on the
    // heap once the registry is torn down.  (The sanitizer's process-wide
    // byte count would also see other threads' allocations, such as a new
    // thread's TLS, and so fail at random.)
    fuzz::Input in(data, size);
    alloc_hook::Arm();
    Run(in);
    const int live = alloc_hook::Live();
    alloc_hook::Disarm();
    FUZZ_CHECK(live == 0);
    return 0;
}
