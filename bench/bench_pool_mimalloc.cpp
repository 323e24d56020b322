// mimalloc on the pool workloads of bench_pool.  It replaces malloc and free
// in every process that links it, hence a process of its own; the figures
// sit beside bench_pool's in the same run of the benchmark script.
#include "pool_workloads.h"

#include <mimalloc.h>

namespace {

struct Mimalloc {
    std::size_t size;
    explicit Mimalloc(std::size_t object_size) : size(object_size) {}
    void *Alloc() { return mi_malloc(size); }
    void Free(void *p) { mi_free(p); }
    // This build of mimalloc counts neither bytes in use nor committed
    // ones, so its figure is the size of the block each object got (its size
    // class, from mi_usable_size); the pages' own headers, well under one
    // per cent, are left out.
    static std::size_t BlockSize(void *p) { return mi_usable_size(p); }
};

} // namespace

int main(int argc, char **argv)
{
    bench::RegisterPool<Mimalloc>("mimalloc", {false, true});
    return bench::Main(argc, argv);
}
