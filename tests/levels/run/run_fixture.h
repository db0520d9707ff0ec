#pragma once
// The runner levels booted headless, and a player who reads the thought bubble and the dice faces
// from the display tree and swipes the dice until they show what the bubble asks for.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "levels/run/run_level.h"
#include "game/scenes.h"
#include "menus/map_fixture.h"

namespace zef::testing {

// What looks alike to a child: a die face and the bubble picture that asks for it.
inline std::string face_for_bubble(const std::string& bubble) {
    static const std::map<std::string, std::string> shapes = {{"bubble_circle", "dice_circle"},
                                                              {"bubble_rect", "dice_rectangle"},
                                                              {"bubble_romb", "dice_romb"},
                                                              {"bubble_tri", "dice_triangle"}};
    const auto it = shapes.find(bubble);
    return it == shapes.end() ? bubble : it->second;
}

// The families of faces: tools, colours, shapes.
inline int face_family(const std::string& face) {
    static const std::set<std::string> colours = {"dice_blue", "dice_green", "dice_red", "dice_yellow"};
    static const std::set<std::string> shapes = {"dice_circle", "dice_rectangle", "dice_romb", "dice_triangle"};
    if (colours.count(face)) return 2;
    if (shapes.count(face)) return 3;
    return 1;
}

inline void collect_frames(const engine::DisplayObject& o, std::vector<const engine::DisplayObject*>& out) {
    if (!shown(o)) return;
    if (o.isGroup()) {
        for (const auto& c : static_cast<const engine::Group&>(o).children()) collect_frames(*c, out);
        return;
    }
    if (const auto* p = o.propsIfAny(); p && p->contains("frame_name")) out.push_back(&o);
}

inline const engine::DisplayObject* find_named(const engine::DisplayObject& o, const std::string& name) {
    if (o.name == name && shown(o)) return &o;
    if (!o.isGroup()) return nullptr;
    for (const auto& c : static_cast<const engine::Group&>(o).children())
        if (const auto* found = find_named(*c, name)) return found;
    return nullptr;
}

class RunTest : public virtual MapTest {
protected:
    void TearDown() override { fixture_.reset(); }

    // The settings in which the level is open: every level before it completed.
    static nlohmann::json settings_opening(const std::string& id) {
        std::vector<std::string> done;
        for (const auto& level : level_ids()) {
            if (level == id) break;
            done.push_back(level);
        }
        return settings_with_completed(done);
    }

    // Boots on the map, then plays the level's cut-scene and taps its play button.
    void enter_through_kadr(const std::string& id) {
        boot_map(settings_opening(id));
        runtime->scenes().gotoScene("kadr", {{"level", id}});
        runtime->wait(kFade + 300);
        tap("kadr_play");
        runtime->wait(kFade + 200);
        ASSERT_EQ(scene(), id);
    }

    void enter_level(const std::string& id) {
        boot_map(settings_opening(id));
        enter(id);
        ASSERT_EQ(scene(), id);
    }

    // The engine behind the level shown (for the tests of its rules, not for the players).
    std::shared_ptr<runhelper> runner() {
        if (fixture_) return fixture_;
        auto* level = dynamic_cast<run_level*>(runtime->scenes().current());
        return level ? level->runner() : nullptr;
    }

    // --- What the screen shows ---

    // The pictures of the thought bubble: over the hero's head, drawn from dice or bubble frames.
    std::vector<std::string> bubble_asks() const {
        std::vector<std::string> out;
        const auto* hero = find_named(runtime->stage(), "zef");
        if (!hero) return out;
        std::vector<const engine::DisplayObject*> frames;
        collect_frames(*hero, frames);
        for (const auto* o : frames) {
            const std::string f = frame_of(*o);
            if ((f.starts_with("dice_") || f.starts_with("bubble_")) && !f.starts_with("bubble_dot")) out.push_back(f);
        }
        return out;
    }

    // The faces a die shows (one, once its roll has ended).
    std::vector<std::string> die_faces(int i) const {
        std::vector<std::string> out;
        const auto* d = find_named(runtime->stage(), "dice_" + std::to_string(i));
        if (!d) return out;
        std::vector<const engine::DisplayObject*> frames;
        collect_frames(*d, frames);
        for (const auto* o : frames)
            if (frame_of(*o) != "dice_rect_1") out.push_back(frame_of(*o));
        return out;
    }

    engine::Bounds die_bounds(int i) const {
        const auto* d = find_named(runtime->stage(), "dice_" + std::to_string(i));
        return d ? d->contentBounds() : engine::Bounds{};
    }

    int dice_count() const {
        int n = 0;
        while (find_named(runtime->stage(), "dice_" + std::to_string(n + 1))) ++n;
        return n;
    }

    // A vertical swipe on die i, `dy` units (negative: up).
    void swipe_die(int i, double dy = -70) {
        const auto b = die_bounds(i);
        const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
        runtime->drag(cx, cy - dy / 2, cx, cy + dy / 2, 100);
    }

    // --- Touches by the rules, for the tests of the engine ---

    engine::Point die_centre(int i) const {
        const auto b = die_bounds(i);
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }

    // One touch: began at `from`, one move to each point of `moves`, ended at the last.
    void touch(engine::Point from, const std::vector<engine::Point>& moves) {
        runtime->queueTouch(engine::TouchPhase::Began, from.x, from.y);
        runtime->step();
        engine::Point last = from;
        for (const auto& m : moves) {
            runtime->queueTouch(engine::TouchPhase::Moved, m.x, m.y);
            runtime->step();
            last = m;
        }
        runtime->queueTouch(engine::TouchPhase::Ended, last.x, last.y);
        runtime->step();
    }

    void roll_up(int i) {
        const auto c = die_centre(i);
        touch(c, {{c.x, c.y - 60}});
    }

    // Rolls die i up until it shows `face`.
    void set_die(int i, int face) {
        for (int guard = 0; guard < 8 && runner()->dice()[static_cast<size_t>(i - 1)]->next_side != face; ++guard)
            roll_up(i);
    }

    void set_dice_right() {
        for (int i = 1; i <= static_cast<int>(runner()->dice().size()); ++i)
            set_die(i, runner()->answers()[static_cast<size_t>(i - 1)]);
    }

    // The live obstacle on the hero's floor, if any.
    std::shared_ptr<runhelper::obstacle> live_obstacle() {
        auto r = runner();
        if (!r) return nullptr;
        for (const auto& o : r->obstacle_list())
            if (o->z_index == r->hero_floor() && !o->completed) return o;
        return nullptr;
    }

    double position(const runhelper::obstacle& o) { return runner()->spawn_x() + o.group->x; }

    // Steps until a new obstacle comes on the hero's floor (a round has started).
    std::shared_ptr<runhelper::obstacle> next_round(const std::shared_ptr<runhelper::obstacle>& previous,
                                                    double limit_ms = 30000) {
        std::shared_ptr<runhelper::obstacle> found;
        run_until(
            [&] {
                auto r = runner();
                if (!r || r->level_finished()) return true;
                return (found = live_obstacle()) && found != previous;
            },
            limit_ms);
        auto r = runner();
        return r && !r->level_finished() && found != previous ? found : nullptr;
    }

    // Clears rounds with the dice until a floor drop begins.
    void clear_until_drop(const std::shared_ptr<runhelper>& r) {
        auto o = live_obstacle();
        while (o && r->bubble_group()->name != "bubble_out") {
            set_dice_right();
            run_until([&] { return o->completed; }, 15000);
            if (r->bubble_group()->name == "bubble_out") break;
            o = next_round(o);
        }
    }

    bool panel_shown() const { return is_shown("congrat_b_front_1"); }

    // An engine on a layout of the test's own, with run01's obstacles and dice, in the stage.
    std::shared_ptr<runhelper> start_fixture(const nlohmann::json& layers, int start_floor) {
        const run_level_row& row = *run_level_row_of("run01");
        auto& ih = *record().ih;
        runner_params p;
        p.level_name = "fixture";
        std::vector<sheet_request> requests;
        for (const auto& s : row.sheets) requests.push_back({.text = s});
        requests.push_back({.atlas = "res.common.interface_atlas"});
        p.sheets = ih.collectSheets("res.run", requests);
        p.group = runtime->display().newGroup(&runtime->stage());
        p.interface_group = runtime->display().newGroup(&runtime->stage());
        p.level_data = layers;
        dice_type tools, colours;
        for (const auto& k : row.kinds) {
            p.game_obstacles.push_back({k.name, k.oy, ih.getAnimationData(k.export_path), k.snd});
            tools.dice.push_back(k.tool_face);
            tools.bubble.push_back(k.tool_face);
            tools.zef_anim_name.push_back(k.hero_animation);
        }
        colours.dice = colours.bubble = {"dice_blue", "dice_green", "dice_red", "dice_yellow"};
        p.dice_types = {tools, colours};
        p.start_obstacle_layer = start_floor;
        fixture_ = runhelper::start(p);
        return fixture_;
    }
    std::shared_ptr<runhelper> fixture_;

    // Plays like a child until the level-complete panel shows: whenever a die shows a face of the
    // kind that the bubble asks for but not the one it asks for, swipe it up one face.
    bool play_to_panel(double limit_ms) {
        const double until = runtime->now() + limit_ms;
        while (!panel_shown()) {
            if (runtime->now() >= until) return false;
            const auto asks = bubble_asks();
            bool rolled = false;
            for (int i = 1; i <= dice_count() && !asks.empty(); ++i) {
                const auto faces = die_faces(i);
                if (faces.size() != 1) continue;  // still rolling
                for (const auto& ask : asks) {
                    const std::string wanted = face_for_bubble(ask);
                    if (face_family(wanted) == face_family(faces[0]) && wanted != faces[0]) {
                        swipe_die(i);
                        rolled = true;
                        break;
                    }
                }
                if (rolled) break;
            }
            runtime->frames(rolled ? 9 : 3);
        }
        return true;
    }
};

}  // namespace zef::testing
