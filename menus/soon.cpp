/*
 * Builds a screen from a background, a stream of particles and a picture, with one button that
 * goes to the scene "map". The create step stacks three groups and hands the middle one to
 * start_stars, which puts an emitter in it and adds a per-frame callback. From then on that
 * callback drives the motion: it rewrites the shared particle type, then advances the particle
 * library. The fade from black waits for the Did phase of show, while saving and cleaning up
 * happen in the Will phase of hide.
 */
#include "menus/soon.h"

#include <optional>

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
    // The back key leads to the map's world view.
    g.prevscreen = "map";
    // The handler sits in the shared globals, so one set before this scene would otherwise stay in
    // place.
    g.onKeyBack = nullptr;
    g.analytics.logEvent("soon");
    // The cut-scene music, once.
    g.sfx->play(g.sfx->kadr_theme, {1, 0});
    g.sfx->loadSounds({{"button_green_click", "res/sounds/button_green_click"}});

    // Background, stars and front, bottom to top.
    auto& display = g.runtime->display();
    auto background = display.newGroup(&event.view);
    auto particles = display.newGroup(&event.view);
    particles->name = "soon_stars";
    auto front = display.newGroup(&event.view);

    // The cut-scene background on the centre.
    if (auto bg = g.ih->newImg({.path = "res/kadr/kadr_bg.jpg", .w = 1276, .h = 861, .group = background.get()})) {
        bg->setAnchor(0.5, 0.5);
        bg->x = kWidth / 2;
        bg->y = kHeight / 2;
    }
    const sheet_list sheets = g.ih->collectSheets("res.common", {{.atlas = "res.common.interface_atlas"}});
    start_stars(*particles);
    // The picture on the centre, over the stars.
    if (auto picture = g.ih->newImg({.path = "res/kadr/soon.png", .w = 749, .h = 463, .group = front.get()})) {
        picture->setAnchor(0.5, 0.5);
        picture->x = kWidth / 2;
        picture->y = kHeight / 2;
    }
    // The play button in the visible bottom-right corner.
    if (auto button = g.ih->findInSheets("button_play_green_small", sheets, 0, 0, front.get())) {
        button->name = "play_button";
        button->setAnchor(0.5, 0.5);
        // The anchor is the centre, so half the size is taken off as well as the margin: a button
        // 100 wide has its centre 90 from the visible edge and its side 40 from it.
        button->x = kWidth - getXOffset() - button->width() / 2 - 40;
        button->y = kHeight - getYOffset() - button->height() / 2 - 40;
        g.ih->newButtonFromElement({.btn = button, .onRelease = [](const engine::TouchEvent*) {
                                        gb().sfx->newQueue({{"button_green_click"}});
                                        go_to_scene("map", {{"fromlevel", "soon"}});
                                    }});
    }
}

void soon::start_stars(engine::Group& group) {
    GB& g = gb();
    engine::ParticleLibrary& particles = *g.particles;
    auto emitter = particles.createEmitter(kEmitter, kWidth / 2, kHeight / 2, 90, true);
    emitter->isVisible = false;  // only its stars show

    engine::ParticleType stars;
    stars.imagePath = (g.ih->baseDir / "res/kadr/star.png").string();
    stars.imageWidth = 65;
    stars.imageHeight = 67;
    // Only a starting value: the frame callback below replaces it.
    stars.startSpeed = 150;
    stars.directionSpread = 360;
    stars.startAlpha = 0.1;
    stars.fadeInSpeed = 2;
    stars.fadeOutSpeed = -1;
    stars.fadeOutDelay = 1000;
    stars.scaleInSpeed = 0.1;
    stars.killOutsideScreen = true;
    stars.lifeTime = 2000;
    stars.blendMode = engine::BlendMode::Add;
    particles.createParticleType(kStars, stars);
    // Joins the two by name, so the emitter and the type are both created first.
    particles.attachParticleType(kEmitter, kStars, 10, 99999, 0);
    particles.startEmitter(kEmitter);
    group.insert(emitter);

    // Each frame the stars born from then on get a new colour, size and speed.
    enterframe_add([last = std::optional<double>()](const engine::FrameEvent& e) mutable {
        GB& g = gb();
        if (engine::ParticleType* type = g.particles->particleType(kStars)) {
            engine::Random& random = g.system->random();
            // Draws of 51 to 100 give yellow and 1 to 50 orange, an even chance.
            type->startColor = random.integer(1, 100) > 50 ? kYellow : kOrange;
            // Sizes run from 0.5 to about 1.5 of the picture.
            type->startScale = 0.5 + random.uniform();
            type->startSpeed = 100 + random.integer(1, 350);
        }
        // The first call has no earlier time to subtract, so it advances by one nominal frame;
        // later, times 1000 and 1016 give a step of 16.
        g.particles->update(last ? e.time - *last : engine::kFrameMs);
        last = e.time;
    });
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
