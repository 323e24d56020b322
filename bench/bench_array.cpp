// ZK_Array against std::vector<void *> and GLib's GPtrArray: appending n
// pointers then clearing, the way zelkit's own users fill and empty their
// lists.
//
// "append+clear" reuses one container, so after the first round no storage
// grows (all three keep their capacity when cleared); "fresh" makes the
// container, fills it from nothing and destroys it, growth included.  The
// callback variants pair ZK_Array's free_func with GPtrArray's element free
// function; init_func has no GLib counterpart and is measured on its own.
// "zelkit" is ZK_Array_Insert as a call compiles (its append into room is
// inline from the header), "zelkit(call)" the function itself, and "heap
// record" the floor any record-based append stands on.
#include "bench_support.h"

#include "zk_array.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Callbacks with an effect the optimiser must keep; both containers call
// them through a pointer, so neither can inline them.
std::uintptr_t g_seen;

int InitObject(void *object)
{
    g_seen += reinterpret_cast<std::uintptr_t>(object);
    return 0;
}

void FreeObject(void *object)
{
    g_seen -= reinterpret_cast<std::uintptr_t>(object);
}

void GFreeObject(gpointer object)
{
    FreeObject(object);
}

enum class Callbacks { None, Free, InitAndFree };

ZK_Array *MakeArray(Callbacks callbacks)
{
    switch (callbacks) {
    case Callbacks::None: return ZK_Array_Create(nullptr, nullptr);
    case Callbacks::Free: return ZK_Array_Create(nullptr, FreeObject);
    case Callbacks::InitAndFree: return ZK_Array_Create(InitObject, FreeObject);
    }
    return nullptr;
}

void FillZk(ZK_Array *array, int n)
{
    for (int i = 0; i < n; ++i) {
        // The record is public: appending is an insert at its count.
        ZK_Array_Insert(array, array->count, bench::Object(static_cast<std::uintptr_t>(i)));
    }
}

// The same appends through the function itself, as a call through a
// pointer or from a compiler that does not inline would make them.
void FillZkCall(ZK_Array *array, int n)
{
    for (int i = 0; i < n; ++i) {
        (ZK_Array_Insert)(array, array->count, bench::Object(static_cast<std::uintptr_t>(i)));
    }
}

void ZkAppendClearCall(benchmark::State &state, int n)
{
    ZK_Array *array = MakeArray(Callbacks::None);
    for (auto _ : state) {
        FillZkCall(array, n);
        benchmark::DoNotOptimize(array->items);
        ZK_Array_Erase(array, 0, array->count);
    }
    ZK_Array_Destroy(array);
    bench::OpsPerIteration(state, n);
}

// The floor for any append whose count lives in a heap record the caller
// can see, as ZK_Array's does: one inline store and count update, growth
// out of line.  Each append's slot then depends on the store of the one
// before; std::vector escapes that by keeping its end in a register.
struct Record {
    void **items;
    int capacity;
    int count;
};

__attribute__((noinline)) void GrowRecord(Record *record)
{
    record->capacity = 2 * record->capacity + 4;
    record->items = static_cast<void **>(std::realloc(record->items, sizeof(void *) * record->capacity));
}

void RecordAppendClear(benchmark::State &state, int n)
{
    Record *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
    benchmark::DoNotOptimize(record);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            if (__builtin_expect(record->count >= record->capacity, 0)) {
                GrowRecord(record);
            }
            record->items[record->count] = bench::Object(static_cast<std::uintptr_t>(i));
            ++record->count;
        }
        benchmark::DoNotOptimize(record->items);
        record->count = 0;
        benchmark::ClobberMemory();
    }
    std::free(record->items);
    std::free(record);
    bench::OpsPerIteration(state, n);
}

void ZkAppendClear(benchmark::State &state, int n, Callbacks callbacks)
{
    ZK_Array *array = MakeArray(callbacks);
    for (auto _ : state) {
        FillZk(array, n);
        benchmark::DoNotOptimize(array->items);
        ZK_Array_Erase(array, 0, array->count);
    }
    ZK_Array_Destroy(array);
    bench::OpsPerIteration(state, n);
}

void ZkFresh(benchmark::State &state, int n, Callbacks callbacks)
{
    for (auto _ : state) {
        ZK_Array *array = MakeArray(callbacks);
        FillZk(array, n);
        benchmark::DoNotOptimize(array->items);
        ZK_Array_Destroy(array);
    }
    bench::OpsPerIteration(state, n);
}

void VectorAppendClear(benchmark::State &state, int n)
{
    std::vector<void *> vector;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            vector.push_back(bench::Object(static_cast<std::uintptr_t>(i)));
        }
        benchmark::DoNotOptimize(vector.data());
        vector.clear();
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, n);
}

void VectorFresh(benchmark::State &state, int n)
{
    for (auto _ : state) {
        std::vector<void *> vector;
        for (int i = 0; i < n; ++i) {
            vector.push_back(bench::Object(static_cast<std::uintptr_t>(i)));
        }
        benchmark::DoNotOptimize(vector.data());
    }
    bench::OpsPerIteration(state, n);
}

GPtrArray *MakeGArray(bool free_func)
{
    return free_func ? g_ptr_array_new_with_free_func(GFreeObject) : g_ptr_array_new();
}

void FillG(GPtrArray *array, int n)
{
    for (int i = 0; i < n; ++i) {
        g_ptr_array_add(array, bench::Object(static_cast<std::uintptr_t>(i)));
    }
}

void GAppendClear(benchmark::State &state, int n, bool free_func)
{
    GPtrArray *array = MakeGArray(free_func);
    for (auto _ : state) {
        FillG(array, n);
        benchmark::DoNotOptimize(array->pdata);
        // Runs the element free function on each, as ZK_Array_Erase does.
        g_ptr_array_remove_range(array, 0, array->len);
    }
    g_ptr_array_free(array, TRUE);
    bench::OpsPerIteration(state, n);
}

void GFresh(benchmark::State &state, int n, bool free_func)
{
    for (auto _ : state) {
        GPtrArray *array = MakeGArray(free_func);
        FillG(array, n);
        benchmark::DoNotOptimize(array->pdata);
        g_ptr_array_free(array, TRUE);
    }
    bench::OpsPerIteration(state, n);
}

// Names read "array/<workload>/n:<n>/<implementation>"; the report script
// compares the implementations of one workload and n.
void Register()
{
    for (const bool fresh : {false, true}) {
        for (const int n : {16, 1000, 1000000}) {
            const std::string prefix =
                std::string("array/") + (fresh ? "fresh" : "append+clear") + "/n:" + std::to_string(n) + "/";
            auto add = [&](const char *impl, auto &&fn) { benchmark::RegisterBenchmark((prefix + impl).c_str(), fn); };
            const struct {
                const char *name;
                Callbacks callbacks;
            } zk[] = {{"zelkit", Callbacks::None},
                      {"zelkit+free_func", Callbacks::Free},
                      {"zelkit+init_func+free_func", Callbacks::InitAndFree}};
            for (const auto &z : zk) {
                const Callbacks c = z.callbacks;
                add(z.name, [=](benchmark::State &s) { fresh ? ZkFresh(s, n, c) : ZkAppendClear(s, n, c); });
            }
            if (!fresh) {
                add("zelkit(call)", [=](benchmark::State &s) { ZkAppendClearCall(s, n); });
                add("heap record", [=](benchmark::State &s) { RecordAppendClear(s, n); });
            }
            add("std::vector", [=](benchmark::State &s) { fresh ? VectorFresh(s, n) : VectorAppendClear(s, n); });
            for (const bool free_func : {false, true}) {
                add(free_func ? "GPtrArray+free_func" : "GPtrArray",
                    [=](benchmark::State &s) { fresh ? GFresh(s, n, free_func) : GAppendClear(s, n, free_func); });
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    return bench::Main(argc, argv);
}
