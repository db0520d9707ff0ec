/*
 * Runs one round as a chain of timers, transitions and touches, with gb() supplying the engine
 * services. The starting call deals numbers to the birds in perch order, then shuffles the same
 * numbers for the falling eggs, so both sides share one set. Player drops and the demonstration
 * hand both hand eggs over through giveEggToBird, whose count of eggs left decides when endRound
 * runs. Delayed callbacks hold the round weakly and find birds and eggs by index, so they do
 * nothing once it has gone or its lists are empty. cleanUp cancels what is pending and leaves the
 * object inert.
 */
#include "levels/birds/birdshelper.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "engine/app/runtime.h"
#include "engine/app/screen.h"
#include "engine/core/log.h"
#include "engine/display/shapes.h"
#include "engine/transition/easing.h"
#include "engine/transition/transition.h"
#include "frame/main.h"
#include "frame/params.h"

namespace zef {

namespace {

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;
constexpr double kPi = 3.14159265358979323846;
// Birds enter from above the top edge and leave to a point higher still. The leaving height is
// also the target for the eggs they carry.
constexpr double kBirdStartY = -100.0;
constexpr double kBirdGoneY = -200.0;
constexpr double kHandW = 93.0, kHandH = 94.0;

// As many skins as birds in a full round, so after shuffling no two birds look alike.
const std::vector<std::string> kSkins = {"blue", "green_1", "green_2", "orange", "pink", "yellow", "red", "violet"};
// Repeats act as weights for a uniform draw: of ten entries four are anim_rest, so a bird rests
// about 40% of the time and does anim_wing or anim_rotate about 10% each.
const std::vector<std::string> kIdle = {"anim_eye_left", "anim_eye_right", "anim_eye_left", "anim_eye_right",
                                        "anim_wing",     "anim_rest",      "anim_rest",     "anim_rest",
                                        "anim_rest",     "anim_rotate"};

engine::Random& rnd() { return gb().system->random(); }
engine::Transitions& transitions() { return gb().runtime->transitions(); }
engine::PhysicsWorld& physics() { return *gb().physics; }

// A run of eight numbers from `first`, `step` apart.
std::vector<int> run_of_eight(int first, int step) {
    // The step may be negative: first 16 and step -2 give 16, 14, 12 and so on down to 2.
    std::vector<int> out;
    for (int i = 0; i < 8; ++i) out.push_back(first + i * step);
    return out;
}

}  // namespace

// One starting column per egg; throwEggs stops at the end of this list, so it also caps the number
// of eggs. The order is not left to right, which does not matter because the numbers are shuffled
// before they are matched to it.
const std::vector<engine::Point>& birdshelper::eggs_places() {
    static const std::vector<engine::Point> places = {{115, 598}, {506, 662}, {319, 587}, {214, 607},
                                                      {809, 595}, {683, 600}, {563, 608}, {924, 597}};
    return places;
}

// Types 8 to 13 draw their numbers exactly as types 2 to 7 do; the difference is that a bird must
// be calling before it accepts its egg. Type 1 has no task twin.
bool birdshelper::isTaskType(int type) { return type >= 8 && type <= 13; }

// The random starts are bounded so that a run stays within 1 to 20. Counting up from at most 13
// ends at 20, counting down from at least 8 ends at 1, and by twos a start of 6 ends at 20 while a
// start of 15 ends at 1. Numbers in a run never repeat, so one number identifies one bird and one
// egg.
std::vector<int> birdshelper::getEggsIds(int type, engine::Random& random) {
    auto one_of = [&random](int a, int b, int c) {
        const int k = random.integer(1, 3);
        return k == 1 ? a : k == 2 ? b : c;
    };
    switch (type) {
        case 1: return run_of_eight(1, 1);
        case 2: case 8: return run_of_eight(random.integer(2, 13), 1);
        case 3: case 9: return run_of_eight(random.integer(8, 20), -1);
        case 4: case 10: return run_of_eight(one_of(2, 4, 6), 2);
        case 5: case 11: return run_of_eight(one_of(16, 18, 20), -2);
        case 6: case 12: return run_of_eight(one_of(1, 3, 5), 2);
        case 7: case 13: return run_of_eight(one_of(15, 17, 19), -2);
        default: return {};
    }
}

// --- Start ---------------------------------------------------------------------------------------

std::shared_ptr<birdshelper> birdshelper::init(round_params p) {
    // The round must be owned by a shared_ptr, because its methods call weak_from_this for their
    // callbacks. The private key type keeps construction inside the class.
    auto self = std::make_shared<birdshelper>(key{});
    self->level_type = p.level_type;
    self->birds_positions = std::move(p.birds_positions);
    // An absent callback becomes an empty function, so the end of the round can call it without a
    // check. collectStar may stay empty and is tested where it is used.
    self->callback = p.callback ? std::move(p.callback) : [] {};
    self->collectStar = std::move(p.collectStar);
    self->stars = 3;
    GB& g = gb();
    g.sfx->loadSounds({{"birds_voice", "res/sounds/birds_voice"},
                       {"birds_drop_egg", "res/sounds/birds_drop_egg"},
                       {"birds_grab_egg", "res/sounds/birds_grab_egg"},
                       {"right", "res/sounds/right"},
                       {"wrong", "res/sounds/wrong"}});
    auto& display = g.runtime->display();
    self->back_group = display.newGroup(p.group);
    self->back_group->name = "birds_back_group";
    self->group = display.newGroup(p.group);
    self->group->name = "birds_group";
    self->front_group = display.newGroup(p.group);
    self->front_group->name = "birds_front_group";

    // The order matters here: the birds take the numbers while they are still in sequence, and
    // only then are they shuffled for the eggs. Shuffling first would destroy the counting order
    // along the perches.
    std::vector<int> numbers = getEggsIds(self->level_type, rnd());
    self->not_given_eggs = static_cast<int>(numbers.size());
    self->setBirds(numbers);
    quickshuffle(numbers, rnd());
    self->throwEggs(numbers);
    std::weak_ptr<birdshelper> weak = self;
    self->timerAdd(kIntroDelayMs, [weak] {
        if (auto s = weak.lock()) s->showLevelIntro();
    });
    return self;
}

// Runs fn once after the delay and keeps the handle so that cleanUp can cancel it. The handle is
// known only after the timer is made, so the callback reads it through a shared cell. It takes
// itself off the list before running fn, which may add timers of its own. fn runs even if the
// round has gone, so a caller that needs the round must capture it weakly.
engine::TimerHandle birdshelper::timerAdd(double delay_ms, std::function<void()> fn) {
    auto handle = std::make_shared<engine::TimerHandle>();
    std::weak_ptr<birdshelper> weak = weak_from_this();
    *handle = gb().runtime->timers().performWithDelay(delay_ms, [weak, handle, fn = std::move(fn)](const engine::TimerEvent&) {
        if (auto s = weak.lock()) find_and_remove(s->timers, *handle);
        fn();
    });
    timers.push_back(*handle);
    return *handle;
}

void birdshelper::cancelTimer(const engine::TimerHandle& handle) {
    gb().runtime->timers().cancel(handle);
    find_and_remove(timers, handle);
}

void birdshelper::playSound(const std::string& key) const { gb().sfx->newQueue({queue_item(key)}); }

// --- Birds ---------------------------------------------------------------------------------------

void birdshelper::setBirds(const std::vector<int>& numbers) {
    std::vector<std::string> skins = kSkins;
    quickshuffle(skins, rnd());
    imghelper& ih = *gb().ih;
    bird_sheets = ih.collectSheets("res.birds", {{.text = "bird_atlas1"}, {.text = "bird_atlas2"}});
    bird_data = ih.getAnimationData("res/birds/bird.json");
    auto& display = gb().runtime->display();
    std::weak_ptr<birdshelper> weak = weak_from_this();
    // Spare numbers or spare perches are ignored: eight numbers with six perches make six birds.
    const size_t count = std::min(numbers.size(), birds_positions.size());
    birds.clear();
    for (size_t i = 0; i < count; ++i) {
        birds_bird bird;
        bird.group = display.newGroup(group.get());
        bird.group->name = "bird";
        bird.group->x = birds_positions[i].x;
        bird.group->y = kBirdStartY;
        bird.egg_id = numbers[i];
        birds.push_back(std::move(bird));
    }
    for (size_t i = 0; i < count; ++i) {
        // Idling starts after 5 seconds at the earliest, while the latest arrival sets off at 1.5
        // seconds and flies for 1.5 more. The bird has therefore landed and has its animation
        // state by then.
        timerAdd(rnd().integer(5000, 8000), [weak, i] {
            if (auto s = weak.lock()) s->playRandomIdleAnimation(i);
        });
        timerAdd(rnd().integer(100, 1500), [weak, i, skin = skins[i % skins.size()]] {
            if (auto s = weak.lock()) s->flyIn(i, skin);
        });
    }
}

void birdshelper::flyIn(size_t index, const std::string& skin) {
    if (index >= birds.size()) return;
    birds_bird& bird = birds[index];
    // Without animation data the bird has no skeleton, but its group still flies to the perch and
    // can take an egg. The idle and leaving code checks state for this reason.
    if (bird_data.skeleton_json && bird_data.state_json) {
        auto params = std::make_shared<animation_params>();
        params->group = bird.group.get();
        params->sheet_list = bird_sheets;
        params->skin = skin;
        params->animation = "anim_fly_down";
        params->offscreen = true;
        const animation_handle handle = gb().ih->setAnimationFromData(bird_data, params);
        bird.skeleton = handle.skeleton;
        bird.state = handle.state;
        bird.listener = handle.update_animations;
        bird.params = params;
    }
    std::weak_ptr<birdshelper> weak = weak_from_this();
    engine::TransitionParams move;
    move.time = 1500;
    move.transition = engine::easing::inOutQuad;
    move.y = birds_positions[index].y;
    move.onComplete = [weak, index] {
        auto s = weak.lock();
        if (!s || index >= s->birds.size()) return;
        // In ordinary rounds a bird accepts its egg from the moment it lands. In task rounds it
        // stays inactive until setCurrentBird picks it.
        if (!s->isTaskLevel()) s->birds[index].active = true;
    };
    transitions().to(bird.group, std::move(move));
}

// The pointer refers into the birds vector, so use it at once and do not keep it. A number that no
// bird wants gives null.
birds_bird* birdshelper::getBirdByEggId(int id) {
    for (auto& b : birds)
        if (b.egg_id == id) return &b;
    return nullptr;
}

// The target is the perch x and half the group's height below its y. The bounds are strict: with a
// target x of 300 an egg centre at 349 counts and one at 350 does not.
bool birdshelper::isNear(const birds_bird& bird, double ex, double ey) {
    const double bx = bird.group->x;
    const double by = bird.group->y + bird.group->height() / 2;
    return bx - kNear < ex && ex < bx + kNear && by - kNear < ey && ey < by + kNear;
}

bool birdshelper::hasEgg(int id) const {
    for (const auto& e : eggs)
        if (e.id == id) return true;
    return false;
}

// Picks at random among birds still without an egg whose egg exists in the round, so that a task
// round never calls for an egg that was left out. active is not cleared after a gift; the egg the
// bird holds is what rules it out from then on.
void birdshelper::setCurrentBird() {
    std::vector<size_t> free;
    for (size_t i = 0; i < birds.size(); ++i)
        if (!birds[i].egg && hasEgg(birds[i].egg_id)) free.push_back(i);
    if (free.empty()) return;
    quickshuffle(free, rnd());
    birds[free.front()].active = true;
}

void birdshelper::playRandomIdleAnimation(size_t index) {
    if (index >= birds.size() || birds[index].leaving || !birds[index].state) return;
    std::weak_ptr<birdshelper> weak = weak_from_this();
    // Each finished animation on track 0 starts the next one, so this single call keeps the bird
    // moving until it leaves or the callback is removed.
    birds[index].state->setOnComplete([weak, index](int track, int) {
        if (track != 0) return;
        if (auto s = weak.lock()) s->idleStep(index);
    });
    idleStep(index);
}

void birdshelper::idleStep(size_t index) {
    if (index >= birds.size()) return;
    birds_bird& bird = birds[index];
    if (bird.leaving || !bird.state) return;
    // The calling bird repeats its attention animation instead of a random one, and the
    // animation's own voice event times the sound. Because this is checked only between
    // animations, a newly chosen bird first finishes what it is playing.
    if (!bird.egg && bird.active && isTaskLevel()) {
        std::weak_ptr<birdshelper> weak = weak_from_this();
        bird.state->setOnEvent([weak](int, const engine::Event& event) {
            auto s = weak.lock();
            if (s && event.data().name == "voice") s->playSound("birds_voice");
        });
        bird.state->setAnimation(0, "anim_attention", false);
        return;
    }
    bird.state->setAnimation(0, kIdle[static_cast<size_t>(rnd().integer(1, static_cast<int>(kIdle.size())) - 1)], false);
}

// --- Eggs ----------------------------------------------------------------------------------------

void birdshelper::makeWalls() {
    const double visibleH = kH - 2 * getYOffset();
    // The walls stand in no group: they are never drawn and take no touch.
    auto wall = [&](double x, double y, double w, double h) {
        auto rect = std::make_shared<engine::Rect>(w, h);
        rect->setAnchor(0, 0);
        rect->x = x;
        rect->y = y;
        rect->setAlpha(0.0);
        rect->name = "birds_wall";
        physics().addStaticRect(rect, {.density = 1.0, .friction = 2.0, .bounce = 0.0});
        walls.push_back(rect);
    };
    // The floor lies 20 units above the visible bottom, and the side walls stand just outside the
    // visible left and right edges. There is no ceiling, since the eggs start above the screen and
    // must fall in.
    wall(0, kH - getYOffset() - 20, 1136, 10);
    wall(getXOffset() - 10, 0, 10, visibleH);
    wall(kW - getXOffset(), 0, 10, visibleH);
}

void birdshelper::throwEggs(const std::vector<int>& numbers) {
    physics().start();
    makeWalls();
    physics().setGravity(0, 100);
    egg_sheets = gb().ih->collectSheets("res.birds", {{.text = "birds_eggs_atlas"}});
    std::weak_ptr<birdshelper> weak = weak_from_this();
    eggs.clear();
    for (size_t j = 0; j < numbers.size() && j < eggs_places().size(); ++j) {
        const engine::Point place = eggs_places()[j];
        auto image = gb().ih->findInSheets("egg_" + std::to_string(numbers[j]), egg_sheets, place.x,
                                           place.y - kFallHeight, back_group.get());
        if (!image) continue;
        // The top-left anchor is what the rest of the egg code relies on: centres are worked out
        // as x plus half the width, and screen clamping treats x and y as the corner.
        image->setAnchor(0, 0);
        physics().addDynamicCircle(image, kEggRadius, {.density = 1.0, .friction = 0.1, .bounce = 0.25});
        // A gravity scale between 0.6 and 1.0 makes the eggs land at different moments.
        physics().setGravityScale(image.get(), rnd().integer(6, 10) / 10.0);
        birds_egg egg;
        egg.image = image;
        egg.id = numbers[j];
        // The listener looks its egg up by image each time instead of holding a reference, because
        // the vector may move its elements as more eggs are added.
        egg.touch_listener = image->addTouchListener([weak, raw = image.get()](engine::TouchEvent& event) {
            auto s = weak.lock();
            if (!s) return true;
            for (size_t k = 0; k < s->eggs.size(); ++k)
                if (s->eggs[k].image.get() == raw) return s->eggTouch(k, event);
            return true;
        });
        eggs.push_back(std::move(egg));
    }
    // An egg whose picture is missing is left out, and so the round does not wait for it.
    if (eggs.size() < numbers.size())
        engine::log_line("birdshelper: " + std::to_string(numbers.size() - eggs.size()) + " eggs are missing");
    // Replaces the count set at the start with the eggs really made. If seven of eight pictures
    // load, seven gifts end the round.
    not_given_eggs = static_cast<int>(eggs.size());
    // The world stops after the same delay that brings in the hand, so the eggs are still when it
    // reaches for one.
    timerAdd(kPauseMs, [] { physics().pause(); });
}

birds_egg* birdshelper::eggOf(const engine::DisplayObject* image) {
    for (auto& e : eggs)
        if (e.image.get() == image) return &e;
    return nullptr;
}

// Works on the top-left corner and the current size: an egg 120 wide dropped at x -30 goes to 0,
// and one past the right edge goes to kW - 120.
void birdshelper::returnToScreen(engine::DisplayObject& egg) {
    if (egg.y < 0) egg.y = 0;
    if (egg.x < 0) egg.x = 0;
    if (egg.x + egg.width() > kW) egg.x = kW - egg.width();
    if (egg.y + egg.height() > kH) egg.y = kH - egg.height();
}

// Focus keeps the later phases of the touch coming to this egg when the finger slips off its
// picture. It is taken in every phase, so dropEgg has to release it afterwards.
bool birdshelper::eggTouch(size_t index, engine::TouchEvent& event) {
    birds_egg& egg = eggs[index];
    engine::Image& image = *egg.image;
    gb().runtime->input().setFocus(egg.image);
    egg.drag = true;
    switch (event.phase) {
        case engine::TouchPhase::Began:
            // With its body switched off, the egg follows the finger without the simulation
            // pulling it away. Its rotation is zeroed first because centring by half the width and
            // height holds only for an upright picture.
            physics().setActive(&image, false);
            image.rotation = 0;
            image.x = event.x - image.width() / 2;
            image.y = event.y - image.height() / 2;
            front_group->insert(egg.image);
            playSound("birds_grab_egg");
            break;
        case engine::TouchPhase::Moved:
            image.x = event.x - image.width() / 2;
            image.y = event.y - image.height() / 2;
            break;
        // An ended touch and a cancelled one are treated alike: the egg drops where it is.
        default:
            dropEgg(egg);
            break;
    }
    return true;
}

void birdshelper::dropEgg(birds_egg& egg) {
    engine::Image& image = *egg.image;
    returnToScreen(image);
    back_group->insert(egg.image);
    // The centre is measured after the egg has been pushed back on screen, so the test uses the
    // place where the player sees it.
    const double ex = image.x + image.width() / 2;
    const double ey = image.y + image.height() / 2;
    birds_bird* own = getBirdByEggId(egg.id);
    if (own && own->active && isNear(*own, ex, ey)) {
        playSound("right");
        giveEggToBird(egg, *own);
        afterGift();
        return;
    }
    // Only a drop beside a bird still without an egg counts as wrong; letting go over open ground
    // costs nothing. In a task round the egg's own bird also counts as wrong while it is not
    // calling. The value is set, not lowered, so further mistakes still leave 2 stars.
    for (const auto& bird : birds) {
        if (bird.egg || !isNear(bird, ex, ey)) continue;
        stars = 2;
        playSound("wrong");
    }
    playSound("birds_drop_egg");
    gb().runtime->input().setFocus(nullptr);
    egg.drag = false;
    // The body was switched off when the egg was grabbed, so it must be active again before the
    // world runs, or the egg would hang where it was released.
    physics().setActive(&image, true);
    runPhysicsAfterDrop();
}

void birdshelper::runPhysicsAfterDrop() {
    // A new drop restarts the full running time: drops at 0 and 2 seconds pause the world at 5
    // seconds, not at 3.
    if (timertouch.valid()) cancelTimer(timertouch);
    timertouch = timerAdd(kPauseMs, [] { physics().pause(); });
    physics().start();
}

// Clearing the listener number makes a second call harmless, which happens when the hand takes an
// egg and later gives it away.
void birdshelper::stopTouches(birds_egg& egg) {
    gb().runtime->input().setFocus(nullptr);
    if (egg.touch_listener) egg.image->removeListener(egg.touch_listener);
    egg.touch_listener = 0;
    egg.drag = false;
}

// Shared by the player's drop and the hand. The body goes first so that physics can no longer move
// the egg from the bird. The picture stays in its own group, not the bird's, so it has to be flown
// off separately at the end. in_place makes sure an egg is counted only once.
void birdshelper::giveEggToBird(birds_egg& egg, birds_bird& bird) {
    engine::Image& image = *egg.image;
    physics().removeBody(&image);
    image.x = bird.group->x - image.width() / 2;
    image.y = bird.group->y + bird.group->height() / 2 - 20;
    image.rotation = 0;
    stopTouches(egg);
    bird.egg = egg.image;
    if (!egg.in_place) {
        egg.in_place = true;
        --not_given_eggs;
    }
}

// After any gift: the last one ends the round; otherwise a task round calls its next bird.
void birdshelper::afterGift() {
    if (not_given_eggs <= 0) endRound();
    else if (isTaskLevel()) setCurrentBird();
}

// --- The demonstration ---------------------------------------------------------------------------

void birdshelper::showLevelIntro() {
    // With no eggs no gift could ever end the round, so it ends here and the level can go on.
    if (eggs.empty()) return endRound();
    hand = gb().ih->newImg({.path = "res/hand.png", .w = kHandW, .h = kHandH, .x = kW + 50, .y = 568,
                            .group = back_group.get()});
    if (hand) hand->name = "hand";
    size_t first = static_cast<size_t>(rnd().integer(1, static_cast<int>(eggs.size())) - 1);
    // The plain count from 1 is shown with eggs 1 and 2, in that order; other types use random
    // eggs.
    if (level_type == 1) {
        for (size_t k = 0; k < eggs.size(); ++k)
            if (eggs[k].id == 1) first = k;
    }
    std::weak_ptr<birdshelper> weak = weak_from_this();
    auto next = [weak, first] {
        auto s = weak.lock();
        if (!s || s->eggs.empty()) return;
        // The player may already have placed this egg while the hand was coming in; the
        // demonstration then goes straight to the second one.
        if (first < s->eggs.size() && !s->eggs[first].in_place)
            s->putEggByHand(first, [weak, first] {
                if (auto t = weak.lock()) t->introSecondStep(first);
            });
        else
            s->introSecondStep(first);
    };
    if (!hand) return next();
    engine::TransitionParams in;
    in.time = 1000;
    in.transition = engine::easing::outCubic;
    in.x = kW / 2;
    in.y = kH / 2 - 20;
    in.onComplete = next;
    transitions().to(hand, std::move(in));
}

void birdshelper::introSecondStep(size_t first) {
    if (eggs.empty()) return;
    const size_t n = eggs.size();
    size_t second = static_cast<size_t>(rnd().integer(1, static_cast<int>(n)) - 1);
    if (level_type == 1) {
        for (size_t k = 0; k < n; ++k)
            if (eggs[k].id == 2) second = k;
    } else if (second == first) {
        // Takes a neighbour so that the same egg is not shown twice: of eight eggs, first 3 gives
        // 4 and first 7 gives 6. With a single egg, 0 - 1 wraps to a huge size_t, fails the second
        // < n test below, and the demonstration finishes.
        second = first + 1 < n ? first + 1 : first - 1;
    }
    std::weak_ptr<birdshelper> weak = weak_from_this();
    if (second < n && !eggs[second].in_place) {
        putEggByHand(second, [weak] {
            if (auto s = weak.lock()) s->introFinish();
        });
    } else {
        introFinish();
    }
}

void birdshelper::introFinish() {
    // This state is what cleanUp leaves behind. A round that has merely ended still has its eggs,
    // and its hand must still leave the screen.
    if (ended && eggs.empty()) return;
    // In a task round this is the first call of a bird; until now no drop by the player could be
    // accepted.
    setCurrentBird();
    if (!hand) return;
    engine::TransitionParams out;
    out.time = 1500;
    out.transition = engine::easing::outCubic;
    out.x = kW + 50;
    out.y = 568;
    out.onComplete = [h = std::weak_ptr<engine::Image>(hand)] {
        if (auto img = h.lock()) img->removeSelf();
    };
    transitions().to(hand, std::move(out));
}

// Works in two moves: the hand travels to the egg, then both travel to the bird, and done runs
// after the gift. The egg's touches are removed at the start so that the player cannot drag it
// away meanwhile.
void birdshelper::putEggByHand(size_t index, std::function<void()> done) {
    birds_egg& egg = eggs[index];
    stopTouches(egg);
    engine::Image& image = *egg.image;
    const double w = image.width(), h = image.height();
    const double r = image.rotation * kPi / 180.0;
    // A rolled egg turns about its top-left corner, so its centre is the corner plus the rotated
    // half size. For a 120 by 120 egg turned 90 degrees, the centre is at x - 60, y + 60.
    const double cx = image.x + w / 2 * std::cos(r) - h / 2 * std::sin(r);
    const double cy = image.y + w / 2 * std::sin(r) + h / 2 * std::cos(r);
    std::weak_ptr<birdshelper> weak = weak_from_this();
    engine::TransitionParams to;
    to.time = 750;
    to.transition = engine::easing::inOutCubic;
    to.x = cx;
    to.y = cy;
    to.onComplete = [weak, index, done = std::move(done)] {
        auto s = weak.lock();
        if (!s || index >= s->eggs.size() || !s->hand) return;
        birds_egg& egg = s->eggs[index];
        engine::Image& image = *egg.image;
        image.rotation = 0;
        physics().removeBody(&image);
        returnToScreen(image);
        image.x = s->hand->x - image.width() / 2;
        image.y = s->hand->y - image.height() / 2;
        birds_bird* bird = s->getBirdByEggId(egg.id);
        // One carrier group holds both pictures, so a single transition moves egg and hand in
        // step.
        auto carrier = gb().runtime->display().newGroup(s->back_group.get());
        carrier->name = "birds_hand_carrier";
        carrier->insert(egg.image);
        carrier->insert(s->hand);
        engine::TransitionParams carry;
        carry.time = 750;
        carry.delta = true;
        // The move is relative: the resting place that giveEggToBird uses, minus where the egg is
        // now. With the bird at x 300, an egg 120 wide and its corner at 500, the target corner is
        // 240 and the shift is -260.
        carry.x = bird ? bird->group->x - image.width() / 2 - image.x : 0;
        carry.y = bird ? bird->group->y + bird->group->height() / 2 - 20 - image.y : 0;
        carry.onComplete = [weak, index, carrier, done] {
            auto s = weak.lock();
            if (!s || index >= s->eggs.size() || !s->hand) return;
            birds_egg& egg = s->eggs[index];
            engine::Image& image = *egg.image;
            // Back out of the carrier, where it stood on screen.
            image.x += carrier->x;
            image.y += carrier->y;
            s->hand->x += carrier->x;
            s->hand->y += carrier->y;
            if (birds_bird* bird = s->getBirdByEggId(egg.id)) {
                s->giveEggToBird(egg, *bird);
            } else {
                s->stopTouches(egg);
            }
            s->hand->x = image.x + image.width() / 2;
            s->hand->y = image.y + image.height() / 2;
            // Both pictures must leave the carrier before it is removed, or they would go with it.
            s->back_group->insert(egg.image);
            s->back_group->insert(s->hand);
            carrier->removeSelf();
            // The hand may give the last egg, when the player placed all the others first.
            if (s->not_given_eggs <= 0) s->endRound();
            if (done) done();
        };
        transitions().to(carrier, std::move(carry));
    };
    transitions().to(hand, std::move(to));
}

// --- The end -------------------------------------------------------------------------------------

void birdshelper::endRound() {
    // The last gift can come from the player or from the hand, and an empty round ends from the
    // intro; this guard pays the stars and starts the departure once.
    if (ended) return;
    ended = true;
    if (collectStar) collectStar(stars);
    flying_home = static_cast<int>(birds.size());
    std::weak_ptr<birdshelper> weak = weak_from_this();
    for (size_t i = 0; i < birds.size(); ++i) {
        timerAdd(rnd().integer(1000, 3000), [weak, i] {
            auto s = weak.lock();
            if (!s || i >= s->birds.size()) return;
            birds_bird& bird = s->birds[i];
            // Marks the bird so that idleStep and a late idle timer leave the fly-up animation
            // alone.
            bird.leaving = true;
            if (bird.state) {
                bird.state->setOnComplete(nullptr);
                bird.state->setAnimation(0, "anim_fly_up", false);
            }
            // Gives the fly-up animation 0.7 seconds before the bird itself starts to rise.
            s->timerAdd(700, [weak, i] {
                auto s = weak.lock();
                if (!s || i >= s->birds.size()) return;
                birds_bird& bird = s->birds[i];
                engine::TransitionParams up;
                up.time = 1500;
                up.transition = engine::easing::inOutQuad;
                up.y = kBirdGoneY;
                // The group gets a copy of the parameters before onComplete is set, so only the
                // egg's transition reports the bird home. Setting it earlier would count the bird
                // twice.
                transitions().to(bird.group, up);
                if (!bird.egg) {
                    // A bird without its egg (a missing picture) still counts as home.
                    if (--s->flying_home == 0) s->callback();
                    return;
                }
                up.onComplete = [weak] {
                    auto s = weak.lock();
                    if (s && --s->flying_home == 0) s->callback();
                };
                transitions().to(bird.egg, std::move(up));
            });
        });
    }
    // With no birds there is no departure to count down, so the scene is called at once.
    if (birds.empty()) callback();
}

void birdshelper::cleanUp() {
    // Timers go first so that nothing delayed can act on a half-dismantled round. Emptying the
    // lists later also makes a repeated call harmless.
    for (const auto& t : timers) gb().runtime->timers().cancel(t);
    timers.clear();
    if (timertouch.valid()) gb().runtime->timers().cancel(timertouch);
    timertouch = {};
    for (auto& bird : birds) {
        if (bird.listener) enterframe_remove(bird.listener);
        if (bird.state) {
            // The animation callbacks are cleared before the round lets go of the state, in case
            // something else still holds it.
            bird.state->setOnComplete(nullptr);
            bird.state->setOnEvent(nullptr);
        }
        bird.skeleton.reset();
        bird.state.reset();
        if (bird.group) {
            transitions().cancel(bird.group.get());
            bird.group->removeSelf();
        }
    }
    for (auto& egg : eggs) {
        if (!egg.image) continue;
        transitions().cancel(egg.image.get());
        physics().removeBody(egg.image.get());
        // Focus is released only if this egg has it, so a touch held by another object is left
        // alone.
        if (gb().runtime->input().focus() == egg.image.get()) gb().runtime->input().setFocus(nullptr);
        egg.image->removeSelf();
    }
    if (hand) {
        transitions().cancel(hand.get());
        hand->removeSelf();
        hand.reset();
    }
    for (const auto& wall : walls) physics().removeBody(wall.get());
    walls.clear();
    // Pauses the world only if this round still had something standing. A second call must not
    // stop physics that a later round may have started.
    if (back_group || group || front_group || !birds.empty()) physics().pause();
    for (auto* g : {back_group.get(), group.get(), front_group.get()}) {
        if (!g) continue;
        // Catches transitions on objects that are not members, such as the carrier that the hand
        // moves.
        for (const auto& child : g->children()) transitions().cancel(child.get());
        g->removeSelf();
    }
    birds.clear();
    eggs.clear();
    back_group.reset();
    group.reset();
    front_group.reset();
    level_type = 0;
    not_given_eggs = 0;
    // An empty function, not null, because the end of the round calls it unchecked.
    callback = [] {};
    birds_positions.clear();
    collectStar = nullptr;
    stars = 0;
    // Left true so that a stray call to endRound does nothing.
    ended = true;
}

}  // namespace zef
