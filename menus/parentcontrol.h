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

namespace parentcontrol {

using action = std::function<void()>;

// The name of the gate's top-level display group.
inline constexpr const char* group_name = "parentcontrol";

// Builds and shows a new gate with a new task. Without a cancel action, cancelling only closes.
void init(action success, action cancel = {});

}  // namespace parentcontrol

}  // namespace zef
