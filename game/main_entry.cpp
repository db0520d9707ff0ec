// The game's executable: a window by default, or headless for a number of frames.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/app/runtime.h"
#include "engine/app/stop_signals.h"
#include "engine/audio/sdl_audio.h"
#include "engine/core/log.h"
#include "frame/main.h"
#include "game/scenes.h"

namespace {

// The defaults and limits are typed out here by hand. They must be kept in step with
// kMaxWindowSide, the 90 frames and the 1136x768 that main falls back on.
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
    "  --window WxH         window size in pixels (default 1136x768), at most 8192 a side\n"
    "                       and, with a window, at most the display's size\n";

// The largest window side the renderers are asked for: the memory of a picture grows with its area.
constexpr int kMaxWindowSide = 8192;

// A variable that is set but empty counts as unset. With neither variable usable, the folder falls
// under the current directory, so it then depends on where the game was started.
std::filesystem::path default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "zef";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/zef";
    return std::filesystem::current_path() / "zef-data";
}

std::filesystem::path default_res_dir(const char* argv0) {
    std::error_code ec;
    // The link resolves to the real executable, so the resources are found from any working
    // directory and through symbolic links. argv[0] serves only when the link cannot be read.
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0);
    return exe.parent_path() / "resources";
}

// Returns the exit status so that main can write `return fail(...)`. Status 2 marks a refused
// command line, apart from the 1 used when the window or the screenshot fails.
int fail(const std::string& message) {
    std::fprintf(stderr, "zef: %s\n(try zef --help)\n", message.c_str());
    return 2;
}

// A whole number from 0 to `max` written with digits only, or nothing.
std::optional<long long> whole_number(std::string_view text, long long max) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so the end test is what refuses
    // "12x". It takes a minus sign, hence the separate test, which refuses "-0" too; leading
    // blanks and a plus sign are errors already, and so is a number too long for long long.
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

// "WxH" with both sides from 1 to kMaxWindowSide, or nothing.
std::optional<std::pair<int, int>> window_size(std::string_view text) {
    // Splits at the first x: "1136x768" gives 1136 and 768, while "10x20x30" leaves "20x30" as the
    // height, which whole_number refuses.
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto w = whole_number(text.substr(0, x), kMaxWindowSide);
    const auto h = whole_number(text.substr(x + 1), kMaxWindowSide);
    if (!w || !h || *w < 1 || *h < 1) return std::nullopt;
    return std::pair{static_cast<int>(*w), static_cast<int>(*h)};
}

// The documents folder given on the command line must take the settings file.
std::string unwritable_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    // A folder that already exists is no error here, so the same call serves a first run and later
    // ones. An empty string returned at the end means the folder can be used.
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot create the documents folder " + folder.string() + ": " + ec.message();
    if (!std::filesystem::is_directory(folder, ec)) return folder.string() + " is not a folder";
    // Creating a file in a folder takes both write and search permission, so both are asked for.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the documents folder " + folder.string() + ": " + std::strerror(errno);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::optional<long long> frames;
    std::optional<std::pair<int, int>> window;
    std::string screenshot;
    std::filesystem::path res = default_res_dir(argv[0]);
    std::filesystem::path data = default_data_dir();
    bool data_given = false;
    // Options are read from left to right and the first fault ends the program, so --help answers
    // only if nothing before it was refused. A repeated option overwrites the earlier value.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves `i` on, so the loop does not read the value as an option again. Whatever follows
        // is taken, even another option: `--res --headless` names a folder called --headless.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--frames") {
            const char* v = value();
            // The assignment sits inside the test: a refused number leaves `frames` empty and ends
            // in fail.
            if (!v || !(frames = whole_number(v, std::numeric_limits<int>::max())))
                return fail(std::string("--frames takes a number of frames from 0 to ") +
                            std::to_string(std::numeric_limits<int>::max()) + (v ? std::string(", not ") + v : ""));
        } else if (a == "--screenshot") {
            const char* v = value();
            if (!v || !*v) return fail("--screenshot takes a file name");
            screenshot = v;
        } else if (a == "--res") {
            const char* v = value();
            if (!v || !*v) return fail("--res takes a folder");
            res = v;
        } else if (a == "--data") {
            const char* v = value();
            if (!v || !*v) return fail("--data takes a folder");
            data = v;
            data_given = true;
        } else if (a == "--window") {
            const char* v = value();
            if (!v || !(window = window_size(v)))
                return fail("--window takes a size such as 1136x768, each side from 1 to " +
                            std::to_string(kMaxWindowSide) + (v ? std::string(", not ") + v : ""));
        } else {
            return fail("unknown option " + a);
        }
    }
    // Checked after the loop so that the options may come in any order. The test asks whether
    // `frames` was given, not whether it is above zero, so `--frames 0` needs --headless as well.
    if (!headless && frames) return fail("--frames needs --headless");
    if (!headless && !screenshot.empty()) return fail("--screenshot needs --headless");
    if (!std::filesystem::is_directory(res / "res")) return fail("no res/ folder in " + res.string() + " (see --res)");
    // A folder asked for must work; the default one that cannot be written only warns (the game
    // plays on without saving).
    if (data_given) {
        if (const std::string fault = unwritable_folder(data); !fault.empty()) return fail(fault);
    }
    // `window` itself stays optional, because the display check further down applies only to a
    // size that was asked for.
    const auto [width, height] = window.value_or(std::pair{1136, 768});

    zef::BootOptions options;
    options.resource_dir = res;
    options.documents_dir = data;
    options.register_scenes = zef::register_scenes;
    if (headless) {
        // Set up before the runtime exists, so a stop signal that comes while the game is being
        // built is noticed too.
        engine::watch_stop_signals();
        int status = 0;
        {
            // The inner block destroys the game and then the runtime before main returns. The game
            // is built on the runtime, so it must be declared second and go first.
            engine::HeadlessRuntime runtime(width, height);
            zef::Game game(runtime, std::move(options));
            runtime.frames(frames.value_or(90));
            if (engine::stop_requested()) {
                // Follows the shell's convention: SIGTERM, number 15, gives 143. A stopped run
                // writes no screenshot, since the picture would not be of the last frame asked
                // for.
                status = 128 + engine::stop_signal();
            } else if (!screenshot.empty() && !runtime.screenshot(screenshot)) {
                std::fprintf(stderr, "zef: cannot write the screenshot %s\n", screenshot.c_str());
                status = 1;
            }
        }
        return status;
    }
    if (window) {
        // A window larger than the display cannot be shown whole.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            SDL_DisplayMode mode;
            // Only display 0 is compared. If SDL cannot start video or tell the mode, the check is
            // passed over and the window runtime below decides.
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && (width > mode.w || height > mode.h))
                return fail("--window " + std::to_string(width) + "x" + std::to_string(height) +
                            " is larger than the display (" + std::to_string(mode.w) + "x" + std::to_string(mode.h) + ")");
        }
    }
    engine::WindowRuntime runtime(width, height, "Zef");
    if (!runtime.ok()) return 1;
    // Opened only for a run with a window, and only once that window is known to work; a headless
    // run leaves `options.audio` at its default.
    options.audio = engine::open_sound_device();
    zef::Game game(runtime, std::move(options));
    runtime.run();
    return 0;
}
