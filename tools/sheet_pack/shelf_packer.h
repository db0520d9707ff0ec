#pragma once
// Packs rectangles into a sheet in shelves (rows), tallest first, with a gap around each.
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct PackItem {
    std::string name;
    int width = 0;
    int height = 0;
};

struct PackedFrame {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PackedSheet {
    std::vector<PackedFrame> frames;  // in the order of the items
    int width = 0;
    int height = 0;
};

// Packs into a sheet `sheet_width` wide; `padding` pixels lie between frames and along the edges.
// The sheet is as high as the shelves need. Absent when an item is wider than the sheet.
std::optional<PackedSheet> pack_shelves(const std::vector<PackItem>& items, int padding,
                                        int sheet_width);

// Tries every sheet width and keeps the smallest sheet (the squarer one among equals).
PackedSheet pack_smallest(const std::vector<PackItem>& items, int padding);

}  // namespace tools
