#include "mem_stream.h"

#include "alloc_hook.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

// The test programs wrap malloc; the copy is made with the real one, so a
// stream read back while failing allocations are armed counts none, as
// open_memstream's own buffer counts none elsewhere.
extern "C" void *__real_malloc(size_t size);

namespace {

// Where Close is to put each open stream's text.  A fixed table, no heap:
// a test may open its stream just before failing allocations on purpose.
struct Entry {
    FILE *fp;
    char **data;
    size_t *size;
};
Entry entries[16];

} // namespace

namespace mem_stream {

FILE *Open(char **data, size_t *size)
{
    // tmpfile() would create the file in the root of the current drive,
    // which an ordinary user may not write to; the user's temporary
    // directory is meant for it.  "D" deletes the file when it is closed.
    char dir[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof dir, dir);
    if (length == 0 || length > sizeof dir || GetTempFileNameA(dir, "zkt", 0, name) == 0) {
        return nullptr;
    }
    for (Entry &entry : entries) {
        if (entry.fp == nullptr) {
            FILE *fp = std::fopen(name, "w+bD");
            if (fp == nullptr) {
                DeleteFileA(name);
                return nullptr;
            }
            entry = Entry{fp, data, size};
            *data = nullptr;
            *size = 0;
            return fp;
        }
    }
    DeleteFileA(name);
    return nullptr;
}

int Close(FILE *fp)
{
    for (Entry &entry : entries) {
        if (entry.fp != fp) {
            continue;
        }
        entry.fp = nullptr;
        *entry.data = nullptr;
        *entry.size = 0;
        long length = -1;
        if (std::fflush(fp) == 0 && std::fseek(fp, 0, SEEK_END) == 0) {
            length = std::ftell(fp);
        }
        char *text = length < 0 ? nullptr : static_cast<char *>(__real_malloc(static_cast<size_t>(length) + 1));
        const size_t size = static_cast<size_t>(length);
        if (text != nullptr && std::fseek(fp, 0, SEEK_SET) == 0 && std::fread(text, 1, size, fp) == size) {
            text[size] = '\0';
            *entry.data = text;
            *entry.size = size;
        } else {
            std::free(text);
            text = nullptr;
        }
        const int closed = std::fclose(fp);
        return text != nullptr && closed == 0 ? 0 : EOF;
    }
    return std::fclose(fp);
}

} // namespace mem_stream

#else

namespace mem_stream {

FILE *Open(char **data, size_t *size)
{
#ifdef __EMSCRIPTEN__
    // The C library is inside the test binary here, and its stream and
    // first buffer would reach the allocation hook: they are made with it
    // set aside, unseen as elsewhere (the buffer then grows by realloc).
    const alloc_hook::Aside aside;
#endif
    return open_memstream(data, size);
}

int Close(FILE *fp)
{
    return std::fclose(fp);
}

} // namespace mem_stream

#endif
