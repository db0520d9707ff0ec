#pragma once
// Touch and key input. Touches are dispatched front to back over the objects under the finger,
// a child before its parent group; a listener that reports the touch handled stops it, one that
// does not lets it go on, and an object without a listener never blocks. An object with the touch
// focus gets the rest of the touch wherever the finger goes.
#include <functional>
#include <memory>
#include <vector>

#include "engine/display/display_object.h"
#include "engine/input/events.h"

namespace engine {

class Input {
public:
    using KeyListener = std::function<bool(const KeyEvent&)>;

    explicit Input(GroupPtr root) : root_(std::move(root)) {}

    // A touch at content coordinates. Phases other than Began without a touch in progress are ignored.
    void touch(TouchPhase phase, double x, double y, double time);
    void key(const KeyEvent& event);

    // The touch focus: null releases it.
    void setFocus(const DisplayObjectPtr& object);
    void setFocus(DisplayObject* object);
    DisplayObject* focus() const { return focus_.lock().get(); }
    bool touching() const { return touching_; }

    int addKeyListener(KeyListener listener);
    void removeKeyListener(int id);

    // Objects under a content point that may take touches, front to back, children before parents.
    std::vector<DisplayObjectPtr> hitTest(double x, double y) const;

private:
    void collect(const DisplayObjectPtr& object, double x, double y, bool drawnSoFar, bool testableSoFar,
                 std::vector<DisplayObjectPtr>& out) const;
    bool dispatchAt(TouchEvent& event);

    GroupPtr root_;
    std::weak_ptr<DisplayObject> focus_;
    bool touching_ = false;
    double xStart_ = 0, yStart_ = 0, startTime_ = 0;
    bool movedFar_ = false;
    struct KeyEntry {
        int id;
        KeyListener fn;
    };
    std::vector<KeyEntry> keyListeners_;
    int nextKeyId_ = 1;
};

}  // namespace engine
