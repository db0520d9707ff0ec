// The home scene: its create phase in order, its phases, the back button and the end.
#include "levels/home/home_level.h"

#include <cmath>
#include <filesystem>
#include <iterator>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/display/shapes.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "frame/star_in_bag_helper.h"

namespace zef::home {

using nlohmann::json;

namespace {

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;

// Built on first use and kept for the rest of the program, so the returned reference stays good.
// The keys are what queue_sound accepts, so renaming one means changing its callers, including the
// hero's event handler.
const sound_paths& home_sounds() {
    static const sound_paths paths = {
        {"grab", "res/sounds/home_grab_item"},
        {"drop", "res/sounds/home_drop_item"},
        {"home_item_to_bag", "res/sounds/home_item_to_bag"},
        {"bag_open", "res/sounds/bag_open"},
        {"bag_close", "res/sounds/bag_close"},
        {"footstep", "res/sounds/zef_footsteps_home"},
        {"zef_yes", "res/sounds/zef_yes"},
        {"zef_no", "res/sounds/zef_no"},
        {"zef_idle_alarm", "res/sounds/zef_idle_alarm"},
        {"zef_congrat", "res/sounds/zef_congrat"},
        {"door_open", "res/sounds/home_door_open"},
        {"door_close", "res/sounds/home_door_close"},
        {"curtain", "res/sounds/home_curtain"},
        {"home_carpet", "res/sounds/home_carpet"},
        {"tik", "res/sounds/clock_tik"},
        {"tak", "res/sounds/clock_tak"},
        {"cockoo", "res/sounds/clock_cockoo"},
        {"gruz", "res/sounds/clock_gruz"},
        {"water", "res/sounds/home_water"},
        {"button_green_click", "res/sounds/button_green_click"},
        {"button_red_click", "res/sounds/button_red_click"},
    };
    return paths;
}

// The level's entry in the settings, or null.
const json* level_entry(const std::string& id) {
    const globdata& GD = *gb().GD;
    const json* levels = engine::field(GD.settings, "levels");
    // The position counts from 1, so 1 is the array's first entry. Anything below 1 or past the
    // end gives null.
    const int position = GD.levelIndex(id);
    if (!levels || !levels->is_array() || position < 1 || position > static_cast<int>(levels->size())) return nullptr;
    const json& entry = (*levels)[static_cast<size_t>(position - 1)];
    // The name is compared as well, so an array in a different order yields null instead of
    // another level's record. The pointer leads into the settings and must not be kept across
    // changes to them.
    return entry.value("name", "") == id ? &entry : nullptr;
}

// The room's three background pictures, left to right.
constexpr const char* kBackgrounds[3] = {"res/home/1.jpg", "res/home/2.jpg", "res/home/3.jpg"};

// The level's sheets (under res.home), the interface's and the hero's.
std::vector<sheet_request> sheet_requests() {
    return {{.text = "clock_atlas"},
            {.text = "fish_atlas"},
            {.atlas = "res.common.interface_atlas"},
            {.text = "home_interier1"},
            {.text = "items_atlas1"},
            {.text = "rukzak_atlas1"},
            {.atlas = "res.zef.zef_atlas"}};
}

}  // namespace

// Uses the same sheet requests and background names as create, so a sheet added to sheet_requests
// appears in both.
std::vector<std::string> home_level::pictures() {
    return gb().ih->sheetPictures("res.home", sheet_requests(), {std::begin(kBackgrounds), std::end(kBackgrounds)});
}

const home_level_config& home01_config() {
    static const home_level_config config{"home01", "res.home.home1_leveldata", "res.home.rukzak",
                                          "res/home/rukzak.json"};
    return config;
}

// All four edges belong to the zone, which is 270 wide and 170 high and lies against the right
// edge. T shifts it with the screen's vertical offset.
bool in_closed_zone(double x, double y) {
    const double T = getYOffset();
    return x >= kW - 270 && x <= kW && y >= T + 20 && y <= T + 190;
}

// Reaches 600 in from the right edge and is 500 high, so it contains the whole closed zone; a
// point in that one passes both tests.
bool in_open_zone(double x, double y) {
    const double T = getYOffset();
    return x >= kW - 600 && x <= kW && y >= T + 20 && y <= T + 520;
}

void home_level::create(engine::SceneEvent& event) {
    GB& g = gb();
    // 1. Where the back key leads, whether the level was won before, the usage event, the music.
    g.prevscreen = "map";
    const json* entry = level_entry(config_.id);
    // A missing entry or a missing flag counts as not won. The result decides whether the list and
    // the variant are fixed or drawn in choose_list_and_variant.
    completed_before_ = entry && entry->value("completed", false) == true;
    g.analytics.logEvent(config_.id, {{"content_type", "b1"}});
    g.sfx->play(g.sfx->home_theme, {1, -1});
    // 2. The sounds.
    load_sounds();
    // 3. - 4. The groups and the star counter.
    make_groups(event);
    // The counter is placed in the HUD group, so the groups have to exist by now.
    stars_ = g.star_in_bag_helper->init(hud_);
    // 5. The classes, the sheets, the layout and the packing lists.
    classes_ = item_registry::room_classes();
    sheets_ = g.ih->collectSheets("res.home", sheet_requests());
    // The three backgrounds are wrapped as a sheet with frames "1", "2" and "3", so the room can
    // look them up like any other frame. Side by side they are 768 + 768 + 622 = 2158 wide.
    sheets_.push_back(sheet_entry::from_images({{"images",
                                                 {{"1", {kBackgrounds[0], 768, 768}},
                                                  {"2", {kBackgrounds[1], 768, 768}},
                                                  {"3", {kBackgrounds[2], 622, 768}}}}}));
    // Stays an empty array when the layout cannot be read, so createLevel still receives valid
    // input and the scene opens without layers.
    json layers = json::array();
    if (auto layout = atlas_add(config_.layout_module); layout && layout->contains("home2"))
        layers = (*layout)["home2"];
    else engine::log_line("home: the room's layout " + config_.layout_module + " cannot be read");
    if (auto lists = atlas_add(config_.lists_module); lists && lists->contains("rukzaknew") &&
                                                      (*lists)["rukzaknew"].is_array())
        lists_ = (*lists)["rukzaknew"];
    else engine::log_line("home: the packing lists " + config_.lists_module + " cannot be read");
    room_params params;
    for (int i = 1; i <= 3; ++i) {
        const std::string key = "mask" + std::to_string(i);
        const std::filesystem::path path = g.ih->baseDir / ("res/home/" + key + ".png");
        // A missing mask is logged and left out of the map, and the build goes on.
        if (!std::filesystem::exists(path)) engine::log_line("home: the mask " + path.string() + " is missing");
        else params.masks[key] = path.string();
    }
    // 6. - 8. The packing list, the view and the variant.
    choose_list_and_variant();
    // Comes before createLevel, which is given the address of vp_ and so finds its values already
    // filled in.
    make_viewport();
    // 9. The room.
    params.question = question_;
    // The registry and the viewport are passed by address. Both are members of the level, so they
    // outlive this function's local params.
    params.spec_items = &classes_;
    params.collect_star = [this] { collect_star(); };
    params.vp = &vp_;
    table_ = createLevel(*layout_, sheets_, layers, params);
    // 10. The first hint and the arrow hint's timer.
    make_first_hand();
    timer_add(15000, [this] { arrow_hint(); });
    // 11. The hero.
    make_hero();
    // 12. The backpack, the silhouettes and the rest of what the hero may walk to.
    make_backpack();
    make_silhouettes();
    // 13. - 14. Touches and the per-frame work.
    add_listeners();
    // With no earlier time stored, the first frame counts as kFrameMs; after that, times 1000 and
    // 1016 give 16. Without the reset, a time left over from before would make the first step
    // wrong.
    last_frame_.reset();
    enterframe_add([this](const engine::FrameEvent& e) {
        const double elapsed = last_frame_ ? e.time - *last_frame_ : engine::kFrameMs;
        last_frame_ = e.time;
        update_home(elapsed);
    });
    // 15. The arrows and the back button.
    make_arrows();
    make_back_button();
    // 16. Every touch on the content area passes the HUD's listener first.
    make_hit_rect();
}

void home_level::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void home_level::hide(engine::SceneEvent& event) {
    // The scene is cleaned as hiding begins. level_end cleans it too, so clean_scene has to
    // tolerate being called again.
    if (event.phase == engine::ScenePhase::Will) clean_scene();
}

void home_level::load_sounds() { gb().sfx->loadSounds(home_sounds()); }

void home_level::queue_sound(const std::string& key) { gb().sfx->newQueue({queue_item(key)}); }

// Later groups are drawn over earlier ones: the room, then the HUD, then the top group. Inside the
// room the drop layer comes after the layout and so covers it.
void home_level::make_groups(engine::SceneEvent& event) {
    auto& display = gb().runtime->display();
    room_ = display.newGroup(&event.view);
    room_->name = "room";
    layout_ = display.newGroup(room_.get());
    layout_->name = "layout";
    drop_layer_ = display.newGroup(room_.get());
    drop_layer_->name = "drop_layer";
    hud_ = display.newGroup(&event.view);
    hud_->name = "hud";
    top_ = display.newGroup(&event.view);
    top_->name = "top";
}

void home_level::choose_list_and_variant() {
    std::vector<std::string> names;
    for (const auto& layer : lists_) {
        const std::string name = layer.value("name", "");
        // Only entries whose name starts with "sort_" are packing lists; others in the array are
        // passed over.
        if (name.starts_with("sort_")) names.push_back(name);
    }
    auto& random = gb().system->random();
    // Until the level has been won the first list is always used. Afterwards one is drawn: with 3
    // names the draw is 1 to 3, giving index 0 to 2. With no names list_name_ keeps its value.
    if (names.empty()) engine::log_line("home: no packing list in " + config_.lists_module);
    else list_name_ = completed_before_ ? names[static_cast<size_t>(random.integer(1, static_cast<int>(names.size())) - 1)]
                                        : names.front();
    // The first win is always played as variant 1; later visits draw 1, 2 or 3, which picks what
    // the pictures release.
    question_ = completed_before_ ? random.integer(1, 3) : 1;
}

void home_level::make_viewport() {
    // The offset is cut from both sides, leaving the width actually seen on this device.
    const double visible = kW - 2 * getXOffset();
    vp_ = viewport{};
    vp_.level_width = kLevelWidth;
    // The small subtraction keeps a rounding error in an exact ratio from adding a screen:
    // 2.0000000001 still gives 2. The minimum of 2 also keeps the divisor in the next line from
    // being zero.
    vp_.screens_count = std::max(2, static_cast<int>(std::ceil(kLevelWidth / visible - 1e-9)));
    // The scroll range is shared among the gaps between screens. A level 2158 wide with a content
    // width of 1000 and 3 screens gives 1158 / 2 = 579 for each move.
    vp_.screen_offset = (kLevelWidth - kW) / (vp_.screens_count - 1);
}

void home_level::collect_star() {
    if (stars_) stars_->collectStar(1);
}

void home_level::add_listeners() {
    for (const auto& item : table_.draggable_data) {
        // The listener is held by the view, and the view by the object, so a strong capture would
        // keep the object alive through its own listener. Once the object is gone the touch is
        // reported as not handled.
        std::weak_ptr<home_object> weak = item;
        item->view->addTouchListener([this, weak](engine::TouchEvent& event) {
            auto object = weak.lock();
            return object ? on_item_touch(object, event) : false;
        });
    }
    // Closed and open door pictures share one handler, which gets the touched object to tell them
    // apart.
    for (auto* list : {&table_.closed_data, &table_.open_data}) {
        for (const auto& image : *list) {
            std::weak_ptr<home_object> weak = image;
            image->view->addTouchListener([this, weak](engine::TouchEvent& event) {
                auto object = weak.lock();
                return object ? on_door_touch(object, event) : false;
            });
        }
    }
}

void home_level::make_hit_rect() {
    auto rect = gb().runtime->display().newRect(0, 0, kW, kH, hud_.get());
    rect->setAnchor(0, 0);
    rect->setFillColor(0, 0, 0, 0);
    // The rectangle has zero alpha, and without this flag an invisible object would receive no
    // touches.
    rect->isHitTestable = true;
    rect->name = "hud_hit_rect";
}

void home_level::make_back_button() {
    auto& ih = *gb().ih;
    // It lives in the top group, above the HUD's full-screen rectangle, so its touches are not
    // taken by that rectangle first.
    back_button_ = ih.findInSheets("button_back", sheets_, getXOffset() + 10, getYOffset() + 10, top_.get());
    // Without the frame there is no button, and level_end checks for that before hiding it.
    if (!back_button_) return;
    back_button_->setAnchor(0, 0);
    back_button_->name = "button_back";
    ih.newButtonFromElement({.btn = back_button_, .onRelease = [this](const engine::TouchEvent*) {
                                 queue_sound("button_red_click");
                                 leave_to_map();
                             }});
}

void home_level::leave_to_map() { go_to_scene("map", {{"fromlevel", config_.id}}); }

// The last listed item is packed: nothing more can be taken, and after the stars have flown the
// level-complete panel opens. A won level is never lost: the back key waits for the panel.
void home_level::level_end() {
    // A second call would start another wait and open the panel twice.
    if (ending_) return;
    ending_ = true;
    locked_ = true;
    if (back_button_) back_button_->isVisible = false;
    // An empty function takes the back key for the length of the wait; the completion clears it
    // again.
    gb().onKeyBack = [] {};
    engine::TransitionParams wait;
    wait.time = kEndWaitMs;
    // The transition serves as a timer. The HUD is set to alpha 1.0 just before it starts, so
    // nothing visibly changes during kEndWaitMs.
    wait.alpha = 1.0;
    wait.onComplete = [this] {
        // The star count and the id are copied before clean_scene, so the panel does not depend on
        // anything the cleaning may release.
        const int collected = stars_ ? stars_->stars_collected : 0;
        const std::string id = config_.id;
        gb().onKeyBack = nullptr;
        clean_scene();
        gb().congrathelper->init({.next = "map", .current = id, .collected = collected});
    };
    hud_->setAlpha(1.0);
    gb().runtime->transitions().to(hud_, wait);
}

}  // namespace zef::home
