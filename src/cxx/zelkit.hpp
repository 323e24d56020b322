/*
 * zelkit.hpp - the C++17 face of zelkit: owners, iterators and
 * std::string_view over the C API, header-only, in namespace zk.
 *
 * Nothing here throws, as nothing in the library does.  An operation that
 * fails returns false (or -1, or an empty owner) and leaves the library's
 * message, which zk::last_error() gives.  Every call goes straight to the
 * C routine it names, so results, messages and ownership are the C API's,
 * given beside each one in its own header.
 *
 * Owners.  zk::Array<T>, zk::String, zk::DirtyRect and zk::DirtyGrid each
 * own one C record and give it back in their destructor.  They move and do not copy;
 * a moved-from owner, one whose making failed (test it with `if (owner)`)
 * and one after release() are empty: get() is null and every operation on
 * it does what the C routine does with a null record: it fails with that
 * routine's message, or gives 0 or nothing where the routine accepts null.
 * Only zk::Array's unchecked operator[] must not be used on it.  get()
 * lends the C record, release() hands it over: the caller destroys it then.
 * The owners belong to one thread at a time, as the records do.
 *
 * Cost.  The methods are inline and hold no state of their own, so a loop
 * over zk::Array<T>, a zk::DirtyRect or a zk::DirtyGrid compiles to the loop over the C
 * record (bench/bench_cxx.cpp puts them side by side).
 */
#ifndef ZELKIT_HPP
#define ZELKIT_HPP

#include "zk_array.h"
#include "zk_core.h"
#include "zk_dirty_grid.h"
#include "zk_dirty_rect.h"
#include "zk_rect.h"
#include "zk_string.h"

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace zk {

/* The library's most recent message (see zk_core.h): empty until the first
 * failure, overwritten by the next.  Copy it to keep it. */
inline std::string_view last_error() noexcept
{
    return ZK_GetError();
}

namespace detail {

// One owned C record, given back with Destroy; moves, never copies.
template <class Record, void (*Destroy)(Record *)>
class Owner {
public:
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;
    Owner(Owner &&other) noexcept : record_(other.release()) {}
    Owner &operator=(Owner &&other) noexcept
    {
        if (this != &other) {
            Destroy(record_);
            record_ = other.release();
        }
        return *this;
    }
    ~Owner() { Destroy(record_); }

    /* The C record, still owned here; null when empty. */
    Record *get() const noexcept { return record_; }
    /* Hands the C record over (the caller destroys it); the owner is empty
     * afterwards. */
    Record *release() noexcept
    {
        Record *record = record_;
        record_ = nullptr;
        return record;
    }
    explicit operator bool() const noexcept { return record_ != nullptr; }

protected:
    explicit Owner(Record *record) noexcept : record_(record) {}

    Record *record_;
};

// ZK_Array_Sort takes a plain comparison and no context, so the predicate
// of the sort in progress on this thread is reached through this pointer;
// each sort keeps the one before and puts it back, so a predicate may sort
// other arrays.  The comparison is noexcept: a predicate that throws ends
// the program instead of unwinding through the C sort.
inline void *&SortPredicate() noexcept
{
    static thread_local void *predicate = nullptr;
    return predicate;
}

// ZK_Array_Sort only asks whether the result is negative (zk_array.h), so
// one call of the predicate decides each comparison.
template <class T, class Less>
int CompareWith(const void *a, const void *b) noexcept
{
    // Not const: a predicate may keep state, as std::stable_sort allows.
    Less &less = *static_cast<Less *>(SortPredicate());
    return less(*static_cast<const T *>(a), *static_cast<const T *>(b)) ? -1 : 0;
}

} // namespace detail

/*
 * An owned ZK_Array holding T* (never copied or looked into by the array).
 * Slots are int indices, as in the C API.  The iterators yield each T* by
 * value and stay valid until the array next changes.
 */
template <class T>
class Array : public detail::Owner<ZK_Array, ZK_Array_Destroy> {
public:
    /* An input iterator over the slots, yielding T*. */
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T *;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = T *;

        explicit iterator(void *const *slot) noexcept : slot_(slot) {}
        T *operator*() const noexcept { return static_cast<T *>(*slot_); }
        iterator &operator++() noexcept
        {
            ++slot_;
            return *this;
        }
        iterator operator++(int) noexcept
        {
            iterator before = *this;
            ++slot_;
            return before;
        }
        friend bool operator==(iterator a, iterator b) noexcept { return a.slot_ == b.slot_; }
        friend bool operator!=(iterator a, iterator b) noexcept { return a.slot_ != b.slot_; }

    private:
        void *const *slot_;
    };

    /* Makes an empty array with the C callbacks given (either may be null);
     * empty owner when the record cannot be had. */
    explicit Array(ZK_ArrayInitFunc init_func = nullptr, ZK_ArrayFreeFunc free_func = nullptr) noexcept
        : Owner(ZK_Array_Create(init_func, free_func))
    {
    }
    /* Takes ownership of a C array (or null, for an empty owner). */
    static Array adopt(ZK_Array *array) noexcept { return Array(array, Adopt{}); }

    /* ZK_Array_Append: true when stored. */
    bool push_back(T *object) noexcept { return ZK_Array_Append(record_, object) == 0; }
    /* ZK_Array_Insert at index (0 to size()): true when stored. */
    bool insert(int index, T *object) noexcept { return ZK_Array_Insert(record_, index, object) == 0; }
    /* ZK_Array_Erase of [begin, end), clamped as the C routine clamps. */
    bool erase(int begin, int end) noexcept { return ZK_Array_Erase(record_, begin, end) == 0; }
    /* ZK_Array_Erase of the one slot index (clamped the same way: an index
     * outside the slots erases nothing and succeeds). */
    bool erase(int index) noexcept { return erase(index, index < INT_MAX ? index + 1 : index); }
    /* ZK_Array_Erase of every slot. */
    bool clear() noexcept { return erase(0, size()); }
    /* ZK_Array_Find: the first slot holding object, or -1. */
    int find(const T *object) const noexcept { return ZK_Array_Find(record_, object); }
    /* ZK_Array_GetSize: 0 for an empty owner. */
    int size() const noexcept { return ZK_Array_GetSize(record_); }
    bool empty() const noexcept { return size() == 0; }

    /* The object in slot index, unchecked: index must lie in 0 to size() - 1
     * of a non-empty owner.  at() checks. */
    T *operator[](int index) const noexcept { return static_cast<T *>(record_->items[index]); }
    /* ZK_Array_Get: null, with its message, outside 0 to size() - 1. */
    T *at(int index) const noexcept { return static_cast<T *>(ZK_Array_Get(record_, index)); }

    iterator begin() const noexcept { return iterator(record_ != nullptr ? record_->items : nullptr); }
    iterator end() const noexcept
    {
        return iterator(record_ != nullptr ? record_->items + record_->count : nullptr);
    }

    /*
     * ZK_Array_Sort with a predicate as std::stable_sort takes it,
     * less(const T &a, const T &b) true when a goes before b, taken by
     * value as std::stable_sort takes it: stable, no allocation.  Every slot must hold an object (a null T* cannot be
     * passed as a reference).  The predicate must not throw (the program
     * ends if it does) and must not change this array (the C sort's rule).
     * False, with the C routine's message, for an empty owner or a sort
     * refused inside one of the array's callbacks.
     */
    template <class Less>
    bool sort(Less less) noexcept
    {
        void *&current = detail::SortPredicate();
        void *const outer = current;
        current = &less;
        const int status = ZK_Array_Sort(record_, detail::CompareWith<T, Less>);
        current = outer;
        return status == 0;
    }

private:
    struct Adopt {};
    Array(ZK_Array *array, Adopt) noexcept : Owner(array) {}
};

/*
 * An owned ZK_String.  Its bytes are counted, not terminated (0 bytes are
 * bytes like any other); view() reads them without writing, c_str() writes
 * the terminator into the spare byte.
 */
class String : public detail::Owner<ZK_String, ZK_String_Destroy> {
public:
    /* A string holding a copy of text; empty owner (with the message) when
     * the memory cannot be had. */
    explicit String(std::string_view text = {}) noexcept : Owner(ZK_String_Create(nullptr))
    {
        if (record_ != nullptr && !append(text)) {
            ZK_String_Destroy(release());
        }
    }
    /* Takes ownership of a C string (or null, for an empty owner). */
    static String adopt(ZK_String *string) noexcept { return String(string, Adopt{}); }

    /* The bytes, valid until the string next changes; empty for an empty
     * owner. */
    std::string_view view() const noexcept
    {
        if (record_ == nullptr || record_->data == nullptr) {
            return {};
        }
        return {record_->data, static_cast<std::size_t>(record_->length)};
    }
    /* The text terminated (ZK_String_CStr), "" where that gives null. */
    const char *c_str() noexcept
    {
        const char *text = ZK_String_CStr(record_);
        return text != nullptr ? text : "";
    }
    int size() const noexcept { return ZK_String_GetLength(record_); }
    bool empty() const noexcept { return size() == 0; }

    /* ZK_String_Append: true when appended; the string is as it was
     * otherwise.  text may view this string's own bytes. */
    bool append(std::string_view text) noexcept
    {
        return ZK_String_Append(record_, text.data(), text.size()) == 0;
    }
    /* ZK_String_AppendFormat: printf-style, whole, true when appended. */
    ZK_PRINTF_FORMAT(2, 3) bool append_format(const char *format, ...) noexcept
    {
        va_list args;
        va_start(args, format);
        const int status = ZK_String_AppendFormatV(record_, format, args);
        va_end(args);
        return status == 0;
    }

    friend bool operator==(const String &a, const String &b) noexcept { return a.view() == b.view(); }
    friend bool operator!=(const String &a, const String &b) noexcept { return !(a == b); }
    friend bool operator==(const String &a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator!=(const String &a, std::string_view b) noexcept { return !(a == b); }

private:
    struct Adopt {};
    String(ZK_String *string, Adopt) noexcept : Owner(string) {}
};

/*
 * An owned ZK_DirtyRect; range-for yields each held rectangle, slot 0
 * first, as const ZK_Rect &, valid until the list next changes.
 */
class DirtyRect : public detail::Owner<ZK_DirtyRect, ZK_DirtyRect_Destroy> {
public:
    using iterator = const ZK_Rect *;

    /* A list of at most max_count (1 to 32) rectangles; empty owner, with
     * the message, for another maximum or when the record cannot be had. */
    explicit DirtyRect(int max_count) noexcept : Owner(ZK_DirtyRect_Create(max_count)) {}
    /* Takes ownership of a C list (or null, for an empty owner). */
    static DirtyRect adopt(ZK_DirtyRect *list) noexcept { return DirtyRect(list, Adopt{}); }

    /* ZK_DirtyRect_AddRect: true when folded in. */
    bool add(const ZK_Rect &rect) noexcept { return ZK_DirtyRect_AddRect(record_, &rect) == 0; }
    void clear() noexcept { ZK_DirtyRect_Clear(record_); }
    int size() const noexcept { return ZK_DirtyRect_GetSize(record_); }
    bool empty() const noexcept { return size() == 0; }

    iterator begin() const noexcept { return record_ != nullptr ? record_->rects : nullptr; }
    iterator end() const noexcept { return record_ != nullptr ? record_->rects + record_->count : nullptr; }

private:
    struct Adopt {};
    DirtyRect(ZK_DirtyRect *list, Adopt) noexcept : Owner(list) {}
};

/*
 * An owned ZK_DirtyGrid; range-for yields each rectangle that covers the
 * dirty cells, in the grid's row order, as const ZK_Rect &, valid until a
 * cell changes.  Reading the rectangles (size(), begin(), rects()) works
 * them out first when the grid has changed, as the C routines do.
 */
class DirtyGrid : public detail::Owner<ZK_DirtyGrid, ZK_DirtyGrid_Destroy> {
public:
    using iterator = const ZK_Rect *;

    /* A grid over width x height pixels (1 to 32768 each) in cells of
     * cell_size (8 to 256, a power of two); empty owner, with the message,
     * for another size or when the block cannot be had. */
    DirtyGrid(int width, int height, int cell_size) noexcept : Owner(ZK_DirtyGrid_Create(width, height, cell_size))
    {
    }
    /* Takes ownership of a C grid (or null, for an empty owner). */
    static DirtyGrid adopt(ZK_DirtyGrid *grid) noexcept { return DirtyGrid(grid, Adopt{}); }
    /* ZK_DirtyGrid_GetMemorySize: the bytes such a grid takes; 0, with the
     * message, for a size it refuses. */
    static std::size_t memory_size(int width, int height, int cell_size) noexcept
    {
        return ZK_DirtyGrid_GetMemorySize(width, height, cell_size);
    }

    /* ZK_DirtyGrid_AddRect: true when marked (or nothing to mark). */
    bool add(const ZK_Rect &rect) noexcept { return ZK_DirtyGrid_AddRect(record_, &rect) == 0; }
    /* ZK_DirtyGrid_AddRects of rects[0] to rects[count - 1]. */
    bool add(const ZK_Rect *rects, int count) noexcept { return ZK_DirtyGrid_AddRects(record_, rects, count) == 0; }
    /* ZK_DirtyGrid_AddAll: every cell dirty. */
    bool add_all() noexcept { return ZK_DirtyGrid_AddAll(record_) == 0; }
    void clear() noexcept { ZK_DirtyGrid_Clear(record_); }

    /* ZK_DirtyGrid_GetCellCount: -1 for an empty owner. */
    int cell_count() const noexcept { return ZK_DirtyGrid_GetCellCount(record_); }
    /* ZK_DirtyGrid_Test: ZK_DIRTYGRID_NONE, _SOME or _ALL; -1 for an empty
     * owner. */
    int test(const ZK_Rect &rect) const noexcept { return ZK_DirtyGrid_Test(record_, &rect); }
    /* ZK_DirtyGrid_TestCell: 1 dirty, 0 clean, -1 outside the grid. */
    int test_cell(int column, int row) const noexcept { return ZK_DirtyGrid_TestCell(record_, column, row); }

    /* ZK_DirtyGrid_GetSize: the rectangles' number; -1 for an empty owner. */
    int size() const noexcept { return ZK_DirtyGrid_GetSize(record_); }
    bool empty() const noexcept { return size() <= 0; }
    /* ZK_DirtyGrid_GetRects: null for an empty owner. */
    const ZK_Rect *rects() const noexcept { return ZK_DirtyGrid_GetRects(record_); }
    /* An empty owner yields nothing, and no message is stored for it. */
    iterator begin() const noexcept { return record_ != nullptr ? rects() : nullptr; }
    iterator end() const noexcept { return record_ != nullptr ? rects() + size() : nullptr; }

    int width() const noexcept { return ZK_DirtyGrid_GetWidth(record_); }
    int height() const noexcept { return ZK_DirtyGrid_GetHeight(record_); }
    int cell_size() const noexcept { return ZK_DirtyGrid_GetCellSize(record_); }
    int columns() const noexcept { return ZK_DirtyGrid_GetColumns(record_); }
    int rows() const noexcept { return ZK_DirtyGrid_GetRows(record_); }

private:
    struct Adopt {};
    DirtyGrid(ZK_DirtyGrid *grid, Adopt) noexcept : Owner(grid) {}
};

} // namespace zk

#endif /* ZELKIT_HPP */
