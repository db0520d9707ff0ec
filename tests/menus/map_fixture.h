#pragma once
// The real game booted headless on the map, with the headless audio that records every play, and
// helpers to find what the screen shows and to touch it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/headless_audio.h"
#include "engine/core/log.h"
#include "frame/game_fixture.h"
#include "frame/globdata.h"
#include "menus/kadr.h"
#include "menus/map.h"
#include "tools/scenario/frame_match.h"

namespace zef::testing {

// The default settings with the named levels completed.
inline nlohmann::json settings_with_completed(const std::vector<std::string>& done) {
    nlohmann::json s = default_settings("en");
    for (auto& level : s["levels"]) {
        for (const auto& id : done)
            if (level["name"] == id) level["completed"] = true;
    }
    return s;
}

class MapTest : public GameTest {
protected:
    // Boots the game on the map (the title screen), with the settings file given, if any, and
    // waits until the black has gone and the logo's buttons have popped up.
    void boot_map(const nlohmann::json& settings = nullptr) {
        if (!settings.is_null()) write_file(docs.path() / "settings.json", settings.dump());
        BootOptions b = options();
        audio = std::make_shared<engine::HeadlessAudio>();
        b.audio = audio;
        boot(b);
        runtime->wait(1500);
    }

    map& the_map() {
        auto* m = dynamic_cast<map*>(runtime->scenes().current());
        EXPECT_NE(m, nullptr) << "the scene shown is " << scene();
        return *m;
    }
    kadr& the_kadr() {
        auto* k = dynamic_cast<kadr*>(runtime->scenes().current());
        EXPECT_NE(k, nullptr) << "the scene shown is " << scene();
        return *k;
    }
    nlohmann::json& settings() { return record().GD->settings; }

    // Every visible object drawn from (or named) `name`, front-most first.
    std::vector<const engine::DisplayObject*> shown(const std::string& name) const {
        return find_drawn(runtime->stage(), name);
    }
    bool is_shown(const std::string& name) const { return !shown(name).empty(); }
    // Taps the centre of the front-most visible object drawn from `name`.
    void tap(const std::string& name) {
        auto found = shown(name);
        ASSERT_FALSE(found.empty()) << "nothing shows " << name;
        const auto bounds = found.front()->contentBounds();
        runtime->tap((bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2);
    }

    // The plays of a sound by its file's name ("logo_intro", "map_theme").
    std::vector<engine::PlayRecord> plays_of(const std::string& name) const {
        std::vector<engine::PlayRecord> out;
        for (const auto& p : audio->plays())
            if (p.path.ends_with("/" + name + ".mp3")) out.push_back(p);
        return out;
    }
    int count_plays(const std::string& name) const { return static_cast<int>(plays_of(name).size()); }
    // The plays that could be heard (an effect plays muted while sound is off).
    int heard_plays(const std::string& name) const {
        int n = 0;
        for (const auto& p : plays_of(name)) n += p.volume > 0.0f ? 1 : 0;
        return n;
    }

    std::shared_ptr<engine::HeadlessAudio> audio;
};

// Collects the log's lines while it lives.
class LogLines {
public:
    LogLines() {
        previous_ = engine::set_log_sink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogLines() { engine::set_log_sink(previous_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    bool contains(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    engine::LogSink previous_;
};

}  // namespace zef::testing
