#pragma once
// The harbour level booted headless, and a player who reads the crane, the boxes' labels and the
// quest pictures from the display tree, knows the columns from the layout, and drives the crane by
// its three buttons until every quest platform holds the boxes it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "levels/crane/crane_level.h"
#include "game/scenes.h"
#include "menus/map_fixture.h"

namespace zef::testing {

// A column of the layout: where its boxes stand, floor 1 first.
struct crane_column {
    int platform = 0;
    double x = 0;
    std::vector<double> floor_y;
};

// What the screen shows of one column: the types of its boxes from the bottom.
struct seen_column {
    std::vector<std::string> stack;
};

class CraneTest : public virtual MapTest {
protected:
    std::uint32_t seed = 7;

    static nlohmann::json settings_opening(const std::string& id) {
        std::vector<std::string> done;
        for (const auto& level : level_ids())
            if (level != id) done.push_back(level);
        return settings_with_completed(done);
    }

    void boot_seeded(const nlohmann::json& settings) {
        write_file(docs.path() / "settings.json", settings.dump());
        BootOptions b = options();
        b.seed = seed;
        audio = std::make_shared<engine::HeadlessAudio>();
        b.audio = audio;
        boot(b);
        runtime->wait(1500);
    }

    void enter_through_kadr() {
        boot_seeded(settings_opening("kran01"));
        runtime->scenes().gotoScene("kadr", {{"level", "kran01"}});
        runtime->wait(kFade + 300);
        tap("kadr_play");
        runtime->wait(kFade + 200);
        ASSERT_EQ(scene(), "kran01");
    }

    void enter_level(const nlohmann::json& settings = nullptr) {
        boot_seeded(settings.is_null() ? settings_opening("kran01") : settings);
        enter("kran01");
        ASSERT_EQ(scene(), "kran01");
    }

    // Enters the level on a layout changed by `edit` (the layout module is loaded and changed
    // before the scene reads it).
    void enter_level_with(const std::function<void(nlohmann::json& layers)>& edit) {
        boot_seeded(settings_opening("kran01"));
        auto layout = record().modules->load("res.kran.kran01_leveldata");
        ASSERT_NE(layout, nullptr);
        edit((*layout)["kran_01b"]);
        enter("kran01");
        ASSERT_EQ(scene(), "kran01");
    }

    // Carries the top box of one column onto another.
    void carry(double from, double to) {
        slide_to(from);
        down_and_up();
        slide_to(to);
        down_and_up();
    }

    crane_level* level() { return dynamic_cast<crane_level*>(runtime->scenes().current()); }

    // --- The layout, as its file holds it ---

    static std::vector<crane_column> layout_columns() {
        const auto text = read_file(std::filesystem::path(ZEF_TEST_SOURCE_DIR) / "res/kran/kran01_leveldata.json");
        const auto data = nlohmann::json::parse(text);
        std::map<std::pair<int, int>, crane_column> by_place;
        for (const auto& layer : data["kran_01b"]) {
            for (const auto& a : layer["assets"]) {
                const std::string name = a.value("name", "");
                if (!name.starts_with("boxrect_")) continue;
                const auto& up = a["userprops"];
                const int platform = up["platform"].is_string() ? std::stoi(up["platform"].get<std::string>())
                                                                 : up["platform"].get<int>();
                auto& c = by_place[{platform, up["place"].get<int>()}];
                c.platform = platform;
                c.x = a["x"].get<double>();
                const size_t floor = up["floor"].get<size_t>();
                if (c.floor_y.size() < floor) c.floor_y.resize(floor);
                c.floor_y[floor - 1] = a["y"].get<double>();
            }
        }
        std::vector<crane_column> out;
        for (auto& [key, c] : by_place) out.push_back(c);
        return out;
    }

    // The x of each quest platform's type marker (or of another kind of marker).
    static std::map<int, double> quest_markers(const std::string& kind = "deck_type_") {
        const auto text = read_file(std::filesystem::path(ZEF_TEST_SOURCE_DIR) / "res/kran/kran01_leveldata.json");
        const auto data = nlohmann::json::parse(text);
        std::map<int, double> out;
        for (const auto& layer : data["kran_01b"])
            for (const auto& a : layer["assets"])
                if (a.value("name", "").starts_with(kind)) {
                    const auto& p = a["userprops"]["platform"];
                    out[p.is_string() ? std::stoi(p.get<std::string>()) : p.get<int>()] = a["x"].get<double>();
                }
        return out;
    }

    // --- What the screen shows ---

    static void drawn_frames(const engine::DisplayObject& o, std::vector<const engine::DisplayObject*>& out) {
        if (!o.isVisible) return;
        if (o.isGroup()) {
            for (const auto& c : static_cast<const engine::Group&>(o).children()) drawn_frames(*c, out);
            return;
        }
        if (const auto* p = o.propsIfAny(); p && p->contains("frame_name")) out.push_back(&o);
    }
    static std::string frame_of(const engine::DisplayObject& o) {
        return (*o.propsIfAny())["frame_name"].get<std::string>();
    }
    static engine::Point centre(const engine::DisplayObject& o) {
        const auto b = o.contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    std::vector<const engine::DisplayObject*> frames_starting(const std::string& prefix) const {
        std::vector<const engine::DisplayObject*> all, out;
        drawn_frames(runtime->stage(), all);
        for (const auto* o : all)
            if (frame_of(*o).starts_with(prefix)) out.push_back(o);
        return out;
    }
    // Where the level's origin stands on the screen.
    engine::Point world_origin() const {
        const auto found = shown("world");
        return found.empty() ? engine::Point{0, 0} : found.front()->localToContent(0, 0);
    }
    const engine::DisplayObject* crane_body() const {
        const auto found = frames_starting("kran_bodey");
        for (const auto* o : found)
            for (const engine::Group* p = o->parent(); p; p = p->parent())
                if (p->name == "crane") return o;
        return nullptr;
    }
    // The claw's centre in level units.
    engine::Point crane_at() const {
        const auto* body = crane_body();
        if (!body) return {0, 0};
        const auto c = centre(*body);
        const auto w = world_origin();
        return {c.x - w.x, c.y - w.y};
    }

    // The boxes standing in the columns, by reading their labels; a label held by the crane is in
    // no column.
    std::vector<seen_column> seen(const std::vector<crane_column>& columns) const {
        std::vector<seen_column> out(columns.size());
        std::vector<std::vector<std::pair<int, std::string>>> at(columns.size());
        const auto w = world_origin();
        for (const auto* label : frames_starting("e_")) {
            const auto c = centre(*label);
            const double x = c.x - w.x, y = c.y - w.y - 24;
            for (size_t i = 0; i < columns.size(); ++i) {
                if (std::abs(columns[i].x - x) > 5) continue;
                for (size_t f = 0; f < columns[i].floor_y.size(); ++f)
                    if (std::abs(columns[i].floor_y[f] - y) < 5)
                        at[i].push_back({static_cast<int>(f), frame_of(*label).substr(2)});
            }
        }
        for (size_t i = 0; i < at.size(); ++i) {
            std::sort(at[i].begin(), at[i].end());
            for (const auto& [f, t] : at[i]) out[i].stack.push_back(t);
        }
        return out;
    }

    // The type each quest platform shows, by the picture over it.
    std::map<int, std::string> quests_shown() const {
        std::map<int, std::string> out;
        const auto markers = quest_markers();
        const auto w = world_origin();
        for (const auto* picture : frames_starting("d_")) {
            const double x = centre(*picture).x - w.x;
            for (const auto& [platform, mx] : markers)
                if (std::abs(mx - x) < 5) out[platform] = frame_of(*picture).substr(2);
        }
        return out;
    }

    // The sum of the needed counts that the quest platforms show.
    int needed_shown() const {
        int sum = 0;
        const auto markers = quest_markers("deck_quest_");
        const auto w = world_origin();
        for (const auto* digit : frames_starting("d")) {
            const std::string f = frame_of(*digit);
            if (f.size() != 2 || !std::isdigit(static_cast<unsigned char>(f[1]))) continue;
            for (const auto& [platform, mx] : markers)
                if (std::abs(mx - (centre(*digit).x - w.x)) < 5) sum += f[1] - '0';
        }
        return sum;
    }

    // --- The buttons ---

    engine::Point button(const std::string& name) const {
        const auto found = shown(name);
        return found.empty() ? engine::Point{-1, -1} : centre(*found.front());
    }
    void press(const std::string& name) {
        const auto p = button(name);
        runtime->queueTouch(engine::TouchPhase::Began, p.x, p.y);
        runtime->step();
    }
    void release(const std::string& name) {
        const auto p = button(name);
        runtime->queueTouch(engine::TouchPhase::Ended, p.x, p.y);
        runtime->step();
    }
    // A hold of `frames` frames, from the press to the release.
    void hold(const std::string& name, int frames) {
        const auto p = button(name);
        const double ms = (frames - 1) * 33.3333;
        flush_frames();
        if (script) *script << "hold " << p.x << " " << p.y << " " << ms << "\n";
        runtime->hold(p.x, p.y, ms);
    }

    // When set, every hold and every frame stepped is written down as a scenario's lines.
    std::ostringstream* script = nullptr;
    int pending_frames = 0;
    void flush_frames() {
        if (script && pending_frames) *script << "frames " << pending_frames << "\n";
        pending_frames = 0;
    }

    // How far a hold of k frames carries the crane, with its run-down: the feel of the buttons.
    static double slide_of(int k) {
        double d = 0;
        int cf = 0;
        auto dx = [](int c) { return (1 + 29 * (c / 30.0) * (c / 30.0)) / 2; };
        for (int i = 0; i < k; ++i) d += dx(cf = std::min(cf + 1, 30));
        while (cf > 0) d += dx(--cf);
        return d;
    }

    void wait_still() {
        double last = crane_at().x;
        for (int guard = 0; guard < 200; ++guard) {
            watched_step();
            watched_step();
            const double now = crane_at().x;
            if (now == last) return;
            last = now;
        }
    }

    // Slides the crane until its claw is over x.
    void slide_to(double x) {
        for (int tries = 0; tries < 12; ++tries) {
            const double err = x - crane_at().x;
            if (std::abs(err) <= 6) return;
            int k = 1;
            while (k < 400 && slide_of(k + 1) <= std::abs(err)) ++k;
            hold(err > 0 ? "btn_right" : "btn_left", k);
            wait_still();
        }
    }

    // Sends the crane down and waits until it is back at its rest height.
    void down_and_up() {
        const double rest = crane_at().y;
        hold("btn_down", 1);
        watched_until([&] { return crane_at().y > rest + 20; }, 3000);
        watched_until([&] { return crane_at().y <= rest + 0.5; }, 10000);
        for (int i = 0; i < 3; ++i) watched_step();
    }

    // Called after every frame of a descent and rise, when set.
    std::function<void()> watch;
    void watched_step() {
        runtime->step();
        ++pending_frames;
        if (watch) watch();
    }
    void watched_until(const std::function<bool()>& done, double limit_ms) {
        const double until = runtime->now() + limit_ms;
        while (!done() && runtime->now() < until) watched_step();
    }

    bool panel_shown() const { return is_shown("congrat_b_front_1"); }

    // One move of the puzzle: a box from one column to another, or nothing when all is done.
    static std::optional<std::pair<size_t, size_t>> next_move(const std::vector<crane_column>& cols,
                                                              const std::vector<seen_column>& s,
                                                              const std::map<int, std::string>& wanted,
                                                              int turn) {
        auto home_of = [&](const std::string& type) {
            for (const auto& [p, t] : wanted)
                if (t == type) return p;
            return 0;
        };
        auto space = [&](size_t i) { return s[i].stack.size() < cols[i].floor_y.size(); };
        auto misplaced = [&](size_t i, const std::string& t) { return cols[i].platform != home_of(t); };
        auto wrong_on = [&](size_t i) {
            for (const auto& t : s[i].stack)
                if (misplaced(i, t)) return true;
            return false;
        };
        // A top box that can go home, onto a column that holds no stranger.
        for (size_t i = 0; i < cols.size(); ++i) {
            if (s[i].stack.empty() || !misplaced(i, s[i].stack.back())) continue;
            const int home = home_of(s[i].stack.back());
            for (size_t j = 0; j < cols.size(); ++j)
                if (cols[j].platform == home && space(j) && !wrong_on(j)) return std::pair{i, j};
        }
        // Otherwise dig: the top of a quest column that holds a stranger first, then any other.
        std::vector<size_t> dig;
        for (int pass = 0; pass < 2 && dig.empty(); ++pass)
            for (size_t i = 0; i < cols.size(); ++i)
                if (wrong_on(i) && (pass == 1 || wanted.count(cols[i].platform))) dig.push_back(i);
        if (dig.empty()) return std::nullopt;
        const size_t from = dig[static_cast<size_t>(turn) % dig.size()];
        // Park it: in the yard first, then on a column that holds a stranger already.
        std::optional<size_t> park;
        auto rank = [&](size_t j) { return wanted.count(cols[j].platform) == 0 ? 0 : wrong_on(j) ? 1 : 2; };
        for (size_t j = 0; j < cols.size(); ++j) {
            if (!space(j) || cols[j].platform == cols[from].platform) continue;
            if (!park || rank(j) < rank(*park)) park = j;
        }
        if (!park) return std::nullopt;
        return std::pair{from, *park};
    }

    // Plays like a child until the panel shows; false when it does not come in `moves` moves.
    bool play_to_panel(int moves) {
        const auto cols = layout_columns();
        const auto wanted = quests_shown();
        if (wanted.empty()) return false;
        for (int turn = 0; turn < moves && !panel_shown(); ++turn) {
            const auto move = next_move(cols, seen(cols), wanted, turn);
            if (!move) {
                for (int i = 0; i < 60; ++i) watched_step();
                continue;
            }
            slide_to(cols[move->first].x);
            down_and_up();
            slide_to(cols[move->second].x);
            down_and_up();
        }
        for (int i = 0; i < 60 && !panel_shown(); ++i) watched_step();
        return panel_shown();
    }
};

}  // namespace zef::testing
