// Instantiates every template of zelkit.hpp and calls every member, so the
// header check sees their bodies under its strict warnings.  Compiled only
// by that check, appended to a file that includes <zelkit/zelkit.hpp>.
#include <utility>

namespace zk_strict_use {

struct Item {
    int key;
};

bool ByKey(const Item &a, const Item &b)
{
    return a.key < b.key;
}

int UseEverything()
{
    int total = static_cast<int>(zk::last_error().size());

    zk::Array<Item> items;
    Item item = {1};
    total += items.push_back(&item) ? 1 : 0;
    total += items.insert(0, &item) ? 1 : 0;
    for (Item *each : items) {
        total += each->key;
    }
    total += items[0]->key + (items.at(1) != nullptr ? 1 : 0) + items.find(&item) + items.size();
    total += items.sort(ByKey) ? 1 : 0;
    total += items.sort([](const Item &a, const Item &b) { return a.key > b.key; }) ? 1 : 0;
    total += items.sort([n = 0](const Item &a, const Item &b) mutable { return ++n > 0 && a.key < b.key; }) ? 1 : 0;
    total += items.erase(0) && items.erase(0, 1) && items.clear() && items.empty() ? 1 : 0;
    zk::Array<Item> moved = std::move(items);
    moved = zk::Array<Item>::adopt(moved.release());
    total += moved ? 1 : 0;
    zk::Array<Item>::iterator it = moved.begin();
    total += it == moved.end() || it != moved.end() ? 1 : 0;
    total += *it++ == nullptr ? 1 : 0;

    zk::String text("abc");
    total += text.append("def") && text.append_format("%d", total) ? 1 : 0;
    total += text == zk::String("abc") || text != std::string_view("x") || text != zk::String() ? 1 : 0;
    total += static_cast<int>(text.view().size()) + text.size() + (text.empty() ? 1 : 0) + text.c_str()[0];
    zk::String taken = zk::String::adopt(text.release());
    total += taken == "abc" ? 1 : 0;

    zk::DirtyRect dirty(4);
    const ZK_Rect rect = {0, 0, 1, 1};
    total += dirty.add(rect) ? 1 : 0;
    for (const ZK_Rect &held : dirty) {
        total += held.w;
    }
    total += dirty.size() + (dirty.empty() ? 1 : 0);
    dirty.clear();
    zk::DirtyRect other = zk::DirtyRect::adopt(dirty.release());
    total += other.get() != nullptr ? 1 : 0;

    zk::DirtyGrid grid(64, 48, 16);
    total += grid.add(rect) && grid.add(&rect, 1) && grid.add_all() ? 1 : 0;
    for (const ZK_Rect &each : grid) {
        total += each.w;
    }
    total += grid.cell_count() + grid.test(rect) + grid.test_cell(0, 0) + grid.size() + (grid.empty() ? 1 : 0);
    total += grid.rects()->h + grid.width() + grid.height() + grid.cell_size() + grid.columns() + grid.rows();
    total += static_cast<int>(zk::DirtyGrid::memory_size(64, 48, 16) & 1);
    grid.clear();
    zk::DirtyGrid taken_grid = zk::DirtyGrid::adopt(grid.release());
    total += taken_grid ? 1 : 0;
    return total;
}

} // namespace zk_strict_use
