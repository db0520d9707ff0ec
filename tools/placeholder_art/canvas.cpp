/*
 * Paints smooth-edged shapes and scaled pictures onto an RGBA surface. The shape functions build
 * closures that give a signed distance for a point, and they nest, so a cut of two grown shapes is
 * again a single distance. Canvas::fill samples such a closure at each pixel centre, turns the
 * distance into coverage and asks the paint for a colour; draw averages source pixels instead.
 * Both end in blend, which does no bounds check and relies on the clip set by the constructor.
 */
#include "tools/placeholder_art/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tools {

namespace {

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// Projects p onto the line and clamps to the ends, so beyond an end the distance is to that end.
// For p (5,3) and a segment from (0,0) to (10,0), t is 0.5 and the result 3. A segment of no
// length counts as a point.
double segment_distance(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return length(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Steps rows by pitch because they may be padded; expects 4 bytes a pixel and coordinates inside
// the surface.
const Uint8* at(const SDL_Surface& s, int x, int y) {
    return static_cast<const Uint8*>(s.pixels) + y * s.pitch + x * 4;
}

}  // namespace

namespace shape {

Distance circle(Point centre, double radius) {
    return [=](double x, double y) { return length(x - centre.x, y - centre.y) - radius; };
}

// Radii are kept at 0.5 or more so the division holds for an empty box. Distances along the longer
// axis come out short: with radii 10 and 5, a point 12 right of the centre gives 0.2 * 5 = 1, not
// 2, so growing an ellipse widens it more that way.
Distance ellipse(Box box) {
    const double rx = std::max(box.w / 2, 0.5);
    const double ry = std::max(box.h / 2, 0.5);
    const double cx = box.cx();
    const double cy = box.cy();
    // Distance in the stretched space, brought back to pixels by the shorter radius: close
    // enough for a smooth edge.
    return [=](double x, double y) {
        const double k = length((x - cx) / rx, (y - cy) / ry);
        return (k - 1.0) * std::min(rx, ry);
    };
}

// Measures from an inner box shrunk by the radius, then takes the radius off again. For a 20 by 10
// box with radius 3, hx is 7 and hy 2, so the centre gives -2 - 3 = -5, its distance to the
// nearest side. The radius is limited to half the shorter side, where the ends become half
// circles.
Distance rounded(Box box, double radius) {
    const double r = std::clamp(radius, 0.0, box.side() / 2);
    const double hx = box.w / 2 - r;
    const double hy = box.h / 2 - r;
    const double cx = box.cx();
    const double cy = box.cy();
    return [=](double x, double y) {
        const double qx = std::fabs(x - cx) - hx;
        const double qy = std::fabs(y - cy) - hy;
        return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
    };
}

// The size is the distance to the nearest edge and the sign comes from even-odd crossings, so
// self-overlapping parts can count as outside. With no corners the loop never runs and each point
// is far outside.
Distance polygon(std::vector<Point> corners) {
    return [corners = std::move(corners)](double x, double y) {
        double best = std::numeric_limits<double>::max();
        bool inside = false;
        const Point p{x, y};
        for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const Point a = corners[i];
            const Point b = corners[j];
            best = std::min(best, segment_distance(p, a, b));
            // Comparing both ends with the same strict test counts a shared corner once and skips
            // level edges, which also keeps the division away from zero.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                inside = !inside;
            }
        }
        return inside ? -best : best;
    };
}

// A single point makes a round dot; no points leave the distance huge, so nothing is drawn.
Distance stroke(std::vector<Point> points, double thickness) {
    return [points = std::move(points), half = thickness / 2](double x, double y) {
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            best = std::min(best, segment_distance({x, y}, points[i], points[i + 1]));
        }
        if (points.size() == 1) best = length(x - points[0].x, y - points[0].y);
        return best - half;
    };
}

Distance unite(Distance a, Distance b) {
    return [a = std::move(a), b = std::move(b)](double x, double y) { return std::min(a(x, y), b(x, y)); };
}

// Negating a distance swaps inside and outside, so the maximum is inside only where a point is in
// the first shape and out of the second.
Distance cut(Distance from, Distance away) {
    return [f = std::move(from), a = std::move(away)](double x, double y) { return std::max(f(x, y), -a(x, y)); };
}

Distance grow(Distance d, double by) {
    return [d = std::move(d), by](double x, double y) { return d(x, y) - by; };
}

// Moves the shape by looking up the point moved back the other way.
Distance shift(Distance d, double dx, double dy) {
    return [d = std::move(d), dx, dy](double x, double y) { return d(x - dx, y - dy); };
}

}  // namespace shape

Paint flat(Colour colour) {
    return [colour](double, double) { return colour; };
}

// With three colours and a box 100 high, y 75 gives t = 1.5, so i is 1 and the second and third
// colours mix evenly. Holding i to size - 2 keeps i + 1 valid at the bottom edge, where the weight
// becomes 1. An empty list paints white.
Paint vertical(Box box, std::vector<Colour> colours) {
    if (colours.empty()) colours.push_back({255, 255, 255, 255});
    return [box, colours = std::move(colours)](double, double y) {
        if (colours.size() == 1 || box.h <= 0) return colours.front();
        const double t = std::clamp((y - box.y) / box.h, 0.0, 1.0) * static_cast<double>(colours.size() - 1);
        const std::size_t i = std::min(static_cast<std::size_t>(t), colours.size() - 2);
        return mix(colours[i], colours[i + 1], t - static_cast<double>(i));
    };
}

// Cutting the clip to the surface is what keeps blend's writes in bounds. The surface is held by
// reference and must outlive the canvas.
Canvas::Canvas(SDL_Surface& surface, SDL_Rect clip) : surface_(surface) {
    SDL_Rect whole{0, 0, surface.w, surface.h};
    if (!SDL_IntersectRect(&clip, &whole, &clip_)) clip_ = {0, 0, 0, 0};
}

// Source-over for colours not premultiplied by alpha, hence the division by the resulting alpha.
// White at half coverage over opaque black gives 128 with alpha 255. Returning at zero source
// alpha also avoids dividing by zero on a transparent pixel.
void Canvas::blend(int x, int y, Colour colour, double coverage) {
    Uint8* p = static_cast<Uint8*>(surface_.pixels) + y * surface_.pitch + x * 4;
    const double sa = colour.a / 255.0 * coverage;
    if (sa <= 0) return;
    const double da = p[3] / 255.0;
    const double oa = sa + da * (1 - sa);
    auto mixed = [&](Uint8 s, Uint8 d) {
        return static_cast<Uint8>(std::lround((s * sa + d * da * (1 - sa)) / oa));
    };
    p[0] = mixed(colour.r, p[0]);
    p[1] = mixed(colour.g, p[1]);
    p[2] = mixed(colour.b, p[2]);
    p[3] = static_cast<Uint8>(std::lround(oa * 255));
}

// Overwrites the clip, alpha included, without blending, so a transparent colour erases.
void Canvas::clear(Colour colour) {
    SDL_FillRect(&surface_, &clip_, SDL_MapRGBA(surface_.format, colour.r, colour.g, colour.b, colour.a));
}

void Canvas::fill(const Distance& inside, const Paint& paint) {
    for (int y = clip_.y; y < clip_.y + clip_.h; ++y) {
        for (int x = clip_.x; x < clip_.x + clip_.w; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            // The edge ramps over one pixel: distance -0.5 is full, 0 is half and 0.5 is none.
            const double coverage = std::clamp(0.5 - inside(px, py), 0.0, 1.0);
            if (coverage > 0) blend(x, y, paint(px, py), coverage);
        }
    }
}

// The source rectangle must lie inside the picture, as only the target is clipped.
void Canvas::draw(const SDL_Surface& picture, SDL_Rect from, Box into, bool mirror, Colour tint) {
    if (from.w <= 0 || from.h <= 0 || into.w <= 0 || into.h <= 0) return;
    const double sx = from.w / into.w;
    const double sy = from.h / into.h;
    // Enough samples to meet each source pixel when shrinking: 90 pixels into 30 take 3 per axis.
    // The limit of 8 bounds the cost; when enlarging, one sample picks the nearest pixel.
    const int nx = std::clamp(static_cast<int>(std::ceil(sx)), 1, 8);
    const int ny = std::clamp(static_cast<int>(std::ceil(sy)), 1, 8);
    const int x0 = std::max(clip_.x, static_cast<int>(std::floor(into.x)));
    const int y0 = std::max(clip_.y, static_cast<int>(std::floor(into.y)));
    const int x1 = std::min(clip_.x + clip_.w, static_cast<int>(std::ceil(into.x + into.w)));
    const int y1 = std::min(clip_.y + clip_.h, static_cast<int>(std::ceil(into.y + into.h)));
    const double strength = tint.a / 255.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Premultiplied average of a grid of samples over the pixel's footprint.
            double r = 0, g = 0, b = 0, a = 0;
            int samples = 0;
            for (int j = 0; j < ny; ++j) {
                for (int i = 0; i < nx; ++i) {
                    const double ux = (x + (i + 0.5) / nx - into.x) * sx;
                    const double uy = (y + (j + 0.5) / ny - into.y) * sy;
                    if (ux < 0 || uy < 0 || ux >= from.w || uy >= from.h) continue;
                    int px = static_cast<int>(ux);
                    if (mirror) px = from.w - 1 - px;
                    const Uint8* s = at(picture, from.x + px, from.y + static_cast<int>(uy));
                    const double sa = s[3] / 255.0;
                    r += s[0] * sa;
                    g += s[1] * sa;
                    b += s[2] * sa;
                    a += sa;
                    ++samples;
                }
            }
            if (samples == 0 || a <= 0) continue;
            Colour c{static_cast<Uint8>(std::lround(r / a)), static_cast<Uint8>(std::lround(g / a)),
                     static_cast<Uint8>(std::lround(b / a)), 255};
            if (strength > 0) c = mix(c, Colour{tint.r, tint.g, tint.b, 255}, strength);
            // Divides by the whole grid, not by the samples that hit, so pixels partly outside the
            // box fade at its edge.
            blend(x, y, c, a / (nx * ny));
        }
    }
}

// Pixels with alpha 8 or less do not count, so faint fringes are trimmed. A picture with nothing
// above that returns its full size rather than an empty box, which callers dividing by the width
// depend on.
SDL_Rect opaque_bounds(const SDL_Surface& picture) {
    int x0 = picture.w, y0 = picture.h, x1 = -1, y1 = -1;
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            if (at(picture, x, y)[3] > 8) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) return {0, 0, picture.w, picture.h};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace tools
