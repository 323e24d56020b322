/*
 * zk_private.h - what the library's modules share and do not publish: the
 * fixed messages and the argument check.
 *
 * The fixed messages of the library and of its test harness are kept here,
 * and only here.  Each has three forms, of which the build's ZK_MESSAGES
 * (zk_config.h, from CMake's ZELKIT_MESSAGES) picks one: the Japanese text as
 * Shift_JIS bytes (the default), the same text as UTF-8 bytes, and English in
 * plain ASCII.  The Japanese forms are hex escapes, so their bytes do not
 * depend on the compiler's execution character set; the readable text stands
 * in the comment above each.  A routine's name, colon and blank in front of
 * its message, and "Failed '%s'.", are the same in every form.  No message
 * contains a '%', so each is passed to ZK_SetError as the format itself.
 */
#ifndef ZK_PRIVATE_H
#define ZK_PRIVATE_H

#include "zk_config.h"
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
 * In a build whose messages are UTF-8 a cut text ends before the character
 * the cut went through, so it splits none; otherwise the cut is by bytes.
 * When the runtime reports an error before the text filled the buffer,
 * *failed is set and the buffer holds what was written before the error.
 * A format with a %n conversion is not formatted: the buffer gets the
 * format's own text, cut to capacity - 1 bytes, and no argument is read.
 * Returns the text's length up to its first zero byte.  args is consumed.
 */
size_t ZK_FormatBounded(char *buffer, size_t capacity, const char *format, va_list args, bool *failed);
#endif

/* The form of a message this build keeps: ZK_MSG_(Shift_JIS, UTF-8, English). */
#if ZK_MESSAGES == ZK_MESSAGES_SHIFT_JIS
#define ZK_MSG_(shift_jis, utf_8, english) shift_jis
#elif ZK_MESSAGES == ZK_MESSAGES_UTF_8
#define ZK_MSG_(shift_jis, utf_8, english) utf_8
#elif ZK_MESSAGES == ZK_MESSAGES_ENGLISH
#define ZK_MSG_(shift_jis, utf_8, english) english
#else
#error "zk_config.h names no known form of the messages (ZK_MESSAGES)"
#endif

/* A refused argument: the condition's source text goes in place of %s. */
#define ZK_MSG_FAILED_CHECK "Failed '%s'."

/* メモリ確保に失敗しました。orz */
#define ZK_MSG_OUT_OF_MEMORY                                                                   \
    ZK_MSG_("\x83\x81\x83\x82\x83\x8a\x8a\x6d\x95\xdb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc" \
            "\x82\xb5\x82\xbd\x81\x42orz",                                                     \
            "\xe3\x83\xa1\xe3\x83\xa2\xe3\x83\xaa\xe7\xa2\xba\xe4\xbf\x9d\xe3\x81\xab"         \
            "\xe5\xa4\xb1\xe6\x95\x97\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f"         \
            "\xe3\x80\x82orz",                                                                 \
            "Failed to allocate memory.")

/* ZK_Array_Insert: 与えられたイテレータがおかしいです。 */
#define ZK_MSG_ARRAY_INSERT_ITERATOR                                                                               \
    "ZK_Array_Insert: " ZK_MSG_("\x97\x5e\x82\xa6\x82\xe7\x82\xea\x82\xbd\x83\x43\x83\x65\x83\x8c\x81\x5b\x83\x5e" \
                                "\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x81\x42",                \
                                "\xe4\xb8\x8e\xe3\x81\x88\xe3\x82\x89\xe3\x82\x8c\xe3\x81\x9f\xe3\x82\xa4"         \
                                "\xe3\x83\x86\xe3\x83\xac\xe3\x83\xbc\xe3\x82\xbf\xe3\x81\x8c\xe3\x81\x8a"         \
                                "\xe3\x81\x8b\xe3\x81\x97\xe3\x81\x84\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82",        \
                                "The given iterator is invalid.")

/* ZK_Array_Insert: オブジェクトの初期化に失敗しました。 */
#define ZK_MSG_ARRAY_INSERT_INIT                                                                                   \
    "ZK_Array_Insert: " ZK_MSG_("\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x8f\x89\x8a\xfa\x89\xbb" \
                                "\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42",                \
                                "\xe3\x82\xaa\xe3\x83\x96\xe3\x82\xb8\xe3\x82\xa7\xe3\x82\xaf\xe3\x83\x88"         \
                                "\xe3\x81\xae\xe5\x88\x9d\xe6\x9c\x9f\xe5\x8c\x96\xe3\x81\xab\xe5\xa4\xb1"         \
                                "\xe6\x95\x97\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f\xe3\x80\x82",        \
                                "Failed to initialize the object.")

/* ZK_Array_Set: オブジェクトの初期化に失敗しました。 */
#define ZK_MSG_ARRAY_SET_INIT                                                                                   \
    "ZK_Array_Set: " ZK_MSG_("\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xcc\x8f\x89\x8a\xfa\x89\xbb" \
                             "\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42",                \
                             "\xe3\x82\xaa\xe3\x83\x96\xe3\x82\xb8\xe3\x82\xa7\xe3\x82\xaf\xe3\x83\x88"         \
                             "\xe3\x81\xae\xe5\x88\x9d\xe6\x9c\x9f\xe5\x8c\x96\xe3\x81\xab\xe5\xa4\xb1"         \
                             "\xe6\x95\x97\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f\xe3\x80\x82",        \
                             "Failed to initialize the object.")

/* ZK_Array_Get: 配列要素を取得できません。 */
#define ZK_MSG_ARRAY_GET                                                                                        \
    "ZK_Array_Get: " ZK_MSG_("\x94\x7a\x97\xf1\x97\x76\x91\x66\x82\xf0\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc" \
                             "\x82\xb9\x82\xf1\x81\x42",                                                        \
                             "\xe9\x85\x8d\xe5\x88\x97\xe8\xa6\x81\xe7\xb4\xa0\xe3\x82\x92\xe5\x8f\x96"         \
                             "\xe5\xbe\x97\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"         \
                             "\xe3\x80\x82",                                                                    \
                             "Cannot get the array element.")

/* ZK_Rect_Union: r1, r2が共にNULLです。 */
#define ZK_MSG_RECT_UNION_NULL                                                                         \
    "ZK_Rect_Union: " ZK_MSG_("r1, r2\x82\xaa\x8b\xa4\x82\xc9NULL\x82\xc5\x82\xb7\x81\x42",            \
                              "r1, r2\xe3\x81\x8c\xe5\x85\xb1\xe3\x81\xabNULL\xe3\x81\xa7\xe3\x81\x99" \
                              "\xe3\x80\x82",                                                          \
                              "r1 and r2 are both NULL.")

/* ZK_Rect_Intersect: r1, r2が共にNULLです。 */
#define ZK_MSG_RECT_INTERSECT_NULL                                                                         \
    "ZK_Rect_Intersect: " ZK_MSG_("r1, r2\x82\xaa\x8b\xa4\x82\xc9NULL\x82\xc5\x82\xb7\x81\x42",            \
                                  "r1, r2\xe3\x81\x8c\xe5\x85\xb1\xe3\x81\xabNULL\xe3\x81\xa7\xe3\x81\x99" \
                                  "\xe3\x80\x82",                                                          \
                                  "r1 and r2 are both NULL.")

/* ZK_DirtyRect_AddRect: 矩形がNULLです。 */
#define ZK_MSG_DIRTYRECT_ADD_NULL                                                                                    \
    "ZK_DirtyRect_AddRect: " ZK_MSG_("\x8b\xe9\x8c\x60\x82\xaaNULL\x82\xc5\x82\xb7\x81\x42",                         \
                                     "\xe7\x9f\xa9\xe5\xbd\xa2\xe3\x81\x8cNULL\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82", \
                                     "The rectangle is NULL.")

/* ZK_DirtyGrid_AddRect: 矩形がNULLです。 */
#define ZK_MSG_DIRTYGRID_ADD_NULL                                                                                    \
    "ZK_DirtyGrid_AddRect: " ZK_MSG_("\x8b\xe9\x8c\x60\x82\xaaNULL\x82\xc5\x82\xb7\x81\x42",                         \
                                     "\xe7\x9f\xa9\xe5\xbd\xa2\xe3\x81\x8cNULL\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82", \
                                     "The rectangle is NULL.")

/* ZK_DirtyGrid_Test: 矩形がNULLです。 */
#define ZK_MSG_DIRTYGRID_TEST_NULL                                                                                \
    "ZK_DirtyGrid_Test: " ZK_MSG_("\x8b\xe9\x8c\x60\x82\xaaNULL\x82\xc5\x82\xb7\x81\x42",                         \
                                  "\xe7\x9f\xa9\xe5\xbd\xa2\xe3\x81\x8cNULL\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82", \
                                  "The rectangle is NULL.")

/* ZK_Pool_Destroy: プールがレジストリに登録されています。 */
#define ZK_MSG_POOL_DESTROY_REGISTERED                                                                             \
    "ZK_Pool_Destroy: " ZK_MSG_("\x83\x76\x81\x5b\x83\x8b\x82\xaa\x83\x8c\x83\x57\x83\x58\x83\x67\x83\x8a\x82\xc9" \
                                "\x93\x6f\x98\x5e\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42",        \
                                "\xe3\x83\x97\xe3\x83\xbc\xe3\x83\xab\xe3\x81\x8c\xe3\x83\xac\xe3\x82\xb8"         \
                                "\xe3\x82\xb9\xe3\x83\x88\xe3\x83\xaa\xe3\x81\xab\xe7\x99\xbb\xe9\x8c\xb2"         \
                                "\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99"         \
                                "\xe3\x80\x82",                                                                    \
                                "The pool is registered in the registry.")

/* ZK_String_AppendFormat: 書式を展開できません。 */
#define ZK_MSG_STRING_APPEND_FORMAT                                                        \
    "ZK_String_AppendFormat: " ZK_MSG_(                                                    \
        "\x8f\x91\x8e\xae\x82\xf0\x93\x57\x8a\x4a\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1" \
        "\x81\x42",                                                                        \
        "\xe6\x9b\xb8\xe5\xbc\x8f\xe3\x82\x92\xe5\xb1\x95\xe9\x96\x8b\xe3\x81\xa7"         \
        "\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x80\x82",                    \
        "Cannot expand the format.")

/* ZK_String_CreateFormat: 書式を展開できません。 */
#define ZK_MSG_STRING_CREATE_FORMAT                                                        \
    "ZK_String_CreateFormat: " ZK_MSG_(                                                    \
        "\x8f\x91\x8e\xae\x82\xf0\x93\x57\x8a\x4a\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1" \
        "\x81\x42",                                                                        \
        "\xe6\x9b\xb8\xe5\xbc\x8f\xe3\x82\x92\xe5\xb1\x95\xe9\x96\x8b\xe3\x81\xa7"         \
        "\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xe3\x80\x82",                    \
        "Cannot expand the format.")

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
