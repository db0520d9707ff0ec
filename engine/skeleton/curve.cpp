#include "engine/skeleton/curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// One coordinate of the cubic bezier with end points 0 and 1 at parameter t.
float bezier_at(float t, float c1, float c2) {
    float u = 1 - t;
    return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
}

}  // namespace

Curve Curve::stepped() {
    Curve c;
    c.type_ = Type::Stepped;
    return c;
}

Curve Curve::bezier(float cx1, float cy1, float cx2, float cy2) {
    Curve c;
    c.type_ = Type::Bezier;
    c.cx1_ = std::clamp(cx1, 0.0f, 1.0f);
    c.cy1_ = cy1;
    c.cx2_ = std::clamp(cx2, 0.0f, 1.0f);
    c.cy2_ = cy2;
    return c;
}

float Curve::apply(float p) const {
    switch (type_) {
    case Type::Linear:
        return p;
    case Type::Stepped:
        return 0;
    case Type::Bezier:
        break;
    }
    if (p <= 0) return 0;
    if (p >= 1) return 1;
    // Find t with x(t) = p. Newton's method from t = p usually meets float precision in a few
    // steps; where it does not (flat spots of x), bisection does, since x rises monotonically
    // with control x values in 0..1.
    float t = p;
    for (int i = 0; i < 6; ++i) {
        float error = bezier_at(t, cx1_, cx2_) - p;
        if (std::fabs(error) < 1e-6f) return bezier_at(t, cy1_, cy2_);
        float u = 1 - t;
        float slope = 3 * u * u * cx1_ + 6 * u * t * (cx2_ - cx1_) + 3 * t * t * (1 - cx2_);
        if (slope < 1e-4f) break;
        t = std::clamp(t - error / slope, 0.0f, 1.0f);
    }
    float lo = 0, hi = 1;
    for (int i = 0; i < 24; ++i) {
        float mid = (lo + hi) / 2;
        if (bezier_at(mid, cx1_, cx2_) < p) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return bezier_at((lo + hi) / 2, cy1_, cy2_);
}

}  // namespace engine
