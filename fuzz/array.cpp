// Differential fuzzer for the pointer array.
//
// Inserts, erases, gets and reserves with arbitrary indices and sizes go to a
// ZK_Array and to a std::vector model that follows the array's rules, written
// out below.  Both callbacks log every call; the init callback refuses when
// the input says so, sometimes storing a message of its own first.  After
// every operation the contents, count, capacity, the message left in the
// last-error buffer and the callback log must match the model's.
//
// Input: byte 0 picks the callbacks (bit 0: init_func, bit 1: free_func);
// then operations, each an op byte (op % 6) and its fields:
//   0, 1  insert: index, object (32-bit), init result byte
//   2     erase: begin index, end index
//   3     get: index
//   4     reserve: size
//   5     a call on a null array (op / 6 picks which)
// An index or size is one byte: with its top bit set a 32-bit field follows
// and is used as it is; otherwise it is (byte & 0x7f) - 8, small enough to
// land inside the array often, negatives included.
#include "fuzz_support.h"

#include "sjis.h"
#include "zk_array.h"
#include "zk_core.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Larger reservations are made smaller: they would be real allocations of
// gigabytes, which libFuzzer reports as a crash; the out-of-memory path is
// covered by the unit tests' failing malloc.
constexpr int32_t kMaxReserve = 1 << 20;

const char kUntouched[] = "fuzz: message left as it was";

struct Call {
    char kind; // 'i' init_func, 'f' free_func
    void *object;
    bool operator==(const Call &o) const { return kind == o.kind && object == o.object; }
};

// What the callbacks see and do.
std::vector<Call> g_log;
int g_init_result;
bool g_init_sets_message;
const ZK_Array *g_array;
// While an insert or erase runs: the count before it, and for an erase the
// slot whose object free_func should see next.
int g_count_before;
int g_next_free_slot;

int InitFunc(void *object)
{
    g_log.push_back(Call{'i', object});
    // Runs once the storage has room and before any slot moves.
    FUZZ_CHECK(g_array->count == g_count_before);
    FUZZ_CHECK(g_array->capacity > g_array->count);
    if (g_init_result != 0 && g_init_sets_message) {
        ZK_SetError("init_func refused %p", object);
    }
    return g_init_result;
}

void FreeFunc(void *object)
{
    g_log.push_back(Call{'f', object});
    // Runs in ascending slot order, before the rest moves down.
    FUZZ_CHECK(g_array->count == g_count_before);
    FUZZ_CHECK(g_array->items[g_next_free_slot] == object);
    ++g_next_free_slot;
}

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
            message = sjis::Failed("array != NULL && capacity > 0");
            return -1;
        }
        if (wanted > capacity) {
            capacity = wanted;
        }
        return 0;
    }

    int Insert(int iterator, void *object, int init_result)
    {
        if (iterator < 0 || iterator > count()) {
            message = sjis::FromUtf8("ZK_Array_Insert: 与えられたイテレータがおかしいです。");
            return -1;
        }
        if (count() >= capacity) {
            capacity = 2 * capacity + 4;
        }
        if (has_init) {
            log.push_back(Call{'i', object});
            if (init_result != 0) {
                message = sjis::FromUtf8("ZK_Array_Insert: オブジェクトの初期化に失敗しました。");
                return -1;
            }
        }
        items.insert(items.begin() + iterator, object);
        return 0;
    }

    int Erase(int begin, int end)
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
            message = sjis::Failed("begin < end");
            return -1;
        }
        if (has_free) {
            for (int i = begin; i < end; ++i) {
                log.push_back(Call{'f', items[static_cast<size_t>(i)]});
            }
        }
        items.erase(items.begin() + begin, items.begin() + end);
        return 0;
    }

    void *Get(int index)
    {
        if (index < 0 || index >= count()) {
            message = sjis::FromUtf8("ZK_Array_Get: 配列要素を取得できません。");
            return nullptr;
        }
        return items[static_cast<size_t>(index)];
    }
};

int ReadIndex(fuzz::Input &in)
{
    const uint8_t b = in.U8();
    if (b & 0x80) {
        return in.I32();
    }
    return (b & 0x7f) - 8;
}

void CheckSame(const ZK_Array *array, const Model &model)
{
    FUZZ_CHECK(array->count == model.count());
    FUZZ_CHECK(ZK_Array_GetSize(array) == model.count());
    FUZZ_CHECK(array->capacity == model.capacity);
    FUZZ_CHECK(array->count <= array->capacity);
    FUZZ_CHECK((array->items == nullptr) == (array->capacity == 0));
    if (model.count() > 0) {
        FUZZ_CHECK(std::memcmp(array->items, model.items.data(), model.items.size() * sizeof(void *)) == 0);
    }
    FUZZ_CHECK(g_log == model.log);
    FUZZ_CHECK(model.message == ZK_GetError());
}

void NullArrayCall(unsigned which, Model &model)
{
    const std::string refused = sjis::Failed("array != NULL");
    switch (which % 5) {
    case 0:
        FUZZ_CHECK(ZK_Array_Insert(nullptr, 0, nullptr) == -1);
        model.message = refused;
        break;
    case 1:
        FUZZ_CHECK(ZK_Array_Erase(nullptr, 0, 1) == -1);
        model.message = refused;
        break;
    case 2:
        FUZZ_CHECK(ZK_Array_Get(nullptr, 0) == nullptr);
        model.message = refused;
        break;
    case 3:
        FUZZ_CHECK(ZK_Array_Reserve(nullptr, 4) == -1);
        model.message = sjis::Failed("array != NULL && capacity > 0");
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
    g_array = array;
    g_log.clear();

    while (!in.Empty()) {
        const uint8_t op = in.U8();
        // Every operation starts from a known message, so a success that
        // stores one, or a failure that stores the wrong one, shows.
        ZK_SetError("%s", kUntouched);
        model.message = kUntouched;
        model.log.clear();
        g_log.clear();
        g_count_before = array->count;

        switch (op % 6) {
        case 0:
        case 1: {
            const int iterator = ReadIndex(in);
            auto *object = reinterpret_cast<void *>(static_cast<uintptr_t>(in.U32()));
            const uint8_t b = in.U8();
            // One in four refuses, with an arbitrary non-zero result.
            g_init_result = (b & 3) != 0 ? 0 : (b >> 2) + 1;
            g_init_sets_message = (b & 0x80) != 0;
            const int expected = model.Insert(iterator, object, g_init_result);
            FUZZ_CHECK(ZK_Array_Insert(array, iterator, object) == expected);
            break;
        }
        case 2: {
            const int begin = ReadIndex(in);
            const int end = ReadIndex(in);
            // free_func sees the slots from the clamped begin up.
            g_next_free_slot = begin < 0 ? 0 : begin;
            const int expected = model.Erase(begin, end);
            FUZZ_CHECK(ZK_Array_Erase(array, begin, end) == expected);
            break;
        }
        case 3: {
            const int index = ReadIndex(in);
            void *expected = model.Get(index);
            FUZZ_CHECK(ZK_Array_Get(array, index) == expected);
            break;
        }
        case 4: {
            int wanted = ReadIndex(in);
            if (wanted > kMaxReserve) {
                wanted %= kMaxReserve;
            }
            const int expected = model.Reserve(wanted);
            FUZZ_CHECK(ZK_Array_Reserve(array, wanted) == expected);
            break;
        }
        default:
            NullArrayCall(op / 6u, model);
            break;
        }
        CheckSame(array, model);
    }

    // Destroying erases everything, slot 0 first.
    model.log.clear();
    g_log.clear();
    g_count_before = array->count;
    g_next_free_slot = 0;
    model.Erase(0, model.count());
    ZK_Array_Destroy(array);
    g_array = nullptr;
    FUZZ_CHECK(g_log == model.log);
    return 0;
}
