// imghelper: skeletal animations drawn from the scene's sheets or a hero skin, advanced every frame
// in real time while they are near the visible area.
#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/display/shapes.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"

namespace zef {

using nlohmann::json;

namespace {

// Animations this far outside the visible area are not advanced.
constexpr double kCullMargin = 150.0;

// Throws with the parameter's name in the message. Callers list their checks in a fixed order, so
// the first missing one is the one reported.
void require(bool present, const char* name) {
    if (!present) throw ParamsError(std::string("No param ") + name + "!");
}

// Does the object's content area overlap the visible area widened by the margin? An object that
// shows nothing yet counts as visible, so that a new animation gets its pictures.
bool near_visible_area(const engine::DisplayObject& object) {
    const engine::Bounds local = object.localBounds();
    if (local.empty()) return true;
    const engine::Bounds b = object.contentTransform().applyBounds(local);
    const double w = engine::Screen::kContentWidth, h = engine::Screen::kContentHeight;
    // The offsets are half of content size minus window size, so they turn negative when the
    // window shows more than the content area. With 200 extra units of width, left is -100, and
    // objects count as near from -250 up to the content width plus 250.
    const double left = getXOffset(), top = getYOffset();
    return left - kCullMargin < b.xMax && b.xMin < w - left + kCullMargin && top - kCullMargin < b.yMax &&
           b.yMin < h - top + kCullMargin;
}

// The frame's offsets entry of a hero skin: x, y and hide, 0, 0 and shown when missing.
struct skin_offset {
    double x = 0.0, y = 0.0;
    bool hide = false;
};

// Looks up the slot first, then the attachment within it. Each field is checked by itself, so an
// entry with a wrongly typed x still gives its y and hide.
skin_offset offset_of(const json& offsets, const std::string& slot, const std::string& attachment) {
    skin_offset out;
    const json* s = engine::field(offsets, slot);
    const json* a = s ? engine::field(*s, attachment) : nullptr;
    if (!a) return out;
    if (const json* x = engine::field(*a, "x"); x && x->is_number()) out.x = x->get<double>();
    if (const json* y = engine::field(*a, "y"); y && y->is_number()) out.y = y->get<double>();
    if (const json* hide = engine::field(*a, "hide"); hide && hide->is_boolean()) out.hide = hide->get<bool>();
    return out;
}

// What the updater of one animation keeps between frames.
struct animation_clock {
    double last = 0.0;  // seconds; 0 while fresh
    // The parent group keeps the rectangle alive. Once that group drops it, lock() gives null and
    // there is nothing to remove.
    std::weak_ptr<engine::Rect> outline;
};

// Replaces the previous frame's rectangle with a new one around the current pose. The rectangle is
// a sibling of the skeleton's group, so it never adds to the bounds it is drawn from.
void draw_outline(engine::Group& group, animation_clock& clock) {
    if (auto old = clock.outline.lock()) old->removeSelf();
    engine::Group* parent = group.parent();
    if (!parent) return;
    const engine::Bounds b = group.contentBounds();
    const engine::Point corner = parent->contentToLocal(b.xMin, b.yMin);
    // The bounds are in content units while the rectangle is sized in the parent's units: a box
    // 200 wide under a parent with xScale 0.5 needs a width of 400.
    auto rect = std::make_shared<engine::Rect>(b.width() / parent->xScale, b.height() / parent->yScale);
    rect->setAnchor(0, 0);
    rect->x = corner.x;
    rect->y = corner.y;
    rect->setFillColor(0, 0, 0, 0);
    rect->strokeWidth = 2;
    rect->strokeColor = {1, 0, 0, 1};
    parent->insert(rect);
    clock.outline = rect;
}

}  // namespace

// Both pointers stay null when the export cannot be read, so callers test them before use. One
// result can serve several setAnimationFromData calls, since each builds its own skeleton and
// state from it.
animation_data imghelper::getAnimationData(const std::string& path) {
    animation_data data;
    data.skeleton_json = gb().skeleton_bridge->readSkeletonData(path, baseDir);
    if (data.skeleton_json) data.state_json = std::make_shared<engine::AnimationStateData>(data.skeleton_json);
    return data;
}

// Checks the parameters before any file is read; a null params is reported as a missing path. A
// sheet_list stands in for both sheet and sheet_info. After a failed read the handle is empty, and
// it must not go to restartAnimation or resetAnimationImages, which dereference its pointers.
animation_handle imghelper::setAnimation(std::shared_ptr<animation_params> params) {
    require(params != nullptr, "path");
    require(!params->path.empty(), "path");
    require(params->sheet || params->sheet_list, "sheet");
    require(params->sheet_info || params->sheet_list, "sheet_info");
    require(params->group != nullptr, "group");
    const animation_data data = getAnimationData(params->path);
    // An export that cannot be read gives no animation (the reader has logged why).
    if (!data.skeleton_json || !data.state_json) return {};
    return setAnimationFromData(data, std::move(params));
}

// Can be called without setAnimation, so it repeats the checks that matter here. Params stays
// shared between the caller, the picture callback and the frame listener, so later changes to
// stopped, speed or offscreen take effect on the next frame.
animation_handle imghelper::setAnimationFromData(const animation_data& data, std::shared_ptr<animation_params> params) {
    require(data.skeleton_json != nullptr, "skeleton_json");
    require(data.state_json != nullptr, "state_json");
    require(params != nullptr, "sheet");
    animation_params& p = *params;
    require(p.sheet || p.sheet_list, "sheet");
    require(p.sheet_info || p.sheet_list, "sheet_info");
    require(p.group != nullptr, "group");

    animation_handle handle;
    handle.params = params;
    handle.skeletonData = data.skeleton_json;
    handle.stateData = data.state_json;
    handle.skeleton = gb().skeleton_bridge->newSkeleton(data.skeleton_json, std::make_shared<engine::Group>());
    bridged_skeleton& skeleton = *handle.skeleton;
    skeleton.group->x = p.x;
    skeleton.group->y = p.y;
    // An unknown skin is only logged; the animation still runs.
    if (p.skin && !skeleton.setSkin(*p.skin)) engine::log_line("setAnimation: the export has no skin " + *p.skin);
    p.group->insert(skeleton.group);
    skeleton.debug = gb().GD->debug_boxes();

    // Overwrites whatever the caller had put in the two skin fields. Without a skin_path both
    // become empty, which switches off the skin branch in animationImage.
    const offsets_skin skin = animationLoadOffsetsSkin(p.skin_path, p.sheet_list, p.skin_offsets_suffix);
    p.skin_offsets = skin.skin_offsets;
    p.skin_sheets = skin.skin_sheets;
    // Holds this as a plain pointer, so the imghelper must outlive the skeleton's use of the
    // callback.
    skeleton.createImage = [this, params](bridged_skeleton&, const engine::Attachment& attachment,
                                          const engine::Slot& slot) { return animationImage(*params, attachment, slot); };

    handle.state = std::make_shared<engine::AnimationState>(data.state_json);
    if (p.onComplete) {
        // The function is copied here, so replacing params->onComplete later has no effect. Only
        // track 0, the one started below, reports completion.
        handle.state->setOnComplete([done = p.onComplete](int track, int) {
            if (track == 0) done();
        });
    }
    if (p.onEvent) handle.state->setOnEvent([event = p.onEvent](int track, const engine::Event& e) { event(track, e); });
    handle.state->setAnimation(0, p.animation, p.loop);

    p.isStarted = false;
    auto clock = std::make_shared<animation_clock>();
    // The listener holds the skeleton and state, so they live until its id is passed to
    // enterframe_remove or clean_scene empties the list.
    handle.update_animations = enterframe_add(
        [params, skeleton = handle.skeleton, state = handle.state, clock](const engine::FrameEvent& event) {
            animation_params& p = *params;
            if (p.stopped) return;
            // A skipped frame leaves clock->last alone, so on return to view dt spans the whole
            // absence and the animation catches up with real time.
            if (!p.offscreen && !near_visible_area(*skeleton->group)) return;
            const double t = event.time / 1000.0;
            // Runs on the second advanced frame, or the first after restartAnimation. A startTime
            // of 0 makes the clock fresh again, so dt is 0 and nothing jumps. Otherwise startTime
            // is in seconds on the event clock: 9.5 at t = 10 moves the animation on by half a
            // second at once.
            if (clock->last != 0.0 && !p.isStarted) {
                clock->last = p.startTime;
                p.isStarted = true;
            }
            if (clock->last == 0.0) clock->last = t;
            const double dt = t - clock->last;
            clock->last = t;
            // Speed is a divisor and must not be 0: with speed 2, a frame of 0.016 s advances the
            // state by 0.008 s, half the normal pace.
            state->update(static_cast<float>(dt / p.speed));
            state->apply(*skeleton);
            skeleton->updateWorldTransform();
            if (gb().GD->debug_boxes()) draw_outline(*skeleton->group, *clock);
        });
    return handle;
}

// Tries the sources in order: the caller's callback, the hero skin, the sheet list, then the
// single sheet. A null from the callback passes the request on to the next source.
engine::DisplayObjectPtr imghelper::animationImage(const animation_params& p, const engine::Attachment& attachment,
                                                   const engine::Slot& slot) {
    const std::string& name = attachment.name();
    if (p.create_image_callback) {
        if (engine::DisplayObjectPtr made = p.create_image_callback(attachment, slot)) return made;
    }
    if (p.skin_offsets && p.skin_sheets && p.sheet_list) {
        auto group = std::make_shared<engine::Group>();
        std::shared_ptr<engine::Image> picture = findInSheets(name, *p.skin_sheets, 0, 0, group.get());
        if (!picture) return nullptr;
        picture->setAnchor(0.5, 0.5);
        // The skin picture takes the size of the base frame it stands for; a base frame that is
        // missing leaves the picture at its own size.
        const auto base = findDataInSheets(name, *p.sheet_list);
        if (!base) engine::log_line("setAnimation: the base sheets lack " + name + "; the skin picture keeps its size");
        const auto* region = dynamic_cast<const engine::RegionAttachment*>(&attachment);
        if (base && region && (picture->width() != base->w || picture->height() != base->h)) {
            // A region without a width or height would mean division by zero, so that side keeps
            // its size.
            if (region->width > 0) picture->setWidth(picture->width() * (base->w / region->width));
            if (region->height > 0) picture->setHeight(picture->height() * (base->h / region->height));
        }
        const skin_offset offset = offset_of(*p.skin_offsets, slot.data().name, name);
        // The offset goes on the picture inside its own group, so moving the returned group does
        // not overwrite it. A hidden picture still returns its group.
        picture->x = offset.x;
        picture->y = offset.y;
        if (offset.hide) picture->isVisible = false;
        return group;
    }
    if (p.sheet_list) return findInSheets(name, *p.sheet_list, 0, 0);
    // A frame missing from the single sheet has its name logged and gives no picture, so newImg is
    // never asked for it.
    if (!p.sheet || !p.sheet_info || !getFrameIndex(*p.sheet_info, name)) {
        pr(name);
        return nullptr;
    }
    return newImg({.path = name, .sheet = p.sheet, .sheet_info = p.sheet_info});
}

// Does not rewind: the track is not set again, so play goes on from the current pose after a step
// of 0.01 s. Clearing isStarted and startTime makes the listener take a new time base, so the time
// spent stopped is not caught up.
void imghelper::restartAnimation(const animation_handle& handle) {
    handle.state->update(0.01f);
    handle.state->apply(*handle.skeleton);
    handle.skeleton->updateWorldTransform();
    animation_params& p = *handle.params;
    p.isStarted = false;
    p.startTime = 0.0;
    p.stopped = false;
}

void imghelper::resetAnimationImages(const animation_handle& handle) {
    bridged_skeleton& skeleton = *handle.skeleton;
    for (engine::Slot* slot : skeleton.drawOrder()) {
        // Only the property is changed here; no picture is made or removed. Slots without a
        // picture are passed over.
        if (const auto& object = skeleton.image(*slot)) object->props()["attachment"] = "zzz_reset";
    }
}

offsets_skin imghelper::animationLoadOffsetsSkin(const std::optional<std::string>& skin_path,
                                                 const std::optional<zef::sheet_list>& sheets,
                                                 const std::string& suffix) {
    if (!skin_path) return {};
    offsets_skin skin;
    // With path "a/b" and suffix "_x" this reads "a/b/offsets_x.json"; below, the same path
    // becomes the module name "a.b".
    const std::string file = *skin_path + "/offsets" + suffix + ".json";
    auto offsets = getJsonLevelData(file);  // logs a file that is missing or broken
    // A missing or malformed file becomes an empty record rather than no value, so the skin
    // pictures are still used, with zero offsets.
    skin.skin_offsets = offsets && offsets->is_object() ? std::move(*offsets) : json::object();
    std::string module = *skin_path;
    std::replace(module.begin(), module.end(), '/', '.');
    zef::sheet_list list = collectSheets(module, {sheet_request{.text = "skin"}});
    // The base sheets follow the skin's own, so a frame that the skin lacks can still be found.
    if (sheets) list.insert(list.end(), sheets->begin(), sheets->end());
    skin.skin_sheets = std::move(list);
    return skin;
}

}  // namespace zef
