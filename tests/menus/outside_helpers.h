#pragma once
// Finding and touching the pictures of the outside-link panels in the display tree.
#include <string>

#include "engine/app/runtime.h"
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

}  // namespace testing_support
