#include "zk_string.h"

#include "zk_pool.h"
#include "zk_private.h"
#include "zk_string_private.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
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
        // The registry is tested anew, as the pools' rules have it; the
        // pools never uninstall it themselves, so on one thread it stays.
        count_cell = static_cast<int *>(zk_pool_registry != nullptr // GCOVR_EXCL_BR_LINE: the pools keep it
                                            ? ZK_Pool_Alloc(sizeof(int))
                                            : HeapAlloc(sizeof(int))); // GCOVR_EXCL_LINE: likewise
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
    // GCOVR_EXCL_START: texts of 2 GiB and more
    if (length >= static_cast<size_t>(INT_MAX)) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    // GCOVR_EXCL_STOP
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

namespace {

// The least buffer a growing string takes, so a string built from many
// short pieces does not begin with a run of tiny buffers.
constexpr size_t kMinGrowth = 16;

// Appends length bytes, the arguments already checked.  The old buffer is
// freed only once the new one holds the old text and the new bytes, so data
// may point into it; the record changes only after everything succeeded.
int AppendChecked(ZK_String *self, const char *data, size_t length)
{
    if (length == 0) {
        return 0;
    }
    const auto used = static_cast<size_t>(self->length);
    const auto capacity = static_cast<size_t>(self->capacity);
    // The length is kept in an int, and one byte past the text is the
    // terminator's.
    if (length >= static_cast<size_t>(INT_MAX) - used) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return -1;
    }
    const size_t needed = used + length + 1;
    if (needed <= capacity) {
        // memmove: data may lie in the spare bytes themselves.
        std::memmove(self->data + used, data, length);
        self->length = static_cast<int>(used + length);
        return 0;
    }
    // GCOVR_EXCL_START: doubling stops at INT_MAX, for buffers past 1 GiB only
    size_t grown = capacity > static_cast<size_t>(INT_MAX) / 2 ? static_cast<size_t>(INT_MAX) : 2 * capacity;
    // GCOVR_EXCL_STOP
    if (grown < needed) {
        grown = needed;
    }
    if (grown < kMinGrowth) {
        grown = kMinGrowth;
    }
    auto *buffer = static_cast<char *>(std::malloc(grown));
    if (buffer == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return -1;
    }
    if (used > 0) {
        std::memcpy(buffer, self->data, used);
    }
    std::memcpy(buffer + used, data, length);
    std::free(self->data);
    self->data = buffer;
    self->length = static_cast<int>(used + length);
    self->capacity = static_cast<int>(grown);
    return 0;
}

// Room on the stack for a formatted text; a longer one goes to the heap.
constexpr size_t kLocalText = 512;

// A formatted text: in the caller's local buffer, or in a heap block of
// length + 1 bytes that the caller frees (heap is null otherwise).
struct Formatted {
    const char *text;
    size_t length;
    char *heap;
};

enum class FormatStatus { kDone, kRuntimeError, kNoMemory };

// Formats into local (kLocalText bytes) and, when the text does not fit
// there, into a heap block of its own.  Stores no message: kRuntimeError
// means vsnprintf reported an error, kNoMemory that the block could not be
// had; out then holds nothing to free.  args is consumed.
FormatStatus Format(Formatted *out, char *local, const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(local, kLocalText, format, args);
    FormatStatus status = FormatStatus::kDone;
    out->text = local;
    out->length = needed > 0 ? static_cast<size_t>(needed) : 0;
    out->heap = nullptr;
    if (needed < 0) {
        status = FormatStatus::kRuntimeError;
    } else if (out->length >= kLocalText) {
        out->heap = static_cast<char *>(std::malloc(out->length + 1));
        if (out->heap == nullptr) {
            status = FormatStatus::kNoMemory;
        } else if (std::vsnprintf(out->heap, out->length + 1, format, again) != needed) {
            // The same format and arguments make the same text; a runtime
            // that disagrees with itself has failed all the same.
            std::free(out->heap);
            out->heap = nullptr;
            status = FormatStatus::kRuntimeError;
        }
        out->text = out->heap;
    }
    va_end(again);
    return status;
}

} // namespace

int ZK_String_Append(ZK_String *self, const char *data, size_t length)
{
    ZK_CHECK(self != NULL, -1);
    ZK_CHECK(data != NULL || length == 0, -1);
    ZK_CHECK(self->data != NULL || self->length == 0, -1);
    return AppendChecked(self, data, length);
}

int ZK_String_AppendFormatV(ZK_String *self, const char *format, va_list args)
{
    ZK_CHECK(self != NULL, -1);
    ZK_CHECK(format != NULL, -1);
    ZK_CHECK(self->data != NULL || self->length == 0, -1);
    char local[kLocalText];
    Formatted text;
    const FormatStatus formatted = Format(&text, local, format, args);
    if (formatted != FormatStatus::kDone) {
        ZK_SetError(formatted == FormatStatus::kRuntimeError ? ZK_MSG_STRING_APPEND_FORMAT : ZK_MSG_OUT_OF_MEMORY);
        return -1;
    }
    const int status = AppendChecked(self, text.text, text.length);
    std::free(text.heap);
    return status;
}

int ZK_String_AppendFormat(ZK_String *self, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int status = ZK_String_AppendFormatV(self, format, args);
    va_end(args);
    return status;
}

ZK_String *ZK_String_CreateFormat(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ZK_String *self = ZK_String_CreateFormatV(format, args);
    va_end(args);
    return self;
}

ZK_String *ZK_String_CreateFormatV(const char *format, va_list args)
{
    ZK_CHECK(format != NULL, nullptr);
    char local[kLocalText];
    Formatted text;
    const FormatStatus status = Format(&text, local, format, args);
    if (status != FormatStatus::kDone) {
        ZK_SetError(status == FormatStatus::kRuntimeError ? ZK_MSG_STRING_CREATE_FORMAT : ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    // The length is kept in an int, and the buffer holds one byte more.
    // GCOVR_EXCL_START: texts of 2 GiB and more
    if (text.length >= static_cast<size_t>(INT_MAX)) {
        std::free(text.heap);
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    // GCOVR_EXCL_STOP
    // A long text's heap block becomes the string's buffer as it is; a
    // short one is copied out of the stack; an empty one needs none.
    char *buffer = text.heap;
    if (buffer == nullptr && text.length > 0) {
        buffer = static_cast<char *>(std::malloc(text.length + 1));
        if (buffer == nullptr) {
            ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
            return nullptr;
        }
        std::memcpy(buffer, text.text, text.length);
    }
    const int length = static_cast<int>(text.length);
    ZK_String *self = MakeString(buffer, length, length + 1, zk_pool_registry != nullptr);
    if (self == nullptr) {
        std::free(buffer);
    }
    return self;
}
