// zef-scenario [--res DIR] [--data DIR] [--out DIR] [--seed N] SCRIPT
// Runs the game headless from a script, one command a line ('#' starts a comment), and stops at the
// first failed expectation or malformed line with "line N: <expected>, <found>" and a non-zero exit.
// Pictures and dumps named by a relative path go into the --out folder.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/app/stop_signals.h"
#include "engine/audio/headless_audio.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "tools/scenario/frame_match.h"

namespace {

namespace fs = std::filesystem;

const char* const kUsage = "usage: zef-scenario [--res DIR] [--data DIR] [--out DIR] [--seed N] SCRIPT\n";

// Only the message for an unknown command uses this text. execute() compares against its own
// literals, so a new command has to be added in both places.
const char* const kCommands =
    "settings, settings-file, seed, wait, frames, tap, drag, hold, tap-frame, tap-drawn, drag-frame, goto, key, expect-scene, "
    "expect-frame, expect-no-frame, expect-setting, shot, dump";

// The keys a player can press; the game reads only the back key (Escape or Backspace on the desktop).
const char* const kKeys[] = {"back"};

// An empty `data` means no --data was given; main fills it in before the Runner is built. An unset
// `seed` reaches the game as an absent value, not as 0.
struct Options {
    fs::path res = ZEF_DEFAULT_RES_DIR;
    fs::path data;
    fs::path out = fs::temp_directory_path() / "zef-scenario-out";
    std::optional<std::uint32_t> seed;
    std::string script;
};

// A whole number from `min` to `max`, digits only.
std::optional<long long> whole_number(std::string_view text, long long min, long long max) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't belong to the number, so "12x" yields
    // 12 without an error; only the comparison of `end` with the end of the text refuses it. A
    // value too large for long long arrives as an error, not wrapped.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// The words of a line.
std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Exactly n finite numbers, each written whole.
bool numbers(const std::string& rest, std::vector<double>& out, size_t n) {
    // Appends to `out` without clearing it, so the count at the end is right only if the caller
    // passes an empty vector. A bad word ends the loop but leaves the numbers before it in `out`,
    // which drag() makes use of. The isfinite test is there because from_chars also reads "inf"
    // and "nan".
    for (const std::string& word : words_of(rest)) {
        double v = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return false;
        out.push_back(v);
    }
    return out.size() == n;
}

// Plays one script against one game. The game doesn't exist until the first command that needs it,
// so that earlier lines can still choose its settings and seed. A failure is printed where it is
// found, and its false travels back through execute() to run(), which ends the script.
class Runner {
public:
    explicit Runner(Options o) : options_(std::move(o)) {}

    // Gives 0 when the whole script passed, 1 at the first failure, and 128 plus the signal when
    // asked to stop, the shell's convention (143 for signal 15).
    int run(std::istream& in) {
        std::string line;
        while (std::getline(in, line)) {
            // Returning here instead of dying on the signal lets main go on to remove the run's
            // own folder.
            if (engine::stop_requested()) return 128 + engine::stop_signal();
            // Counted before blank and comment lines are skipped, so the number in a message is
            // the one an editor shows.
            ++number_;
            // The cut falls at the first '#' wherever it stands, even inside a JSON string or a
            // file name, so no argument can contain one.
            if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::string command;
            if (!(words >> command)) continue;
            std::string rest;
            std::getline(words, rest);
            // Only the ends of the argument text are trimmed; spaces inside it stay, as JSON and
            // file names need them. The loop below also drops '\r', so a script with Windows line
            // ends compares equal in commands such as expect-scene.
            if (auto start = rest.find_first_not_of(" \t"); start != std::string::npos) rest = rest.substr(start);
            else rest.clear();
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
            if (!execute(command, rest)) return 1;
        }
        // A script that is empty or holds only settings lines still starts the game here;
        // otherwise this does nothing.
        boot();
        // A stop that comes during the last line is seen only here, because the check in the loop
        // needs another line to be read.
        return engine::stop_requested() ? 128 + engine::stop_signal() : 0;
    }

private:
    // The result is false in every case, so that a caller can report and leave in one statement:
    // `return failed(...)`.
    bool failed(const std::string& expected, const std::string& found) {
        std::fprintf(stderr, "line %d: %s, %s\n", number_, expected.c_str(), found.c_str());
        return false;
    }

    // Safe to call repeatedly: only the first call builds anything. The folders and the seed are
    // handed over at that moment, so a later change to options_ would not reach the game.
    void boot() {
        if (game_) return;
        runtime_ = std::make_unique<engine::HeadlessRuntime>();
        zef::BootOptions b;
        b.resource_dir = options_.res;
        b.documents_dir = options_.data;
        b.register_scenes = zef::register_scenes;
        b.seed = options_.seed;
        b.audio = std::make_unique<engine::HeadlessAudio>();
        game_ = std::make_unique<zef::Game>(*runtime_, std::move(b));
    }

    // A relative path given for a picture or a dump lies in the output folder.
    fs::path output(const std::string& name) {
        const fs::path path = fs::path(name).is_absolute() ? fs::path(name) : options_.out / name;
        std::error_code ec;
        // The error is dropped on purpose of order: a folder that could not be made shows up when
        // the caller fails to write its file.
        fs::create_directories(path.parent_path(), ec);
        return path;
    }

    bool write_settings(const std::string& text) {
        std::error_code ec;
        fs::create_directories(options_.data, ec);
        std::ofstream file(options_.data / "settings.json", std::ios::binary);
        file << text;
        // Closing flushes what is still buffered, so the test below also sees a write that fails
        // late, as on a full disk, and a file that never opened.
        file.close();
        if (!file) return failed("settings written into " + options_.data.string(), "cannot write");
        return true;
    }

    // Works in two stages: the commands that prepare the game return before boot(), and whatever
    // else comes, even an unknown word, starts the game first. False means that failed() has
    // already printed the reason.
    bool execute(const std::string& command, const std::string& rest) {
        if (command == "settings" || command == "settings-file" || command == "seed") {
            if (game_) return failed(command + " before the first frame", "the game is already running");
        }
        if (command == "settings") {
            // Parsed only to test the syntax, with exceptions off, so bad text gives a discarded
            // value. What is written is the text as typed, with its key order and number formats.
            auto j = nlohmann::json::parse(rest, nullptr, false);
            if (j.is_discarded()) return failed("a JSON record", rest);
            return write_settings(rest);
        }
        if (command == "settings-file") {
            // A settings file of any content, such as the broken one a soak session started from.
            std::ifstream in(rest, std::ios::binary);
            if (rest.empty() || !in) return failed("settings-file PATH of a readable file", rest);
            std::ostringstream text;
            text << in.rdbuf();
            return write_settings(text.str());
        }
        if (command == "seed") {
            const auto v = whole_number(rest, 0, 0xffffffffLL);
            if (!v) return failed("seed N", rest);
            // The range checked above is exactly that of 32 bits, so the cast loses nothing. A
            // seed in the script replaces one from --seed, and the last of several counts.
            options_.seed = static_cast<std::uint32_t>(*v);
            return true;
        }
        boot();
        // Empty for each command, as numbers() requires. In the branches below numbers() is tested
        // first, so n[0] or n[2] is read only once it is known to exist.
        std::vector<double> n;
        if (command == "wait") {
            if (!numbers(rest, n, 1) || n[0] < 0) return failed("wait MS", rest);
            runtime_->wait(n[0]);
        } else if (command == "frames") {
            const auto count = whole_number(rest, 1, std::numeric_limits<int>::max());
            if (!count) return failed("frames N (1 or more)", rest);
            runtime_->frames(*count);
        } else if (command == "tap") {
            if (!numbers(rest, n, 2)) return failed("tap X Y", rest);
            runtime_->tap(n[0], n[1]);
        } else if (command == "drag") {
            return drag(rest);
        } else if (command == "hold") {
            if (!numbers(rest, n, 3) || n[2] < 0) return failed("hold X Y MS", rest);
            runtime_->hold(n[0], n[1], n[2]);
        } else if (command == "tap-frame") {
            return tap_frame(rest);
        } else if (command == "tap-drawn") {
            return tap_drawn(rest);
        } else if (command == "drag-frame") {
            return drag_frame(rest);
        } else if (command == "goto") {
            return go_to(rest);
        } else if (command == "key") {
            if (std::find(std::begin(kKeys), std::end(kKeys), rest) == std::end(kKeys))
                return failed("key back (the only key the game reads)", rest.empty() ? "nothing" : rest);
            runtime_->key(rest);
        } else if (command == "expect-scene") {
            // The expect commands look at the state as it is and run no frames; a script has to
            // let time pass itself before it expects a change.
            const auto& id = runtime_->scenes().currentId();
            if (id != rest) return failed("scene " + rest, "scene " + id);
        } else if (command == "expect-frame") {
            if (zef::testing::find_drawn(runtime_->stage(), rest).empty())
                return failed("a visible object drawn from " + rest, "none");
        } else if (command == "expect-no-frame") {
            const auto found = zef::testing::find_drawn(runtime_->stage(), rest).size();
            if (found) return failed("no visible object drawn from " + rest, std::to_string(found));
        } else if (command == "expect-setting") {
            return expect_setting(rest);
        } else if (command == "shot") {
            if (rest.empty()) return failed("shot FILE", "nothing");
            const fs::path path = output(rest);
            if (!runtime_->screenshot(path.string())) return failed("a screenshot in " + path.string(), "none written");
            std::printf("%s\n", path.c_str());
        } else if (command == "dump") {
            if (rest.empty()) return failed("dump FILE", "nothing");
            const fs::path path = output(rest);
            std::ofstream file(path);
            file << runtime_->dumpTree().dump(1);
            file.close();
            if (!file) return failed("the display tree in " + path.string(), "cannot write");
            std::printf("%s\n", path.c_str());
        } else {
            return failed(std::string("a command (") + kCommands + ")", command);
        }
        return true;
    }

    // drag X1 Y1 X2 Y2 MS [HOLD]: with HOLD, the finger rests HOLD ms at the end point before it
    // lets go.
    bool drag(const std::string& rest) {
        std::vector<double> n;
        // The result is ignored because six numbers are valid too, yet count as false here. The
        // test below compares counts instead: "1 2 3 x 5" leaves 3 numbers for 5 words and is
        // refused, while six good numbers leave six.
        numbers(rest, n, 5);
        const auto words = words_of(rest);
        if ((words.size() != 5 && words.size() != 6) || n.size() != words.size() || n[4] < 0 ||
            (n.size() == 6 && n[5] < 0))
            return failed("drag X1 Y1 X2 Y2 MS [HOLD]", rest);
        if (n.size() == 5) {
            runtime_->drag(n[0], n[1], n[2], n[3], n[4]);
            return true;
        }
        runtime_->queueTouch(engine::TouchPhase::Began, n[0], n[1]);
        runtime_->step();
        // Rounded up to whole frames and at least 1, so a drag of 0 ms still makes one move,
        // straight to the end point.
        const int steps = std::max(1, static_cast<int>(std::ceil(n[4] / engine::kFrameMs)));
        for (int i = 1; i <= steps; ++i) {
            // Runs from 1/steps to exactly 1, so the last move lands on the end point. With 4
            // steps from x = 100 to 200 the moves are at 125, 150, 175 and 200.
            const double t = static_cast<double>(i) / steps;
            runtime_->queueTouch(engine::TouchPhase::Moved, n[0] + (n[2] - n[0]) * t, n[1] + (n[3] - n[1]) * t);
            runtime_->step();
        }
        // The release is not queued until this wait is over, which is what keeps the finger down.
        runtime_->wait(n[5]);
        runtime_->queueTouch(engine::TouchPhase::Ended, n[2], n[3]);
        runtime_->step();
        return true;
    }

    // tap-drawn NAME [K]: any visible object drawn from NAME, listening or not (a touch on it reaches
    // whatever listens beneath or around it); its centre must lie on the screen.
    bool tap_drawn(const std::string& rest) {
        const auto words = words_of(rest);
        // Stays 1 when no K is given. A second word that is not a number from 1 up makes it
        // absent, which the next test reports as a malformed line.
        std::optional<long long> k = 1;
        if (words.size() == 2) k = whole_number(words[1], 1, 1000000);
        if (words.empty() || words.size() > 2 || !k) return failed("tap-drawn NAME [K]", rest);
        const std::string& name = words[0];
        const auto found = zef::testing::find_drawn(runtime_->stage(), name);
        if (static_cast<long long>(found.size()) < *k)
            return failed("a visible object drawn from " + name + " (number " + std::to_string(*k) + ")",
                          std::to_string(found.size()) + " found");
        const engine::Bounds b = found[static_cast<size_t>(*k - 1)]->contentBounds();
        const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
        const auto& screen = runtime_->screen();
        // The visible area is centred on the fixed content area, so its left edge is negative when
        // the screen is wider. With a content width of 320 and an actual width of 360, x may run
        // from -20 to 340.
        const double left = (engine::Screen::kContentWidth - screen.actualContentWidth()) / 2;
        const double top = (engine::Screen::kContentHeight - screen.actualContentHeight()) / 2;
        if (x < left || x > left + screen.actualContentWidth() || y < top || y > top + screen.actualContentHeight())
            return failed("the centre of " + name + " on the screen",
                          "(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        runtime_->tap(x, y);
        return true;
    }

    // drag-frame NAME X Y MS: a finger from the centre of the first visible object drawn from NAME
    // that takes touches to (X, Y), in MS.
    bool drag_frame(const std::string& rest) {
        const auto words = words_of(rest);
        std::vector<double> n;
        if (words.size() != 4 || !numbers(rest.substr(rest.find(words[1])), n, 3) || n[2] < 0)
            return failed("drag-frame NAME X Y MS", rest);
        const engine::DisplayObject* target = touchable_drawn(words[0], 1);
        if (!target) return failed("a visible object drawn from " + words[0] + " that takes touches", "none");
        // Measured once, before the drag starts: the finger sets out from where the object is now.
        const engine::Bounds b = target->contentBounds();
        runtime_->drag((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, n[0], n[1], n[2]);
        return true;
    }

    // The K-th (from 1, front-most first) visible object drawn from NAME that takes touches.
    const engine::DisplayObject* touchable_drawn(const std::string& name, long long k) {
        // Counts only objects that listen. If A, B and C are found and A has no listeners, k = 2
        // gives C. With fewer than k the result is null, which both callers report. They read the
        // bounds before any frame runs, while the pointer is still fresh.
        long long seen = 0;
        for (const auto* o : zef::testing::find_drawn(runtime_->stage(), name)) {
            if (!o->hasTouchListeners() && !o->hasTapListeners()) continue;
            if (++seen == k) return o;
        }
        return nullptr;
    }

    // K counts only the objects that take touches, whereas tap-drawn counts every visible one, so
    // the same K can mean different objects in the two commands.
    bool tap_frame(const std::string& rest) {
        const auto words = words_of(rest);
        std::optional<long long> k = 1;
        if (words.size() == 2) k = whole_number(words[1], 1, 1000000);
        if (words.empty() || words.size() > 2 || !k) return failed("tap-frame NAME [K]", rest);
        const engine::DisplayObject* target = touchable_drawn(words[0], *k);
        if (!target) return failed("a visible object drawn from " + words[0] + " that takes touches", "none");
        const engine::Bounds b = target->contentBounds();
        runtime_->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        return true;
    }

    // goto ID [JSON]: the params are usually a record; any other value is given as it is, as a
    // broken caller would.
    bool go_to(const std::string& rest) {
        std::istringstream in(rest);
        std::string id;
        in >> id;
        std::string params_text;
        std::getline(in, params_text);
        // Without JSON the scene gets an empty record, not null. Text that does not parse becomes
        // a discarded value and is refused together with a missing ID.
        auto params = params_text.find_first_not_of(" \t") == std::string::npos
                          ? nlohmann::json::object()
                          : nlohmann::json::parse(params_text, nullptr, false);
        if (id.empty() || params.is_discarded()) return failed("goto ID [JSON]", rest);
        if (!runtime_->scenes().hasScene(id)) return failed("a scene " + id, "none registered");
        zef::go_to_scene(id, std::move(params));
        return true;
    }

    // Compares with the settings file on disk, not with the game's memory, so a change counts only
    // once it has been saved.
    bool expect_setting(const std::string& rest) {
        // The first space divides the two, so the pointer cannot contain one, while the JSON value
        // after it may.
        const auto space = rest.find(' ');
        if (space == std::string::npos) return failed("expect-setting POINTER VALUE", rest);
        const std::string pointer = rest.substr(0, space);
        if (!pointer.starts_with('/')) return failed("a JSON pointer starting with /", pointer);
        const auto expected = nlohmann::json::parse(rest.substr(space + 1), nullptr, false);
        if (expected.is_discarded()) return failed("a JSON value", rest.substr(space + 1));
        std::ifstream file(options_.data / "settings.json");
        // A missing file and a broken one both give a discarded value, hence the one message for
        // both.
        const auto settings = nlohmann::json::parse(file, nullptr, false);
        if (settings.is_discarded()) return failed("settings.json", "no readable file");
        try {
            const auto& found = settings.at(nlohmann::json::json_pointer(pointer));
            // Compared as JSON values, not as text: 1 equals 1.0, and the order of keys in a
            // record does not matter. A path that leads nowhere throws in at() and ends in the
            // catch.
            if (found != expected) return failed(pointer + " = " + expected.dump(), found.dump());
        } catch (const nlohmann::json::exception&) {
            return failed(pointer + " = " + expected.dump(), "nothing there");
        }
        return true;
    }

    Options options_;
    int number_ = 0;
    // Must stay declared before game_: members are destroyed in reverse order, and the game holds
    // on to this runtime until it is gone.
    std::unique_ptr<engine::HeadlessRuntime> runtime_;
    // Null until boot(); execute() also reads it as the sign that settings and seed come too late.
    std::unique_ptr<zef::Game> game_;
};

// Exit code 2 keeps a wrong call apart from a script that failed, which gives 1.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "zef-scenario: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    engine::watch_stop_signals();
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--res" || a == "--data" || a == "--out" || a == "--seed") {
            // An empty value is refused because an empty `data` or `script` means "not given"
            // further down.
            if (i + 1 >= argc || !*argv[i + 1]) return usage_error(a + " takes a value");
            const std::string v = argv[++i];
            if (a == "--res") o.res = v;
            else if (a == "--data") o.data = v;
            else if (a == "--out") o.out = v;
            else if (const auto seed = whole_number(v, 0, 0xffffffffLL)) o.seed = static_cast<std::uint32_t>(*seed);
            else return usage_error("--seed takes a whole number from 0 to 4294967295, not " + v);
        } else if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a.starts_with("-")) {
            return usage_error("unknown option " + a);
        } else if (!o.script.empty()) {
            return usage_error("one script only (" + o.script + " and " + a + ")");
        } else {
            o.script = a;
        }
    }
    if (o.script.empty()) return usage_error("no script");
    if (!fs::is_directory(o.res / "res")) return usage_error("no res/ folder in " + o.res.string() + " (see --res)");
    std::ifstream script(o.script);
    if (!script) return usage_error("cannot read " + o.script);
    // Without --data the run gets a documents folder of its own, removed when the run ends (also
    // when it is interrupted or terminated).
    fs::path own_data;
    if (o.data.empty()) {
        own_data = fs::temp_directory_path() / ("zef-scenario-" + std::to_string(::getpid()));
        std::error_code ec;
        // The process id keeps runs that overlap apart. Ids are reused, though, so whatever an
        // earlier process left under the same name is cleared, or its settings would leak into
        // this run.
        fs::remove_all(own_data, ec);
        o.data = own_data;
    }
    int status = 0;
    {
        // The inner block destroys the Runner, and with it the game and the runtime, before the
        // folder is removed, so nothing of theirs can write there afterwards. `o` is moved from
        // here on; own_data is a separate copy.
        Runner runner(std::move(o));
        status = runner.run(script);
    }
    // Empty when --data was given, so a folder the caller chose is left alone. An error in the
    // removal does not change the exit status.
    if (!own_data.empty()) {
        std::error_code ec;
        fs::remove_all(own_data, ec);
    }
    return status;
}
