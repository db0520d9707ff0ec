// What the world view offers beside walking: the hero's play button and the level plates it opens
// (the level's picture, title and stars, its play and help buttons), the coming-soon screen, the
// shop button with the star counter, and the shop hint in which the pointing hand shows the way to
// the shop.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "menus/map.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;
constexpr double kCentreX = kW / 2;
constexpr double kCentreY = kH / 2;
constexpr double kPlateFade = 0.15;  // alpha a frame: 7 frames to appear, 7 to vanish
constexpr double kButtonInset = 20.0;
constexpr int kCounterMax = 999;
constexpr const char* kHandFile = "res/common/hand.json";

using engine::number_or;
using engine::text_or_empty;

bool flag_of(const json& record, const char* key) {
    const json* v = engine::field(record, key);
    return v && v->is_boolean() && v->get<bool>();
}

const json& levels_of(const globdata& GD) {
    static const json none = json::array();
    const json* levels = engine::field(GD.settings, "levels");
    return levels && levels->is_array() ? *levels : none;
}

// The right edge of an object in its parent's coordinates.
double right_edge(const engine::DisplayObject& object) {
    const engine::Bounds b = object.localTransform().applyBounds(object.localBounds());
    return b.xMax;
}

// A button's picture, centred on (x, y) in the group.
std::shared_ptr<engine::Image> centred_picture(const std::string& frame, const sheet_list& sheets, double x, double y,
                                               engine::Group* group) {
    auto picture = gb().ih->findInSheets(frame, sheets, 0, 0, group);
    if (!picture) return nullptr;
    picture->setAnchor(0.5, 0.5);
    picture->x = x;
    picture->y = y;
    picture->name = frame;
    return picture;
}

}  // namespace

int plate_number(const globdata& GD, const std::string& level) {
    if (level == "ants03" || level == "ants04") return 2;
    if (level == "lab03" || level == "lab04") return 3;
    if (level == "lab05" || level == "lab06") return 6;
    const json& levels = levels_of(GD);
    for (size_t i = 0; i < levels.size(); ++i) {
        if (text_or_empty(levels[i], "name") == level) return static_cast<int>(i) + 1;
    }
    return 0;
}

// --- The plates ----------------------------------------------------------------------------------

void map::build_plates() {
    GB& g = gb();
    // 1. What an earlier run made goes.
    if (help_sheet_ && *help_sheet_ < sheets_.size()) sheets_.erase(sheets_.begin() + static_cast<long>(*help_sheet_));
    help_sheet_.reset();
    if (plates_.title_plate.group) plates_.title_plate.group->removeSelf();
    for (auto& [id, plate] : plates_.levels) plate.group->removeSelf();
    plates_ = plates_record{};
    // 2. The help-text sheet of the language, after the map's own.
    const std::string lang = g.GD->settings.value("lang", "en");
    sheet_list help = g.ih->collectSheets("res.help", {{.text = "help_" + lang + "_atlas"}});
    if (!help.empty()) {
        help_sheet_ = sheets_.size();
        sheets_.push_back(help.front());
    }
    // 3. The title plate; 4. the level plates over it.
    build_title_plate();
    const json& levels = levels_of(*g.GD);
    for (const auto& entry : levels) {
        const std::string id = text_or_empty(entry, "name");
        if (id.empty()) continue;
        build_level_plate(id, plate_number(*g.GD, id));
    }
}

void map::build_title_plate() {
    GB& g = gb();
    auto group = g.runtime->display().newGroup(plates_group_.get());
    group->name = "plate_title";
    group->setAlpha(0.0);
    plates_.title_plate = {group, false};
    auto image = centred_picture("title_plate", sheets_, kCentreX, kCentreY, group.get());
    const engine::Bounds b = image ? image->contentBounds() : engine::Bounds{kCentreX, kCentreY, kCentreX, kCentreY};
    auto button = [&](const std::string& frame, double x, double y, double scale, release_action action) {
        auto picture = centred_picture(frame, sheets_, x, y, group.get());
        if (!picture) return std::shared_ptr<button_element>();
        picture->xScale = scale;
        picture->yScale = scale;
        return g.ih->newButtonFromElement({.btn = picture, .onRelease = std::move(action)});
    };
    // The play and help actions come with each opening.
    const auto nothing = [](const engine::TouchEvent*) {};
    plates_.play = button("button_play_green_small", b.xMax - kButtonInset, b.yMax - kButtonInset, 1.0, nothing);
    plates_.help = button("button_quest", b.xMin + kButtonInset, b.yMax - kButtonInset, 0.72, nothing);
    plates_.close = button("button_close", b.xMax - kButtonInset, b.yMin + kButtonInset, 1.0,
                           [this](const engine::TouchEvent*) { on_plate_close(); });
}

void map::build_level_plate(const std::string& level, int number) {
    GB& g = gb();
    auto group = g.runtime->display().newGroup(plates_group_.get());
    group->name = level;
    group->setAlpha(0.0);
    plates_.levels[level] = {group, false};
    const std::string n = std::to_string(number);
    centred_picture("title_p_" + n, sheets_, kCentreX, kCentreY, group.get());

    auto title = load_title_pieces("res.help.title_" + n + "_" + g.GD->settings.value("lang", "en"));
    group->insert(title);
    title->name = "plate_words";
    title->x = kCentreX - title->contentWidth() / 2;
    title->y = kCentreY - 170;

    const json& levels = levels_of(*g.GD);
    const int position = g.GD->levelIndex(level);
    if (position < 1 || position > static_cast<int>(levels.size())) return;
    auto row = stars_row(levels[static_cast<size_t>(position - 1)]);
    group->insert(row);
    const engine::Bounds b = row->localBounds();
    row->x = kCentreX - b.width() / 2 + 20;
    row->y = kCentreY - b.height() / 2 + 170;
}

engine::GroupPtr map::load_title_pieces(const std::string& module) {
    auto group = gb().runtime->display().newGroup();
    const auto layout = atlas_add(module);  // a missing table is logged by the loader
    if (!layout) return group;
    if (!layout->is_object()) {
        engine::log_line("map: " + module + " is not a record of pieces");
        return group;
    }
    for (const auto& [name, place] : layout->items()) {
        gb().ih->findInSheets(name, sheets_, number_or(place, "x", 0), number_or(place, "y", 0), group.get());
    }
    return group;
}

// The star, the stars won, a slash and the stars to win; hidden while none is won.
engine::GroupPtr map::stars_row(const json& entry) {
    GB& g = gb();
    auto row = g.runtime->display().newGroup();
    row->name = "plate_stars";
    const double collected = number_or(entry, "collected_stars", 0);
    row->isVisible = collected >= 1;
    if (auto star = g.ih->findInSheets("plate_star", sheets_, 0, 0, row.get())) star->setAnchor(0.5, 0.5);
    auto won = g.ih->getNumber(collected, sheets_, 0.45);
    row->insert(won);
    won->x = 35;
    double x = right_edge(*won);
    if (auto slash = g.ih->findInSheets("slash", sheets_, 0, 0, row.get())) {
        slash->setAnchor(0, 0.5);
        slash->x = x;
        slash->y = 4;
        x = right_edge(*slash);
    }
    auto most = g.ih->getNumber(number_or(entry, "max_stars", 0), sheets_, 0.45);
    row->insert(most);
    most->x = x;
    return row;
}

// The hero's play button: the plate of the open marker he stands at, or the coming-soon screen.
void map::on_zef_play() {
    queue_sound("button_green_click");
    const engine::Group* group = hero_group();
    if (!group) return;
    for (const auto& dot : world_.active_dots) {
        if (std::abs(group->x - dot->x) > map_hero::kReach || std::abs(group->y - dot->y) > map_hero::kReach) continue;
        const std::string level = dot->props().value("level", std::string());
        if (level == "soon") {
            go_to_scene("soon");
        } else {
            open_plate(level);
        }
        return;  // only the first marker within reach
    }
}

void map::open_plate(const std::string& level) {
    auto it = plates_.levels.find(level);
    if (it == plates_.levels.end()) {
        engine::log_line("map: the marker's level \"" + level + "\" has no plate");
        return;
    }
    plates_.title_plate.showUp = true;
    it->second.showUp = true;
    if (plates_.play) {
        plates_.play->onRelease = [this, level](const engine::TouchEvent*) {
            queue_sound("button_green_click");
            go_to_scene("kadr", {{"level", level}});
        };
    }
    if (plates_.help) {
        plates_.help->onRelease = [this, level](const engine::TouchEvent*) {
            queue_sound("button_green_click");
            go_to_scene("help", {{"fromlevel", level}});
        };
    }
    world_lock_ = true;
    hero_.move_to.flag = false;
    hero_play_out();
}

void map::on_plate_close() {
    queue_sound("button_red_click");
    if (!plates_.title_plate.showUp) return;
    hide_plates();
    world_lock_ = false;
    hero_play_in();
}

void map::hide_plates() {
    plates_.title_plate.showUp = false;
    for (auto& [id, plate] : plates_.levels) plate.showUp = false;
}

void map::fade_plates() {
    auto fade = [](map_plate& plate) {
        if (!plate.group) return;
        const double alpha = plate.group->alpha();
        if (plate.showUp && alpha < 1.0) plate.group->setAlpha(alpha + kPlateFade);
        if (!plate.showUp && alpha > 0.0) plate.group->setAlpha(alpha - kPlateFade);
    };
    fade(plates_.title_plate);
    for (auto& [id, plate] : plates_.levels) fade(plate);
}

// --- The shop button, the star counter and the hint ----------------------------------------------

// Top-right corner 10 in from the visible top-right corner; hidden until the world view shows it.
void map::build_shop_button() {
    auto button = gb().ih->findInSheets("button_shop", sheets_, 0, 0, ui_group_.get());
    if (!button) return;
    button->setAnchor(1, 0);
    button->x = kW - getXOffset() - 10;
    button->y = getYOffset() + 10;
    button->name = "button_shop";
    button->isVisible = false;
    gb().ih->newButtonFromElement({.btn = button, .onRelease = [this](const engine::TouchEvent*) {
        prefetch_sheet("shop_atlas");  // the shop's own sheet decodes while the screen fades
        go_to_scene("shop");
    }});
    shop_button_ = button;
}

// The picture of one of the map's sheets (its module's last name) starts to decode now.
void map::prefetch_sheet(const std::string& module) {
    for (const auto& entry : sheets_) {
        const std::string& name = entry.module;
        if (entry.sheet && name.size() >= module.size() &&
            name.compare(name.size() - module.size(), module.size(), module) == 0 &&
            (name.size() == module.size() || name[name.size() - module.size() - 1] == '.'))
            gb().runtime->prefetchPicture(entry.sheet->path());
    }
}

// The world view is reached: after lab01 the shop, its counter and maybe its hint.
void map::on_world_view() {
    if (!level_completed(*gb().GD, "lab01")) return;
    if (shop_button_) shop_button_->isVisible = true;
    show_star_counter();
}

void map::show_star_counter() {
    GB& g = gb();
    auto& ih = *g.ih;
    const json& settings = g.GD->settings;
    // 1. A new counter.
    if (star_counter_) star_counter_->removeSelf();
    star_counter_ = g.runtime->display().newGroup();
    star_counter_->name = "star_counter";
    star_counter_->setAlpha(0.0);
    // 2. The total, at most 999.
    const double total = number_or(settings, "total_stars", 0);
    auto digits = ih.getNumber(std::min<double>(total, kCounterMax), sheets_, 0.5);
    star_counter_->insert(digits);
    // 3. The star left of the digits, 10 apart.
    if (auto star = ih.findInSheets("plate_star", sheets_, 0, 0, star_counter_.get())) {
        ih.moveToCenter(*star, digits.get());
        ih.moveFromLeft(*star, -(star->contentWidth() + 10), digits.get());
    }
    // 4. The digits start at the centre line, their middle 40 below the visible top.
    ui_group_->insert(star_counter_);
    ih.moveToCenter(*star_counter_);
    ih.moveFromTop(*star_counter_, 40);
    // 5.
    engine::TransitionParams appear;
    appear.time = 200;
    appear.alpha = 1.0;
    g.runtime->transitions().to(star_counter_, appear);
    // 6. The hint, while some unsold skin costs no more than the stars won.
    const json* skins = engine::field(settings, "shop_skins");
    bool affordable = false;
    if (skins && skins->is_array()) {
        for (const auto& skin : *skins) {
            if (flag_of(skin, "sold") || number_or(skin, "price", 0) > total) continue;
            affordable = true;
            break;
        }
    }
    if (affordable && flag_of(settings, "show_shop_adv")) start_hint();
}

void map::start_hint() {
    GB& g = gb();
    const animation_data data = g.ih->getAnimationData(kHandFile);
    if (!data.skeleton_json) {
        engine::log_line(std::string("map: no shop hint: ") + kHandFile + " cannot be read");
        return;
    }
    // A hand of an earlier arrival stays, faded out and still.
    if (hand_) {
        g.runtime->transitions().cancel(hand_->group.get());
        hand_->group->setAlpha(0.0);
        if (hand_->animation.params) hand_->animation.params->stopped = true;
    }
    auto hand = std::make_shared<hint_hand>();
    hand_ = hand;
    hand->group = g.runtime->display().newGroup(ui_group_.get());
    hand->group->name = "hint_hand";
    hand->group->x = kCentreX;
    hand->group->y = kCentreY;
    auto params = std::make_shared<animation_params>();
    params->sheet_list = sheets_;
    params->group = hand->group.get();
    params->animation = "01_alarm";
    params->stopped = true;
    const std::weak_ptr<hint_hand> weak = hand;
    params->onComplete = [this, weak] {
        if (auto h = weak.lock(); h && h == hand_) on_hand_complete(*h);
    };
    hand->animation = g.ih->setAnimationFromData(data, params);
    hand->name = "01_alarm";
    timer_add(1000, [weak] {
        if (auto h = weak.lock(); h && h->animation.state) gb().ih->restartAnimation(h->animation);
    });
}

void map::hand_play(hint_hand& hand, const std::string& step, const std::string& animation) {
    hand.name = step;
    if (hand.animation.state) hand.animation.state->setAnimation(0, animation, false);
}

// The hint's steps: the alarm, off to the shop button, two taps, back and away. A step that comes
// due after a later arrival's hint has begun is dropped.
void map::on_hand_complete(hint_hand& hand) {
    auto& transitions = gb().runtime->transitions();
    const std::weak_ptr<hint_hand> weak = hand_;
    auto then = [this, weak](std::function<void(hint_hand&)> step) {
        return [this, weak, step] {
            if (auto h = weak.lock(); h && h == hand_) step(*h);
        };
    };
    if (hand.name == "01_alarm") {
        engine::TransitionParams go;
        go.time = 1000;
        go.transition = engine::easing::inOutQuart;
        if (shop_button_) {
            const engine::Bounds b = shop_button_->contentBounds();
            const engine::Point centre = ui_group_->contentToLocal((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
            go.x = centre.x;
            go.y = centre.y;
        }
        go.onComplete = then([](hint_hand& h) { hand_play(h, "02_tap_1", "02_tap"); });
        transitions.to(hand.group, go);
    } else if (hand.name == "02_tap_1") {
        timer_add(300, then([](hint_hand& h) { hand_play(h, "02_tap_2", "02_tap"); }));
    } else if (hand.name == "02_tap_2") {
        auto away = then([](hint_hand& h) { h.name.clear(); });
        auto fade = then([away](hint_hand& h) {
            engine::TransitionParams params;
            params.time = 2000;
            params.transition = engine::easing::inOutQuart;
            params.alpha = 0.0;
            params.onComplete = away;
            gb().runtime->transitions().to(h.group, params);
        });
        timer_add(300, then([fade](hint_hand& h) {
            engine::TransitionParams params;
            params.time = 1000;
            params.transition = engine::easing::inOutQuart;
            params.x = kCentreX;
            params.y = kCentreY;
            params.onComplete = fade;
            gb().runtime->transitions().to(h.group, params);
        }));
    } else {
        if (hand.animation.params) hand.animation.params->stopped = true;
        hand.group->isVisible = false;
    }
}

}  // namespace zef
