/*
 * Scrolls by moving the x of a content group inside a fixed container. When a touch begins,
 * startDrag() notes where the finger and the content are and takes the input focus. Later moves
 * are measured from those two values, and the end or cancel of the touch gives the focus back.
 * takeFocus() joins the same path in the middle of a touch.
 */
#include "engine/widgets/scroll_view.h"

#include <algorithm>

namespace engine {

ScrollView::ScrollView(Input& input, double width, double height) : Container(width, height), input_(input) {
    setAnchor(0.0, 0.0);
    // An invisible area over the whole view, so that a touch on empty space still finds the view.
    hitArea_ = std::make_shared<Rect>(width, height);
    hitArea_->setAnchor(0.0, 0.0);
    hitArea_->isVisible = false;
    hitArea_->isHitTestable = true;
    insert(hitArea_);
    content_ = std::make_shared<Group>();
    insert(content_);
    // The listener lives in the view itself, so it never outlives it.
    addTouchListener([this](TouchEvent& event) { return onTouch(event); });
}

std::shared_ptr<ScrollView> ScrollView::make(Input& input, double width, double height, Group* parent) {
    auto view = std::make_shared<ScrollView>(input, width, height);
    if (parent) parent->insert(view);
    return view;
}

double ScrollView::minScrollX() const {
    // In a view 300 wide, content reaching to 1000 gives 300 - 1000 = -700, and content reaching
    // to 200 gives 0. The result is at most 0, so std::clamp in setScrollX() gets its limits in
    // order.
    const Bounds b = content_->localBounds();
    const double right = b.empty() ? 0.0 : b.xMax;
    return std::min(0.0, width() - right);
}

void ScrollView::setScrollX(double x) { content_->x = std::clamp(x, minScrollX(), maxScrollX()); }

double ScrollView::localX(const TouchEvent& event) const { return contentToLocal(event.x, event.y).x; }

void ScrollView::startDrag(const TouchEvent& event) {
    dragging_ = true;
    dragStartX_ = localX(event);
    scrollStartX_ = scrollX();
    input_.setFocus(this);
}

void ScrollView::takeFocus(const TouchEvent& event) { startDrag(event); }

bool ScrollView::onTouch(const TouchEvent& event) {
    switch (event.phase) {
        case TouchPhase::Began:
            startDrag(event);
            break;
        case TouchPhase::Moved:
            if (dragging_) setScrollX(scrollStartX_ + localX(event) - dragStartX_);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (dragging_) input_.setFocus(nullptr);
            dragging_ = false;
            break;
    }
    return true;
}

}  // namespace engine
