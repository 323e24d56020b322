// Differential fuzzer for the dirty-rectangle list.
//
// Every addition and clear goes both to a ZK_DirtyRect and to a reference
// list written out below from the list's rules, without calling the
// library's rectangle routines; after every step the two must agree slot for
// slot, and the list's invariants must hold; every few steps and at the end
// the list's kept state is checked against its slots.  Each step's checks cost what
// the step itself costs (a pass over at most 32 slots, or the pair search's
// square); the containment of everything added is checked once per run of
// additions, before the clear that ends it and at the end, so an input's
// work stays in proportion to its length.
//
// Input: byte 0 gives the maximum (byte % 32 + 1); then operations, each an
// op byte followed by its fields:
//   op % 16 == 0   clear
//   op % 16 == 1   add a held rectangle again, through a pointer into the
//                  list's own slot (one byte: the slot, modulo the size)
//   op % 16 == 13  write a rectangle through ZK_DirtyRect_GetRect into a
//                  held slot (one byte: the slot, modulo the size; then the
//                  rectangle)
//   op % 16 == 14  ZK_DirtyRect_AddRects of up to five rectangles (one
//                  byte: the count, modulo 6; then the rectangles)
//   op % 16 == 15  ZK_DirtyRect_AddRectClipped (the rectangle, then the
//                  bounds)
//   otherwise      add {x, y, w, h}
// A rectangle is four 32-bit fields when op & 0x80, else four signed bytes,
// which makes overlaps and merges common.
//
// The reference adds a bulk add's rectangles one by one and a clipped add's
// overlap with the bounds when it is not empty.
#include "fuzz_support.h"

#include "zk_dirty_rect.h"
#include "zk_dirty_rect_kept.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// ---- The reference --------------------------------------------------------

// Far edges are exact; a width or height that does not fit 32 bits wraps
// round, as the library documents.  *wrapped records that it happened.
int32_t Narrow(int64_t v, bool *wrapped)
{
    const auto n = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    if (n != v) {
        *wrapped = true;
    }
    return n;
}

int64_t Right(const ZK_Rect &r)
{
    return int64_t{r.x} + r.w;
}
int64_t Bottom(const ZK_Rect &r)
{
    return int64_t{r.y} + r.h;
}

// Bounding box: smallest corner, largest far edges.
ZK_Rect Box(const ZK_Rect &a, const ZK_Rect &b, bool *wrapped)
{
    const int32_t x = std::min(a.x, b.x);
    const int32_t y = std::min(a.y, b.y);
    const int64_t right = std::max(Right(a), Right(b));
    const int64_t bottom = std::max(Bottom(a), Bottom(b));
    return ZK_Rect{x, y, Narrow(right - x, wrapped), Narrow(bottom - y, wrapped)};
}

// The intersection, {0, 0, 0, 0} when it is empty.
ZK_Rect Clip(const ZK_Rect &a, const ZK_Rect &b)
{
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int64_t right = std::min(Right(a), Right(b));
    const int64_t bottom = std::min(Bottom(a), Bottom(b));
    if (right > left && bottom > top) {
        bool ignored = false;
        return ZK_Rect{left, top, Narrow(right - left, &ignored), Narrow(bottom - top, &ignored)};
    }
    return ZK_Rect{0, 0, 0, 0};
}

// Overlap: the intersection has a width and a height above 0.  Touching
// edges, empty and negative sizes overlap nothing.
bool Overlap(const ZK_Rect &a, const ZK_Rect &b)
{
    const ZK_Rect c = Clip(a, b);
    return c.w > 0 && c.h > 0;
}

// What a merge adds: the box's area less the two areas, exactly.
__int128 Cost(const ZK_Rect &a, const ZK_Rect &b)
{
    bool ignored = false;
    const ZK_Rect box = Box(a, b, &ignored);
    return static_cast<__int128>(box.w) * box.h - static_cast<__int128>(a.w) * a.h - static_cast<__int128>(b.w) * b.h;
}

struct Reference {
    size_t max = 1;
    std::vector<ZK_Rect> list;
    bool wrapped = false; // a bounding box made since this flag was cleared wrapped

    // The last held rectangle that overlaps r leaves its place; their box
    // goes round again, and is appended once it overlaps nothing.
    bool MergePass(const ZK_Rect &r)
    {
        for (size_t i = list.size(); i-- > 0;) {
            if (Overlap(list[i], r)) {
                const ZK_Rect u = Box(list[i], r, &wrapped);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                if (!MergePass(u)) {
                    list.push_back(u);
                }
                return true;
            }
        }
        return false;
    }

    // Among the held rectangles and the newcomer, the pair with the lowest
    // cost merges at the lower index; the first pair examined wins ties.
    void ForcedMerge(const ZK_Rect &r)
    {
        list.push_back(r);
        const std::vector<ZK_Rect> &c = list;
        size_t best_i = 0;
        size_t best_j = 1;
        __int128 best = Cost(c[0], c[1]);
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            for (size_t j = i + 1; j < c.size(); ++j) {
                const __int128 cost = Cost(c[i], c[j]);
                if (cost < best) {
                    best = cost;
                    best_i = i;
                    best_j = j;
                }
            }
        }
        list[best_i] = Box(c[best_i], c[best_j], &wrapped);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(best_j));
    }

    void Add(const ZK_Rect &r)
    {
        if (MergePass(r)) {
            return;
        }
        if (list.size() < max) {
            list.push_back(r);
            return;
        }
        ForcedMerge(r);
    }
};

// ---- Checks ---------------------------------------------------------------

bool SameRect(const ZK_Rect &a, const ZK_Rect &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Inside(const ZK_Rect &inner, const ZK_Rect &outer)
{
    return outer.x <= inner.x && outer.y <= inner.y && Right(inner) <= Right(outer) && Bottom(inner) <= Bottom(outer);
}

void Dump(const char *what, const std::vector<ZK_Rect> &rects)
{
    std::fprintf(stderr, "%s:", what);
    for (const ZK_Rect &r : rects) {
        std::fprintf(stderr, " {%d, %d, %d, %d}", r.x, r.y, r.w, r.h);
    }
    std::fprintf(stderr, "\n");
}

std::vector<ZK_Rect> Held(ZK_DirtyRect *list)
{
    std::vector<ZK_Rect> held;
    for (int i = 0; i < ZK_DirtyRect_GetSize(list); ++i) {
        held.push_back(*ZK_DirtyRect_GetRect(list, i));
    }
    return held;
}

// The list's kept state against what its slots make of it.  The check
// costs a pair search of the whole list, as much as a forced merge, so the
// fuzzer makes it every kKeptEvery steps and at the end of every input.
constexpr int kKeptEvery = 4;

void CheckKept(ZK_DirtyRect *list)
{
    const char *fault = zk_dirty_rect::KeptStateFault(list);
    if (fault != nullptr) {
        std::fprintf(stderr, "kept state: %s\n", fault);
    }
    FUZZ_CHECK(fault == nullptr);
}

// The slots against the reference.
void CheckSame(ZK_DirtyRect *list, const Reference &ref)
{
    const int size = ZK_DirtyRect_GetSize(list);
    FUZZ_CHECK(size >= 0 && static_cast<size_t>(size) <= ref.max);
    bool same = static_cast<size_t>(size) == ref.list.size();
    for (size_t i = 0; same && i < ref.list.size(); ++i) {
        same = SameRect(*ZK_DirtyRect_GetRect(list, static_cast<int>(i)), ref.list[i]);
    }
    if (!same) {
        Dump("library  ", Held(list));
        Dump("reference", ref.list);
    }
    FUZZ_CHECK(same);
}

// Every tracked rectangle lies inside some held one.  The list equals the
// reference after every step, and in the reference nothing leaves but into
// a bounding box of itself and another, so a rectangle once covered stays
// covered until a box wraps: checking the tracked set at the end of its run
// of additions (a clear, the end of the input, or the state just before an
// addition that wrapped) sees every loss.
void CheckCovered(const std::vector<ZK_Rect> &held, const std::vector<ZK_Rect> &tracked)
{
    for (const ZK_Rect &t : tracked) {
        const bool covered = std::any_of(held.begin(), held.end(), [&t](const ZK_Rect &h) { return Inside(t, h); });
        if (!covered) {
            Dump("lost     ", {t});
            Dump("held     ", held);
        }
        FUZZ_CHECK(covered);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const int max = in.U8() % 32 + 1;
    ZK_DirtyRect *list = ZK_DirtyRect_Create(max);
    FUZZ_CHECK(list != nullptr);
    FUZZ_CHECK(ZK_DirtyRect_GetRect(list, -1) == nullptr);
    FUZZ_CHECK(ZK_DirtyRect_GetRect(list, max) == nullptr);
    FUZZ_CHECK(ZK_DirtyRect_GetRect(list, max - 1) == ZK_DirtyRect_GetRect(list, 0) + (max - 1));

    Reference ref;
    ref.max = static_cast<size_t>(max);

    // The rectangles added since the last clear that some held rectangle
    // must contain: its corner at or before theirs and its far edges at or
    // past theirs (Inside).  Nothing leaves the list but into a bounding box
    // of itself and another, which takes the smaller corner and the larger
    // far edges, so this holds as long as no bounding box made since the
    // rectangle was added wrapped round 32 bits: a wrapped box is a fresh
    // value that need contain nothing.  So whenever any box wraps the set is
    // checked against the list as it was before that addition, then
    // emptied (the addition that wrapped included), and fills again from
    // the next addition on.  For a rectangle with a width and a height
    // above 0 this is containment of every point it covers; empty and
    // negative ones cover no point, and for them it is the same edge
    // inequality, which the bounding box keeps all the same.
    std::vector<ZK_Rect> tracked;
    std::vector<ZK_Rect> before; // the reference before the current addition
    int steps = 0;

    while (!in.Empty()) {
        if (++steps % kKeptEvery == 0) {
            CheckKept(list);
        }
        const uint8_t op = in.U8();
        if (op % 16 == 0) {
            CheckCovered(Held(list), tracked);
            ZK_DirtyRect_Clear(list);
            FUZZ_CHECK(ZK_DirtyRect_GetSize(list) == 0);
            // Clearing touches nothing but the size: the slots still hold
            // what the reference held.
            for (size_t i = 0; i < ref.list.size(); ++i) {
                FUZZ_CHECK(SameRect(*ZK_DirtyRect_GetRect(list, static_cast<int>(i)), ref.list[i]));
            }
            ref.list.clear();
            tracked.clear();
            continue;
        }

        const bool wide = (op & 0x80) != 0;
        auto read_rect = [&in, wide]() {
            auto field = [&in, wide]() -> int32_t { return wide ? in.I32() : in.I8(); };
            // One statement each: the fields are read in this order.
            const int32_t x = field();
            const int32_t y = field();
            const int32_t w = field();
            const int32_t h = field();
            return ZK_Rect{x, y, w, h};
        };

        if (op % 16 == 13) {
            const uint8_t k = in.U8();
            const ZK_Rect rect = read_rect();
            if (ref.list.empty()) {
                continue;
            }
            // What the list held is no longer there to cover anything.
            CheckCovered(Held(list), tracked);
            tracked.clear();
            const size_t slot = k % ref.list.size();
            *ZK_DirtyRect_GetRect(list, static_cast<int>(slot)) = rect;
            ref.list[slot] = rect;
            CheckSame(list, ref);
            continue;
        }

        // The rectangles this step adds to the reference, and the call.
        std::vector<ZK_Rect> added;
        before.assign(ref.list.begin(), ref.list.end()); // reuses its storage
        if (op % 16 == 14) {
            ZK_Rect batch[5];
            const int n = in.U8() % 6;
            for (int k = 0; k < n; ++k) {
                batch[k] = read_rect();
                added.push_back(batch[k]);
            }
            FUZZ_CHECK(ZK_DirtyRect_AddRects(list, batch, n) == 0);
        } else if (op % 16 == 15) {
            const ZK_Rect rect = read_rect();
            const ZK_Rect bounds = read_rect();
            const ZK_Rect clipped = Clip(rect, bounds);
            if (clipped.w > 0 && clipped.h > 0) {
                added.push_back(clipped);
            }
            FUZZ_CHECK(ZK_DirtyRect_AddRectClipped(list, &rect, &bounds) == 0);
        } else if (op % 16 == 1) {
            const uint8_t k = in.U8();
            if (ref.list.empty()) {
                continue;
            }
            // The list's own slot: the addition must read it before it
            // moves anything.
            const ZK_Rect *source = ZK_DirtyRect_GetRect(list, static_cast<int>(k % ref.list.size()));
            added.push_back(*source);
            FUZZ_CHECK(ZK_DirtyRect_AddRect(list, source) == 0);
        } else {
            const ZK_Rect rect = read_rect();
            added.push_back(rect);
            FUZZ_CHECK(ZK_DirtyRect_AddRect(list, &rect) == 0);
        }

        ref.wrapped = false;
        for (const ZK_Rect &r : added) {
            ref.Add(r);
        }
        if (ref.wrapped) {
            CheckCovered(before, tracked);
            tracked.clear();
        } else {
            tracked.insert(tracked.end(), added.begin(), added.end());
        }

        CheckSame(list, ref);
    }

    CheckKept(list);
    CheckCovered(Held(list), tracked);
    ZK_DirtyRect_Destroy(list);
    return 0;
}
