#pragma once
// Points, axis-aligned bounds and 2D affine matrices in content units.
#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

struct Point {
    double x = 0.0, y = 0.0;
};

struct Bounds {
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();

    static Bounds of(double x0, double y0, double x1, double y1) {
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
    bool empty() const { return xMin > xMax || yMin > yMax; }
    double width() const { return empty() ? 0.0 : xMax - xMin; }
    double height() const { return empty() ? 0.0 : yMax - yMin; }
    void add(double px, double py) {
        xMin = std::min(xMin, px);
        yMin = std::min(yMin, py);
        xMax = std::max(xMax, px);
        yMax = std::max(yMax, py);
    }
    void add(const Bounds& o) {
        if (o.empty()) return;
        add(o.xMin, o.yMin);
        add(o.xMax, o.yMax);
    }
    bool contains(double px, double py) const { return px >= xMin && px <= xMax && py >= yMin && py <= yMax; }
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty
struct Matrix {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix rotate(double degrees) {
        const double r = degrees * M_PI / 180.0;
        const double cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
    // (this * o)(p) = this(o(p))
    Matrix operator*(const Matrix& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Point apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    Matrix inverse() const {
        const double det = a * d - b * c;
        if (det == 0.0) return {0, 0, 0, 0, 0, 0};
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    Bounds applyBounds(const Bounds& bb) const {
        Bounds out;
        if (bb.empty()) return out;
        const Point p[4] = {apply(bb.xMin, bb.yMin), apply(bb.xMax, bb.yMin), apply(bb.xMin, bb.yMax),
                            apply(bb.xMax, bb.yMax)};
        for (const auto& q : p) out.add(q.x, q.y);
        return out;
    }
};

}  // namespace engine
