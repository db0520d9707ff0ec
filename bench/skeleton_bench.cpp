// The per-frame cost of a skeletal animation: advancing the state, posing the skeleton and
// computing world transforms, beside a hand-written loop that computes the same chain of bones;
// and the cost of drawing many skeletons through the display bridge.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_game.h"
#include "engine/app/runtime.h"
#include "engine/skeleton/skeleton.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "frame/skeleton_bridge.h"

namespace {

constexpr int kBones = 30;

// A chain of bones, each turned by a looping key pair, a slot a bone, one event a loop.
nlohmann::json chain_export() {
    using nlohmann::json;
    json bones = json::array(), slots = json::array(), timelines = json::object(), regions = json::object();
    for (int i = 0; i < kBones; ++i) {
        std::string name = "b" + std::to_string(i);
        json bone = {{"name", name}, {"length", 10}, {"x", i == 0 ? 0 : 10}, {"rotation", 3}};
        if (i > 0) bone["parent"] = "b" + std::to_string(i - 1);
        bones.push_back(bone);
        slots.push_back({{"name", name}, {"bone", name}, {"attachment", name}});
        regions[name] = {{name, {{"width", 10}, {"height", 10}}}};
        timelines[name] = {{"rotate", {{{"time", 0}, {"angle", 0}}, {{"time", 1}, {"angle", 20}, {"curve", {0.25, 0, 0.75, 1}}}, {{"time", 2}, {"angle", 0}}}},
                           {"translate", {{{"time", 0}, {"x", 0}, {"y", 0}}, {{"time", 2}, {"x", 5}, {"y", 5}}}}};
    }
    return {{"bones", bones}, {"slots", slots}, {"skins", {{"default", regions}}}, {"events", {{"tick", json::object()}}},
            {"animations", {{"wave", {{"bones", timelines}, {"events", {{{"time", 1}, {"name", "tick"}}}}}}}}};
}

void BM_SkeletonFrame(benchmark::State& bench) {
    std::string error;
    auto data = engine::SkeletonData::read_json(chain_export(), &error);
    if (!data) {
        bench.SkipWithError(error.c_str());
        return;
    }
    engine::Skeleton skeleton(data);
    engine::AnimationState state(std::make_shared<engine::AnimationStateData>(data));
    int events = 0;
    state.setOnEvent([&](int, const engine::Event&) { ++events; });
    state.setAnimation(0, "wave", true);
    for (auto _ : bench) {
        state.update(1.0f / 30);
        state.apply(skeleton);
        skeleton.updateWorldTransform();
        benchmark::DoNotOptimize(skeleton.bones().back().worldX);
    }
    benchmark::DoNotOptimize(events);
}
BENCHMARK(BM_SkeletonFrame);

// Baseline: the same chain posed by a linear key and placed by hand, without any runtime.
void BM_HandWrittenChain(benchmark::State& bench) {
    std::vector<float> rotation(kBones), wx(kBones), wy(kBones), wr(kBones);
    float time = 0;
    for (auto _ : bench) {
        time = std::fmod(time + 1.0f / 30, 2.0f);
        float angle = time < 1 ? 20 * time : 20 * (2 - time);
        float px = 0, py = 0, pr = 0;
        for (int i = 0; i < kBones; ++i) {
            rotation[i] = 3 + angle;
            float radians = pr * std::numbers::pi_v<float> / 180;
            float x = i == 0 ? 0 : 10 + time * 2.5f;
            wx[i] = px + std::cos(radians) * x;
            wy[i] = py + std::sin(radians) * x;
            wr[i] = pr + rotation[i];
            px = wx[i];
            py = wy[i];
            pr = wr[i];
        }
        benchmark::DoNotOptimize(wx.back());
    }
}
BENCHMARK(BM_HandWrittenChain);

}  // namespace

// --- The display bridge --------------------------------------------------------------------------
// One frame of 100 skeletons of 20 bones and 20 slots, each slot showing a picture: the animation
// state, the pose, the world transforms and the bridge's display update; then the same frame run
// by the game's per-frame updater (with its culling test) on a headless game. The baseline writes
// the same 2000 objects' places straight from a hand-computed chain.

namespace {

constexpr int kSkeletons = 100;
constexpr int kBridgeBones = 20;

// A tree of 20 bones (a root and two arms), each turned and moved by looping keys; a slot a bone.
nlohmann::json figure_export() {
    using nlohmann::json;
    json bones = json::array(), slots = json::array(), timelines = json::object(), regions = json::object();
    for (int i = 0; i < kBridgeBones; ++i) {
        std::string name = "b" + std::to_string(i);
        json bone = {{"name", name}, {"length", 10}, {"x", i == 0 ? 0 : 12}, {"rotation", i % 2 ? 5 : -5}};
        if (i > 0) bone["parent"] = i <= 2 ? "b0" : "b" + std::to_string(i - 2);
        bones.push_back(bone);
        slots.push_back({{"name", name}, {"bone", name}, {"attachment", name}});
        regions[name] = {{name, {{"width", 10}, {"height", 10}, {"x", 5}}}};
        timelines[name] = {{"rotate", {{{"time", 0}, {"angle", 0}}, {{"time", 1}, {"angle", 20}}, {{"time", 2}, {"angle", 0}}}},
                           {"translate", {{{"time", 0}, {"x", 0}, {"y", 0}}, {{"time", 2}, {"x", 3}, {"y", 3}}}}};
    }
    return {{"bones", bones}, {"slots", slots}, {"skins", {{"default", regions}}},
            {"animations", {{"animation", {{"bones", timelines}}}}}};
}

engine::DisplayObjectPtr plain_picture() { return std::make_shared<engine::Image>("bench.png", 10, 10); }

void add_skeleton_counter(benchmark::State& bench) {
    bench.counters["per_skeleton"] =
        benchmark::Counter(kSkeletons, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BridgedSkeletonsFrame(benchmark::State& bench) {
    std::string error;
    auto data = engine::SkeletonData::read_json(figure_export(), &error);
    if (!data) {
        bench.SkipWithError(error.c_str());
        return;
    }
    auto stateData = std::make_shared<engine::AnimationStateData>(data);
    zef::skeleton_bridge bridge(ZEF_BENCH_RES_DIR);
    auto stage = std::make_shared<engine::Group>();
    struct Figure {
        std::shared_ptr<zef::bridged_skeleton> skeleton;
        std::unique_ptr<engine::AnimationState> state;
    };
    std::vector<Figure> figures;
    for (int i = 0; i < kSkeletons; ++i) {
        Figure f{bridge.newSkeleton(data), std::make_unique<engine::AnimationState>(stateData)};
        f.skeleton->createImage = [](zef::bridged_skeleton&, const engine::Attachment&, const engine::Slot&) {
            return plain_picture();
        };
        f.skeleton->group->x = 10.0 * i;
        stage->insert(f.skeleton->group);
        f.state->setAnimation(0, "animation", true);
        f.state->update(0.013f * static_cast<float>(i));  // each at its own phase
        figures.push_back(std::move(f));
    }
    for (auto _ : bench) {
        for (auto& f : figures) {
            f.state->update(1.0f / 30);
            f.state->apply(*f.skeleton);
            f.skeleton->updateWorldTransform();
        }
        benchmark::DoNotOptimize(figures.back().skeleton->images.back().object->x);
    }
    add_skeleton_counter(bench);
}
BENCHMARK(BM_BridgedSkeletonsFrame)->Unit(benchmark::kMicrosecond);

// The same figures made by the image helper and advanced by one tick of a headless game.
void BM_AnimationsGameFrame(benchmark::State& bench) {
    bench_support::BenchGame game("skeleton");
    auto& runtime = game.runtime;
    std::string error;
    zef::animation_data data;
    data.skeleton_json = engine::SkeletonData::read_json(figure_export(), &error);
    if (!data.skeleton_json) {
        bench.SkipWithError(error.c_str());
        return;
    }
    data.state_json = std::make_shared<engine::AnimationStateData>(data.skeleton_json);
    auto holder = std::make_shared<engine::Group>();
    runtime.stage().insert(holder);
    auto params = std::make_shared<zef::animation_params>();
    params->sheet_list = zef::sheet_list{};
    params->group = holder.get();
    params->loop = true;
    params->create_image_callback = [](const engine::Attachment&, const engine::Slot&) { return plain_picture(); };
    std::vector<zef::animation_handle> handles;
    for (int i = 0; i < kSkeletons; ++i) {
        params->x = 10.0 * i;
        params->y = 300;
        handles.push_back(zef::gb().ih->setAnimationFromData(data, params));
    }
    runtime.frames(3);
    for (auto _ : bench) runtime.step();
    add_skeleton_counter(bench);
}
BENCHMARK(BM_AnimationsGameFrame)->Unit(benchmark::kMicrosecond);

// Baseline: 2000 objects placed from a hand-computed chain each frame, every value written.
void BM_HandPlacedObjects(benchmark::State& bench) {
    auto stage = std::make_shared<engine::Group>();
    std::vector<engine::DisplayObjectPtr> objects;
    for (int s = 0; s < kSkeletons; ++s) {
        auto group = std::make_shared<engine::Group>();
        stage->insert(group);
        for (int i = 0; i < kBridgeBones; ++i) {
            objects.push_back(plain_picture());
            group->insert(objects.back());
        }
    }
    float time = 0;
    for (auto _ : bench) {
        time = std::fmod(time + 1.0f / 30, 2.0f);
        const float angle = time < 1 ? 20 * time : 20 * (2 - time);
        for (int s = 0; s < kSkeletons; ++s) {
            float px = 0, py = 0, pr = 0;
            for (int i = 0; i < kBridgeBones; ++i) {
                const float radians = pr * std::numbers::pi_v<float> / 180;
                const float x = i == 0 ? 0 : 12 + time * 1.5f;
                px += std::cos(radians) * x;
                py += std::sin(radians) * x;
                pr += angle;
                engine::DisplayObject& o = *objects[static_cast<size_t>(s * kBridgeBones + i)];
                o.x = px;
                o.y = -py;
                o.rotation = -pr;
                o.xScale = 1;
                o.yScale = 1;
                o.setFillColor(1, 1, 1);
                o.setAlpha(1);
            }
        }
        benchmark::DoNotOptimize(objects.back()->x);
    }
    add_skeleton_counter(bench);
}
BENCHMARK(BM_HandPlacedObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
