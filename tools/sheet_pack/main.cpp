// zef-sheet-pack <description.json> <module.json>
// The description lists frames and their sizes:
//   {"frames": {"<name>": [width, height], ...}, "padding": 2}
// and may fix the sheet's size with "sheetContentWidth" and "sheetContentHeight". The module
// written is a sheet descriptor whose frame positions follow the order of the description.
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

struct Description {
    std::vector<tools::PackItem> items;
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
        if (!size.is_array() || size.size() != 2) {
            throw std::runtime_error("frame \"" + name + "\" needs [width, height]");
        }
        description.items.push_back({name, positive_int(size[0], "the width of " + name, 1),
                                     positive_int(size[1], "the height of " + name, 1)});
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
std::string descriptor_text(const tools::PackedSheet& sheet) {
    std::string text = "{\n  \"sheet\": {\n    \"frames\": [\n";
    for (std::size_t i = 0; i < sheet.frames.size(); ++i) {
        const auto& f = sheet.frames[i];
        text += "      {\"x\": " + std::to_string(f.x) + ", \"y\": " + std::to_string(f.y) +
                ", \"width\": " + std::to_string(f.width) + ", \"height\": " +
                std::to_string(f.height) + "}" + (i + 1 < sheet.frames.size() ? ",\n" : "\n");
    }
    text += "    ],\n    \"sheetContentWidth\": " + std::to_string(sheet.width) +
            ",\n    \"sheetContentHeight\": " + std::to_string(sheet.height) +
            "\n  },\n  \"frameIndex\": {\n";
    for (std::size_t i = 0; i < sheet.frames.size(); ++i) {
        text += "    " + ordered_json(sheet.frames[i].name).dump() + ": " + std::to_string(i + 1) +
                (i + 1 < sheet.frames.size() ? ",\n" : "\n");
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
        const std::string text = descriptor_text(pack(read_description(argv[1])));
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
