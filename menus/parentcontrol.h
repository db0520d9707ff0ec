#pragma once
// parentcontrol: the parental gate that an adult passes before the game opens an outside link. It
// asks a small sum or product of two digits and takes the answer from a ten-key pad. The right
// answer runs the caller's success action; the first wrong key, the close button or the back key
// runs the cancel action. Either way the gate closes at once: no second try, no message.
//
// While open the gate owns the back key; every way out puts back the back-key handler it found
// before running the caller's action.
#include <functional>
#include <memory>

#include "engine/display/display_object.h"
#include "engine/display/shapes.h"

namespace zef {

// A black layer over the visible area at alpha 0.7 that takes every touch and tap, so nothing under
// it reacts; put into `parent` and returned. (A small one of our own until the level-complete
// panel brings the shared one.)
std::shared_ptr<engine::Rect> dim_overlay(engine::Group& parent);

namespace parentcontrol {

using action = std::function<void()>;

// The name of the gate's top-level display group.
inline constexpr const char* group_name = "parentcontrol";

// Builds and shows a new gate with a new task. Without a cancel action, cancelling only closes.
void init(action success, action cancel = {});

}  // namespace parentcontrol

}  // namespace zef
