#pragma once
// The birds level as a child sees it: the eggs by the numbers drawn on them, the birds by their
// bodies, the calling bird by its open beak, all read from the display tree; and drags of an egg
// to a bird's feet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/screen.h"
#include "menus/map_fixture.h"
#include "tools/scenario/frame_match.h"

namespace zef::testing {

// The settings that open the birds level: every level before it completed.
inline nlohmann::json settings_opening_birds() {
    return settings_with_completed({"home01", "ants01", "lab01", "run01"});
}

struct seen_egg {
    int number = 0;
    double cx = 0, cy = 0;   // the centre on screen
    bool touchable = false;  // still to be placed
};

struct seen_bird {
    double x = 0;      // the middle of the body
    double feet = 0;   // the bottom of the bird
    double top = 0;
};

class BirdsTest : public virtual MapTest {
protected:
    static constexpr const char* kBodies[] = {"sb_bl_bodey", "sb_gr_bodey", "sb_gr_bodey_1", "sb_or_bodey",
                                              "sb_pi_bodey", "sb_re_bodey", "sb_vi_bodey",   "sb_ye_bodey"};

    // Boots on the map with the audio that records every play, from the resources given.
    void boot_on_map(std::uint32_t seed, const std::filesystem::path& resources = ZEF_TEST_RES_DIR) {
        BootOptions b = options();
        b.seed = seed;
        b.resource_dir = resources;
        audio = std::make_shared<engine::HeadlessAudio>();
        b.audio = audio;
        boot(b);
        runtime->wait(1500);
    }

    // Boots on the map with the level open and enters it through its cut-scene.
    void enter_birds(std::uint32_t seed = 7) {
        write_file(docs.path() / "settings.json", settings_opening_birds().dump());
        boot_on_map(seed);
        go_to_scene("kadr", {{"level", "birds01"}});
        runtime->wait(kFade + 400);
        ASSERT_EQ(scene(), "kadr");
        tap("kadr_play");
        runtime->wait(kFade + 100);
        ASSERT_EQ(scene(), "birds01");
    }

    std::vector<seen_egg> eggs() const {
        std::vector<seen_egg> out;
        for (int n = 1; n <= 20; ++n) {
            for (const auto* o : shown("egg_" + std::to_string(n))) {
                const auto b = o->contentBounds();
                out.push_back({n, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, o->hasTouchListeners()});
            }
        }
        return out;
    }
    std::optional<seen_egg> egg(int number) const {
        for (const auto& e : eggs())
            if (e.number == number) return e;
        return std::nullopt;
    }

    // The birds on screen, left to right: each body's skeleton group gives the whole bird.
    std::vector<seen_bird> birds() const {
        std::vector<seen_bird> out;
        for (const char* body : kBodies) {
            for (const auto* o : shown(body)) {
                const auto whole = o->parent()->contentBounds();
                const auto b = o->contentBounds();
                out.push_back({(b.xMin + b.xMax) / 2, whole.yMax, whole.yMin});
            }
        }
        std::sort(out.begin(), out.end(), [](const seen_bird& a, const seen_bird& b) { return a.x < b.x; });
        return out;
    }

    // The perch index of the bird nearest to x.
    static int nearest(const std::vector<seen_bird>& birds, double x) {
        int best = -1;
        for (int i = 0; i < static_cast<int>(birds.size()); ++i)
            if (best < 0 || std::abs(birds[i].x - x) < std::abs(birds[best].x - x)) best = i;
        return best;
    }

    // The birds whose beaks are open (calling), as perch indices.
    std::vector<int> calling(const std::vector<seen_bird>& perched) const {
        std::vector<int> out;
        for (const char* beak : {"sb_klyv_2", "sb_or_klyv_2"})
            for (const auto* o : shown(beak)) {
                const auto b = o->parent()->contentBounds();  // the whole bird
                out.push_back(nearest(perched, (b.xMin + b.xMax) / 2));
            }
        return out;
    }

    // Drags an egg by its middle to a bird's feet.
    void drag_to(const seen_egg& e, const seen_bird& b, double dy = -5) {
        runtime->drag(e.cx, e.cy, b.x, b.feet + dy, 400);
        runtime->frames(2);
    }

    // Waits until every bird has landed and the hand has come and gone.
    std::vector<seen_bird> wait_for_perched_birds() {
        std::vector<seen_bird> perched;
        bool hand_came = false;
        for (int i = 0; i < 900; ++i) {
            perched = birds();
            bool landed = perched.size() == 8;
            for (const auto& b : perched) landed = landed && b.top > 100;
            const bool hand = is_shown("hand");
            hand_came = hand_came || hand;
            if (landed && hand_came && !hand) break;
            runtime->frames(1);
        }
        return perched;
    }

    // The file name (without extension) of what plays on a channel.
    std::string stem_of(int channel) const {
        const auto* play = audio->playing(channel);
        return play ? std::filesystem::path(play->path).stem().string() : std::string("(silence)");
    }

    int collected() {
        for (const auto& level : record().GD->settings["levels"])
            if (level["name"] == "birds01") return level.value("collected_stars", -1);
        return -1;
    }
};

}  // namespace zef::testing
