/*
 * zk_dirty_grid.h - a map of dirty cells: an area cut into square cells,
 * each clean or dirty, read back as rectangles on the grid.
 *
 * Beside the bounded list of zk_dirty_rect.h, for frames whose damage is
 * dense: the list merges overlapping rectangles into ever larger boxes and,
 * once full, merges the cheapest pair, so busy frames end as a few boxes
 * that cover much that never changed.  The grid only marks cells: what it
 * hands back covers exactly the cells that something touched, whatever was
 * added and in whatever order, and every edge lies on the grid, so a copy
 * of each rectangle starts and ends on aligned columns of the frame (a
 * 16-pixel cell is 64 bytes of a 32-bit frame).
 *
 *   - ZK_DirtyGrid_AddRect marks every cell a rectangle touches, clipped to
 *     the area; ZK_DirtyGrid_AddRects does so for an array,
 *     ZK_DirtyGrid_AddAll for the whole area.
 *   - ZK_DirtyGrid_GetCellCount says how many cells are dirty, kept as
 *     cells are marked, so a game can choose a full redraw before it
 *     paints; the area holds GetColumns() * GetRows() cells.
 *   - ZK_DirtyGrid_Test says whether none, some or all of the cells under a
 *     rectangle are dirty (a sprite is drawn whole, clipped to the dirty
 *     rectangles, or skipped), and
 *     ZK_DirtyGrid_TestCell whether one cell is.
 *   - ZK_DirtyGrid_GetSize and ZK_DirtyGrid_GetRects give the dirty cells as
 *     rectangles, row by row: each row's horizontal runs of dirty cells,
 *     and a run that equals a run of the row above (same first and last
 *     column) joined to that run's rectangle, which grows down by the row.
 *     Rectangles come in the order of their top row, then of their left
 *     edge.  Together they cover exactly the dirty cells, none overlaps
 *     another, and every edge is a multiple of the cell size except the
 *     right and bottom edges of the last column and row, which are clipped
 *     to the area's width and height.
 *
 * A frame, in short:
 *
 *     ZK_DirtyGrid_AddRect(grid, &sprite_old_box);
 *     ZK_DirtyGrid_AddRect(grid, &sprite_new_box);
 *     ...
 *     n = ZK_DirtyGrid_GetSize(grid);
 *     rects = ZK_DirtyGrid_GetRects(grid);
 *     ...repaint the background inside rects[0] to rects[n - 1]; draw each
 *        sprite, bottom to top, whole where ZK_DirtyGrid_Test gives
 *        ZK_DIRTYGRID_ALL and clipped to the rectangles it meets where it
 *        gives ZK_DIRTYGRID_SOME (drawn whole there, it would cover a
 *        sprite above it in a clean cell, which is not redrawn)...
 *     ZK_DirtyGrid_UpdateWindowSurface(grid, window);      (zk_sdl.h)
 *     ZK_DirtyGrid_Clear(grid);
 *
 * Sizes.  The area is width x height pixels, each 1 to 32768
 * (ZK_DIRTYGRID_MAX_SIZE); a cell is cell_size pixels square, a power of
 * two from 8 to 256.  The grid has ceil(width / cell_size) columns and
 * ceil(height / cell_size) rows; the cells of the last column and row may
 * stick out of the area, and the rectangles are cut back to it.  The
 * record's own coordinates and counts fit in 32 bits (at most 4096 x 4096
 * cells); rectangles added may lie anywhere in the 32-bit range, edges and
 * sizes included, with no overflow: edges are worked out in 64 bits and
 * clipped before they are cut to cells.
 *
 * Memory.  One block, taken at creation; nothing is allocated afterwards,
 * so no routine but ZK_DirtyGrid_Create can run out of memory.  It holds
 *     the record                          64 or 80 bytes (32- or 64-bit),
 *     one bit per cell                    rows x ceil(columns / 64) x 8 bytes,
 *     the rectangles, at their most       rows x ceil(columns / 2) x 16 bytes,
 *     two rows of rectangle indices       2 x columns x 4 bytes.
 * The rectangles' room is what the worst case needs, every other cell of
 * every row dirty (a checkerboard has no exact cover in fewer), so that
 * GetRects can never fail.  Some figures:
 *     800 x 600, 16 px cells (50 x 38)           15.6 KiB
 *     1920 x 1080, 16 px cells (120 x 68)        65.8 KiB
 *     1920 x 1080, 8 px cells (240 x 135)       259 KiB
 *     3840 x 2160, 16 px cells (240 x 135)      259 KiB
 *     32768 x 32768, 16 px cells (2048 x 2048)  32.5 MiB
 *     32768 x 32768, 8 px cells (4096 x 4096)  130 MiB
 * ZK_DirtyGrid_GetMemorySize gives the figure for a size before creating
 * it.  Only the part a frame uses is touched: a new grid's rectangle room is
 * left unwritten, so an operating system that hands out memory on first
 * use commits only the bits and the rectangles frames actually make.  The
 * largest sizes are accepted rather than refused: on a machine without the
 * memory (a 32-bit process whose address space is taken, say) creation
 * fails with the out-of-memory message, and a larger cell size cuts the cost by four for each doubling.
 *
 * Cost.  Marking a rectangle writes, for each row of cells it spans, the
 * 64-bit words its columns fall in (one for a sprite's few cells), and keeps the count with a population count of the bits
 * it turned on.  The rectangles are worked out on the first GetSize or
 * GetRects after a change, in one pass over the rows that hold dirty cells
 * (each run found with bit arithmetic on its words, and matched with the
 * row above by comparing the two rows' bits around it), and kept until the
 * next change; clearing zeroes only the rows that were marked.  Building
 * and reading a frame of 300 sprites (600 boxes of 16 to 32 px) costs about
 * 20 microseconds at 1920 x 1080 in 16 px cells (bench/bench_dirty_grid.cpp).
 *
 * The record is opaque: its counts, the row range it keeps for clearing
 * and the rectangles built lazily must agree with its bits, which a write
 * from outside would break unseen, and its storage is one block of a size
 * known only at creation.  Read it through the routines below.
 *
 * Failures are reported as everywhere in zelkit: a message in the
 * last-error buffer (ZK_GetError) and the failure value, -1 or null; a
 * refused call changes nothing.  Arguments are tested in parameter order.
 *
 * Threads: a grid may be used from any thread, by one thread at a time,
 * reading included: GetSize and GetRects of a const grid build the
 * rectangles into the grid's own storage.  Nothing here is locked.
 */
#ifndef ZK_DIRTY_GRID_H
#define ZK_DIRTY_GRID_H

#include "zk_rect.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest width and height of an area, in pixels. */
#define ZK_DIRTYGRID_MAX_SIZE 32768
/* The smallest and the largest cell size, in pixels; a power of two. */
#define ZK_DIRTYGRID_MIN_CELL 8
#define ZK_DIRTYGRID_MAX_CELL 256

/* The answers of ZK_DirtyGrid_Test: how many of the cells under a rectangle
 * are dirty. */
#define ZK_DIRTYGRID_NONE 0
#define ZK_DIRTYGRID_SOME 1
#define ZK_DIRTYGRID_ALL 2

typedef struct ZK_DirtyGrid ZK_DirtyGrid;

/*
 * Makes a grid over an area of width x height pixels, each 1 to 32768, in
 * square cells of cell_size pixels (8, 16, 32, 64, 128 or 256), every cell
 * clean.  One allocation, the size ZK_DirtyGrid_GetMemorySize gives.
 * Returns null for a width ("Failed 'width > 0 && width <= 32768'."), a
 * height ("Failed 'height > 0 && height <= 32768'.") or a cell size
 * ("Failed 'cell_size >= 8 && cell_size <= 256 && (cell_size &
 * (cell_size - 1)) == 0'.") out of range, tested in that order, or when the
 * block cannot be had (the out-of-memory message).  The caller owns the
 * grid and frees it with ZK_DirtyGrid_Destroy.
 */
ZK_DirtyGrid *ZK_DirtyGrid_Create(int width, int height, int cell_size);

/*
 * The bytes ZK_DirtyGrid_Create(width, height, cell_size) would allocate;
 * 0 for a size it would refuse, with the same message.  Allocates nothing.
 */
size_t ZK_DirtyGrid_GetMemorySize(int width, int height, int cell_size);

/* Frees the grid; the rectangles from ZK_DirtyGrid_GetRects die with it.
 * Null is ignored. */
void ZK_DirtyGrid_Destroy(ZK_DirtyGrid *self);

/* Makes every cell clean; the grid keeps its area and cell size.  For a
 * null grid it stores "Failed 'self != NULL'." and does nothing else. */
void ZK_DirtyGrid_Clear(ZK_DirtyGrid *self);

/*
 * Marks dirty every cell that *rect touches, clipped to the area, and
 * returns 0.  A rectangle covers x up to, not including, x + w (and likewise
 * y), so one that ends on a cell's edge does not touch the next cell.  An
 * empty rectangle (w or h of 0 or less) or one wholly outside the area marks
 * nothing and returns 0.  Any 32-bit x, y, w and h: x + w and y + h are not
 * cut to 32 bits.  Returns -1, the grid unchanged, for a null grid ("Failed
 * 'self != NULL'.") or a null rect ("ZK_DirtyGrid_AddRect: 矩形がNULLです。",
 * "the rectangle is NULL").  The caller keeps its rectangle.
 */
int ZK_DirtyGrid_AddRect(ZK_DirtyGrid *self, const ZK_Rect *rect);

/*
 * Marks the cells of rects[0] to rects[count - 1] as ZK_DirtyGrid_AddRect
 * does each, and returns 0.  A count of 0 marks nothing and returns 0, with
 * rects null or not.  Returns -1, the grid unchanged, for a null grid
 * ("Failed 'self != NULL'."), a null rects with a count other than 0
 * ("Failed 'rects != NULL || count == 0'.") or a negative count ("Failed
 * 'count >= 0'."), tested in that order.
 */
int ZK_DirtyGrid_AddRects(ZK_DirtyGrid *self, const ZK_Rect *rects, int count);

/*
 * Marks every cell dirty (a full redraw, told to the same code that paints
 * the rectangles: the grid then gives one rectangle, the whole area) and
 * returns 0.  Returns -1 for a null grid ("Failed 'self != NULL'.").
 */
int ZK_DirtyGrid_AddAll(ZK_DirtyGrid *self);

/*
 * The number of dirty cells, 0 to GetColumns() * GetRows(), kept as cells
 * are marked: reading it costs nothing.  -1 for a null grid ("Failed
 * 'self != NULL'.").
 */
int ZK_DirtyGrid_GetCellCount(const ZK_DirtyGrid *self);

/*
 * ZK_DIRTYGRID_NONE, ZK_DIRTYGRID_SOME or ZK_DIRTYGRID_ALL: whether none,
 * some or all of the cells that *rect touches, clipped to the area, are
 * dirty.  A rectangle that touches no cell (empty, or wholly outside)
 * answers ZK_DIRTYGRID_NONE: there is nothing of it to draw.  -1 for a null
 * grid ("Failed 'self != NULL'.") or a null rect ("ZK_DirtyGrid_Test:
 * 矩形がNULLです。", "the rectangle is NULL").  Changes nothing.
 */
int ZK_DirtyGrid_Test(const ZK_DirtyGrid *self, const ZK_Rect *rect);

/*
 * 1 when the cell at column, row (counted from 0 at the top left) is dirty,
 * 0 when it is clean.  -1 for a null grid ("Failed 'self != NULL'."), a
 * column outside 0 to GetColumns() - 1 ("Failed 'column >= 0 && column <
 * columns'.") or a row outside 0 to GetRows() - 1 ("Failed 'row >= 0 && row
 * < rows'."), tested in that order.
 */
int ZK_DirtyGrid_TestCell(const ZK_DirtyGrid *self, int column, int row);

/*
 * The number of rectangles that cover the dirty cells (see above), 0 when
 * every cell is clean.  Works them out when the grid has changed since they
 * were last worked out.  -1 for a null grid ("Failed 'self != NULL'.").
 */
int ZK_DirtyGrid_GetSize(const ZK_DirtyGrid *self);

/*
 * The rectangles that cover the dirty cells, GetSize() of them, in row
 * order (see above), worked out when the grid has changed since they were
 * last worked out.  They live in the grid and stay as they are until a
 * cell changes (an add that marks a clean cell, AddAll while a cell is
 * clean, Clear while one is dirty) or the grid is destroyed; never null for
 * a grid, even with no rectangle.  Null for a null grid ("Failed 'self != NULL'.").
 */
const ZK_Rect *ZK_DirtyGrid_GetRects(const ZK_DirtyGrid *self);

/* The area's width and height and the cell size in pixels, and the number
 * of columns and rows of cells, as made; -1 for a null grid ("Failed
 * 'self != NULL'."). */
int ZK_DirtyGrid_GetWidth(const ZK_DirtyGrid *self);
int ZK_DirtyGrid_GetHeight(const ZK_DirtyGrid *self);
int ZK_DirtyGrid_GetCellSize(const ZK_DirtyGrid *self);
int ZK_DirtyGrid_GetColumns(const ZK_DirtyGrid *self);
int ZK_DirtyGrid_GetRows(const ZK_DirtyGrid *self);

#ifdef __cplusplus
}
#endif

#endif /* ZK_DIRTY_GRID_H */
