#include "engine/display/shapes.h"

namespace engine {

Bounds Line::localBounds() const {
    Bounds b;
    for (const auto& p : points_) b.add(p.x, p.y);
    return b;
}

bool Circle::hitsPoint(double cx, double cy) const {
    const auto p = touchedPoint(cx, cy);
    if (!p) return false;
    const Point o = anchorOffset();
    const double dx = p->x - (o.x + radius_ * 2 * 0.5), dy = p->y - (o.y + radius_ * 2 * 0.5);
    return dx * dx + dy * dy <= radius_ * radius_;
}

}  // namespace engine
