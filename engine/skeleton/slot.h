#pragma once
// Slots: the setup data read from an export, and a skeleton's live slot, which shows at most one
// attachment at a time, tinted by its colour.
#include <string>

namespace engine {

class Attachment;
class Bone;
class Skeleton;

enum class SlotBlendMode { Normal, Additive, Multiply, Screen };

struct SlotData {
    std::string name;
    int bone = 0;  // index into the skeleton data's bones
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachment;  // key of the setup attachment; empty for none
    SlotBlendMode blendMode = SlotBlendMode::Normal;
};

class Slot {
public:
    Slot(const SlotData& data, Bone& bone, Skeleton& skeleton) : data_(&data), bone_(&bone), skeleton_(&skeleton) {
        setColorToSetup();
    }

    const SlotData& data() const { return *data_; }
    Bone& bone() const { return *bone_; }
    Skeleton& skeleton() const { return *skeleton_; }

    // The attachment shown, or null. Attachments belong to the skeleton data's skins.
    Attachment* attachment = nullptr;
    float r = 1, g = 1, b = 1, a = 1;

    void setColorToSetup() {
        r = data_->r;
        g = data_->g;
        b = data_->b;
        a = data_->a;
    }

private:
    const SlotData* data_;
    Bone* bone_;
    Skeleton* skeleton_;
};

}  // namespace engine
