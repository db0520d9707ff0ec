#pragma once
// A horizontal scroll view: a clipped window onto a content group that the finger drags sideways.
//
// Put the scrolled objects into content(). A touch that begins on the view's empty area scrolls it
// for the rest of that touch; a touch that begins on an object with its own listener (a button)
// belongs to that object, unless the object hands it over with takeFocus(), after which the rest of
// the touch scrolls the view. The scroll position is the content group's x: 0 shows the content's
// left edge at the view's left edge, and it goes down to minScrollX() when the content is wider
// than the view. Releasing the finger stops the scroll where it is.
#include <memory>

#include "engine/display/display_object.h"
#include "engine/display/shapes.h"
#include "engine/input/events.h"
#include "engine/input/input.h"

namespace engine {

class ScrollView : public Container {
public:
    // The view is held by a shared pointer, as every display object.
    ScrollView(Input& input, double width, double height);

    // A view of width x height at (0, 0), inserted into `parent` when one is given.
    static std::shared_ptr<ScrollView> make(Input& input, double width, double height, Group* parent = nullptr);

    Group& content() { return *content_; }
    const std::shared_ptr<Group>& contentPtr() const { return content_; }

    double scrollX() const { return content_->x; }
    // Moves the content, kept within the limits.
    void setScrollX(double x);
    // The limits of scrollX(): from minScrollX() (content's right edge on the view's right edge)
    // to 0; both are 0 while the content fits.
    double minScrollX() const;
    double maxScrollX() const { return 0.0; }

    // Takes over a touch in progress: from this event on, the finger scrolls the view.
    void takeFocus(const TouchEvent& event);

    // Whether a finger is scrolling the view now.
    bool dragging() const { return dragging_; }

private:
    bool onTouch(const TouchEvent& event);
    void startDrag(const TouchEvent& event);
    // The touch point in the view's own coordinates.
    double localX(const TouchEvent& event) const;

    Input& input_;
    std::shared_ptr<Rect> hitArea_;
    std::shared_ptr<Group> content_;
    bool dragging_ = false;
    double dragStartX_ = 0.0;
    double scrollStartX_ = 0.0;
};

}  // namespace engine
