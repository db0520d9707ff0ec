// The per-frame cost of a skeletal animation: advancing the state, posing the skeleton and
// computing world transforms, beside a hand-written loop that computes the same chain of bones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/skeleton/skeleton.h"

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
