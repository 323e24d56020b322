// Instantiates every template of zelkit.hpp and calls every member, so the
// header check sees their bodies under its strict warnings.  Compiled only
// by that check, appended to a file that includes <zelkit/zelkit.hpp>.
// zk_sdl.h comes after it, as a program may include it: the dirty list's
// SDL methods find its routines all the same.
#include <zelkit/zk_sdl.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zk_strict_use {

// Exercises the array, string, dirty list and dirty grid owners one after another in a single
// function, folding results into a running total that is returned but compared with no expected
// value. State carries over within a section, so what a later call sees depends on the adds,
// erases and moves before it.
struct Item {
    int key;
};

bool ByKey(const Item &a, const Item &b)
{
    return a.key < b.key;
}

int CompareObjects(const void *a, const void *b)
{
    return static_cast<const Item *>(a)->key - static_cast<const Item *>(b)->key;
}

// Goes to owning as a template argument, so it must be a function known at compile time;
// ItemDeleter goes in as a type.
void DestroyItem(Item *item)
{
    delete item;
}

struct ItemDeleter {
    void operator()(Item *item) const { delete item; }
};

int UseEverything()
{
    int total = static_cast<int>(zk::last_error().size());

    zk::Array<Item> items;
    Item item = {1};
    total += items.push_back(&item) ? 1 : 0;
    total += items.insert(0, &item) ? 1 : 0;
    // The list holds the address of the local item twice, so with both adds done the loop adds key
    // 1 two times.
    for (Item *each : items) {
        total += each->key;
    }
    total += items[0]->key + (items.at(1) != nullptr ? 1 : 0) + items.find(&item) + items.size();
    total += items.sort(ByKey) ? 1 : 0;
    total += items.sort([](const Item &a, const Item &b) { return a.key > b.key; }) ? 1 : 0;
    total += items.sort([n = 0](const Item &a, const Item &b) mutable { return ++n > 0 && a.key < b.key; }) ? 1 : 0;
    // From two entries, the first erase leaves one, the second takes it and clear meets an empty
    // list; a false result ends the chain early.
    total += items.erase(0) && items.erase(0, 1) && items.clear() && items.empty() ? 1 : 0;
    zk::Array<Item> moved = std::move(items);
    // release runs before the assignment, so the record passes through the temporary and back into
    // moved with one owner at a time.
    moved = zk::Array<Item>::adopt(moved.release());
    total += moved ? 1 : 0;
    zk::Array<Item>::iterator it = moved.begin();
    total += it == moved.end() || it != moved.end() ? 1 : 0;
    total += *it++ == nullptr ? 1 : 0;
    zk::Array<Item>::iterator walk;
    walk = moved.begin();
    walk += 1;
    walk -= 1;
    --walk;
    walk--;
    ++walk;
    total += static_cast<int>(moved.end() - moved.begin()) + (walk[0] != nullptr ? 1 : 0);
    total += (walk + 1 > walk) && (1 + walk >= walk) && (walk - 1 < walk) && (walk <= walk) ? 1 : 0;
    // The list was cleared above, so the result is the end iterator and 0 is added; with entries,
    // pointers would be compared, not keys.
    total += std::max_element(moved.begin(), moved.end()) != moved.end() ? 1 : 0;

    Item *spare = new Item{2};
    zk::Array<Item> owned = zk::Array<Item>::owning();
    total += owned.reserve(8) && owned.push_back(spare) && owned.set(0, new Item{3}) ? 1 : 0;
    total += owned.sort(CompareObjects) && owned.remove_fast(0) ? 1 : 0;
    zk::Array<Item> destroyed = zk::Array<Item>::owning<DestroyItem>();
    zk::Array<Item> deleted = zk::Array<Item>::owning<ItemDeleter>();
    total += destroyed.push_back(new Item{4}) && deleted.push_back(new Item{5}) ? 1 : 0;
    // The stolen item is no longer the array's to free, so it is deleted here; for a null result
    // delete does nothing.
    delete destroyed.steal(0);

    const Item fixed = {6};
    zk::Array<const Item> constant;
    zk::Array<const Item> owned_constant = zk::Array<const Item>::owning();
    total += owned_constant.push_back(new Item{7}) ? 1 : 0;
    // The local fixed fills two slots, and set only overwrites the second with the same pointer;
    // after steal one entry is left, so the loop adds 6.
    total += constant.push_back(&fixed) && constant.insert(0, &fixed) && constant.set(1, &fixed) ? 1 : 0;
    total += constant.sort([](const Item &a, const Item &b) { return a.key < b.key; }) ? 1 : 0;
    total += constant.find(&fixed) + (constant.steal(0) == &fixed ? 1 : 0);
    for (const Item *each : constant) {
        total += each->key;
    }

    zk::String text("abc");
    total += text.append("def") && text.append_format("%d", total) ? 1 : 0;
    // The text now starts with "abcdef", so the first comparison is false and the second true; the
    // third is compiled but not evaluated.
    total += text == zk::String("abc") || text != std::string_view("x") || text != zk::String() ? 1 : 0;
    total += static_cast<int>(text.view().size()) + text.size() + (text.empty() ? 1 : 0) + text.c_str()[0];
    zk::String taken = zk::String::adopt(text.release());
    total += taken == "abc" ? 1 : 0;
    zk::String formatted = zk::String::format("%d:%s", total, "x");
    total += formatted.assign("a longer text than the one before") && formatted.assign("ab") ? 1 : 0;
    formatted.clear();
    total += formatted.size();

    zk::DirtyRect dirty(4);
    const ZK_Rect rect = {0, 0, 1, 1};
    total += dirty.add(rect) ? 1 : 0;
    for (const ZK_Rect &held : dirty) {
        total += held.w;
    }
    total += dirty.size() + (dirty.empty() ? 1 : 0);
    const ZK_Rect many[2] = {{0, 0, 2, 2}, {4, 4, 2, 2}};
    const std::vector<ZK_Rect> listed(many, many + 2);
    const std::array<ZK_Rect, 1> one = {{{1, 1, 1, 1}}};
    total += dirty.add(many, 2) && dirty.add(many) && dirty.add(listed) && dirty.add(one) ? 1 : 0;
    total += dirty.add_clipped(rect, many[0]) ? 1 : 0;
    total += dirty.max_size() + (dirty.slot(0) != nullptr ? dirty.slot(0)->w : 0);
    SDL_Window *window = nullptr;
    SDL_Texture *texture = nullptr;
    total += dirty.update_window_surface(window) || dirty.update_texture(texture, many, 8) ? 1 : 0;
    dirty.clear();
    zk::DirtyRect other = zk::DirtyRect::adopt(dirty.release());
    total += other.get() != nullptr ? 1 : 0;

    // 64 by 48 in cells of 16 makes 4 columns and 3 rows: rect touches only the cell at 0, 0,
    // while add_all covers all 12.
    zk::DirtyGrid grid(64, 48, 16);
    total += grid.add(rect) && grid.add(&rect, 1) && grid.add_all() ? 1 : 0;
    for (const ZK_Rect &each : grid) {
        total += each.w;
    }
    total += grid.cell_count() + grid.test(rect) + grid.test_cell(0, 0) + grid.size() + (grid.empty() ? 1 : 0);
    total += grid.rects()->h + grid.width() + grid.height() + grid.cell_size() + grid.columns() + grid.rows();
    // Only the lowest bit is kept, so the cast to int gets 0 or 1.
    total += static_cast<int>(zk::DirtyGrid::memory_size(64, 48, 16) & 1);
    grid.clear();
    zk::DirtyGrid taken_grid = zk::DirtyGrid::adopt(grid.release());
    total += taken_grid ? 1 : 0;
    return total;
}

} // namespace zk_strict_use
