#include "zk_string.h"

#include "zk_pool.h"
#include "zk_private.h"
#include "zk_string_private.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Gives a record or count cell back where it came from: to its pool when a
// registry is installed and a pool owns it (ZK_Pool_Free stores nothing for
// an address it does not own), to the heap otherwise.
void Release(void *piece)
{
    if (zk_pool_registry == nullptr || ZK_Pool_Free(piece) != 0) {
        std::free(piece);
    }
}

void *HeapAlloc(size_t size)
{
    void *block = std::malloc(size);
    if (block == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
    }
    return block;
}

// The record and count cell of a string holding data, from the pools when
// pooled, from the heap otherwise.
ZK_String *MakeString(char *data, int length, int capacity, bool pooled)
{
    // ZK_String_CStr writes its terminator at data[length]: that byte must
    // lie inside the buffer.
    ZK_CHECK(length >= 0, nullptr);
    ZK_CHECK(capacity >= 0, nullptr);
    ZK_CHECK(data == NULL || capacity > length, nullptr);
    ZK_String *self;
    int *count_cell;
    if (pooled) {
        // The pools store their own message when they give nothing.
        self = static_cast<ZK_String *>(ZK_Pool_Alloc(sizeof(ZK_String)));
        if (self == nullptr) {
            return nullptr;
        }
        count_cell =
            static_cast<int *>(zk_pool_registry != nullptr ? ZK_Pool_Alloc(sizeof(int)) : HeapAlloc(sizeof(int)));
    } else {
        self = static_cast<ZK_String *>(HeapAlloc(sizeof(ZK_String)));
        if (self == nullptr) {
            return nullptr;
        }
        count_cell = static_cast<int *>(HeapAlloc(sizeof(int)));
    }
    if (count_cell == nullptr) {
        Release(self);
        return nullptr;
    }
    *count_cell = 1;
    self->data = data;
    self->length = length;
    self->capacity = data != nullptr ? capacity : 0;
    self->count_cell = count_cell;
    return self;
}

// ZK_String_Create's work, with the record from the pools or the heap.
ZK_String *CopyString(const char *text, bool pooled)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // The length is kept in an int; a longer text cannot be held.
    if (length >= static_cast<size_t>(INT_MAX)) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    char *buffer = nullptr;
    if (length > 0) {
        buffer = static_cast<char *>(std::malloc(length + 1));
        if (buffer == nullptr) {
            ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
            return nullptr;
        }
        // The terminator is not copied: ZK_String_CStr writes it on demand.
        std::memcpy(buffer, text, length);
    }
    ZK_String *self = MakeString(buffer, static_cast<int>(length), static_cast<int>(length) + 1, pooled);
    if (self == nullptr) {
        std::free(buffer);
        return nullptr;
    }
    return self;
}

} // namespace

ZK_String *ZK_String_CreateFromBuffer(char *data, int length, int capacity)
{
    return MakeString(data, length, capacity, zk_pool_registry != nullptr);
}

ZK_String *ZK_String_Create(const char *text)
{
    return CopyString(text, zk_pool_registry != nullptr);
}

ZK_String *ZK_String_CreateOnHeap(const char *text)
{
    return CopyString(text, false);
}

char *ZK_String_CStr(ZK_String *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    if (self->data != nullptr) {
        self->data[self->length] = '\0';
    }
    return self->data;
}

void ZK_String_Destroy(ZK_String *self)
{
    if (self == nullptr) {
        return;
    }
    std::free(self->data);
    Release(self->count_cell);
    Release(self);
}

int ZK_String_GetLength(const ZK_String *self)
{
    return self != nullptr ? self->length : 0;
}

const char *ZK_String_GetData(const ZK_String *self)
{
    return self != nullptr ? self->data : nullptr;
}

int ZK_String_Equal(const ZK_String *self, const ZK_String *other)
{
    ZK_CHECK(self != NULL, 0);
    ZK_CHECK(other != NULL, 0);
    if (self->length != other->length) {
        return 0;
    }
    // A string without a buffer holds no bytes to compare (memcmp may not
    // be given a null pointer, even for no bytes).
    if (self->length == 0 || self->data == nullptr || other->data == nullptr) {
        return self->length == 0 || self->data == other->data ? 1 : 0;
    }
    return std::memcmp(self->data, other->data, static_cast<size_t>(self->length)) == 0 ? 1 : 0;
}
