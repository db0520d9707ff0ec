// zef-placeholder-art <source root> <output root> [--gallery FILE]
// Both roots contain res/. Every picture that a sheet module or image list under <source root>/res
// names, and that <source root>/res does not hold, is drawn into <output root>/res with its "@2x"
// twin, each frame from its look in res/art/looks.json (a named box where no look fits). A picture
// is drawn again only when the JSON that names it or the tool is newer than the one drawn before,
// or when the looks of its frames changed. <output root>/art-report.json tells which frames got
// which look and which fell back to a named box; --gallery writes a contact sheet of every frame.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "tools/placeholder_art/art_report.h"
#include "tools/placeholder_art/gallery.h"
#include "tools/placeholder_art/looks.h"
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

bool newer_than_sources(const fs::path& drawn, const fs::path& named_by, fs::file_time_type tool) {
    std::error_code error;
    const auto drawn_time = fs::last_write_time(drawn, error);
    if (error) return false;
    const auto data_time = fs::last_write_time(named_by, error);
    return !error && drawn_time > data_time && drawn_time > tool;
}

fs::path twin_of(const fs::path& file) {
    fs::path twin = file;
    twin.replace_filename(file.stem().string() + "@2x" + file.extension().string());
    return twin;
}

struct Job {
    const tools::Picture* picture = nullptr;
    std::vector<std::optional<tools::LookMatch>> looks;
    bool drawn = false;
};

// Draws the pictures on `threads` threads, the largest first so that none is left alone at the end.
void draw_all(std::vector<Job>& jobs, std::vector<std::unique_ptr<tools::Painter>>& painters,
              const fs::path& output_root) {
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
        return a.picture->width * a.picture->height > b.picture->width * b.picture->height;
    });
    std::atomic<std::size_t> next{0};
    auto work = [&](tools::Painter& painter) {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Job& job = jobs[i];
            const fs::path target = output_root / job.picture->path;
            job.drawn = painter.paint(*job.picture, job.looks, target, 1) &&
                        painter.paint(*job.picture, job.looks, twin_of(target), 2);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < painters.size(); ++t) threads.emplace_back(work, std::ref(*painters[t]));
    work(*painters.front());
    for (auto& thread : threads) thread.join();
}

Tally draw_missing(const fs::path& source_root, const fs::path& output_root,
                   std::vector<std::unique_ptr<tools::Painter>>& painters,
                   const std::vector<tools::Picture>& pictures, tools::ArtReport& report,
                   const std::map<std::string, std::string>& before) {
    Tally tally;
    const auto tool = tool_time();
    std::vector<Job> jobs;
    for (const auto& picture : pictures) {
        std::error_code error;
        if (fs::exists(source_root / picture.path, error)) {
            ++tally.real;
            report.add_real(picture);
            // A twin drawn before the real picture came would win over it on large screens.
            const fs::path twin = twin_of(fs::path(picture.path));
            if (!fs::exists(source_root / twin, error)) fs::remove(output_root / twin, error);
            continue;
        }
        auto looks = report.add_drawn(picture);
        const fs::path target = output_root / picture.path;
        const auto earlier = before.find(picture.path);
        if (earlier != before.end() && earlier->second == report.stamp(picture.path) &&
            newer_than_sources(target, picture.named_by, tool) &&
            newer_than_sources(twin_of(target), picture.named_by, tool)) {
            ++tally.up_to_date;
            continue;
        }
        jobs.push_back({&picture, std::move(looks), false});
    }
    draw_all(jobs, painters, output_root);
    for (const auto& job : jobs) {
        if (job.drawn) {
            ++tally.drawn;
        } else {
            report.forget_stamp(job.picture->path);
            ++tally.failed;
        }
    }
    return tally;
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    fs::path gallery_file;
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gallery" && i + 1 < argc) {
            gallery_file = argv[++i];
        } else {
            roots.push_back(arg);
        }
    }
    if (roots.size() != 2) {
        engine::log_line("usage: zef-placeholder-art <source root> <output root> [--gallery FILE]");
        return 2;
    }
    const fs::path source_root = roots[0];
    const fs::path output_root = roots[1];
    std::error_code error;
    if (!fs::is_directory(source_root / "res", error)) {
        engine::log_line("zef-placeholder-art: " + (source_root / "res").string() + " is not a folder");
        return 2;
    }
    const auto table = tools::LookTable::load(source_root / "res/art/looks.json");
    // One painter a thread, each with its own fonts; they are made here, before any thread runs,
    // since starting the font and image libraries is not safe to do at once.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::unique_ptr<tools::Painter>> painters;
    for (unsigned i = 0; i < threads; ++i) {
        painters.push_back(std::make_unique<tools::Painter>(ZEF_PLACEHOLDER_FONT, table));
    }
    const auto pictures = tools::collect_pictures(source_root);
    const fs::path report_file = output_root / "art-report.json";
    const auto before = tools::ArtReport::read_stamps(report_file);
    tools::ArtReport report(source_root, table, painters.front()->fonts());
    const Tally tally = draw_missing(source_root, output_root, painters, pictures, report, before);
    report.check_looks();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.write(report_file, seconds);
    if (!gallery_file.empty() && !tools::write_gallery(gallery_file, source_root, output_root, pictures, report)) {
        return 1;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", seconds);
    engine::log_line("zef-placeholder-art: " + std::to_string(tally.drawn) + " drawn, " +
                     std::to_string(tally.up_to_date) + " up to date, " + std::to_string(tally.real) +
                     " real, " + std::to_string(tally.failed) + " failed, " +
                     std::to_string(report.fallback_count()) + " frames without a look, " +
                     std::to_string(report.faults().size()) + " faults in the looks, in " + time + " s");
    for (const auto& fault : report.faults()) engine::log_line("zef-placeholder-art: " + fault);
    return tally.failed == 0 ? 0 : 1;
}
