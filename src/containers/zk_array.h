/*
 * zk_array.h - a growable array of untyped object pointers.
 *
 * An array may carry two callbacks that give its owner a say in the lifetime
 * of the objects it holds: init_func runs on each object as it goes in and
 * may refuse it; free_func runs on each object as it comes out.  The array
 * itself never copies, frees or looks into the objects.
 *
 * Slots are int indices; a range is begin and end, end excluded.  Storage
 * grows to 4, 12, 28, 60, ... slots (2 * capacity + 4) as inserts need it and
 * never shrinks; slots from count up hold nothing meaningful.
 *
 * Failures store a message (see zk_core.h) and return -1 or null.
 *
 * Callbacks and their own array.  While a callback runs (init_func or
 * free_func inside ZK_Array_Insert, ZK_Array_Erase, ZK_Array_Destroy,
 * ZK_Array_Set or ZK_Array_RemoveFast, or the comparison inside
 * ZK_Array_Sort or ZK_Array_SortWithData), the callback may read the array: ZK_Array_Get,
 * ZK_Array_GetSize and ZK_Array_Find give the slots and count as they
 * stand.  During an erase those are the ones from before it (every erased
 * object, those already given to free_func included, stays in its slot until
 * the erase returns); during a sort, the objects in a partly sorted order.
 * It may not change that array: ZK_Array_Insert, ZK_Array_Append,
 * ZK_Array_Erase, ZK_Array_Reserve, ZK_Array_Set, ZK_Array_Steal,
 * ZK_Array_RemoveFast, ZK_Array_Sort, ZK_Array_SortWithData and
 * ZK_Array_Destroy called on it from inside one of its
 * callbacks are refused with "Failed '!InCallback(array)'." and no effect
 * (Destroy stores the message and returns), and the outer call goes on as if
 * the nested call had not been made.  Other arrays may be changed freely.
 * The outer call runs the callbacks the array had when it began; a callback
 * may write init_func or free_func, and what it writes holds from the next
 * call on (the guard is the separate busy field, not these two).  A
 * callback must return to its caller (no longjmp, no exception through the
 * library), or the array stays busy and refuses every change.
 *
 * Threads: an array may be used from any thread, by one thread at a time;
 * nothing here is locked.  Its callbacks run on the calling thread.
 */
#ifndef ZK_ARRAY_H
#define ZK_ARRAY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 0 to accept the object, anything else to refuse it. */
typedef int (*ZK_ArrayInitFunc)(void *object);
/* Runs on an object as it leaves the array. */
typedef void (*ZK_ArrayFreeFunc)(void *object);

typedef struct ZK_Array {
    void **items; /* capacity slots, null while capacity is 0 */
    int capacity;
    int count;                  /* slots in use, 0 <= count <= capacity */
    ZK_ArrayInitFunc init_func; /* may be null */
    ZK_ArrayFreeFunc free_func; /* may be null */
    int busy;                   /* the library's own: set while a callback runs */
} ZK_Array;

/*
 * Makes an empty array with no storage; either callback may be null.
 * Returns null with the out-of-memory message when the record cannot be had.
 * The caller owns the array and gives it back with ZK_Array_Destroy.
 */
ZK_Array *ZK_Array_Create(ZK_ArrayInitFunc init_func, ZK_ArrayFreeFunc free_func);

/*
 * Runs free_func on every object, slot 0 first, then frees the storage and
 * the record.  Null is ignored.  The objects themselves are never freed by
 * the array: without a free_func they stay the caller's.
 */
void ZK_Array_Destroy(ZK_Array *array);

/*
 * Makes room for at least capacity slots.  Returns 0, doing nothing, when the
 * array already has that many.  Refuses a null array or a capacity <= 0 with
 * "Failed 'array != NULL && capacity > 0'.".  When the storage cannot be had,
 * stores the out-of-memory message and returns -1 with the array unchanged.
 */
int ZK_Array_Reserve(ZK_Array *array, int capacity);

/*
 * Stores object in slot iterator (0 to count), moving the slots from there
 * up by one; iterator == count appends.  Grows the storage first when full,
 * then runs init_func on the object; when init_func refuses it, returns -1
 * with "ZK_Array_Insert: オブジェクトの初期化に失敗しました。" ("initialising
 * the object failed") and the contents unchanged (grown storage stays
 * grown).  When growing fails, returns -1 with ZK_Array_Reserve's message.
 * An iterator outside 0..count returns -1 with "ZK_Array_Insert:
 * 与えられたイテレータがおかしいです。" ("the iterator given is wrong") before
 * anything runs.  A null array is refused with "Failed 'array != NULL'.".
 * Returns 0 on success.  A null object is stored like any other, unless
 * init_func refuses it.  The array holds the pointer, not a copy: the
 * object's lifetime is the caller's, or its callbacks'.
 */
int ZK_Array_Insert(ZK_Array *array, int iterator, void *object);

/*
 * The commonest insert, an append into room with no init_func, passes every
 * check above and runs nothing, so calls take it inline: two stores, no
 * call.  Every other case goes to the function itself, which
 * "(ZK_Array_Insert)" names: the result, message and effect are the
 * function's in every case (a nested append from inside a callback goes
 * there too, since the array is then busy).  Taking the
 * address of ZK_Array_Insert still gives the function.
 */
#if defined(__GNUC__) || defined(__clang__)
#define ZK_ARRAY_LIKELY(cond) __builtin_expect(!!(cond), 1)
#else
#define ZK_ARRAY_LIKELY(cond) (cond)
#endif
static inline int ZK_Array_Insert_Inline(ZK_Array *array, int iterator, void *object)
{
    /* Pointers are tested for truth, not against 0, so the header is clean in
     * C++ under -Wzero-as-null-pointer-constant and needs no NULL. */
    if (ZK_ARRAY_LIKELY(array && iterator == array->count && iterator < array->capacity && !array->init_func &&
                        !array->busy)) {
        array->items[iterator] = object;
        array->count = iterator + 1;
        return 0;
    }
    return (ZK_Array_Insert)(array, iterator, object);
}
#define ZK_Array_Insert(array, iterator, object) ZK_Array_Insert_Inline((array), (iterator), (object))

/*
 * Appends object after the last slot: ZK_Array_Insert at count, with the
 * same growth, init_func run, results and messages (its refusals name
 * ZK_Array_Insert, whose work it is); a null array is refused with
 * "Failed 'array != NULL'.".  Returns 0 on success.
 */
int ZK_Array_Append(ZK_Array *array, void *object);

/*
 * The append into room with no init_func is taken inline, as the insert's;
 * every other case goes to the function, which "(ZK_Array_Append)" names
 * (a nested append from inside a callback too, which it refuses).
 */
static inline int ZK_Array_Append_Inline(ZK_Array *array, void *object)
{
    if (ZK_ARRAY_LIKELY(array && array->count < array->capacity && !array->init_func && !array->busy)) {
        array->items[array->count] = object;
        ++array->count;
        return 0;
    }
    return (ZK_Array_Append)(array, object);
}
#define ZK_Array_Append(array, object) ZK_Array_Append_Inline((array), (object))

/*
 * Removes the slots from begin up to, not including, end: free_func runs on
 * each, in ascending order, then the slots above move down.  The range is
 * clamped to the used slots first (end and begin to 0..count), so erasing 0
 * to a large end clears the array; an empty range erases nothing and returns
 * 0.  A begin greater than end after clamping is refused with
 * "Failed 'begin < end'."; a null array with "Failed 'array != NULL'.".
 * Returns 0 on success.  The storage keeps its capacity.  Erased objects go
 * to free_func; without one they stay the caller's, untouched.
 */
int ZK_Array_Erase(ZK_Array *array, int begin, int end);

/*
 * Clearing an array without free_func (0 to count or beyond) runs nothing
 * and moves nothing, so calls take it inline, as appends; every other erase
 * goes to the function itself (a nested clear from inside a callback too,
 * since the array is then busy).
 */
static inline int ZK_Array_Erase_Inline(ZK_Array *array, int begin, int end)
{
    if (ZK_ARRAY_LIKELY(array && begin == 0 && end >= array->count && !array->free_func && !array->busy)) {
        array->count = 0;
        return 0;
    }
    return (ZK_Array_Erase)(array, begin, end);
}
#define ZK_Array_Erase(array, begin, end) ZK_Array_Erase_Inline((array), (begin), (end))

/*
 * Returns the object in slot index; the array keeps holding it.  Returns
 * null with "ZK_Array_Get: 配列要素を取得できません。" ("cannot get the array
 * element") when index is outside 0..count-1, and with
 * "Failed 'array != NULL'." for a null array.  A stored null comes back as
 * null too.  To tell the two apart, call ZK_ClearError first: a null with
 * ZK_GetError() still empty is a stored null.  A callback may call it on its
 * own array.
 */
void *ZK_Array_Get(const ZK_Array *array, int index);

/* Returns the number of objects held; 0, with no message, for null.  A
 * callback may call it on its own array. */
int ZK_Array_GetSize(const ZK_Array *array);

/*
 * Replaces the object in slot index: init_func runs on the new object and,
 * once it has accepted it, the slot takes it and free_func runs on the old
 * one.  When init_func refuses, returns -1 with "ZK_Array_Set:
 * オブジェクトの初期化に失敗しました。" ("initialising the object failed"),
 * and the slot keeps its old object, on which nothing runs.  Setting a slot
 * to the object it holds (the same pointer) changes nothing and runs no
 * callback, so the object stays sound whatever the callbacks are, and a
 * reference-counting pair's count is as init-then-free would leave it.  Refuses, in this
 * order, a null array with "Failed 'array != NULL'.", a call from one of the
 * array's callbacks (see above), and an index outside 0..count-1 with
 * "Failed 'index >= 0 && index < array->count'.".  Returns 0 on success.
 */
int ZK_Array_Set(ZK_Array *array, int index, void *object);

/*
 * Takes the object out of slot index without running free_func, moving the
 * slots above down by one (the order is kept), and returns it: the caller
 * owns it now.  Refuses as ZK_Array_Set does, returning null.  A stolen
 * null comes back as null too: call ZK_ClearError first when the array may
 * hold nulls, and an empty ZK_GetError() afterwards means success.
 */
void *ZK_Array_Steal(ZK_Array *array, int index);

/*
 * Removes slot index in constant time: free_func runs on its object (which
 * stays in the slot while it runs), then the last object moves into the
 * slot.  The order of the others is not kept.  Refuses as ZK_Array_Set
 * does.  Returns 0 on success.
 */
int ZK_Array_RemoveFast(ZK_Array *array, int index);

/*
 * Returns the first slot holding the pointer object (compared as a pointer,
 * never looked into), or -1 when no slot holds it, with no message.  A null
 * array returns -1 with "Failed 'array != NULL'.".  A callback may call it
 * on its own array.
 */
int ZK_Array_Find(const ZK_Array *array, const void *object);

/*
 * Orders objects for ZK_Array_Sort.  Takes two object pointers, as they are
 * stored in the slots (not pointers to the slots, unlike qsort), and returns
 * a negative number when a goes before b, 0 when they are equal, a positive
 * number when a goes after b.
 */
typedef int (*ZK_ArrayCompareFunc)(const void *a, const void *b);

/*
 * Sorts the objects with compare, in place.  The sort is stable: equal
 * objects keep their order.  It allocates nothing: it is a merge sort whose
 * buffer is either a fixed one on the stack or, when there are more of
 * them, the array's spare slots from count up to capacity (which hold
 * nothing and are left holding copies of object pointers), and it merges
 * by rotations what does not fit.  Whenever compare runs, every object is
 * in exactly one slot below count (the slots only change between
 * comparisons), so compare may look an operand up with ZK_Array_Find.  It
 * runs no init_func or free_func, and makes O(n log n) comparisons.  Refuses, in this order, a null array with
 * "Failed 'array != NULL'.", a call from one of the array's callbacks, and a
 * null compare with "Failed 'compare != NULL'.".  Returns 0 on success; an
 * array of fewer than two objects calls compare not at all.  compare must
 * give a consistent order; if it does not, the objects still all stay in
 * the array, in an unspecified order.  The sort only ever asks whether
 * compare's result is negative ("does a go before b"), so a comparison that
 * answers -1 for "before" and 0 otherwise orders the same as a full one.
 */
int ZK_Array_Sort(ZK_Array *array, ZK_ArrayCompareFunc compare);

/*
 * Orders objects for ZK_Array_SortWithData: ZK_ArrayCompareFunc with the
 * caller's data as a third argument, passed as given.
 */
typedef int (*ZK_ArrayCompareDataFunc)(const void *a, const void *b, void *data);

/*
 * ZK_Array_Sort with a comparison that takes context: compare(a, b, data)
 * for every comparison, data passed through untouched (it may be null).
 * Everything else is ZK_Array_Sort's: stable, nothing allocated, every
 * object in exactly one slot below count whenever compare runs, O(n log n)
 * comparisons, only a negative result asked for, the same results and the
 * same refusals in the same order (a null compare with
 * "Failed 'compare != NULL'.").  Returns 0 on success.
 */
int ZK_Array_SortWithData(ZK_Array *array, ZK_ArrayCompareDataFunc compare, void *data);

#ifdef __cplusplus
}
#endif

#endif /* ZK_ARRAY_H */
