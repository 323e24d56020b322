/*
 * zk_private.h - what the library's modules share and do not publish: the
 * fixed messages and the argument check.
 *
 * The fixed messages are kept here, and only here, as Shift_JIS bytes; the
 * readable text stands in the comment above each.  They contain no '%', so
 * each is passed to ZK_SetError as the format itself.
 */
#ifndef ZK_PRIVATE_H
#define ZK_PRIVATE_H

#include "zk_core.h"

/* Keeps a rarely taken path out of its caller, so the common path needs no
 * saved registers or stack frame. */
#if defined(__GNUC__) || defined(__clang__)
#define ZK_NOINLINE __attribute__((noinline))
#else
#define ZK_NOINLINE
#endif

#ifdef __cplusplus
#include <cstdarg>
#include <cstddef>

/*
 * vsnprintf into buffer (capacity bytes, at least 1) with a result that does
 * not depend on the C runtime: the buffer always holds a terminated text of
 * at most capacity - 1 bytes, cut as C99 cuts it also where the runtime
 * returns -1 for a cut text or leaves it unterminated (the old MS CRT).
 * When the runtime reports an error before the text filled the buffer,
 * *failed is set and the buffer holds what was written before the error.
 * A format with a %n conversion is not formatted: the buffer gets the
 * format's own text, cut to capacity - 1 bytes, and no argument is read.
 * Returns the text's length up to its first zero byte.  args is consumed.
 */
size_t ZK_FormatBounded(char *buffer, size_t capacity, const char *format, va_list args, bool *failed);
#endif

/* A refused argument: the condition's source text goes in place of %s. */
#define ZK_MSG_FAILED_CHECK "Failed '%s'."

/* メモリ確保に失敗しました。orz */
#define ZK_MSG_OUT_OF_MEMORY \
    "\x83\x81\x83\x82\x83\x8a\x8a\x6d\x95\xdb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42orz"

/* ZK_Array_Insert: 与えられたイテレータがおかしいです。 */
#define ZK_MSG_ARRAY_INSERT_ITERATOR \
    "ZK_Array_Insert: \x97\x5e\x82\xa6\x82\xe7\x82\xea\x82\xbd\x83\x43\x83\x65\x83\x8c\x81\x5b\x83\x5e\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x81\x42"

/* ZK_Array_Insert: オブジェクトの初期化に失敗しました。 */
#define ZK_MSG_ARRAY_INSERT_INIT \
    "ZK_Array_Insert: \x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"

/* ZK_Array_Set: オブジェクトの初期化に失敗しました。 */
#define ZK_MSG_ARRAY_SET_INIT \
    "ZK_Array_Set: \x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"

/* ZK_Array_Get: 配列要素を取得できません。 */
#define ZK_MSG_ARRAY_GET \
    "ZK_Array_Get: \x94\x7a\x97\xf1\x97\x76\x91\x66\x82\xf0\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42"

/* ZK_Rect_Union: r1, r2が共にNULLです。 */
#define ZK_MSG_RECT_UNION_NULL "ZK_Rect_Union: r1, r2\x82\xaa\x8b\xa4\x82\xc9NULL\x82\xc5\x82\xb7\x81\x42"

/* ZK_Rect_Intersect: r1, r2が共にNULLです。 */
#define ZK_MSG_RECT_INTERSECT_NULL "ZK_Rect_Intersect: r1, r2\x82\xaa\x8b\xa4\x82\xc9NULL\x82\xc5\x82\xb7\x81\x42"

/* ZK_DirtyRect_AddRect: 矩形がNULLです。 */
#define ZK_MSG_DIRTYRECT_ADD_NULL "ZK_DirtyRect_AddRect: \x8b\xe9\x8c\x60\x82\xaaNULL\x82\xc5\x82\xb7\x81\x42"

/*
 * Refuses the call unless cond holds: stores "Failed '<cond>'." with the
 * condition exactly as written and returns failure_value.  Taking the
 * condition once keeps the test and its text from drifting apart.
 */
#define ZK_CHECK(cond, failure_value)                \
    do {                                             \
        if (!(cond)) {                               \
            ZK_SetError(ZK_MSG_FAILED_CHECK, #cond); \
            return failure_value;                    \
        }                                            \
    } while (0)

/* The same, for routines without a result. */
#define ZK_CHECK_VOID(cond)                          \
    do {                                             \
        if (!(cond)) {                               \
            ZK_SetError(ZK_MSG_FAILED_CHECK, #cond); \
            return;                                  \
        }                                            \
    } while (0)

#endif /* ZK_PRIVATE_H */
