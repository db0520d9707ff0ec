#pragma once
// Smooth drawing on an RGBA picture: shapes given by their signed distance (negative inside, in
// pixels), filled with a colour that may vary over the picture, and pictures scaled in.
#include <SDL.h>

#include <functional>
#include <vector>

#include "tools/placeholder_art/colour.h"

namespace tools {

struct Point {
    double x = 0;
    double y = 0;
};

struct Box {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double cx() const { return x + w / 2; }
    double cy() const { return y + h / 2; }
    double side() const { return w < h ? w : h; }
    Box inset(double by) const { return {x + by, y + by, w - 2 * by, h - 2 * by}; }
};

using Distance = std::function<double(double x, double y)>;
using Paint = std::function<Colour(double x, double y)>;

namespace shape {
Distance circle(Point centre, double radius);
Distance ellipse(Box box);
Distance rounded(Box box, double radius);
Distance polygon(std::vector<Point> corners);
// A line of the given thickness with round ends through the points.
Distance stroke(std::vector<Point> points, double thickness);
Distance unite(Distance a, Distance b);
Distance cut(Distance from, Distance away);
Distance grow(Distance d, double by);
Distance shift(Distance d, double dx, double dy);
}  // namespace shape

Paint flat(Colour colour);
// From the first colour at the top of the box to the last at its bottom, evenly spaced.
Paint vertical(Box box, std::vector<Colour> colours);

// Draws into one rectangle of a 32-bit RGBA surface; nothing outside that rectangle changes.
class Canvas {
public:
    Canvas(SDL_Surface& surface, SDL_Rect clip);

    void fill(const Distance& inside, const Paint& paint);
    void fill(const Distance& inside, Colour colour) { fill(inside, flat(colour)); }
    // Scales an RGBA32 picture into the box; `tint` (its alpha the strength) moves its colours.
    void draw(const SDL_Surface& picture, SDL_Rect from, Box into, bool mirror = false,
              Colour tint = {0, 0, 0, 0});
    void clear(Colour colour);

    SDL_Rect clip() const { return clip_; }

private:
    void blend(int x, int y, Colour colour, double coverage);

    SDL_Surface& surface_;
    SDL_Rect clip_;
};

// The smallest rectangle holding every pixel that is not fully transparent.
SDL_Rect opaque_bounds(const SDL_Surface& picture);

}  // namespace tools
