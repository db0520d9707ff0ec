#include "engine/input/input.h"

#include <cmath>

namespace engine {

namespace {
constexpr double kTapDistance = 10.0;  // content units a tap may wander
}

void Input::collect(const DisplayObjectPtr& object, double x, double y, bool drawnSoFar, bool testableSoFar,
                    std::vector<DisplayObjectPtr>& out) const {
    const bool drawn = drawnSoFar && object->isVisible && object->alpha() > 0.0;
    const bool testable = testableSoFar && (object->isVisible || object->isHitTestable);
    const bool eligible = drawn || (testable && object->isHitTestable);
    if (!drawn && !testable) return;
    if (object->isGroup()) {
        const auto& group = static_cast<const Group&>(*object);
        if (object->kind() == DisplayObject::Kind::Container && !object->hitsPoint(x, y)) return;
        const size_t before = out.size();
        const auto& children = group.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) collect(*it, x, y, drawn, testable, out);
        // A group is under the finger when one of its children is.
        if (out.size() > before && eligible) out.push_back(object);
        return;
    }
    if (eligible && object->hitsPoint(x, y)) out.push_back(object);
}

std::vector<DisplayObjectPtr> Input::hitTest(double x, double y) const {
    std::vector<DisplayObjectPtr> out;
    collect(root_, x, y, true, true, out);
    return out;
}

bool Input::dispatchAt(TouchEvent& event) {
    for (const auto& object : hitTest(event.x, event.y)) {
        if (!object->hasTouchListeners()) continue;
        // Setting the focus sends the rest of the touch there; this event still goes on to what
        // lies beneath unless a listener reports it handled.
        if (object->dispatchTouch(event)) return true;
    }
    return false;
}

void Input::touch(TouchPhase phase, double x, double y, double time) {
    if (phase == TouchPhase::Began) {
        touching_ = true;
        xStart_ = x;
        yStart_ = y;
        startTime_ = time;
        movedFar_ = false;
    } else if (!touching_) {
        return;
    }
    if (std::abs(x - xStart_) > kTapDistance || std::abs(y - yStart_) > kTapDistance) movedFar_ = true;
    TouchEvent event{phase, x, y, xStart_, yStart_, time, 1, nullptr};
    if (phase == TouchPhase::Began) focus_.reset();
    if (auto holder = focus_.lock()) {
        holder->dispatchTouch(event);  // the focus holder gets the whole rest of the touch
    } else {
        dispatchAt(event);
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        touching_ = false;
        focus_.reset();
        if (phase == TouchPhase::Ended && !movedFar_) {
            TapEvent tap{x, y, 1, nullptr};
            for (const auto& object : hitTest(x, y)) {
                if (object->hasTapListeners() && object->dispatchTap(tap)) break;
            }
        }
    }
}

void Input::key(const KeyEvent& event) {
    const auto listeners = keyListeners_;
    for (const auto& l : listeners)
        if (l.fn(event)) return;
}

void Input::setFocus(const DisplayObjectPtr& object) { focus_ = object; }

void Input::setFocus(DisplayObject* object) {
    if (!object) focus_.reset();
    else focus_ = object->shared_from_this();
}

int Input::addKeyListener(KeyListener listener) {
    keyListeners_.push_back({nextKeyId_, std::move(listener)});
    return nextKeyId_++;
}

void Input::removeKeyListener(int id) {
    std::erase_if(keyListeners_, [id](const KeyEntry& e) { return e.id == id; });
}

}  // namespace engine
