#pragma once
// star_in_bag_helper: the star counter of one visit of a level. Each star won flies into a bag in
// the bottom-right corner of the visible area, and a badge of a plus sign and the number won rises
// over the bag with the sound `star_to_bag`. The level hands `stars_collected` to the
// level-complete panel at its end.
//
// The helper held in gb().star_in_bag_helper makes the counters; a level makes one in its
// heads-up group at create and keeps it for the visit.
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "frame/imghelper.h"

namespace zef {

// One level visit's counter.
class star_in_bag : public std::enable_shared_from_this<star_in_bag> {
    struct Key {};

public:
    static constexpr double kRightMargin = 170.0;   // from the visible right edge
    static constexpr double kBottomMargin = 50.0;   // from the visible bottom edge

    star_in_bag(Key, const engine::GroupPtr& group, std::optional<nlohmann::json> params);

    std::weak_ptr<engine::Group> group;     // where the star flights are drawn
    std::optional<nlohmann::json> params;   // as given to init; not used
    int stars_collected = 0;
    sheet_list sheets;                      // the star-in-bag sheet, then the numbers sheet
    animation_data star_in_bag_anim_data;   // read once, shared by every flight

    // Adds n to `stars_collected` at once and starts one star flight whose badge shows "+n".
    void collectStar(int n = 1);

private:
    friend class star_in_bag_helper;
    engine::DisplayObjectPtr badge(int n) const;
};

class star_in_bag_helper {
public:
    static constexpr const char* kAnimationPath = "res/common/star_in_bag.json";

    // A new counter at 0 drawing in `group`: collects its sheets, reads the flight animation and
    // loads the sound `star_to_bag`.
    std::shared_ptr<star_in_bag> init(const engine::GroupPtr& group,
                                      std::optional<nlohmann::json> params = std::nullopt) const;
};

}  // namespace zef
