#pragma once
// Bones: the setup data read from an export, and a skeleton's live bone with its local pose and
// its world transform. The y axis points up.
#include <string>

namespace engine {

struct BoneData {
    std::string name;
    int parent = -1;  // index into the skeleton data's bones; parents come before their children
    float length = 0;
    float x = 0, y = 0;
    float rotation = 0;  // degrees, counter-clockwise
    float scaleX = 1, scaleY = 1;
    bool flipX = false, flipY = false;
    bool inheritScale = true;
    bool inheritRotation = true;
};

class Bone {
public:
    Bone(const BoneData& data, Bone* parent) : data_(&data), parent_(parent) { setToSetupPose(); }

    const BoneData& data() const { return *data_; }
    Bone* parent() const { return parent_; }

    void setToSetupPose();

    // Computes the world values from the local pose and the parent's world values (which must be
    // up to date). A root bone is placed at the skeleton's position and takes its flips.
    void updateWorldTransform(float skeletonX, float skeletonY, bool skeletonFlipX, bool skeletonFlipY);

    // Local pose, relative to the parent; animations write these.
    float x = 0, y = 0;
    float rotation = 0;
    float scaleX = 1, scaleY = 1;
    bool flipX = false, flipY = false;

    // World values, written by updateWorldTransform. The matrix [[a, b], [c, d]] maps bone space to
    // world space: world = (a * bx + b * by + worldX, c * bx + d * by + worldY). It is the world
    // rotation and world scale with the world flips applied to the world axes.
    float worldX = 0, worldY = 0;
    float a = 1, b = 0, c = 0, d = 1;
    float worldScaleX = 1, worldScaleY = 1;
    float worldRotation = 0;  // degrees
    bool worldFlipX = false, worldFlipY = false;

private:
    const BoneData* data_;
    Bone* parent_;
};

}  // namespace engine
