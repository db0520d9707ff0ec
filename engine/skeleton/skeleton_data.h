#pragma once
// Everything read from one skeletal-animation export: bones, slots, skins, events and
// animations. Read once and shared by every skeleton and animation state made from it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/skeleton/animation.h"
#include "engine/skeleton/bone.h"
#include "engine/skeleton/event.h"
#include "engine/skeleton/skin.h"
#include "engine/skeleton/slot.h"

namespace engine {

class SkeletonData {
public:
    // Reads the JSON export (units as exported, y up). On a broken export returns null and, when
    // error is given, writes what is wrong into it.
    static std::shared_ptr<SkeletonData> read_json(const nlohmann::json& json, std::string* error);

    const std::vector<BoneData>& bones() const { return bones_; }
    const std::vector<SlotData>& slots() const { return slots_; }
    const std::vector<EventData>& events() const { return events_; }

    int findBoneIndex(std::string_view name) const;
    int findSlotIndex(std::string_view name) const;
    const EventData* findEvent(std::string_view name) const;
    const Animation* findAnimation(std::string_view name) const;
    Skin* findSkin(std::string_view name) const;
    // The skin named "default", or null when the export has none.
    Skin* defaultSkin() const { return defaultSkin_; }
    const std::vector<std::unique_ptr<Skin>>& skins() const { return skins_; }
    const std::vector<std::unique_ptr<Animation>>& animations() const { return animations_; }

private:
    friend class SkeletonJson;

    std::vector<BoneData> bones_;
    std::vector<SlotData> slots_;
    std::vector<EventData> events_;
    std::vector<std::unique_ptr<Skin>> skins_;
    Skin* defaultSkin_ = nullptr;
    std::vector<std::unique_ptr<Animation>> animations_;
};

}  // namespace engine
