// Differential fuzzer for the object pools.
//
// Allocations of arbitrary sizes and releases in arbitrary order go to the
// pool registry, and a model of the live objects and of each pool's free list
// predicts every result:
//   - no two live objects overlap, and each is aligned to a pointer;
//   - an object lies in a slot of its pool's chunk (chunk start plus a slot
//     number from 1 to 1023 times the slot size, the least common multiple
//     of the object size and the pointer size), fresh objects in ascending
//     order, slot 1 first;
//   - the object freed last is the next one handed out for its size;
//   - every live object is accepted by ZK_Pool_Free, and keeps what its
//     owner wrote into it while it is live;
//   - addresses no pool owns (heap, stack, null) are refused;
//   - the registry holds one pool per size ever asked for, newest first;
// and at the end every live object goes back, the registry is torn down and
// the heap holds exactly what it held before the input ran.
//
// Input: operations, each an op byte (op % 10) and its fields:
//   0-2  allocate (size byte % 33: 0 to 32 bytes)
//   3    allocate (16-bit size % 513)
//   4    allocate many of one size (size byte % 33, 16-bit count % 2100),
//        enough to cross chunk boundaries
//   5    allocate a size whose chunk cannot fit in memory (shift byte, byte)
//   6, 7 free a live object (16-bit pick)
//   8    free the most recently allocated live objects (count byte)
//   9    free an address no pool owns (byte: null, heap or stack)
#include "fuzz_support.h"

#include "alloc_hook.h"
#include "sjis.h"
#include "zk_core.h"
#include "zk_pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kSlotsPerChunk = 1024;
// Allocation stops adding objects past this many live ones, which keeps one
// input's run within a second whatever it asks for.
constexpr size_t kMaxLive = 1 << 13;
const char kUntouched[] = "fuzz: message left as it was";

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
    return slot * kSlotsPerChunk > SIZE_MAX;
}

struct PoolModel {
    size_t size = 0;
    // Released objects and the chunks they were carved from, the last one on
    // top.
    std::vector<std::pair<uintptr_t, uintptr_t>> freed;
    uintptr_t chunk = 0;      // newest chunk's start, 0 before the first
    uintptr_t next_fresh = 0; // next slot of the newest chunk never handed out
    size_t fresh_left = 0;    // how many of those remain
};

struct Live {
    size_t size;
    uintptr_t chunk;
    uint8_t fill;
    uint64_t serial; // allocation order, for "most recent"
    size_t slot;     // its place in Model::order
};

struct Model {
    std::vector<PoolModel> pools;       // newest first, as the registry keeps them
    std::map<uintptr_t, Live> live;     // by address, for the overlap test
    std::vector<uintptr_t> order;       // live addresses, for picking one
    std::map<uint64_t, uintptr_t> ages; // live addresses by serial, newest last
    std::vector<uintptr_t> chunks;      // every chunk start seen
    uint64_t serial = 0;

    PoolModel *Find(size_t size)
    {
        for (PoolModel &p : pools) {
            if (p.size == size) {
                return &p;
            }
        }
        return nullptr;
    }
};

const ZK_Pool *RegistryPool(size_t size)
{
    for (const ZK_Pool *p = zk_pool_registry->pools; p != nullptr; p = p->next) {
        if (p->object_size == size) {
            return p;
        }
    }
    return nullptr;
}

void CheckRegistry(const Model &model)
{
    const ZK_Pool *p = zk_pool_registry->pools;
    for (const PoolModel &m : model.pools) {
        FUZZ_CHECK(p != nullptr);
        FUZZ_CHECK(p->object_size == m.size);
        FUZZ_CHECK(p->chunk_size == kSlotsPerChunk);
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
    ZK_SetError("%s", kUntouched);
    void *object = ZK_Pool_Alloc(size);
    const auto address = reinterpret_cast<uintptr_t>(object);

    if (size == 0) {
        // Refused by the pool constructor: no pool is made.
        FUZZ_CHECK(object == nullptr);
        FUZZ_CHECK(sjis::Failed("object_size != 0 && chunk_size != 0") == ZK_GetError());
        return;
    }
    PoolModel *pool = model.Find(size);
    if (pool == nullptr) {
        model.pools.insert(model.pools.begin(), PoolModel{});
        pool = &model.pools.front();
        pool->size = size;
    }
    if (ChunkTooLarge(size)) {
        // The pool is made and stays, with no chunk.
        FUZZ_CHECK(object == nullptr);
        FUZZ_CHECK(sjis::kOutOfMemory == ZK_GetError());
        return;
    }
    FUZZ_CHECK(object != nullptr);
    FUZZ_CHECK(std::strcmp(ZK_GetError(), kUntouched) == 0);
    FUZZ_CHECK(address % sizeof(void *) == 0);

    const size_t slot = SlotSize(size);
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
        // A new chunk: the object is its slot 1, slot 0 holding the link.
        chunk = address - slot;
        for (uintptr_t seen : model.chunks) {
            FUZZ_CHECK(seen != chunk);
        }
        model.chunks.push_back(chunk);
        pool->chunk = chunk;
        pool->next_fresh = address + slot;
        pool->fresh_left = kSlotsPerChunk - 2;
    }
    const uintptr_t offset = address - chunk;
    FUZZ_CHECK(offset % slot == 0 && offset >= slot && offset < kSlotsPerChunk * slot);

    // No overlap with the live neighbours on either side.
    auto after = model.live.lower_bound(address);
    FUZZ_CHECK(after == model.live.end() || address + size <= after->first);
    if (after != model.live.begin()) {
        auto before = std::prev(after);
        FUZZ_CHECK(before->first + before->second.size <= address);
    }
    const ZK_Pool *owner = RegistryPool(size);
    FUZZ_CHECK(owner != nullptr && ZK_Pool_Contains(owner, object) == 1);

    const auto fill = static_cast<uint8_t>(model.serial * 37 + 11);
    std::memset(object, fill, size);
    // A reused object keeps the chunk it was first carved from.
    model.live[address] = Live{size, chunk, fill, model.serial, model.order.size()};
    model.order.push_back(address);
    model.ages[model.serial++] = address;
}

void Release(Model &model, std::map<uintptr_t, Live>::iterator it)
{
    const uintptr_t address = it->first;
    const Live object = it->second;
    auto *bytes = reinterpret_cast<unsigned char *>(address);
    // Every byte still holds the fill: the first does, and each equals the
    // next.
    FUZZ_CHECK(bytes[0] == object.fill && std::memcmp(bytes, bytes + 1, object.size - 1) == 0);
    ZK_SetError("%s", kUntouched);
    FUZZ_CHECK(ZK_Pool_Free(bytes) == 0);
    FUZZ_CHECK(std::strcmp(ZK_GetError(), kUntouched) == 0);
    model.Find(object.size)->freed.emplace_back(address, object.chunk);
    // The last of the order takes the released one's place.
    const uintptr_t moved = model.order.back();
    model.order[object.slot] = moved;
    model.live[moved].slot = object.slot;
    model.order.pop_back();
    model.ages.erase(object.serial);
    model.live.erase(address);
}

void ReleaseForeign(const Model &model, uint8_t which)
{
    ZK_SetError("%s", kUntouched);
    switch (which % 3) {
    case 0:
        FUZZ_CHECK(ZK_Pool_Free(nullptr) == -1);
        // Each pool's address test refuses null; with no pool, nothing is
        // tested and nothing stored.
        if (model.pools.empty()) {
            FUZZ_CHECK(std::strcmp(ZK_GetError(), kUntouched) == 0);
        } else {
            FUZZ_CHECK(sjis::Failed("self != NULL && ptr != NULL") == ZK_GetError());
        }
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
    FUZZ_CHECK(std::strcmp(ZK_GetError(), kUntouched) == 0);
}

void CheckNoRegistry()
{
    FUZZ_CHECK(zk_pool_registry == nullptr);
    const std::string refused = sjis::Failed("self != NULL");
    ZK_SetError("%s", kUntouched);
    FUZZ_CHECK(ZK_Pool_Alloc(16) == nullptr);
    FUZZ_CHECK(refused == ZK_GetError());
    ZK_SetError("%s", kUntouched);
    int local = 0;
    FUZZ_CHECK(ZK_Pool_Free(&local) == -1);
    FUZZ_CHECK(refused == ZK_GetError());
}

void Run(fuzz::Input &in)
{
    CheckNoRegistry();
    FUZZ_CHECK(ZK_PoolRegistry_Install() == 0);
    Model model;

    while (!in.Empty()) {
        const uint8_t op = in.U8();
        switch (op % 10) {
        case 0:
        case 1:
        case 2:
            Allocate(model, in.U8() % 33);
            break;
        case 3:
            Allocate(model, in.U16() % 513);
            break;
        case 4: {
            const size_t size = in.U8() % 33;
            for (unsigned n = in.U16() % 2100; n > 0; --n) {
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
            for (unsigned n = in.U8(); n > 0 && !model.ages.empty(); --n) {
                Release(model, model.live.find(model.ages.rbegin()->second));
            }
            break;
        }
        default:
            ReleaseForeign(model, in.U8());
            break;
        }
        CheckRegistry(model);
    }

    // Whatever is still live goes back, and is accepted.
    while (!model.live.empty()) {
        Release(model, model.live.begin());
    }
    CheckRegistry(model);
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
