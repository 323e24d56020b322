// zelkit's object pools against glibc malloc/free, Boost.Pool (boost::pool<>)
// and the bare pop and push of an intrusive free list, the floor any pool
// stands on.  mimalloc runs the same workloads in bench_pool_mimalloc: it
// replaces malloc process-wide, so it cannot share this process with glibc.
#include "pool_workloads.h"

#include <boost/pool/pool.hpp>

#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::size_t GlibcFootprint()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A registry of its own for each run; the pool for the size is made by the
// first request, as a user's would be.
struct Zelkit {
    std::size_t size;
    explicit Zelkit(std::size_t object_size) : size(object_size) { ZK_PoolRegistry_Install(); }
    ~Zelkit() { ZK_PoolRegistry_Uninstall(); }
    Zelkit(const Zelkit &) = delete;
    Zelkit &operator=(const Zelkit &) = delete;
    void *Alloc() { return ZK_Pool_Alloc(size); }
    void Free(void *p) { ZK_Pool_Free(p); }
    static std::size_t Footprint() { return GlibcFootprint(); }
};

struct Glibc {
    std::size_t size;
    explicit Glibc(std::size_t object_size) : size(object_size) {}
    void *Alloc() { return std::malloc(size); }
    void Free(void *p) { std::free(p); }
    static std::size_t Footprint() { return GlibcFootprint(); }
};

// boost::pool<> as a user would make it: the requested size and the
// default growth (32 objects first, doubling).
struct BoostPool {
    boost::pool<> pool;
    explicit BoostPool(std::size_t object_size) : pool(object_size) {}
    void *Alloc() { return pool.malloc(); }
    void Free(void *p) { pool.free(p); }
    static std::size_t Footprint() { return GlibcFootprint(); }
};

// The limit: an intrusive free list, its pop and its push inlined into the
// loop.  Slots as zelkit's, pointer-sized multiples, in blocks of a chunk's
// objects, a new block whenever the list runs dry (never inside a timed
// loop, whose pairs give back what they take).
struct FreeList {
    std::size_t words;
    std::vector<std::vector<void *>> blocks;
    void *head = nullptr;
    explicit FreeList(std::size_t object_size) : words((object_size + sizeof(void *) - 1) / sizeof(void *)) {}
    void Refill()
    {
        std::vector<void *> &block = blocks.emplace_back(bench::kObjectsPerChunk * words);
        for (std::size_t i = bench::kObjectsPerChunk; i-- > 0;) {
            void **slot = &block[i * words];
            *slot = head;
            head = slot;
        }
    }
    void *Alloc()
    {
        if (head == nullptr) {
            Refill();
        }
        void *p = head;
        head = *static_cast<void **>(p);
        return p;
    }
    void Free(void *p)
    {
        *static_cast<void **>(p) = head;
        head = p;
    }
    static std::size_t Footprint() { return GlibcFootprint(); }
};

// How the owner search grows with the number of pools: the measured size's
// pool is made first, so it is the oldest and the last one both
// ZK_Pool_Alloc (finding the pool by size) and ZK_Pool_Free (finding it by
// address) reach; each other pool holds one chunk.
void PairAmongPools(benchmark::State &state, std::size_t pools)
{
    Zelkit allocator(16);
    void *first = allocator.Alloc();
    std::vector<void *> others;
    for (std::size_t i = 1; i < pools; ++i) {
        others.push_back(ZK_Pool_Alloc(1000 + i));
    }
    allocator.Free(first);
    for (auto _ : state) {
        void *p = allocator.Alloc();
        benchmark::DoNotOptimize(p);
        allocator.Free(p);
    }
    for (void *p : others) {
        ZK_Pool_Free(p);
    }
    bench::OpsPerIteration(state, 1);
}

void Register()
{
    bench::RegisterPool<Zelkit>("zelkit", {true, true});
    bench::RegisterPool<Glibc>("glibc", {false, true});
    bench::RegisterPool<BoostPool>("boost::pool", {false, true});
    bench::RegisterPool<FreeList>("free list", {false, false});
    for (const std::size_t pools : {std::size_t{1}, std::size_t{10}, std::size_t{100}}) {
        benchmark::RegisterBenchmark(("pool/pools/size:16/pools:" + std::to_string(pools) + "/zelkit").c_str(),
                                     [=](benchmark::State &st) { PairAmongPools(st, pools); });
    }
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    return bench::Main(argc, argv);
}
