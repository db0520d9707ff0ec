// zef-scenario [--res DIR] [--data DIR] [--seed N] SCRIPT
// Runs the game headless from a script, one command a line ('#' starts a comment), and stops at the
// first failed expectation with "line N: <expected>, <found>" and a non-zero exit.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/audio/headless_audio.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "tools/scenario/frame_match.h"

namespace {

struct Options {
    std::filesystem::path res = ZEF_DEFAULT_RES_DIR;
    std::filesystem::path data;
    std::optional<std::uint32_t> seed;
    std::string script;
};

class Runner {
public:
    explicit Runner(Options o) : options_(std::move(o)) {}

    int run(std::istream& in) {
        std::string line;
        while (std::getline(in, line)) {
            ++number_;
            if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::string command;
            if (!(words >> command)) continue;
            std::string rest;
            std::getline(words, rest);
            if (auto start = rest.find_first_not_of(" \t"); start != std::string::npos) rest = rest.substr(start);
            else rest.clear();
            if (!execute(command, rest)) return 1;
        }
        boot();
        return 0;
    }

private:
    bool failed(const std::string& expected, const std::string& found) {
        std::fprintf(stderr, "line %d: %s, %s\n", number_, expected.c_str(), found.c_str());
        return false;
    }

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

    bool numbers(const std::string& rest, std::vector<double>& out, size_t n) {
        std::istringstream in(rest);
        double v;
        while (in >> v) out.push_back(v);
        return out.size() == n;
    }

    bool execute(const std::string& command, const std::string& rest) {
        if (command == "settings") {
            if (game_) return failed("settings before the first frame", "the game is already running");
            auto j = nlohmann::json::parse(rest, nullptr, false);
            if (j.is_discarded()) return failed("a JSON record", rest);
            std::filesystem::create_directories(options_.data);
            std::ofstream(options_.data / "settings.json") << rest;
            return true;
        }
        if (command == "seed") {
            if (game_) return failed("seed before the first frame", "the game is already running");
            char* end = nullptr;
            const unsigned long v = std::strtoul(rest.c_str(), &end, 10);
            if (rest.empty() || *end != '\0' || v > 0xffffffffUL) return failed("seed N", rest);
            options_.seed = static_cast<std::uint32_t>(v);
            return true;
        }
        boot();
        std::vector<double> n;
        if (command == "wait") {
            if (!numbers(rest, n, 1)) return failed("wait MS", rest);
            runtime_->wait(n[0]);
        } else if (command == "frames") {
            if (!numbers(rest, n, 1)) return failed("frames N", rest);
            runtime_->frames(static_cast<int>(n[0]));
        } else if (command == "tap") {
            if (!numbers(rest, n, 2)) return failed("tap X Y", rest);
            runtime_->tap(n[0], n[1]);
        } else if (command == "drag") {
            if (!numbers(rest, n, 5)) return failed("drag X1 Y1 X2 Y2 MS", rest);
            runtime_->drag(n[0], n[1], n[2], n[3], n[4]);
        } else if (command == "hold") {
            if (!numbers(rest, n, 3)) return failed("hold X Y MS", rest);
            runtime_->hold(n[0], n[1], n[2]);
        } else if (command == "tap-frame") {
            std::istringstream in(rest);
            std::string name;
            int k = 1;
            in >> name >> k;
            const engine::DisplayObject* target = touchable_drawn(name, k);
            if (!target) return failed("a visible object drawn from " + name + " that takes touches", "none");
            const engine::Bounds b = target->contentBounds();
            runtime_->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        } else if (command == "drag-frame") {
            std::istringstream in(rest);
            std::string name;
            in >> name;
            std::string numbers_text;
            std::getline(in, numbers_text);
            if (name.empty() || !numbers(numbers_text, n, 3)) return failed("drag-frame NAME X Y MS", rest);
            const engine::DisplayObject* target = touchable_drawn(name, 1);
            if (!target) return failed("a visible object drawn from " + name + " that takes touches", "none");
            const engine::Bounds b = target->contentBounds();
            runtime_->drag((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, n[0], n[1], n[2]);
        } else if (command == "goto") {
            std::istringstream in(rest);
            std::string id;
            in >> id;
            std::string params_text;
            std::getline(in, params_text);
            auto params = params_text.find_first_not_of(" \t") == std::string::npos
                              ? nlohmann::json::object()
                              : nlohmann::json::parse(params_text, nullptr, false);
            if (id.empty() || !params.is_object()) return failed("goto ID [JSON record]", rest);
            if (!runtime_->scenes().hasScene(id)) return failed("a scene " + id, "none registered");
            zef::go_to_scene(id, std::move(params));
        } else if (command == "key") {
            if (rest.empty()) return failed("key NAME", "nothing");
            runtime_->key(rest);
        } else if (command == "expect-scene") {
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
            if (!runtime_->screenshot(rest)) return failed("a screenshot in " + rest, "none written");
        } else if (command == "dump") {
            std::ofstream(rest) << runtime_->dumpTree().dump(1);
        } else {
            return failed("a command", command);
        }
        return true;
    }

    // The k-th (from 1) visible object drawn from name that takes touches, front-most first.
    const engine::DisplayObject* touchable_drawn(const std::string& name, int k) {
        int seen = 0;
        for (const auto* o : zef::testing::find_drawn(runtime_->stage(), name)) {
            if (!o->hasTouchListeners() && !o->hasTapListeners()) continue;
            if (++seen == k) return o;
        }
        return nullptr;
    }

    bool expect_setting(const std::string& rest) {
        const auto space = rest.find(' ');
        if (space == std::string::npos) return failed("expect-setting POINTER VALUE", rest);
        const std::string pointer = rest.substr(0, space);
        const auto expected = nlohmann::json::parse(rest.substr(space + 1), nullptr, false);
        if (expected.is_discarded()) return failed("a JSON value", rest.substr(space + 1));
        std::ifstream file(options_.data / "settings.json");
        const auto settings = nlohmann::json::parse(file, nullptr, false);
        if (settings.is_discarded()) return failed("settings.json", "no readable file");
        try {
            const auto& found = settings.at(nlohmann::json::json_pointer(pointer));
            if (found != expected) return failed(pointer + " = " + expected.dump(), found.dump());
        } catch (const std::exception&) {
            return failed(pointer + " = " + expected.dump(), "nothing there");
        }
        return true;
    }

    Options options_;
    int number_ = 0;
    std::unique_ptr<engine::HeadlessRuntime> runtime_;
    std::unique_ptr<zef::Game> game_;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--res" || a == "--data" || a == "--seed") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--res") o.res = v;
            else if (a == "--data") o.data = v;
            else o.seed = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (a == "--help") {
            std::puts("usage: zef-scenario [--res DIR] [--data DIR] [--seed N] SCRIPT");
            return 0;
        } else {
            o.script = a;
        }
    }
    if (o.script.empty()) {
        std::fputs("usage: zef-scenario [--res DIR] [--data DIR] [--seed N] SCRIPT\n", stderr);
        return 2;
    }
    std::ifstream script(o.script);
    if (!script) {
        std::fprintf(stderr, "cannot read %s\n", o.script.c_str());
        return 2;
    }
    // Without --data the run gets a documents folder of its own, removed when the run ends.
    std::filesystem::path own_data;
    if (o.data.empty()) {
        own_data = std::filesystem::temp_directory_path() / ("zef-scenario-" + std::to_string(::getpid()));
        std::filesystem::remove_all(own_data);
        o.data = own_data;
    }
    int status = 0;
    {
        Runner runner(std::move(o));
        status = runner.run(script);
    }
    if (!own_data.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(own_data, ec);
    }
    return status;
}
