#include "zk_dirty_grid.h"

#include "zk_private.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The bounds the checks below spell out, so that their messages read as
// numbers.
static_assert(ZK_DIRTYGRID_MAX_SIZE == 32768 && ZK_DIRTYGRID_MIN_CELL == 8 && ZK_DIRTYGRID_MAX_CELL == 256,
              "the checks of ZK_DirtyGrid_Create spell the bounds out");

/*
 * The record and, in the same block behind it, the bits (rows x words, one
 * 64-bit word per 64 columns, bit c % 64 of word c / 64 for column c), the
 * rectangles' room and the two rows of rectangle indices.
 *
 * Invariants: the bits past the last column of each row are 0; dirty is the
 * number of bits set; every set bit lies in a row of [lo, hi) (lo = rows,
 * hi = 0 when none may); when built is set, rects[0] to rects[size - 1]
 * are the cover of the bits as zk_dirty_grid.h describes it.
 */
struct ZK_DirtyGrid {
    int32_t width;
    int32_t height;
    int32_t cell_size;
    int32_t shift; // cell_size == 1 << shift
    int32_t columns;
    int32_t rows;
    int32_t words; // per row
    int32_t dirty;
    int32_t lo;
    int32_t hi;
    int32_t size;
    int32_t built;
    uint64_t *bits;
    ZK_Rect *rects;
    // For each column, the rectangle of the run that starts there in the row
    // above, and the same for the row being read (Build's RowRuns).
    int32_t *above;
    int32_t *below;
};

namespace {

constexpr uint64_t kAll = ~uint64_t{0};

// The bits set in v.  GCC's builtin is one instruction where the target
// has one (POPCNT on x86, CNT on ARM); on x86-64 without POPCNT it is a
// call into libgcc's table walk, which cost a sixth of a frame's marking,
// so the plain form is used there instead.
inline int PopCount(uint64_t v)
{
#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZK_NO_COMPILER_EXTENSIONS) && \
    (defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__)))
    return __builtin_popcountll(v);
#else
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
#endif
}

// The number of trailing zero bits of v, for v != 0.
inline int32_t TrailingZeros(uint64_t v)
{
#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZK_NO_COMPILER_EXTENSIONS)
    return __builtin_ctzll(v);
#else
    int32_t n = 0;
    for (; (v & 1) == 0; v >>= 1) {
        ++n;
    }
    return n;
#endif
}

// The parts of the block: the record, then bits, rectangles and the two
// rows of rectangle indices, each at an offset its type's alignment
// divides.
struct Layout {
    int32_t columns;
    int32_t rows;
    int32_t words;
    size_t bits;   // offset of the bits
    size_t rects;  // offset of the rectangles
    size_t owners; // offset of the rectangle indices
    size_t total;
};

inline size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

// Tests the size in parameter order and works out the block.  At the
// largest size the block is about 130 MB, which size_t holds in 32 bits
// too.
bool Plan(int width, int height, int cell_size, Layout *out)
{
    ZK_CHECK(width > 0 && width <= 32768, false);
    ZK_CHECK(height > 0 && height <= 32768, false);
    ZK_CHECK(cell_size >= 8 && cell_size <= 256 && (cell_size & (cell_size - 1)) == 0, false);
    Layout l;
    l.columns = (width + cell_size - 1) / cell_size;
    l.rows = (height + cell_size - 1) / cell_size;
    l.words = (l.columns + 63) / 64;
    const auto rows = static_cast<size_t>(l.rows);
    // The most runs a row can hold, every other cell dirty.
    const auto runs = static_cast<size_t>(l.columns + 1) / 2;
    l.bits = RoundUp(sizeof(ZK_DirtyGrid), alignof(uint64_t));
    l.rects = l.bits + rows * static_cast<size_t>(l.words) * sizeof(uint64_t);
    l.owners = l.rects + rows * runs * sizeof(ZK_Rect);
    l.total = l.owners + 2 * static_cast<size_t>(l.columns) * sizeof(int32_t);
    *out = l;
    return true;
}

// The cells a rectangle touches, clipped to the area: columns c0 to c1 and
// rows r0 to r1, inclusive.  False when it touches none.  The far edges
// are worked out in 64 bits, so no sum of 32-bit fields overflows.
struct Cells {
    int32_t c0;
    int32_t c1;
    int32_t r0;
    int32_t r1;
};

bool CellsOf(const ZK_DirtyGrid *self, const ZK_Rect &r, Cells *cells)
{
    const int64_t left = std::max<int64_t>(r.x, 0);
    const int64_t right = std::min<int64_t>(int64_t{r.x} + r.w, self->width);
    const int64_t top = std::max<int64_t>(r.y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{r.y} + r.h, self->height);
    if (right <= left || bottom <= top) {
        return false;
    }
    // Inside the area now: every value fits 32 bits.
    cells->c0 = static_cast<int32_t>(left >> self->shift);
    cells->c1 = static_cast<int32_t>((right - 1) >> self->shift);
    cells->r0 = static_cast<int32_t>(top >> self->shift);
    cells->r1 = static_cast<int32_t>((bottom - 1) >> self->shift);
    return true;
}

// The bits of columns c0 to c1 within word k of a row.
inline uint64_t MaskOf(const Cells &cells, int32_t k)
{
    uint64_t mask = kAll;
    if (k == cells.c0 >> 6) {
        mask &= kAll << (cells.c0 & 63);
    }
    if (k == cells.c1 >> 6) {
        mask &= kAll >> (63 - (cells.c1 & 63));
    }
    return mask;
}

// A change of the bits: the rectangles are to be worked out again, and the
// rows r0 to r1 may now hold dirty cells.
inline void Changed(ZK_DirtyGrid *self, int32_t added, int32_t r0, int32_t r1)
{
    self->dirty += added;
    self->built = 0;
    self->lo = std::min(self->lo, r0);
    self->hi = std::max(self->hi, r1 + 1);
}

// Sets the bits of mask in *word; returns how many of them were clear.
inline int32_t SetBits(uint64_t *word, uint64_t mask)
{
    const uint64_t fresh = mask & ~*word;
    *word |= fresh;
    return PopCount(fresh);
}

void Mark(ZK_DirtyGrid *self, const ZK_Rect &r)
{
    Cells cells;
    if (!CellsOf(self, r, &cells)) {
        return;
    }
    const int32_t first = cells.c0 >> 6;
    const int32_t last = cells.c1 >> 6;
    const uint64_t head = kAll << (cells.c0 & 63);
    const uint64_t tail = kAll >> (63 - (cells.c1 & 63));
    int32_t added = 0;
    uint64_t *row = self->bits + static_cast<ptrdiff_t>(cells.r0) * self->words;
    // Most rectangles a frame adds lie within one word of a row: a sprite
    // spans a few cells.
    if (first == last) {
        for (int32_t y = cells.r0; y <= cells.r1; ++y, row += self->words) {
            added += SetBits(row + first, head & tail);
        }
    } else {
        for (int32_t y = cells.r0; y <= cells.r1; ++y, row += self->words) {
            added += SetBits(row + first, head);
            for (int32_t k = first + 1; k < last; ++k) {
                added += SetBits(row + k, kAll);
            }
            added += SetBits(row + last, tail);
        }
    }
    if (added != 0) {
        Changed(self, added, cells.r0, cells.r1);
    }
}

// The rectangles of one row, worked out run by run.  A run whose first and
// last columns are those of a run of the row above is that run's
// rectangle's next row; any other starts a rectangle.  The runs match when
// the two rows agree from the column before the run to the column after
// it: diff, the two rows xor-ed, is 0 there.  owner_above[c] is the
// rectangle of the run of the row above that starts at column c, written
// when that row was read; owner_here the same for this row.
struct RowRuns {
    ZK_Rect *rects;
    int32_t *owner_above;
    int32_t *owner_here;
    uint64_t diff[ZK_DIRTYGRID_MAX_SIZE / ZK_DIRTYGRID_MIN_CELL / 64];
    int32_t last_bit; // words * 64 - 1
    int32_t size;
    int32_t shift;
    int32_t width;
    int32_t top;
    int32_t bottom;

    // Whether diff is 0 from bit lo to bit hi, both included.
    inline bool Agree(int32_t lo, int32_t hi) const
    {
        const int32_t first = lo >> 6;
        const int32_t last = hi >> 6;
        const uint64_t head = kAll << (lo & 63);
        const uint64_t tail = kAll >> (63 - (hi & 63));
        if (first == last) {
            return (diff[first] & head & tail) == 0;
        }
        uint64_t any = (diff[first] & head) | (diff[last] & tail);
        for (int32_t k = first + 1; k < last; ++k) {
            any |= diff[k];
        }
        return any == 0;
    }

    // The run of columns a up to, not including, b.
    inline void Run(int32_t a, int32_t b)
    {
        if (Agree(std::max(a - 1, 0), std::min(b, last_bit))) {
            const int32_t r = owner_above[a];
            rects[r].h = bottom - rects[r].y;
            owner_here[a] = r;
            return;
        }
        const int32_t x = a << shift;
        rects[size] = ZK_Rect{x, top, std::min(b << shift, width) - x, bottom - top};
        owner_here[a] = size++;
    }
};

// Hands each run of set bits of a row, words of 64 columns, to runs.Run.
// Within a word the lowest run is found by adding its lowest bit: the
// carry runs through the run and stops at the first clear bit above it
// (the sum is 0 when the run reaches the word's top bit), and the word
// and the sum together keep what lies above the run.  A run that reaches a
// word's top bit goes on into the next word while that word's bit 0 is
// set.  Bits past the last column are 0, so every run ends by then but
// one that fills the last word, which ends at the row's end.
void RunsOf(const uint64_t *row, int32_t words, RowRuns &runs)
{
    int32_t open = -1; // first column of a run still going at the word's start
    for (int32_t k = 0; k < words; ++k) {
        uint64_t w = row[k];
        const int32_t base = k << 6;
        if (open >= 0) {
            if (w == kAll) {
                continue; // the whole word is the run's
            }
            // The carry runs through the run's bits at the word's start.
            const uint64_t past = w + 1;
            runs.Run(open, base + TrailingZeros(past));
            open = -1;
            w &= past;
        }
        while (w != 0) {
            const uint64_t past = w + (w & (~w + 1));
            const int32_t start = base + TrailingZeros(w);
            if (past == 0) {
                open = start;
                break;
            }
            runs.Run(start, base + TrailingZeros(past));
            w &= past;
        }
    }
    if (open >= 0) {
        runs.Run(open, words << 6);
    }
}

// Works out the rectangles from the bits, row by row over the rows that
// may hold dirty cells.  The row before the first has no dirty cell.
void Build(ZK_DirtyGrid *self)
{
    const int32_t words = self->words;
    RowRuns runs;
    runs.rects = self->rects;
    runs.owner_above = self->above;
    runs.owner_here = self->below;
    runs.last_bit = words * 64 - 1;
    runs.size = 0;
    runs.shift = self->shift;
    runs.width = self->width;
    const uint64_t *previous = nullptr;
    for (int32_t y = self->lo; y < self->hi; ++y) {
        const uint64_t *row = self->bits + static_cast<ptrdiff_t>(y) * words;
        runs.top = y << self->shift;
        runs.bottom = std::min(runs.top + self->cell_size, self->height);
        for (int32_t k = 0; k < words; ++k) {
            runs.diff[k] = previous != nullptr ? row[k] ^ previous[k] : row[k];
        }
        previous = row;
        RunsOf(row, words, runs);
        std::swap(runs.owner_above, runs.owner_here);
    }
    self->size = runs.size;
    self->built = 1;
}

// GetSize and GetRects take a const grid, as reading it changes none of
// its cells; the rectangles kept in it are brought up to date first.  The
// record is a malloc block, never an object defined const, so writing
// through the pointer after the cast is defined.
const ZK_DirtyGrid *Built(const ZK_DirtyGrid *self)
{
    if (self->built == 0) {
        Build(const_cast<ZK_DirtyGrid *>(self));
    }
    return self;
}

} // namespace

size_t ZK_DirtyGrid_GetMemorySize(int width, int height, int cell_size)
{
    Layout l;
    if (!Plan(width, height, cell_size, &l)) {
        return 0;
    }
    return l.total;
}

ZK_DirtyGrid *ZK_DirtyGrid_Create(int width, int height, int cell_size)
{
    Layout l;
    if (!Plan(width, height, cell_size, &l)) {
        return nullptr;
    }
    auto *block = static_cast<unsigned char *>(std::malloc(l.total));
    if (block == nullptr) {
        ZK_SetError(ZK_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    auto *self = reinterpret_cast<ZK_DirtyGrid *>(block);
    self->width = width;
    self->height = height;
    self->cell_size = cell_size;
    self->shift = TrailingZeros(static_cast<uint64_t>(cell_size));
    self->columns = l.columns;
    self->rows = l.rows;
    self->words = l.words;
    self->dirty = 0;
    self->lo = l.rows;
    self->hi = 0;
    self->size = 0;
    self->built = 1;
    self->bits = reinterpret_cast<uint64_t *>(block + l.bits);
    self->rects = reinterpret_cast<ZK_Rect *>(block + l.rects);
    self->above = reinterpret_cast<int32_t *>(block + l.owners);
    self->below = self->above + l.columns;
    // Only the bits: the rectangles' room is written as rectangles are
    // made, so pages of it that no frame reaches are never touched.
    std::memset(self->bits, 0, l.rects - l.bits);
    return self;
}

void ZK_DirtyGrid_Destroy(ZK_DirtyGrid *self)
{
    std::free(self);
}

void ZK_DirtyGrid_Clear(ZK_DirtyGrid *self)
{
    ZK_CHECK_VOID(self != NULL);
    if (self->lo < self->hi) {
        std::memset(self->bits + static_cast<ptrdiff_t>(self->lo) * self->words, 0,
                    static_cast<size_t>(self->hi - self->lo) * static_cast<size_t>(self->words) * sizeof(uint64_t));
    }
    self->dirty = 0;
    self->lo = self->rows;
    self->hi = 0;
    self->size = 0;
    self->built = 1;
}

int ZK_DirtyGrid_AddRect(ZK_DirtyGrid *self, const ZK_Rect *rect)
{
    ZK_CHECK(self != NULL, -1);
    if (rect == nullptr) {
        ZK_SetError(ZK_MSG_DIRTYGRID_ADD_NULL);
        return -1;
    }
    Mark(self, *rect);
    return 0;
}

int ZK_DirtyGrid_AddRects(ZK_DirtyGrid *self, const ZK_Rect *rects, int count)
{
    ZK_CHECK(self != NULL, -1);
    ZK_CHECK(rects != NULL || count == 0, -1);
    ZK_CHECK(count >= 0, -1);
    for (int k = 0; k < count; ++k) {
        Mark(self, rects[k]);
    }
    return 0;
}

int ZK_DirtyGrid_AddAll(ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, -1);
    const int32_t total = self->columns * self->rows;
    if (self->dirty == total) {
        return 0;
    }
    const int32_t spare = self->words * 64 - self->columns;
    const uint64_t last = kAll >> spare;
    uint64_t *row = self->bits;
    for (int32_t y = 0; y < self->rows; ++y, row += self->words) {
        std::fill(row, row + self->words - 1, kAll);
        row[self->words - 1] = last;
    }
    Changed(self, total - self->dirty, 0, self->rows - 1);
    return 0;
}

int ZK_DirtyGrid_GetCellCount(const ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, -1);
    return self->dirty;
}

int ZK_DirtyGrid_Test(const ZK_DirtyGrid *self, const ZK_Rect *rect)
{
    ZK_CHECK(self != NULL, -1);
    if (rect == nullptr) {
        ZK_SetError(ZK_MSG_DIRTYGRID_TEST_NULL);
        return -1;
    }
    Cells cells;
    if (!CellsOf(self, *rect, &cells)) {
        return ZK_DIRTYGRID_NONE;
    }
    bool seen_dirty = false;
    bool seen_clean = false;
    const uint64_t *row = self->bits + static_cast<ptrdiff_t>(cells.r0) * self->words;
    for (int32_t y = cells.r0; y <= cells.r1; ++y, row += self->words) {
        for (int32_t k = cells.c0 >> 6; k <= cells.c1 >> 6; ++k) {
            const uint64_t mask = MaskOf(cells, k);
            const uint64_t set = row[k] & mask;
            seen_dirty = seen_dirty || set != 0;
            seen_clean = seen_clean || set != mask;
        }
        if (seen_dirty && seen_clean) {
            return ZK_DIRTYGRID_SOME;
        }
    }
    return seen_dirty ? ZK_DIRTYGRID_ALL : ZK_DIRTYGRID_NONE;
}

int ZK_DirtyGrid_TestCell(const ZK_DirtyGrid *self, int column, int row)
{
    ZK_CHECK(self != NULL, -1);
    const int32_t columns = self->columns;
    const int32_t rows = self->rows;
    ZK_CHECK(column >= 0 && column < columns, -1);
    ZK_CHECK(row >= 0 && row < rows, -1);
    const uint64_t word = self->bits[static_cast<ptrdiff_t>(row) * self->words + (column >> 6)];
    return static_cast<int>((word >> (column & 63)) & 1);
}

int ZK_DirtyGrid_GetSize(const ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, -1);
    return Built(self)->size;
}

const ZK_Rect *ZK_DirtyGrid_GetRects(const ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, nullptr);
    return Built(self)->rects;
}

int ZK_DirtyGrid_GetWidth(const ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, -1);
    return self->width;
}

int ZK_DirtyGrid_GetHeight(const ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, -1);
    return self->height;
}

int ZK_DirtyGrid_GetCellSize(const ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, -1);
    return self->cell_size;
}

int ZK_DirtyGrid_GetColumns(const ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, -1);
    return self->columns;
}

int ZK_DirtyGrid_GetRows(const ZK_DirtyGrid *self)
{
    ZK_CHECK(self != NULL, -1);
    return self->rows;
}
