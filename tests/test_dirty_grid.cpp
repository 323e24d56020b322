// ZK_DirtyGrid: the cells a rectangle marks (clipped, the 32-bit limits
// included), the rectangles that cover them (row runs joined to an equal run
// above), Test and TestCell, the refusals, one allocation at creation and
// none after; long random traces against a plain model of a byte per cell.
#include "zk_dirty_grid.h"

#include "zk_core.h"

#include "alloc_hook.h"
#include "messages.h"
#include "rect_print.h"
#include "sjis.h"
#include "xorshift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;
constexpr char kSentinel[] = "message before the call";

using Grid = std::unique_ptr<ZK_DirtyGrid, void (*)(ZK_DirtyGrid *)>;

Grid MakeGrid(int width, int height, int cell_size)
{
    return Grid(ZK_DirtyGrid_Create(width, height, cell_size), ZK_DirtyGrid_Destroy);
}

std::vector<ZK_Rect> RectsOf(const ZK_DirtyGrid *grid)
{
    const ZK_Rect *rects = ZK_DirtyGrid_GetRects(grid);
    const int size = ZK_DirtyGrid_GetSize(grid);
    return std::vector<ZK_Rect>(rects, rects + std::max(size, 0));
}

// ---- The plain model ---------------------------------------------------------
//
// A byte per cell.  A cell is the pixels from its corner up to the next
// corner or the area's edge, whichever comes first; a rectangle touches it
// when the two share a pixel, worked out on 64-bit edges.

namespace model {

struct Grid {
    int width;
    int height;
    int cell;
    int columns;
    int rows;
    std::vector<uint8_t> cells;

    Grid(int w, int h, int c)
        : width(w), height(h), cell(c), columns((w + c - 1) / c), rows((h + c - 1) / c),
          cells(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0)
    {
    }

    uint8_t &At(int column, int row) { return cells[static_cast<size_t>(row) * columns + column]; }

    // Whether the span [from, from + length) shares a pixel with cell k of
    // a line of cells over extent pixels.
    bool Touches(int64_t from, int64_t length, int k, int extent) const
    {
        const int64_t lo = int64_t{k} * cell;
        const int64_t hi = std::min<int64_t>(lo + cell, extent);
        return std::max(from, lo) < std::min(from + length, hi);
    }

    // The cells of a line of count cells over extent pixels that the span
    // [from, from + length) shares a pixel with.
    std::vector<int> Touched(int64_t from, int64_t length, int count, int extent) const
    {
        std::vector<int> out;
        for (int k = 0; k < count; ++k) {
            if (Touches(from, length, k, extent)) {
                out.push_back(k);
            }
        }
        return out;
    }
    std::vector<int> ColumnsOf(const ZK_Rect &r) const { return Touched(r.x, r.w, columns, width); }
    std::vector<int> RowsOf(const ZK_Rect &r) const { return Touched(r.y, r.h, rows, height); }

    void Add(const ZK_Rect &r)
    {
        const std::vector<int> cs = ColumnsOf(r);
        for (int y : RowsOf(r)) {
            for (int c : cs) {
                At(c, y) = 1;
            }
        }
    }

    int Count() const { return static_cast<int>(std::count(cells.begin(), cells.end(), 1)); }

    int Test(const ZK_Rect &r)
    {
        int dirty = 0;
        int touched = 0;
        const std::vector<int> cs = ColumnsOf(r);
        for (int y : RowsOf(r)) {
            for (int c : cs) {
                ++touched;
                dirty += At(c, y);
            }
        }
        if (dirty == 0) {
            return ZK_DIRTYGRID_NONE;
        }
        return dirty == touched ? ZK_DIRTYGRID_ALL : ZK_DIRTYGRID_SOME;
    }

    // Row by row: each run of dirty cells either continues the rectangle of
    // the run with the same first and last column in the row above, or
    // starts a rectangle of its own.
    std::vector<ZK_Rect> Rects()
    {
        struct Run {
            int first;
            int last;
            size_t rect;
        };
        std::vector<ZK_Rect> out;
        std::vector<Run> above;
        for (int y = 0; y < rows; ++y) {
            std::vector<Run> here;
            for (int c = 0; c < columns; ++c) {
                if (At(c, y) == 0 || (c > 0 && At(c - 1, y) == 1)) {
                    continue;
                }
                int last = c;
                while (last + 1 < columns && At(last + 1, y) == 1) {
                    ++last;
                }
                const int bottom = std::min((y + 1) * cell, height);
                const auto same = std::find_if(above.begin(), above.end(),
                                               [&](const Run &run) { return run.first == c && run.last == last; });
                if (same != above.end()) {
                    out[same->rect].h = bottom - out[same->rect].y;
                    here.push_back({c, last, same->rect});
                } else {
                    const int x = c * cell;
                    out.push_back(ZK_Rect{x, y * cell, std::min((last + 1) * cell, width) - x, bottom - y * cell});
                    here.push_back({c, last, out.size() - 1});
                }
            }
            above = here;
        }
        return out;
    }
};

} // namespace model

// What holds of any grid's rectangles whatever the model says: inside the
// area, edges on the grid but for the clipped right and bottom ones, in the
// order of their top edge then their left edge, and covering every dirty
// cell once and no clean cell.
void ExpectSoundCover(const std::vector<ZK_Rect> &rects, model::Grid &m, int step)
{
    std::vector<int> covered(m.cells.size(), 0);
    for (size_t i = 0; i < rects.size(); ++i) {
        const ZK_Rect &r = rects[i];
        // Tested plainly and reported once: a message built for every
        // rectangle of every step would cost more than the trace.
        const char *fault = nullptr;
        if (!(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= m.width && r.y + r.h <= m.height)) {
            fault = "outside the area, or empty";
        } else if (r.x % m.cell != 0 || r.y % m.cell != 0) {
            fault = "left or top edge off the grid";
        } else if (!((r.x + r.w) % m.cell == 0 || r.x + r.w == m.width) ||
                   !((r.y + r.h) % m.cell == 0 || r.y + r.h == m.height)) {
            fault = "right or bottom edge neither on the grid nor at the area's edge";
        } else if (i > 0 && !(rects[i - 1].y < r.y || (rects[i - 1].y == r.y && rects[i - 1].x < r.x))) {
            fault = "out of row order";
        }
        if (fault != nullptr) {
            FAIL() << "step " << step << ", rectangle " << i << " " << testing::PrintToString(r) << ": " << fault;
        }
        for (int y = r.y / m.cell; y * m.cell < r.y + r.h; ++y) {
            for (int c = r.x / m.cell; c * m.cell < r.x + r.w; ++c) {
                ++covered[static_cast<size_t>(y) * m.columns + c];
            }
        }
    }
    // One comparison for the whole grid; the first cell that differs named.
    if (!std::equal(covered.begin(), covered.end(), m.cells.begin())) {
        const auto at = std::mismatch(covered.begin(), covered.end(), m.cells.begin()).first - covered.begin();
        FAIL() << "step " << step << ": cell " << at % m.columns << ", " << at / m.columns << " covered "
               << covered[static_cast<size_t>(at)] << " times, dirty " << int(m.cells[static_cast<size_t>(at)]);
    }
}

// ---- Creation and the refusals ---------------------------------------------

TEST(DirtyGrid, CreateRefusesSizesOutOfRangeInParameterOrder)
{
    const std::string width = sjis::Failed("width > 0 && width <= 32768");
    const std::string height = sjis::Failed("height > 0 && height <= 32768");
    const std::string cell = sjis::Failed("cell_size >= 8 && cell_size <= 256 && (cell_size & (cell_size - 1)) == 0");
    struct Case {
        int width, height, cell_size;
        const std::string &message;
    };
    const Case cases[] = {
        {0, 10, 16, width},      {-1, 10, 16, width},   {32769, 10, 16, width}, {kMin, 10, 16, width},
        {kMax, 10, 16, width},   {0, 0, 0, width},      {10, 0, 16, height},    {10, -5, 16, height},
        {10, 32769, 16, height}, {10, kMin, 0, height}, {10, kMax, 16, height}, {10, 10, 0, cell},
        {10, 10, 4, cell},       {10, 10, 7, cell},     {10, 10, 12, cell},     {10, 10, 24, cell},
        {10, 10, 512, cell},     {10, 10, -16, cell},   {10, 10, kMin, cell},   {10, 10, kMax, cell},
        {10, 10, 1, cell},       {10, 10, 255, cell},   {10, 10, 257, cell},    {10, 10, 1 << 30, cell},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", cell " << c.cell_size);
        ZK_SetError("%s", kSentinel);
        alloc_hook::Scope hook;
        EXPECT_EQ(ZK_DirtyGrid_Create(c.width, c.height, c.cell_size), nullptr);
        EXPECT_EQ(ZK_GetError(), c.message);
        ZK_SetError("%s", kSentinel);
        EXPECT_EQ(ZK_DirtyGrid_GetMemorySize(c.width, c.height, c.cell_size), 0U);
        EXPECT_EQ(ZK_GetError(), c.message);
        EXPECT_EQ(alloc_hook::Calls(), 0);
    }
}

// Every cell size, and the ends of the sizes: one block of the size
// GetMemorySize gives, every cell clean, the shape as asked.
TEST(DirtyGrid, CreateMakesOneBlockOfTheSizeGiven)
{
    struct Case {
        int width, height, cell_size, columns, rows;
    };
    const Case cases[] = {
        {1, 1, 8, 1, 1},        {1, 1, 256, 1, 1},         {8, 8, 8, 1, 1},          {9, 8, 8, 2, 1},
        {800, 600, 16, 50, 38}, {1920, 1080, 16, 120, 68}, {1920, 1080, 32, 60, 34}, {512, 7, 8, 64, 1},
        {513, 300, 64, 9, 5},   {1000, 1000, 128, 8, 8},   {32768, 1, 256, 128, 1},  {1, 32768, 8, 1, 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", cell " << c.cell_size);
        ZK_SetError("%s", kSentinel);
        alloc_hook::Scope hook;
        ZK_DirtyGrid *grid = ZK_DirtyGrid_Create(c.width, c.height, c.cell_size);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(alloc_hook::Calls(), 1);
        EXPECT_EQ(ZK_DirtyGrid_GetWidth(grid), c.width);
        EXPECT_EQ(ZK_DirtyGrid_GetHeight(grid), c.height);
        EXPECT_EQ(ZK_DirtyGrid_GetCellSize(grid), c.cell_size);
        EXPECT_EQ(ZK_DirtyGrid_GetColumns(grid), c.columns);
        EXPECT_EQ(ZK_DirtyGrid_GetRows(grid), c.rows);
        EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid), 0);
        EXPECT_EQ(ZK_DirtyGrid_GetSize(grid), 0);
        EXPECT_NE(ZK_DirtyGrid_GetRects(grid), nullptr);
        EXPECT_EQ(ZK_DirtyGrid_TestCell(grid, c.columns - 1, c.rows - 1), 0);
        // Bits, rectangles for a checkerboard, two rows of rectangle indices.
        const size_t rows = static_cast<size_t>(c.rows);
        const size_t runs = static_cast<size_t>(c.columns + 1) / 2;
        const size_t least = rows * static_cast<size_t>((c.columns + 63) / 64) * 8 + rows * runs * sizeof(ZK_Rect) +
                             2 * static_cast<size_t>(c.columns) * sizeof(int32_t);
        const size_t bytes = ZK_DirtyGrid_GetMemorySize(c.width, c.height, c.cell_size);
        EXPECT_GE(bytes, least);
        EXPECT_LE(bytes, least + 128) << "the record and its padding";
        ZK_DirtyGrid_Destroy(grid);
        EXPECT_EQ(alloc_hook::Live(), 0);
        EXPECT_STREQ(ZK_GetError(), kSentinel);
    }
}

TEST(DirtyGrid, CreateOutOfMemoryReturnsNullAndLeaksNothing)
{
    alloc_hook::Scope hook(1);
    EXPECT_EQ(ZK_DirtyGrid_Create(640, 480, 16), nullptr);
    EXPECT_EQ(ZK_GetError(), msg::kOutOfMemory);
    EXPECT_EQ(alloc_hook::Failed(), 1);
    EXPECT_EQ(alloc_hook::Live(), 0);
}

// The largest area at the smallest cell: 4096 x 4096 cells in one block of
// about 130 MB, of which a whole-area mark touches only the 2 MB of bits and
// one rectangle.
TEST(DirtyGrid, TheLargestGridWorks)
{
    const size_t bytes = ZK_DirtyGrid_GetMemorySize(32768, 32768, 8);
    EXPECT_GT(bytes, size_t{130} << 20);
    EXPECT_LT(bytes, size_t{131} << 20);
    Grid grid = MakeGrid(32768, 32768, 8);
    ASSERT_NE(grid, nullptr) << ZK_GetError();
    const ZK_Rect corner = {32767, 32767, 1, 1};
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &corner), 0);
    EXPECT_EQ(RectsOf(grid.get()), (std::vector<ZK_Rect>{{32760, 32760, 8, 8}}));
    EXPECT_EQ(ZK_DirtyGrid_TestCell(grid.get(), 4095, 4095), 1);
    ASSERT_EQ(ZK_DirtyGrid_AddAll(grid.get()), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 4096 * 4096);
    EXPECT_EQ(RectsOf(grid.get()), (std::vector<ZK_Rect>{{0, 0, 32768, 32768}}));
    ZK_DirtyGrid_Clear(grid.get());
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetSize(grid.get()), 0);
}

TEST(DirtyGrid, NullGridIsRefusedByEveryRoutine)
{
    const std::string self = sjis::Failed("self != NULL");
    const ZK_Rect r = {0, 0, 10, 10};
    const auto expect_refused = [&self](int result, const char *routine) {
        EXPECT_EQ(result, -1) << routine;
        EXPECT_EQ(ZK_GetError(), self) << routine;
        ZK_SetError("%s", kSentinel);
    };
    // The grid is tested before every other argument.
    expect_refused(ZK_DirtyGrid_AddRect(nullptr, nullptr), "AddRect");
    expect_refused(ZK_DirtyGrid_AddRect(nullptr, &r), "AddRect");
    expect_refused(ZK_DirtyGrid_AddRects(nullptr, nullptr, -1), "AddRects");
    expect_refused(ZK_DirtyGrid_AddAll(nullptr), "AddAll");
    expect_refused(ZK_DirtyGrid_GetCellCount(nullptr), "GetCellCount");
    expect_refused(ZK_DirtyGrid_Test(nullptr, nullptr), "Test");
    expect_refused(ZK_DirtyGrid_TestCell(nullptr, -1, -1), "TestCell");
    expect_refused(ZK_DirtyGrid_GetSize(nullptr), "GetSize");
    expect_refused(ZK_DirtyGrid_GetWidth(nullptr), "GetWidth");
    expect_refused(ZK_DirtyGrid_GetHeight(nullptr), "GetHeight");
    expect_refused(ZK_DirtyGrid_GetCellSize(nullptr), "GetCellSize");
    expect_refused(ZK_DirtyGrid_GetColumns(nullptr), "GetColumns");
    expect_refused(ZK_DirtyGrid_GetRows(nullptr), "GetRows");
    EXPECT_EQ(ZK_DirtyGrid_GetRects(nullptr), nullptr);
    EXPECT_EQ(ZK_GetError(), self);
    ZK_SetError("%s", kSentinel);
    ZK_DirtyGrid_Clear(nullptr);
    EXPECT_EQ(ZK_GetError(), self);
    ZK_SetError("%s", kSentinel);
    ZK_DirtyGrid_Destroy(nullptr);
    EXPECT_STREQ(ZK_GetError(), kSentinel);
}

// Each refused call, on a grid holding two rectangles, returns -1 with its
// message and leaves the cells, the count and the rectangles as they were.
TEST(DirtyGrid, BadArgumentsAreRefusedAndChangeNothing)
{
    Grid grid = MakeGrid(100, 50, 16);
    ASSERT_NE(grid, nullptr);
    const ZK_Rect held[] = {{0, 0, 20, 10}, {60, 30, 5, 5}};
    ASSERT_EQ(ZK_DirtyGrid_AddRects(grid.get(), held, 2), 0);
    const std::vector<ZK_Rect> before = RectsOf(grid.get());
    ASSERT_EQ(before, (std::vector<ZK_Rect>{{0, 0, 32, 16}, {48, 16, 32, 32}}));
    const ZK_Rect whole = {0, 0, 100, 50};
    const std::string add_null = msg::Text("ZK_DirtyGrid_AddRect: 矩形がNULLです。");
    const std::string test_null = msg::Text("ZK_DirtyGrid_Test: 矩形がNULLです。");
    const std::string rects_null = sjis::Failed("rects != NULL || count == 0");
    const std::string negative = sjis::Failed("count >= 0");
    const std::string column = sjis::Failed("column >= 0 && column < columns");
    const std::string row = sjis::Failed("row >= 0 && row < rows");
    using Run = int (*)(ZK_DirtyGrid *, const ZK_Rect *);
    struct Call {
        const char *name;
        Run run;
        const std::string &message;
    };
    const Call calls[] = {
        {"AddRect of null", [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_AddRect(g, nullptr); },
         add_null},
        {"Test of null", [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_Test(g, nullptr); }, test_null},
        {"AddRects of null", [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_AddRects(g, nullptr, 1); },
         rects_null},
        {"AddRects of null, count below 0",
         [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_AddRects(g, nullptr, -1); }, rects_null},
        {"AddRects, count below 0", [](ZK_DirtyGrid *g, const ZK_Rect *r) { return ZK_DirtyGrid_AddRects(g, r, -1); },
         negative},
        {"AddRects, count INT_MIN",
         [](ZK_DirtyGrid *g, const ZK_Rect *r) { return ZK_DirtyGrid_AddRects(g, r, INT_MIN); }, negative},
        {"TestCell, column -1", [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_TestCell(g, -1, 0); },
         column},
        // The column is tested before the row.
        {"TestCell, column 7", [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_TestCell(g, 7, -1); },
         column},
        {"TestCell, column INT_MIN",
         [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_TestCell(g, INT_MIN, 0); }, column},
        {"TestCell, column INT_MAX",
         [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_TestCell(g, INT_MAX, 0); }, column},
        {"TestCell, row -1", [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_TestCell(g, 0, -1); }, row},
        {"TestCell, row 4", [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_TestCell(g, 6, 4); }, row},
        {"TestCell, row INT_MAX", [](ZK_DirtyGrid *g, const ZK_Rect *) { return ZK_DirtyGrid_TestCell(g, 0, INT_MAX); },
         row},
    };
    for (const Call &c : calls) {
        ZK_SetError("%s", kSentinel);
        alloc_hook::Scope hook;
        EXPECT_EQ(c.run(grid.get(), &whole), -1) << c.name;
        EXPECT_EQ(ZK_GetError(), c.message) << c.name;
        EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 6) << c.name;
        EXPECT_EQ(RectsOf(grid.get()), before) << c.name;
        EXPECT_EQ(alloc_hook::Calls(), 0) << c.name;
    }
    // A count of 0 adds nothing, with rects null or not.
    ZK_SetError("%s", kSentinel);
    EXPECT_EQ(ZK_DirtyGrid_AddRects(grid.get(), nullptr, 0), 0);
    EXPECT_EQ(ZK_DirtyGrid_AddRects(grid.get(), &whole, 0), 0);
    EXPECT_STREQ(ZK_GetError(), kSentinel);
    EXPECT_EQ(RectsOf(grid.get()), before);
}

// ---- What a rectangle marks -------------------------------------------------

// On a 100 x 50 area of 16 px cells: 7 columns (the last 4 px wide) and 4
// rows (the last 2 px high).  Each rectangle is added to a clean grid; the
// cells it marks come back as rectangles, and Test of it then answers ALL,
// or NONE when it touches no cell.
struct MarkCase {
    const char *name;
    ZK_Rect rect;
    std::vector<ZK_Rect> rects;
    int cells;
};

void PrintTo(const MarkCase &c, std::ostream *os)
{
    *os << c.name;
}

class DirtyGridMark : public testing::TestWithParam<MarkCase> {};

TEST_P(DirtyGridMark, MarksTheCellsTheRectangleTouches)
{
    const MarkCase &c = GetParam();
    Grid grid = MakeGrid(100, 50, 16);
    ASSERT_NE(grid, nullptr);
    ZK_SetError("%s", kSentinel);
    alloc_hook::Scope hook;
    EXPECT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &c.rect), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), c.cells);
    EXPECT_EQ(RectsOf(grid.get()), c.rects);
    EXPECT_EQ(ZK_DirtyGrid_Test(grid.get(), &c.rect), c.cells > 0 ? ZK_DIRTYGRID_ALL : ZK_DIRTYGRID_NONE);
    EXPECT_EQ(alloc_hook::Calls(), 0);
    EXPECT_STREQ(ZK_GetError(), kSentinel);
}

INSTANTIATE_TEST_SUITE_P(
    DirtyGrid, DirtyGridMark,
    testing::Values(MarkCase{"OnePixelAtTheOrigin", {0, 0, 1, 1}, {{0, 0, 16, 16}}, 1},
                    MarkCase{"TheLastPixelOfACell", {15, 15, 1, 1}, {{0, 0, 16, 16}}, 1},
                    MarkCase{"TheFirstPixelOfTheNextCell", {16, 0, 1, 1}, {{16, 0, 16, 16}}, 1},
                    MarkCase{"TwoPixelsAcrossAnEdge", {15, 0, 2, 1}, {{0, 0, 32, 16}}, 2},
                    MarkCase{"EndingOnAnEdgeLeavesTheNextCell", {0, 0, 16, 16}, {{0, 0, 16, 16}}, 1},
                    MarkCase{"TwoByTwoCellsAreOneRectangle", {10, 10, 20, 20}, {{0, 0, 32, 32}}, 4},
                    MarkCase{"TheFarCornerIsClipped", {99, 49, 1, 1}, {{96, 48, 4, 2}}, 1},
                    MarkCase{"TheLastColumnIsClipped", {90, 0, 100, 1}, {{80, 0, 20, 16}}, 2},
                    MarkCase{"TheWholeAreaIsOneRectangle", {0, 0, 100, 50}, {{0, 0, 100, 50}}, 28},
                    MarkCase{"OverTheTopLeftCorner", {-1, -1, 2, 2}, {{0, 0, 16, 16}}, 1},
                    MarkCase{"RightOfTheArea", {100, 0, 5, 5}, {}, 0}, MarkCase{"BelowTheArea", {0, 50, 5, 5}, {}, 0},
                    MarkCase{"EndingAtTheLeftEdge", {-5, 0, 5, 5}, {}, 0},
                    MarkCase{"EndingAtTheTopEdge", {0, -5, 5, 5}, {}, 0}, MarkCase{"ZeroWidth", {5, 5, 0, 5}, {}, 0},
                    MarkCase{"ZeroHeight", {5, 5, 5, 0}, {}, 0}, MarkCase{"NegativeSize", {50, 30, -10, -10}, {}, 0},
                    MarkCase{"TheMostNegativeSize", {50, 30, kMin, kMin}, {}, 0},
                    // x + w and y + h overflow 32 bits here: wrapped, they would end
                    // left of x.
                    MarkCase{"SizesOverflowingTheRightEdge", {10, 20, kMax, kMax}, {{0, 16, 100, 34}}, 21},
                    MarkCase{"FromJustLeftToTheEndOfTheRange", {-10, -10, kMax, kMax}, {{0, 0, 100, 50}}, 28},
                    MarkCase{"FromTheStartOfTheRange", {kMin, kMin, kMax, kMax}, {}, 0},
                    MarkCase{"AtTheEndOfTheRange", {kMax, kMax, kMax, kMax}, {}, 0},
                    MarkCase{"AtTheEndOfTheRangeOnePixel", {kMax, 0, 1, 1}, {}, 0},
                    MarkCase{"AtTheStartOfTheRangeOnePixel", {kMin, 0, 1, 1}, {}, 0},
                    MarkCase{"LeftEdgeAtTheStartOfTheRangeReachingIn", {kMin, 0, kMax, 5}, {}, 0},
                    // x + w is exactly 0, then 1.
                    MarkCase{"FromTheStartOfTheRangeToTheOrigin", {kMin + 1, kMin + 1, kMax, kMax}, {}, 0},
                    MarkCase{
                        "FromTheStartOfTheRangeOverTheOrigin", {kMin + 2, kMin + 2, kMax, kMax}, {{0, 0, 16, 16}}, 1}),
    [](const testing::TestParamInfo<MarkCase> &info) { return std::string(info.param.name); });

// The rows of a shape, each run joined to an equal run right above it, on a
// 100 x 50 area of 16 px cells (7 x 4).  Cells are given as "column, row".
struct ShapeCase {
    const char *name;
    std::vector<ZK_Rect> cells; // each {column, row, columns, rows}
    std::vector<ZK_Rect> rects;
};

void PrintTo(const ShapeCase &c, std::ostream *os)
{
    *os << c.name;
}

class DirtyGridShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(DirtyGridShape, RowRunsJoinAnEqualRunAbove)
{
    const ShapeCase &c = GetParam();
    Grid grid = MakeGrid(100, 50, 16);
    ASSERT_NE(grid, nullptr);
    for (const ZK_Rect &cells : c.cells) {
        const ZK_Rect r = {cells.x * 16, cells.y * 16, cells.w * 16, cells.h * 16};
        ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &r), 0);
    }
    EXPECT_EQ(RectsOf(grid.get()), c.rects);
}

INSTANTIATE_TEST_SUITE_P(
    DirtyGrid, DirtyGridShape,
    testing::Values(
        // A longer run below starts a rectangle of its own.
        ShapeCase{"AnLShapeIsTwoRectangles", {{0, 0, 1, 2}, {1, 1, 1, 1}}, {{0, 0, 16, 16}, {0, 16, 32, 16}}},
        ShapeCase{"AShorterRunBelowStartsARectangle", {{0, 0, 2, 1}, {0, 1, 1, 1}}, {{0, 0, 32, 16}, {0, 16, 16, 16}}},
        // Rows 0 and 2 are equal, row 1 is not: nothing joins across it.
        ShapeCase{"NoJoinAcrossADifferentRow",
                  {{0, 0, 2, 1}, {0, 1, 3, 1}, {0, 2, 2, 1}},
                  {{0, 0, 32, 16}, {0, 16, 48, 16}, {0, 32, 32, 16}}},
        // Nothing joins across an empty row either.
        ShapeCase{"NoJoinAcrossAnEmptyRow", {{2, 0, 2, 1}, {2, 2, 2, 2}}, {{32, 0, 32, 16}, {32, 32, 32, 18}}},
        // Two columns of runs, one of which changes: the other goes on.
        ShapeCase{"EachRunJoinsOnItsOwn",
                  {{0, 0, 1, 4}, {3, 0, 2, 1}, {3, 1, 3, 1}, {3, 2, 3, 2}},
                  {{0, 0, 16, 50}, {48, 0, 32, 16}, {48, 16, 48, 34}}},
        // A run that starts where one above starts, but is longer or
        // shorter, and one that ends where one above ends but starts later.
        ShapeCase{"SameStartOrSameEndIsNotEnough",
                  {{0, 0, 2, 1}, {4, 0, 3, 1}, {0, 1, 3, 1}, {5, 1, 2, 1}},
                  {{0, 0, 32, 16}, {64, 0, 36, 16}, {0, 16, 48, 16}, {80, 16, 20, 16}}},
        // Every other cell: as many rectangles as dirty cells, the most a
        // grid can be asked for.
        ShapeCase{"ACheckerboard",
                  {{0, 0, 1, 1}, {2, 0, 1, 1}, {1, 1, 1, 1}, {3, 1, 1, 1}},
                  {{0, 0, 16, 16}, {32, 0, 16, 16}, {16, 16, 16, 16}, {48, 16, 16, 16}}},
        // A hole in a block splits its row; the rows around it join.
        ShapeCase{"AHoleSplitsItsRow",
                  {{0, 0, 3, 1}, {0, 1, 1, 1}, {2, 1, 1, 1}, {0, 2, 3, 2}},
                  {{0, 0, 48, 16}, {0, 16, 16, 16}, {32, 16, 16, 16}, {0, 32, 48, 18}}}),
    [](const testing::TestParamInfo<ShapeCase> &info) { return std::string(info.param.name); });

// Runs across 64-column words: a 1100 px area of 8 px cells has 138 columns,
// three words a row.
TEST(DirtyGrid, RunsCrossWordsAndReachTheLastColumn)
{
    Grid grid = MakeGrid(1100, 20, 8);
    ASSERT_NE(grid, nullptr);
    const ZK_Rect across = {60 * 8, 0, 10 * 8, 1}; // columns 60 to 69
    const ZK_Rect to_end = {120 * 8, 8, 2000, 1};  // columns 120 to 137
    const ZK_Rect whole_row = {0, 16, 1100, 4};    // row 2, every column
    const ZK_Rect word = {64 * 8, 0, 64 * 8, 1};   // columns 64 to 127
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &across), 0);
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &to_end), 0);
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &whole_row), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 10 + 18 + 138);
    EXPECT_EQ(RectsOf(grid.get()), (std::vector<ZK_Rect>{{480, 0, 80, 8}, {960, 8, 140, 8}, {0, 16, 1100, 4}}));
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &word), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 4 + 64 + 18 + 138);
    EXPECT_EQ(RectsOf(grid.get()), (std::vector<ZK_Rect>{{480, 0, 544, 8}, {960, 8, 140, 8}, {0, 16, 1100, 4}}));
}

// ---- Test and TestCell ------------------------------------------------------

TEST(DirtyGrid, TestAnswersNoneSomeOrAllOfTheCellsUnderARectangle)
{
    Grid grid = MakeGrid(100, 50, 16);
    ASSERT_NE(grid, nullptr);
    // Cells 0 to 2 of rows 0 and 1, and the far corner cell.
    const ZK_Rect marks[] = {{0, 0, 48, 32}, {99, 49, 1, 1}};
    ASSERT_EQ(ZK_DirtyGrid_AddRects(grid.get(), marks, 2), 0);
    struct Case {
        const char *name;
        ZK_Rect rect;
        int answer;
    };
    const Case cases[] = {
        {"one dirty cell", {1, 1, 2, 2}, ZK_DIRTYGRID_ALL},
        {"the dirty block", {0, 0, 48, 32}, ZK_DIRTYGRID_ALL},
        {"the dirty block and one pixel more", {0, 0, 49, 32}, ZK_DIRTYGRID_SOME},
        {"a clean cell", {60, 20, 4, 4}, ZK_DIRTYGRID_NONE},
        {"clean cells only", {48, 0, 48, 48}, ZK_DIRTYGRID_NONE},
        {"clean, then dirty in a lower row", {48, 40, 60, 20}, ZK_DIRTYGRID_SOME},
        {"over the top-left edge, dirty inside", {-50, -50, 60, 60}, ZK_DIRTYGRID_ALL},
        {"the far corner, clipped", {96, 48, 100, 100}, ZK_DIRTYGRID_ALL},
        {"the far corner and its neighbour", {80, 45, 100, 100}, ZK_DIRTYGRID_SOME},
        {"the whole area", {0, 0, 100, 50}, ZK_DIRTYGRID_SOME},
        {"outside", {100, 0, 10, 10}, ZK_DIRTYGRID_NONE},
        {"empty, on a dirty cell", {5, 5, 0, 0}, ZK_DIRTYGRID_NONE},
        {"sizes overflowing 32 bits", {10, 10, kMax, kMax}, ZK_DIRTYGRID_SOME},
        {"from the start of the range", {kMin, kMin, kMax, kMax}, ZK_DIRTYGRID_NONE},
        {"at the end of the range", {kMax, kMax, 1, 1}, ZK_DIRTYGRID_NONE},
    };
    ZK_SetError("%s", kSentinel);
    for (const Case &c : cases) {
        EXPECT_EQ(ZK_DirtyGrid_Test(grid.get(), &c.rect), c.answer) << c.name;
    }
    EXPECT_STREQ(ZK_GetError(), kSentinel);

    // A word of every column of a row, on a grid three words wide.
    Grid wide = MakeGrid(1100, 16, 8);
    ASSERT_NE(wide, nullptr);
    const ZK_Rect all = {0, 0, 1100, 16};
    EXPECT_EQ(ZK_DirtyGrid_Test(wide.get(), &all), ZK_DIRTYGRID_NONE);
    ASSERT_EQ(ZK_DirtyGrid_AddAll(wide.get()), 0);
    EXPECT_EQ(ZK_DirtyGrid_Test(wide.get(), &all), ZK_DIRTYGRID_ALL);
}

TEST(DirtyGrid, TestCellAnswersForOneCell)
{
    Grid grid = MakeGrid(1100, 20, 8);
    ASSERT_NE(grid, nullptr);
    const ZK_Rect cells[] = {{0, 0, 1, 1}, {64 * 8, 8, 1, 1}, {1099, 19, 1, 1}};
    ASSERT_EQ(ZK_DirtyGrid_AddRects(grid.get(), cells, 3), 0);
    EXPECT_EQ(ZK_DirtyGrid_TestCell(grid.get(), 0, 0), 1);
    EXPECT_EQ(ZK_DirtyGrid_TestCell(grid.get(), 1, 0), 0);
    EXPECT_EQ(ZK_DirtyGrid_TestCell(grid.get(), 64, 1), 1);
    EXPECT_EQ(ZK_DirtyGrid_TestCell(grid.get(), 63, 1), 0);
    EXPECT_EQ(ZK_DirtyGrid_TestCell(grid.get(), 137, 2), 1);
    EXPECT_EQ(ZK_DirtyGrid_TestCell(grid.get(), 137, 1), 0);
}

// ---- Clear, AddAll and the life of the rectangles ---------------------------

TEST(DirtyGrid, ClearAndAddAllKeepTheShapeAndTheCount)
{
    Grid grid = MakeGrid(100, 50, 16);
    ASSERT_NE(grid, nullptr);
    ZK_SetError("%s", kSentinel);
    alloc_hook::Scope hook;
    ASSERT_EQ(ZK_DirtyGrid_AddAll(grid.get()), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 28);
    EXPECT_EQ(RectsOf(grid.get()), (std::vector<ZK_Rect>{{0, 0, 100, 50}}));
    // Again, and an add over it: nothing more is marked.
    const ZK_Rect r = {10, 10, 10, 10};
    ASSERT_EQ(ZK_DirtyGrid_AddAll(grid.get()), 0);
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &r), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 28);
    EXPECT_EQ(RectsOf(grid.get()), (std::vector<ZK_Rect>{{0, 0, 100, 50}}));

    ZK_DirtyGrid_Clear(grid.get());
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetSize(grid.get()), 0);
    EXPECT_EQ(ZK_DirtyGrid_Test(grid.get(), &r), ZK_DIRTYGRID_NONE);
    EXPECT_EQ(ZK_DirtyGrid_GetWidth(grid.get()), 100);
    EXPECT_EQ(ZK_DirtyGrid_GetCellSize(grid.get()), 16);
    // Clearing a clean grid, then AddAll over a partly dirty one.
    ZK_DirtyGrid_Clear(grid.get());
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &r), 0);
    ASSERT_EQ(ZK_DirtyGrid_AddAll(grid.get()), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), 28);
    EXPECT_EQ(RectsOf(grid.get()), (std::vector<ZK_Rect>{{0, 0, 100, 50}}));
    EXPECT_EQ(alloc_hook::Calls(), 0);
    EXPECT_STREQ(ZK_GetError(), kSentinel);

    // AddAll on a grid whose rows end on a word's end: 64 and 128 columns.
    for (const int width : {512, 1024}) {
        Grid full = MakeGrid(width, 16, 8);
        ASSERT_NE(full, nullptr);
        ASSERT_EQ(ZK_DirtyGrid_AddAll(full.get()), 0);
        EXPECT_EQ(ZK_DirtyGrid_GetCellCount(full.get()), 2 * width / 8);
        EXPECT_EQ(RectsOf(full.get()), (std::vector<ZK_Rect>{{0, 0, width, 16}}));
    }
}

// The rectangles stay where they are while no cell changes, adds of cells
// already dirty included, and are worked out afresh after one does.
TEST(DirtyGrid, RectanglesStayUntilACellChanges)
{
    Grid grid = MakeGrid(100, 50, 16);
    ASSERT_NE(grid, nullptr);
    const ZK_Rect a = {0, 0, 20, 10};
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &a), 0);
    const ZK_Rect *rects = ZK_DirtyGrid_GetRects(grid.get());
    ASSERT_EQ(ZK_DirtyGrid_GetSize(grid.get()), 1);
    const ZK_Rect inside = {1, 1, 30, 14};
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &inside), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetRects(grid.get()), rects);
    EXPECT_EQ(rects[0], (ZK_Rect{0, 0, 32, 16}));
    const ZK_Rect below = {0, 16, 32, 16};
    ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &below), 0);
    EXPECT_EQ(ZK_DirtyGrid_GetSize(grid.get()), 1);
    EXPECT_EQ(rects[0], (ZK_Rect{0, 0, 32, 32}));
}

// ---- Against the model ------------------------------------------------------

constexpr int32_t kEdges[] = {kMin, kMin + 1, kMax - 1, kMax, 0, 1, -1, 7, 8, 9, 15, 16, 17, 63, 64, 65};

// Sprites of a few cells around the area, single pixels (the fragments that
// make the most rectangles), long bars, and fields at the 32-bit edges.
ZK_Rect RandomRect(Random &random, const model::Grid &m)
{
    const uint32_t kind = random.Next() % 10;
    if (kind < 5) {
        return ZK_Rect{random.Between(-40, m.width + 8), random.Between(-40, m.height + 8),
                       random.Between(1, 3 * m.cell), random.Between(1, 3 * m.cell)};
    }
    if (kind < 8) {
        return ZK_Rect{random.Between(-1, m.width), random.Between(-1, m.height), random.Between(0, 2),
                       random.Between(0, 2)};
    }
    if (kind < 9) {
        const bool across = random.Next() % 2 == 0;
        return ZK_Rect{random.Between(-100, m.width), random.Between(-100, m.height),
                       across ? random.Between(1, 2 * m.width) : random.Between(1, 4),
                       across ? random.Between(1, 4) : random.Between(1, 2 * m.height)};
    }
    return ZK_Rect{random.Pick(kEdges), random.Pick(kEdges), random.Pick(kEdges), random.Pick(kEdges)};
}

struct TraceCase {
    int width;
    int height;
    int cell_size;
    uint64_t seed;
};

void PrintTo(const TraceCase &c, std::ostream *os)
{
    *os << c.width << "x" << c.height << "/" << c.cell_size;
}

class DirtyGridAgainstModel : public testing::TestWithParam<TraceCase> {};

// Adds, bulk adds, AddAll and clears, at random; after every step the
// count, the rectangles (against the model's and as a sound cover), Test of
// random rectangles and TestCell of random cells; every cell now and then.
TEST_P(DirtyGridAgainstModel, EverythingMatchesAfterEveryStep)
{
    const TraceCase &c = GetParam();
    Grid grid = MakeGrid(c.width, c.height, c.cell_size);
    ASSERT_NE(grid, nullptr);
    model::Grid m(c.width, c.height, c.cell_size);
    Random random{c.seed};
    alloc_hook::Scope hook;
    for (int step = 0; step < 1500; ++step) {
        const uint32_t op = random.Next() % 200;
        if (op < 3) {
            ZK_DirtyGrid_Clear(grid.get());
            std::fill(m.cells.begin(), m.cells.end(), 0);
        } else if (op < 4) {
            ASSERT_EQ(ZK_DirtyGrid_AddAll(grid.get()), 0);
            std::fill(m.cells.begin(), m.cells.end(), 1);
        } else if (op < 30) {
            ZK_Rect batch[6];
            const int n = random.Between(0, 6);
            for (int k = 0; k < n; ++k) {
                batch[k] = RandomRect(random, m);
                m.Add(batch[k]);
            }
            ASSERT_EQ(ZK_DirtyGrid_AddRects(grid.get(), batch, n), 0);
        } else {
            const ZK_Rect r = RandomRect(random, m);
            ASSERT_EQ(ZK_DirtyGrid_AddRect(grid.get(), &r), 0);
            m.Add(r);
        }
        ASSERT_EQ(ZK_DirtyGrid_GetCellCount(grid.get()), m.Count()) << "step " << step;
        const std::vector<ZK_Rect> rects = RectsOf(grid.get());
        ASSERT_EQ(rects, m.Rects()) << "step " << step;
        ExpectSoundCover(rects, m, step);
        if (HasFatalFailure()) {
            return;
        }
        for (int k = 0; k < 4; ++k) {
            const ZK_Rect probe = RandomRect(random, m);
            ASSERT_EQ(ZK_DirtyGrid_Test(grid.get(), &probe), m.Test(probe))
                << "step " << step << ", " << testing::PrintToString(probe);
        }
        for (int k = 0; k < 8; ++k) {
            const int column = random.Between(0, m.columns - 1);
            const int row = random.Between(0, m.rows - 1);
            ASSERT_EQ(ZK_DirtyGrid_TestCell(grid.get(), column, row), m.At(column, row))
                << "step " << step << ", cell " << column << ", " << row;
        }
        if (step % 100 == 0) {
            for (int row = 0; row < m.rows; ++row) {
                for (int column = 0; column < m.columns; ++column) {
                    ASSERT_EQ(ZK_DirtyGrid_TestCell(grid.get(), column, row), m.At(column, row))
                        << "step " << step << ", cell " << column << ", " << row;
                }
            }
        }
    }
    EXPECT_EQ(alloc_hook::Calls(), 0);
}

// Areas whose last column and row are whole or clipped, rows of one, two and
// three words and of exactly one and two, single rows and columns, and every
// cell size.
INSTANTIATE_TEST_SUITE_P(DirtyGrid, DirtyGridAgainstModel,
                         testing::Values(TraceCase{100, 50, 16, 1}, TraceCase{800, 600, 16, 2},
                                         TraceCase{1100, 70, 8, 3}, TraceCase{512, 64, 8, 4}, TraceCase{1024, 40, 8, 5},
                                         TraceCase{1, 1, 8, 6}, TraceCase{8, 300, 8, 7}, TraceCase{700, 9, 8, 8},
                                         TraceCase{1920, 1080, 32, 9}, TraceCase{1000, 777, 64, 10},
                                         TraceCase{3000, 2000, 128, 11}, TraceCase{32768, 300, 256, 12},
                                         TraceCase{255, 257, 256, 13}, TraceCase{640, 480, 16, 14}),
                         [](const testing::TestParamInfo<TraceCase> &info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    "Cell" + std::to_string(info.param.cell_size);
                         });

} // namespace
