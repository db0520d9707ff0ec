#pragma once
// A child playing an ants level: waits until the walker rests at a stone, taps the stone, reads
// the sum under the flowers and the number on each flower from the screen, and taps a flower.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/display_object.h"
#include "menus/map_fixture.h"

namespace zef::testing {

// A resource folder at `folder` that shows the built one through links, but for one file of res/
// ("ants/l02_leveldata.json") that holds `content`.
inline void resources_with(const std::filesystem::path& folder, const std::string& file, const nlohmann::json& content) {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(ZEF_TEST_RES_DIR) / "res";
    const fs::path res = folder / "res";
    const fs::path replaced = fs::path(file);
    const fs::path family = replaced.parent_path();
    fs::create_directories(res / family);
    for (const auto& entry : fs::directory_iterator(built))
        if (entry.path().filename() != family) fs::create_directory_symlink(entry.path(), res / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(built / family))
        if (entry.path().filename() != replaced.filename())
            fs::create_symlink(entry.path(), res / family / entry.path().filename());
    write_file(res / replaced, content.dump());
}

struct drawn_glyph {
    std::string frame;
    double x = 0.0, y = 0.0;  // the centre on screen
};

inline engine::Point centre_of(const engine::DisplayObject& o) {
    const engine::Bounds b = o.contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

inline bool is_digit_frame(const std::string& f) { return f.size() == 1 && f[0] >= '0' && f[0] <= '9'; }

// Every shown picture under `root` whose frame is a digit, "plus" or "minus".
inline void collect_glyphs(const engine::DisplayObject& o, std::vector<drawn_glyph>& out) {
    if (!o.isVisible || o.alpha() <= 0.0) return;
    if (o.isGroup()) {
        for (const auto& child : static_cast<const engine::Group&>(o).children()) collect_glyphs(*child, out);
        return;
    }
    const std::string f = frame_of(o);
    if (is_digit_frame(f) || f == "plus" || f == "minus") {
        const engine::Point c = centre_of(o);
        out.push_back({f, c.x, c.y});
    }
}

// The whole numbers written by glyphs, left to right.
inline std::vector<std::string> read_left_to_right(std::vector<drawn_glyph> glyphs) {
    std::sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    std::vector<std::string> words;
    std::string number;
    for (const auto& g : glyphs) {
        if (is_digit_frame(g.frame)) {
            number += g.frame;
            continue;
        }
        if (!number.empty()) words.push_back(number);
        number.clear();
        words.push_back(g.frame);
    }
    if (!number.empty()) words.push_back(number);
    return words;
}

class AntsPlayer : public virtual MapTest {
protected:
    // Boots on the map with the settings given and the resource folder given.
    void boot_with_resources(const nlohmann::json& settings, const std::filesystem::path& resources) {
        write_file(docs.path() / "settings.json", settings.dump());
        BootOptions b = options();
        b.resource_dir = resources;
        audio = std::make_shared<engine::HeadlessAudio>();
        b.audio = audio;
        boot(b);
        runtime->wait(1500);
    }

    // Enters the level through its cut-scene's play button.
    void enter_level(const std::string& id) {
        runtime->scenes().gotoScene("kadr", {{"level", id}});
        runtime->wait(kFade + 200);
        tap("kadr_play");
        runtime->wait(kFade + 200);
        ASSERT_EQ(scene(), id);
    }

    const engine::DisplayObject* walker() const {
        auto found = shown("ants");
        return found.empty() ? nullptr : found.front();
    }

    bool popup_open() const { return is_shown("flo_centr_1") || is_shown("crab_blue") || is_shown("dim_overlay"); }
    bool panel_open() const { return is_shown("congrat_b_front_1"); }

    // The stone a child would tap: a stone that takes touches, on screen, ahead of the walker.
    const engine::DisplayObject* stone_ahead() const {
        const engine::DisplayObject* ants = walker();
        if (!ants) return nullptr;
        const double wx = centre_of(*ants).x;
        const engine::DisplayObject* best = nullptr;
        for (const char* frame :
             {"flo_stone_1", "flo_stone_2", "flo_stone_3", "crab_bottle", "crab_tablo", "crab_vedro", "crab_vertushk"}) {
            for (const auto* o : shown(frame)) {
                if (!o->hasTouchListeners()) continue;
                const engine::Point c = centre_of(*o);
                if (c.x < wx || c.x > engine::Screen::kContentWidth - runtime->screen().xOffset()) continue;
                if (!best || c.x < centre_of(*best).x) best = o;
            }
        }
        return best;
    }

    // The sum under the flowers, as drawn: {"12", "plus", "5"}; empty until it shows.
    std::vector<std::string> equation() const {
        auto found = shown("equation");
        if (found.empty()) return {};
        std::vector<drawn_glyph> glyphs;
        collect_glyphs(*found.front(), glyphs);
        return read_left_to_right(glyphs);
    }

    static int solve(const std::vector<std::string>& words) {
        EXPECT_EQ(words.size(), 3u);
        if (words.size() != 3) return -1;
        const int a = std::stoi(words[0]), b = std::stoi(words[2]);
        return words[1] == "plus" ? a + b : a - b;
    }

    struct flower {
        const engine::DisplayObject* centre;
        int number;
    };

    // Each flower's centre and the number written on it.
    std::vector<flower> flowers() const {
        std::vector<drawn_glyph> glyphs;
        collect_glyphs(runtime->stage(), glyphs);
        std::vector<flower> out;
        for (const char* frame : {"flo_centr_1", "flo_centr_2", "flo_centr_3"}) {
            for (const auto* o : shown(frame)) {
                const engine::Bounds b = o->contentBounds();
                std::vector<drawn_glyph> on;
                for (const auto& g : glyphs)
                    if (is_digit_frame(g.frame) && g.x > b.xMin && g.x < b.xMax && g.y > b.yMin && g.y < b.yMax)
                        on.push_back(g);
                const auto words = read_left_to_right(on);
                out.push_back({o, words.size() == 1 ? std::stoi(words[0]) : -1});
            }
        }
        return out;
    }

    void tap_object(const engine::DisplayObject& o) {
        const engine::Point c = centre_of(o);
        runtime->tap(c.x, c.y);
    }

    struct balloon {
        const engine::DisplayObject* picture;
        std::vector<std::string> equation;
    };

    // The crab's quiz as drawn: each balloon with its equation, and the number shown on the junk
    // (the digits on no balloon).
    std::vector<balloon> balloons(std::string& shown_number) const {
        std::vector<drawn_glyph> glyphs;
        collect_glyphs(runtime->stage(), glyphs);
        std::vector<balloon> out;
        std::vector<bool> on_balloon(glyphs.size(), false);
        for (const char* frame : {"crab_blue", "crab_green", "crab_red"}) {
            for (const auto* o : shown(frame)) {
                const engine::Bounds b = o->contentBounds();
                std::vector<drawn_glyph> on;
                for (size_t i = 0; i < glyphs.size(); ++i) {
                    const auto& g = glyphs[i];
                    if (g.x > b.xMin && g.x < b.xMax && g.y > b.yMin && g.y < b.yMax) {
                        on.push_back(g);
                        on_balloon[i] = true;
                    }
                }
                out.push_back({o, read_left_to_right(on)});
            }
        }
        std::vector<drawn_glyph> rest;
        for (size_t i = 0; i < glyphs.size(); ++i)
            if (!on_balloon[i] && is_digit_frame(glyphs[i].frame)) rest.push_back(glyphs[i]);
        const auto words = read_left_to_right(rest);
        shown_number = words.size() == 1 ? words[0] : std::string();
        return out;
    }

    bool answer_crab_quiz(bool right) {
        runtime->wait(1100);  // the balloons have floated up
        std::string number;
        if (!run_until([&] { return balloons(number).size() == 3 && !number.empty(); }, 3000)) return false;
        const int wanted = std::stoi(number);
        for (const auto& b : balloons(number)) {
            if ((solve(b.equation) == wanted) == right) {
                tap_object(*b.picture);
                return true;
            }
        }
        ADD_FAILURE() << "no balloon gives " << (right ? "" : "anything but ") << wanted;
        return false;
    }

    // Taps the stone ahead until its quiz opens (a stone being lifted away, or one that the walker
    // has not reached, does not answer).
    void open_next_quiz() {
        const bool opened = run_until(
            [this] {
                if (popup_open()) return true;
                if (const auto* stone = stone_ahead()) {
                    tap_object(*stone);
                    runtime->wait(300);
                }
                return popup_open();
            },
            60000);
        ASSERT_TRUE(opened) << "no quiz opened";
    }

    // Answers the open quiz: right, or with a wrong flower. False when no quiz could be read.
    bool answer_quiz(bool right) {
        if (is_shown("crab_blue")) return answer_crab_quiz(right);
        if (!run_until([this] { return !equation().empty(); }, 3000)) return false;
        runtime->frames(2);
        const int answer = solve(equation());
        for (const auto& f : flowers()) {
            if ((f.number == answer) == right) {
                tap_object(*f.centre);
                return true;
            }
        }
        ADD_FAILURE() << "no flower shows " << (right ? "" : "anything but ") << answer;
        return false;
    }

    // Plays until the level-complete panel shows, answering the first quiz wrong `wrong_first`
    // times before the right flower. Returns the number of quizzes answered right.
    int play_to_the_end(int wrong_first, double limit_ms = 240000) {
        int right = 0, wrong = 0;
        const double until = runtime->now() + limit_ms;
        while (!panel_open() && runtime->now() < until) {
            if (popup_open()) {
                const bool answer_right = wrong >= wrong_first;
                if (!answer_quiz(answer_right)) return right;
                (answer_right ? right : wrong) += 1;
                run_until([this] { return !popup_open(); }, 3000);
                continue;
            }
            if (const auto* stone = stone_ahead()) {
                tap_object(*stone);
                runtime->wait(300);
                continue;
            }
            runtime->step();
        }
        return right;
    }
};

}  // namespace zef::testing
