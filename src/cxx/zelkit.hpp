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
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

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

// ZK_Array_SortWithData hands the predicate back as data.  ZK_Array_Sort
// only asks whether the result is negative (zk_array.h), so one call of the
// predicate decides each comparison.  The comparison is noexcept: a
// predicate that throws ends the program instead of unwinding through the
// C sort.
template <class T, class Less>
int CompareWith(const void *a, const void *b, void *less) noexcept
{
    // Not const: a predicate may keep state, as std::stable_sort allows.
    return (*static_cast<Less *>(less))(*static_cast<const T *>(a), *static_cast<const T *>(b)) ? -1 : 0;
}

// The free_func of an owning array: the deleter on the object, as its T.
// noexcept for the same reason as the comparison.
template <class T, class Deleter>
void DeleteWith(void *object) noexcept
{
    Deleter()(static_cast<T *>(object));
}

template <class T, void (*Destroy)(T *)>
void DestroyWith(void *object) noexcept
{
    Destroy(static_cast<T *>(object));
}

// A slot's pointer for a T* of any constness: the array never writes
// through it, so zk::Array<const T> may hold const objects.
template <class T>
void *Slot(T *object) noexcept
{
    return const_cast<void *>(static_cast<const void *>(object));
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
    /*
     * A random-access iterator over the slots, yielding each T* by value:
     * the slots hold void *, so there is no T* object to refer to, and the
     * iterator is therefore not a C++20 contiguous_iterator (a T*& into a
     * void * slot would read one type as another).  Everything else a
     * random-access iterator has, it has: std::max_element, std::distance
     * in constant time, a std::vector made from a range, and under C++20
     * the std::ranges algorithms that read.  It cannot be written through:
     * std::sort a copy, or use sort() below.
     */
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
#if __cplusplus >= 202002L
        using iterator_concept = std::random_access_iterator_tag;
#endif
        using value_type = T *;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = T *;

        iterator() noexcept = default;
        explicit iterator(void *const *slot) noexcept : slot_(slot) {}
        T *operator*() const noexcept { return static_cast<T *>(*slot_); }
        T *operator[](difference_type n) const noexcept { return static_cast<T *>(slot_[n]); }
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
        iterator &operator--() noexcept
        {
            --slot_;
            return *this;
        }
        iterator operator--(int) noexcept
        {
            iterator before = *this;
            --slot_;
            return before;
        }
        iterator &operator+=(difference_type n) noexcept
        {
            slot_ += n;
            return *this;
        }
        iterator &operator-=(difference_type n) noexcept
        {
            slot_ -= n;
            return *this;
        }
        friend iterator operator+(iterator it, difference_type n) noexcept { return it += n; }
        friend iterator operator+(difference_type n, iterator it) noexcept { return it += n; }
        friend iterator operator-(iterator it, difference_type n) noexcept { return it -= n; }
        friend difference_type operator-(iterator a, iterator b) noexcept { return a.slot_ - b.slot_; }
        friend bool operator==(iterator a, iterator b) noexcept { return a.slot_ == b.slot_; }
        friend bool operator!=(iterator a, iterator b) noexcept { return a.slot_ != b.slot_; }
        friend bool operator<(iterator a, iterator b) noexcept { return a.slot_ < b.slot_; }
        friend bool operator>(iterator a, iterator b) noexcept { return a.slot_ > b.slot_; }
        friend bool operator<=(iterator a, iterator b) noexcept { return a.slot_ <= b.slot_; }
        friend bool operator>=(iterator a, iterator b) noexcept { return a.slot_ >= b.slot_; }

    private:
        void *const *slot_ = nullptr;
    };

    /* Makes an empty array with the C callbacks given (either may be null);
     * empty owner when the record cannot be had. */
    explicit Array(ZK_ArrayInitFunc init_func = nullptr, ZK_ArrayFreeFunc free_func = nullptr) noexcept
        : Owner(ZK_Array_Create(init_func, free_func))
    {
    }
    /* Takes ownership of a C array (or null, for an empty owner). */
    static Array adopt(ZK_Array *array) noexcept { return Array(array, Adopt{}); }

    /*
     * An array that owns its objects: each object that leaves it (erase,
     * clear, set, remove_fast, the destructor) goes to Deleter()(T *), by
     * default delete, for objects made with new.  steal() hands one back
     * undeleted.  An object whose push_back or insert fails stays the
     * caller's.  The deleter must not throw (the program ends if it does).
     * Empty owner, with the message, when the record cannot be had.
     */
    template <class Deleter = std::default_delete<T>>
    static Array owning() noexcept
    {
        return Array(nullptr, detail::DeleteWith<T, Deleter>);
    }
    /* The same with a destroy routine of the object's type as the deleter:
     * zk::Array<ZK_String>::owning<ZK_String_Destroy>(). */
    template <void (*Destroy)(T *)>
    static Array owning() noexcept
    {
        return Array(nullptr, detail::DestroyWith<T, Destroy>);
    }

    /* ZK_Array_Append: true when stored.  Refused inside one of the array's
     * own callbacks, as every change is. */
    bool push_back(T *object) noexcept { return ZK_Array_Append(record_, detail::Slot(object)) == 0; }
    /* ZK_Array_Insert at index (0 to size()): true when stored. */
    bool insert(int index, T *object) noexcept { return ZK_Array_Insert(record_, index, detail::Slot(object)) == 0; }
    /* ZK_Array_Set: replaces the object in slot index (init_func on the new
     * one, then free_func on the old); true when replaced. */
    bool set(int index, T *object) noexcept { return ZK_Array_Set(record_, index, detail::Slot(object)) == 0; }
    /* ZK_Array_Steal: takes the object out of slot index, the order kept,
     * without free_func: the caller owns it.  Null on failure (a stolen
     * null too: zk_array.h says how to tell them apart). */
    T *steal(int index) noexcept { return static_cast<T *>(ZK_Array_Steal(record_, index)); }
    /* ZK_Array_RemoveFast: free_func on slot index's object, then the last
     * object takes its slot; true when removed. */
    bool remove_fast(int index) noexcept { return ZK_Array_RemoveFast(record_, index) == 0; }
    /* ZK_Array_Reserve: room for at least capacity slots; true when there
     * is. */
    bool reserve(int capacity) noexcept { return ZK_Array_Reserve(record_, capacity) == 0; }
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
     * ZK_Array_SortWithData with a predicate as std::stable_sort takes it,
     * less(const T &a, const T &b) true when a goes before b, taken by
     * value as std::stable_sort takes it: stable, no allocation.  Every
     * slot must hold an object (a null T* cannot be passed as a
     * reference).  The predicate must not throw (the program ends if it
     * does) and must not change this array (the C sort's rule); it may
     * sort other arrays.  False, with the C routine's message, for an empty
     * owner or a sort refused inside one of the array's callbacks.
     */
    template <class Less>
    bool sort(Less less) noexcept
    {
        return ZK_Array_SortWithData(record_, detail::CompareWith<T, Less>, &less) == 0;
    }
    /* ZK_Array_Sort with a C comparison of the two object pointers. */
    bool sort(ZK_ArrayCompareFunc compare) noexcept { return ZK_Array_Sort(record_, compare) == 0; }

private:
    struct Adopt {};
    Array(ZK_Array *array, Adopt) noexcept : Owner(array) {}
};

/*
 * An owned ZK_String.  Its bytes are counted, not terminated (0 bytes are
 * bytes like any other); view() reads them without writing, c_str() writes
 * the terminator into the spare byte.
 *
 * No method: ZK_String_CreateFromBuffer: handing over a malloc'ed buffer is C's affair; adopt() takes its string.
 * No method: ZK_String_AppendFormat: append_format is it, through ZK_String_AppendFormatV.
 * No method: ZK_String_CreateFormat: format is it, through ZK_String_CreateFormatV.
 * No method: ZK_String_Equal: == compares view()s, which serve empty owners too, storing no message.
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
    /* ZK_String_CreateFormatV: a new string holding the printf-style text,
     * whole; empty owner, with the C routine's message, on failure.  A %n
     * writes through its argument, as vsnprintf does (zk_string.h). */
    ZK_PRINTF_FORMAT(1, 2) static String format(const char *fmt, ...) noexcept
    {
        va_list args;
        va_start(args, fmt);
        ZK_String *string = ZK_String_CreateFormatV(fmt, args);
        va_end(args);
        return String(string, Adopt{});
    }

    /* The bytes (ZK_String_GetData, ZK_String_GetLength), valid until the
     * string next changes; empty for an empty owner. */
    std::string_view view() const noexcept
    {
        const char *data = ZK_String_GetData(record_);
        if (data == nullptr) {
            return {};
        }
        return {data, static_cast<std::size_t>(ZK_String_GetLength(record_))};
    }
    /* The text terminated (ZK_String_CStr), "" where that gives null. */
    const char *c_str() noexcept
    {
        const char *text = ZK_String_CStr(record_);
        return text != nullptr ? text : "";
    }
    /* ZK_String_GetLength: 0 for an empty owner. */
    int size() const noexcept { return ZK_String_GetLength(record_); }
    bool empty() const noexcept { return size() == 0; }

    /* Empties the string, keeping its buffer for what is appended next; an
     * empty owner is left as it is.  Cannot fail. */
    void clear() noexcept
    {
        if (record_ != nullptr) {
            record_->length = 0;
        }
    }
    /* Replaces the bytes with text's, which may view this string's own:
     * in place while the buffer holds them and one byte more, else in a
     * new buffer.  True when replaced; the string is as it was otherwise
     * (the out-of-memory message), and an empty owner fails as append()
     * does. */
    bool assign(std::string_view text) noexcept
    {
        if (record_ == nullptr) {
            return append(text);
        }
        if (text.size() < static_cast<std::size_t>(record_->capacity)) {
            // memmove: text may lie in the buffer itself.  A buffer with
            // capacity is never null (zk_string.h); an empty view's may be.
            if (!text.empty()) {
                std::memmove(record_->data, text.data(), text.size());
            }
            record_->length = static_cast<int>(text.size());
            return true;
        }
        String fresh(text);
        if (!fresh) {
            return false;
        }
        // The new bytes go into this record, which keeps its identity (a
        // lent get() stays good); fresh takes the old buffer and frees it.
        ZK_String *const a = record_;
        ZK_String *const b = fresh.record_;
        std::swap(a->data, b->data);
        std::swap(a->length, b->length);
        std::swap(a->capacity, b->capacity);
        return true;
    }

    /* ZK_String_Append: true when appended; the string is as it was
     * otherwise.  text may view this string's own bytes. */
    bool append(std::string_view text) noexcept
    {
        return ZK_String_Append(record_, text.data(), text.size()) == 0;
    }
    /* ZK_String_AppendFormatV: printf-style, whole, true when appended; a
     * %n writes through its argument, as vsnprintf does (zk_string.h). */
    ZK_PRINTF_FORMAT(2, 3) bool append_format(const char *fmt, ...) noexcept
    {
        va_list args;
        va_start(args, fmt);
        const int status = ZK_String_AppendFormatV(record_, fmt, args);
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
 * first, as const ZK_Rect &, valid until the list next changes.  The
 * iterator is a pointer into the slots: random access, and under C++20 a
 * contiguous_iterator.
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
    /* ZK_DirtyRect_AddRects: count rectangles from rects, in order, as
     * count single adds; true when added. */
    bool add(const ZK_Rect *rects, int count) noexcept { return ZK_DirtyRect_AddRects(record_, rects, count) == 0; }
    /* The same for a contiguous range of ZK_Rect (std::vector, std::array,
     * a C array) as std::data and std::size give it.  A range of more than
     * INT_MAX rectangles is refused as a negative count is, adding none. */
    template <class Rects, class = std::enable_if_t<std::is_convertible_v<
                               decltype(std::data(std::declval<const Rects &>())), const ZK_Rect *>>>
    bool add(const Rects &rects) noexcept
    {
        const std::size_t count = std::size(rects);
        return add(std::data(rects), count <= static_cast<std::size_t>(INT_MAX) ? static_cast<int>(count) : -1);
    }
    /* ZK_DirtyRect_AddRectClipped: adds rect's overlap with bounds (such as
     * {0, 0, width, height} of a window), nothing when that is empty; true
     * unless refused. */
    bool add_clipped(const ZK_Rect &rect, const ZK_Rect &bounds) noexcept
    {
        return ZK_DirtyRect_AddRectClipped(record_, &rect, &bounds) == 0;
    }
    void clear() noexcept { ZK_DirtyRect_Clear(record_); }
    int size() const noexcept { return ZK_DirtyRect_GetSize(record_); }
    bool empty() const noexcept { return size() == 0; }
    /* The maximum the list was made with; 0 for an empty owner. */
    int max_size() const noexcept { return record_ != nullptr ? record_->max_count : 0; }
    /* ZK_DirtyRect_GetRect: slot index's address, for 0 to max_size() - 1
     * (slots from size() up hold stale contents), null otherwise. */
    ZK_Rect *slot(int index) noexcept { return ZK_DirtyRect_GetRect(record_, index); }

    iterator begin() const noexcept { return record_ != nullptr ? record_->rects : nullptr; }
    iterator end() const noexcept { return record_ != nullptr ? record_->rects + record_->count : nullptr; }

    /*
     * The SDL glue of zk_sdl.h, for a program that includes it (before the
     * call, in either order with this header; this header includes no SDL):
     * ZK_DirtyRect_UpdateWindowSurface presents the held rectangles on an
     * SDL_Window's surface, ZK_DirtyRect_UpdateTexture uploads them from a
     * frame in memory to an SDL_Texture.  True on success; false with the C
     * routine's message.  Templates, so that the routines are looked up
     * where they are called, through their SDL argument.
     */
    template <class Window>
    bool update_window_surface(Window *window) const noexcept
    {
        return ZK_DirtyRect_UpdateWindowSurface(get(), window) == 0;
    }
    template <class Texture>
    bool update_texture(Texture *texture, const void *pixels, int pitch) const noexcept
    {
        return ZK_DirtyRect_UpdateTexture(get(), texture, pixels, pitch) == 0;
    }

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

    /* The SDL glue of zk_sdl.h, as DirtyRect's: ZK_DirtyGrid_UpdateWindowSurface
     * presents the rectangles on an SDL_Window's surface,
     * ZK_DirtyGrid_UpdateTexture uploads them from a frame in memory to an
     * SDL_Texture.  True on success; false with the C routine's message. */
    template <class Window>
    bool update_window_surface(Window *window) const noexcept
    {
        return ZK_DirtyGrid_UpdateWindowSurface(get(), window) == 0;
    }
    template <class Texture>
    bool update_texture(Texture *texture, const void *pixels, int pitch) const noexcept
    {
        return ZK_DirtyGrid_UpdateTexture(get(), texture, pixels, pitch) == 0;
    }

private:
    struct Adopt {};
    DirtyGrid(ZK_DirtyGrid *grid, Adopt) noexcept : Owner(grid) {}
};

} // namespace zk

#endif /* ZELKIT_HPP */
