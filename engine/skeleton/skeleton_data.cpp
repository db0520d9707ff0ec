/*
 * Looks up parts of the skeleton data by exact name with linear searches, where the first match
 * wins and a miss gives -1 or null. The JSON reader calls these while it is still filling the
 * lists, so a search then sees only what has been read so far. Indices found here also address the
 * bones and slots of a Skeleton.
 */
#include "engine/skeleton/skeleton_data.h"

#include <algorithm>

namespace engine {

int SkeletonData::findBoneIndex(std::string_view name) const {
    auto it = std::find_if(bones_.begin(), bones_.end(), [&](const BoneData& b) { return b.name == name; });
    return it == bones_.end() ? -1 : static_cast<int>(it - bones_.begin());
}

int SkeletonData::findSlotIndex(std::string_view name) const {
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const SlotData& s) { return s.name == name; });
    return it == slots_.end() ? -1 : static_cast<int>(it - slots_.begin());
}

const EventData* SkeletonData::findEvent(std::string_view name) const {
    auto it = std::find_if(events_.begin(), events_.end(), [&](const EventData& e) { return e.name == name; });
    return it == events_.end() ? nullptr : &*it;
}

const Animation* SkeletonData::findAnimation(std::string_view name) const {
    for (const auto& animation : animations_) {
        if (animation->name() == name) return animation.get();
    }
    return nullptr;
}

Skin* SkeletonData::findSkin(std::string_view name) const {
    for (const auto& skin : skins_) {
        if (skin->name() == name) return skin.get();
    }
    return nullptr;
}

}  // namespace engine
