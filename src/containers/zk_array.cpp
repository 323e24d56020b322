#include "zk_array.h"

#include "zk_private.h"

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
    return array;
}

namespace {

// While one of an array's callbacks runs, the array's two callback fields
// hold these markers and the outer call keeps the real callbacks in locals.
// Both inline fast paths of the header test for a null callback, so a nested
// append or clear falls through to the functions here, which find the
// marker and refuse.  Each marker has a body of its own (it counts its
// calls), so no linker folds it with a caller's identical callback.
int busy_marker_calls;

int BusyInit(void * /*object*/)
{
    ++busy_marker_calls;
    return -1;
}

void BusyFree(void * /*object*/)
{
    ++busy_marker_calls;
}

bool InCallback(const ZK_Array *array)
{
    return array->free_func == BusyFree;
}

// Marks an array busy for as long as it lives and puts the callbacks back
// on every way out.
class CallbackScope {
public:
    explicit CallbackScope(ZK_Array *array) : array_(array), init_func_(array->init_func), free_func_(array->free_func)
    {
        array->init_func = BusyInit;
        array->free_func = BusyFree;
    }
    ~CallbackScope()
    {
        array_->init_func = init_func_;
        array_->free_func = free_func_;
    }
    CallbackScope(const CallbackScope &) = delete;
    CallbackScope &operator=(const CallbackScope &) = delete;

private:
    ZK_Array *array_;
    ZK_ArrayInitFunc init_func_;
    ZK_ArrayFreeFunc free_func_;
};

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
    // A request whose byte size does not fit size_t (only possible where
    // size_t is 32 bits) is as unservable as one malloc refuses.
    if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(void *)) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return -1;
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
        if (ZK_Array_Reserve(array, wanted > INT_MAX ? INT_MAX : static_cast<int>(wanted)) != 0) {
            return -1;
        }
        if (count >= array->capacity) {
            ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
            return -1;
        }
    }
    if (array->init_func != nullptr) {
        int refused;
        {
            const ZK_ArrayInitFunc init_func = array->init_func;
            const CallbackScope busy(array);
            refused = init_func(object);
        }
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
    if (array != nullptr && iterator == array->count && iterator < array->capacity && array->init_func == nullptr) {
        array->items[iterator] = object;
        array->count = iterator + 1;
        return 0;
    }
    return InsertGeneral(array, iterator, object);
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
        const ZK_ArrayFreeFunc free_func = array->free_func;
        const CallbackScope busy(array);
        for (int i = begin; i < end; ++i) {
            free_func(items[i]);
        }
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
