// Differential fuzzer for the dirty-cell grid.
//
// Every change goes both to a ZK_DirtyGrid and to a reference written out
// below from the grid's rules, a byte per cell; after every step the dirty
// count must agree, and each Test, TestCell and read of the rectangles is
// compared with the reference's answer.  A read checks the rectangles
// against the reference's own (row runs, a run equal to one of the row
// above joined to its rectangle) and as a sound cover: inside the area,
// edges on the grid but the clipped right and bottom ones, in row order,
// every dirty cell covered once and no clean cell.  The rectangles are read
// at the end of every input too.  A read costs a pass over every cell, so
// only the first 16 reads of an input are compared in full; the rest only
// read, which still drives the lazy rebuild.
//
// Input: byte 0 gives the cell size (8 << (byte % 6)); then the width
// (1 + U16 % 1600) and the height (1 + U16 % 400): rows of one to four
// 64-bit words.  Then operations, each an op byte followed by its fields:
//   op % 16 == 0   clear
//   op % 16 == 1   AddAll
//   op % 16 == 2   read the rectangles
//   op % 16 == 3   AddRects of up to four rectangles (one byte: the count,
//                  modulo 5; then the rectangles); with op & 0x40 and a
//                  count of 0, a null array with a count of 1 (refused)
//   op % 16 == 4   Test of a rectangle
//   op % 16 == 5   TestCell (two I16: column and row, which may lie
//                  outside)
//   op % 16 == 6   a null rectangle to AddRect or, with op & 0x40, to Test
//                  (refused, nothing changed)
//   otherwise      AddRect, then Test of the same rectangle
// A rectangle is four I32 when op & 0x80; otherwise x and y are I16 and w
// and h are I16 when op & 0x40, else I8, so small boxes near the area are
// common.
#include "fuzz_support.h"

#include "zk_dirty_grid.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// ---- The reference --------------------------------------------------------

struct Reference {
    int width = 0;
    int height = 0;
    int cell = 0;
    int columns = 0;
    int rows = 0;
    int count = 0;
    std::vector<uint8_t> cells;

    uint8_t &At(int column, int row) { return cells[static_cast<size_t>(row) * columns + column]; }

    // The cells k of a line over extent pixels that [from, from + length)
    // shares a pixel with: first and last, or first > last for none.
    void Span(int64_t from, int64_t length, int extent, int *first, int *last) const
    {
        const int64_t lo = std::max<int64_t>(from, 0);
        const int64_t hi = std::min<int64_t>(from + length, extent);
        if (hi <= lo) {
            *first = 1;
            *last = 0;
            return;
        }
        *first = static_cast<int>(lo / cell);
        *last = static_cast<int>((hi - 1) / cell);
    }

    void Add(const ZK_Rect &r)
    {
        int c0, c1, r0, r1;
        Span(r.x, r.w, width, &c0, &c1);
        Span(r.y, r.h, height, &r0, &r1);
        for (int y = r0; y <= r1 && c0 <= c1; ++y) {
            for (int c = c0; c <= c1; ++c) {
                count += At(c, y) == 0;
                At(c, y) = 1;
            }
        }
    }

    int Test(const ZK_Rect &r)
    {
        int c0, c1, r0, r1;
        Span(r.x, r.w, width, &c0, &c1);
        Span(r.y, r.h, height, &r0, &r1);
        int dirty = 0;
        int touched = 0;
        for (int y = r0; y <= r1 && c0 <= c1; ++y) {
            for (int c = c0; c <= c1; ++c) {
                ++touched;
                dirty += At(c, y);
            }
        }
        return dirty == 0 ? ZK_DIRTYGRID_NONE : dirty == touched ? ZK_DIRTYGRID_ALL : ZK_DIRTYGRID_SOME;
    }

    std::vector<ZK_Rect> Rects()
    {
        struct Run {
            int first;
            int last;
            size_t rect;
        };
        std::vector<ZK_Rect> out;
        std::vector<Run> above;
        std::vector<Run> here;
        for (int y = 0; y < rows; ++y) {
            here.clear();
            const int top = y * cell;
            const int bottom = std::min(top + cell, height);
            for (int c = 0; c < columns;) {
                if (At(c, y) == 0) {
                    ++c;
                    continue;
                }
                int last = c;
                while (last + 1 < columns && At(last + 1, y) == 1) {
                    ++last;
                }
                size_t rect = out.size();
                for (const Run &run : above) {
                    if (run.first == c && run.last == last) {
                        rect = run.rect;
                    }
                }
                if (rect == out.size()) {
                    const int x = c * cell;
                    out.push_back(ZK_Rect{x, top, std::min((last + 1) * cell, width) - x, bottom - top});
                } else {
                    out[rect].h = bottom - out[rect].y;
                }
                here.push_back({c, last, rect});
                c = last + 1;
            }
            std::swap(above, here);
        }
        return out;
    }
};

// ---- Checks ---------------------------------------------------------------

bool Same(const ZK_Rect &a, const ZK_Rect &b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

void Dump(const char *what, const ZK_Rect *rects, size_t n)
{
    std::fprintf(stderr, "%s:", what);
    for (size_t i = 0; i < n; ++i) {
        std::fprintf(stderr, " {%d, %d, %d, %d}", rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    }
    std::fprintf(stderr, "\n");
}

void CheckRects(const ZK_DirtyGrid *grid, Reference &ref, std::vector<int> &covered)
{
    const int size = ZK_DirtyGrid_GetSize(grid);
    const ZK_Rect *rects = ZK_DirtyGrid_GetRects(grid);
    FUZZ_CHECK(size >= 0 && rects != nullptr);
    const std::vector<ZK_Rect> want = ref.Rects();
    bool same = static_cast<size_t>(size) == want.size();
    for (size_t i = 0; same && i < want.size(); ++i) {
        same = Same(rects[i], want[i]);
    }
    if (!same) {
        Dump("library  ", rects, static_cast<size_t>(size));
        Dump("reference", want.data(), want.size());
    }
    FUZZ_CHECK(same);

    // The same as a cover, from the rules alone.
    covered.assign(ref.cells.size(), 0);
    for (int i = 0; i < size; ++i) {
        const ZK_Rect &r = rects[i];
        FUZZ_CHECK(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0);
        FUZZ_CHECK(r.x + r.w <= ref.width && r.y + r.h <= ref.height);
        FUZZ_CHECK(r.x % ref.cell == 0 && r.y % ref.cell == 0);
        FUZZ_CHECK((r.x + r.w) % ref.cell == 0 || r.x + r.w == ref.width);
        FUZZ_CHECK((r.y + r.h) % ref.cell == 0 || r.y + r.h == ref.height);
        if (i > 0) {
            FUZZ_CHECK(rects[i - 1].y < r.y || (rects[i - 1].y == r.y && rects[i - 1].x < r.x));
        }
        for (int y = r.y / ref.cell; y * ref.cell < r.y + r.h; ++y) {
            for (int c = r.x / ref.cell; c * ref.cell < r.x + r.w; ++c) {
                ++covered[static_cast<size_t>(y) * ref.columns + c];
            }
        }
    }
    for (size_t k = 0; k < covered.size(); ++k) {
        FUZZ_CHECK(covered[k] == ref.cells[k]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    Reference ref;
    ref.cell = 8 << (in.U8() % 6);
    ref.width = 1 + in.U16() % 1600;
    ref.height = 1 + in.U16() % 400;
    ref.columns = (ref.width + ref.cell - 1) / ref.cell;
    ref.rows = (ref.height + ref.cell - 1) / ref.cell;
    ref.cells.assign(static_cast<size_t>(ref.columns) * static_cast<size_t>(ref.rows), 0);

    ZK_DirtyGrid *grid = ZK_DirtyGrid_Create(ref.width, ref.height, ref.cell);
    FUZZ_CHECK(grid != nullptr);
    FUZZ_CHECK(ZK_DirtyGrid_GetColumns(grid) == ref.columns && ZK_DirtyGrid_GetRows(grid) == ref.rows);
    FUZZ_CHECK(ZK_DirtyGrid_GetWidth(grid) == ref.width && ZK_DirtyGrid_GetHeight(grid) == ref.height);
    FUZZ_CHECK(ZK_DirtyGrid_GetCellSize(grid) == ref.cell);

    std::vector<int> covered;
    int full_reads = 0;
    while (!in.Empty()) {
        const uint8_t op = in.U8();
        auto read_rect = [&in, op]() {
            if ((op & 0x80) != 0) {
                const int32_t x = in.I32();
                const int32_t y = in.I32();
                const int32_t w = in.I32();
                const int32_t h = in.I32();
                return ZK_Rect{x, y, w, h};
            }
            const int32_t x = in.I16();
            const int32_t y = in.I16();
            const int32_t w = (op & 0x40) != 0 ? in.I16() : in.I8();
            const int32_t h = (op & 0x40) != 0 ? in.I16() : in.I8();
            return ZK_Rect{x, y, w, h};
        };
        switch (op % 16) {
        case 0:
            ZK_DirtyGrid_Clear(grid);
            std::fill(ref.cells.begin(), ref.cells.end(), 0);
            ref.count = 0;
            break;
        case 1:
            FUZZ_CHECK(ZK_DirtyGrid_AddAll(grid) == 0);
            std::fill(ref.cells.begin(), ref.cells.end(), 1);
            ref.count = static_cast<int>(ref.cells.size());
            break;
        case 2:
            if (full_reads < 16) {
                ++full_reads;
                CheckRects(grid, ref, covered);
            } else {
                FUZZ_CHECK(ZK_DirtyGrid_GetSize(grid) >= (ref.count > 0 ? 1 : 0));
            }
            break;
        case 3: {
            ZK_Rect batch[4];
            const int n = in.U8() % 5;
            if (n == 0 && (op & 0x40) != 0) {
                FUZZ_CHECK(ZK_DirtyGrid_AddRects(grid, nullptr, 1) == -1);
                break;
            }
            for (int k = 0; k < n; ++k) {
                batch[k] = read_rect();
                ref.Add(batch[k]);
            }
            FUZZ_CHECK(ZK_DirtyGrid_AddRects(grid, batch, n) == 0);
            break;
        }
        case 4: {
            const ZK_Rect r = read_rect();
            FUZZ_CHECK(ZK_DirtyGrid_Test(grid, &r) == ref.Test(r));
            break;
        }
        case 5: {
            const int column = in.I16();
            const int row = in.I16();
            const bool inside = column >= 0 && column < ref.columns && row >= 0 && row < ref.rows;
            FUZZ_CHECK(ZK_DirtyGrid_TestCell(grid, column, row) == (inside ? ref.At(column, row) : -1));
            break;
        }
        case 6:
            if ((op & 0x40) != 0) {
                FUZZ_CHECK(ZK_DirtyGrid_Test(grid, nullptr) == -1);
            } else {
                FUZZ_CHECK(ZK_DirtyGrid_AddRect(grid, nullptr) == -1);
            }
            break;
        default: {
            const ZK_Rect r = read_rect();
            FUZZ_CHECK(ZK_DirtyGrid_AddRect(grid, &r) == 0);
            ref.Add(r);
            // What was just marked is dirty throughout.
            FUZZ_CHECK(ZK_DirtyGrid_Test(grid, &r) == ref.Test(r));
            break;
        }
        }
        FUZZ_CHECK(ZK_DirtyGrid_GetCellCount(grid) == ref.count);
    }

    CheckRects(grid, ref, covered);
    ZK_DirtyGrid_Destroy(grid);
    return 0;
}
