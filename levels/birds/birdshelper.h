#pragma once
// One round of the birds level. Eight birds fly onto eight perches, each wanting one number; eight
// numbered eggs fall under physics onto the ground, and the player drags each egg to the bird that
// wants its number. Read left to right the birds count up, down or by twos, by level type. Three
// seconds in, a pointing hand gives two eggs to their birds to show the idea. In the task types only
// the calling bird takes its egg. The last egg given pays 3 stars, or 2 after a wrong drop; the
// birds fly off with their eggs and the round calls its scene back.
//
// The round keeps its timers in a list of its own, outside the frame's: the scene ends a round
// with cleanUp on every way out.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/display/display_object.h"
#include "engine/display/geometry.h"
#include "engine/display/image.h"
#include "engine/input/events.h"
#include "engine/physics/physics_world.h"
#include "engine/timer/timer.h"
#include "frame/imghelper.h"
#include "frame/sfx.h"

namespace zef {

// A bird on its perch: its group stands at the perch; the skeleton is made when it sets off.
struct birds_bird {
    engine::GroupPtr group;
    int egg_id = 0;               // the number it wants
    bool active = false;          // it takes its egg
    bool leaving = false;         // it has begun flying off
    std::shared_ptr<engine::Image> egg;  // the egg given to it
    std::shared_ptr<bridged_skeleton> skeleton;
    std::shared_ptr<engine::AnimationState> state;
    int listener = 0;             // the skeleton's per-frame updater
    std::shared_ptr<animation_params> params;
};

// A numbered egg.
struct birds_egg {
    std::shared_ptr<engine::Image> image;
    int id = 0;
    bool in_place = false;  // given to its bird
    bool drag = false;      // a touch holds it
    int touch_listener = 0;
};

class birdshelper : public std::enable_shared_from_this<birdshelper> {
public:
    // The top-left points of the eggs' fall columns; each egg starts 800 above its point.
    static const std::vector<engine::Point>& eggs_places();
    static constexpr double kFallHeight = 800.0;
    static constexpr double kEggRadius = 60.0;
    static constexpr double kNear = 50.0;          // the drop tolerance, each way
    static constexpr double kPauseMs = 3000.0;     // the physics runs this long after a throw or drop
    static constexpr double kIntroDelayMs = 3000.0;

    struct round_params {
        engine::Group* group = nullptr;  // the scene's group for the round
        std::vector<engine::Point> birds_positions;
        int level_type = 1;
        std::function<void()> callback;
        std::function<void(int)> collectStar;
    };

    // Starts a round.
    static std::shared_ptr<birdshelper> init(round_params params);

    // The numbers the birds want, in perch order; empty for a type outside 1 to 13.
    static std::vector<int> getEggsIds(int level_type, engine::Random& random);
    static bool isTaskType(int level_type);

    // Ends the round at once: its timers, birds, eggs, walls and bodies go, and the world pauses.
    void cleanUp();

    bool isTaskLevel() const { return isTaskType(level_type); }
    birds_bird* getBirdByEggId(int id);
    // Is the point near the bird's drop spot (its feet)?
    static bool isNear(const birds_bird& bird, double ex, double ey);
    // Pushes the egg back inside the content area.
    static void returnToScreen(engine::DisplayObject& egg);

    int level_type = 0;
    std::vector<engine::Point> birds_positions;
    std::vector<birds_bird> birds;
    std::vector<birds_egg> eggs;
    int stars = 3;
    int not_given_eggs = 0;
    engine::GroupPtr back_group, group, front_group;

private:
    struct key {};

public:
    explicit birdshelper(key) {}

private:
    engine::TimerHandle timerAdd(double delay_ms, std::function<void()> fn);
    void cancelTimer(const engine::TimerHandle& handle);
    void playSound(const std::string& key) const;

    void setBirds(const std::vector<int>& numbers);
    void flyIn(size_t index, const std::string& skin);
    void throwEggs(const std::vector<int>& numbers);
    void makeWalls();
    bool eggTouch(size_t index, engine::TouchEvent& event);
    void dropEgg(birds_egg& egg);
    void runPhysicsAfterDrop();
    void giveEggToBird(birds_egg& egg, birds_bird& bird);
    void afterGift();
    // Makes one random bird without an egg active (only a bird whose egg is there).
    void setCurrentBird();
    bool hasEgg(int id) const;
    void playRandomIdleAnimation(size_t index);
    void idleStep(size_t index);
    void showLevelIntro();
    void introSecondStep(size_t first);
    void introFinish();
    void putEggByHand(size_t index, std::function<void()> done);
    void endRound();
    void stopTouches(birds_egg& egg);
    birds_egg* eggOf(const engine::DisplayObject* image);

    std::function<void()> callback;
    std::function<void(int)> collectStar;
    std::vector<engine::TimerHandle> timers;
    engine::TimerHandle timertouch;
    std::vector<engine::DisplayObjectPtr> walls;
    std::shared_ptr<engine::Image> hand;
    animation_data bird_data;
    sheet_list bird_sheets;
    sheet_list egg_sheets;
    bool ended = false;
    int flying_home = 0;
};

}  // namespace zef
