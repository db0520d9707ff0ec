/*
 * Clamps the window to at least 1 pixel, so the scale that others divide by stays positive.
 */
#include "engine/app/screen.h"

#include <algorithm>

namespace engine {

void Screen::resize(int windowWidth, int windowHeight) {
    windowW_ = std::max(1, windowWidth);
    windowH_ = std::max(1, windowHeight);
    scale_ = std::max(windowW_ / kContentWidth, windowH_ / kContentHeight);
}

}  // namespace engine
