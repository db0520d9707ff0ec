#pragma once
// Vector shapes: rectangles, lines and circles.
#include <vector>

#include "engine/display/display_object.h"

namespace engine {

class Rect : public DisplayObject {
public:
    Rect(double w, double h) : DisplayObject(Kind::Rect) {
        setWidth(w);
        setHeight(h);
        setFillColor(1, 1, 1, 1);
    }
    bool takesFill() const override { return true; }
    double strokeWidth = 0.0;
    Color strokeColor{0, 0, 0, 1};
};

// A polyline from (0, 0) through the given points, in local coordinates.
class Line : public DisplayObject {
public:
    Line(double x1, double y1, double x2, double y2) : DisplayObject(Kind::Line) {
        points_ = {{x1, y1}, {x2, y2}};
    }
    void append(double px, double py) { points_.push_back({px, py}); }
    const std::vector<Point>& points() const { return points_; }
    Bounds localBounds() const override;
    bool hitsPoint(double, double) const override { return false; }
    double strokeWidth = 1.0;
    Color strokeColor{1, 1, 1, 1};

protected:
    Point anchorOffset() const override { return {0.0, 0.0}; }

private:
    std::vector<Point> points_;
};

class Circle : public DisplayObject {
public:
    explicit Circle(double radius) : DisplayObject(Kind::Circle), radius_(radius) {
        setWidth(radius * 2);
        setHeight(radius * 2);
        setFillColor(1, 1, 1, 1);
    }
    bool takesFill() const override { return true; }
    double radius() const { return radius_; }
    bool hitsPoint(double cx, double cy) const override;
    double strokeWidth = 0.0;
    Color strokeColor{0, 0, 0, 1};

protected:
    // A circle's (x, y) is its centre.
    Point anchorOffset() const override { return {-radius_, -radius_}; }

private:
    double radius_;
};

// Text, for debug displays only: the game draws every word the player reads from pictures.
class Text : public DisplayObject {
public:
    Text(std::string text, double fontSize) : DisplayObject(Kind::Text), text_(std::move(text)), fontSize_(fontSize) {
        setFillColor(1, 1, 1, 1);
        measure();
    }
    bool takesFill() const override { return true; }
    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); measure(); }
    double fontSize() const { return fontSize_; }

private:
    void measure() {
        setWidth(fontSize_ * 0.6 * static_cast<double>(text_.size()));
        setHeight(fontSize_ * 1.2);
    }
    std::string text_;
    double fontSize_;
};

}  // namespace engine
