#pragma once
// congrathelper: the level-complete panel. `init` records the result in the settings (completed,
// the best star count, a larger star maximum, the stars added to the star currency) and saves;
// then it plays the congratulation music and shows, over the frozen level, a dimmed screen with the
// stars won out of the stars to win, a word of praise in the player's language and two buttons:
// repeat (the level again, through the relay scene) and next (back to the map).
//
// A level calls clean_scene right before init, so that it stands still under the panel. Until the
// animation shows the buttons the back key does nothing; then it presses repeat.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/display/display_object.h"
#include "engine/display/shapes.h"
#include "frame/imghelper.h"

namespace zef {

// A black layer at alpha 0.7 of the given size, centred on the content centre, that takes every
// touch and tap so that nothing under it reacts; put into `parent` and returned. The panel's
// content goes above it in the same group.
std::shared_ptr<engine::Rect> dim_overlay(engine::Group& parent, double width, double height);
// The same over the visible area.
std::shared_ptr<engine::Rect> dim_overlay(engine::Group& parent);

struct congrat_params {
    std::optional<std::string> next{};     // required: the scene of the next button ("map")
    std::optional<std::string> current{};  // required: the finished level's id
    int collected = 0;                   // stars won in this play
    int total = 0;                       // stars this play could have won, when the level knows
};

// What one open panel's hooks and buttons share. Nobody needs to keep it: the panel lives in its
// display group and its callbacks.
struct congrat_panel {
    std::string next, current, lang;
    int collected = 0;
    int max_stars = 0;
    std::function<void()> saved_back;  // the back key's handler from before the panel
    std::weak_ptr<engine::Group> group;
    sheet_list sheets;
    int updater = 0;  // the animation's per-frame work
    std::weak_ptr<engine::AnimationState> state;
    std::shared_ptr<button_element> repeat_button;
};

class congrathelper {
public:
    static constexpr const char* kAnimationPath = "res/congrat/congrat.json";
    static constexpr const char* kGroupName = "congrat";

    // Records the result, saves and opens the panel. Throws ParamsError "No param next!" or
    // "No param current!" before anything is recorded.
    std::shared_ptr<congrat_panel> init(const congrat_params& params);

    // The panel animation's skin: "a3" when every star to win was won (or more), "a2" for more than
    // 0.6 of them, else "a1".
    static std::string getSkinNumber(int won, int to_win);

private:
    void record_result(congrat_panel& panel, int total);
    void start_animation(const std::shared_ptr<congrat_panel>& panel, engine::Group& group);
};

}  // namespace zef
