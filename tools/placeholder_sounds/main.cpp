// zef-placeholder-sounds <source root> <output root>
// Reads <source root>/res/sounds/placeholders.json, {"themes": [...], "effects": [...]} of sound paths
// without extension, and writes <output root>/<path>.mp3 for each one that <source root> lacks: a
// tune for each theme, a short tone for each effect. Files the tool made before and that are newer
// than the tool itself are left alone.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/placeholder_sounds/mp3_writer.h"
#include "tools/placeholder_sounds/synth.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { theme, effect };

struct Counts {
    int written = 0;
    int kept = 0;
    int failed = 0;
};

fs::file_time_type tool_time(const char* argv0) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) self = argv0;
    auto time = fs::last_write_time(self, error);
    return error ? fs::file_time_type::min() : time;
}

bool is_safe_relative(const fs::path& path) {
    if (path.empty() || path.is_absolute()) return false;
    for (const auto& part : path) {
        if (part == "..") return false;
    }
    return true;
}

bool up_to_date(const fs::path& target, fs::file_time_type tool) {
    std::error_code error;
    auto time = fs::last_write_time(target, error);
    return !error && time >= tool;
}

void make_one(const std::string& name, Kind kind, const fs::path& source, const fs::path& output,
              fs::file_time_type tool, Counts& counts) {
    fs::path relative = name + ".mp3";
    if (!is_safe_relative(relative)) {
        std::fprintf(stderr, "placeholder sounds: skipping \"%s\": not a relative path inside the tree\n", name.c_str());
        ++counts.failed;
        return;
    }
    fs::path target = output / relative;
    if (fs::exists(source / relative) || up_to_date(target, tool)) {
        ++counts.kept;
        return;
    }
    std::string stem = relative.stem().string();
    auto samples = kind == Kind::theme ? placeholder::theme_tune(stem) : placeholder::effect_sound(stem);
    auto bytes = placeholder::encode_mp3(samples, placeholder::kSampleRate);
    if (bytes.empty() || !placeholder::write_file(target, bytes)) {
        std::fprintf(stderr, "placeholder sounds: could not write %s\n", target.string().c_str());
        ++counts.failed;
        return;
    }
    ++counts.written;
}

void make_list(const nlohmann::json& list, const char* field, Kind kind, const fs::path& source,
               const fs::path& output, fs::file_time_type tool, Counts& counts) {
    if (!list.contains(field)) return;
    const auto& names = list[field];
    if (!names.is_array()) {
        std::fprintf(stderr, "placeholder sounds: \"%s\" is not a list\n", field);
        ++counts.failed;
        return;
    }
    for (const auto& entry : names) {
        if (!entry.is_string()) {
            std::fprintf(stderr, "placeholder sounds: skipping %s in \"%s\": not a path\n", entry.dump().c_str(), field);
            ++counts.failed;
            continue;
        }
        make_one(entry.get<std::string>(), kind, source, output, tool, counts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zef-placeholder-sounds <source root> <output root>\n");
        return 2;
    }
    fs::path source = argv[1];
    fs::path output = argv[2];
    fs::path list_path = source / "res/sounds/placeholders.json";
    std::ifstream file(list_path);
    if (!file) {
        std::fprintf(stderr, "placeholder sounds: no list at %s, nothing to make\n", list_path.string().c_str());
        return 0;
    }
    nlohmann::json list = nlohmann::json::parse(file, nullptr, false);
    if (list.is_discarded() || !list.is_object()) {
        std::fprintf(stderr, "placeholder sounds: %s is not a JSON object\n", list_path.string().c_str());
        return 1;
    }
    Counts counts;
    fs::file_time_type tool = tool_time(argv[0]);
    make_list(list, "themes", Kind::theme, source, output, tool, counts);
    make_list(list, "effects", Kind::effect, source, output, tool, counts);
    std::printf("placeholder sounds: %d written, %d kept, %d failed\n", counts.written, counts.kept, counts.failed);
    return counts.failed == 0 ? 0 : 1;
}
