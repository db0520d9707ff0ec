#pragma once
// The screen: the content area of 1136 by 768 units (landscape) scaled "zoomEven" into the window,
// one uniform scale that fills the window with the overflow cropped. The visible area is the content
// area or a centred part of it, never more.
#include "engine/display/geometry.h"

namespace engine {

class Screen {
public:
    static constexpr double kContentWidth = 1136.0;
    static constexpr double kContentHeight = 768.0;
    // From this content scale on, pictures are drawn from their "@2x" twins.
    static constexpr double kTwinScale = 1.6;

    Screen(int windowWidth = 1136, int windowHeight = 768) { resize(windowWidth, windowHeight); }

    void resize(int windowWidth, int windowHeight);
    int windowWidth() const { return windowW_; }
    int windowHeight() const { return windowH_; }

    // Window pixels per content unit.
    double scale() const { return scale_; }
    // The size of the visible area in content units.
    double actualContentWidth() const { return windowW_ / scale_; }
    double actualContentHeight() const { return windowH_ / scale_; }
    // The content coordinates of the visible area's top-left corner (0 or more).
    double xOffset() const { return (kContentWidth - actualContentWidth()) / 2.0; }
    double yOffset() const { return (kContentHeight - actualContentHeight()) / 2.0; }

    Point windowToContent(double wx, double wy) const { return {wx / scale_ + xOffset(), wy / scale_ + yOffset()}; }
    // Content coordinates to window pixels.
    Matrix contentToWindow() const {
        return Matrix::scale(scale_, scale_) * Matrix::translate(-xOffset(), -yOffset());
    }

private:
    int windowW_ = 1136, windowH_ = 768;
    double scale_ = 1.0;
};

}  // namespace engine
