#pragma once
// The real game, booted headless with the test level under real level ids and the game's map
// recording its entries; what played is read from the headless audio, what shows from the tree.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/headless_audio.h"
#include "frame/game_fixture.h"
#include "frame/test_level.h"
#include "menus/outside_helpers.h"

namespace zef::testing {

// A screenshot read back as RGBA pixels; empty when the file cannot be read.
class ShotPixels {
public:
    explicit ShotPixels(const std::string& path) {
        if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~ShotPixels() {
        if (surface_) SDL_FreeSurface(surface_);
    }
    ShotPixels(const ShotPixels&) = delete;
    ShotPixels& operator=(const ShotPixels&) = delete;
    bool ok() const { return surface_ != nullptr; }
    // Red, green and blue at a pixel.
    std::vector<int> rgb(int x, int y) const {
        const auto* p = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }

private:
    SDL_Surface* surface_ = nullptr;
};

using testing_support::count_drawn;
using testing_support::drawn_from;
using testing_support::find_drawn;
using testing_support::find_named;

class LevelServicesTest : public GameTest {
protected:
    static constexpr const char* kLevelIds[] = {"ants01", "lab01", "home01"};

    // Boots, lets the map fade in and enters the level.
    void boot_into(const std::string& level_id = "ants01") {
        BootOptions b = options();
        b.audio = audio;
        if (!resource_dir.empty()) b.resource_dir = resource_dir;
        boot(std::move(b));
        for (const char* id : kLevelIds) {
            runtime->scenes().registerScene(id, [this, id] { return std::make_unique<test_level>(id, levels); });
        }
        runtime->scenes().registerScene("map", [this] { return std::make_unique<recorded_map>(map_visits); });
        runtime->wait(kFade + 100);
        enter(level_id);
    }

    // A new run on fresh settings: the game shut down, its settings file and every record gone.
    void reboot_into(const std::string& level_id) {
        shutdown();
        std::filesystem::remove(docs.path() / "settings.json");
        audio = std::make_shared<engine::HeadlessAudio>();
        levels = {};
        map_visits = {};
        changes.clear();
        boot_into(level_id);
    }

    test_level& level() {
        EXPECT_NE(levels.current, nullptr) << "no test level is shown";
        return *levels.current;
    }

    // The level-complete panel's group on the stage, or null.
    engine::DisplayObject* panel() { return find_named(runtime->stage(), congrathelper::kGroupName); }

    // The plays of a sound file by its name ("star_to_bag", "congratulation_theme").
    int plays_of(const std::string& name) const {
        return static_cast<int>(std::count_if(audio->plays().begin(), audio->plays().end(), [&](const auto& p) {
            return p.path.ends_with("/" + name + ".mp3");
        }));
    }

    // The digit frames shown under root, read left to right; with a side, only those whose centre
    // lies left (or right) of the content centre.
    enum class side { any, left, right };
    static std::string digits_under(const engine::DisplayObject& root, side where = side::any) {
        std::vector<std::pair<double, std::string>> found;
        engine::findObject(root, [&](const engine::DisplayObject& o) {
            const std::string frame = drawn_from(o);
            if (!o.effectivelyVisible() || frame.size() != 1 || frame[0] < '0' || frame[0] > '9') return false;
            const engine::Bounds b = o.contentBounds();
            const bool left = (b.xMin + b.xMax) / 2 < engine::Screen::kContentWidth / 2;
            if (where == side::any || left == (where == side::left)) found.emplace_back(b.xMin, frame);
            return false;
        });
        std::sort(found.begin(), found.end());
        std::string digits;
        for (const auto& entry : found) digits += entry.second;
        return digits;
    }

    // The panel's two numbers: stars won and stars to win.
    std::pair<std::string, std::string> panel_numbers() {
        engine::DisplayObject* p = panel();
        if (!p) return {};
        return {digits_under(*p, side::left), digits_under(*p, side::right)};
    }

    // Taps the centre of the panel's picture drawn from the frame.
    void tap_panel(const std::string& frame) {
        engine::DisplayObject* p = panel();
        ASSERT_NE(p, nullptr);
        engine::DisplayObject* picture = find_drawn(*p, frame);
        ASSERT_NE(picture, nullptr) << frame;
        testing_support::tap_on(*runtime, *picture);
    }

    // The panel animation's length until its buttons have grown to their size.
    static constexpr double kButtonsShown = 2500.0;

    std::shared_ptr<engine::HeadlessAudio> audio = std::make_shared<engine::HeadlessAudio>();
    std::filesystem::path resource_dir;  // empty: the built resource folder
    test_level::visits levels;

};

}  // namespace zef::testing
