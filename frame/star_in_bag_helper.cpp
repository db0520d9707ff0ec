#include "frame/star_in_bag_helper.h"

#include <string>
#include <utility>

#include "engine/core/log.h"
#include "frame/main.h"
#include "frame/sfx.h"

namespace zef {

namespace {

constexpr const char* kBadgeAttachment = "star_in_bag_plus";

// What the completion of one flight needs: its updater and its group, filled in once it started.
struct flight {
    int updater = 0;
    std::weak_ptr<engine::Group> group;
    bool sound_queued = false;
};

}  // namespace

star_in_bag::star_in_bag(Key, const engine::GroupPtr& group_, std::optional<nlohmann::json> params_)
    : group(group_), params(std::move(params_)) {}

std::shared_ptr<star_in_bag> star_in_bag_helper::init(const engine::GroupPtr& group,
                                                      std::optional<nlohmann::json> params) const {
    GB& g = gb();
    auto counter = std::make_shared<star_in_bag>(star_in_bag::Key{}, group, std::move(params));
    counter->sheets = g.ih->collectSheets("res.common", {{.text = "star_in_bag_atlas"}, {.text = "numbers_atlas"}});
    counter->star_in_bag_anim_data = g.ih->getAnimationData(kAnimationPath);
    g.sfx->loadSounds({{"star_to_bag", "res/sounds/star_to_bag"}});
    return counter;
}

// The plus sign at (-30, 0) scaled 0.6 and the number at (10, 0) scaled 0.5, by their top-left
// corners. A count of 10 or more shows all its digits.
engine::DisplayObjectPtr star_in_bag::badge(int n) const {
    imghelper& ih = *gb().ih;
    auto badge = std::make_shared<engine::Group>();
    if (auto plus = ih.findInSheets("plus", sheets, -30, 0, badge.get())) {
        plus->xScale = 0.6;
        plus->yScale = 0.6;
    }
    engine::GroupPtr number = ih.getNumber(n, sheets, 0.5);
    const engine::Bounds b = number->localBounds();
    number->x = 10;
    number->y = b.empty() ? 0.0 : -b.yMin;  // the digits are centred on their y: move their top to 0
    badge->insert(number);
    return badge;
}

void star_in_bag::collectStar(int n) {
    stars_collected += n;
    auto target = group.lock();
    if (!target) return;
    if (!star_in_bag_anim_data.skeleton_json) {
        engine::log_line(std::string("collectStar: no star flight, ") + star_in_bag_helper::kAnimationPath +
                         " could not be read");
        return;
    }
    GB& g = gb();
    const auto& screen = g.runtime->screen();
    auto state = std::make_shared<flight>();
    auto self = shared_from_this();

    auto params = std::make_shared<animation_params>();
    params->group = target.get();
    params->sheet_list = sheets;
    params->animation = "animation";
    params->loop = false;
    params->x = screen.actualContentWidth() + getXOffset() - kRightMargin;
    params->y = screen.actualContentHeight() + getYOffset() - kBottomMargin;
    // The badge takes the place of its attachment; every other attachment is the frame of its
    // name, which the image helper finds in the sheet list.
    params->create_image_callback = [self, n, state](const engine::Attachment& attachment,
                                                     const engine::Slot&) -> engine::DisplayObjectPtr {
        if (attachment.name() != kBadgeAttachment) return nullptr;
        if (!state->sound_queued) {
            state->sound_queued = true;
            gb().sfx->newQueue({queue_item("star_to_bag")});
        }
        return self->badge(n);
    };
    params->onComplete = [state] {
        enterframe_remove(state->updater);
        if (auto flight_group = state->group.lock()) flight_group->removeSelf();
    };
    const animation_handle handle = g.ih->setAnimationFromData(star_in_bag_anim_data, params);
    state->updater = handle.update_animations;
    state->group = handle.skeleton->group;
}

}  // namespace zef
