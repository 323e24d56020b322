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
//
// "remove-fast" keeps n objects and replaces one per operation: the object
// in a pseudo-random slot is removed in constant time (the last one moves
// into its slot) and a new one is appended, as a game's entity list churns.
// "sort" refills n objects in a fixed shuffled order and sorts them by an
// int key each object points to; GLib's comparison gets pointers to the
// slots, zelkit's the objects, and both read the same keys.
#include "bench_support.h"

#include "zk_array.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Each contender behind the same four operations, so all run the very same
// loops: made empty, n appends, emptied keeping its storage, destroyed.
class Zelkit {
public:
    explicit Zelkit(Callbacks callbacks)
        : array_(ZK_Array_Create(callbacks == Callbacks::InitAndFree ? InitObject : nullptr,
                                 callbacks == Callbacks::None ? nullptr : FreeObject))
    {
    }
    ~Zelkit() { ZK_Array_Destroy(array_); }
    Zelkit(const Zelkit &) = delete;
    Zelkit &operator=(const Zelkit &) = delete;
    // The record is public: appending is an insert at its count.
    void Append(void *object) { ZK_Array_Insert(array_, array_->count, object); }
    void Clear() { ZK_Array_Erase(array_, 0, array_->count); }
    const void *Data() const { return array_->items; }

protected:
    ZK_Array *array_;
};

// The same appends through the function itself, as a call through a
// pointer or from a compiler that does not inline would make them.
class ZelkitCall : public Zelkit {
public:
    ZelkitCall() : Zelkit(Callbacks::None) {}
    void Append(void *object) { (ZK_Array_Insert)(array_, array_->count, object); }
};

class Vector {
public:
    void Append(void *object) { vector_.push_back(object); }
    void Clear() { vector_.clear(); }
    const void *Data() const { return vector_.data(); }

private:
    std::vector<void *> vector_;
};

class GArray {
public:
    explicit GArray(bool free_func)
        : array_(free_func ? g_ptr_array_new_with_free_func(GFreeObject) : g_ptr_array_new())
    {
    }
    ~GArray() { g_ptr_array_free(array_, TRUE); }
    GArray(const GArray &) = delete;
    GArray &operator=(const GArray &) = delete;
    void Append(void *object) { g_ptr_array_add(array_, object); }
    // Runs the element free function on each, as ZK_Array_Erase does.
    void Clear() { g_ptr_array_remove_range(array_, 0, array_->len); }
    const void *Data() const { return array_->pdata; }

private:
    GPtrArray *array_;
};

// The floor for any append whose count lives in a heap record the caller
// can see, as ZK_Array's does: one inline store and count update, growth
// out of line.  Each append's slot then depends on the store of the one
// before; std::vector escapes that by keeping its end in a register.
class HeapRecord {
public:
    HeapRecord() : record_(static_cast<Record *>(std::calloc(1, sizeof(Record)))) { benchmark::DoNotOptimize(record_); }
    ~HeapRecord()
    {
        std::free(record_->items);
        std::free(record_);
    }
    HeapRecord(const HeapRecord &) = delete;
    HeapRecord &operator=(const HeapRecord &) = delete;
    void Append(void *object)
    {
        if (__builtin_expect(record_->count >= record_->capacity, 0)) {
            Grow(record_);
        }
        record_->items[record_->count] = object;
        ++record_->count;
    }
    void Clear() { record_->count = 0; }
    const void *Data() const { return record_->items; }

private:
    struct Record {
        void **items;
        int capacity;
        int count;
    };
    __attribute__((noinline)) static void Grow(Record *record)
    {
        record->capacity = 2 * record->capacity + 4;
        record->items =
            static_cast<void **>(std::realloc(record->items, sizeof(void *) * static_cast<size_t>(record->capacity)));
    }
    Record *record_;
};

template <class C, class... Args> void AppendClear(benchmark::State &state, int n, Args... args)
{
    C container(args...);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            container.Append(bench::Object(static_cast<std::uintptr_t>(i)));
        }
        benchmark::DoNotOptimize(container.Data());
        container.Clear();
        benchmark::ClobberMemory();
    }
    bench::OpsPerIteration(state, n);
}

template <class C, class... Args> void Fresh(benchmark::State &state, int n, Args... args)
{
    for (auto _ : state) {
        C container(args...);
        for (int i = 0; i < n; ++i) {
            container.Append(bench::Object(static_cast<std::uintptr_t>(i)));
        }
        benchmark::DoNotOptimize(container.Data());
    }
    bench::OpsPerIteration(state, n);
}

// Names read "array/<workload>/n:<n>/<implementation>"; the report script
// compares the implementations of one workload and n.
template <class C, class... Args> void Add(const std::string &name, bool fresh, int n, Args... args)
{
    const std::string full =
        std::string("array/") + (fresh ? "fresh" : "append+clear") + "/n:" + std::to_string(n) + "/" + name;
    benchmark::RegisterBenchmark(full.c_str(), [=](benchmark::State &state) {
        fresh ? Fresh<C>(state, n, args...) : AppendClear<C>(state, n, args...);
    });
}

// The n-th step of a fixed pseudo-random sequence, the same for every
// contender.
std::uint32_t Random(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void RemoveFastZelkit(benchmark::State &state, int n, bool free_func)
{
    ZK_Array *array = ZK_Array_Create(nullptr, free_func ? FreeObject : nullptr);
    for (int i = 0; i < n; ++i) {
        ZK_Array_Insert(array, array->count, bench::Object(static_cast<std::uintptr_t>(i)));
    }
    std::uint32_t random = 1;
    std::uintptr_t next = static_cast<std::uintptr_t>(n);
    for (auto _ : state) {
        ZK_Array_RemoveFast(array, static_cast<int>(Random(random) % static_cast<std::uint32_t>(n)));
        ZK_Array_Insert(array, array->count, bench::Object(next++));
    }
    benchmark::DoNotOptimize(array->items);
    ZK_Array_Destroy(array);
}

void RemoveFastGLib(benchmark::State &state, int n, bool free_func)
{
    GPtrArray *array = free_func ? g_ptr_array_new_with_free_func(GFreeObject) : g_ptr_array_new();
    for (int i = 0; i < n; ++i) {
        g_ptr_array_add(array, bench::Object(static_cast<std::uintptr_t>(i)));
    }
    std::uint32_t random = 1;
    std::uintptr_t next = static_cast<std::uintptr_t>(n);
    for (auto _ : state) {
        g_ptr_array_remove_index_fast(array, Random(random) % static_cast<std::uint32_t>(n));
        g_ptr_array_add(array, bench::Object(next++));
    }
    benchmark::DoNotOptimize(array->pdata);
    g_ptr_array_free(array, TRUE);
}

// n objects, each an int key, in a fixed shuffled order.
struct SortInput {
    std::vector<int> keys;
    std::vector<void *> order;
    explicit SortInput(int n) : keys(static_cast<size_t>(n))
    {
        std::uint32_t random = 7;
        for (int &key : keys) {
            key = static_cast<int>(Random(random) % 1000000u);
        }
        for (int &key : keys) {
            order.push_back(&key);
        }
    }
};

int CompareObjects(const void *a, const void *b)
{
    const int ka = *static_cast<const int *>(a);
    const int kb = *static_cast<const int *>(b);
    return (ka > kb) - (ka < kb);
}

gint CompareSlots(gconstpointer a, gconstpointer b)
{
    return CompareObjects(*static_cast<void *const *>(a), *static_cast<void *const *>(b));
}

// The same order through ZK_Array_SortWithData, its data unused.
int CompareObjectsWithData(const void *a, const void *b, void *)
{
    return CompareObjects(a, b);
}

// The array as appends leave it (spare slots from the last growth, which
// the sort uses as its buffer), or reserved to exactly n, with none; sorted
// by ZK_Array_Sort or, with_data, by ZK_Array_SortWithData.
void SortZelkit(benchmark::State &state, int n, bool exact, bool with_data)
{
    const SortInput input(n);
    ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
    if (exact) {
        ZK_Array_Reserve(array, n);
    } else {
        for (void *object : input.order) {
            ZK_Array_Insert(array, array->count, object);
        }
    }
    for (auto _ : state) {
        std::memcpy(array->items, input.order.data(), input.order.size() * sizeof(void *));
        array->count = n;
        if (with_data) {
            ZK_Array_SortWithData(array, CompareObjectsWithData, nullptr);
        } else {
            ZK_Array_Sort(array, CompareObjects);
        }
        benchmark::DoNotOptimize(array->items[0]);
    }
    ZK_Array_Destroy(array);
    bench::OpsPerIteration(state, n);
}

void SortGLib(benchmark::State &state, int n)
{
    const SortInput input(n);
    GPtrArray *array = g_ptr_array_sized_new(static_cast<guint>(n));
    g_ptr_array_set_size(array, n);
    for (auto _ : state) {
        std::memcpy(array->pdata, input.order.data(), input.order.size() * sizeof(void *));
        g_ptr_array_sort(array, CompareSlots);
        benchmark::DoNotOptimize(array->pdata[0]);
    }
    g_ptr_array_free(array, TRUE);
    bench::OpsPerIteration(state, n);
}

void AddOne(const std::string &name, void (*run)(benchmark::State &, int, bool), int n, bool free_func)
{
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
        run(state, n, free_func);
        bench::OpsPerIteration(state, 1);
    });
}

void Register()
{
    for (const int n : {16, 1000, 100000}) {
        const std::string prefix = "array/remove-fast/n:" + std::to_string(n) + "/";
        AddOne(prefix + "zelkit", RemoveFastZelkit, n, false);
        AddOne(prefix + "zelkit+free_func", RemoveFastZelkit, n, true);
        AddOne(prefix + "GPtrArray", RemoveFastGLib, n, false);
        AddOne(prefix + "GPtrArray+free_func", RemoveFastGLib, n, true);
    }
    for (const int n : {16, 1000, 100000, 1000000}) {
        const std::string prefix = "array/sort/n:" + std::to_string(n) + "/";
        benchmark::RegisterBenchmark((prefix + "zelkit").c_str(), SortZelkit, n, false, false);
        benchmark::RegisterBenchmark((prefix + "zelkit(with-data)").c_str(), SortZelkit, n, false, true);
        benchmark::RegisterBenchmark((prefix + "zelkit(exact-capacity)").c_str(), SortZelkit, n, true, false);
        benchmark::RegisterBenchmark((prefix + "GPtrArray").c_str(), SortGLib, n);
    }

    for (const bool fresh : {false, true}) {
        for (const int n : {16, 1000, 1000000}) {
            Add<Zelkit>("zelkit", fresh, n, Callbacks::None);
            Add<Zelkit>("zelkit+free_func", fresh, n, Callbacks::Free);
            Add<Zelkit>("zelkit+init_func+free_func", fresh, n, Callbacks::InitAndFree);
            if (!fresh) {
                Add<ZelkitCall>("zelkit(call)", fresh, n);
                Add<HeapRecord>("heap record", fresh, n);
            }
            Add<Vector>("std::vector", fresh, n);
            Add<GArray>("GPtrArray", fresh, n, false);
            Add<GArray>("GPtrArray+free_func", fresh, n, true);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    return bench::Main(argc, argv);
}
