// zef-sheet-pack <description.json> <module.json>
// The description lists frames and their sizes:
//   {"frames": {"<name>": [width, height], ...}, "padding": 2}
// and may fix the sheet's size with "sheetContentWidth" and "sheetContentHeight". A frame may be
// trimmed: [width, height, sourceX, sourceY, sourceWidth, sourceHeight] keeps a width x height
// picture at (sourceX, sourceY) in a sourceWidth x sourceHeight box. A frame given as the name of
// an earlier frame is an alias: both names index one rectangle. The module written is a sheet
// descriptor whose frame positions follow the order of the description.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/sheet_pack/shelf_packer.h"

namespace {

using nlohmann::ordered_json;

// The untrimmed box of a trimmed frame, and where the kept picture lies in it.
struct Trim {
    int x = 0, y = 0, width = 0, height = 0;
};

// One name of the frame index: its packed rectangle (an index into the items) and its trim.
struct IndexEntry {
    std::string name;
    std::size_t item = 0;
};

struct Description {
    std::vector<tools::PackItem> items;
    std::vector<std::optional<Trim>> trims;  // one an item
    std::vector<IndexEntry> index;
    int padding = 0;
    std::optional<int> sheet_width;
    std::optional<int> sheet_height;
};

int positive_int(const ordered_json& value, const std::string& what, int least) {
    if (!value.is_number_integer() || value.get<long long>() < least ||
        value.get<long long>() > 16384) {
        throw std::runtime_error(what + " must be a whole number from " + std::to_string(least));
    }
    return value.get<int>();
}

Description read_description(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    const ordered_json data = ordered_json::parse(text.str());
    if (!data.is_object() || !data.contains("frames") || !data["frames"].is_object()) {
        throw std::runtime_error("needs a record \"frames\" of name to [width, height]");
    }
    Description description;
    for (const auto& [name, size] : data["frames"].items()) {
        if (size.is_string()) {
            const std::string target = size.get<std::string>();
            const auto found = std::find_if(description.index.begin(), description.index.end(),
                                            [&target](const IndexEntry& e) { return e.name == target; });
            if (found == description.index.end()) {
                throw std::runtime_error("frame \"" + name + "\" is an alias of \"" + target +
                                         "\", which no earlier frame is");
            }
            description.index.push_back({name, found->item});
            continue;
        }
        if (!size.is_array() || (size.size() != 2 && size.size() != 6)) {
            throw std::runtime_error("frame \"" + name +
                                     "\" needs [width, height], [width, height, sourceX, sourceY, sourceWidth, "
                                     "sourceHeight] or the name of an earlier frame");
        }
        const int w = positive_int(size[0], "the width of " + name, 1);
        const int h = positive_int(size[1], "the height of " + name, 1);
        std::optional<Trim> trim;
        if (size.size() == 6) {
            trim = Trim{positive_int(size[2], "the sourceX of " + name, 0), positive_int(size[3], "the sourceY of " + name, 0),
                        positive_int(size[4], "the sourceWidth of " + name, 1),
                        positive_int(size[5], "the sourceHeight of " + name, 1)};
            if (trim->x + w > trim->width || trim->y + h > trim->height) {
                throw std::runtime_error("frame \"" + name + "\" keeps more than its untrimmed box");
            }
        }
        description.index.push_back({name, description.items.size()});
        description.items.push_back({name, w, h});
        description.trims.push_back(trim);
    }
    if (data.contains("padding")) description.padding = positive_int(data["padding"], "padding", 0);
    const bool has_width = data.contains("sheetContentWidth");
    const bool has_height = data.contains("sheetContentHeight");
    if (has_width != has_height) {
        throw std::runtime_error("give both sheetContentWidth and sheetContentHeight, or neither");
    }
    if (has_width) {
        description.sheet_width = positive_int(data["sheetContentWidth"], "sheetContentWidth", 1);
        description.sheet_height = positive_int(data["sheetContentHeight"], "sheetContentHeight", 1);
    }
    return description;
}

tools::PackedSheet pack(const Description& description) {
    if (!description.sheet_width) return tools::pack_smallest(description.items, description.padding);
    auto sheet = tools::pack_shelves(description.items, description.padding, *description.sheet_width);
    if (!sheet || sheet->height > *description.sheet_height) {
        throw std::runtime_error("the frames do not fit into " +
                                 std::to_string(*description.sheet_width) + "x" +
                                 std::to_string(*description.sheet_height));
    }
    sheet->width = *description.sheet_width;
    sheet->height = *description.sheet_height;
    return *sheet;
}

// One frame a line, so that a module stays easy to read and to compare.
std::string descriptor_text(const tools::PackedSheet& sheet, const Description& description) {
    std::string text = "{\n  \"sheet\": {\n    \"frames\": [\n";
    for (std::size_t i = 0; i < sheet.frames.size(); ++i) {
        const auto& f = sheet.frames[i];
        text += "      {\"x\": " + std::to_string(f.x) + ", \"y\": " + std::to_string(f.y) +
                ", \"width\": " + std::to_string(f.width) + ", \"height\": " + std::to_string(f.height);
        if (const auto& trim = description.trims[i]) {
            text += ", \"sourceX\": " + std::to_string(trim->x) + ", \"sourceY\": " + std::to_string(trim->y) +
                    ", \"sourceWidth\": " + std::to_string(trim->width) +
                    ", \"sourceHeight\": " + std::to_string(trim->height);
        }
        text += std::string("}") + (i + 1 < sheet.frames.size() ? ",\n" : "\n");
    }
    text += "    ],\n    \"sheetContentWidth\": " + std::to_string(sheet.width) +
            ",\n    \"sheetContentHeight\": " + std::to_string(sheet.height) +
            "\n  },\n  \"frameIndex\": {\n";
    const auto& index = description.index;
    for (std::size_t i = 0; i < index.size(); ++i) {
        text += "    " + ordered_json(index[i].name).dump() + ": " + std::to_string(index[i].item + 1) +
                (i + 1 < index.size() ? ",\n" : "\n");
    }
    text += "  }\n}\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zef-sheet-pack <description.json> <module.json>\n");
        return 2;
    }
    try {
        const Description description = read_description(argv[1]);
        const std::string text = descriptor_text(pack(description), description);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush()) {
            std::fprintf(stderr, "zef-sheet-pack: %s: cannot be written\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zef-sheet-pack: %s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
