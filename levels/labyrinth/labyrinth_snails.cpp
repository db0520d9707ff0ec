// Snails patrol their paths: they crawl left and right, turn at the ends, at the edge of the walk
// rectangles and at rocks, push Zef out of their way, bar his steps into their box, and hide in
// their shell for a while when tapped.
#include "engine/app/runtime.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "levels/labyrinth/labyrinth.h"

namespace zef::lab {

namespace {

constexpr double kLeftEndMargin = 40.0;  // a snail turns this far inside its path's left end
constexpr double kPushFree = 10.0;       // the hero this near the snail's x is not pushed
constexpr double kHidden = 2000.0;       // ms in the shell
constexpr double kOut = 1000.0;          // ms after coming out before crawling on

void queue_sound(const char* key) { gb().sfx->newQueue({queue_item(key)}); }

bool moving(const snail_record& snail) { return snail.animation == "l_move" || snail.animation == "r_move"; }

const char* sound_of(const std::string& state) {
    if (state.ends_with("_move")) return "ulitka_move";
    if (state.ends_with("_revers")) return "ulitka_rotate";
    if (state.ends_with("_unhide")) return "ulitka_unhide";
    return "ulitka_hide";
}

// The state's animation, later: the timer holds the snail weakly.
void play_later(const std::shared_ptr<snail_record>& snail, double delay, const std::string& state) {
    std::weak_ptr<snail_record> weak = snail;
    timer_add(delay, [weak, state] {
        if (auto s = weak.lock()) snail_play(*s, state);
    });
}

}  // namespace

void snail_play(snail_record& snail, const std::string& state) {
    snail.animation = state;
    if (snail.handle.state) snail.handle.state->setAnimation(0, state, false);
    queue_sound(sound_of(state));
}

void snail_completed(snail_record& snail) {
    if (moving(snail)) snail_play(snail, snail.animation);
}

void snail_event(const std::shared_ptr<snail_record>& snail, const std::string& name) {
    if (name != "ended") return;
    const std::string& state = snail->animation;
    if (state == "r_revers") snail_play(*snail, "r_move");
    else if (state == "l_revers") snail_play(*snail, "l_move");
    else if (state == "l_hide") play_later(snail, kHidden, "l_unhide");
    else if (state == "r_hide") play_later(snail, kHidden, "r_unhide");
    else if (state == "l_unhide") play_later(snail, kOut, "l_move");
    else if (state == "r_unhide") play_later(snail, kOut, "r_move");
}

// Every snail moves or turns and renews its box; the hero's x when a snail pushes him (the later
// snail decides).
std::optional<double> labyrinth::move_snails(walk_point hero) {
    std::optional<double> push;
    std::vector<const walk_rect*> all;
    for (const auto& r : markers_.walk) all.push_back(&r);
    for (const auto& snail : level_.ulitki_data) {
        if (!snail->path || !snail->handle.skeleton) continue;
        engine::Group& group = *snail->handle.skeleton->group;
        const double x = group.x, y = group.y;
        double proposed = x;
        if (snail->animation == "l_move") proposed = x - settings_.snail_speed;
        else if (snail->animation == "r_move") proposed = x + settings_.snail_speed;
        const bool free = check_step({proposed, y}, {x, y}, all, level_.rocks_data).x;
        const walk_rect& path = *snail->path;
        if (free && path.min_x + kLeftEndMargin < proposed && proposed < path.max_x) {
            group.x = proposed;
        } else if (snail->animation == "l_move") {
            snail_play(*snail, "r_revers");
        } else if (snail->animation == "r_move") {
            snail_play(*snail, "l_revers");
        }
        if (!free) continue;
        const double w = group.width();
        box b{group.x - w / 2, path.min_y, group.x - w / 2 + w, path.max_y};
        snail->bounds = b;
        if (hero.y < b.min_y || hero.y > b.max_y) continue;
        if (b.min_x <= hero.x && hero.x <= group.x - kPushFree) push = b.min_x - 1;
        else if (group.x + kPushFree <= hero.x && hero.x <= b.max_x) push = b.max_x + 1;
    }
    return push;
}

// A tap while Zef stands hides the first crawling snail under it: true when the touch ends there.
bool labyrinth::snail_tap(walk_point at) {
    if (hero_.move_to.flag) return false;
    for (const auto& snail : level_.ulitki_data) {
        if (!snail->handle.skeleton || !moving(*snail)) continue;
        const engine::Group& group = *snail->handle.skeleton->group;
        const double w = group.width(), h = group.height();
        if (group.x - w / 2 <= at.x && at.x <= group.x + w / 2 && group.y - h <= at.y && at.y <= group.y) {
            snail_play(*snail, snail->animation == "l_move" ? "l_hide" : "r_hide");
            return true;
        }
    }
    return false;
}

}  // namespace zef::lab
