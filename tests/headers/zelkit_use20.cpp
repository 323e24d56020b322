// zelkit.hpp under C++20: the iterators are what the std::ranges concepts
// ask for, and the range algorithms that read take the owners themselves.
// Compiled only by the header check, as C++20, appended to a file that
// includes <zelkit/zelkit.hpp>.
#include <algorithm>
#include <iterator>
#include <ranges>
#include <vector>

namespace zk_strict_use20 {

struct Item {
    int key;
};

// The array's slots hold void *, so its iterator yields each T* by value: a
// random-access iterator, not a contiguous one.  The dirty list's is a
// pointer into its slots.
static_assert(std::random_access_iterator<zk::Array<Item>::iterator>);
static_assert(!std::contiguous_iterator<zk::Array<Item>::iterator>);
static_assert(std::ranges::random_access_range<zk::Array<Item>>);
static_assert(std::ranges::sized_range<zk::Array<Item>>);
static_assert(std::random_access_iterator<zk::Array<const Item>::iterator>);
static_assert(std::contiguous_iterator<zk::DirtyRect::iterator>);
static_assert(std::ranges::contiguous_range<zk::DirtyRect>);

int UseRanges()
{
    zk::Array<Item> items;
    Item item = {1};
    int total = items.push_back(&item) ? 1 : 0;
    const auto key = [](const Item *each) { return each->key; };
    total += (*std::ranges::max_element(items, {}, key))->key;
    total += std::ranges::find(items, &item) != items.end() ? 1 : 0;
    total += static_cast<int>(std::ranges::count_if(items, [](const Item *each) { return each->key > 0; }));
    std::vector<Item *> copy(items.begin(), items.end());
    std::ranges::sort(copy, {}, key);
    total += static_cast<int>(std::ranges::distance(items));

    zk::DirtyRect dirty(4);
    const ZK_Rect rect = {0, 0, 2, 2};
    total += dirty.add(rect) ? 1 : 0;
    total += std::ranges::max_element(dirty, {}, &ZK_Rect::w)->w;
    return total;
}

} // namespace zk_strict_use20
