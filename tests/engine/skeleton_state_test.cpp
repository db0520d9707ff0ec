// The animation state: mixing, queues, events, completions and their listeners, large steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "skeleton_fixture.h"

namespace {

using engine::AnimationState;
using engine::AnimationStateData;
using engine::Skeleton;
using skeleton_test::authored;

constexpr const char* kMoves = R"(
bone root
slot s root
anim walk
translate root 0:0,0 1:100,0
emit 0 foot
emit 0.5 step int=4 string=left
anim jump
translate root 0:0,50 2:0,50
emit 1 hop
anim in
translate root 0:0,0 1:0,10
emit 1 landed
anim loop
translate root 0:0,10 0.5:0,20
)";

// One state on one skeleton that writes down what its listeners hear.
struct Rig {
    std::shared_ptr<engine::SkeletonData> data = authored(kMoves);
    std::shared_ptr<AnimationStateData> stateData = std::make_shared<AnimationStateData>(data);
    Skeleton skeleton{data};
    AnimationState state{stateData};
    std::vector<std::string> heard;

    Rig() {
        state.setOnEvent([this](int track, const engine::Event& e) {
            heard.push_back(std::to_string(track) + " " + e.data().name + " " + std::to_string(e.intValue) + e.stringValue);
        });
        state.setOnComplete([this](int track, int loops) {
            heard.push_back(std::to_string(track) + " complete " + std::string(state.currentName(track)) + " " + std::to_string(loops));
        });
    }

    void step(float seconds) {
        state.update(seconds);
        state.apply(skeleton);
    }
    const engine::Bone& root() { return *skeleton.findBone("root"); }
};

TEST(SkeletonState, MixesFromThePreviousAnimation) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    ASSERT_TRUE(rig.state.setAnimation(0, "walk", true));
    rig.step(0.5f);
    EXPECT_FLOAT_EQ(rig.root().x, 50);
    // The mix is set on the shared data after the state was made.
    ASSERT_TRUE(rig.stateData->setMix("walk", "jump", 0.5f));
    ASSERT_TRUE(rig.state.setAnimation(0, "jump", false));
    rig.step(0.25f);
    // walk at 0.75 gives (75, 0); jump gives (0, 50); a quarter second of half a second mixes half.
    EXPECT_FLOAT_EQ(rig.root().x, 37.5f);
    EXPECT_FLOAT_EQ(rig.root().y, 25);
    rig.step(0.25f);
    EXPECT_FLOAT_EQ(rig.root().x, 0);
    EXPECT_FLOAT_EQ(rig.root().y, 50);
    EXPECT_EQ(rig.state.currentName(0), "jump");
    EXPECT_FLOAT_EQ(rig.state.currentTime(0), 0.5f);
}

TEST(SkeletonState, DefaultMixAndUnknownNames) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    rig.stateData->defaultMix = 1;
    std::vector<std::string> logged;
    auto previous = engine::set_log_sink([&](std::string_view line) { logged.emplace_back(line); });
    EXPECT_FALSE(rig.stateData->setMix("walk", "fly", 1));
    EXPECT_FALSE(rig.state.setAnimation(0, "fly", true));
    EXPECT_FALSE(rig.state.addAnimation(0, "fly", true, 0));
    EXPECT_FALSE(rig.state.setAnimation(-1, "walk", true));
    engine::set_log_sink(previous);
    EXPECT_EQ(logged, (std::vector<std::string>{"skeleton: unknown animation \"fly\"", "skeleton: unknown animation \"fly\"",
                                                "skeleton: unknown animation \"fly\"", "skeleton: track -1 does not exist"}));
    EXPECT_EQ(rig.state.currentName(0), "");
    rig.state.setAnimation(0, "walk", true);
    rig.step(1.5f);
    rig.state.setAnimation(0, "jump", false);
    rig.step(0.5f);  // half of the default mix: y halfway from walk (0) to jump (50)
    EXPECT_FLOAT_EQ(rig.root().y, 25);
}

TEST(SkeletonState, EventsAndCompletionsInOrder) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    rig.state.setAnimation(0, "walk", true);
    for (int i = 0; i < 4; ++i) rig.step(0.3f);  // 0, 0.3, 0.6, 0.9, 1.2
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"0 foot 0", "0 step 4left", "0 complete walk 1", "0 foot 0"}));
}

TEST(SkeletonState, CompletionListenerMaySetTheNextAnimation) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    rig.state.setAnimation(0, "in", false);
    // Like a panel that plays "in" once and then "loop" again and again.
    int completions = 0;
    rig.state.setOnComplete([&](int track, int loops) {
        ++completions;
        EXPECT_EQ(loops, 1);
        rig.state.setAnimation(track, "loop", false);
    });
    rig.step(0.9f);
    EXPECT_EQ(rig.state.currentName(0), "in");
    rig.step(0.2f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(rig.state.currentName(0), "loop");
    EXPECT_FLOAT_EQ(rig.state.currentTime(0), 0);
    EXPECT_FLOAT_EQ(rig.root().y, 10);
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"0 landed 0"}));  // the end's event before the completion
    for (int i = 0; i < 4; ++i) rig.step(0.3f);
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(rig.state.currentName(0), "loop");
}

TEST(SkeletonState, ReplacedAnimationSendsNothingMore) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    rig.state.setAnimation(0, "walk", true);
    rig.step(0.9f);
    rig.heard.clear();
    rig.state.setOnComplete([&](int track, int) {
        rig.heard.push_back("complete");
        rig.state.setAnimation(track, "jump", false);
    });
    rig.step(0.2f);  // crosses the loop's end; the next loop's "foot" belongs to an animation that was replaced
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"complete"}));
    EXPECT_EQ(rig.state.currentName(0), "jump");
}

TEST(SkeletonState, ListenersMayReplaceThemselves) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    rig.state.setAnimation(0, "walk", true);
    std::vector<std::string> calls;
    rig.state.setOnComplete([&](int, int) {
        calls.push_back("first");
        rig.state.setOnComplete([&](int, int) { calls.push_back("second"); });
        rig.state.clearTrack(0);
        rig.state.setAnimation(0, "walk", true);
    });
    rig.step(1.0f);
    rig.step(1.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST(SkeletonState, HugeStepWrapsAndCompletesOnce) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    rig.state.setAnimation(0, "walk", true);
    rig.step(0.25f);
    rig.heard.clear();
    rig.step(1e6f);
    // Each key once, the completion once with the loops done, and the playhead within one loop.
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"0 step 4left", "0 complete walk 1000000", "0 foot 0"}));
    EXPECT_NEAR(rig.state.currentTime(0), 0.25f, 0.01f);
    EXPECT_NEAR(rig.root().x, 25, 1);
    rig.heard.clear();
    rig.step(0.5f);
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"0 step 4left"}));

    rig.state.setAnimation(0, "in", false);
    rig.heard.clear();
    rig.step(1e9f);
    rig.step(1e9f);
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"0 landed 0", "0 complete in 1"}));
    EXPECT_FLOAT_EQ(rig.state.currentTime(0), 1);
    EXPECT_FLOAT_EQ(rig.root().y, 10);
}

TEST(SkeletonState, QueuedAnimationsFollow) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    rig.state.setAnimation(0, "in", false);
    ASSERT_TRUE(rig.state.addAnimation(0, "loop", true, 0));
    rig.step(0.9f);
    EXPECT_EQ(rig.state.currentName(0), "in");
    rig.step(0.2f);
    EXPECT_EQ(rig.state.currentName(0), "loop");
    EXPECT_NEAR(rig.state.currentTime(0), 0.1f, 1e-5);
    EXPECT_TRUE(rig.state.currentLoop(0));

    // With a mix the next one starts the mix time before the end.
    rig.stateData->setMix("in", "jump", 0.4f);
    rig.state.setAnimation(0, "in", false);
    rig.state.addAnimation(0, "jump", false, 0);
    rig.step(0.7f);
    EXPECT_EQ(rig.state.currentName(0), "jump");
    rig.step(0.1f);  // in at 0.8 (y 8), jump (y 50), mixed by 0.2 of 0.4
    EXPECT_FLOAT_EQ(rig.root().y, 29);

    // On an empty track it starts at once; a set animation drops the queue.
    rig.state.clearTrack(0);
    EXPECT_EQ(rig.state.currentName(0), "");
    rig.state.addAnimation(0, "walk", false, 5);
    EXPECT_EQ(rig.state.currentName(0), "walk");
    rig.state.addAnimation(0, "jump", false, 0);
    rig.state.setAnimation(0, "in", false);
    rig.step(3);
    EXPECT_EQ(rig.state.currentName(0), "in");
}

TEST(SkeletonState, ClearedTrackLeavesThePose) {
    Rig rig;
    ASSERT_TRUE(rig.data);
    rig.state.setAnimation(0, "walk", true);
    rig.step(0.5f);
    rig.state.clearTrack(0);
    rig.step(0.2f);
    EXPECT_FLOAT_EQ(rig.root().x, 50);
    EXPECT_EQ(rig.state.getCurrent(0), nullptr);
    EXPECT_EQ(rig.state.getCurrent(7), nullptr);
}

}  // namespace
