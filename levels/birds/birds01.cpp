/*
 * Runs the first birds scene: a decorated background, music, a star counter and a back button
 * around a series of bird rounds. create builds the groups and calls decorate, which starts the
 * first round between two layers of scenery. A round reports back through two callbacks, one
 * paying stars and one asking for the next round, until the types run out and the closing panel
 * opens. round_counter_ and finishing_ carry the state between these calls, and finishing_ shuts
 * both ways back once the last round has paid. Leaving by button, by a new round or by hiding the
 * scene goes through endRound.
 */
#include "levels/birds/birds01.h"

#include "engine/app/runtime.h"
#include "engine/app/screen.h"
#include "frame/congrathelper.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "frame/star_in_bag_helper.h"
#include "levels/birds/birdshelper.h"

namespace zef {

namespace {

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;

engine::Random& rnd() { return gb().system->random(); }

constexpr const char* kInterface = "res.common.interface_atlas";

}  // namespace

std::vector<std::string> birds01::pictures() {
    // The level's own sheet and the interface's, the birds' and their eggs'.
    return gb().ih->sheetPictures("res.birds", {{.text = "l01_atlas"},
                                                {.atlas = kInterface},
                                                {.text = "bird_atlas1"},
                                                {.text = "bird_atlas2"},
                                                {.text = "birds_eggs_atlas"}});
}

// The perches are handed to each round in the scene's content coordinates, listed from left to
// right.
const std::vector<engine::Point>& birds01::birds_positions() {
    static const std::vector<engine::Point> perches = {{162, 323}, {275, 300}, {406, 225}, {537, 255},
                                                       {648, 277}, {768, 230}, {878, 230}, {995, 247}};
    return perches;
}

// One entry is one round, played in this order. The length decides both when the panel opens and
// which round counts as the last.
const std::vector<int>& birds01::round_types() {
    static const std::vector<int> types = {1, 2, 8};
    return types;
}

void birds01::create(engine::SceneEvent& event) {
    GB& g = gb();
    g.prevscreen = "map";
    g.onKeyBack = nullptr;
    g.analytics.logEvent(kId);
    auto& display = g.runtime->display();
    // The groups are created from back to front: scenery, then the rounds with the front grass,
    // then the stars and the back button on top.
    background_ = display.newGroup(&event.view);
    background_->name = "birds_background";
    front_ = display.newGroup(&event.view);
    front_->name = "birds_front";
    hud_ = display.newGroup(&event.view);
    hud_->name = "hud";

    sheets_ = g.ih->collectSheets("res.birds", {{.text = "l01_atlas"}, {.atlas = kInterface}});
    stars_ = g.star_in_bag_helper->init(hud_);

    sfx& s = *g.sfx;
    // The first number, 1 here and 2 below, is the one stopMusic passes to stop, so the two places
    // must change together.
    s.play(s.birds_theme, {1, -1, 0.7f});
    s.play(s.home_theme, {2, -1, 0.7f});
    s.loadSounds({{"button_red_click", "res/sounds/button_red_click"}});

    decorate(event);

    // The offsets keep the button 10 units inside the visible corner, not the content's corner. If
    // the picture is not found, the scene simply has no button.
    if (auto back = g.ih->findInSheets("button_back", sheets_, getXOffset() + 10, getYOffset() + 10, hud_.get())) {
        back->name = "button_back";
        g.ih->newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) {
                                        if (finishing_) return;
                                        gb().sfx->newQueue({queue_item("button_red_click")});
                                        stopMusic();
                                        gb().analytics.logEvent(std::string(kId) + "_exit");
                                        // Running transitions are cancelled before endRound takes
                                        // the round down, and only while there is one.
                                        // screenFadeIn comes afterwards, out of reach of this
                                        // cancelling.
                                        if (round_) gb().runtime->transitions().cancelAll();
                                        endRound();
                                        screenFadeIn();
                                        go_to_scene("map", {{"fromlevel", kId}});
                                    }});
    }
}

// Later additions to a group are drawn over earlier ones, so the order of the calls is the depth
// of the picture: background, clouds, back branches, trees, front branches, grass.
void birds01::decorate(engine::SceneEvent&) {
    GB& g = gb();
    // The grass hangs on the visible bottom edge, taken as the mirror of the top offset: an offset
    // of -20 puts H at kH + 20.
    const double H = kH - getYOffset();
    g.ih->newImg({.path = "res/birds/l01_bg.jpg", .w = kW, .h = kH, .group = background_.get()});
    clouds_ = g.runtime->display().newGroup(background_.get());
    clouds_->name = "birds_clouds";
    // Each call draws anew from cloud_0 to cloud_2, so the timed clouds choose their skin when
    // they appear. cloud_3 is left out of the draw and used only for the last, fastest cloud.
    auto skin = [] { return "cloud_" + std::to_string(rnd().integer(0, 2)); };
    addCloud(500, rnd().integer(50, 200), skin(), 18);
    timer_add(4000, [this, skin] { addCloud(600, rnd().integer(150, 250), skin(), 25); });
    timer_add(30000, [this, skin] { addCloud(600, rnd().integer(300, 450), skin(), 25); });
    addCloud(500, rnd().integer(400, 600), "cloud_3", 40);

    addDecoration("res/birds/l01_br_back.json", "animation", kW / 2 + 20, kH / 2, background_.get());
    g.ih->findInSheets("tree_1", sheets_, -2, 0, background_.get());
    g.ih->findInSheets("tree_2", sheets_, 676, 269, background_.get());
    g.ih->findInSheets("tree_3", sheets_, 132, 277, background_.get());
    addDecoration("res/birds/l01_br_front.json", "animation", kW / 2 + 20, kH / 2, background_.get());
    addDecoration("res/birds/l01_grass_back.json", "grass_back_1", kW / 2 + 20, H - 40, background_.get());
    addDecoration("res/birds/l01_grass_back.json", "grass_back_2", kW / 2, H - 20, background_.get());
    addDecoration("res/birds/l01_grass_back.json", "grass_back_3", kW / 2 + 40, H, background_.get());

    // Rounds get a group of their own, made before the front grass. A later round is thus still
    // drawn behind the grass, although it is added long after it.
    rounds_ = g.runtime->display().newGroup(front_.get());
    rounds_->name = "birds_rounds";
    nextRound();
    addDecoration("res/birds/l01_grass_front.json", "animation", kW / 2 + 20, H + 40, front_.get(), 0.5);
}

void birds01::addCloud(double x, double y, const std::string& skin, double speed) {
    // The timed clouds arrive 4000 and 30000 ms after decorate, so the group is tested before its
    // raw pointer is handed on.
    if (!clouds_) return;
    auto params = std::make_shared<animation_params>();
    params->path = "res/birds/l01_cloud.json";
    params->sheet_list = sheets_;
    params->group = clouds_.get();
    params->x = x;
    params->y = y;
    params->animation = "cloud";
    params->loop = true;
    params->skin = skin;
    params->speed = speed;
    params->offscreen = true;
    gb().ih->setAnimation(params);
}

void birds01::addDecoration(const std::string& path, const std::string& animation, double x, double y,
                            engine::Group* into, double speed) {
    auto params = std::make_shared<animation_params>();
    params->path = path;
    params->sheet_list = sheets_;
    params->group = into;
    params->x = x;
    params->y = y;
    params->animation = animation;
    params->loop = true;
    params->speed = speed;
    gb().ih->setAnimation(params);
}

void birds01::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void birds01::hide(engine::SceneEvent& event) {
    // The cleanup runs once, in the Will phase; the other phase is ignored.
    if (event.phase != engine::ScenePhase::Will) return;
    endRound();
    // A won level has replaced the back key with an empty action, and that must not outlast the
    // scene.
    if (finishing_) gb().onKeyBack = nullptr;
    clean_scene();
}

void birds01::stopMusic() const {
    gb().sfx->stop(2);
    gb().sfx->stop(1);
}

// Can be called at any time, as it does nothing without a round. round_ is emptied before cleanUp
// runs, so a nested call stops at the first test, while the local keeps the round alive until
// cleanUp returns.
void birds01::endRound() {
    if (!round_) return;
    auto round = std::move(round_);
    round->cleanUp();
}

// Serves both as the start of the first round and as the callback of a finished one, so the old
// round is ended before anything else.
void birds01::nextRound() {
    endRound();
    if (round_counter_ < round_types().size()) {
        const int type = round_types()[round_counter_];
        // Raised before init, so during a round the counter already includes it. With three types
        // it reads 3 in the third round, and collectStar's test 3 >= 3 recognises the last one.
        ++round_counter_;
        round_ = birdshelper::init({.group = rounds_.get(),
                                    .birds_positions = birds_positions(),
                                    .level_type = type,
                                    .callback = [this] { nextRound(); },
                                    .collectStar = [this](int n) {
                                        if (stars_) stars_->collectStar(n);
                                        // The last round is paid: from here to the panel there is
                                        // no way out but the panel's own.
                                        if (round_counter_ >= round_types().size()) {
                                            finishing_ = true;
                                            gb().onKeyBack = [] {};
                                        }
                                    }});
        return;
    }
    stopMusic();
    clean_scene();
    gb().congrathelper->init({.next = "map", .current = kId, .collected = stars_ ? stars_->stars_collected : 0});
}

}  // namespace zef
