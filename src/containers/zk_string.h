/*
 * zk_string.h - a counted string.
 *
 * A ZK_String owns its text buffer and knows the text's length, so the text
 * needs no terminator until a caller asks for terminated text with
 * ZK_String_CStr, which writes it into the buffer's spare last byte.
 *
 * The text buffer always comes from the heap.  The record and its count cell
 * come from the heap too, or from the object pools while a pool registry is
 * installed (zk_pool.h); ZK_String_Destroy gives each piece back where it
 * came from.  A string made while a registry is installed therefore dies
 * with it: ZK_PoolRegistry_Uninstall frees the pools that hold its record,
 * and the string must not be used, not even destroyed, afterwards.  Destroy
 * such strings before uninstalling the registry.
 *
 * Strings grow: ZK_String_Append and ZK_String_AppendFormat add text at the
 * end, into the buffer's spare bytes while they suffice and otherwise into a
 * new heap buffer of at least twice the old capacity (16 bytes at the
 * least), so appending costs amortised constant time per byte.  capacity is
 * then the buffer's size, spare bytes included; the old buffer is freed.
 *
 * Failures: ZK_String_CreateFromBuffer, ZK_String_Create and
 * ZK_String_CreateFormat store a message and return null; the appends store
 * one and return -1, the string unchanged; ZK_String_Equal stores one for a null string and returns
 * 0.  ZK_String_CStr, ZK_String_GetLength, ZK_String_GetData and
 * ZK_String_Destroy store nothing, ever.
 *
 * Threads: a string may be used from any thread, by one thread at a time;
 * nothing here is locked.  While a pool registry is installed, making and
 * destroying strings also touches the process-wide registry: then follow
 * the rule of zk_pool.h (one thread at a time across the process).
 */
#ifndef ZK_STRING_H
#define ZK_STRING_H

#include "zk_core.h"

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZK_String {
    char *data;      /* owned text buffer; null for an empty string */
    int length;      /* characters of text, terminator not counted */
    int capacity;    /* buffer size in bytes; 0 whenever data is null */
    int *count_cell; /* an int of its own, set to 1 when the string is made */
} ZK_String;

/*
 * Makes a string that takes ownership of data, a malloc'ed buffer of
 * capacity bytes holding length characters; capacity must be at least
 * length + 1 whenever data is non-null, since ZK_String_CStr writes a
 * terminator at data[length], and ZK_String_Destroy gives data to free().
 * A null data gives capacity 0; length is taken as given.  Lengths that
 * would put that terminator outside the buffer are refused, in this order:
 * a negative length with "Failed 'length >= 0'.", a negative capacity with
 * "Failed 'capacity >= 0'.", and a non-null data whose capacity leaves no
 * byte past the text with "Failed 'data == NULL || capacity > length'.".
 * Returns null with the out-of-memory message when the record or the count
 * cell cannot be had (with the pools' message when they are the source).
 * On every failure data still belongs to the caller.  Otherwise the caller
 * owns the string and gives it back with ZK_String_Destroy.
 */
ZK_String *ZK_String_CreateFromBuffer(char *data, int length, int capacity);

/*
 * Makes a string holding a copy of the terminated text.  Null and "" give a
 * string with no buffer (data null, length 0, capacity 0).  Returns null
 * with the out-of-memory message when anything cannot be had; nothing stays
 * allocated then.  The text is copied and stays the caller's; the caller
 * owns the string and gives it back with ZK_String_Destroy.
 */
ZK_String *ZK_String_Create(const char *text);

/*
 * Appends length bytes from data (a 0 byte is a byte like any other) and
 * returns 0.  data may point into the string's own text.  Appending 0 bytes
 * changes nothing and allocates nothing; data may then be null.  When the
 * spare bytes do not hold the text and one byte more (for ZK_String_CStr's
 * terminator), the text moves to a new heap buffer of at least twice the
 * capacity; pooled or not, the buffer is a malloc block.  Refuses, returning
 * -1, in this order: a null self with "Failed 'self != NULL'.", a null data
 * with bytes to append with "Failed 'data != NULL || length == 0'.", and a
 * string made from a null buffer with a non-zero length, which holds no
 * bytes to append to, with
 * "Failed 'self->data != NULL || self->length == 0'.".  A text that would
 * not fit an int, or a buffer that cannot be had, gives -1 with the
 * out-of-memory message.  On every failure the string is as it was.  The
 * caller keeps data.
 */
int ZK_String_Append(ZK_String *self, const char *data, size_t length);

/*
 * Appends the text that format and the arguments make, in the manner of
 * printf, with the C runtime's vsnprintf as ZK_SetError formats, but whole:
 * nothing is cut.  Unlike ZK_SetError it formats every conversion the
 * runtime knows, %n included: a %n writes the count through its argument
 * as vsnprintf does, and for a text over 511 bytes, formatted a second
 * time into a buffer of its own, it writes it twice, the same count both
 * times.  Returns 0.  The arguments may point into the string's own
 * text: the text is formatted apart (on the stack when short, else in a heap
 * block freed before return) and then appended as ZK_String_Append does, so
 * an empty result changes nothing.  Refuses, returning -1, a null self with
 * "Failed 'self != NULL'." and a null format with
 * "Failed 'format != NULL'.", then as ZK_String_Append.  When vsnprintf
 * reports an error (a wide string the locale cannot convert, a text longer
 * than INT_MAX), returns -1 with "ZK_String_AppendFormat: 書式を展開できません。"
 * ("the format cannot be expanded"); when memory cannot be had, with the
 * out-of-memory message.  On every failure the string is as it was.
 */
int ZK_String_AppendFormat(ZK_String *self, const char *format, ...) ZK_PRINTF_FORMAT(2, 3);

/* ZK_String_AppendFormat with the arguments in a va_list, which it consumes
 * (the caller still calls va_end).  The same results and messages. */
int ZK_String_AppendFormatV(ZK_String *self, const char *format, va_list args) ZK_PRINTF_FORMAT(2, 0);

/*
 * Makes a string holding the text that format and the arguments make, as
 * ZK_String_AppendFormat makes it (a %n writes through its argument, as
 * there); an empty text gives a string with no
 * buffer, as ZK_String_Create("") does, and a text's buffer holds it and one
 * byte more.  Returns null with "Failed 'format != NULL'." for a null
 * format, with "ZK_String_CreateFormat: 書式を展開できません。" ("the format
 * cannot be expanded") when vsnprintf reports an error, and with the
 * out-of-memory message (or the pools' message) when memory cannot be had;
 * nothing stays allocated then.  The caller owns the string and gives it
 * back with ZK_String_Destroy.
 */
ZK_String *ZK_String_CreateFormat(const char *format, ...) ZK_PRINTF_FORMAT(1, 2);

/* ZK_String_CreateFormat with the arguments in a va_list, which it consumes
 * (the caller still calls va_end).  The same results and messages. */
ZK_String *ZK_String_CreateFormatV(const char *format, va_list args) ZK_PRINTF_FORMAT(1, 0);

/*
 * Returns the string's text, terminated (written into the buffer's spare
 * byte; nothing is allocated or copied).  Returns null for a string with no
 * buffer, as an empty string made by ZK_String_Create is: a caller that
 * wants "" there writes `ZK_String_CStr(s) ? ZK_String_CStr(s) : ""`, or
 * checks ZK_String_GetLength first.  Returns null for a null string too,
 * and stores no message in either case: this routine never stores one.  The
 * pointer belongs to the string.
 */
char *ZK_String_CStr(ZK_String *self);

/*
 * Returns the string's length in bytes, the terminator not counted; 0, with
 * no message, for a null string.
 */
int ZK_String_GetLength(const ZK_String *self);

/*
 * Returns the string's bytes, ZK_String_GetLength of them, not terminated
 * and not to be written through: unlike ZK_String_CStr it writes nothing,
 * so it serves a const string.  Null for a string with no buffer (an empty
 * one) and, with no message, for a null string.  The pointer belongs to the
 * string.
 */
const char *ZK_String_GetData(const ZK_String *self);

/*
 * Returns 1 when the two strings hold the same bytes (same length, same
 * bytes; a 0 byte inside is a byte like any other), 0 when they differ.
 * Refuses, returning 0, a null self with "Failed 'self != NULL'." and a
 * null other with "Failed 'other != NULL'.".  Strings of length 0 are equal
 * whatever their buffers; a string made from a null buffer with a non-zero
 * length holds no bytes and equals only one of the same kind and length.
 * Writes nothing.
 */
int ZK_String_Equal(const ZK_String *self, const ZK_String *other);

/*
 * Frees the text buffer, and gives the count cell and the record back to the
 * pools or the heap, wherever each came from.  Null is ignored; nothing can
 * fail.  Pointers from ZK_String_CStr die with the string.
 */
void ZK_String_Destroy(ZK_String *self);

#ifdef __cplusplus
}
#endif

#endif /* ZK_STRING_H */
