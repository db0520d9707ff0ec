#pragma once
// A posable instance of skeleton data: bones with local poses and world transforms, slots with
// their colours and attachments, the draw order and the skin. The runtime of skeletal
// animations: skeleton data, skeletons, animations and the animation state.
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/attachment.h"
#include "engine/skeleton/bone.h"
#include "engine/skeleton/skeleton_data.h"
#include "engine/skeleton/skin.h"
#include "engine/skeleton/slot.h"

namespace engine {

class Skeleton {
public:
    // Starts in the setup pose, without a skin, with world transforms computed. Null data (a
    // failed read) gives an empty skeleton, with a log line.
    explicit Skeleton(std::shared_ptr<SkeletonData> data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData& data() const { return *data_; }
    const std::shared_ptr<SkeletonData>& sharedData() const { return data_; }

    std::span<Bone> bones() { return bones_; }
    std::span<const Bone> bones() const { return bones_; }
    std::span<Slot> slots() { return slots_; }
    std::span<const Slot> slots() const { return slots_; }
    // The slots from the one drawn first to the one drawn last.
    std::span<Slot*> drawOrder() { return drawOrder_; }
    std::span<Slot* const> drawOrder() const { return drawOrder_; }

    Bone* findBone(std::string_view name);
    Slot* findSlot(std::string_view name);
    int findSlotIndex(std::string_view name) const { return data_->findSlotIndex(name); }

    const Skin* skin() const { return skin_; }
    // Changes the skin. Slots showing an attachment of the old skin take the new skin's attachment
    // of the same key when it has one; without an old skin, slots take the new skin's attachment
    // for their setup key when it has one. Returns false (and changes nothing) for an unknown name.
    bool setSkin(std::string_view name);

    // The attachment of the slot under this key in the skin, else in the default skin; or null.
    Attachment* getAttachment(int slotIndex, std::string_view key) const;
    Attachment* getAttachment(std::string_view slotName, std::string_view key) const;
    // Shows the attachment of that key in the slot; an empty key empties the slot. Returns false
    // when the slot or the attachment is unknown.
    bool setAttachment(std::string_view slotName, std::string_view key);

    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    void updateWorldTransform();

    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;

private:
    std::shared_ptr<SkeletonData> data_;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
    std::vector<Slot*> drawOrder_;
    const Skin* skin_ = nullptr;
};

}  // namespace engine
