#pragma once
// The display side of skeletal animations. Every skeleton gets a display group and, for every slot
// that shows an attachment, one display object in that group, made through replaceable hooks. After
// each world-transform update the objects are placed, scaled, turned, tinted and ordered like the
// slots, writing only what changed since the last update.
//
// The runtime's y axis points up and the screen's points down: every y taken from the runtime is
// negated, and rotations with it.
//
// A slot object carries its attachment mark in props()["attachment"]: the name of the attachment it
// was made for. Any other value there (the game writes "zzz_reset") makes the next update drop the
// object and ask createImage for a new one.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/skeleton/skeleton.h"

namespace zef {

class bridged_skeleton;

// What createMesh is given: triangles as vertex indices counted from 0.
struct mesh_params {
    std::string mode = "indexed";
    std::vector<float> vertices;  // x1, y1, x2, y2 ... in the group's coordinates
    std::vector<int> indices;
    std::vector<float> uvs;
};

// The display object for an attachment of a slot, or null when there is none.
using create_image_hook =
    std::function<engine::DisplayObjectPtr(bridged_skeleton&, const engine::Attachment&, const engine::Slot&)>;
using create_mesh_hook =
    std::function<std::shared_ptr<engine::Mesh>(bridged_skeleton&, const engine::MeshAttachment&, const mesh_params&)>;
// True when the hook has changed the object to show the new attachment; false: make it anew.
using modify_image_hook =
    std::function<bool(bridged_skeleton&, engine::DisplayObject&, const engine::Attachment&)>;

// The colour and alpha last written on one tinted object (a slot object, or a leaf of its group).
struct tint_state {
    const engine::DisplayObject* leaf = nullptr;
    float r = 0, g = 0, b = 0, a = 0;
    bool hasColor = false, hasAlpha = false;
};

// What the bridge keeps for one slot.
struct slot_image {
    engine::DisplayObjectPtr object;             // null: nothing shown
    bool failed = false;                         // the hook gave nothing; asked again next update
    const engine::Attachment* made_for = nullptr;
    bool placed = false;                         // position, scales and rotation applied once
    double lastX = 0, lastY = 0;
    double lastScaleX = 1, lastScaleY = 1;
    double lastRotation = 0;
    std::vector<tint_state> tints;               // one per tinted leaf, in child order
    std::vector<float> vertices;                 // a mesh's world vertices, kept between updates
};

// A runtime skeleton with its display side.
class bridged_skeleton : public engine::Skeleton {
public:
    // Without a group a new one is made; the caller places and inserts `group`.
    bridged_skeleton(std::shared_ptr<engine::SkeletonData> data, engine::GroupPtr group,
                     std::filesystem::path resource_dir);

    // The runtime's update of bone world transforms, then the display update.
    void updateWorldTransform();

    engine::GroupPtr group;
    // One entry a slot, in the order of the skeleton data's slots.
    std::vector<slot_image> images;
    create_image_hook createImage;
    create_mesh_hook createMesh;
    modify_image_hook modifyImage;
    // Draws every bone as a red line with a green dot at its origin, above the slot objects.
    bool debug = false;

    // The object shown for a slot, or null.
    const engine::DisplayObjectPtr& image(const engine::Slot& slot) const;
    engine::DisplayObjectPtr image(std::string_view slotName) const;

private:
    struct debug_bone {
        std::shared_ptr<engine::Line> line;
        std::shared_ptr<engine::Circle> dot;
    };

    void updateDisplay();
    void drop(slot_image& entry);
    void fail(slot_image& entry, const engine::Attachment& attachment);
    void adopt(slot_image& entry, engine::DisplayObjectPtr object, const engine::Attachment& attachment,
               const engine::Slot& slot);
    bool upToDate(const slot_image& entry, const engine::Attachment& attachment) const;
    void checkMark(slot_image& entry, const engine::Attachment& attachment);
    void mark(slot_image& entry, const engine::Attachment& attachment);
    void showRegion(const engine::Slot& slot, slot_image& entry, const engine::RegionAttachment& region);
    void showMesh(const engine::Slot& slot, slot_image& entry, engine::MeshAttachment& mesh);
    void updateDebugBones();
    void restack();

    std::vector<const engine::DisplayObjectPtr*> order_;  // this update's objects, bottom to top
    std::vector<debug_bone> debugBones_;
};

// The service held in gb().skeleton_bridge: makes bridged skeletons and gives the runtime's reader
// of exports its file services.
class skeleton_bridge {
public:
    explicit skeleton_bridge(std::filesystem::path resource_dir);

    // A skeleton with `images` empty and the default hooks: createImage draws the file
    // "<attachment name>.png" of the resource folder at its natural size, createMesh fills a mesh
    // with that file, and modifyImage changes nothing.
    std::shared_ptr<bridged_skeleton> newSkeleton(std::shared_ptr<engine::SkeletonData> data,
                                                  engine::GroupPtr group = nullptr) const;

    // A file read whole, from `folder` (default: the resource folder); nothing when it cannot be
    // opened.
    std::optional<std::string> readFile(const std::string& path,
                                        const std::optional<std::filesystem::path>& folder = std::nullopt) const;
    // JSON text decoded; nothing when it is not JSON.
    std::optional<nlohmann::json> decodeJson(const std::string& text) const;
    // An export read from a file through the two services above; null, with a log line, when the
    // file is missing or is not an export.
    std::shared_ptr<engine::SkeletonData> readSkeletonData(
        const std::string& path, const std::optional<std::filesystem::path>& folder = std::nullopt) const;

    const std::filesystem::path& resource_dir() const { return resource_dir_; }

private:
    std::filesystem::path resource_dir_;
};

}  // namespace zef
