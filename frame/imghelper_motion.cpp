// imghelper: placement, swaying and pulsing, numbers from digit frames, JSON files.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/app/screen.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/imghelper.h"
#include "frame/main.h"

namespace zef {

using nlohmann::json;

namespace {

constexpr double kCenterX = engine::Screen::kContentWidth / 2;
constexpr double kCenterY = engine::Screen::kContentHeight / 2;

using engine::number_or;

// The pointer leads into the object, so use it only while the object is held. Unknown types give
// null; simpleMovementInit leaves those entries out, which is why simpleMovement can dereference
// the result unchecked.
double* swaying_property(engine::DisplayObject& object, const std::string& type) {
    if (type == "rotation") return &object.rotation;
    if (type == "horizontal") return &object.x;
    if (type == "vertical") return &object.y;
    return nullptr;
}

// Runs one half of the pulse, then waits and calls itself for the other half. With time 500 and
// delay_in 200, the object fades to alpha_in in 500 ms, rests 200 ms, then fades to alpha_out and
// rests for delay_out. The callbacks hold only a weak pointer, so the chain ends once the object
// is gone.
void fade_step(std::weak_ptr<engine::DisplayObject> target, fade_params params, bool fading_in) {
    auto object = target.lock();
    if (!object) return;
    engine::TransitionParams t;
    t.time = params.time;
    t.alpha = fading_in ? params.alpha_in : params.alpha_out;
    t.transition = engine::easing::linear;
    t.onComplete = [target, params, fading_in] {
        if (target.expired()) return;
        timer_add(fading_in ? params.delay_in : params.delay_out,
                  [target, params, fading_in] { fade_step(target, params, !fading_in); });
    };
    gb().runtime->transitions().to(object, std::move(t));
}

}  // namespace

// --- Placement -----------------------------------------------------------------------------------

void imghelper::position_by_anchors(engine::DisplayObject& object, double anchor_x, double anchor_y) {
    // Changes the anchor while keeping the object where it appears, so the differences must be
    // taken before setAnchor. The floor keeps the shifts whole: at width 101, going from 0 to 0.5
    // adds 50, and going back adds -51, so a round trip can end one unit off.
    const double dx = anchor_x - object.anchorX();
    const double dy = anchor_y - object.anchorY();
    object.setAnchor(anchor_x, anchor_y);
    object.x += std::floor(object.contentWidth() * dx);
    object.y += std::floor(object.contentHeight() * dy);
}

// Without a reference the object's anchor point goes to the centre of the content area. With one,
// the centres of the two boxes are matched whatever their anchors. The shift is measured in
// content units but added to x and y, so it is exact only under a parent that is neither scaled
// nor rotated.
void imghelper::moveToCenter(engine::DisplayObject& object, const engine::DisplayObject* reference) {
    if (!reference) {
        object.x = kCenterX;
        object.y = kCenterY;
        return;
    }
    const engine::Bounds a = object.contentBounds(), b = reference->contentBounds();
    object.x += (b.xMin + b.xMax) / 2 - (a.xMin + a.xMax) / 2;
    object.y += (b.yMin + b.yMax) / 2 - (a.yMin + a.yMax) / 2;
}

// Without a reference, d counts from the visible left edge to the anchor point: an offset of -100
// and d of 20 give x = -80. With one, it separates the two left edges: reference at 300, object at
// 50 and d of 20 move the object by 270.
void imghelper::moveFromLeft(engine::DisplayObject& object, double d, const engine::DisplayObject* reference) {
    if (!reference) {
        object.x = getXOffset() + d;
        return;
    }
    object.x += reference->contentBounds().xMin + d - object.contentBounds().xMin;
}

void imghelper::moveFromTop(engine::DisplayObject& object, double d, const engine::DisplayObject* reference) {
    if (!reference) {
        object.y = getYOffset() + d;
        return;
    }
    object.y += reference->contentBounds().yMin + d - object.contentBounds().yMin;
}

// With a reference, the object's left edge, not its right, lands d before the reference's right
// edge: for an edge at 500 and d of 30 it lands at 470. To keep the object inside, d must cover
// its width.
void imghelper::moveFromRight(engine::DisplayObject& object, double d, const engine::DisplayObject* reference) {
    if (!reference) {
        object.x = engine::Screen::kContentWidth - getXOffset() - d;
        return;
    }
    object.x += reference->contentBounds().xMax - d - object.contentBounds().xMin;
}

// As in moveFromRight, it is the object's top edge that lands d above the reference's bottom, so d
// must cover the object's height to keep it inside.
void imghelper::moveFromBottom(engine::DisplayObject& object, double d, const engine::DisplayObject* reference) {
    if (!reference) {
        object.y = engine::Screen::kContentHeight - getYOffset() - d;
        return;
    }
    object.y += reference->contentBounds().yMax - d - object.contentBounds().yMin;
}

void imghelper::moveFromLeftTop(engine::DisplayObject& object, double dx, double dy,
                                const engine::DisplayObject* reference) {
    moveFromLeft(object, dx, reference);
    moveFromTop(object, dy, reference);
}

void imghelper::moveFromRightTop(engine::DisplayObject& object, double dx, double dy,
                                 const engine::DisplayObject* reference) {
    moveFromRight(object, dx, reference);
    moveFromTop(object, dy, reference);
}

// Works out the box in the parent's coordinates: x 100, anchor 0.5, width 40 and xScale -2 give 60
// to 140. Absolute scales keep min below max for mirrored objects. Rotation is not counted, and
// the stored values are a snapshot that later moves do not update.
box_fields imghelper::fill_min_max(engine::DisplayObject& object) {
    const double sx = std::abs(object.xScale), sy = std::abs(object.yScale);
    const double w = object.width() * sx, h = object.height() * sy;
    const box_fields box{object.x - object.anchorX() * w, object.y - object.anchorY() * h,
                         object.x + (1 - object.anchorX()) * w, object.y + (1 - object.anchorY()) * h};
    json& p = object.props();
    p["min_x"] = box.min_x;
    p["min_y"] = box.min_y;
    p["max_x"] = box.max_x;
    p["max_y"] = box.max_y;
    return box;
}

// Adds the same four fields to a data record and returns that record. Missing anchors and scales
// are written into it as 0 and 1, not merely assumed. Anything but a record comes back unchanged.
json& imghelper::fill_min_max(json& record) {
    if (!record.is_object()) {
        engine::log_line("fill_min_max: not a record");
        return record;
    }
    for (const char* key : {"anchorX", "anchorY"})
        if (!engine::field(record, key)) record[key] = 0;
    for (const char* key : {"xScale", "yScale"})
        if (!engine::field(record, key)) record[key] = 1;
    const double x = number_or(record, "x", 0), y = number_or(record, "y", 0);
    const double ax = number_or(record, "anchorX", 0), ay = number_or(record, "anchorY", 0);
    const double w = number_or(record, "width", 0) * std::abs(number_or(record, "xScale", 1));
    const double h = number_or(record, "height", 0) * std::abs(number_or(record, "yScale", 1));
    record["min_x"] = x - ax * w;
    record["max_x"] = x + (1 - ax) * w;
    record["min_y"] = y - ay * h;
    record["max_y"] = y + (1 - ay) * h;
    return record;
}

// --- Motion --------------------------------------------------------------------------------------

movement_set& imghelper::simpleMovementInit(movement_set& set, movement_entry entry) {
    auto object = entry.img.lock();
    if (!object) throw ParamsError("No param img!");
    if (entry.type.empty()) throw ParamsError("No param type!");
    // speed_coef is the number of steps in one sweep. Below 1 it would leave the random range
    // empty and make simpleMovement divide by zero.
    if (entry.speed_coef < 1) {
        engine::log_line("simpleMovementInit: speed_coef " + std::to_string(entry.speed_coef) + " taken as 1");
        entry.speed_coef = 1;
    }
    // A random first step puts objects registered together out of phase; a frame given by the
    // caller is kept.
    if (!entry.frame) entry.frame = gb().system->random().integer(0, entry.speed_coef - 1);
    if (!set.rotation) set.rotation.emplace();
    if (!set.horizontal) set.horizontal.emplace();
    if (!set.vertical) set.vertical.emplace();
    entry.change = 2 * entry.move;
    if (const double* value = swaying_property(*object, entry.type)) {
        // The current value becomes the middle of the sway. Moving the object along this property
        // later has no lasting effect, because simpleMovement computes from the stored value.
        entry.start_value = *value;
        auto& list = entry.type == "rotation" ? *set.rotation : entry.type == "horizontal" ? *set.horizontal : *set.vertical;
        list.push_back(std::move(entry));
    }
    return set;
}

// Advances each entry by one step per call, whatever time has passed, so the pace depends on how
// often it is called. Entries whose object is gone are skipped but stay in their lists.
void imghelper::simpleMovement(movement_set& set) {
    const auto ease = gb().eh.inOutQuad;
    for (auto* list : {&set.rotation, &set.horizontal, &set.vertical}) {
        if (!*list) continue;
        for (auto& entry : **list) {
            auto object = entry.img.lock();
            if (!object) continue;
            int& frame = *entry.frame;
            const double t = static_cast<double>(frame) / entry.speed_coef;
            // With start_value 100, move 10 and cw 1, b is 90 and c is 20, so the value runs from
            // 90 towards 110. The flip of cw then gives b 110 and c -20, so the next sweep starts
            // where this one ended.
            const double b = entry.start_value - entry.move * entry.cw;
            const double c = entry.change * entry.cw;
            *swaying_property(*object, entry.type) = ease(t, b, c, 1.0);
            if (++frame >= entry.speed_coef) {
                frame = 0;
                entry.cw = -entry.cw;
            }
        }
    }
}

// Returns at once and keeps pulsing, starting from the object's current alpha, until the object
// goes or clean_scene cancels the transitions and timers.
void imghelper::fadeInOut(const engine::DisplayObjectPtr& object, fade_params params) {
    if (!object) return;
    fade_step(object, params, true);
}

// --- Numbers and data ----------------------------------------------------------------------------

level_offset imghelper::getLevelOffset(double x, double y, double level_width, double level_height,
                                       std::optional<double> center_x, std::optional<double> center_y,
                                       std::optional<double> view_width, std::optional<double> view_height) {
    const auto& screen = gb().runtime->screen();
    const double cx = center_x.value_or(kCenterX), cy = center_y.value_or(kCenterY);
    const double vw = view_width.value_or(screen.actualContentWidth());
    const double vh = view_height.value_or(screen.actualContentHeight());
    // Keeps the view inside the level. For a level 2000 wide, a view of 1000 and a centre at 500,
    // x of 300 gives 0, 900 gives 400 and 1800 gives 1000. The upper limit is applied last, so a
    // level narrower than the view gives a negative offset: 800 wide gives -200.
    return {std::min(std::max(0.0, x - cx), level_width - vw), std::min(std::max(0.0, y - cy), level_height - vh)};
}

engine::GroupPtr imghelper::getNumber(double n, const sheet_list& sheets, double scale, const std::string& prefix) {
    auto group = std::make_shared<engine::Group>();
    // Rejects NaN, infinities and values too large before llround, whose result is unspecified
    // outside the range of long long.
    if (!std::isfinite(n) || std::abs(n) >= 1e15) {
        engine::log_line("getNumber: cannot draw " + std::to_string(n));
        return group;
    }
    // Rounds halves away from zero. The sign is tested after rounding, so -0.4 draws a plain 0;
    // -42 with prefix "n_" asks for "n_minus", "n_4" and "n_2".
    long long value = std::llround(n);
    std::vector<std::string> frames;
    if (value < 0) {
        frames.push_back(prefix + "minus");
        value = -value;
    }
    std::string digits = std::to_string(value);  // most significant first
    for (char d : digits) frames.push_back(prefix + d);
    double x = 0.0;
    for (const auto& name : frames) {
        auto img = findInSheets(name, sheets, 0, 0, group.get());
        // A missing frame is left out without a gap.
        if (!img) continue;
        // The scaling must come before x is advanced, since the step uses the scaled width. Taking
        // x as the left edge relies on the default anchor of 0 that Game sets.
        img->setWidth(img->width() * scale);
        img->setHeight(img->height() * scale);
        img->setAnchorY(0.5);
        img->x = x;
        x += img->width();
    }
    return group;
}

// Gives no value both for an unreadable file and for invalid JSON, with a different log line for
// each. Valid JSON of any kind is returned, so callers that need a record must check for one, as
// animationLoadOffsetsSkin does.
std::optional<json> imghelper::getJsonLevelData(const std::string& path, const std::optional<std::filesystem::path>& folder) {
    const std::filesystem::path full = folder.value_or(resource_dir_) / path;
    std::ifstream in(full, std::ios::binary);
    if (!in) {
        engine::log_line("getJsonLevelData: cannot read " + full.string());
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = engine::parse_json(text.str());
    if (!parsed.ok()) {
        engine::log_line("getJsonLevelData: " + full.string() + " is not valid JSON: " + parsed.error);
        return std::nullopt;
    }
    // The value is a member of a local, which a return does not move by itself; without the
    // explicit move the whole tree would be copied.
    return std::move(parsed.value);
}

}  // namespace zef
