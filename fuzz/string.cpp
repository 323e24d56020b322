// Differential fuzzer for the growing string.
//
// Appends of bytes from the input, of pieces of the string's own text, and
// of printf-style formats (some reading the string's own text, some longer
// than the stack buffer the formatter tries first), refused calls, CStr and
// CreateFormat go to a ZK_String and to a std::string model.  The model's
// formatted text comes from snprintf, the runtime's formatter, written
// whole into a buffer sized by a first call.  After every operation the
// length, the bytes, the message and the capacity rules must hold: room for
// the terminator, never shrinking, and each growth at least doubling (16
// bytes at the least); the bytes appended must be the model's.  The whole
// text must equal the model's at the end, and ZK_String_Equal must find it
// equal to a string made from the model's bytes.
//
// Input: byte 0, bit 0: a pool registry is installed (the record then comes
// from the pools; the buffer never does).  Bit 1: the string starts from
// ZK_String_Create of the next length-prefixed text rather than null.  Then
// operations, each an op byte (low three bits) and its fields:
//   0  append: length byte L (0 to 255), then L bytes
//   1  append its own text: offset byte, length byte, both clamped to it
//   2  format: kind byte (below), then the kind's fields
//   3  CStr: the text terminated, no allocation
//   4  CreateFormat: kind byte and fields, as 2, compared then destroyed
//   5  refused: a null data with bytes, or a null format (bit 3 of the op)
//   6, 7  as 0
// Format kinds (kind % 6): 0 "%d|" of a 32-bit field; 1 "<%s>" of a
// length-prefixed text, cut at its first 0 byte; 2 "%.*s" of the string's
// own text, an offset byte and a length byte, both clamped to it; 3 "%c%c"
// of two bytes (0 included); 4 "%*d" with a 16-bit width field % 2048; 5
// "%x%%" of a 32-bit field.
#include "fuzz_support.h"

#include "sjis.h"
#include "zk_core.h"
#include "zk_pool.h"
#include "zk_string.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUntouched[] = "fuzz: message left as it was";

std::string Bytes(fuzz::Input &in)
{
    std::string text;
    for (size_t n = in.U8(); n > 0 && !in.Empty(); --n) {
        text += static_cast<char>(in.U8());
    }
    return text;
}

// The reference: the runtime's formatter, never cut.
std::string Formatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    FUZZ_CHECK(needed >= 0);
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(needed));
    return text;
}

std::string Text(const ZK_String *string)
{
    return string->data != nullptr ? std::string(string->data, static_cast<size_t>(string->length)) : "";
}

// One format of the kinds above, made by both sides: the string's call
// (append when self is given, create otherwise) and the model's text.
struct FormatCall {
    int result;
    ZK_String *made;
    std::string expected;
};

FormatCall Format(fuzz::Input &in, ZK_String *self, const std::string &model)
{
    FormatCall call = {0, nullptr, ""};
    const auto run = [&](const std::string &expected, auto... args) {
        call.expected = expected;
        if (self != nullptr) {
            call.result = ZK_String_AppendFormat(self, args...);
        } else {
            call.made = ZK_String_CreateFormat(args...);
        }
    };
    switch (in.U8() % 6) {
    case 0: {
        const int32_t v = in.I32();
        run(Formatted("%d|", v), "%d|", v);
        break;
    }
    case 1: {
        const std::string text = Bytes(in);
        const char *c_text = text.c_str(); // cut at its first 0 byte
        run(Formatted("<%s>", c_text), "<%s>", c_text);
        break;
    }
    case 2: {
        // At most 255 bytes, as the other appends: a whole-text copy would
        // double the string for two bytes of input.
        const size_t offset = model.empty() ? 0 : in.U8() % (model.size() + 1);
        const int length = static_cast<int>(in.U8() % (model.size() - offset + 1));
        // Own bytes, read while the string grows: the model's copy says
        // what they were.
        const char *own = self != nullptr && self->data != nullptr ? self->data + offset : model.data() + offset;
        run(Formatted("%.*s", length, model.data() + offset), "%.*s", length, own);
        break;
    }
    case 3: {
        const int a = in.U8();
        const int b = in.U8();
        run(Formatted("%c%c", a, b), "%c%c", a, b);
        break;
    }
    case 4: {
        const int width = in.U16() % 2048;
        const int32_t v = in.I32();
        run(Formatted("%*d", width, v), "%*d", width, v);
        break;
    }
    default: {
        const uint32_t v = in.U32();
        run(Formatted("%x%%", v), "%x%%", v);
        break;
    }
    }
    return call;
}

// The capacity rules, between two states of the same string.
void CheckGrowth(const ZK_String *string, int before)
{
    if (string->data != nullptr) {
        FUZZ_CHECK(string->capacity > string->length);
    }
    FUZZ_CHECK(string->capacity >= before);
    if (string->capacity != before) {
        FUZZ_CHECK(string->capacity >= 2 * before && string->capacity >= 16);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const bool pooled = (flags & 1) != 0;
    if (pooled) {
        FUZZ_CHECK(ZK_PoolRegistry_Install() == 0);
    }
    std::string model = (flags & 2) != 0 ? Bytes(in) : "";
    ZK_String *string = ZK_String_Create((flags & 2) != 0 ? std::string(model).c_str() : nullptr);
    FUZZ_CHECK(string != nullptr);
    model = model.c_str(); // ZK_String_Create copies up to the first 0 byte
    FUZZ_CHECK(Text(string) == model);

    static const std::string null_data = sjis::Failed("data != NULL || length == 0");
    static const std::string null_format = sjis::Failed("format != NULL");
    while (!in.Empty()) {
        const uint8_t op = in.U8();
        ZK_SetError("%s", kUntouched);
        std::string message = kUntouched;
        const int capacity = string->capacity;
        const size_t kept = model.size();
        switch (op & 7) {
        case 1: {
            const size_t offset = model.empty() ? 0 : in.U8() % (model.size() + 1);
            const size_t length = in.U8() % (model.size() - offset + 1);
            FUZZ_CHECK(ZK_String_Append(string, string->data != nullptr ? string->data + offset : nullptr, length) ==
                       0);
            model += model.substr(offset, length);
            break;
        }
        case 2: {
            const FormatCall call = Format(in, string, model);
            FUZZ_CHECK(call.result == 0);
            model += call.expected;
            break;
        }
        case 3: {
            const char *text = ZK_String_CStr(string);
            FUZZ_CHECK(text == string->data);
            if (text != nullptr) {
                FUZZ_CHECK(text[model.size()] == '\0');
            }
            break;
        }
        case 4: {
            const FormatCall call = Format(in, nullptr, model);
            FUZZ_CHECK(call.made != nullptr);
            FUZZ_CHECK(Text(call.made) == call.expected);
            FUZZ_CHECK(call.expected.empty() ? call.made->data == nullptr && call.made->capacity == 0
                                             : call.made->capacity == call.made->length + 1);
            ZK_String_Destroy(call.made);
            break;
        }
        case 5: {
            // Through a pointer: the compiler's format check would refuse
            // the null format written out.
            int (*const append_format)(ZK_String *, const char *, ...) = ZK_String_AppendFormat;
            const char *const none = nullptr;
            if ((op & 8) != 0) {
                FUZZ_CHECK(append_format(string, none) == -1);
                message = null_format;
            } else {
                FUZZ_CHECK(ZK_String_Append(string, none, 1 + in.U8()) == -1);
                message = null_data;
            }
            break;
        }
        default: {
            const std::string bytes = Bytes(in);
            FUZZ_CHECK(ZK_String_Append(string, bytes.data(), bytes.size()) == 0);
            model += bytes;
            break;
        }
        }
        FUZZ_CHECK(ZK_GetError() == message);
        // What the operation appended; the text before it is compared once,
        // at the end, so each input's work stays in proportion to it.
        FUZZ_CHECK(string->length == static_cast<int>(model.size()));
        FUZZ_CHECK(model.size() == kept ||
                   std::memcmp(string->data + kept, model.data() + kept, model.size() - kept) == 0);
        CheckGrowth(string, capacity);
    }

    FUZZ_CHECK(Text(string) == model);
    // The same bytes in a string of the model's own making.
    char *copy = model.empty() ? nullptr : static_cast<char *>(std::malloc(model.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, model.data(), model.size());
    }
    ZK_String *other =
        ZK_String_CreateFromBuffer(copy, static_cast<int>(model.size()), static_cast<int>(model.size()) + 1);
    FUZZ_CHECK(other != nullptr);
    FUZZ_CHECK(ZK_String_Equal(string, other) == 1);
    ZK_String_Destroy(other);
    ZK_String_Destroy(string);
    if (pooled) {
        ZK_PoolRegistry_Uninstall();
    }
    return 0;
}
