// The game's executable: a window by default, or headless for a number of frames.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "engine/app/runtime.h"
#include "engine/audio/sdl_audio.h"
#include "engine/core/log.h"
#include "frame/main.h"
#include "game/scenes.h"

namespace {

const char* kHelp =
    "zef: Zef the fox's adventure\n"
    "\n"
    "usage: zef [options]\n"
    "  --help               this text\n"
    "  --headless           no window: run on the virtual clock (see --frames)\n"
    "  --frames N           headless: run N frames (30 a second), then stop (default 90)\n"
    "  --screenshot FILE    headless: write a PNG of the screen after the last frame\n"
    "  --res DIR            the resource folder, which holds res/ (default: resources beside zef)\n"
    "  --data DIR           the documents folder, where settings.json lives\n"
    "                       (default: $XDG_DATA_HOME/zef, else ~/.local/share/zef)\n"
    "  --window WxH         window size in pixels (default 1136x768)\n";

std::filesystem::path default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "zef";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/zef";
    return std::filesystem::current_path() / "zef-data";
}

std::filesystem::path default_res_dir(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0);
    return exe.parent_path() / "resources";
}

int fail(const std::string& message) {
    std::fprintf(stderr, "zef: %s\n(try zef --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    int frames = 90;
    int width = 1136, height = 768;
    std::string screenshot;
    std::filesystem::path res = default_res_dir(argv[0]);
    std::filesystem::path data = default_data_dir();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v || std::atoi(v) < 0) return fail("--frames takes a number of frames");
            frames = std::atoi(v);
        } else if (a == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v) return fail("--screenshot takes a file name");
            screenshot = v;
        } else if (a == "--res") {
            const char* v = value("--res");
            if (!v) return fail("--res takes a folder");
            res = v;
        } else if (a == "--data") {
            const char* v = value("--data");
            if (!v) return fail("--data takes a folder");
            data = v;
        } else if (a == "--window") {
            const char* v = value("--window");
            if (!v || std::sscanf(v, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
                return fail("--window takes a size such as 1136x768");
        } else {
            return fail("unknown option " + a);
        }
    }
    if (!std::filesystem::is_directory(res / "res")) return fail("no res/ folder in " + res.string() + " (see --res)");

    zef::BootOptions options;
    options.resource_dir = res;
    options.documents_dir = data;
    options.register_scenes = zef::register_scenes;
    if (headless) {
        engine::HeadlessRuntime runtime(width, height);
        zef::Game game(runtime, std::move(options));
        runtime.frames(frames);
        if (!screenshot.empty() && !runtime.screenshot(screenshot)) return 1;
        return 0;
    }
    engine::WindowRuntime runtime(width, height, "Zef");
    if (!runtime.ok()) return 1;
    // Without a sound device the game runs on the headless audio, which keeps the sounds' time.
    auto audio = std::make_unique<engine::SdlAudio>();
    if (audio->is_open()) options.audio = std::move(audio);
    zef::Game game(runtime, std::move(options));
    runtime.run();
    return 0;
}
