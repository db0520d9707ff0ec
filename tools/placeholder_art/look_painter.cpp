/*
 * Turns a look, given as JSON, into pixels inside one rectangle of a surface. The entry point
 * picks a routine by the look's kind, and the routines share helpers for backings, glyphs and
 * lettering. Shapes are functions of a pixel position that are negative inside and positive
 * outside, so they can be joined, shifted, grown and filled without any bitmap. Layers are painted
 * from back to front, which makes the order of the fills part of the picture. The painter keeps
 * references to the colour table and the fonts, so both must outlive it, and a failure to get a
 * glyph or text travels back up as false.
 */
#include "tools/placeholder_art/look_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tools {

using nlohmann::json;

namespace {

constexpr double pi = 3.14159265358979323846;
// Frames smaller than this (in content units) either way get a plain shape.
constexpr double smallest_drawn = 8;

const Colour white{255, 255, 255, 255};
const Colour ink_dark{60, 40, 30, 255};

// A missing key and a value of another type both give the fallback, so a mistyped number in a look
// does not throw. The two readers below treat their types the same way, with an empty string and
// false.
double number(const json& look, const char* key, double fallback) {
    const auto it = look.find(key);
    return it != look.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string text_at(const json& look, const char* key) {
    const auto it = look.find(key);
    return it != look.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const json& look, const char* key) {
    const auto it = look.find(key);
    return it != look.end() && it->is_boolean() && it->get<bool>();
}

// Maps the symbol's own square, -1 to 1 each way, onto the area.
struct Unit {
    Box area;
    // v grows downwards, like pixel rows. With an area whose side is 100, (0.5, -0.5) lies 25
    // pixels right of and 25 above the centre, and len(0.3) is 15 pixels.
    Point operator()(double u, double v) const {
        return {area.cx() + u * area.side() / 2, area.cy() + v * area.side() / 2};
    }
    double len(double u) const { return u * area.side() / 2; }
};

std::vector<Point> points(const Unit& unit, std::initializer_list<std::pair<double, double>> uv) {
    std::vector<Point> out;
    for (const auto& [u, v] : uv) out.push_back(unit(u, v));
    return out;
}

Distance gear(const Unit& unit) {
    const Point c = unit(0, 0);
    const double outer = unit.len(0.78);
    const double inner = unit.len(0.56);
    const double hole = unit.len(0.26);
    // Captures by value because the returned function outlives these locals. The larger of the two
    // distances is negative only where a point is both inside the toothed rim and outside the
    // hole.
    return [=](double x, double y) {
        const double a = std::atan2(y - c.y, x - c.x);
        // Eight teeth: a square wave on the radius, softened so the edge stays smooth.
        const double wave = std::clamp(std::cos(a * 8) * 2.5, -1.0, 1.0);
        const double radius = (outer + inner) / 2 + wave * (outer - inner) / 2;
        const double r = std::hypot(x - c.x, y - c.y);
        return std::max(r - radius, hole - r);
    };
}

Distance repeat_arrow(const Unit& unit) {
    const Point c = unit(0, 0);
    const double radius = unit.len(0.55);
    const double half = unit.len(0.13);
    Distance ring = [=](double x, double y) {
        const double a = std::atan2(y - c.y, x - c.x);
        const double d = std::fabs(std::hypot(x - c.x, y - c.y) - radius) - half;
        // Open between the angles -80 and -10 degrees (upper right).
        const bool gap = a > -80 * pi / 180 && a < -10 * pi / 180;
        // Inside the gap the distance is forced to at least half the ring's thickness, which is
        // positive and therefore counts as outside.
        return gap ? std::max(d, half) : d;
    };
    const double end = -80 * pi / 180;
    // The head sits at the -80 degree end of the ring, just right of the top since y points down,
    // and points right into the gap.
    const Point tip = {c.x + radius * std::cos(end), c.y + radius * std::sin(end)};
    const double s = unit.len(1.0);
    Distance head = shape::polygon({{tip.x + 0.30 * s, tip.y}, {tip.x - 0.12 * s, tip.y - 0.32 * s},
                                    {tip.x - 0.12 * s, tip.y + 0.32 * s}});
    return shape::unite(ring, head);
}

// Ten corners alternate between the outer radius and depth times that radius, starting straight
// up. A depth of 0.45 puts the inner corners at 0.414. The 0.06 moves the star down, as its top
// point reaches further from the centre than its lower two.
Distance star(const Unit& unit, double depth) {
    std::vector<Point> corners;
    for (int i = 0; i < 10; ++i) {
        const double a = -pi / 2 + i * pi / 5;
        const double r = i % 2 == 0 ? 0.92 : 0.92 * depth;
        corners.push_back(unit(r * std::cos(a), r * std::sin(a) + 0.06));
    }
    return shape::polygon(std::move(corners));
}

// The symbols drawn as shapes; empty for a name that is none of them.
Distance symbol_shape(const std::string& name, const Unit& u) {
    // Line thickness follows the area's size, so a symbol keeps its proportions at any scale.
    const double bar = u.len(0.3);
    if (name == "play") return shape::grow(shape::polygon(points(u, {{-0.5, -0.72}, {0.75, 0}, {-0.5, 0.72}})), u.len(0.06));
    if (name == "back") {
        return shape::unite(shape::stroke(points(u, {{0.7, 0}, {-0.5, 0}}), bar),
                            shape::stroke(points(u, {{0.0, -0.6}, {-0.6, 0}, {0.0, 0.6}}), bar));
    }
    if (name == "arrow_left") return shape::stroke(points(u, {{0.25, -0.65}, {-0.35, 0}, {0.25, 0.65}}), bar);
    if (name == "arrow_right") return shape::stroke(points(u, {{-0.25, -0.65}, {0.35, 0}, {-0.25, 0.65}}), bar);
    if (name == "arrow_up") return shape::stroke(points(u, {{-0.65, 0.25}, {0, -0.35}, {0.65, 0.25}}), bar);
    if (name == "arrow_down") return shape::stroke(points(u, {{-0.65, -0.25}, {0, 0.35}, {0.65, -0.25}}), bar);
    if (name == "next") {
        return shape::unite(shape::stroke(points(u, {{-0.6, -0.6}, {-0.05, 0}, {-0.6, 0.6}}), bar),
                            shape::stroke(points(u, {{0.1, -0.6}, {0.65, 0}, {0.1, 0.6}}), bar));
    }
    if (name == "close") {
        return shape::unite(shape::stroke(points(u, {{-0.55, -0.55}, {0.55, 0.55}}), bar),
                            shape::stroke(points(u, {{0.55, -0.55}, {-0.55, 0.55}}), bar));
    }
    if (name == "ok") return shape::stroke(points(u, {{-0.62, 0.02}, {-0.18, 0.48}, {0.66, -0.5}}), bar);
    if (name == "plus") {
        return shape::unite(shape::stroke(points(u, {{-0.6, 0}, {0.6, 0}}), bar),
                            shape::stroke(points(u, {{0, -0.6}, {0, 0.6}}), bar));
    }
    if (name == "minus") return shape::stroke(points(u, {{-0.6, 0}, {0.6, 0}}), bar);
    if (name == "settings") return gear(u);
    if (name == "repeat") return repeat_arrow(u);
    if (name == "star") return star(u, 0.45);
    if (name == "dot") return shape::circle(u(0, 0), u.len(0.5));
    return {};
}

}  // namespace

bool LookPainter::known_symbol(const std::string& name) {
    // Only whether a shape comes back matters here, so any area will do. Asking symbol_shape
    // itself keeps the known names in one place.
    return static_cast<bool>(symbol_shape(name, Unit{{0, 0, 10, 10}}));
}

std::string LookPainter::fill_in(std::string words, const LookMatch& match, const std::string& name) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{*}", match.star}, {"{name}", name}}) {
        // The search resumes after the inserted value, so a value that contains its own key cannot
        // loop forever. The wildcard goes in first, so a "{name}" inside it would still be
        // replaced in the second pass.
        for (std::size_t at = words.find(key); at != std::string::npos; at = words.find(key, at + value.size())) {
            words.replace(at, key.size(), value);
        }
    }
    return words;
}

// An entry in "texts" for the wildcard's match wins and is returned as it stands, with no
// placeholders filled in. Otherwise "text" is used, and a look without one writes just the
// wildcard's match.
std::string LookPainter::text_of(const LookMatch& match, const std::string& name) {
    const json& look = match.look->data;
    const auto texts = look.find("texts");
    if (texts != look.end() && texts->is_object()) {
        const auto it = texts->find(match.star);
        if (it != texts->end() && it->is_string()) return it->get<std::string>();
    }
    const std::string words = text_at(look, "text");
    return fill_in(words.empty() ? "{*}" : words, match, name);
}

Colour LookPainter::colour(const json& look, const char* key, Colour fallback) const {
    const auto it = look.find(key);
    return it == look.end() ? fallback : table_.colour(*it, fallback);
}

// The first of these keys that is present decides, even if its value turns out not to be a usable
// colour; then comes the first entry of "colours", then a fixed tan.
Colour LookPainter::main_colour(const json& look) const {
    for (const char* key : {"colour", "body", "backing_colour"}) {
        if (look.contains(key)) return colour(look, key, white);
    }
    if (const auto colours = look.find("colours"); colours != look.end() && colours->is_array() && !colours->empty()) {
        return table_.colour(colours->front(), white);
    }
    return {200, 150, 100, 255};
}

bool LookPainter::paint(SDL_Surface& surface, SDL_Rect rect, double scale, const LookMatch& match,
                        const std::string& name) {
    const json& look = match.look->data;
    Canvas canvas(surface, rect);
    const Box box{static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.w),
                  static_cast<double>(rect.h)};
    const std::string& kind = match.look->kind;
    // One short side is enough: at scale 2 the limit is 16 pixels, so a 100 x 12 strip gets the
    // plain shape. This comes before the kind is looked at, so it needs no font and succeeds for
    // every kind.
    if (rect.w < smallest_drawn * scale || rect.h < smallest_drawn * scale) {
        // A plain shape: scenery keeps its colours from top to bottom (a sky strip stays a sky).
        canvas.clear({0, 0, 0, 0});
        std::vector<Colour> colours;
        for (const auto& c : look.value("colours", json::array())) colours.push_back(table_.colour(c, white));
        // Other kinds, and scenery without a list, are reduced to a single colour.
        if (kind != "scenery" || colours.empty()) colours = {main_colour(look)};
        canvas.fill(shape::rounded(box, 0), vertical(box, colours));
        return true;
    }
    if (kind == "figure") return figure(canvas, box, look);
    if (kind == "button") return button(canvas, box, look, fill_in(text_at(look, "text"), match, name));
    if (kind == "text") {
        backing(canvas, box, look);
        return text(canvas, box, look, text_of(match, name));
    }
    if (kind == "scenery") {
        scenery(canvas, box, look);
        return true;
    }
    return false;
}

// Draws nothing unless the look names a backing; any name other than the two tested gives a
// rounded box.
void LookPainter::backing(Canvas& canvas, Box box, const json& look) {
    const std::string form = text_at(look, "backing");
    if (form.empty()) return;
    const Colour fill = colour(look, "backing_colour", {255, 240, 210, 255});
    const Box inner = box.inset(box.side() * 0.02);
    Distance body = form == "circle"    ? shape::circle({inner.cx(), inner.cy()}, inner.side() / 2)
                    : form == "ellipse" ? shape::ellipse(inner)
                                        : shape::rounded(inner, inner.side() * 0.22);
    canvas.fill(body, shade(fill, -0.3));
    // The same shape, shrunk, goes over the darker one and leaves a rim of at least one pixel.
    // With an inner side of 100 the rim is 4 pixels.
    canvas.fill(shape::grow(body, -std::max(1.0, inner.side() * 0.04)), vertical(inner, {shade(fill, 0.2), fill}));
}

bool LookPainter::glyph(Canvas& canvas, Box area, const std::string& text, bool mirror, Colour tint) {
    const SDL_Surface* picture = fonts_.figure(text);
    if (!picture) return false;
    // One factor for both directions keeps the proportions: a 120 x 60 picture in a 60 x 60 area
    // is drawn 60 x 30, centred. Unlike lettering, a small picture may also be enlarged.
    const double by = std::min(area.w / picture->w, area.h / picture->h);
    const double w = picture->w * by;
    const double h = picture->h * by;
    canvas.draw(*picture, {0, 0, picture->w, picture->h}, {area.cx() - w / 2, area.cy() - h / 2, w, h}, mirror, tint);
    return true;
}

// Paints the backing, then the glyph, then an optional second glyph on top. A stretched figure
// fills its area without keeping proportions and ignores "count".
bool LookPainter::figure(Canvas& canvas, Box box, const json& look) {
    backing(canvas, box, look);
    const Box area = box.inset(box.side() * number(look, "pad", 0.04));
    const std::string g = text_at(look, "glyph");
    const bool mirror = flag(look, "mirror");
    const Colour tint = colour(look, "tint", {0, 0, 0, 0});
    const int count = std::clamp(static_cast<int>(number(look, "count", 1)), 1, 12);
    if (flag(look, "stretch")) {
        const SDL_Surface* picture = fonts_.figure(g);
        if (!picture) return false;
        canvas.draw(*picture, {0, 0, picture->w, picture->h}, area, mirror, tint);
    } else {
        // Several copies share the longer side.
        const bool across = area.w >= area.h;
        for (int i = 0; i < count; ++i) {
            // An area 300 wide and 100 high with a count of 3 gives parts 100 wide starting at 0,
            // 100 and 200. Each glyph is then fitted to its own part.
            const Box part = across ? Box{area.x + area.w * i / count, area.y, area.w / count, area.h}
                                    : Box{area.x, area.y + area.h * i / count, area.w, area.h / count};
            if (!glyph(canvas, part, g, mirror, tint)) return false;
        }
    }
    const auto over = look.find("over");
    if (over != look.end() && over->is_object()) {
        const json place = over->value("box", json::array({0.25, 0.0, 0.5, 0.5}));
        auto at = [&](std::size_t i, double fallback) {
            return i < place.size() && place[i].is_number() ? place[i].get<double>() : fallback;
        };
        // The four numbers are fractions of the whole frame, not of the padded area. The defaults
        // on a 100 x 80 frame give a 50 x 40 part, 25 from the left at the top. A missing or
        // non-numeric entry falls back on its own.
        const Box part{box.x + box.w * at(0, 0.25), box.y + box.h * at(1, 0), box.w * at(2, 0.5), box.h * at(3, 0.5)};
        if (!glyph(canvas, part, over->value("glyph", std::string()), flag(*over, "mirror"), {0, 0, 0, 0})) {
            return false;
        }
    }
    return true;
}

bool LookPainter::button(Canvas& canvas, Box box, const json& look, const std::string& words) {
    const Colour body = colour(look, "body", {90, 190, 70, 255});
    const bool pressed = flag(look, "pressed");
    const Colour face = pressed ? shade(body, -0.18) : body;
    const double side = box.side();
    const Box outline = box.inset(side * 0.03);
    // Anything but "rounded", including no shape at all, gives an ellipse.
    const bool round = text_at(look, "shape") != "rounded";
    auto form = [&](Box b) {
        return round ? shape::ellipse(b) : shape::rounded(b, b.side() * 0.3);
    };
    const double drop = side * 0.035;
    // The body is made shorter by exactly the distance the shadow is moved down, so the shadow
    // ends at the outline's lower edge.
    const Box shell{outline.x, outline.y, outline.w, outline.h - drop};
    // A soft shadow under the body, the rim, the face and a light on its upper part.
    canvas.fill(shape::shift(form(shell), 0, drop), with_alpha(shade(body, -0.6), 0.55));
    canvas.fill(form(shell), shade(face, -0.35));
    const Box inner = shell.inset(std::max(1.0, side * 0.05));
    canvas.fill(form(inner), vertical(inner, {shade(face, 0.3), face, shade(face, -0.12)}));
    if (!pressed) {
        const Box light{inner.x + inner.w * 0.2, inner.y + inner.h * 0.06, inner.w * 0.6, inner.h * 0.3};
        canvas.fill(shape::ellipse(light), with_alpha(white, 0.25));
    }
    const double room = number(look, "symbol_size", 0.56);
    const double s = std::min(inner.w, inner.h) * room;
    // A pressed button also moves its symbol down slightly, to go with the darker face and the
    // missing light.
    const Box area{inner.cx() - s / 2, inner.cy() - s / 2 + (pressed ? side * 0.02 : 0), s, s};
    return symbol(canvas, area, look, words, colour(look, "ink", white));
}

// A known shape comes first, then a glyph, then words; a name that is no shape falls through to
// the next choice. With none of them it returns false before any slash is drawn. `ink` colours
// only the shapes.
bool LookPainter::symbol(Canvas& canvas, Box area, const json& look, const std::string& words, Colour ink) {
    const Colour body = colour(look, "body", {90, 190, 70, 255});
    const Colour shadow = with_alpha(shade(body, -0.55), 0.7);
    const double offset = std::max(1.0, area.side() * 0.05);
    const std::string name = text_at(look, "symbol");
    const Unit unit{area};
    if (Distance d = symbol_shape(name, unit)) {
        canvas.fill(shape::shift(d, offset * 0.6, offset), shadow);
        canvas.fill(d, ink);
    } else if (const std::string g = text_at(look, "glyph"); !g.empty()) {
        if (!glyph(canvas, area.inset(-area.side() * 0.1), g, flag(look, "mirror"), {0, 0, 0, 0})) return false;
    } else if (!words.empty()) {
        // Words borrow the ordinary text routine through a small look of their own, and get a
        // larger area than a shape would.
        const json lettering{{"colour", "#ffffff"}, {"shadow", true}, {"pad", 0.0}};
        if (!text(canvas, area.inset(-area.side() * 0.4), lettering, words)) {
            return false;
        }
    } else {
        return false;
    }
    if (flag(look, "slash")) {
        // Drawn last so it crosses the symbol; the wider white stroke underneath leaves a border
        // around the red one.
        Distance slash = shape::stroke(points(unit, {{-0.8, -0.8}, {0.8, 0.8}}), unit.len(0.26));
        canvas.fill(shape::grow(slash, unit.len(0.06)), white);
        canvas.fill(slash, Colour{220, 50, 40, 255});
    }
    return true;
}

bool LookPainter::text(Canvas& canvas, Box box, const json& look, const std::string& words) {
    const Box area = box.inset(box.side() * number(look, "pad", 0.06));
    const Colour ink = colour(look, "colour", ink_dark);
    const bool outlined = look.contains("outline");
    const bool shadowed = flag(look, "shadow");
    // Room for the edge is taken off both sides before the text is sized, so an outline or shadow
    // stays within the area. At a height of 100 it is 5 pixels, which leaves 90 for the letters.
    const double thick = outlined || shadowed ? std::max(1.0, area.h * 0.05) : 0.0;
    const int w = static_cast<int>(area.w - 2 * thick);
    const int h = static_cast<int>(area.h - 2 * thick);
    SurfaceHandle face = fonts_.text(words, w, h, {ink.r, ink.g, ink.b, 255});
    if (!face) return false;
    // Shrinks lettering that came back larger than asked, and never enlarges it, which would blur
    // it.
    const double by = std::min({1.0, static_cast<double>(w) / face->w, static_cast<double>(h) / face->h});
    const double fw = face->w * by;
    const double fh = face->h * by;
    const Box into{area.cx() - fw / 2, area.cy() - fh / 2, fw, fh};
    const SDL_Rect whole{0, 0, face->w, face->h};
    if (outlined || shadowed) {
        const Colour edge = outlined ? colour(look, "outline", white) : shade(ink, -0.75);
        SurfaceHandle rim = fonts_.text(words, w, h, {edge.r, edge.g, edge.b, 255});
        if (rim && outlined) {
            // Twelve copies in the edge colour, 30 degrees apart on a circle, form the outline
            // once the face covers their middle. If a look asks for both, the outline replaces the
            // shadow. A rim that cannot be rendered is skipped and the text is still drawn.
            for (int i = 0; i < 12; ++i) {
                const double a = i * pi / 6;
                canvas.draw(*rim, whole, {into.x + thick * std::cos(a), into.y + thick * std::sin(a), fw, fh});
            }
        } else if (rim) {
            canvas.draw(*rim, whole, {into.x + thick * 0.6, into.y + thick, fw, fh});
        }
    }
    canvas.draw(*face, whole, into);
    return true;
}

void LookPainter::scenery(Canvas& canvas, Box box, const json& look) {
    const std::string style = text_at(look, "style");
    std::vector<Colour> colours;
    for (const auto& c : look.value("colours", json::array())) colours.push_back(table_.colour(c, white));
    // Guarantees at least one colour, which the gradient and the later uses of colours.front()
    // rely on.
    if (colours.empty()) colours.push_back(colour(look, "colour", {230, 200, 150, 255}));
    const Paint paint = vertical(box, colours);
    const double side = box.side();
    if (style == "panel") {
        const Box inner = box.inset(std::max(1.0, side * 0.02));
        const Distance body = shape::rounded(inner, side * number(look, "radius", 0.12));
        const Colour edge = colour(look, "edge", shade(colours.front(), -0.3));
        const double band = std::max(2.0, side * 0.06);
        canvas.fill(body, [&, body](double x, double y) {
            // The distance is negative inside, so the factor runs from 0 at the outline to 1 one
            // band further in. With a side of 100 the band is 6 pixels, and a point 3 pixels in
            // gets 0.5.
            return mix(edge, paint(x, y), std::clamp(-body(x, y) / band, 0.0, 1.0));
        });
    } else if (style == "hill") {
        // The ellipse is wider than the frame and mostly below it, so only its upper part shows.
        // With the default top its centre lies at 0.05 + 1.9 / 2 = 1.0 heights, exactly on the
        // lower edge.
        const Box mound{box.x - box.w * 0.15, box.y + box.h * number(look, "top", 0.05), box.w * 1.3, box.h * 1.9};
        canvas.fill(shape::ellipse(mound), paint);
    } else if (style == "ellipse") {
        canvas.fill(shape::ellipse(box.inset(std::max(0.5, side * 0.02))), paint);
    } else if (style == "water") {
        canvas.fill(shape::rounded(box, side * number(look, "radius", 0.0)), paint);
        const Colour foam = with_alpha(white, 0.45);
        const double wave = std::max(3.0, side * 0.08);
        // In a 100 x 100 frame a wave is 8 pixels, so foam lines run at 12, 36, 60 and 84, each
        // swinging 2.4 pixels up and down.
        for (double row = box.y + wave * 1.5; row < box.y + box.h - wave; row += wave * 3) {
            canvas.fill([=](double x, double y) {
                return std::fabs(y - row - std::sin((x - box.x) / wave) * wave * 0.3) - std::max(0.6, wave * 0.12);
            }, foam);
        }
    } else if (style == "stripes") {
        canvas.fill(shape::rounded(box, side * number(look, "radius", 0.0)), paint);
        // The inner limit keeps a count of zero from dividing by zero, and the outer one keeps
        // bands at least 4 pixels wide. A width of 120 with 6 stripes gives bands of 20, each with
        // its line in the middle.
        const double band = std::max(4.0, box.w / std::max(1.0, number(look, "count", 6)));
        const Colour line = with_alpha(shade(colours.front(), -0.35), 0.6);
        canvas.fill([=](double x, double) {
            const double t = std::fmod(x - box.x, band);
            return std::fabs(t - band / 2) - std::max(0.6, band * 0.06);
        }, line);
    } else if (style == "ground") {
        const double crest = box.h * number(look, "top", 0.15);
        const double wave = std::max(6.0, box.w / std::max(1.0, number(look, "bumps", 5)));
        canvas.fill([=](double x, double y) {
            // Measures straight down from a wavy surface, so everything below it is filled. In a
            // frame 100 high with the default top, the surface moves between the upper edge and 15
            // pixels below it.
            return box.y + crest * (0.5 + 0.5 * std::sin((x - box.x) / wave * 2 * pi)) - y;
        }, paint);
    } else {
        // "gradient", the plain fill, or "overlay" with a see-through colour.
        canvas.fill(shape::rounded(box, side * number(look, "radius", 0.0)), paint);
    }
}

}  // namespace tools
