#include "zk_array.h"

#include "zk_private.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

ZK_Array *ZK_Array_Create(ZK_ArrayInitFunc init_func, ZK_ArrayFreeFunc free_func)
{
    auto *array = static_cast<ZK_Array *>(std::malloc(sizeof(ZK_Array)));
    if (array == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    array->items = nullptr;
    array->capacity = 0;
    array->count = 0;
    array->init_func = init_func;
    array->free_func = free_func;
    array->busy = 0;
    return array;
}

namespace {

// While one of an array's callbacks runs, the array's busy field is set and
// the outer call keeps the callbacks it runs in locals.  The guard lives
// apart from the public callback fields, so a callback that writes them
// neither turns the refusal off nor has its write undone: the write holds
// from the next call on.  Every inline fast path of the header tests busy.
bool InCallback(const ZK_Array *array)
{
    return array->busy != 0;
}

// The callbacks a busy stretch runs: the array's as they were when it began.
// Marking and unmarking are plain calls, not a guard object: a destructor
// would make the library need the C++ runtime's unwinder, which C programs
// linking it do not have; every way out of a busy stretch unmarks by hand.
struct Callbacks {
    ZK_ArrayInitFunc init_func;
    ZK_ArrayFreeFunc free_func;
};

Callbacks MarkBusy(ZK_Array *array)
{
    array->busy = 1;
    return {array->init_func, array->free_func};
}

void Unmark(ZK_Array *array)
{
    array->busy = 0;
}

} // namespace

void ZK_Array_Destroy(ZK_Array *array)
{
    if (array == nullptr) {
        return;
    }
    ZK_CHECK_VOID(!InCallback(array));
    ZK_Array_Erase(array, 0, array->count);
    std::free(array->items);
    std::free(array);
}

int ZK_Array_Reserve(ZK_Array *array, int capacity)
{
    ZK_CHECK(array != NULL && capacity > 0, -1);
    ZK_CHECK(!InCallback(array), -1);
    if (array->capacity >= capacity) {
        return 0;
    }
    // A request whose byte size does not fit size_t is as unservable as one
    // malloc refuses.  Only where size_t is 32 bits can an int count be too
    // many; elsewhere the test is not compiled.
    if constexpr (static_cast<size_t>(INT_MAX) > SIZE_MAX / sizeof(void *)) {
        if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(void *)) {
            ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
            return -1;
        }
    }
    auto *items = static_cast<void **>(std::malloc(static_cast<size_t>(capacity) * sizeof(void *)));
    if (items == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return -1;
    }
    // Only the used slots carry anything worth keeping.
    if (array->items != nullptr) {
        if (array->count > 0) {
            std::memcpy(items, array->items, static_cast<size_t>(array->count) * sizeof(void *));
        }
        std::free(array->items);
    }
    array->items = items;
    array->capacity = capacity;
    return 0;
}

namespace {

// Everything of an insert but the plain append into room: the checks that
// refuse it, growth, init_func and the move.  Out of line, so the append
// needs no stack frame.
ZK_NOINLINE int InsertGeneral(ZK_Array *array, int iterator, void *object)
{
    ZK_CHECK(array != NULL, -1);
    ZK_CHECK(!InCallback(array), -1);
    const int count = array->count;
    if (iterator < 0 || iterator > count) {
        ZK_SetError(ZK_MSG_ARRAY_INSERT_ITERATOR);
        return -1;
    }
    if (count >= array->capacity) {
        // 2c + 4 in a wider type: past INT_MAX slots the array cannot grow
        // further, and the request for INT_MAX then fails as a full heap.
        const long long wanted = 2LL * array->capacity + 4;
        const int grown =
            wanted > INT_MAX ? INT_MAX : static_cast<int>(wanted); // GCOVR_EXCL_BR_LINE: past 2^30 slots only
        if (ZK_Array_Reserve(array, grown) != 0) {
            return -1;
        }
        // GCOVR_EXCL_START: a full array of INT_MAX slots (16 GiB) only
        if (count >= array->capacity) {
            ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
            return -1;
        }
        // GCOVR_EXCL_STOP
    }
    if (array->init_func != nullptr) {
        const Callbacks saved = MarkBusy(array);
        const int refused = saved.init_func(object);
        Unmark(array);
        if (refused != 0) {
            ZK_SetError(ZK_MSG_ARRAY_INSERT_INIT);
            return -1;
        }
    }
    void **slot = array->items + iterator;
    if (iterator < count) {
        std::memmove(slot + 1, slot, static_cast<size_t>(count - iterator) * sizeof(void *));
    }
    *slot = object;
    array->count = count + 1;
    return 0;
}

} // namespace

// In parentheses here and for ZK_Array_Erase: the header's inline forms
// have the same names.
int(ZK_Array_Insert)(ZK_Array *array, int iterator, void *object)
{
    // An append into room with no init_func passes every check and runs
    // nothing: the object is stored at once.
    if (array != nullptr && iterator == array->count && iterator < array->capacity && array->init_func == nullptr &&
        array->busy == 0) {
        array->items[iterator] = object;
        array->count = iterator + 1;
        return 0;
    }
    return InsertGeneral(array, iterator, object);
}

int(ZK_Array_Append)(ZK_Array *array, void *object)
{
    ZK_CHECK(array != NULL, -1);
    return (ZK_Array_Insert)(array, array->count, object);
}

int(ZK_Array_Erase)(ZK_Array *array, int begin, int end)
{
    ZK_CHECK(array != NULL, -1);
    ZK_CHECK(!InCallback(array), -1);
    const int count = array->count;
    if (end < 0) {
        end = 0;
    }
    if (end > count) {
        end = count;
    }
    if (begin > count) {
        begin = count;
    }
    // A negative begin would reach below slot 0; no slot lies there.
    if (begin < 0) {
        begin = 0;
    }
    if (begin == end) {
        return 0;
    }
    ZK_CHECK(begin < end, -1);
    void **items = array->items;
    if (array->free_func != nullptr) {
        const Callbacks saved = MarkBusy(array);
        for (int i = begin; i < end; ++i) {
            saved.free_func(items[i]);
        }
        Unmark(array);
    }
    if (end < count) {
        std::memmove(items + begin, items + end, static_cast<size_t>(count - end) * sizeof(void *));
    }
    array->count = count - (end - begin);
    return 0;
}

void *ZK_Array_Get(const ZK_Array *array, int index)
{
    ZK_CHECK(array != NULL, nullptr);
    if (index < 0 || index >= array->count) {
        ZK_SetError(ZK_MSG_ARRAY_GET);
        return nullptr;
    }
    return array->items[index];
}

int ZK_Array_GetSize(const ZK_Array *array)
{
    return array != nullptr ? array->count : 0;
}

int ZK_Array_Set(ZK_Array *array, int index, void *object)
{
    ZK_CHECK(array != NULL, -1);
    ZK_CHECK(!InCallback(array), -1);
    ZK_CHECK(index >= 0 && index < array->count, -1);
    void *const old = array->items[index];
    // The object already there: nothing changes, so nothing runs.  Running
    // free_func alone would free an object that stays in the slot, and a
    // reference-counting pair's init-then-free nets to nothing anyway.
    if (object == old || (array->init_func == nullptr && array->free_func == nullptr)) {
        array->items[index] = object;
        return 0;
    }
    const Callbacks saved = MarkBusy(array);
    // init_func first: setting a slot to the object it holds then takes its
    // new reference before free_func drops the old one.
    if (saved.init_func != nullptr && saved.init_func(object) != 0) {
        Unmark(array);
        ZK_SetError(ZK_MSG_ARRAY_SET_INIT);
        return -1;
    }
    array->items[index] = object;
    if (saved.free_func != nullptr) {
        saved.free_func(old);
    }
    Unmark(array);
    return 0;
}

void *ZK_Array_Steal(ZK_Array *array, int index)
{
    ZK_CHECK(array != NULL, nullptr);
    ZK_CHECK(!InCallback(array), nullptr);
    ZK_CHECK(index >= 0 && index < array->count, nullptr);
    void **slot = array->items + index;
    void *const object = *slot;
    const int above = array->count - index - 1;
    if (above > 0) {
        std::memmove(slot, slot + 1, static_cast<size_t>(above) * sizeof(void *));
    }
    --array->count;
    return object;
}

int ZK_Array_RemoveFast(ZK_Array *array, int index)
{
    ZK_CHECK(array != NULL, -1);
    ZK_CHECK(!InCallback(array), -1);
    ZK_CHECK(index >= 0 && index < array->count, -1);
    if (array->free_func != nullptr) {
        const Callbacks saved = MarkBusy(array);
        saved.free_func(array->items[index]);
        Unmark(array);
    }
    const int last = array->count - 1;
    array->items[index] = array->items[last];
    array->count = last;
    return 0;
}

int ZK_Array_Find(const ZK_Array *array, const void *object)
{
    ZK_CHECK(array != NULL, -1);
    void *const *const items = array->items;
    const int count = array->count;
    for (int i = 0; i < count; ++i) {
        if (items[i] == object) {
            return i;
        }
    }
    return -1;
}

namespace {

// The sort: binary insertion sort on short runs, then bottom-up merges of
// neighbouring runs.  A merge writes both runs into a buffer when they fit
// and copies them back; when they do not fit it splits both at a binary
// search, swaps the middle parts with a rotation and merges the two halves
// the same way, so nothing is allocated.  No slot changes while compare
// runs: a comparison always finds every object in the array once.  The buffer is the array's own spare slots (from
// count to capacity, which hold nothing) when there are more of them than
// the fixed buffer on the stack holds.  Every comparison that decides an
// order asks "is the right one less than the left one", and equal objects
// keep their order: the sort is stable.  The merges branch on each
// comparison: the comparisons read memory through the object pointers, and
// a branch lets the processor start the next one's reads before the last
// one's result is known, which a branch-free merge would serialise.
constexpr int kRun = 32;
constexpr int kStackBuffer = 1024;

struct Sorter {
    // One of the two is set: the plain comparison, or the one with data.
    ZK_ArrayCompareFunc compare;
    ZK_ArrayCompareDataFunc compare_with_data;
    void *data;
    void **buffer;
    int buffer_size;

    // The test of which comparison to call goes the same way every time,
    // so it costs the sort nothing measurable, where a shim turning one
    // form into the other would cost a second indirect call per comparison.
    bool Less(const void *a, const void *b) const
    {
        return (compare != nullptr ? compare(a, b) : compare_with_data(a, b, data)) < 0;
    }

    void InsertionSort(void **a, int n) const
    {
        for (int i = 1; i < n; ++i) {
            void *const v = a[i];
            const int lo = UpperBound(a, i, v);
            if (lo < i) {
                std::memmove(a + lo + 1, a + lo, static_cast<size_t>(i - lo) * sizeof(void *));
                a[lo] = v;
            }
        }
    }

    // The first of a[0, n) not less than v.
    int LowerBound(void *const *a, int n, const void *v) const
    {
        int lo = 0;
        while (n > 0) {
            const int half = n / 2;
            if (Less(a[lo + half], v)) {
                lo += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
        return lo;
    }

    // The first of a[0, n) greater than v.
    int UpperBound(void *const *a, int n, const void *v) const
    {
        int lo = 0;
        while (n > 0) {
            const int half = n / 2;
            if (Less(v, a[lo + half])) {
                n = half;
            } else {
                lo += half + 1;
                n -= half + 1;
            }
        }
        return lo;
    }

    // Swaps a[0, n1) with a[n1, n1 + n2).
    void Rotate(void **a, int n1, int n2)
    {
        if (n1 == 0 || n2 == 0) {
            return;
        }
        if (n1 <= buffer_size && n1 <= n2) {
            std::memcpy(buffer, a, static_cast<size_t>(n1) * sizeof(void *));
            std::memmove(a, a + n1, static_cast<size_t>(n2) * sizeof(void *));
            std::memcpy(a + n2, buffer, static_cast<size_t>(n1) * sizeof(void *));
        } else if (n2 <= buffer_size) {
            std::memcpy(buffer, a + n1, static_cast<size_t>(n2) * sizeof(void *));
            std::memmove(a + n2, a, static_cast<size_t>(n1) * sizeof(void *));
            std::memcpy(a, buffer, static_cast<size_t>(n2) * sizeof(void *));
        } else {
            std::rotate(a, a + n1, a + n1 + n2);
        }
    }

    // Merges the sorted runs a[0, n1) and a[n1, n1 + n2).
    void Merge(void **a, int n1, int n2)
    {
        for (;;) {
            if (n1 == 0 || n2 == 0 || !Less(a[n1], a[n1 - 1])) {
                return; // already in order
            }
            if (n1 <= buffer_size - n2) {
                MergeOutOfPlace(a, n1, n2);
                return;
            }
            int cut1;
            int cut2;
            if (n1 > n2) {
                cut1 = n1 / 2;
                cut2 = LowerBound(a + n1, n2, a[cut1]);
            } else {
                cut2 = n2 / 2;
                cut1 = UpperBound(a, n1, a[n1 + cut2]);
            }
            Rotate(a + cut1, n1 - cut1, cut2);
            const int middle = cut1 + cut2;
            // The smaller half by recursion, the larger by the loop, so the
            // depth stays logarithmic.
            if (middle < n1 + n2 - middle) {
                Merge(a, cut1, cut2);
                a += middle;
                n1 -= cut1;
                n2 -= cut2;
            } else {
                Merge(a + middle, n1 - cut1, n2 - cut2);
                n1 = cut1;
                n2 = cut2;
            }
        }
    }

    // Merges both runs into the buffer and copies the result back.  The
    // slots are not written while compare runs, so every comparison (and a
    // ZK_Array_Find it makes) meets each object in the array exactly once.
    void MergeOutOfPlace(void **a, int n1, int n2)
    {
        void *const *left = a;
        void *const *const left_end = a + n1;
        void *const *right = left_end;
        void *const *const right_end = right + n2;
        void **out = buffer;
        while (left != left_end && right != right_end) {
            if (Less(*right, *left)) {
                *out++ = *right++;
            } else {
                *out++ = *left++;
            }
        }
        // What is left of either run follows in its order; the tail of the
        // right run is already in its final slots.
        out = std::copy(left, left_end, out);
        std::memcpy(a, buffer, static_cast<size_t>(out - buffer) * sizeof(void *));
    }

    // Positions in size_t: a run's start plus two widths may pass INT_MAX.
    void Sort(void **a, int count)
    {
        const auto n = static_cast<size_t>(count);
        for (size_t i = 0; i < n; i += kRun) {
            InsertionSort(a + i, static_cast<int>(std::min<size_t>(kRun, n - i)));
        }
        for (size_t width = kRun; width < n; width *= 2) {
            for (size_t i = 0; i + width < n; i += 2 * width) {
                Merge(a + i, static_cast<int>(width), static_cast<int>(std::min(width, n - i - width)));
            }
        }
    }
};

} // namespace

namespace {

// The sort proper, its arguments checked: exactly one comparison is set.
int SortChecked(ZK_Array *array, ZK_ArrayCompareFunc compare, ZK_ArrayCompareDataFunc compare_with_data, void *data)
{
    if (array->count < 2) {
        return 0;
    }
    MarkBusy(array);
    void *stack_buffer[kStackBuffer];
    Sorter sorter;
    sorter.compare = compare;
    sorter.compare_with_data = compare_with_data;
    sorter.data = data;
    sorter.buffer = stack_buffer;
    sorter.buffer_size = kStackBuffer;
    const int spare = array->capacity - array->count;
    if (spare > kStackBuffer) {
        sorter.buffer = array->items + array->count;
        sorter.buffer_size = spare;
    }
    sorter.Sort(array->items, array->count);
    Unmark(array);
    return 0;
}

} // namespace

int ZK_Array_Sort(ZK_Array *array, ZK_ArrayCompareFunc compare)
{
    ZK_CHECK(array != NULL, -1);
    ZK_CHECK(!InCallback(array), -1);
    ZK_CHECK(compare != NULL, -1);
    return SortChecked(array, compare, nullptr, nullptr);
}

int ZK_Array_SortWithData(ZK_Array *array, ZK_ArrayCompareDataFunc compare, void *data)
{
    ZK_CHECK(array != NULL, -1);
    ZK_CHECK(!InCallback(array), -1);
    ZK_CHECK(compare != NULL, -1);
    return SortChecked(array, nullptr, compare, data);
}
