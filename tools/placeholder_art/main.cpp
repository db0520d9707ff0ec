// zef-placeholder-art <source root> <output root>
// Both roots contain res/. Every picture that a sheet module or image list under <source root>/res
// names, and that <source root>/res does not hold, is drawn into <output root>/res, unless the one
// drawn there before is newer than the JSON that names it and than the tool itself.
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/log.h"
#include "tools/placeholder_art/painter.h"
#include "tools/placeholder_art/picture_list.h"

namespace {

namespace fs = std::filesystem;

struct Tally {
    int drawn = 0;
    int up_to_date = 0;
    int real = 0;
    int failed = 0;
};

// When this tool was built: a new way of drawing redraws everything.
fs::file_time_type tool_time() {
    std::error_code error;
    const auto time = fs::last_write_time(fs::read_symlink("/proc/self/exe", error), error);
    return error ? fs::file_time_type::min() : time;
}

bool up_to_date(const fs::path& drawn, const fs::path& named_by, fs::file_time_type tool) {
    std::error_code error;
    const auto drawn_time = fs::last_write_time(drawn, error);
    if (error) return false;
    const auto data_time = fs::last_write_time(named_by, error);
    return !error && drawn_time > data_time && drawn_time > tool;
}

Tally draw_missing(const fs::path& source_root, const fs::path& output_root) {
    Tally tally;
    const auto tool = tool_time();
    tools::Painter painter(ZEF_PLACEHOLDER_FONT);
    for (const auto& picture : tools::collect_pictures(source_root)) {
        std::error_code error;
        if (fs::exists(source_root / picture.path, error)) {
            ++tally.real;
            continue;
        }
        const fs::path target = output_root / picture.path;
        if (up_to_date(target, picture.named_by, tool)) {
            ++tally.up_to_date;
            continue;
        }
        if (painter.paint(picture, target)) {
            ++tally.drawn;
        } else {
            ++tally.failed;
        }
    }
    return tally;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        engine::log_line("usage: zef-placeholder-art <source root> <output root>");
        return 2;
    }
    const fs::path source_root = argv[1];
    const fs::path output_root = argv[2];
    std::error_code error;
    if (!fs::is_directory(source_root / "res", error)) {
        engine::log_line("zef-placeholder-art: " + (source_root / "res").string() +
                         " is not a folder");
        return 2;
    }
    const Tally tally = draw_missing(source_root, output_root);
    engine::log_line("zef-placeholder-art: " + std::to_string(tally.drawn) + " drawn, " +
                     std::to_string(tally.up_to_date) + " up to date, " +
                     std::to_string(tally.real) + " real, " + std::to_string(tally.failed) +
                     " failed");
    return tally.failed == 0 ? 0 : 1;
}
