#include "menus/soon.h"

#include "engine/app/screen.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "frame/sfx.h"

namespace zef {

namespace {

constexpr double kWidth = engine::Screen::kContentWidth;
constexpr double kHeight = engine::Screen::kContentHeight;

}  // namespace

void soon::create(engine::SceneEvent& event) {
    GB& g = gb();
    // 1.
    g.prevscreen = "map";
    g.onKeyBack = nullptr;
    g.analytics.logEvent("soon");
    // 2. The cut-scene music, once.
    g.sfx->play(g.sfx->kadr_theme, {1, 0});
    g.sfx->loadSounds({{"button_green_click", "res/sounds/button_green_click"}});

    // 3. Background, stars and front, bottom to top.
    auto& display = g.runtime->display();
    auto background = display.newGroup(&event.view);
    auto particles = display.newGroup(&event.view);
    particles->name = "soon_stars";
    auto front = display.newGroup(&event.view);

    // 4.
    if (auto bg = g.ih->newImg({.path = "res/kadr/kadr_bg.jpg", .w = 1276, .h = 861, .group = background.get()})) {
        bg->setAnchor(0.5, 0.5);
        bg->x = kWidth / 2;
        bg->y = kHeight / 2;
    }
    // 5.
    const sheet_list sheets = g.ih->collectSheets("res.common", {{.atlas = "res.common.interface_atlas"}});
    // 6.-7.
    start_stars(*particles);
    // 8.
    if (auto picture = g.ih->newImg({.path = "res/kadr/soon.png", .w = 749, .h = 463, .group = front.get()})) {
        picture->setAnchor(0.5, 0.5);
        picture->x = kWidth / 2;
        picture->y = kHeight / 2;
    }
    // 9. The play button in the visible bottom-right corner.
    if (auto button = g.ih->findInSheets("button_play_green_small", sheets, 0, 0, front.get())) {
        button->name = "play_button";
        button->setAnchor(0.5, 0.5);
        button->x = kWidth - getXOffset() - button->width() / 2 - 40;
        button->y = kHeight - getYOffset() - button->height() / 2 - 40;
        g.ih->newButtonFromElement({.btn = button, .onRelease = [](const engine::TouchEvent*) {
                                        gb().sfx->newQueue({{"button_green_click"}});
                                        go_to_scene("map", {{"fromlevel", "soon"}});
                                    }});
    }
}

void soon::start_stars(engine::Group& group) {
    // The particle library is not in the shared record yet: the stars come with it.
    (void)group;
}

void soon::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void soon::hide(engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::Will) return;
    gb().GD->save();
    clean_scene();
}

}  // namespace zef
