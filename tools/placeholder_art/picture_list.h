#pragma once
// Finds every picture that the data under a resource root names: the sheet picture of each sheet
// descriptor module and each file of each image list.
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// One rectangle of a picture to be drawn, with the name written on it.
struct PictureFrame {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Picture {
    std::string path;                   // relative to the resource root: "res/common/if_arrow.png"
    int width = 0;
    int height = 0;
    std::vector<PictureFrame> frames;   // a sheet's frames; an image list file is one whole frame
    std::filesystem::path named_by;     // the JSON file that names the picture
};

// Walks every JSON file under <resource_root>/res in a fixed order. A file that cannot be read or
// parsed, and an entry that makes no sense, is logged with its path and skipped. Each picture is
// listed once, the first time it is named.
std::vector<Picture> collect_pictures(const std::filesystem::path& resource_root);

}  // namespace tools
