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
    // Committed bytes: mimalloc keeps no count of bytes in use, and what it
    // commits is what the objects cost the machine.
    static std::size_t Footprint()
    {
        std::size_t elapsed, user, system, rss, peak_rss, commit, peak_commit, faults;
        mi_process_info(&elapsed, &user, &system, &rss, &peak_rss, &commit, &peak_commit, &faults);
        return commit;
    }
};

} // namespace

int main(int argc, char **argv)
{
    bench::RegisterPool<Mimalloc>("mimalloc", {false, true});
    return bench::Main(argc, argv);
}
