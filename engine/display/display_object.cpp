/*
 * Keeps the display tree consistent and answers questions about it. Children are owned through the
 * group's list while the parent link is a plain pointer, so every change to the list must set or
 * clear that link too. Transforms, alpha and visibility are not cached: each query walks up the
 * parents, while a group's bounds are gathered by walking down its children. Touches and taps go
 * to an object's listeners in the order they were added, until one reports true.
 */
#include "engine/display/display_object.h"

#include <algorithm>
#include <limits>

#include "engine/core/log.h"
#include "engine/input/events.h"

namespace engine {

namespace {
// Each object copies these two when it is constructed, so a change affects only objects made
// afterwards.
double g_defaultAnchorX = 0.5;
double g_defaultAnchorY = 0.5;
// One counter serves touch and tap listeners of all objects, so an id alone is enough for
// removeListener to search both lists.
int g_nextListenerId = 1;
}  // namespace

const char* DisplayObject::kindName(Kind kind) {
    switch (kind) {
        case Kind::Group: return "group";
        case Kind::Container: return "container";
        case Kind::Image: return "image";
        case Kind::Rect: return "rect";
        case Kind::Line: return "line";
        case Kind::Circle: return "circle";
        case Kind::Mesh: return "mesh";
        case Kind::Text: return "text";
    }
    return "object";
}

void DisplayObject::setDefaultAnchor(double ax, double ay) {
    g_defaultAnchorX = ax;
    g_defaultAnchorY = ay;
}
double DisplayObject::defaultAnchorX() { return g_defaultAnchorX; }
double DisplayObject::defaultAnchorY() { return g_defaultAnchorY; }

void DisplayObject::setAlpha(double a) { alpha_ = std::clamp(a, 0.0, 1.0); }

void DisplayObject::removeSelf() {
    if (parent_) parent_->remove(this);
}

void DisplayObject::toFront() {
    if (!parent_) return;
    auto self = shared_from_this();
    parent_->insert(self);
}

void DisplayObject::toBack() {
    if (!parent_) return;
    auto self = shared_from_this();
    // Positions count from 1, and the first child is drawn first, beneath its siblings.
    parent_->insertAt(1, self);
}

Point DisplayObject::anchorOffset() const { return {-anchorX_ * width(), -anchorY_ * height()}; }

Matrix DisplayObject::localTransform() const {
    // Read from the right: a point is scaled, then rotated, then moved. Another order would let
    // the scale or rotation act on the position as well.
    return Matrix::translate(x, y) * Matrix::rotate(rotation) * Matrix::scale(xScale, yScale);
}

Matrix DisplayObject::contentTransform() const {
    Matrix m = localTransform();
    // Each parent's transform goes on the left, so it applies after those of the objects below it.
    for (const DisplayObject* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
    return m;
}

Bounds DisplayObject::localBounds() const {
    const Point o = anchorOffset();
    // With a width of 100 and an anchor of 0.5 the object spans -50 to 50; with an anchor of 0 it
    // spans 0 to 100.
    return Bounds::of(o.x, o.y, o.x + width(), o.y + height());
}

Bounds DisplayObject::contentBounds() const {
    const Bounds local = localBounds();
    if (local.empty()) {
        // An empty group sits at its origin.
        const Point p = localToContent(0, 0);
        return Bounds::of(p.x, p.y, p.x, p.y);
    }
    return contentTransform().applyBounds(local);
}

Point DisplayObject::localToContent(double lx, double ly) const { return contentTransform().apply(lx, ly); }

Point DisplayObject::contentToLocal(double cx, double cy) const { return contentTransform().inverse().apply(cx, cy); }

double DisplayObject::effectiveAlpha() const {
    double a = alpha_;
    for (const DisplayObject* p = parent_; p; p = p->parent_) a *= p->alpha_;
    return a;
}

bool DisplayObject::effectivelyVisible() const {
    for (const DisplayObject* p = this; p; p = p->parent_)
        if (!p->isVisible) return false;
    return true;
}

int DisplayObject::addTouchListener(TouchListener listener) {
    const int id = g_nextListenerId++;
    touchListeners_.push_back({id, std::move(listener), {}});
    return id;
}

int DisplayObject::addTapListener(TapListener listener) {
    const int id = g_nextListenerId++;
    tapListeners_.push_back({id, {}, std::move(listener)});
    return id;
}

void DisplayObject::removeListener(int id) {
    auto drop = [id](std::vector<Listener>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [id](const Listener& l) { return l.id == id; }), v.end());
    };
    drop(touchListeners_);
    drop(tapListeners_);
}

bool DisplayObject::dispatchTouch(TouchEvent& event) {
    auto keep = shared_from_this();  // a listener may remove this object
    // The loop runs over a copy, so listeners may add or remove listeners meanwhile. One removed
    // during the pass is still called in it, and one added waits for the next event.
    const auto listeners = touchListeners_;
    for (const auto& l : listeners) {
        // Set again before each call, since the listener before may have changed the event.
        event.target = this;
        if (l.touch(event)) return true;
    }
    return false;
}

bool DisplayObject::dispatchTap(TapEvent& event) {
    auto keep = shared_from_this();
    const auto listeners = tapListeners_;
    for (const auto& l : listeners) {
        event.target = this;
        if (l.tap(event)) return true;
    }
    return false;
}

bool DisplayObject::hitsPoint(double cx, double cy) const {
    // Taking the point into local coordinates undoes rotation and scale, so a plain rectangle test
    // is enough even for a turned object.
    const Point p = contentToLocal(cx, cy);
    return localBounds().contains(p.x, p.y);
}

nlohmann::json& DisplayObject::props() {
    // Made on first use, so objects without free fields carry only a null pointer.
    if (!props_) props_ = std::make_unique<nlohmann::json>(nlohmann::json::object());
    return *props_;
}

// --- Group ---------------------------------------------------------------------------------------

Group::~Group() {
    // Children held elsewhere outlive the group and must not keep a pointer to it.
    for (auto& c : children_) c->parent_ = nullptr;
}

void Group::insert(const DisplayObjectPtr& child) { insertAt(std::numeric_limits<int>::max(), child); }

void Group::insertAt(int position, const DisplayObjectPtr& child) {
    if (!child) return;
    // The walk starts at this group and climbs to the root. A loop in the tree would make the
    // walks over parents endless and leave the groups owning each other.
    for (const DisplayObject* p = this; p; p = p->parent_) {
        if (p == child.get()) {
            log_line("display: a group cannot go inside itself or its own children");
            return;
        }
    }
    // `child` may refer to the very list entry that the removal below erases, and that entry may
    // be the last owner; the copy keeps the object alive until it is inserted.
    DisplayObjectPtr keep = child;
    if (child->parent_) child->parent_->remove(child.get());
    // The index is worked out after the removal, which may have shortened this same list. Moving a
    // to position 3 in [a, b, c] leaves [b, c], gives index 2 and ends as [b, c, a].
    const int index = std::clamp(position - 1, 0, numChildren());
    children_.insert(children_.begin() + index, keep);
    keep->parent_ = this;
}

void Group::remove(const DisplayObject* child) {
    const int i = indexOf(child);
    if (i < 0) return;
    // Holds the child past the erase, so that its parent link can still be cleared if the list was
    // its last owner.
    DisplayObjectPtr keep = children_[static_cast<size_t>(i)];
    children_.erase(children_.begin() + i);
    keep->parent_ = nullptr;
}

void Group::removeAll() {
    // The list is emptied before any child is released; children without another owner are
    // destroyed when `old` goes out of scope, after their links are cleared.
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old) c->parent_ = nullptr;
}

int Group::indexOf(const DisplayObject* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

Bounds Group::localBounds() const {
    Bounds b;
    for (const auto& c : children_) {
        // This is the virtual call, so a container counts with its clip rectangle, whatever its
        // children cover. Children with empty bounds are skipped and do not stretch the result.
        const Bounds cb = c->localBounds();
        if (cb.empty()) continue;
        b.add(c->localTransform().applyBounds(cb));
    }
    return b;
}

void Group::setWidth(double w) {
    const double cur = width();
    // The width here is unscaled, so the new scale replaces the old one: children 200 wide set to
    // 50 give 0.25, however often it is repeated. A group with no width keeps its scale, which
    // avoids dividing by zero.
    if (cur > 0) xScale = w / cur;
}

void Group::setHeight(double h) {
    const double cur = height();
    if (cur > 0) yScale = h / cur;
}

Bounds Container::clipRect() const {
    return Bounds::of(-anchorX() * clipW_, -anchorY() * clipH_, (1 - anchorX()) * clipW_, (1 - anchorY()) * clipH_);
}

Bounds Container::localBounds() const { return clipRect(); }

bool Container::hitsPoint(double cx, double cy) const {
    const Point p = contentToLocal(cx, cy);
    return clipRect().contains(p.x, p.y);
}

DisplayObject* findObject(const DisplayObject& root, const std::function<bool(const DisplayObject&)>& pred) {
    // The object itself is tested before its children, so a matching group wins over a match
    // inside it.
    if (pred(root)) return const_cast<DisplayObject*>(&root);
    if (root.isGroup()) {
        for (const auto& c : static_cast<const Group&>(root).children())
            if (auto* f = findObject(*c, pred)) return f;
    }
    return nullptr;
}

const char* touchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began: return "began";
        case TouchPhase::Moved: return "moved";
        case TouchPhase::Ended: return "ended";
        case TouchPhase::Cancelled: return "cancelled";
    }
    return "";
}

}  // namespace engine
