/* A game's frame loop on zelkit: a sprite moves over a window's surface, the
 * dirty list collects where it was and where it is, and only those
 * rectangles are presented.  Prints "game ok, SDL <major>, <n> rectangles
 * presented" and exits with 0; anything else is a failure.  Headless runs
 * pick SDL's offscreen driver (SDL_VIDEODRIVER, SDL_VIDEO_DRIVER under
 * SDL 3). */
#include <zelkit/zk_core.h>
#include <zelkit/zk_dirty_rect.h>
#include <zelkit/zk_sdl.h>

#if SDL_MAJOR_VERSION >= 3
/* SDL 3: the entry point comes with this header, in this file. */
#include <SDL3/SDL_main.h>
#define INIT_OK(status) (status)
#define CREATE_WINDOW(title, w, h) SDL_CreateWindow(title, w, h, 0)
#define FILL_RECT(s, r, c) SDL_FillSurfaceRect(s, r, c)
#define MAP_RGB(s, r, g, b) SDL_MapSurfaceRGB(s, r, g, b)
#else
#define INIT_OK(status) ((status) == 0)
#define CREATE_WINDOW(title, w, h) SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0)
#define FILL_RECT(s, r, c) SDL_FillRect(s, r, c)
#define MAP_RGB(s, r, g, b) SDL_MapRGB((s)->format, r, g, b)
#endif

#include <stdio.h>

/* Reports what failed with SDL's message or zelkit's, and ends the game. */
static int fail(const char *what, const char *message)
{
    fprintf(stderr, "game: %s: %s\n", what, message);
    return 1;
}

/* With its arguments: on Windows SDL 2's SDL.h renames main to SDL_main,
 * whose declaration has them. */
int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    if (!INIT_OK(SDL_Init(SDL_INIT_VIDEO))) {
        return fail("SDL_Init", SDL_GetError());
    }
    SDL_Window *window = CREATE_WINDOW("zelkit game", 160, 120);
    SDL_Surface *screen = window != NULL ? SDL_GetWindowSurface(window) : NULL;
    if (screen == NULL) {
        return fail("window", SDL_GetError());
    }
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(8);
    if (dirty == NULL) {
        return fail("ZK_DirtyRect_Create", ZK_GetError());
    }

    int presented = 0;
    ZK_Rect sprite = {0, 40, 16, 16};
    for (int frame = 0; frame < 10; ++frame) {
        /* Where the sprite was must be redrawn, and where it now is. */
        if (ZK_DirtyRect_AddRect(dirty, &sprite) != 0) {
            return fail("ZK_DirtyRect_AddRect", ZK_GetError());
        }
        SDL_Rect old_place = ZK_Rect_ToSDL(sprite);
        FILL_RECT(screen, &old_place, MAP_RGB(screen, 0, 0, 0));
        sprite.x += 12;
        SDL_Rect new_place = ZK_Rect_ToSDL(sprite);
        FILL_RECT(screen, &new_place, MAP_RGB(screen, 255, 200, 0));
        if (ZK_DirtyRect_AddRect(dirty, &sprite) != 0) {
            return fail("ZK_DirtyRect_AddRect", ZK_GetError());
        }
        presented += ZK_DirtyRect_GetSize(dirty);
        if (ZK_DirtyRect_UpdateWindowSurface(dirty, window) != 0) {
            return fail("ZK_DirtyRect_UpdateWindowSurface", ZK_GetError());
        }
        ZK_DirtyRect_Clear(dirty);
    }

    ZK_DirtyRect_Destroy(dirty);
    SDL_DestroyWindow(window);
    ZK_Quit();
    printf("game ok, SDL %d, %d rectangles presented\n", ZK_SDL_MAJOR_VERSION, presented);
    return 0;
}
