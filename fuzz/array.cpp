// Differential fuzzer for the pointer array.
//
// Inserts, appends, erases, clears, gets, reserves, sets, steals,
// remove-fasts, finds and sorts with arbitrary indices and sizes go to a
// ZK_Array and to a std::vector model that follows the array's rules,
// written out below (the sort's model is std::stable_sort).  Inserts and erases go either through the
// header's macros (with their inline fast paths) or through the functions'
// addresses.  Both callbacks log every call, and each, like the sort's
// comparison, may call back into its own array: a change there must be refused and leave the outer call as it
// would have been, a read must see the slots and count as they stand.  The
// init callback refuses when the input says so, sometimes storing a message
// of its own first.  After every operation the count, capacity, the message
// left in the last-error buffer, the callback log and the slots the
// operation touched must match the model's; the whole contents are compared
// at the end, so each input's work stays in proportion to its length.
//
// Input: byte 0 picks the callbacks (bit 0: init_func, bit 1: free_func) and,
// in bits 4 to 7, the nested call the callbacks make while the array is
// destroyed at the end.  Then operations, each an op byte whose low four
// bits pick the operation and whose top bit sends an insert or erase through
// the function's address instead of the macro, and its fields:
//   0  insert: index, object (32-bit), init byte, nested byte
//   1  append (ZK_Array_Append): object (32-bit), init byte, nested byte
//   2  erase: begin index, end index, nested byte
//   3  clear (erase 0 to count): nested byte
//   4  get: index
//   5  reserve: size
//   6  a call on a null array (bits 4 to 6 pick which)
//   7  the size, and the object in slot index: index
//   8  set: index, object (32-bit), init byte, nested byte
//   9  steal: index
//   10 remove fast: index, nested byte
//   11 find: a byte, then with its top bit set an object (32-bit),
//      otherwise the object in slot byte % count (or null when empty)
//   12 sort: key byte (0xff: a null compare), nested byte.  The comparison
//      orders objects by their 32-bit value shifted right by key & 31, so
//      large shifts make many equal keys and show whether the sort is
//      stable; with key & 0x40 the sort is ZK_Array_SortWithData, the
//      comparison with data, otherwise ZK_Array_Sort.
//      A sort makes n log n comparisons for three bytes of input, so sorts
//      draw on a budget of comparisons in proportion to the input's length;
//      one that would overdraw it is skipped.
//   13 to 15: as 7
// An index or size is one byte: with its top bit set a 32-bit field follows
// and is used as it is; otherwise it is (byte & 0x7f) - 8, small enough to
// land inside the array often, negatives included.  An init byte: low two
// bits 0 refuse with result (b >> 2) + 1, the callback storing a message of
// its own first when the top bit is set.  A nested byte: the low four bits
// pick what each callback call of that operation does to its own array
// (see Nested below; 10 to 15 do nothing), the high four a slot to read.
#include "fuzz_support.h"

#include "messages.h"
#include "sjis.h"
#include "zk_array.h"
#include "zk_core.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Larger reservations are made smaller: each input's work stays in
// proportion to it, and the out-of-memory path is covered by the unit
// tests' failing malloc.
constexpr int32_t kMaxReserve = 4096;

const char kUntouched[] = "fuzz: message left as it was";

// The messages, converted once.
struct Messages {
    std::string bad_iterator = msg::Text("ZK_Array_Insert: 与えられたイテレータがおかしいです。");
    std::string init_failed = msg::Text("ZK_Array_Insert: オブジェクトの初期化に失敗しました。");
    std::string no_element = msg::Text("ZK_Array_Get: 配列要素を取得できません。");
    std::string null_array = sjis::Failed("array != NULL");
    std::string reserve = sjis::Failed("array != NULL && capacity > 0");
    std::string begin_end = sjis::Failed("begin < end");
    std::string busy = sjis::Failed("!InCallback(array)");
    std::string set_init_failed = msg::Text("ZK_Array_Set: オブジェクトの初期化に失敗しました。");
    std::string bad_index = sjis::Failed("index >= 0 && index < array->count");
    std::string null_compare = sjis::Failed("compare != NULL");
};

const Messages &Msg()
{
    static const Messages messages;
    return messages;
}

int InsertByMacro(ZK_Array *array, int iterator, void *object)
{
    return ZK_Array_Insert(array, iterator, object);
}

int EraseByMacro(ZK_Array *array, int begin, int end)
{
    return ZK_Array_Erase(array, begin, end);
}

int AppendByMacro(ZK_Array *array, void *object)
{
    return ZK_Array_Append(array, object);
}

int (*const kInsert[2])(ZK_Array *, int, void *) = {InsertByMacro, ZK_Array_Insert};
int (*const kAppend[2])(ZK_Array *, void *) = {AppendByMacro, ZK_Array_Append};
int (*const kErase[2])(ZK_Array *, int, int) = {EraseByMacro, ZK_Array_Erase};

// What a callback does to its own array on each call.
enum Nested : uint8_t {
    kNone,
    kAppendByMacro,
    kAppendByFunction,
    kEraseFirstByMacro,
    kClearByMacro,
    kClearByFunction,
    kReserve,
    kDestroy,
    kRead,
    kAppendInline, // ZK_Array_Append's own inline form
};

bool Changes(uint8_t nested)
{
    return (nested >= kAppendByMacro && nested <= kDestroy) || nested == kAppendInline;
}

struct Call {
    char kind; // 'i' init_func, 'f' free_func
    void *object;
    bool operator==(const Call &o) const { return kind == o.kind && object == o.object; }
};

struct Model {
    bool has_init = false;
    bool has_free = false;
    std::vector<void *> items;
    int capacity = 0;
    std::vector<Call> log; // the calls the last operation should have made
    std::string message = kUntouched;

    int count() const { return static_cast<int>(items.size()); }

    int Reserve(int wanted)
    {
        if (wanted <= 0) {
            message = Msg().reserve;
            return -1;
        }
        if (wanted > capacity) {
            capacity = wanted;
        }
        return 0;
    }

    int Insert(int iterator, void *object, int init_result, uint8_t nested)
    {
        if (iterator < 0 || iterator > count()) {
            message = Msg().bad_iterator;
            return -1;
        }
        if (count() >= capacity) {
            capacity = 2 * capacity + 4;
        }
        if (has_init) {
            log.push_back(Call{'i', object});
            if (Changes(nested)) {
                message = Msg().busy;
            }
            if (init_result != 0) {
                message = Msg().init_failed;
                return -1;
            }
        }
        items.insert(items.begin() + iterator, object);
        return 0;
    }

    int Erase(int begin, int end, uint8_t nested)
    {
        if (end < 0) {
            end = 0;
        }
        if (end > count()) {
            end = count();
        }
        if (begin > count()) {
            begin = count();
        }
        if (begin < 0) {
            begin = 0;
        }
        if (begin == end) {
            return 0;
        }
        if (begin > end) {
            message = Msg().begin_end;
            return -1;
        }
        if (has_free) {
            for (int i = begin; i < end; ++i) {
                log.push_back(Call{'f', items[static_cast<size_t>(i)]});
            }
            if (Changes(nested)) {
                message = Msg().busy;
            }
        }
        items.erase(items.begin() + begin, items.begin() + end);
        return 0;
    }

    void *Get(int index)
    {
        if (index < 0 || index >= count()) {
            message = Msg().no_element;
            return nullptr;
        }
        return items[static_cast<size_t>(index)];
    }

    bool BadIndex(int index)
    {
        if (index < 0 || index >= count()) {
            message = Msg().bad_index;
            return true;
        }
        return false;
    }

    int Set(int index, void *object, int init_result, uint8_t nested)
    {
        if (BadIndex(index)) {
            return -1;
        }
        void *&slot = items[static_cast<size_t>(index)];
        // The object already there: nothing runs and nothing changes.
        if (slot == object) {
            return 0;
        }
        if (Changes(nested) && (has_init || has_free)) {
            message = Msg().busy;
        }
        if (has_init) {
            log.push_back(Call{'i', object});
            if (init_result != 0) {
                message = Msg().set_init_failed;
                return -1;
            }
        }
        if (has_free) {
            log.push_back(Call{'f', slot});
        }
        slot = object;
        return 0;
    }

    void *Steal(int index)
    {
        if (BadIndex(index)) {
            return nullptr;
        }
        void *object = items[static_cast<size_t>(index)];
        items.erase(items.begin() + index);
        return object;
    }

    int RemoveFast(int index, uint8_t nested)
    {
        if (BadIndex(index)) {
            return -1;
        }
        if (has_free) {
            log.push_back(Call{'f', items[static_cast<size_t>(index)]});
            if (Changes(nested)) {
                message = Msg().busy;
            }
        }
        items[static_cast<size_t>(index)] = items.back();
        items.pop_back();
        return 0;
    }

    int Find(const void *object) const
    {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == object) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    int Sort(bool null_compare, unsigned shift, uint8_t nested)
    {
        if (null_compare) {
            message = Msg().null_compare;
            return -1;
        }
        if (count() < 2) {
            return 0;
        }
        if (Changes(nested)) {
            message = Msg().busy;
        }
        std::stable_sort(items.begin(), items.end(), [shift](const void *a, const void *b) {
            return (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)) >> shift) <
                   (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b)) >> shift);
        });
        return 0;
    }
};

// What the callbacks see and do.  The real operation runs before the model's,
// so while a callback runs g_model still holds the array as it was.
std::vector<Call> g_log;
int g_init_result;
bool g_init_sets_message;
ZK_Array *g_array;
const Model *g_model;
uint8_t g_nested;
// While an erase or remove-fast runs: the slot whose object free_func should
// see next.
int g_next_free_slot;
// Whether init_func runs for an insert, which grows the storage first.
bool g_init_for_insert;
// While a sort runs: the comparison's shift, and whether the slots are
// partly sorted (a nested read then checks only the count).
unsigned g_sort_shift;
bool g_sorting;
// While a set runs: its slot and new object; and once free_func runs, the
// slot again, which a nested read then finds holding the new object.
int g_set_index = -1;
void *g_set_object;
int g_set_slot = -1;

// The nested call a callback makes, and the checks of what it gets back.
void RunNested()
{
    const uint8_t action = g_nested & 15;
    const Model &model = *g_model;
    switch (action) {
    case kAppendByMacro:
        FUZZ_CHECK(ZK_Array_Insert(g_array, g_array->count, g_array) == -1);
        break;
    case kAppendByFunction:
        FUZZ_CHECK((ZK_Array_Insert)(g_array, g_array->count, g_array) == -1);
        break;
    case kEraseFirstByMacro:
        FUZZ_CHECK(ZK_Array_Erase(g_array, 0, 1) == -1);
        break;
    case kClearByMacro:
        FUZZ_CHECK(ZK_Array_Erase(g_array, 0, g_array->count) == -1);
        break;
    case kClearByFunction:
        FUZZ_CHECK((ZK_Array_Erase)(g_array, 0, g_array->count) == -1);
        break;
    case kReserve:
        FUZZ_CHECK(ZK_Array_Reserve(g_array, g_array->capacity + 1) == -1);
        break;
    case kDestroy:
        ZK_Array_Destroy(g_array);
        break;
    case kAppendInline:
        FUZZ_CHECK(ZK_Array_Append(g_array, g_array) == -1);
        break;
    case kRead:
        FUZZ_CHECK(ZK_Array_GetSize(g_array) == model.count());
        if (model.count() > 0 && !g_sorting) {
            const int slot = (g_nested >> 4) % model.count();
            void *expected = slot == g_set_slot ? g_set_object : model.items[static_cast<size_t>(slot)];
            FUZZ_CHECK(ZK_Array_Get(g_array, slot) == expected);
        }
        return;
    default:
        return;
    }
    FUZZ_CHECK(Msg().busy == ZK_GetError());
}

int InitFunc(void *object)
{
    g_log.push_back(Call{'i', object});
    // Runs once the storage has room and before any slot moves.
    FUZZ_CHECK(g_array->count == g_model->count());
    FUZZ_CHECK(!g_init_for_insert || g_array->capacity > g_array->count);
    RunNested();
    if (g_init_result != 0 && g_init_sets_message) {
        ZK_SetError("init_func refused %p", object);
    }
    return g_init_result;
}

void FreeFunc(void *object)
{
    g_log.push_back(Call{'f', object});
    // Runs in ascending slot order, before the rest moves down.
    FUZZ_CHECK(g_array->count == g_model->count());
    if (g_set_index >= 0) {
        // A set: the slot holds the new object while the old one goes.
        FUZZ_CHECK(g_array->items[g_set_index] == g_set_object);
        g_set_slot = g_set_index;
    } else {
        FUZZ_CHECK(g_array->items[g_next_free_slot] == object);
        ++g_next_free_slot;
    }
    RunNested();
}

int Compare(const void *a, const void *b)
{
    RunNested();
    const uint32_t ka = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)) >> g_sort_shift;
    const uint32_t kb = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b)) >> g_sort_shift;
    return (ka > kb) - (ka < kb);
}

// The same, for ZK_Array_SortWithData, whose data is the array sorted.
int CompareWithData(const void *a, const void *b, void *data)
{
    FUZZ_CHECK(data == g_array);
    return Compare(a, b);
}

int ReadIndex(fuzz::Input &in)
{
    const uint8_t b = in.U8();
    if (b & 0x80) {
        return in.I32();
    }
    return (b & 0x7f) - 8;
}

void *ReadObject(fuzz::Input &in)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(in.U32()));
}

void ReadInit(fuzz::Input &in)
{
    const uint8_t b = in.U8();
    // One in four refuses, with an arbitrary non-zero result.
    g_init_result = (b & 3) != 0 ? 0 : (b >> 2) + 1;
    g_init_sets_message = (b & 0x80) != 0;
}

// What every operation must leave as the model does: O(1) beside the log.
void CheckAfter(const ZK_Array *array, const Model &model)
{
    FUZZ_CHECK(array->count == model.count());
    FUZZ_CHECK(ZK_Array_GetSize(array) == model.count());
    FUZZ_CHECK(array->capacity == model.capacity);
    FUZZ_CHECK((array->items == nullptr) == (array->capacity == 0));
    FUZZ_CHECK(array->init_func == (model.has_init ? InitFunc : nullptr));
    FUZZ_CHECK(array->free_func == (model.has_free ? FreeFunc : nullptr));
    FUZZ_CHECK(g_log == model.log);
    FUZZ_CHECK(model.message == ZK_GetError());
}

// The slot an operation wrote or moved into, when it is in use.
void CheckSlot(const ZK_Array *array, const Model &model, int slot)
{
    if (slot >= 0 && slot < model.count()) {
        FUZZ_CHECK(array->items[slot] == model.items[static_cast<size_t>(slot)]);
    }
}

void NullArrayCall(unsigned which, Model &model)
{
    switch (which) {
    case 0:
        FUZZ_CHECK(ZK_Array_Insert(nullptr, 0, nullptr) == -1 && ZK_Array_Append(nullptr, nullptr) == -1);
        model.message = Msg().null_array;
        break;
    case 1:
        FUZZ_CHECK(ZK_Array_Erase(nullptr, 0, 1) == -1);
        model.message = Msg().null_array;
        break;
    case 2:
        FUZZ_CHECK(ZK_Array_Get(nullptr, 0) == nullptr);
        model.message = Msg().null_array;
        break;
    case 3:
        FUZZ_CHECK(ZK_Array_Reserve(nullptr, 4) == -1);
        model.message = Msg().reserve;
        break;
    case 4:
        FUZZ_CHECK(ZK_Array_Set(nullptr, 0, nullptr) == -1);
        model.message = Msg().null_array;
        break;
    case 5:
        FUZZ_CHECK(ZK_Array_Steal(nullptr, 0) == nullptr);
        model.message = Msg().null_array;
        break;
    case 6:
        FUZZ_CHECK(ZK_Array_RemoveFast(nullptr, 0) == -1 && ZK_Array_Find(nullptr, nullptr) == -1);
        model.message = Msg().null_array;
        break;
    default:
        // Neither stores anything.
        FUZZ_CHECK(ZK_Array_GetSize(nullptr) == 0);
        ZK_Array_Destroy(nullptr);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    Model model;
    model.has_init = (flags & 1) != 0;
    model.has_free = (flags & 2) != 0;
    ZK_Array *array = ZK_Array_Create(model.has_init ? InitFunc : nullptr, model.has_free ? FreeFunc : nullptr);
    FUZZ_CHECK(array != nullptr);
    size_t sort_budget = 4 * size;
    g_array = array;
    g_model = &model;
    g_log.clear();

    while (!in.Empty()) {
        const uint8_t op = in.U8();
        const int route = op >> 7;
        // Every operation starts from a known message, so a success that
        // stores one, or a failure that stores the wrong one, shows.
        ZK_SetError("%s", kUntouched);
        model.message = kUntouched;
        model.log.clear();
        g_log.clear();
        g_nested = kNone;
        g_init_for_insert = true;
        int touched = -1;

        switch (op & 15) {
        case 0:
        case 1: {
            const int iterator = (op & 7) == 0 ? ReadIndex(in) : array->count;
            void *object = ReadObject(in);
            ReadInit(in);
            g_nested = in.U8();
            const int result = (op & 7) == 0 ? kInsert[route](array, iterator, object) : kAppend[route](array, object);
            FUZZ_CHECK(model.Insert(iterator, object, g_init_result, g_nested & 15) == result);
            touched = iterator;
            break;
        }
        case 2:
        case 3: {
            const bool clear = (op & 7) == 3;
            const int begin = clear ? 0 : ReadIndex(in);
            const int end = clear ? array->count : ReadIndex(in);
            g_nested = in.U8();
            // free_func sees the slots from the clamped begin up.
            g_next_free_slot = begin < 0 ? 0 : begin;
            const int result = kErase[route](array, begin, end);
            FUZZ_CHECK(model.Erase(begin, end, g_nested & 15) == result);
            touched = begin;
            break;
        }
        case 4: {
            const int index = ReadIndex(in);
            void *got = ZK_Array_Get(array, index);
            FUZZ_CHECK(model.Get(index) == got);
            break;
        }
        case 5: {
            int wanted = ReadIndex(in);
            if (wanted > kMaxReserve) {
                wanted %= kMaxReserve;
            }
            const int result = ZK_Array_Reserve(array, wanted);
            FUZZ_CHECK(model.Reserve(wanted) == result);
            break;
        }
        case 6:
            NullArrayCall((op >> 4) & 7, model);
            break;
        case 8: {
            const int index = ReadIndex(in);
            void *object = ReadObject(in);
            ReadInit(in);
            g_nested = in.U8();
            g_init_for_insert = false;
            g_set_index = index;
            g_set_object = object;
            const int result = ZK_Array_Set(array, index, object);
            g_set_index = g_set_slot = -1;
            FUZZ_CHECK(model.Set(index, object, g_init_result, g_nested & 15) == result);
            touched = index;
            break;
        }
        case 9: {
            const int index = ReadIndex(in);
            void *got = ZK_Array_Steal(array, index);
            FUZZ_CHECK(model.Steal(index) == got);
            touched = index;
            break;
        }
        case 10: {
            const int index = ReadIndex(in);
            g_nested = in.U8();
            g_next_free_slot = index;
            const int result = ZK_Array_RemoveFast(array, index);
            FUZZ_CHECK(model.RemoveFast(index, g_nested & 15) == result);
            touched = index;
            break;
        }
        case 11: {
            const uint8_t b = in.U8();
            const void *object = (b & 0x80) != 0     ? ReadObject(in)
                                 : model.count() > 0 ? model.items[static_cast<size_t>(b % model.count())]
                                                     : nullptr;
            FUZZ_CHECK(ZK_Array_Find(array, object) == model.Find(object));
            break;
        }
        case 12: {
            const uint8_t key = in.U8();
            g_nested = in.U8();
            size_t cost = 0;
            for (size_t n = model.items.size(); n > 1; n /= 2) {
                cost += model.items.size();
            }
            if (cost > sort_budget) {
                break;
            }
            sort_budget -= cost;
            g_sort_shift = key & 31;
            g_sorting = true;
            const int result = (key & 0x40) != 0
                                   ? ZK_Array_SortWithData(array, key == 0xff ? nullptr : CompareWithData, array)
                                   : ZK_Array_Sort(array, key == 0xff ? nullptr : Compare);
            g_sorting = false;
            FUZZ_CHECK(model.Sort(key == 0xff, g_sort_shift, g_nested & 15) == result);
            if (model.count() > 0) {
                FUZZ_CHECK(std::memcmp(array->items, model.items.data(), model.items.size() * sizeof(void *)) == 0);
            }
            break;
        }
        default: {
            const int index = ReadIndex(in);
            FUZZ_CHECK(ZK_Array_GetSize(array) == model.count());
            touched = index;
            break;
        }
        }
        CheckAfter(array, model);
        CheckSlot(array, model, touched);
    }

    FUZZ_CHECK(array->count == model.count());
    if (model.count() > 0) {
        FUZZ_CHECK(std::memcmp(array->items, model.items.data(), model.items.size() * sizeof(void *)) == 0);
    }

    // Destroying erases everything, slot 0 first.
    model.log.clear();
    g_log.clear();
    g_next_free_slot = 0;
    g_nested = flags >> 4;
    ZK_SetError("%s", kUntouched);
    model.message = kUntouched;
    ZK_Array_Destroy(array);
    model.Erase(0, model.count(), g_nested & 15);
    g_array = nullptr;
    g_model = nullptr;
    FUZZ_CHECK(g_log == model.log);
    FUZZ_CHECK(model.message == ZK_GetError());
    return 0;
}
