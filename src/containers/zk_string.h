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
 * came from.
 */
#ifndef ZK_STRING_H
#define ZK_STRING_H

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
 * A null data gives capacity 0; length is taken as given.  Returns null with
 * the out-of-memory message when the record or the count cell cannot be had
 * (with the pools' message when they are the source); data then still
 * belongs to the caller.  Otherwise the caller owns the string and gives it
 * back with ZK_String_Destroy.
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
 * Returns the string's text, terminated (written into the buffer's spare
 * byte; nothing is allocated or copied).  Returns null for a string with no
 * text, and null, with no message, for a null string.  The pointer belongs
 * to the string.
 */
char *ZK_String_CStr(ZK_String *self);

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
