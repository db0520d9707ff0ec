#pragma once
// Finding what the screen shows by the name of the picture it was drawn from: a frame name, a file
// path or its base name, or an object's own name. Used by the scenario runner and the tests.
#include <string>
#include <vector>

#include "engine/display/display_object.h"
#include "engine/display/image.h"

namespace zef::testing {

inline bool ends_with_path(const std::string& path, const std::string& tail) {
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
           (path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/');
}

inline bool drawn_from(const engine::DisplayObject& o, const std::string& name) {
    // "SHEET:FRAME": a frame of the sheet picture whose path ends with SHEET.
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        if (o.kind() != engine::DisplayObject::Kind::Image) return false;
        const auto& image = static_cast<const engine::Image&>(o);
        const auto* p = o.propsIfAny();
        if (!image.sheet() || !p || !p->contains("frame_name")) return false;
        return ends_with_path(image.texturePath(), name.substr(0, colon)) && (*p)["frame_name"] == name.substr(colon + 1);
    }
    if (o.name == name) return true;
    if (const auto* p = o.propsIfAny()) {
        for (const char* key : {"frame_name", "filepath"}) {
            auto it = p->find(key);
            if (it != p->end() && it->is_string() && it->get<std::string>() == name) return true;
        }
    }
    if (o.kind() == engine::DisplayObject::Kind::Image) {
        const std::string& path = static_cast<const engine::Image&>(o).texturePath();
        if (static_cast<const engine::Image&>(o).sheet()) return false;  // a sheet's file is not its frames
        const auto slash = path.find_last_of('/');
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (base == name) return true;
        const auto dot = base.find_last_of('.');
        if (dot != std::string::npos && base.substr(0, dot) == name) return true;
        if (ends_with_path(path, name)) return true;
    }
    return false;
}

// The frame of its sheet that a picture shows ("" for none).
inline std::string frame_of(const engine::DisplayObject& o) {
    const auto* p = o.propsIfAny();
    if (!p) return {};
    auto it = p->find("frame_name");
    return it != p->end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline bool shown(const engine::DisplayObject& o) { return o.effectivelyVisible() && o.effectiveAlpha() > 0.0; }

// Every visible object drawn from `name`, front-most first.
inline void collect_drawn(const engine::DisplayObject& o, const std::string& name,
                          std::vector<const engine::DisplayObject*>& out) {
    if (!o.isVisible || o.alpha() <= 0.0) return;
    if (o.isGroup()) {
        const auto& children = static_cast<const engine::Group&>(o).children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) collect_drawn(**it, name, out);
    }
    if (drawn_from(o, name)) out.push_back(&o);
}

inline std::vector<const engine::DisplayObject*> find_drawn(const engine::DisplayObject& root, const std::string& name) {
    std::vector<const engine::DisplayObject*> out;
    collect_drawn(root, name, out);
    return out;
}

}  // namespace zef::testing
