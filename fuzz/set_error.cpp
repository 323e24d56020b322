// Differential fuzzer for ZK_SetError.
//
// Arbitrary texts, precisions and widths are formatted by ZK_SetError and by
// the C library's snprintf into a buffer of the same 1024 bytes; the stored
// message must be snprintf's terminated text with the run of carriage
// returns and line feeds at its end removed.
//
// When vsnprintf reports an error (a wide text that the "C" locale cannot
// convert), the stored message must be what vsnprintf wrote before the
// error, trimmed the same way, or, when that is empty, the format itself.
//
// Input: a mode byte (mode % 9), a 16-bit field that splits the rest of the
// input into two texts a and b (each read up to its first zero byte, as %s
// reads), and for some modes one more field:
//   0  "%s" with a
//   1  "Failed '%s'." with a
//   2  "%.*s" with a 16-bit precision (negative: none) and a
//   3  a itself as the format, every '%' doubled, with no arguments: the way
//      the fixed messages are passed
//   4  "%s%c%s" with a, a byte, b: a zero, CR or LF in the middle
//   5  "%*s%s" with a 16-bit width (negative: left-aligned), a and b
//   6  "%s%s" with b and the message stored just before from a: the
//      arguments point into the last-error buffer itself
//   7  "%s%ls" with a and b's bytes as wide characters: any above 0x7f
//      fails to convert
//   8  "%c%s%lc" with the byte, a and the 16-bit field as a wide character
#include "fuzz_support.h"

#include "zk_core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

void Trim(std::string *text)
{
    while (!text->empty() && (text->back() == '\r' || text->back() == '\n')) {
        text->pop_back();
    }
}

// The stored text by the rule: what snprintf leaves in 1024 bytes, read up to
// its terminator, less its trailing line ends; on an error the format when
// that leaves nothing.
std::string Expected(const char *format, ...) __attribute__((format(printf, 1, 2)));

std::string Expected(const char *format, ...)
{
    // Zeroed, so what vsnprintf wrote before an error reads as a text.
    char buffer[1024] = {};
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string text(buffer);
    Trim(&text);
    if (needed < 0 && text.empty()) {
        text.assign(format, strnlen(format, sizeof buffer - 1));
        Trim(&text);
    }
    return text;
}

void CheckStored(const std::string &expected)
{
    // Always terminated inside the buffer.
    FUZZ_CHECK(std::memchr(zk_last_error, 0, sizeof zk_last_error) != nullptr);
    FUZZ_CHECK(ZK_GetError() == zk_last_error);
    if (expected != ZK_GetError()) {
        std::fprintf(stderr, "expected %zu bytes, stored %zu\n", expected.size(), std::strlen(ZK_GetError()));
    }
    FUZZ_CHECK(expected == ZK_GetError());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.U8() % 9;
    const uint16_t split = in.U16();
    const int extra = in.I16();
    const auto c = static_cast<char>(in.U8());
    size_t rest_size = 0;
    const uint8_t *rest = in.Rest(&rest_size);
    const size_t cut = split % (rest_size + 1);
    const std::string a_bytes(reinterpret_cast<const char *>(rest), cut);
    const std::string b_bytes(reinterpret_cast<const char *>(rest) + cut, rest_size - cut);
    // As %s reads them: up to the first zero byte.
    const char *a = a_bytes.c_str();
    const char *b = b_bytes.c_str();

    std::string expected;
    switch (mode) {
    case 0:
        expected = Expected("%s", a);
        ZK_SetError("%s", a);
        break;
    case 1:
        expected = Expected("Failed '%s'.", a);
        ZK_SetError("Failed '%s'.", a);
        break;
    case 2:
        expected = Expected("%.*s", extra, a);
        ZK_SetError("%.*s", extra, a);
        break;
    case 3: {
        std::string format;
        for (const char *p = a; *p != '\0'; ++p) {
            format += *p;
            if (*p == '%') {
                format += '%';
            }
        }
        // The format is built here from arbitrary text with every '%'
        // doubled, so it has no conversion and needs no argument.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#pragma clang diagnostic ignored "-Wformat-nonliteral"
        expected = Expected(format.c_str());
        ZK_SetError(format.c_str());
#pragma clang diagnostic pop
        break;
    }
    case 4:
        expected = Expected("%s%c%s", a, c, b);
        ZK_SetError("%s%c%s", a, c, b);
        break;
    case 5:
        expected = Expected("%*s%s", extra, a, b);
        ZK_SetError("%*s%s", extra, a, b);
        break;
    case 7: {
        std::wstring wide;
        for (const char *p = b; *p != '\0'; ++p) {
            wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        }
        expected = Expected("%s%ls", a, wide.c_str());
        ZK_SetError("%s%ls", a, wide.c_str());
        break;
    }
    case 8: {
        const auto wide = static_cast<wint_t>(static_cast<uint16_t>(extra));
        expected = Expected("%c%s%lc", c, a, wide);
        ZK_SetError("%c%s%lc", c, a, wide);
        break;
    }
    default: {
        ZK_SetError("%s", a);
        const std::string first = Expected("%s", a);
        CheckStored(first);
        expected = Expected("%s%s", b, first.c_str());
        ZK_SetError("%s%s", b, ZK_GetError());
        break;
    }
    }
    CheckStored(expected);
    return 0;
}
