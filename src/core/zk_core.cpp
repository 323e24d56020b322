#include "zk_core.h"

#include "zk_private.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// zk_core.h has mingw's GCC check formats by the GNU rules: the vsnprintf
// called here must be mingw's C99 one, not the Microsoft runtime's.
#if defined(__MINGW32__) && !defined(__clang__) && !__USE_MINGW_ANSI_STDIO
#error "zk_core.h's format attribute needs mingw's C99 printf family (__USE_MINGW_ANSI_STDIO)"
#endif

// Zero-initialised in every thread: a thread's first call sees the empty
// message.  Constant-initialised, so no thread pays for a constructor.
ZK_THREAD_LOCAL char zk_last_error[ZK_ERROR_CAPACITY];

namespace {

constexpr size_t kMaxText = ZK_ERROR_CAPACITY - 1;

// The stored length of a text of the given length: the run of carriage
// returns and line feeds at its end does not count.
size_t WithoutLineEnds(const char *text, size_t length)
{
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) {
        --length;
    }
    return length;
}

// Where a text cut after its first length bytes ends.  In a build whose
// messages are UTF-8 a character the cut went through is dropped whole, so
// the text stays UTF-8; otherwise the cut stays where the bytes fell, and a
// Shift_JIS character may lose its second byte.  Bytes that are not UTF-8
// are kept as they are.
size_t CutLength(const char *text, size_t length)
{
#if ZK_MESSAGES == ZK_MESSAGES_UTF_8
    // Back over the continuation bytes (10xxxxxx) to the last character's
    // first byte, which tells the character's size.
    size_t start = length;
    while (start > 0 && length - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(text[start - 1]);
        const size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (start - 1 + size > length) {
            return start - 1;
        }
    }
#else
    (void)text;
#endif
    return length;
}

// Stores length bytes of text, less the line ends at their end, as the last
// error.  memmove, because the text may lie in zk_last_error itself.
void StoreText(const char *text, size_t length)
{
    length = WithoutLineEnds(text, length);
    std::memmove(zk_last_error, text, length);
    zk_last_error[length] = '\0';
}

// The length of format's run of text up to its first '%' or its end.  glibc
// answers strcspn with one stop character by a vector scan; the Windows
// runtime's, as mingw links it, cost more than the scan itself for a
// message of a few dozen bytes (under wine, ZK_SetError of a fixed text
// took 60 ns on 32-bit Windows with it and 22 ns with this loop).
inline size_t TextRun(const char *format)
{
#ifdef _WIN32
    size_t run = 0;
    while (format[run] != '\0' && format[run] != '%') {
        ++run;
    }
    return run;
#else
    return std::strcspn(format, "%");
#endif
}

// strnlen, for the "%s" argument's text on the same path, for the same
// reason.
inline size_t TextLength(const char *text, size_t limit)
{
#ifdef _WIN32
    size_t length = 0;
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return length;
#else
    return strnlen(text, limit);
#endif
}

// Appends length bytes of text to the length bytes already in buffer, when
// the whole fits kMaxText; returns false, appending nothing, otherwise.
inline bool Append(char *buffer, size_t *length, const char *text, size_t text_length)
{
    if (text_length > kMaxText - *length) {
        return false;
    }
    std::memcpy(buffer + *length, text, text_length);
    *length += text_length;
    return true;
}

// printf for the formats the library itself uses: text, "%s" with a
// non-null string and "%%".  Writes the whole result into buffer and returns
// true when the format holds nothing else and the result fits kMaxText, so
// it is what vsnprintf would have written; returns false otherwise, having
// taken some of the arguments, and the caller starts again with vsnprintf.
// Truncation is left to vsnprintf entirely, so a cut text is always its own.
// The caller has measured the format's first run of text, up to its first
// '%' or its end.
bool FormatPlain(char *buffer, size_t *length, const char *format, size_t run, va_list args)
{
    *length = 0;
    for (;;) {
        if (!Append(buffer, length, format, run)) {
            return false;
        }
        format += run;
        if (*format == '\0') {
            return true;
        }
        if (format[1] == '%') {
            if (!Append(buffer, length, "%", 1)) {
                return false;
            }
        } else if (format[1] == 's') {
            const char *text = va_arg(args, const char *);
            // vsnprintf prints "(null)" for a null string; leave that to it.
            if (text == nullptr) {
                return false;
            }
            // Measured only as far as it could fit, plus one byte to tell.
            if (!Append(buffer, length, text, TextLength(text, kMaxText - *length + 1))) {
                return false;
            }
        } else {
            return false;
        }
        format += 2;
        run = TextRun(format);
    }
}

// Every character that some C runtime takes between a '%' and its
// conversion: argument positions, flags, width, precision and length
// modifiers (glibc's ' and I flags, q and Z; mingw's I32 and I64; C23's
// w32).  None of them is a conversion, so a conversion that writes through
// its argument is always the first character past a run of these.
constexpr char kDirectiveChars[] = "-+ #0'123456789$*.hlLqjzZtIw";

// Whether directive, up to the '%' at end, is read whole by every runtime, in the
// C order: flags, width, precision, at most one length modifier, and no
// position (mingw has none).  A runtime that cannot read it so stops at the
// character it fails on, takes that for an invalid conversion and goes on
// after it, so the '%' at end then begins a conversion of its own (glibc
// writes through "%h %n"'s argument, mingw through "%1$%n"'s).
bool ReadWhole(const char *directive, const char *end)
{
    // Every character before end is one of kDirectiveChars and *end is '%', so
    // no scan below passes end.
    directive += std::strspn(directive, "-+ #0'");
    directive += *directive == '*' ? 1 : std::strspn(directive, "0123456789");
    if (*directive == '.') {
        ++directive;
        directive += *directive == '*' ? 1 : std::strspn(directive, "0123456789");
    }
    if ((directive[0] == 'h' || directive[0] == 'l') && directive[1] == directive[0]) {
        directive += 2;
    } else if (std::strchr("hlLjzt", *directive) != nullptr) {
        ++directive;
    }
    return directive == end;
}

// Whether format holds a conversion that writes through its argument (%n,
// in any form) for glibc's printf family, mingw's or the C standard's.
// Each '%' that may begin a conversion is read as a runtime reads one; the
// runtimes differ on the odd forms ("%hln" writes with mingw, "%h %n" with
// glibc), and where they do, each reading is followed, so the answer is
// yes whenever any of them would write.  A '%' conversion read whole by
// every runtime is a literal: "%%n", "%5%n" and "%l%n" format.
bool HasWriteBack(const char *format)
{
    // Whether the '%' at hand, and the next one, may begin a conversion for
    // some runtime.  A conversion ends before the next '%' or at it, so what
    // one reading decides reaches no further than the '%' after that.
    bool here = true;
    bool next = false;
    for (const char *percent = std::strchr(format, '%'); percent != nullptr; percent = std::strchr(percent + 1, '%')) {
        bool after = false;
        if (here) {
            const char *const directive = percent + 1;
            const char *const conversion = directive + std::strspn(directive, kDirectiveChars);
            if (*conversion == 'n') {
                return true;
            }
            if (*conversion == '%') {
                // The next '%' is this conversion: a literal where the directive
                // is read whole, a conversion of its own where it is not.
                next = next || !ReadWhole(directive, conversion);
                after = true;
            } else {
                next = true;
            }
        }
        here = next;
        next = after;
    }
    return false;
}

} // namespace

size_t ZK_FormatBounded(char *buffer, size_t capacity, const char *format, va_list args, bool *failed)
{
    *failed = false;
    if (HasWriteBack(format)) {
        // Arguments are only ever read: a format that would write through
        // one is not formatted at all, and stands as its own text.
        size_t length = strnlen(format, capacity);
        if (length == capacity) {
            length = CutLength(format, capacity - 1);
        }
        std::memcpy(buffer, format, length);
        buffer[length] = '\0';
        return length;
    }
    // Set before the call: a runtime that writes a shorter text leaves this
    // byte alone, and it is read below to tell a cut text.
    buffer[capacity - 1] = '\0';
    va_list first;
    va_copy(first, args);
    const int needed = std::vsnprintf(buffer, capacity, format, first);
    va_end(first);
    if (needed < 0) {
        // The runtime reported an error, or (an old MS CRT) a cut text.
        // What the buffer then holds is not defined by C, so the call is
        // made again into a zeroed buffer: it writes the same bytes, and
        // what it wrote before stopping reads as one terminated text.
        std::memset(buffer, 0, capacity);
        // Its result is the first call's again.
        (void)std::vsnprintf(buffer, capacity, format, args);
    }
    // A filled last byte is a text cut at the capacity, whatever the runtime
    // returned: a runtime that does not terminate a cut text leaves it so.
    const bool cut = buffer[capacity - 1] != '\0';
    buffer[capacity - 1] = '\0';
    *failed = needed < 0 && !cut;
    // What lies before the terminator: shorter than the output when a %c of
    // 0 put a zero byte inside it.
    size_t length = std::strlen(buffer);
    const bool whole = needed >= 0 && static_cast<size_t>(needed) < capacity;
    if (!whole && length == capacity - 1) {
        length = CutLength(buffer, length);
        buffer[length] = '\0';
    }
    return length;
}

void ZK_SetError(const char *format, ...)
{
    // A text without conversions that fits goes straight in, as vsnprintf
    // would have copied it: every fixed message is such a text.
    const size_t run = TextRun(format);
    if (run <= kMaxText && format[run] == '\0') {
        StoreText(format, run);
        return;
    }

    // Formatting into a local buffer first lets an argument point into
    // zk_last_error itself (ZK_SetError("...%s", ZK_GetError())).
    char buffer[ZK_ERROR_CAPACITY];
    size_t length = 0;
    va_list args;
    va_start(args, format);
    const bool plain = FormatPlain(buffer, &length, format, run, args);
    va_end(args);
    if (!plain) {
        va_start(args, format);
        bool failed = false;
        length = ZK_FormatBounded(buffer, sizeof buffer, format, args, &failed);
        va_end(args);
        if (failed && WithoutLineEnds(buffer, length) == 0) {
            // A formatting error before any text: the format itself stands
            // for the message, so an error never stores the empty text.
            const size_t format_length = strnlen(format, kMaxText + 1);
            StoreText(format, format_length > kMaxText ? CutLength(format, kMaxText) : format_length);
            return;
        }
    }
    StoreText(buffer, length);
}

void ZK_ClearError(void)
{
    zk_last_error[0] = '\0';
}

const char *ZK_GetError(void)
{
    return zk_last_error;
}
