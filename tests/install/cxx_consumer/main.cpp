// Uses the installed headers and library from C++ through pkg-config's flags:
// a string, an array that owns its objects through its callbacks, a union
// handed to SDL's record, and the C++ face's owners.
#include <zelkit/zelkit.hpp>
#include <zelkit/zk_array.h>
#include <zelkit/zk_core.h>
#include <zelkit/zk_rect.h>
#include <zelkit/zk_sdl.h>
#include <zelkit/zk_string.h>

// Goes from the C array and string calls through a rectangle union to the C++ owners, and exits
// with 0 when no check fails. Fail reports the first mismatch, and the 1 it returns becomes the
// exit status. DestroyString counts its calls in destroyed, which main compares with the number of
// strings stored.
static_assert(ZK_SDL_MAJOR_VERSION == SDL_MAJOR_VERSION, "zk_sdl.h brought in another SDL than the library's");

#include <cstdio>
#include <cstring>

namespace {

int destroyed = 0;

void DestroyString(void *object)
{
    ZK_String_Destroy(static_cast<ZK_String *>(object));
    ++destroyed;
}

int Fail(const char *what)
{
    std::fprintf(stderr, "%s (last message: %s)\n", what, ZK_GetError());
    return 1;
}

} // namespace

int main(int, char *[])
{
    ZK_Array *names = ZK_Array_Create(nullptr, DestroyString);
    if (names == nullptr) {
        return Fail("ZK_Array_Create");
    }
    static const char *const texts[] = {"sprite", "tile", "font"};
    for (const char *text : texts) {
        ZK_String *name = ZK_String_Create(text);
        if (name == nullptr || ZK_Array_Insert(names, ZK_Array_GetSize(names), name) != 0) {
            // A string the array did not take is still held here, so it is destroyed on its own;
            // the array's callback frees those already inserted.
            ZK_String_Destroy(name);
            ZK_Array_Destroy(names);
            return Fail("filling the array");
        }
    }
    auto *second = static_cast<ZK_String *>(ZK_Array_Get(names, 1));
    if (std::strcmp(ZK_String_CStr(second), "tile") != 0) {
        return Fail("ZK_Array_Get");
    }
    // second points into the array's own string, so it must not be used after this call.
    ZK_Array_Destroy(names);
    if (destroyed != 3) {
        return Fail("the array did not hand every string to its free_func");
    }

    const ZK_Rect a = {0, 0, 10, 10};
    const ZK_Rect b = {20, 5, 10, 10};
    ZK_Rect box;
    // The right edge is 20 + 10 = 30 and the bottom is 5 + 10 = 15.
    if (ZK_Rect_Union(&box, &a, &b) != 0 || box.x != 0 || box.y != 0 || box.w != 30 || box.h != 15) {
        return Fail("ZK_Rect_Union");
    }
    const SDL_Rect sdl = ZK_Rect_ToSDL(box);
    if (sdl.x != 0 || sdl.y != 0 || sdl.w != 30 || sdl.h != 15) {
        return Fail("ZK_Rect_ToSDL");
    }
    zk::String line("rects:");
    zk::DirtyRect dirty(4);
    // Ten empty columns lie between a and b, so they stay two entries and the text below lists
    // both.
    if (!line || !dirty || !dirty.add(a) || !dirty.add(b)) {
        return Fail("zelkit.hpp's owners");
    }
    for (const ZK_Rect &rect : dirty) {
        line.append_format(" %dx%d", rect.w, rect.h);
    }
    if (line.view() != "rects: 10x10 10x10") {
        return Fail("zelkit.hpp's string");
    }
    ZK_Quit();
    std::printf("c++ pkg-config consumer ok, SDL %d\n", ZK_SDL_MAJOR_VERSION);
    return 0;
}
