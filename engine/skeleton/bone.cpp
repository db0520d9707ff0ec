/*
 * Resets a bone to its setup pose and derives its world transform from the local pose. The world
 * rotation, scale and flips are combined as separate values first, and the matrix is then built
 * from them rather than by multiplying matrices.
 */
#include "engine/skeleton/bone.h"

#include <cmath>
#include <numbers>

namespace engine {

void Bone::setToSetupPose() {
    x = data_->x;
    y = data_->y;
    rotation = data_->rotation;
    scaleX = data_->scaleX;
    scaleY = data_->scaleY;
    flipX = data_->flipX;
    flipY = data_->flipY;
}

void Bone::updateWorldTransform(float skeletonX, float skeletonY, bool skeletonFlipX, bool skeletonFlipY) {
    if (parent_) {
        const Bone& p = *parent_;
        // The position goes through the parent's whole matrix even when the bone inherits neither
        // rotation nor scale.
        worldX = p.a * x + p.b * y + p.worldX;
        worldY = p.c * x + p.d * y + p.worldY;
        worldScaleX = data_->inheritScale ? p.worldScaleX * scaleX : scaleX;
        worldScaleY = data_->inheritScale ? p.worldScaleY * scaleY : scaleY;
        worldRotation = data_->inheritRotation ? p.worldRotation + rotation : rotation;
        // Two flips cancel out, hence the inequality.
        worldFlipX = p.worldFlipX != flipX;
        worldFlipY = p.worldFlipY != flipY;
    } else {
        worldX = (skeletonFlipX ? -x : x) + skeletonX;
        worldY = (skeletonFlipY ? -y : y) + skeletonY;
        worldScaleX = scaleX;
        worldScaleY = scaleY;
        worldRotation = rotation;
        worldFlipX = skeletonFlipX != flipX;
        worldFlipY = skeletonFlipY != flipY;
    }
    float radians = worldRotation * std::numbers::pi_v<float> / 180;
    float cos = std::cos(radians);
    float sin = std::sin(radians);
    float fx = worldFlipX ? -1.0f : 1.0f;
    float fy = worldFlipY ? -1.0f : 1.0f;
    // Rotation 90 with scale 1 and no flips gives a 0, b -1, c 1, d 0, which takes (1, 0) to (0,
    // 1).
    a = fx * cos * worldScaleX;
    b = -fx * sin * worldScaleY;
    c = fy * sin * worldScaleX;
    d = fy * cos * worldScaleY;
}

}  // namespace engine
