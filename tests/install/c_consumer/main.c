/* Folds a few rectangles into a dirty list, hands one to SDL's record and
 * back, and reads a refusal back through ZK_GetError, using nothing but the
 * public headers and the library (installed, or built as a subproject). */
#include <zelkit/zk_config.h>
#include <zelkit/zk_core.h>
#include <zelkit/zk_dirty_rect.h>
#include <zelkit/zk_sdl.h>

#if ZK_SDL_MAJOR_VERSION != SDL_MAJOR_VERSION
#error "zk_sdl.h brought in another SDL than the library's"
#endif

#include <stdio.h>
#include <string.h>

// With its arguments: on Windows SDL 2's SDL.h renames main to SDL_main,
// whose declaration has them.
int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(2);
    if (dirty == NULL) {
        fprintf(stderr, "ZK_DirtyRect_Create failed\n");
        return 1;
    }
    const ZK_Rect boxes[] = {{0, 0, 10, 10}, {5, 5, 10, 10}, {100, 0, 10, 10}};
    for (size_t i = 0; i < sizeof boxes / sizeof boxes[0]; ++i) {
        if (ZK_DirtyRect_AddRect(dirty, &boxes[i]) != 0) {
            fprintf(stderr, "ZK_DirtyRect_AddRect failed\n");
            return 1;
        }
    }
    /* The two overlapping boxes became one; the far one stands alone. */
    const ZK_Rect *first = ZK_DirtyRect_GetRect(dirty, 0);
    if (ZK_DirtyRect_GetSize(dirty) != 2 || first->x != 0 || first->y != 0 || first->w != 15 || first->h != 15) {
        fprintf(stderr, "unexpected list: size %d\n", ZK_DirtyRect_GetSize(dirty));
        return 1;
    }
    const SDL_Rect sdl = ZK_Rect_ToSDL(*first);
    const ZK_Rect back = ZK_Rect_FromSDL(sdl);
    if (sdl.x != 0 || sdl.y != 0 || sdl.w != 15 || sdl.h != 15 || memcmp(&back, first, sizeof back) != 0) {
        fprintf(stderr, "unexpected SDL_Rect {%d, %d, %d, %d}\n", sdl.x, sdl.y, sdl.w, sdl.h);
        return 1;
    }
    ZK_DirtyRect_Destroy(dirty);

    if (ZK_DirtyRect_AddRect(NULL, &boxes[0]) != -1 || strcmp(ZK_GetError(), "Failed 'self != NULL'.") != 0) {
        fprintf(stderr, "unexpected refusal: %s\n", ZK_GetError());
        return 1;
    }
#ifdef ZK_PACKAGE_MESSAGES
    if (strcmp(ZK_MESSAGES_NAME, ZK_PACKAGE_MESSAGES) != 0) {
        fprintf(stderr, "zk_config.h names the messages %s, the package %s\n", ZK_MESSAGES_NAME, ZK_PACKAGE_MESSAGES);
        return 1;
    }
#endif
    ZK_Quit();
    printf("c11 consumer ok, SDL %d\n", ZK_SDL_MAJOR_VERSION);
    return 0;
}
