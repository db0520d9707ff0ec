/*
 * Builds live bones and slots from shared skeleton data, poses them and chooses what each slot
 * shows. Slots, data and skins use the same slot index, so a name is looked up once in the data
 * and the index serves for all three. Changes to the pose or position reach the world values only
 * when updateWorldTransform runs.
 */
#include "engine/skeleton/skeleton.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

Skeleton::Skeleton(std::shared_ptr<SkeletonData> data) : data_(std::move(data)) {
    if (!data_) {
        log_line("skeleton: made without skeleton data; it stays empty");
        data_ = std::make_shared<SkeletonData>();
    }
    const auto& boneData = data_->bones();
    // Children keep pointers to their parents inside this vector, so it must not reallocate while
    // it fills. A parent comes before its children, so its element already exists here.
    bones_.reserve(boneData.size());
    for (const BoneData& bd : boneData) {
        Bone* parent = bd.parent >= 0 ? &bones_[static_cast<size_t>(bd.parent)] : nullptr;
        bones_.emplace_back(bd, parent);
    }
    const auto& slotData = data_->slots();
    slots_.reserve(slotData.size());
    for (const SlotData& sd : slotData) slots_.emplace_back(sd, bones_[static_cast<size_t>(sd.bone)], *this);
    // Sized before the setup pose, which writes draw order entries by index.
    drawOrder_.resize(slots_.size());
    setToSetupPose();
    updateWorldTransform();
}

Bone* Skeleton::findBone(std::string_view name) {
    auto it = std::find_if(bones_.begin(), bones_.end(), [&](const Bone& b) { return b.data().name == name; });
    return it == bones_.end() ? nullptr : &*it;
}

Slot* Skeleton::findSlot(std::string_view name) {
    int index = data_->findSlotIndex(name);
    return index < 0 ? nullptr : &slots_[static_cast<size_t>(index)];
}

bool Skeleton::setSkin(std::string_view name) {
    const Skin* newSkin = data_->findSkin(name);
    if (!newSkin) return false;
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        int index = static_cast<int>(i);
        Attachment* replacement = nullptr;
        if (skin_) {
            // A slot showing something else, such as a default skin's attachment, is left alone.
            // When the new skin lacks the key, the slot keeps the old skin's attachment.
            if (slot.attachment && skin_->find(index, slot.attachment->key()) == slot.attachment) {
                replacement = newSkin->find(index, slot.attachment->key());
            }
        } else if (!slot.data().attachment.empty()) {
            replacement = newSkin->find(index, slot.data().attachment);
        }
        if (replacement) slot.attachment = replacement;
    }
    // Switched only after the loop, which compares against the old skin.
    skin_ = newSkin;
    return true;
}

Attachment* Skeleton::getAttachment(int slotIndex, std::string_view key) const {
    if (skin_) {
        if (Attachment* found = skin_->find(slotIndex, key)) return found;
    }
    const Skin* fallback = data_->defaultSkin();
    return fallback ? fallback->find(slotIndex, key) : nullptr;
}

Attachment* Skeleton::getAttachment(std::string_view slotName, std::string_view key) const {
    return getAttachment(data_->findSlotIndex(slotName), key);
}

bool Skeleton::setAttachment(std::string_view slotName, std::string_view key) {
    int index = data_->findSlotIndex(slotName);
    if (index < 0) return false;
    Attachment* attachment = nullptr;
    if (!key.empty()) {
        attachment = getAttachment(index, key);
        if (!attachment) return false;
    }
    slots_[static_cast<size_t>(index)].attachment = attachment;
    return true;
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (Bone& bone : bones_) bone.setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        slot.setColorToSetup();
        const std::string& key = slot.data().attachment;
        // Looks in the current skin first, so a reset after setSkin shows that skin's attachments.
        // A key found nowhere leaves the slot empty.
        slot.attachment = key.empty() ? nullptr : getAttachment(static_cast<int>(i), key);
        drawOrder_[i] = &slot;
    }
}

void Skeleton::updateWorldTransform() {
    // One pass is enough because parents precede their children, so each parent's world values are
    // fresh when a child reads them.
    for (Bone& bone : bones_) bone.updateWorldTransform(x, y, flipX, flipY);
}

}  // namespace engine
