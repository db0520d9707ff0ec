/*
 * Plays a level's cut-scene once and offers a button that goes on to the level. create passes the
 * data along a chain: the level parameter gives level_, kadr_number turns that into number_, and
 * number_ names both the atlas and the animation file. Entering without a level is allowed; the
 * play button then leads to the map. hide saves the global data before it cleans the scene.
 */
#include "menus/kadr.h"

#include <cstdio>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "frame/sfx.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;


}  // namespace

// The level's position, counted from 1, selects a settings entry, and that entry's help becomes
// two digits: 7 gives "07" and 10 gives "10". A value such as 12 is logged and gives "01"; a
// position outside the list gives "01" without a log line.
std::string kadr_number(const globdata& GD, const std::string& level) {
    int help = 1;
    const json* levels = engine::field(GD.settings, "levels");
    const int position = GD.levelIndex(level);
    if (levels && levels->is_array() && position >= 1 && position <= static_cast<int>(levels->size())) {
        const json* v = engine::field((*levels)[static_cast<size_t>(position - 1)], "help");
        if (v && v->is_number_integer() && v->get<int>() >= 1 && v->get<int>() <= 10) help = v->get<int>();
        else engine::log_line("kadr: level " + level + " has no help number from 1 to 10; cut-scene 01 plays");
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02d", help);
    return text;
}

void kadr::create(engine::SceneEvent& event) {
    GB& g = gb();
    auto& ih = *g.ih;
    // 1. The back key leads to the map's world view.
    g.prevscreen = "map";
    g.onKeyBack = nullptr;
    // 2. The cut-scene of the level's help number.
    const json* level = engine::field(event.params, "level");
    if (level && level->is_string()) {
        level_ = level->get<std::string>();
    } else {
        engine::log_line("kadr: entered without a level; the play button leads back to the map");
        level_.clear();
    }
    // Needs level_ to be settled first, and must run before the sheet and animation names are put
    // together below.
    number_ = kadr_number(*g.GD, level_);
    // 3. The music plays once.
    g.sfx->play(g.sfx->kadr_theme, {1, 0});
    g.sfx->loadSounds({{"button_green_click", "res/sounds/button_green_click"}});
    // 4. The picture and, above it, the button.
    auto& display = g.runtime->display();
    auto pictures = display.newGroup(&event.view);
    pictures->name = "kadr_pictures";
    auto buttons = display.newGroup(&event.view);
    buttons->name = "kadr_buttons";
    // 5. The background, larger than the content area so that it covers every visible area.
    if (auto bg = ih.newImg({.path = "res/kadr/kadr_bg.jpg", .w = 1276, .h = 861, .group = pictures.get()})) {
        // Anchored at its middle and set on the content centre, so the surplus is shared equally
        // between opposite sides.
        bg->setAnchor(0.5, 0.5);
        bg->x = kW / 2;
        bg->y = kH / 2;
    }
    // 6. The cut-scene's sheet and the interface pictures.
    const sheet_list sheets =
        ih.collectSheets("res.kadr", {{.text = "kadr_" + number_ + "_atlas"}, {.atlas = "res.common.interface_atlas"}});
    // 7. The cut-scene plays once and stays on its last pose.
    auto cut = std::make_shared<animation_params>();
    // Built from the same number as the atlas above; the two must match for the animation to find
    // its pictures.
    cut->path = "res/kadr/kadr_" + number_ + ".json";
    cut->animation = "animation";
    cut->x = kW / 2;
    cut->y = kH / 2;
    cut->group = pictures.get();
    cut->sheet_list = sheets;
    animation_ = gb().ih->setAnimation(cut);
    // 8.-9. The play button at the visible bottom-right corner.
    auto play = ih.findInSheets("button_play_green_small", sheets, 0, 0, buttons.get());
    // Without the button picture the scene still plays, and the back key is the way on.
    if (!play) return;
    play->name = "kadr_play";
    play->setAnchor(0.5, 0.5);
    // Keeps the button's right edge 60 inside the visible edge. With kW 1000, an offset of -40 and
    // a width of 100, x is 930, the button ends at 980 and the visible area at 1040.
    play->x = kW - getXOffset() - play->width() / 2 - 60;
    play->y = kH - getYOffset() - play->height() / 2 - 40;
    // The handler gets its own copy of the id and so does not reach back into the scene.
    const std::string target = level_;
    ih.newButtonFromElement({.btn = play, .onRelease = [target](const engine::TouchEvent*) {
                                 gb().sfx->newQueue({queue_item("button_green_click")});
                                 if (target.empty()) go_to_scene("map", {{"fromlevel", "key_back"}});
                                 else go_to_scene(target);
                             }});
}

void kadr::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void kadr::hide(engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::Will) return;
    gb().GD->save();
    clean_scene();
}

}  // namespace zef
