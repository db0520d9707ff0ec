/*
 * Mirrors an animated skeleton into display objects: each update runs the runtime's bone
 * transforms, then walks the slots in drawing order and places, tints and stacks one object per
 * visible slot. Slot entries are found by slot index and remember the last values computed, so
 * later passes apply only differences. An object is reused while its mark and attachment still
 * match; otherwise a hook changes it or it is dropped and made again. The service at the end
 * builds such skeletons and loads exports in three steps: read the text, decode the JSON, build
 * the data.
 */
#include "frame/skeleton_bridge.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/core/log.h"
#include "engine/data/json.h"

namespace zef {

namespace {

namespace fs = std::filesystem;

// Gives the reference-returning `image` something that outlives the call when it has no entry to
// refer to.
const engine::DisplayObjectPtr kNoObject;

// The size stored in a PNG file's header; nothing when the file is not a PNG.
std::optional<std::pair<int, int>> png_size(const fs::path& path) {
    // Only the first 24 bytes are needed: the signature fills bytes 0 to 7, and the header chunk
    // puts the width at byte 16 and the height at byte 20. A shorter file fails the read and
    // yields nothing.
    std::ifstream file(path, std::ios::binary);
    unsigned char head[24];
    if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (int i = 0; i < 8; ++i)
        if (head[i] != signature[i]) return std::nullopt;
    // PNG numbers are stored with the high byte first, so the bytes 0, 0, 1, 0 give 256 whatever
    // the machine's own byte order.
    auto be32 = [&](int at) {
        return static_cast<int>((head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]);
    };
    return std::pair{be32(16), be32(20)};
}

// Normal leaves the switch and shares the final return, so a value outside the four cases also
// ends up as Normal.
engine::BlendMode blend_of(engine::SlotBlendMode mode) {
    switch (mode) {
        case engine::SlotBlendMode::Additive: return engine::BlendMode::Add;
        case engine::SlotBlendMode::Multiply: return engine::BlendMode::Multiply;
        case engine::SlotBlendMode::Screen: return engine::BlendMode::Screen;
        case engine::SlotBlendMode::Normal: break;
    }
    return engine::BlendMode::Normal;
}

// Writes the colour and alpha on the object when it takes a fill, else on every leaf of a group
// (in child order, through nested groups); each only when it changed since the last time.
void tint(engine::DisplayObject& object, float r, float g, float b, float a, std::vector<tint_state>& states,
          size_t& next) {
    if (object.takesFill()) {
        // The state list grows on demand as leaves are met; the push comes before the reference is
        // taken, because growing the vector would invalidate it.
        if (next == states.size()) states.push_back({});
        tint_state& s = states[next++];
        // States are matched to leaves by position. When another object now stands at this
        // position, a fresh state with both flags false forces colour and alpha to be written.
        if (s.leaf != &object) s = tint_state{&object};
        // A missing fill also triggers a write, even when the colour is the same as last time.
        if (!s.hasColor || !object.hasFill() || s.r != r || s.g != g || s.b != b) {
            // Starts from the present fill so that its own alpha survives; the tint's alpha goes
            // through setAlpha instead.
            engine::Color c = object.fill();
            c.r = r;
            c.g = g;
            c.b = b;
            object.setFillColor(c);
            s.r = r;
            s.g = g;
            s.b = b;
            s.hasColor = true;
        }
        if (!s.hasAlpha || s.a != a) {
            object.setAlpha(a);
            s.a = a;
            s.hasAlpha = true;
        }
    } else if (object.isGroup()) {
        for (const auto& child : static_cast<engine::Group&>(object).children()) tint(*child, r, g, b, a, states, next);
    }
}

// Restarts the leaf count at 0 for each pass, so that the same leaf meets the same state again as
// long as the group's children stay in order.
void tint(slot_image& entry, float r, float g, float b, float a) {
    size_t next = 0;
    tint(*entry.object, r, g, b, a, entry.tints, next);
}

// Applies a new scale on top of what the object carries; from 0 no ratio exists, so it is set.
void rescale(double& scale, double last, double now) {
    // Multiplying by the ratio keeps a scale set from outside: with the object at 0.5 and the
    // skeleton's value going from 1 to 2, the object goes to 1. A last value of 0 would divide by
    // zero, so the new value replaces the scale.
    if (last == 0.0)
        scale = now;
    else
        scale *= now / last;
}

}  // namespace

// --- The skeleton --------------------------------------------------------------------------------

bridged_skeleton::bridged_skeleton(std::shared_ptr<engine::SkeletonData> data, engine::GroupPtr group_,
                                   fs::path resource_dir)
    : engine::Skeleton(std::move(data)), group(group_ ? std::move(group_) : std::make_shared<engine::Group>()) {
    // One entry per slot, found later by slot index. `order_` holds pointers into these entries,
    // so `images` must not be resized during a display update.
    images.resize(slots().size());
    order_.reserve(slots().size());
    createImage = [dir = resource_dir](bridged_skeleton&, const engine::Attachment& attachment,
                                       const engine::Slot&) -> engine::DisplayObjectPtr {
        const fs::path path = dir / (attachment.name() + ".png");
        const auto size = png_size(path);
        if (!size) return nullptr;
        return std::make_shared<engine::Image>(path.string(), size->first, size->second);
    };
    // Moves `resource_dir`, which is possible only because the createImage lambda above has
    // already taken its copy.
    createMesh = [dir = std::move(resource_dir)](bridged_skeleton&, const engine::MeshAttachment& attachment,
                                                 const mesh_params& params) {
        return std::make_shared<engine::Mesh>((dir / (attachment.name() + ".png")).string(), params.vertices,
                                              params.uvs, params.indices);
    };
    modifyImage = [](bridged_skeleton&, engine::DisplayObject&, const engine::Attachment&) { return false; };
}

void bridged_skeleton::updateWorldTransform() {
    // Must come first: the display update reads the bones' world positions, scales and rotations.
    engine::Skeleton::updateWorldTransform();
    updateDisplay();
}

const engine::DisplayObjectPtr& bridged_skeleton::image(const engine::Slot& slot) const {
    const auto index = static_cast<size_t>(&slot - slots().data());
    return index < images.size() ? images[index].object : kNoObject;
}

engine::DisplayObjectPtr bridged_skeleton::image(std::string_view slotName) const {
    const int index = findSlotIndex(slotName);
    return index < 0 ? nullptr : images[static_cast<size_t>(index)].object;
}

// Returns the entry to its unshown state. Clearing `placed` makes the next object take absolute
// values instead of differences, and clearing `tints` keeps a new object that reuses an old
// address from passing as already tinted. The vertex buffer is kept for reuse.
void bridged_skeleton::drop(slot_image& entry) {
    if (entry.object) entry.object->removeSelf();
    entry.object.reset();
    entry.failed = false;
    entry.made_for = nullptr;
    entry.placed = false;
    entry.tints.clear();
}

void bridged_skeleton::fail(slot_image& entry, const engine::Attachment& attachment) {
    engine::log_line("Error creating image: " + attachment.name());
    drop(entry);
    // Set after `drop`, which clears the flag. The entry has no object, so the next update asks
    // the hook again.
    entry.failed = true;
}

void bridged_skeleton::adopt(slot_image& entry, engine::DisplayObjectPtr object, const engine::Attachment& attachment,
                             const engine::Slot& slot) {
    drop(entry);
    entry.object = std::move(object);
    // The blend mode is written only here, when the object is taken over, and not on later
    // updates.
    entry.object->blendMode = blend_of(slot.data().blendMode);
    mark(entry, attachment);
}

// Needs a non-null object. Both the attachment's address and the name in props must match, so a
// different attachment with the same name counts as outdated, and so does a mark overwritten by
// the game. A missing or non-string mark counts as outdated too.
bool bridged_skeleton::upToDate(const slot_image& entry, const engine::Attachment& attachment) const {
    if (entry.made_for != &attachment) return false;
    const nlohmann::json* props = entry.object->propsIfAny();
    if (!props || !props->is_object()) return false;
    auto it = props->find("attachment");
    return it != props->end() && it->is_string() && it->get_ref<const std::string&>() == attachment.name();
}

void bridged_skeleton::mark(slot_image& entry, const engine::Attachment& attachment) {
    entry.made_for = &attachment;
    entry.object->props()["attachment"] = attachment.name();
}

// An object made for another attachment is changed by modifyImage or dropped.
void bridged_skeleton::checkMark(slot_image& entry, const engine::Attachment& attachment) {
    if (!entry.object || upToDate(entry, attachment)) return;
    if (modifyImage && modifyImage(*this, *entry.object, attachment)) {
        // The hook may have changed colours or leaves, so the remembered tints can't be relied on;
        // clearing the flags makes the next tint write them all. `placed` stays set, so the object
        // keeps its position and goes on moving by differences.
        for (auto& s : entry.tints) s.hasColor = s.hasAlpha = false;
        mark(entry, attachment);
    } else {
        drop(entry);
    }
}

void bridged_skeleton::showRegion(const engine::Slot& slot, slot_image& entry, const engine::RegionAttachment& region) {
    checkMark(entry, region);
    if (!entry.object) {
        engine::DisplayObjectPtr made = createImage ? createImage(*this, region, slot) : nullptr;
        // Returning here keeps the slot out of `order_`, so restacking never meets a null object.
        if (!made) return fail(entry, region);
        made->setAnchor(0.5, 0.5);
        adopt(entry, std::move(made), region, slot);
    }
    engine::DisplayObject& object = *entry.object;
    const engine::Bone& bone = slot.bone();
    const double fx = bone.worldFlipX ? -1.0 : 1.0;
    const double fy = bone.worldFlipY ? -1.0 : 1.0;
    // Takes the region's offset through the bone's matrix, then negates y for the screen. With an
    // unrotated, unscaled bone at (100, 50) and an offset of (10, 5), the result is (110, -55).
    const double X = bone.worldX + bone.a * region.x + bone.b * region.y;
    const double Y = -(bone.worldY + bone.c * region.x + bone.d * region.y);
    double sx = region.scaleX * fx;
    double sy = region.scaleY * fy;
    // A quarter turn lays the region's x axis along the bone's y axis, so the bone's scales swap.
    // Rotations of 90, -90 and 270 all leave a remainder of 90; other angles, such as 45, use the
    // bone's scales unswapped.
    if (std::fmod(std::fabs(region.rotation), 180.0f) == 90.0f) {
        sx *= bone.worldScaleY;
        sy *= bone.worldScaleX;
    } else {
        sx *= bone.worldScaleX;
        sy *= bone.worldScaleY;
    }
    // One flip reverses the turning direction and two cancel out: bone 30 plus region 15 gives
    // -45, or 45 with a single flip.
    const double R = -(static_cast<double>(bone.worldRotation) + region.rotation) * fx * fy;
    // The first placement writes absolute values. Later ones add only the change, so an offset
    // given by the game survives: an object shifted by 7 to 107 goes to 111 when X moves from 100
    // to 104.
    if (!entry.placed) {
        object.x = X;
        object.y = Y;
        object.xScale = sx;
        object.yScale = sy;
        object.rotation = R;
        entry.placed = true;
    } else {
        if (X != entry.lastX) object.x += X - entry.lastX;
        if (Y != entry.lastY) object.y += Y - entry.lastY;
        if (sx != entry.lastScaleX) rescale(object.xScale, entry.lastScaleX, sx);
        if (sy != entry.lastScaleY) rescale(object.yScale, entry.lastScaleY, sy);
        if (R != entry.lastRotation) object.rotation += R - entry.lastRotation;
    }
    // Stores the computed values, not the object's own, since those may include changes made from
    // outside.
    entry.lastX = X;
    entry.lastY = Y;
    entry.lastScaleX = sx;
    entry.lastScaleY = sy;
    entry.lastRotation = R;
    tint(entry, r * slot.r * region.r, g * slot.g * region.g, b * slot.b * region.b, a * slot.a * region.a);
    order_.push_back(&entry.object);
}

void bridged_skeleton::showMesh(const engine::Slot& slot, slot_image& entry, engine::MeshAttachment& mesh) {
    checkMark(entry, mesh);
    // A modifyImage hook may have kept an object that is not a mesh; it has to go before the cast
    // to Mesh below.
    if (entry.object && entry.object->kind() != engine::DisplayObject::Kind::Mesh) drop(entry);
    mesh.updateUVs();
    mesh.computeWorldVertices(0, 0, slot, entry.vertices);
    // Flips the y of each x, y pair, which sits at the odd indices: (3, 4) becomes (3, -4).
    for (size_t i = 1; i < entry.vertices.size(); i += 2) entry.vertices[i] = -entry.vertices[i];
    if (!entry.object) {
        mesh_params params;
        params.vertices = entry.vertices;
        params.indices = mesh.triangles;
        params.uvs = mesh.uvs;
        std::shared_ptr<engine::Mesh> made = createMesh ? createMesh(*this, mesh, params) : nullptr;
        if (!made) return fail(entry, mesh);
        // Applied once, at creation. Later updates move only the vertices and leave the mesh's
        // position alone.
        const engine::Point offset = made->vertexOffset();
        made->x += offset.x;
        made->y += offset.y;
        adopt(entry, std::move(made), mesh, slot);
    } else {
        auto& object = static_cast<engine::Mesh&>(*entry.object);
        // A mesh kept by modifyImage may have a different number of vertices from the new
        // attachment, so only those present in both are written: 4 against 10 floats, or 5
        // vertices, writes 4.
        const int count = std::min(object.vertexCount(), static_cast<int>(entry.vertices.size() / 2));
        for (int k = 0; k < count; ++k) object.setVertex(k, entry.vertices[2 * k], entry.vertices[2 * k + 1]);
    }
    tint(entry, r * slot.r, g * slot.g, b * slot.b, a * slot.a);
    order_.push_back(&entry.object);
}

void bridged_skeleton::updateDisplay() {
    order_.clear();
    const auto all = slots();
    for (engine::Slot* slot : drawOrder()) {
        // The draw order may differ from the slots' own order, so the entry is found by the slot's
        // offset in the slot array.
        slot_image& entry = images[static_cast<size_t>(slot - all.data())];
        engine::Attachment* attachment = slot->attachment;
        if (!attachment) {
            if (entry.object || entry.failed) drop(entry);
            continue;
        }
        switch (attachment->kind()) {
            case engine::AttachmentKind::Region:
                showRegion(*slot, entry, static_cast<const engine::RegionAttachment&>(*attachment));
                break;
            case engine::AttachmentKind::Mesh:
            case engine::AttachmentKind::SkinnedMesh:
                showMesh(*slot, entry, static_cast<engine::MeshAttachment&>(*attachment));
                break;
        }
    }
    // Runs before restacking, which counts the debug objects and puts them above the slots.
    updateDebugBones();
    restack();
}

void bridged_skeleton::updateDebugBones() {
    if (!debug) {
        for (auto& d : debugBones_) {
            d.line->removeSelf();
            d.dot->removeSelf();
        }
        debugBones_.clear();
        return;
    }
    const auto all = bones();
    // Built once, on the first update with `debug` on, as one line and one dot per bone in bone
    // order; later updates only move them.
    if (debugBones_.empty()) {
        for (const engine::Bone& bone : all) {
            debug_bone d{std::make_shared<engine::Line>(0, 0, bone.data().length, 0), std::make_shared<engine::Circle>(3)};
            d.line->strokeColor = {1, 0, 0, 1};
            d.dot->setFillColor(0, 1, 0);
            debugBones_.push_back(std::move(d));
        }
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const engine::Bone& bone = all[i];
        auto& d = debugBones_[i];
        const double fx = bone.worldFlipX ? -1.0 : 1.0;
        const double fy = bone.worldFlipY ? -1.0 : 1.0;
        d.line->x = bone.worldX;
        d.line->y = -bone.worldY;
        d.line->rotation = -bone.worldRotation * fx * fy;
        d.line->xScale = fx;
        d.line->yScale = fy;
        d.dot->x = bone.worldX;
        d.dot->y = -bone.worldY;
    }
}

// Puts the slot objects on top of the group in drawing order, the debug bones above them; only
// when the group's top children are not already in that order.
void bridged_skeleton::restack() {
    const size_t debugCount = debugBones_.size() * 2;
    const size_t count = order_.size() + debugCount;
    const auto& children = group->children();
    // With fewer children than expected the order can't be right, and the subtraction below would
    // wrap around.
    bool inOrder = children.size() >= count;
    if (inOrder) {
        // Only the topmost children are compared. With 2 slot objects, 3 debug bones and 10
        // children, count is 8 and base is 2: slots are checked at 2 and 3, debug pairs from 4 to
        // 9, and children 0 and 1 may be anything.
        const size_t base = children.size() - count;
        for (size_t i = 0; i < order_.size() && inOrder; ++i) inOrder = children[base + i] == *order_[i];
        for (size_t i = 0; i < debugBones_.size() && inOrder; ++i) {
            inOrder = children[base + order_.size() + 2 * i] == debugBones_[i].line &&
                      children[base + order_.size() + 2 * i + 1] == debugBones_[i].dot;
        }
    }
    if (inOrder) return;
    // Inserting them all again from bottom to top leaves the last one highest, with foreign
    // children underneath.
    for (const engine::DisplayObjectPtr* object : order_) group->insert(*object);
    for (const auto& d : debugBones_) {
        group->insert(d.line);
        group->insert(d.dot);
    }
}

// --- The service ---------------------------------------------------------------------------------

skeleton_bridge::skeleton_bridge(fs::path resource_dir) : resource_dir_(std::move(resource_dir)) {}

std::shared_ptr<bridged_skeleton> skeleton_bridge::newSkeleton(std::shared_ptr<engine::SkeletonData> data,
                                                               engine::GroupPtr group) const {
    return std::make_shared<bridged_skeleton>(std::move(data), std::move(group), resource_dir_);
}

std::optional<std::string> skeleton_bridge::readFile(const std::string& path,
                                                     const std::optional<fs::path>& folder) const {
    // An absolute `path` replaces the folder, as the path operator does. Binary mode keeps the
    // bytes unchanged, and an empty file gives an empty string rather than nothing.
    std::ifstream file(folder.value_or(resource_dir_) / path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return std::move(text).str();
}

std::optional<nlohmann::json> skeleton_bridge::decodeJson(const std::string& text) const {
    engine::JsonParse parsed = engine::parse_json(text);
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed.value);
}

std::shared_ptr<engine::SkeletonData> skeleton_bridge::readSkeletonData(const std::string& path,
                                                                        const std::optional<fs::path>& folder) const {
    // Each step that fails logs its own line and yields null, so the log tells an unreadable file
    // from text that isn't JSON and from JSON that isn't an export.
    const auto text = readFile(path, folder);
    if (!text) {
        engine::log_line("skeleton export " + path + " cannot be read");
        return nullptr;
    }
    const auto json = decodeJson(*text);
    if (!json) {
        engine::log_line("skeleton export " + path + " is not JSON");
        return nullptr;
    }
    std::string error;
    auto data = engine::SkeletonData::read_json(*json, &error);
    if (!data) engine::log_line("skeleton export " + path + ": " + error);
    return data;
}

}  // namespace zef
