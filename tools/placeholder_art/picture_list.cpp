/*
 * Finds every picture that the JSON files under res/ name and returns each path once, with its
 * size and frames. Files are walked in sorted order and handed to one collector, which reads a
 * file either as a sheet, whose picture lies beside it under the same name, or as a list of single
 * images. Both kinds end in the same step that drops repeated paths, so the sorted order settles
 * which file's size and frames count. Bad data is logged and skipped at the smallest level
 * possible: a frame, an image or a file.
 */
#include "tools/placeholder_art/picture_list.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Larger sides are surely a typing error in the data; drawing them would only eat memory.
constexpr int max_side = 8192;

void report(const fs::path& file, const std::string& what) {
    engine::log_line("zef-placeholder-art: " + file.string() + ": " + what);
}

// Parse errors end here as an empty result, so one broken file does not stop the others from being
// read.
std::optional<json> read_json(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        report(file, "cannot be read, skipped");
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::exception& error) {
        report(file, std::string("malformed JSON, skipped (") + error.what() + ")");
        return std::nullopt;
    }
}

// A whole number of pixels from a JSON number; content units may carry fractions, which round up.
std::optional<int> pixels(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double v = std::ceil(value.get<double>());
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. The limit of 32768 either way is looser than `max_side` because offsets pass
    // through here too; sensible_size sets the tighter bound for whole pictures.
    if (!std::isfinite(v) || v < -max_side * 4.0 || v > max_side * 4.0) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<int> pixels_at(const json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    return pixels(*it);
}

bool sensible_size(int width, int height) {
    return width > 0 && height > 0 && width <= max_side && height <= max_side;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A picture path must stay inside res/ of the resource root and be a picture we can write.
bool acceptable_path(const std::string& path) {
    const fs::path p(path);
    // rfind with position 0 looks only at the start of the text, so it is a plain prefix test.
    if (p.is_absolute() || path.rfind("res/", 0) != 0) return false;
    // Whole path components are compared: "res/../x.png" is refused, while "res/a..b.png" passes.
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    const std::string ext = lower(p.extension().string());
    return ext == ".png" || ext == ".jpg";
}

// Gathers pictures across all modules. Feed it files one by one with read_module and call take()
// last: that moves the list out, while `seen_` still holds positions in it.
class PictureCollector {
public:
    explicit PictureCollector(fs::path root) : root_(std::move(root)) {}

    void read_module(const fs::path& file) {
        const auto data = read_json(file);
        if (!data || !data->is_object()) return;
        // A module with both keys is read as a sheet only, and one with neither is passed over
        // without a message, since other JSON may live under res/ as well.
        if (data->contains("sheet")) {
            read_sheet(file, *data);
        } else if (data->contains("images")) {
            read_image_list(file, (*data)["images"]);
        }
    }

    std::vector<Picture> take() { return std::move(pictures_); }

private:
    void read_sheet(const fs::path& file, const json& data) {
        const json& sheet = data["sheet"];
        if (!sheet.is_object() || !sheet.contains("frames") || !sheet["frames"].is_array()) {
            report(file, "\"sheet\" has no list \"frames\", skipped");
            return;
        }
        const auto width = pixels_at(sheet, "sheetContentWidth");
        const auto height = pixels_at(sheet, "sheetContentHeight");
        if (!width || !height || !sensible_size(*width, *height)) {
            report(file, "no sensible sheetContentWidth and sheetContentHeight, skipped");
            return;
        }
        Picture picture;
        // With root "root", "root/res/common/a.json" becomes "res/common/a.png". Forward slashes
        // make it comparable with the paths written in image lists, which share `seen_`.
        picture.path = file.lexically_relative(root_).replace_extension(".png").generic_string();
        picture.width = *width;
        picture.height = *height;
        picture.named_by = file;
        const auto names = frame_names(file, data);
        // The map is sorted by position, so its last entry is the highest. A position past the
        // end, such as 5 in a sheet of 3 frames, is only reported; the sheet is still drawn and
        // that name goes unused.
        if (!names.empty() && names.rbegin()->first > sheet["frames"].size()) {
            report(file, "frame \"" + names.rbegin()->second + "\" is at position " +
                             std::to_string(names.rbegin()->first) + " but the sheet has " +
                             std::to_string(sheet["frames"].size()) + " frames");
        }
        picture.frames = read_frames(file, sheet["frames"], names);
        add(std::move(picture));
    }

    // Position (from 1) to name, from frameIndex.
    static std::map<std::size_t, std::string> frame_names(const fs::path& file, const json& data) {
        std::map<std::size_t, std::string> names;
        const auto index = data.find("frameIndex");
        if (index == data.end()) return names;
        if (!index->is_object()) {
            report(file, "\"frameIndex\" is not a record; frames are drawn without names");
            return names;
        }
        for (const auto& [name, position] : index->items()) {
            if (position.is_number_integer() && position.get<long long>() >= 1) {
                // emplace keeps the first name for a position. JSON objects are walked in key
                // order, so of "b" and "a" both at 1, "a" is the one kept.
                names.emplace(position.get<std::size_t>(), name);
            } else {
                report(file, "frame \"" + name + "\" has no position from 1 in \"frameIndex\"");
            }
        }
        return names;
    }

    // Returns false unless all four numbers are present and the size is above zero; `frame` may be
    // half filled then and must be dropped. Offsets may be negative, and nothing here compares the
    // frame with the sheet's size.
    static bool read_rect(const json& f, PictureFrame& frame) {
        if (!f.is_object()) return false;
        const auto x = pixels_at(f, "x");
        const auto y = pixels_at(f, "y");
        const auto w = pixels_at(f, "width");
        const auto h = pixels_at(f, "height");
        if (!x || !y || !w || !h) return false;
        frame.x = x.value_or(0);
        frame.y = y.value_or(0);
        frame.width = w.value_or(0);
        frame.height = h.value_or(0);
        return frame.width > 0 && frame.height > 0;
    }

    static std::vector<PictureFrame> read_frames(const fs::path& file, const json& frames,
                                                 const std::map<std::size_t, std::string>& names) {
        std::vector<PictureFrame> result;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Counted from the source list, not from `result`, so a frame that is left out does
            // not shift the names of those after it. An unnamed third frame is called "#3".
            const std::size_t position = i + 1;
            const auto name = names.find(position);
            PictureFrame frame;
            frame.name = name != names.end() ? name->second : "#" + std::to_string(position);
            if (!read_rect(frames[i], frame)) {
                report(file, "frame " + std::to_string(position) + " (" + frame.name +
                                 ") has no sensible x, y, width and height, left out");
                continue;
            }
            result.push_back(std::move(frame));
        }
        return result;
    }

    void read_image_list(const fs::path& file, const json& images) {
        if (!images.is_object()) {
            report(file, "\"images\" is not a record, skipped");
            return;
        }
        for (const auto& [name, entry] : images.items()) {
            // The length is checked before any element is touched, and elements after the third
            // are ignored.
            if (!entry.is_array() || entry.size() < 3 || !entry[0].is_string()) {
                report(file, "image \"" + name + "\" is not [file path, width, height], left out");
                continue;
            }
            const std::string path = entry[0].get<std::string>();
            const auto width = pixels(entry[1]);
            const auto height = pixels(entry[2]);
            if (!acceptable_path(path)) {
                report(file, "image \"" + name + "\": \"" + path +
                                 "\" is not a .png or .jpg file under res/, left out");
                continue;
            }
            if (!width || !height || !sensible_size(*width, *height)) {
                report(file, "image \"" + name + "\" has no sensible width and height, left out");
                continue;
            }
            Picture picture;
            picture.path = path;
            picture.width = *width;
            picture.height = *height;
            picture.named_by = file;
            // A single image is one frame that covers the whole picture and bears the name it has
            // in the list.
            picture.frames.push_back({name, 0, 0, *width, *height});
            add(std::move(picture));
        }
    }

    void add(Picture picture) {
        // The position stored is the one the picture is about to take. If the path is already
        // known, emplace changes nothing and `it` leads to the earlier picture, whose size and
        // frames stay; only a difference in size is reported.
        const auto [it, added] = seen_.emplace(picture.path, pictures_.size());
        if (added) {
            pictures_.push_back(std::move(picture));
            return;
        }
        const Picture& first = pictures_[it->second];
        if (first.width != picture.width || first.height != picture.height) {
            report(picture.named_by, "\"" + picture.path + "\" is also named by " +
                                         first.named_by.string() + " at another size; " +
                                         "the first size is drawn");
        }
    }

    fs::path root_;
    std::vector<Picture> pictures_;
    // Path to position in `pictures_`; positions stay right when the vector grows, where pointers
    // would not.
    std::map<std::string, std::size_t> seen_;
};

std::vector<fs::path> json_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    if (error) {
        engine::log_line("zef-placeholder-art: " + folder.string() + ": " + error.message());
        return files;
    }
    for (; it != end; it.increment(error)) {
        if (error) break;
        if (it->is_regular_file(error) && it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    // The file system gives no fixed order. Sorting makes the choice between two files that name
    // the same picture the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// `resource_root` is the folder that contains res/, not res/ itself, because picture paths are
// made relative to it and begin with "res/".
std::vector<Picture> collect_pictures(const fs::path& resource_root) {
    PictureCollector collector(resource_root);
    for (const auto& file : json_files(resource_root / "res")) {
        collector.read_module(file);
    }
    return collector.take();
}

}  // namespace tools
