/*
 * Turns attachment geometry into world positions and maps mesh texture coordinates into an area of
 * a texture. Regions and plain meshes go through the slot's one bone, while skinned meshes blend
 * bones of the slot's skeleton. Bone matrices are read as they stand, so
 * Skeleton::updateWorldTransform has to run after a pose change and before these calls. The out
 * vector is resized and overwritten.
 */
#include "engine/skeleton/attachment.h"

#include <cmath>
#include <numbers>

#include "engine/skeleton/bone.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/slot.h"

namespace engine {

namespace {

void bone_to_world(const Bone& bone, float bx, float by, float x, float y, float* out) {
    out[0] = bone.a * bx + bone.b * by + bone.worldX + x;
    out[1] = bone.c * bx + bone.d * by + bone.worldY + y;
}

}  // namespace

void RegionAttachment::computeWorldVertices(float x, float y, const Slot& slot, std::vector<float>& out) const {
    float radians = rotation * std::numbers::pi_v<float> / 180;
    float cos = std::cos(radians);
    float sin = std::sin(radians);
    // Half extents put the origin at the picture's centre, so the rotation turns about it: width
    // 10 with scaleX 2 gives hw 10.
    float hw = width * scaleX / 2;
    float hh = height * scaleY / 2;
    // Corner offsets from the centre before the attachment's rotation.
    const float corners[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
    out.resize(8);
    const Bone& bone = slot.bone();
    for (int i = 0; i < 4; ++i) {
        float cx = corners[i][0], cy = corners[i][1];
        float bx = this->x + cx * cos - cy * sin;
        float by = this->y + cx * sin + cy * cos;
        bone_to_world(bone, bx, by, x, y, &out[static_cast<size_t>(i) * 2]);
    }
}

void MeshAttachment::updateUVs() {
    uvs.resize(regionUVs.size());
    float w = regionU2 - regionU;
    float h = regionV2 - regionV;
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        // With regionU 0.5 and regionU2 0.75, an exported u of 0.5 becomes 0.5 + 0.5 * 0.25 =
        // 0.625.
        uvs[i] = regionU + regionUVs[i] * w;
        uvs[i + 1] = regionV + regionUVs[i + 1] * h;
    }
}

void MeshAttachment::computeWorldVertices(float x, float y, const Slot& slot, std::vector<float>& out) const {
    out.resize(vertices.size());
    const Bone& bone = slot.bone();
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
        bone_to_world(bone, vertices[i], vertices[i + 1], x, y, &out[i]);
    }
}

void SkinnedMeshAttachment::computeWorldVertices(float x, float y, const Slot& slot, std::vector<float>& out) const {
    const Skeleton& skeleton = slot.skeleton();
    auto skeletonBones = skeleton.bones();
    out.resize(static_cast<size_t>(vertexCount()) * 2);
    size_t b = 0;  // position in bones
    size_t w = 0;  // position in weights
    for (size_t v = 0; v < out.size() && b < bones.size(); v += 2) {
        // Both cursors run on from vertex to vertex, so a skipped entry would shift all later
        // vertices. Weights are not normalised here: they must sum to 1 for a true blend, and a
        // count of 0 puts the vertex at (x, y).
        int count = bones[b++];
        float wx = 0, wy = 0;
        for (int k = 0; k < count && b < bones.size() && w + 2 < weights.size(); ++k) {
            const Bone& bone = skeletonBones[static_cast<size_t>(bones[b++])];
            float bx = weights[w], by = weights[w + 1], weight = weights[w + 2];
            w += 3;
            wx += (bone.a * bx + bone.b * by + bone.worldX) * weight;
            wy += (bone.c * bx + bone.d * by + bone.worldY) * weight;
        }
        out[v] = wx + x;
        out[v + 1] = wy + y;
    }
}

}  // namespace engine
