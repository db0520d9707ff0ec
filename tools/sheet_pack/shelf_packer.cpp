/*
 * Lays rectangles out from left to right in rows, opening a new row when the next one would cross
 * the right edge. Both public functions sort the items first and leave the placing to one shared
 * routine; the search for the smallest sheet sorts once and runs that routine for each candidate
 * width. Results are stored under each item's original index, so callers get their own order back.
 */
#include "tools/sheet_pack/shelf_packer.h"

#include <algorithm>
#include <numeric>

namespace tools {

namespace {

// Tallest first, then widest, then in the given order, so the result never depends on the sort.
std::vector<std::size_t> placing_order(const std::vector<PackItem>& items) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].height != items[b].height) return items[a].height > items[b].height;
        return items[a].width > items[b].width;
    });
    return order;
}

std::optional<PackedSheet> pack_in_order(const std::vector<PackItem>& items,
                                         const std::vector<std::size_t>& order, int padding,
                                         int sheet_width) {
    PackedSheet sheet;
    sheet.frames.resize(items.size());
    int x = padding;
    int y = padding;
    int shelf_height = 0;
    int used_width = 0;
    for (std::size_t i : order) {
        const PackItem& item = items[i];
        if (item.width + 2 * padding > sheet_width) return std::nullopt;
        // x already stands past the gap on the left. With padding 2 and width 10, a first item 4
        // wide moves x from 2 to 8; a second would need 8 + 4 + 2 = 14, so it starts a new row.
        if (x + item.width + padding > sheet_width) {
            y += shelf_height + padding;
            x = padding;
            shelf_height = 0;
        }
        sheet.frames[i] = {item.name, x, y, item.width, item.height};
        x += item.width + padding;
        // x includes the gap after the item, so the final width has its right margin and may be
        // less than sheet_width.
        used_width = std::max(used_width, x);
        shelf_height = std::max(shelf_height, item.height);
    }
    sheet.width = items.empty() ? 0 : used_width;
    sheet.height = items.empty() ? 0 : y + shelf_height + padding;
    return sheet;
}

}  // namespace

std::optional<PackedSheet> pack_shelves(const std::vector<PackItem>& items, int padding,
                                        int sheet_width) {
    return pack_in_order(items, placing_order(items), padding, sheet_width);
}

PackedSheet pack_smallest(const std::vector<PackItem>& items, int padding) {
    int narrowest = 0;
    // Ends as the width of all items in one row; anything wider would give the same layout.
    int widest = padding;
    for (const auto& item : items) {
        narrowest = std::max(narrowest, item.width + 2 * padding);
        widest += item.width + padding;
    }
    const auto order = placing_order(items);
    PackedSheet best;
    long long best_area = -1;
    for (int width = narrowest; width <= widest; ++width) {
        auto sheet = pack_in_order(items, order, padding, width);
        if (!sheet) continue;
        const long long area = static_cast<long long>(sheet->width) * sheet->height;
        const bool smaller = best_area < 0 || area < best_area;
        const bool squarer = area == best_area && std::max(sheet->width, sheet->height) <
                                                      std::max(best.width, best.height);
        if (smaller || squarer) {
            best = std::move(*sheet);
            best_area = area;
        }
    }
    return best;
}

}  // namespace tools
