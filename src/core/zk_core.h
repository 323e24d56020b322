/*
 * zk_core.h - the last-error buffer, the shared resource and the library
 * shutdown.
 *
 * Every zelkit routine reports a refused argument or an exhausted heap the
 * same way: it stores a message here with ZK_SetError and returns its failure
 * value (null for a pointer, -1 for an int, 0 for a yes/no test).  Nothing in
 * the library prints, and nothing in it clears the buffer: a routine that
 * succeeds leaves the previous message in place.  Read the most recent
 * message with ZK_GetError; empty the buffer with ZK_ClearError.
 *
 * Messages are narrow byte strings; the Japanese ones are Shift_JIS (code
 * page 932) and every length counts bytes.  A refused argument stores
 * "Failed '<condition>'." with the condition as the routine states it (for
 * example "Failed 'self != NULL'."); an exhausted heap stores the
 * out-of-memory message "メモリ確保に失敗しました。orz" ("allocating memory
 * failed"); other failures store a message that starts with the routine's
 * name and a colon.  Each routine's comment below names its own.
 *
 * Memory: every record and buffer of the library is one block taken with
 * malloc and given back with free.  A routine that fails gives back what it
 * took in the same call.
 *
 * Threads, as SDL has them.  The last error is the calling thread's own:
 * ZK_SetError, ZK_GetError and ZK_ClearError work on a buffer of that
 * thread, empty at its first call, so threads never see each other's
 * messages.  An array, a string or a dirty list may be used from any
 * thread, by one thread at a time: nothing of the library is locked, so two
 * threads that share one object take turns under a lock of their own, and
 * objects used by one thread each need nothing.  Process-wide state has its
 * rule where it is declared: the shared resource and ZK_Quit below, the
 * pool registry in zk_pool.h, the harness in zk_test.h.
 */
#ifndef ZK_CORE_H
#define ZK_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__MINGW32__) && !defined(__clang__)
/* mingw's GCC takes "printf" for the Microsoft runtime's rules, which refuse
 * %zu, %hhd and %jd; the library, built as C++, formats with mingw's own C99
 * vsnprintf (libstdc++ turns __USE_MINGW_ANSI_STDIO on), so a format is
 * checked by the GNU rules whatever the calling program prints with. */
#define ZK_PRINTF_FORMAT(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#elif defined(__GNUC__) || defined(__clang__)
#define ZK_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define ZK_PRINTF_FORMAT(fmt, first)
#endif

/* Thread-local storage in the language that includes this header: C11's
 * keyword, C++11's, or Visual C++'s own.  Every form names the same
 * variable, so C and C++ code read one buffer per thread. */
#if defined(__cplusplus)
#define ZK_THREAD_LOCAL thread_local
#elif defined(_MSC_VER)
#define ZK_THREAD_LOCAL __declspec(thread)
#else
#define ZK_THREAD_LOCAL _Thread_local
#endif

/* Capacity of the last-error buffer in bytes, terminator included. */
#define ZK_ERROR_CAPACITY 1024

/*
 * The calling thread's most recent message: a terminated text of at most
 * 1023 bytes, empty until that thread's first message.  Only ZK_SetError
 * and ZK_ClearError write it.  Each thread has its own; its address differs
 * from thread to thread and is valid until that thread ends.
 */
extern ZK_THREAD_LOCAL char zk_last_error[ZK_ERROR_CAPACITY];

/*
 * Formats a message in the manner of printf and stores it as the last error,
 * replacing the one before.  A text longer than 1023 bytes keeps its first
 * 1023 bytes (even where that splits a two-byte character), or, when the
 * build's messages are UTF-8 (ZK_MESSAGES_UTF_8), as many of them as end at
 * a character's end, so the cut splits no UTF-8 character; then the run of
 * carriage returns and line feeds at its end, if any, is removed.  Line ends
 * elsewhere stay.  Allocates nothing and cannot fail.  format must not be
 * null; the arguments are only read, and may point into zk_last_error
 * itself.  A format holding a %n conversion (in any form: %hhn, %1$n ...),
 * which would write through its argument, is not formatted at all: its own
 * text is stored, cut and trimmed as above, and no argument is touched.
 * Each '%' is read as the C runtime reads a conversion (position, flags,
 * width, precision, length, conversion); where glibc and mingw read one
 * differently (an invalid conversion, "ab%h %n", after which the next '%'
 * begins one; stacked lengths, "%hln"), a format that either would write
 * through counts as holding %n.  "%%n", "%5%n" and "%l%n" hold none: each
 * is a literal '%' followed by an n.
 *
 * When the C runtime's vsnprintf reports an error part-way (a wide string
 * that the current locale cannot convert, a text longer than INT_MAX), the
 * text it wrote before the error is kept, cut and trimmed the same way (glibc
 * writes nothing of the failing conversion itself).  When that leaves
 * nothing, the format itself is stored (its first 1023 bytes, trimmed), so a
 * formatting error never leaves the buffer empty or undefined.  A runtime
 * whose vsnprintf returns -1 for a cut text, or does not terminate one (the
 * old MS CRT), stores the same first 1023 bytes as a C99 one.
 */
void ZK_SetError(const char *format, ...) ZK_PRINTF_FORMAT(1, 2);

/*
 * Empties the last-error buffer, as SDL_ClearError does; cannot fail.  The
 * library never calls it, so the buffer is empty afterwards until a routine
 * fails.  Clear before a call whose failure value is also a valid result
 * (ZK_Array_Get of a stored null), then an empty ZK_GetError() afterwards
 * means it succeeded.
 */
void ZK_ClearError(void);

/*
 * Returns the most recent message (the last-error buffer itself, never null;
 * the empty string before any message).  Cannot fail.  The buffer belongs to
 * the library and is overwritten by the next failure: copy the text to keep
 * it.
 */
const char *ZK_GetError(void);

/*
 * A table of operations on a native handle.  The library calls only
 * release, from ZK_Quit; acquire belongs to the code that makes resources.
 */
typedef struct ZK_ResourceOps {
    int (*acquire)(void *handle);
    /* Releases one native handle; the result is ignored.  May be null. */
    int (*release)(void *handle);
} ZK_ResourceOps;

/*
 * A reference-counted record around a native handle; one malloc block.
 * user0 and user1 belong to the code that makes the resource: the library
 * neither reads nor writes them.
 */
typedef struct ZK_Resource {
    void *handle;              /* the native handle, or null */
    const ZK_ResourceOps *ops; /* valid whenever handle is non-null */
    int32_t user0;
    int32_t user1;
    int32_t ref_count; /* the library's reference and any others */
} ZK_Resource;

/*
 * The resource the library itself holds a reference to, or null.  Code that
 * installs one raises zk_resource_count when it makes the record.
 */
extern ZK_Resource *zk_shared_resource;
/* A word kept beside zk_shared_resource for the code that installs it. */
extern uint32_t zk_shared_resource_aux;
/* Number of live ZK_Resource records. */
extern int32_t zk_resource_count;

/*
 * Threads: zk_shared_resource, zk_shared_resource_aux and zk_resource_count
 * are process-wide and unguarded.  Install the shared resource on the main
 * thread before other threads start using it, and let only that thread
 * change the three.  ZK_Quit tears it down and shuts SDL down: call it once,
 * at the end, on the main thread (SDL_Quit's own rule), after every other
 * thread has stopped using the library.  It leaves every thread's last
 * error as it is.
 */

/*
 * Shuts the library down.  If a shared resource is installed, drops the
 * library's reference to it; when that was the last one, its handle goes to
 * ops->release (when both are non-null), the record is freed and
 * zk_resource_count is lowered.  zk_shared_resource and
 * zk_shared_resource_aux are cleared whether or not the record was freed.
 * SDL_Quit is called last, in every case, so a handle is released while SDL
 * still runs.  The last error and the pool registry are left as they are.
 * With no shared resource it only calls SDL_Quit; calling it again does just
 * that.  Cannot fail: the result of release is ignored.
 *
 * The resource is forgotten (both globals cleared) before release is called,
 * so release may call ZK_Quit again, which then finds no resource and only
 * calls SDL_Quit, and a resource that release installs stays installed.
 */
void ZK_Quit(void);

#ifdef __cplusplus
}
#endif

#endif /* ZK_CORE_H */
