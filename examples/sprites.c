/*
 * sprites.c - sprites moving over a window surface, or through a renderer's
 * streaming texture, repainted and presented through a dirty-rectangle list.
 *
 * Each frame, every sprite's box before and after its move goes into a
 * ZK_DirtyRect of at most 8 rectangles, which folds overlapping boxes
 * together and, once full, merges the pair that wastes the least area.  Only
 * the held rectangles are repainted (background, then the sprites) and only
 * they are sent to the screen with SDL_UpdateWindowSurfaceRects: the rest of
 * the window is neither drawn nor presented.  With --renderer the frame is
 * drawn in memory instead, only the held rectangles are uploaded to a
 * streaming texture (ZK_DirtyRect_UpdateTexture) and the renderer presents
 * the texture.
 *
 * With --grid the damage goes into a ZK_DirtyGrid of square cells instead:
 * every cell a box touches is dirty, and the dirty cells come back as
 * rectangles on the grid, exactly those cells.  Each rectangle's background
 * is filled once; then each sprite is drawn once, as the grid's
 * ZK_DirtyGrid_Test says: skipped when none of its cells is dirty, whole
 * when all are, and otherwise clipped to each dirty rectangle it overlaps,
 * which it finds among the rectangles of its own rows of cells.  When more
 * than a share of the cells are dirty (two fifths at 16 px: where the frame
 * benchmark measured a full frame to become the cheaper), the frame is
 * drawn and presented whole instead.
 *
 * usage: zelkit-sprites [--renderer] [--grid] [--cell N] [--frames N] [--max N] [--still N] [--check]
 *                       [--save FILE.bmp] [--save-frame K]
 *        zelkit-sprites --modes
 *   --renderer      present through an SDL_Renderer and a streaming texture
 *                   (SDL_RENDER_DRIVER picks the renderer) instead of the
 *                   window surface
 *   --frames N      stop after N frames (default: run until the window closes)
 *   --grid          collect the damage in a dirty-cell grid, not the list
 *   --cell N        the grid's cell size, a power of two from 8 to 256
 *                   (default 16)
 *   --max N         the list's maximum, 1 to 32 (default 8)
 *   --still N       the first N sprites stand still (default 0), so moving
 *                   ones pass over sprites that are not damage themselves:
 *                   with --grid those are drawn clipped
 *   --check         verify every frame: each pixel that changed lies inside a
 *                   presented rectangle, and the window (with --renderer:
 *                   the texture, read back through the renderer) shows
 *                   exactly what a full redraw would
 *   --save FILE     write frame K (--save-frame, default 30) as a BMP with the
 *                   damage boxes outlined thin and the presented rectangles
 *                   thick
 *   --modes         print the modes --check can run in, one a line: a name,
 *                   a colon, and the arguments that select it (the web page
 *                   runs the check in each)
 * Without a display, set SDL_VIDEODRIVER=offscreen (SDL_VIDEO_DRIVER under
 * SDL 3).
 *
 * It builds against SDL 2 or SDL 3, whichever zelkit was built with: the few
 * calls that differ are wrapped in the section below, and nothing else in the
 * file depends on the version.
 */
#include <zelkit/zk_core.h>
#include <zelkit/zk_dirty_grid.h>
#include <zelkit/zk_dirty_rect.h>
#include <zelkit/zk_sdl.h> /* includes SDL, the one zelkit was built with */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The SDL calls whose names or shapes differ between SDL 2 and SDL 3, all
 * here.  CALL_OK turns either's status (SDL 3's true, SDL 2's 0) into a
 * truth value. */
#if SDL_MAJOR_VERSION >= 3
#include <SDL3/SDL_main.h>
#define CALL_OK(status) (status)
#define CREATE_WINDOW(title, w, h) SDL_CreateWindow(title, w, h, 0)
#define CREATE_SURFACE_LIKE(s) SDL_CreateSurface((s)->w, (s)->h, (s)->format)
#define DESTROY_SURFACE(s) SDL_DestroySurface(s)
#define BYTES_PER_PIXEL(s) SDL_BYTESPERPIXEL((s)->format)
#define MAP_RGB(s, r, g, b) SDL_MapSurfaceRGB(s, r, g, b)
#define FILL_RECT(s, area, colour) SDL_FillSurfaceRect(s, area, colour)
#define IS_QUIT(e) ((e)->type == SDL_EVENT_QUIT)
#define IS_ESCAPE(e) ((e)->type == SDL_EVENT_KEY_DOWN && (e)->key.key == SDLK_ESCAPE)
#define CREATE_FRAME(w, h) SDL_CreateSurface(w, h, SDL_PIXELFORMAT_ARGB8888)
#define CREATE_RENDERER(window) SDL_CreateRenderer(window, NULL)
#define RENDER_TEXTURE(renderer, texture) SDL_RenderTexture(renderer, texture, NULL, NULL)
#define RENDER_PRESENT(renderer) SDL_RenderPresent(renderer)
#else
#define CALL_OK(status) ((status) == 0)
#define CREATE_WINDOW(title, w, h) SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0)
#define CREATE_SURFACE_LIKE(s) SDL_CreateRGBSurfaceWithFormat(0, (s)->w, (s)->h, 32, (s)->format->format)
#define DESTROY_SURFACE(s) SDL_FreeSurface(s)
#define BYTES_PER_PIXEL(s) ((s)->format->BytesPerPixel)
#define MAP_RGB(s, r, g, b) SDL_MapRGB((s)->format, r, g, b)
#define FILL_RECT(s, area, colour) SDL_FillRect(s, area, colour)
#define IS_QUIT(e) ((e)->type == SDL_QUIT)
#define IS_ESCAPE(e) ((e)->type == SDL_KEYDOWN && (e)->key.keysym.sym == SDLK_ESCAPE)
#define CREATE_FRAME(w, h) SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)
#define CREATE_RENDERER(window) SDL_CreateRenderer(window, -1, 0)
#define RENDER_TEXTURE(renderer, texture) SDL_RenderCopy(renderer, texture, NULL, NULL)
#define RENDER_PRESENT(renderer) (SDL_RenderPresent(renderer), 0) /* returns nothing in SDL 2 */
#endif

enum { WIDTH = 640, HEIGHT = 400, SPRITE_COUNT = 12, DEFAULT_MAX = 8, DEFAULT_CELL = 16 };

/* The full-redraw rule of --grid: a frame whose dirty cells pass this share
 * of the grid, in per cent, is drawn and presented whole.  The shares are
 * the frame benchmark's (bench/bench_frame.cpp): grid frames there stopped
 * paying from about a quarter of the cells dirty at 8 px, two fifths at
 * 16 px and a half at 32 px, since smaller cells give more rectangles for
 * the same share. */
static int full_redraw_percent(int cell_size)
{
    return cell_size <= 8 ? 25 : cell_size <= 16 ? 40 : 50;
}

typedef struct Sprite {
    int x, y, size;
    int dx, dy;
    Uint8 r, g, b;
} Sprite;

/* Every mode the frame check runs in, with the arguments that select it.
 * --modes prints this table, and the web page (examples/web/sprites.html)
 * runs --check in every mode it lists, so a mode added here is checked in
 * the browser too. */
static const struct Mode {
    const char *name;
    const char *arguments;
} modes[] = {
    {"surface", ""},
    {"renderer", "--renderer"},
    {"grid", "--grid"},
    {"grid-renderer", "--grid --renderer"},
};

typedef struct Options {
    int renderer; /* present through a renderer's streaming texture */
    int grid;     /* a dirty-cell grid in place of the list */
    long frames;  /* 0: until the window closes */
    int max_count;
    int cell_size;
    int still; /* sprites 0 to still - 1 do not move */
    int check;
    const char *save_path;
    long save_frame;
    int list_modes;
} Options;

/* What --check keeps between frames: the previous picture, a picture drawn
 * from scratch to compare with, with --renderer the texture as read back
 * through the renderer, and a byte per pixel marking what was presented. */
typedef struct Checker {
    SDL_Surface *previous;
    SDL_Surface *reference;
    SDL_Surface *shown;
    Uint8 *presented;
} Checker;

/* The grid's painter's working room, allocated once: the rectangles of a
 * frame as SDL_Rects, and the same rectangles bucketed by row of cells
 * (row_start[r] to row_start[r + 1] index row_rects) so that a sprite meets
 * only the rectangles of its own rows. */
typedef struct GridPainter {
    int rows;
    SDL_Rect *rects;
    int *row_start;
    int *row_fill;
    int *row_rects;
} GridPainter;

/* Where a frame goes: the window's surface, or a frame in memory and the
 * streaming texture the held rectangles of it are uploaded to. */
typedef struct Output {
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    SDL_Surface *frame;
} Output;

/*
 * The library's messages are narrow text in the form its build chose
 * (zk_config.h).  Shift_JIS (code page 932), the default, goes through SDL's
 * iconv into UTF-8 for the terminal; when it cannot, the bytes go out as
 * they are.  UTF-8 and English messages go out as they are.
 */
static void report_zelkit(const char *call)
{
    const char *message = ZK_GetError();
#if ZK_MESSAGES == ZK_MESSAGES_SHIFT_JIS
    char *text = SDL_iconv_string("UTF-8", "CP932", message, SDL_strlen(message) + 1);
#else
    char *text = NULL;
#endif
    fprintf(stderr, "zelkit-sprites: %s: %s\n", call, text != NULL ? text : message);
    SDL_free(text);
}

static void report_sdl(const char *call)
{
    fprintf(stderr, "zelkit-sprites: %s: %s\n", call, SDL_GetError());
}

static int parse_long(const char *text, long low, long high, long *out)
{
    char *end = NULL;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return -1;
    }
    *out = value;
    return 0;
}

static int parse_options(int argc, char *argv[], Options *options)
{
    options->renderer = 0;
    options->grid = 0;
    options->frames = 0;
    options->max_count = DEFAULT_MAX;
    options->cell_size = DEFAULT_CELL;
    options->still = 0;
    options->check = 0;
    options->save_path = NULL;
    options->save_frame = 30;
    options->list_modes = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : NULL;
        long number = 0;
        if (strcmp(arg, "--check") == 0) {
            options->check = 1;
            continue;
        }
        if (strcmp(arg, "--renderer") == 0) {
            options->renderer = 1;
            continue;
        }
        if (strcmp(arg, "--grid") == 0) {
            options->grid = 1;
            continue;
        }
        if (strcmp(arg, "--modes") == 0) {
            options->list_modes = 1;
            continue;
        }
        if (value == NULL) {
            return -1;
        }
        ++i;
        if (strcmp(arg, "--frames") == 0 && parse_long(value, 1, 1000000, &number) == 0) {
            options->frames = number;
        } else if (strcmp(arg, "--max") == 0 && parse_long(value, -1000, 1000, &number) == 0) {
            /* Passed on unchecked: the list decides what it accepts. */
            options->max_count = (int)number;
        } else if (strcmp(arg, "--cell") == 0 && parse_long(value, -1000, 1000, &number) == 0) {
            /* Likewise: the grid decides. */
            options->cell_size = (int)number;
        } else if (strcmp(arg, "--still") == 0 && parse_long(value, 0, SPRITE_COUNT, &number) == 0) {
            options->still = (int)number;
        } else if (strcmp(arg, "--save") == 0) {
            options->save_path = value;
        } else if (strcmp(arg, "--save-frame") == 0 && parse_long(value, 1, 1000000, &number) == 0) {
            options->save_frame = number;
        } else {
            return -1;
        }
    }
    return 0;
}

/* A fixed generator, so every run, and the test's, sees the same motion. */
static Uint32 next_random(Uint32 *state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

static void make_sprites(Sprite *sprites)
{
    static const Uint8 palette[SPRITE_COUNT][3] = {
        {230, 80, 70},   {240, 160, 60},  {235, 235, 240}, {120, 200, 90},  {70, 190, 170}, {80, 150, 230},
        {140, 110, 230}, {210, 100, 200}, {240, 130, 160}, {180, 180, 180}, {150, 120, 80}, {100, 220, 230},
    };
    Uint32 state = 20240601u;
    for (int i = 0; i < SPRITE_COUNT; ++i) {
        Sprite *s = &sprites[i];
        s->size = 18 + (int)(next_random(&state) % 30);
        s->x = (int)(next_random(&state) % (Uint32)(WIDTH - s->size));
        s->y = (int)(next_random(&state) % (Uint32)(HEIGHT - s->size));
        s->dx = (next_random(&state) & 1 ? 1 : -1) * (3 + (int)(next_random(&state) % 7));
        s->dy = (next_random(&state) & 1 ? 1 : -1) * (3 + (int)(next_random(&state) % 7));
        s->r = palette[i][0];
        s->g = palette[i][1];
        s->b = palette[i][2];
    }
}

/* Moves one coordinate, bouncing off 0 and limit. */
static void bounce(int *position, int *speed, int limit)
{
    *position += *speed;
    if (*position < 0) {
        *position = -*position;
        *speed = -*speed;
    } else if (*position > limit) {
        *position = 2 * limit - *position;
        *speed = -*speed;
    }
}

static ZK_Rect sprite_box(const Sprite *s)
{
    ZK_Rect box = {s->x, s->y, s->size, s->size};
    return box;
}

static void paint_background(SDL_Surface *surface, const SDL_Rect *area)
{
    FILL_RECT(surface, area, MAP_RGB(surface, 24, 28, 40));
}

/* Fills the part of box inside area, if any. */
static void fill_clipped(SDL_Surface *surface, const SDL_Rect *box, const SDL_Rect *area, Uint32 colour)
{
    const int left = box->x > area->x ? box->x : area->x;
    const int top = box->y > area->y ? box->y : area->y;
    const int right = box->x + box->w < area->x + area->w ? box->x + box->w : area->x + area->w;
    const int bottom = box->y + box->h < area->y + area->h ? box->y + box->h : area->y + area->h;
    if (right > left && bottom > top) {
        SDL_Rect part = {left, top, right - left, bottom - top};
        FILL_RECT(surface, &part, colour);
    }
}

/* One sprite, the part of it inside area. */
static void paint_sprite(SDL_Surface *surface, const Sprite *s, const SDL_Rect *area)
{
    const int inset = s->size / 4;
    SDL_Rect outer = {s->x, s->y, s->size, s->size};
    SDL_Rect inner = {s->x + inset, s->y + inset, s->size - 2 * inset, s->size - 2 * inset};
    fill_clipped(surface, &outer, area, MAP_RGB(surface, s->r, s->g, s->b));
    fill_clipped(surface, &inner, area, MAP_RGB(surface, s->r / 2, s->g / 2, s->b / 2));
}

static void paint_sprites(SDL_Surface *surface, const Sprite *sprites)
{
    const SDL_Rect all = {0, 0, surface->w, surface->h};
    for (int i = 0; i < SPRITE_COUNT; ++i) {
        paint_sprite(surface, &sprites[i], &all);
    }
}

static int grid_painter_open(GridPainter *painter, const ZK_DirtyGrid *grid)
{
    const int rows = ZK_DirtyGrid_GetRows(grid);
    const size_t cells = (size_t)rows * (size_t)ZK_DirtyGrid_GetColumns(grid);
    painter->rows = rows;
    /* At most one rectangle per cell, and one entry per row a rectangle
     * spans: a cell's worth of each bounds both. */
    painter->rects = malloc(cells * sizeof *painter->rects);
    painter->row_start = malloc(((size_t)rows + 1) * sizeof *painter->row_start);
    painter->row_fill = malloc((size_t)rows * sizeof *painter->row_fill);
    painter->row_rects = malloc(cells * sizeof *painter->row_rects);
    if (painter->rects == NULL || painter->row_start == NULL || painter->row_fill == NULL ||
        painter->row_rects == NULL) {
        fprintf(stderr, "zelkit-sprites: out of memory\n");
        return -1;
    }
    return 0;
}

static void grid_painter_close(GridPainter *painter)
{
    free(painter->rects);
    free(painter->row_start);
    free(painter->row_fill);
    free(painter->row_rects);
}

/*
 * The grid's frame: the background of every dirty rectangle, then each
 * sprite once, in order, so that overlapping sprites stack as in a full
 * redraw.  A sprite whose cells are all dirty is drawn whole; one with some
 * dirty cells is drawn clipped to each rectangle of its rows that it
 * overlaps, each rectangle met once (in the first of the sprite's rows that
 * it reaches); one with none is left alone.  Returns the rectangles' count
 * and leaves them in painter->rects.
 */
static int paint_grid(SDL_Surface *surface, const ZK_DirtyGrid *grid, GridPainter *painter, const Sprite *sprites)
{
    const int count = ZK_DirtyGrid_GetSize(grid);
    const ZK_Rect *rects = ZK_DirtyGrid_GetRects(grid);
    const int cell = ZK_DirtyGrid_GetCellSize(grid);
    for (int r = 0; r <= painter->rows; ++r) {
        painter->row_start[r] = 0;
    }
    for (int i = 0; i < count; ++i) {
        painter->rects[i] = ZK_Rect_ToSDL(rects[i]);
        for (int r = rects[i].y / cell; r <= (rects[i].y + rects[i].h - 1) / cell; ++r) {
            ++painter->row_start[r + 1];
        }
    }
    for (int r = 0; r < painter->rows; ++r) {
        painter->row_start[r + 1] += painter->row_start[r];
        painter->row_fill[r] = painter->row_start[r];
    }
    for (int i = 0; i < count; ++i) {
        paint_background(surface, &painter->rects[i]);
        for (int r = rects[i].y / cell; r <= (rects[i].y + rects[i].h - 1) / cell; ++r) {
            painter->row_rects[painter->row_fill[r]++] = i;
        }
    }
    const SDL_Rect all = {0, 0, surface->w, surface->h};
    for (int i = 0; i < SPRITE_COUNT; ++i) {
        const Sprite *s = &sprites[i];
        const ZK_Rect box = sprite_box(s);
        const int answer = ZK_DirtyGrid_Test(grid, &box);
        if (answer == ZK_DIRTYGRID_ALL) {
            paint_sprite(surface, s, &all);
        } else if (answer == ZK_DIRTYGRID_SOME) {
            /* The sprite lies inside the window: its rows are those of its
             * first and last pixel. */
            const int first = box.y / cell;
            const int last = (box.y + box.h - 1) / cell;
            for (int r = first; r <= last; ++r) {
                for (int k = painter->row_start[r]; k < painter->row_start[r + 1]; ++k) {
                    const SDL_Rect *area = &painter->rects[painter->row_rects[k]];
                    if (r == first || area->y / cell == r) {
                        paint_sprite(surface, s, area);
                    }
                }
            }
        }
    }
    return count;
}

/* Draws the edges of box, thickness pixels wide, inside it. */
static void outline(SDL_Surface *surface, const SDL_Rect *box, int thickness, Uint32 colour)
{
    SDL_Rect edges[4] = {
        {box->x, box->y, box->w, thickness},
        {box->x, box->y + box->h - thickness, box->w, thickness},
        {box->x, box->y, thickness, box->h},
        {box->x + box->w - thickness, box->y, thickness, box->h},
    };
    for (int i = 0; i < 4; ++i) {
        FILL_RECT(surface, &edges[i], colour);
    }
}

/* The frame as a picture: thin grey outlines for the boxes that went into the
 * list, thick yellow ones for the rectangles it held and presented. */
static int save_annotated(SDL_Surface *screen, const ZK_Rect *damage, int damage_count, const SDL_Rect *presented,
                          int presented_count, const char *path)
{
    SDL_Surface *shot = SDL_DuplicateSurface(screen);
    if (shot == NULL) {
        report_sdl("SDL_DuplicateSurface");
        return -1;
    }
    for (int i = 0; i < damage_count; ++i) {
        SDL_Rect box = ZK_Rect_ToSDL(damage[i]);
        outline(shot, &box, 1, MAP_RGB(shot, 150, 155, 175));
    }
    for (int i = 0; i < presented_count; ++i) {
        outline(shot, &presented[i], 3, MAP_RGB(shot, 255, 214, 0));
    }
    int status = CALL_OK(SDL_SaveBMP(shot, path)) ? 0 : -1;
    if (status != 0) {
        report_sdl("SDL_SaveBMP");
    }
    DESTROY_SURFACE(shot);
    return status;
}

static void copy_pixels(SDL_Surface *to, const SDL_Surface *from)
{
    const size_t row = (size_t)from->w * (size_t)BYTES_PER_PIXEL(from);
    for (int y = 0; y < from->h; ++y) {
        memcpy((Uint8 *)to->pixels + (size_t)y * to->pitch, (const Uint8 *)from->pixels + (size_t)y * from->pitch, row);
    }
}

static int checker_open(Checker *checker, const SDL_Surface *screen)
{
    checker->previous = CREATE_SURFACE_LIKE(screen);
    checker->reference = CREATE_SURFACE_LIKE(screen);
    checker->shown = CREATE_SURFACE_LIKE(screen);
    if (checker->previous == NULL || checker->reference == NULL || checker->shown == NULL) {
        report_sdl("creating a surface");
        return -1;
    }
    checker->presented = malloc((size_t)screen->w * (size_t)screen->h);
    if (checker->presented == NULL) {
        fprintf(stderr, "zelkit-sprites: out of memory\n");
        return -1;
    }
    copy_pixels(checker->previous, screen);
    return 0;
}

static void checker_close(Checker *checker)
{
    DESTROY_SURFACE(checker->previous);
    DESTROY_SURFACE(checker->reference);
    DESTROY_SURFACE(checker->shown);
    free(checker->presented);
}

/* What the renderer shows, the texture drawn over the whole window, into
 * shown, in shown's format. */
static int read_back(SDL_Renderer *renderer, SDL_Surface *shown)
{
#if SDL_MAJOR_VERSION >= 3
    SDL_Surface *read = SDL_RenderReadPixels(renderer, NULL);
    SDL_Surface *converted = read != NULL ? SDL_ConvertSurface(read, shown->format) : NULL;
    if (converted != NULL && converted->w == shown->w && converted->h == shown->h) {
        copy_pixels(shown, converted);
    }
    const int ok = converted != NULL && converted->w == shown->w && converted->h == shown->h;
    DESTROY_SURFACE(converted);
    DESTROY_SURFACE(read);
#else
    const int ok = SDL_RenderReadPixels(renderer, NULL, shown->format->format, shown->pixels, shown->pitch) == 0;
#endif
    if (!ok) {
        report_sdl("SDL_RenderReadPixels");
        return -1;
    }
    return 0;
}

/*
 * Every pixel of the drawn frame that differs from the previous one must lie
 * in a presented rectangle, or the screen would never show it; and what is
 * shown (the window surface, or the texture read back) must match the scene
 * drawn from scratch, or some damage was left out of the list or of the
 * upload.
 */
static int checker_frame(Checker *checker, const SDL_Surface *screen, const SDL_Surface *shown, const Sprite *sprites,
                         const SDL_Rect *presented, int presented_count, long frame)
{
    paint_background(checker->reference, NULL);
    paint_sprites(checker->reference, sprites);
    /* Which pixels were presented, marked once, not searched per pixel: the
     * grid presents hundreds of rectangles in a busy frame. */
    memset(checker->presented, 0, (size_t)screen->w * (size_t)screen->h);
    for (int i = 0; i < presented_count; ++i) {
        const SDL_Rect *r = &presented[i];
        for (int y = r->y; y < r->y + r->h; ++y) {
            memset(checker->presented + (size_t)y * screen->w + r->x, 1, (size_t)r->w);
        }
    }
    const int bytes = BYTES_PER_PIXEL(screen);
    for (int y = 0; y < screen->h; ++y) {
        const Uint8 *now = (const Uint8 *)screen->pixels + (size_t)y * screen->pitch;
        const Uint8 *seen = (const Uint8 *)shown->pixels + (size_t)y * shown->pitch;
        const Uint8 *before = (const Uint8 *)checker->previous->pixels + (size_t)y * checker->previous->pitch;
        const Uint8 *wanted = (const Uint8 *)checker->reference->pixels + (size_t)y * checker->reference->pitch;
        for (int x = 0; x < screen->w; ++x) {
            const size_t at = (size_t)x * bytes;
            if (memcmp(seen + at, wanted + at, bytes) != 0) {
                fprintf(stderr, "zelkit-sprites: frame %ld: pixel (%d, %d) differs from a full redraw\n", frame, x, y);
                return -1;
            }
            if (memcmp(now + at, before + at, bytes) != 0 && !checker->presented[(size_t)y * screen->w + x]) {
                fprintf(stderr, "zelkit-sprites: frame %ld: pixel (%d, %d) changed outside every presented rectangle\n",
                        frame, x, y);
                return -1;
            }
        }
    }
    copy_pixels(checker->previous, screen);
    return 0;
}

int main(int argc, char *argv[])
{
    Options options;
    if (parse_options(argc, argv, &options) != 0) {
        fprintf(stderr,
                "usage: %s [--renderer] [--grid] [--cell N] [--frames N] [--max N] [--still N] [--check] "
                "[--save FILE.bmp] [--save-frame K]\n",
                argv[0]);
        return 2;
    }
    if (options.list_modes) {
        for (size_t i = 0; i < sizeof modes / sizeof modes[0]; ++i) {
            printf("%s:%s%s\n", modes[i].name, modes[i].arguments[0] != '\0' ? " " : "", modes[i].arguments);
        }
        return 0;
    }

    int status = 1;
    SDL_Window *window = NULL;
    Checker checker = {NULL, NULL, NULL, NULL};
    Output output = {NULL, NULL, NULL};
    GridPainter painter = {0, NULL, NULL, NULL, NULL};
    ZK_DirtyRect *dirty = NULL;
    ZK_DirtyGrid *grid = NULL;
    if (options.grid) {
        grid = ZK_DirtyGrid_Create(WIDTH, HEIGHT, options.cell_size);
        if (grid == NULL) {
            report_zelkit("ZK_DirtyGrid_Create");
            goto done;
        }
        if (grid_painter_open(&painter, grid) != 0) {
            goto done;
        }
    } else {
        dirty = ZK_DirtyRect_Create(options.max_count);
        if (dirty == NULL) {
            report_zelkit("ZK_DirtyRect_Create");
            goto done;
        }
    }
    /* The driver's own framebuffer, not a texture behind a renderer: only
     * then does presenting a few rectangles send just those rectangles. */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!CALL_OK(SDL_Init(SDL_INIT_VIDEO))) {
        report_sdl("SDL_Init");
        goto done;
    }
    window = CREATE_WINDOW("zelkit sprites", WIDTH, HEIGHT);
    if (window == NULL) {
        report_sdl("SDL_CreateWindow");
        goto done;
    }
    /* screen is what the frame is drawn on: the window's own surface, or,
     * through a renderer, a frame in memory of the texture's format. */
    SDL_Surface *screen = NULL;
    if (options.renderer) {
        output.renderer = CREATE_RENDERER(window);
        if (output.renderer == NULL) {
            report_sdl("SDL_CreateRenderer");
            goto done;
        }
        output.texture =
            SDL_CreateTexture(output.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT);
        output.frame = CREATE_FRAME(WIDTH, HEIGHT);
        if (output.texture == NULL || output.frame == NULL) {
            report_sdl("creating the texture and its frame");
            goto done;
        }
        /* Each texel is replaced, not blended: the frame is opaque. */
        SDL_SetTextureBlendMode(output.texture, SDL_BLENDMODE_NONE);
        screen = output.frame;
    } else {
        screen = SDL_GetWindowSurface(window);
        if (screen == NULL) {
            report_sdl("SDL_GetWindowSurface");
            goto done;
        }
    }

    Sprite sprites[SPRITE_COUNT];
    make_sprites(sprites);
    paint_background(screen, NULL);
    paint_sprites(screen, sprites);
    if (options.renderer) {
        if (!CALL_OK(SDL_UpdateTexture(output.texture, NULL, screen->pixels, screen->pitch)) ||
            !CALL_OK(RENDER_TEXTURE(output.renderer, output.texture)) || !CALL_OK(RENDER_PRESENT(output.renderer))) {
            report_sdl("presenting the first frame");
            goto done;
        }
    } else if (!CALL_OK(SDL_UpdateWindowSurface(window))) {
        report_sdl("SDL_UpdateWindowSurface");
        goto done;
    }
    if (options.check && checker_open(&checker, screen) != 0) {
        goto done;
    }
    /* On a real display the motion is paced; offscreen it runs flat out. */
    const int paced = strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0;

    long frame = 0;
    long whole_total = 0;
    long rect_total = 0;
    double area_total = 0.0;
    int running = 1;
    while (running && (options.frames == 0 || frame < options.frames)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (IS_QUIT(&event) || IS_ESCAPE(&event)) {
                running = 0;
            }
        }
        ++frame;

        /* The damage: where each sprite was, and where it is now, each cut
         * to the window first.  A box left empty is not added: it would take
         * a slot of the list and could force real rectangles to merge. */
        ZK_Rect damage[2 * SPRITE_COUNT];
        int damage_count = 0;
        if (grid != NULL) {
            ZK_DirtyGrid_Clear(grid);
        } else {
            ZK_DirtyRect_Clear(dirty);
        }
        for (int i = options.still; i < SPRITE_COUNT; ++i) {
            Sprite *s = &sprites[i];
            damage[damage_count++] = sprite_box(s);
            bounce(&s->x, &s->dx, screen->w - s->size);
            bounce(&s->y, &s->dy, screen->h - s->size);
            damage[damage_count++] = sprite_box(s);
            for (int k = damage_count - 2; k < damage_count; ++k) {
                /* The grid clips to its area itself, and an empty box
                 * marks nothing there. */
                ZK_Rect box;
                if (grid != NULL) {
                    if (ZK_DirtyGrid_AddRect(grid, &damage[k]) != 0) {
                        report_zelkit("ZK_DirtyGrid_AddRect");
                        goto done;
                    }
                } else if (ZK_Rect_ClipToWindow(&box, &damage[k], window) && ZK_DirtyRect_AddRect(dirty, &box) != 0) {
                    report_zelkit("ZK_DirtyRect_AddRect");
                    goto done;
                }
            }
        }

        /* Repaint, then present, only what the list holds or the grid
         * marked; or, past the grid's full-redraw share, everything. */
        SDL_Rect held[ZK_DIRTYRECT_MAX];
        const SDL_Rect whole_window = {0, 0, screen->w, screen->h};
        const SDL_Rect *presented = held;
        int presented_count = 0;
        int whole = 0;
        if (grid != NULL) {
            const double cells = (double)ZK_DirtyGrid_GetColumns(grid) * ZK_DirtyGrid_GetRows(grid);
            whole = 100.0 * ZK_DirtyGrid_GetCellCount(grid) > full_redraw_percent(options.cell_size) * cells;
        }
        if (whole) {
            paint_background(screen, NULL);
            paint_sprites(screen, sprites);
            presented = &whole_window;
            presented_count = 1;
            ++whole_total;
        } else if (grid != NULL) {
            presented_count = paint_grid(screen, grid, &painter, sprites);
            presented = painter.rects;
        } else {
            presented_count = ZK_DirtyRect_GetSize(dirty);
            for (int i = 0; i < presented_count; ++i) {
                held[i] = ZK_Rect_ToSDL(*ZK_DirtyRect_GetRect(dirty, i));
                paint_background(screen, &held[i]);
            }
            paint_sprites(screen, sprites);
        }
        for (int i = 0; i < presented_count; ++i) {
            area_total += (double)presented[i].w * presented[i].h;
        }
        rect_total += presented_count;

        if (options.renderer) {
            /* Only the presented rectangles travel to the texture; the
             * renderer then draws all of it, as it must after a present. */
            if (whole) {
                if (!CALL_OK(SDL_UpdateTexture(output.texture, NULL, screen->pixels, screen->pitch))) {
                    report_sdl("SDL_UpdateTexture");
                    goto done;
                }
            } else if (grid != NULL) {
                if (ZK_DirtyGrid_UpdateTexture(grid, output.texture, screen->pixels, screen->pitch) != 0) {
                    report_zelkit("ZK_DirtyGrid_UpdateTexture");
                    goto done;
                }
            } else if (ZK_DirtyRect_UpdateTexture(dirty, output.texture, screen->pixels, screen->pitch) != 0) {
                report_zelkit("ZK_DirtyRect_UpdateTexture");
                goto done;
            }
            if (!CALL_OK(RENDER_TEXTURE(output.renderer, output.texture))) {
                report_sdl("drawing the texture");
                goto done;
            }
            if (options.check && read_back(output.renderer, checker.shown) != 0) {
                goto done;
            }
        }
        if (options.check && checker_frame(&checker, screen, options.renderer ? checker.shown : screen, sprites,
                                           presented, presented_count, frame) != 0) {
            goto done;
        }
        if (options.save_path != NULL && frame == options.save_frame &&
            save_annotated(screen, damage, damage_count, presented, presented_count, options.save_path) != 0) {
            goto done;
        }
        if (options.renderer) {
            if (!CALL_OK(RENDER_PRESENT(output.renderer))) {
                report_sdl("SDL_RenderPresent");
                goto done;
            }
        } else if (whole) {
            if (!CALL_OK(SDL_UpdateWindowSurface(window))) {
                report_sdl("SDL_UpdateWindowSurface");
                goto done;
            }
        } else if (grid != NULL) {
            if (ZK_DirtyGrid_UpdateWindowSurface(grid, window) != 0) {
                report_zelkit("ZK_DirtyGrid_UpdateWindowSurface");
                goto done;
            }
        } else if (ZK_DirtyRect_UpdateWindowSurface(dirty, window) != 0) {
            report_zelkit("ZK_DirtyRect_UpdateWindowSurface");
            goto done;
        }
        if (paced) {
            SDL_Delay(16);
        }
    }

    if (frame > 0) {
        printf("%ld frames: %.1f rectangles and %.1f%% of the window presented per frame on average", frame,
               (double)rect_total / (double)frame, 100.0 * area_total / ((double)frame * screen->w * screen->h));
        if (grid != NULL) {
            printf(" (grid of %d px cells, %ld frames drawn whole)\n", options.cell_size, whole_total);
        } else {
            printf(" (maximum %d)\n", options.max_count);
        }
    }
    if (options.check) {
        printf("every frame checked: changes only inside presented rectangles, %s equal to a full redraw\n",
               options.renderer ? "texture" : "picture");
    }
    status = 0;

done:
    checker_close(&checker);
    if (output.renderer != NULL) {
        SDL_DestroyRenderer(output.renderer); /* and the texture */
    }
    if (output.frame != NULL) {
        DESTROY_SURFACE(output.frame);
    }
    if (window != NULL) {
        SDL_DestroyWindow(window);
    }
    grid_painter_close(&painter);
    ZK_DirtyGrid_Destroy(grid);
    ZK_DirtyRect_Destroy(dirty);
    ZK_Quit(); /* shuts SDL down too */
    return status;
}
