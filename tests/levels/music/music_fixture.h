#pragma once
// The snail choir booted headless, and a player who wins it as a child would: first trying each
// flute to hear its pitch, then listening to the lead and playing each phrase back on the flute
// of the same pitch, checking the coloured note that shows with each sung note.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "levels/music/music01.h"
#include "menus/map_fixture.h"

namespace zef::testing {

// The sounds' stems: the lead sings "music_u<n>", a flute plays "music_f<n>" of the same pitch.
inline std::string sound_stem(const engine::PlayRecord& p) {
    const auto slash = p.path.find_last_of('/');
    std::string base = slash == std::string::npos ? p.path : p.path.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

inline const std::vector<std::string>& flute_colours() {
    static const std::vector<std::string> c = {"red", "orange", "yellow", "green", "blue", "darkblue", "violet", "pink"};
    return c;
}

class MusicTest : public virtual MapTest {
protected:
    static nlohmann::json opening_settings() {
        return settings_with_completed({"home01", "ants01", "lab01", "run01", "birds01", "lab02", "run02"});
    }

    // Boots on the map and enters the level through its cut-scene's play button.
    void enter_level(const nlohmann::json& settings = opening_settings()) {
        boot_map(settings);
        runtime->scenes().gotoScene("kadr", {{"level", "music01"}});
        runtime->wait(kFade + 100);
        ASSERT_EQ(scene(), "kadr");
        tap("kadr_play");
        for (int i = 0; i < 100 && scene() != "music01"; ++i) runtime->frames(1);
        ASSERT_EQ(scene(), "music01");
        entered_at = runtime->now();
    }

    music01& level() {
        auto* m = dynamic_cast<music01*>(runtime->scenes().current());
        EXPECT_NE(m, nullptr);
        return *m;
    }

    // The centre of the flute drawn in the colour (the dark one that always shows).
    engine::Point flute_centre(const std::string& colour) const {
        auto found = shown("flute_" + colour);
        EXPECT_FALSE(found.empty()) << "no flute " << colour;
        if (found.empty()) return {};
        const auto b = found.front()->contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    void tap_flute(const std::string& colour) {
        const auto c = flute_centre(colour);
        runtime->tap(c.x, c.y);
    }

    // Plays started since `from` (an index into the play record) whose stem starts with the prefix.
    std::vector<std::string> plays_since(size_t from, const std::string& prefix) const {
        std::vector<std::string> out;
        const auto& all = audio->plays();
        for (size_t i = from; i < all.size(); ++i) {
            const std::string s = sound_stem(all[i]);
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        }
        return out;
    }

    // Tries every flute once and learns which pitch each plays: pitch n -> flute colour.
    std::map<std::string, std::string> learn_flutes() {
        std::map<std::string, std::string> by_pitch;
        for (const auto& colour : flute_colours()) {
            const size_t mark = audio->plays().size();
            tap_flute(colour);
            runtime->wait(100);
            const auto heard = plays_since(mark, "music_f");
            EXPECT_EQ(heard.size(), 1u) << colour;
            if (!heard.empty()) by_pitch[heard.back().substr(7)] = colour;
        }
        return by_pitch;
    }

    // Listens until the lead has sung a phrase and been quiet for a while; returns the flute colours
    // of its notes, each checked against the coloured note shown as it was sung.
    std::vector<std::string> listen(const std::map<std::string, std::string>& by_pitch, double give_up_ms = 60000) {
        std::vector<std::string> phrase;
        size_t mark = audio->plays().size();
        double quiet = 0;
        const double until = runtime->now() + give_up_ms;
        while (runtime->now() < until && !is_shown("congrat_b_front_1")) {
            runtime->frames(1);
            const auto sung = plays_since(mark, "music_u");
            mark = audio->plays().size();
            for (const auto& s : sung) {
                const std::string pitch = s.substr(7);
                auto it = by_pitch.find(pitch);
                EXPECT_NE(it, by_pitch.end()) << "no flute plays " << s;
                if (it == by_pitch.end()) continue;
                // The note fades in over a few frames.
                bool seen = false;
                for (int f = 0; f < 10 && !seen; ++f) {
                    runtime->frames(1);
                    seen = is_shown("n_" + it->second);
                }
                EXPECT_TRUE(seen) << "the note of " << s << " is not shown";
                phrase.push_back(it->second);
                quiet = 0;
            }
            if (sung.empty()) quiet += engine::kFrameMs;
            if (!phrase.empty() && quiet >= 1200) break;
        }
        return phrase;
    }

    // Plays the level to its panel; the number of phrases played back.
    int play_to_the_end() {
        const auto by_pitch = learn_flutes();
        int played = 0;
        while (!is_shown("congrat_b_front_1") && played < 60) {
            const auto phrase = listen(by_pitch);
            if (phrase.empty()) break;
            for (const auto& colour : phrase) {
                tap_flute(colour);
                runtime->wait(150);
            }
            ++played;
        }
        const double until = runtime->now() + 60000;
        while (runtime->now() < until && !is_shown("congrat_b_front_1")) runtime->wait(100);
        return played;
    }

    double entered_at = 0;
};

}  // namespace zef::testing
