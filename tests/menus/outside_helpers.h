#pragma once
// Finding and touching the pictures of the outside-link panels in the display tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/app/runtime.h"
#include "engine/core/random.h"
#include "engine/display/display_object.h"

namespace testing_support {

// The frame or file a picture was drawn from, as the image helper marks it.
inline std::string drawn_from(const engine::DisplayObject& object) {
    const nlohmann::json* props = object.propsIfAny();
    if (!props || !props->is_object()) return "";
    if (auto it = props->find("frame_name"); it != props->end() && it->is_string()) return it->get<std::string>();
    if (auto it = props->find("filepath"); it != props->end() && it->is_string()) return it->get<std::string>();
    return "";
}

// The first visible picture drawn from `frame` under root, or null.
inline engine::DisplayObject* find_drawn(const engine::DisplayObject& root, const std::string& frame) {
    return engine::findObject(root, [&](const engine::DisplayObject& o) {
        return o.effectivelyVisible() && drawn_from(o) == frame;
    });
}

inline int count_drawn(const engine::DisplayObject& root, const std::string& frame) {
    int n = 0;
    engine::findObject(root, [&](const engine::DisplayObject& o) {
        if (o.effectivelyVisible() && drawn_from(o) == frame) ++n;
        return false;
    });
    return n;
}

inline engine::DisplayObject* find_named(const engine::DisplayObject& root, const std::string& name) {
    return engine::findObject(root, [&](const engine::DisplayObject& o) { return o.name == name; });
}

inline engine::Point centre_of(const engine::DisplayObject& object) {
    const engine::Bounds b = object.contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

inline void tap_on(engine::HeadlessRuntime& runtime, const engine::DisplayObject& object) {
    const engine::Point c = centre_of(object);
    runtime.tap(c.x, c.y);
}

// A task of the parental gate: a and b, and whether it multiplies.
struct Task {
    int a, b;
    bool mul;
};

// A seed with which the gate draws this task: a and b from 1 to 9, then the operation.
inline std::uint32_t seed_for(Task task) {
    for (std::uint32_t seed = 1; seed < 100000; ++seed) {
        engine::Random r(seed);
        const int a = r.integer(1, 9);
        const int b = r.integer(1, 9);
        const bool mul = r.uniform() > 0.5;
        if (a == task.a && b == task.b && mul == task.mul) return seed;
    }
    ADD_FAILURE() << "no seed draws the task";
    return 0;
}

}  // namespace testing_support
