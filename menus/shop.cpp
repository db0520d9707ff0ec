/*
 * Runs the scene in which skins are looked through, bought with stars and put on the hero. The
 * catalogue is read and changed in place inside the settings record; c_ is the 1-based position of
 * the skin on show, and the entry helpers look it up afresh. turn() advances c_ and swaps two
 * mannequins, purchase() marks the entry sold and goes on to dress(), and refresh() brings the
 * buttons and the star counter into line. Animation callbacks and a timer finish these actions,
 * with turning_ and dressing_ keeping turning and dressing apart meanwhile.
 */
#include "menus/shop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/app/screen.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"

namespace zef {

using nlohmann::json;

namespace {

constexpr double kCentreX = engine::Screen::kContentWidth / 2.0;
constexpr double kCentreY = engine::Screen::kContentHeight / 2.0;
// The highest count the star counter displays; the balance itself is not capped.
constexpr int kMostStars = 999;

// The layers the shop builds on; "knopka" is optional (without it there is no lever).
const char* const kLayers[] = {"zef", "maneken", "shesterenki", "shtora", "buy", "star_count", "arc"};

// A reference to the live record, so whatever is written through it is there when GD->save() is
// called.
json& settings() { return gb().GD->settings; }

using engine::number_or;
using engine::text_or_empty;

double total_stars() { return number_or(settings(), "total_stars", 0); }

// The catalogue, used in place; null when the settings have none.
json* catalogue() {
    json* skins = engine::field(settings(), "shop_skins");
    return skins && skins->is_array() ? skins : nullptr;
}

void queue(const char* key) { gb().sfx->newQueue({{key}}); }

}  // namespace

// --- Create --------------------------------------------------------------------------------------

void shop::create(engine::SceneEvent& event) {
    GB& g = gb();
    g.prevscreen = "map";
    g.onKeyBack = nullptr;
    g.analytics.logEvent("shop");
    g.sfx->play(g.sfx->lab1_theme, {1, -1, 0.3f});

    // Layout, lever and interface, bottom to top.
    auto& display = g.runtime->display();
    auto layout_group = display.newGroup(&event.view);
    auto lever_group = display.newGroup(&event.view);
    auto interface_group = display.newGroup(&event.view);
    // Filled before anything is built, because the layout, the buttons and the animations all look
    // up their pictures here.
    sheets_ = g.ih->collectSheets("res.shop", {{.text = "shop_atlas"},
                                               {.atlas = "res.main.plate_atlas"},
                                               {.atlas = "res.common.numbers_atlas"},
                                               {.atlas = "res.common.interface_atlas"},
                                               {.atlas = "res.zef.zef_atlas"}});
    g.sfx->loadSounds({{"wrong", "res/sounds/wrong"},
                       {"buy", "res/sounds/lab_get_star"},
                       {"curtain", "res/sounds/home_curtain"},
                       {"button_green_click", "res/sounds/button_green_click"},
                       {"button_red_click", "res/sounds/button_red_click"},
                       {"zef_congrat", "res/sounds/zef_congrat"}});
    // The skin worn: the last entry of its folder.
    const std::string worn = text_or_empty(settings(), "zef_skin");
    // Stays 1 when no entry has the worn path. The search does not stop at a match, so with
    // matches at indexes 1 and 3 the result is 4.
    c_ = 1;
    if (const json* skins = catalogue()) {
        for (size_t i = 0; i < skins->size(); ++i)
            if (text_or_empty((*skins)[i], "path") == worn) c_ = static_cast<int>(i) + 1;
    }

    // Must come before the start_ methods: they draw into layers through layer(), which throws on
    // a name that build_layout() has not put in the map.
    build_layout(*layout_group);
    start_hero();
    start_price_tag();
    start_mannequins();
    start_gears();
    // Without this layer lever_ stays an empty handle, which play() ignores, so nothing else has
    // to test for the lever.
    if (layout_.layers.count("knopka")) start_lever(*lever_group);
    start_curtain();
    // Needs the buy and dress buttons and the counter's anchor, which build_layout() has made by
    // now.
    refresh();
    add_back_button(*interface_group);
}

void shop::build_layout(engine::Group& layout_group) {
    GB& g = gb();
    const auto data = g.ih->getJsonLevelData("res/shop/gorvel_shop.json");
    const json* layers = data ? engine::field(*data, "gorvel_shop") : nullptr;
    if (!layers) engine::log_line("shop: res/shop/gorvel_shop.json has no layout \"gorvel_shop\"");
    layout_options options;
    options.create_asset = [this](const json& item, engine::Group& layer) { return take_asset(item, layer); };
    options.after_create_asset = [this](const std::shared_ptr<engine::Image>& picture, const json& item,
                                        engine::Group& layer) { after_asset(picture, item, layer); };
    // An absent layout becomes an empty array, so the scene still gets its groups from the loop
    // below, just without layout pictures.
    layout_ = g.ih->createLevel(layout_group, sheets_, layers ? *layers : json::array(), std::move(options));
    for (const char* name : kLayers) {
        if (layout_.layers.count(name)) continue;
        engine::log_line(std::string("shop: the layout has no layer ") + name);
        // An empty group under the expected name keeps layer() from throwing later.
        layout_.layers[name] = g.runtime->display().newGroup(&layout_group);
        layout_.layers[name]->name = name;
    }
    if (!counter_anchor_) engine::log_line("shop: the layout has no price_back_png in the layer arc");
}

// Returning true tells the layout builder that the item is dealt with; false leaves it to place
// the picture itself, after which after_asset() sees it.
bool shop::take_asset(const json& item, engine::Group& layer) {
    // Whatever the layout draws here is left out, since update_star_counter() fills this layer
    // with the real count.
    if (layer.name == "star_count") return true;
    const std::string asset = text_or_empty(item, "asset");
    if (asset == "price_button_png" || asset == "birka2_png") {
        auto image = gb().ih->findInSheets("button_buy", sheets_, 0, 0, &layer);
        if (!image) return true;
        // The button is centred on the item's coordinates, so scaling in fade_control() grows and
        // shrinks it about its middle.
        image->setAnchor(0.5, 0.5);
        image->x = number_or(item, "x", 0);
        image->y = number_or(item, "y", 0);
        buy_image_ = image;
        buy_button_ = gb().ih->newButtonFromElement({.btn = image, .onRelease = [this](const engine::TouchEvent*) {
                                                         purchase();
                                                     }});
        return true;
    }
    return layout_frame_name(asset) == "number_0";
}

void shop::after_asset(const std::shared_ptr<engine::Image>& picture, const json& item, engine::Group& layer) {
    const std::string asset = text_or_empty(item, "asset");
    // The counter is centred on this picture; one of the same name in another layer is not used.
    if (asset == "price_back_png" && layer.name == "arc") counter_anchor_ = picture;
    if (asset != "button_dress_png") return;
    // The layout's own picture gives way to the green button, placed at the same coordinates.
    picture->removeSelf();
    auto image = gb().ih->findInSheets("button_dress_green", sheets_, 0, 0, &layer);
    if (!image) return;
    image->setAnchor(0.5, 0.5);
    image->x = number_or(item, "x", 0);
    image->y = number_or(item, "y", 0);
    dress_image_ = image;
    dress_button_ =
        gb().ih->newButtonFromElement({.btn = image, .onRelease = [this](const engine::TouchEvent*) { dress(); }});
}

void shop::start_hero() {
    engine::Group& zef = layer("zef");
    zef.xScale = 1.33;
    zef.yScale = 1.33;
    const animation_data data = gb().ih->getAnimationData("res/zef/run_zef.json");
    // Blends the end of the cheer into the idle pose over 0.2 seconds; set on the shared state
    // data before the animation starts.
    if (data.state_json) data.state_json->setMix("congrat", "idle_1", 0.2f);
    animation_params p;
    p.group = &zef;
    p.sheet_list = sheets_;
    p.x = 280;
    p.y = 438;
    p.animation = "idle_1";
    p.skin_path = text_or_empty(settings(), "zef_skin");
    // play() does not loop, so this restart is what keeps the hero idling, and it also brings him
    // back to idle after "congrat".
    p.onComplete = [this] { play(hero_, "idle_1"); };
    // The sound is tied to an event inside the animation, so it falls on the right frame however
    // long the blend takes.
    p.onEvent = [](int, const engine::Event& e) {
        if (e.name() == "congrat") queue("zef_congrat");
    };
    hero_ = start(data, std::move(p));
}

void shop::start_price_tag() {
    auto& display = gb().runtime->display();
    price_tag_group_ = display.newGroup(&layer("maneken"));
    price_tag_group_->name = "price_tag";
    // Hidden while the opening "out" animation runs; a mannequin's callback reveals it.
    price_tag_group_->isVisible = false;
    animation_params p;
    p.group = price_tag_group_.get();
    p.sheet_list = sheets_;
    p.x = kCentreX + 200;
    p.y = kCentreY + 50;
    p.animation = "out";
    p.offscreen = true;
    // Runs at the end of "out" as well as "in", so dressing is allowed again once the old tag has
    // left, before the new one has settled.
    p.onComplete = [this] { turning_ = false; };
    // The slot attachment "num" gets the current price drawn as digits; null leaves the other
    // attachments with their own pictures.
    p.create_image_callback = [this](const engine::Attachment& attachment, const engine::Slot&) {
        return attachment.name() == "num" ? price_number() : nullptr;
    };
    price_tag_ = start("res/shop/cennik.json", std::move(p));
}

void shop::start_mannequins() {
    auto& display = gb().runtime->display();
    engine::Group& maneken = layer("maneken");
    const animation_data data = gb().ih->getAnimationData("res/shop/maneken.json");
    const auto params = [&](engine::Group& group, const char* animation, const std::string& skin) {
        animation_params p;
        p.group = &group;
        p.sheet_list = sheets_;
        p.x = kCentreX;
        p.y = kCentreY;
        p.animation = animation;
        p.offscreen = true;
        p.skin_path = skin;
        // turn() passes the same suffix to reskin(), so a mannequin keeps its own set of picture
        // offsets when its skin changes.
        p.skin_offsets_suffix = "_maneken";
        return p;
    };
    // A shows the skin worn, arriving.
    a_.group = display.newGroup(&maneken);
    a_.group->name = "maneken_a";
    animation_params pa = params(*a_.group, "anim_1", entry_path());
    pa.onComplete = [this] { arrival(a_); };
    a_.anim = start(data, std::move(pa));
    // Marks this mannequin as the one arriving; arrival() acts on the mark and then clears it.
    a_.mark = "anim_1";
    // B waits unseen until its first leaving is over.
    b_.group = display.newGroup(&maneken);
    b_.group->name = "maneken_b";
    b_.group->isVisible = false;
    // B opens with the leaving animation so that it ends off stage, ready to be turned in by the
    // first pull of the lever.
    animation_params pb = params(*b_.group, "anim_2", std::string(globdata::default_skin));
    pb.onComplete = [this] {
        // Runs once, at the end of whichever animation B completes first; later completions go
        // straight to arrival().
        if (!b_arrived_once_) {
            b_arrived_once_ = true;
            b_.group->isVisible = true;
            // Whichever mannequin settles last, a sold skin shows no price.
            if (!entry_sold()) price_tag_group_->isVisible = true;
        }
        arrival(b_);
    };
    b_.anim = start(data, std::move(pb));
    // With no mark, the end of B's opening animation does not bring in the price tag; that is left
    // to A.
    b_.mark.clear();
}

void shop::start_gears() {
    animation_params p;
    p.group = &layer("shesterenki");
    p.sheet_list = sheets_;
    p.x = kCentreX;
    p.y = kCentreY;
    p.animation = "idle";
    gears_ = start("res/shop/shesterenki.json", std::move(p));
}

void shop::start_lever(engine::Group& lever_group) {
    animation_params p;
    p.group = &lever_group;
    p.sheet_list = sheets_;
    p.x = kCentreX;
    p.y = kCentreY;
    p.animation = "idle";
    p.create_image_callback = [this](const engine::Attachment& attachment,
                                     const engine::Slot&) -> engine::DisplayObjectPtr {
        // The lever's button is made inside the animation, so it moves with the skeleton. Other
        // attachments keep their own pictures.
        if (attachment.name() != "ellow_button") return nullptr;
        auto image = gb().ih->findInSheets("button_rotate", sheets_);
        if (!image) return nullptr;
        gb().ih->newButtonFromElement({.btn = image,
                                       .onRelease = [this](const engine::TouchEvent*) { turn(); },
                                       .clickScale = 1.0,
                                       .filterMultiClick_timeout = kLeverGuardMs});
        return image;
    };
    lever_ = start("res/shop/knopka.json", std::move(p));
}

void shop::start_curtain() {
    engine::Group& shtora = layer("shtora");
    // The animation already plays once when it is started; hiding the layer keeps that first run
    // out of sight until curtain_ended() or dress() shows it.
    shtora.isVisible = false;
    animation_params p;
    p.group = &shtora;
    p.sheet_list = sheets_;
    p.x = kCentreX;
    p.y = kCentreY;
    p.animation = "anim";
    p.onComplete = [this] { curtain_ended(); };
    curtain_ = start("res/shop/shtora.json", std::move(p));
}

void shop::add_back_button(engine::Group& interface_group) {
    auto image = gb().ih->findInSheets("button_back", sheets_, getXOffset() + 10, getYOffset() + 10, &interface_group);
    if (!image) return;
    image->name = "back_button";
    gb().ih->newButtonFromElement({.btn = image, .onRelease = [](const engine::TouchEvent*) {
                                       queue("button_red_click");
                                       gb().analytics.logEvent("shop_exit");
                                       go_to_scene("map", {{"fromlevel", "shop"}});
                                   }});
}

void shop::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void shop::hide(engine::SceneEvent& event) {
    // Every change was saved when it was made.
    if (event.phase == engine::ScenePhase::Will) clean_scene();
}

// --- What the player does ------------------------------------------------------------------------

void shop::turn() {
    // While the hero is about to change behind the curtain, the skin on show must stay put.
    if (dressing_) return;
    const json* skins = catalogue();
    if (!skins || skins->empty()) return;
    turning_ = true;
    queue("button_green_click");
    // Steps on and wraps round: with three skins the order is 1, 2, 3, 1. A catalogue of one shows
    // the same skin again.
    c_ = c_ >= static_cast<int>(skins->size()) ? 1 : c_ + 1;

    // a_active_ still names the mannequin on show here; the one off stage comes in, and the flag
    // flips only after both references are taken.
    mannequin& incoming = a_active_ ? b_ : a_;
    mannequin& outgoing = a_active_ ? a_ : b_;
    a_active_ = !a_active_;
    incoming.group->isVisible = true;  // also when B is turned in before its first leaving is over
    // Comes after c_ has moved, because entry_path() reads the new entry.
    reskin(incoming.anim, entry_path(), "_maneken");
    play(price_tag_, "out");
    // The marks are set before the animations start, so that the end of "anim_1" brings the price
    // tag in and the end of "anim_2" passes without effect.
    incoming.mark = "anim_1";
    outgoing.mark.clear();
    play(incoming.anim, "anim_1");
    play(outgoing.anim, "anim_2");
    play(lever_, "anim");
    play(gears_, "anim");
    refresh();
}

// Puts the skin on show on the hero. The choice is saved at once and the visible change follows
// behind the curtain, so leaving the scene halfway does not lose it.
void shop::dress() {
    if (turning_ || !entry_sold()) return;
    dressing_ = true;
    const std::string path = entry_path();
    // The path is parked in the hero's parameters, where the timer below picks it up.
    if (hero_.params) hero_.params->skin_path = path;
    settings()["zef_skin"] = path;
    gb().GD->save();

    queue("button_green_click");
    queue("curtain");  // a second queue: both sound at once
    layer("shtora").isVisible = true;
    // Lets curtain_ended() tell this drop from the unseen run at the start of the scene.
    curtain_dropped_ = true;
    play(curtain_, "anim");
    // The hero changes behind the curtain.
    timer_add(kFadeMs, [this] {
        if (hero_.params && hero_.params->skin_path) reskin(hero_, *hero_.params->skin_path, "");
        dressing_ = false;
    });
}

void shop::purchase() {
    json* skin = entry();
    if (!skin || entry_sold()) return;  // a skin is sold once
    const double price = entry_price();
    // The balance has to exceed the price: with 100 stars a skin at 99 is sold and leaves 1, while
    // one at 100 is refused.
    if (!(total_stars() > price)) {
        queue("wrong");
        return;
    }
    queue("buy");
    // Rounded down to a whole number: 120 stars less a price of 45.5 leaves 74.
    settings()["total_stars"] = static_cast<std::int64_t>(std::floor(total_stars() - price));  // a count
    (*skin)["sold"] = true;
    settings()["show_shop_adv"] = false;
    gb().GD->save();
    play(price_tag_, "out");
    // dress() requires the entry to be sold, so this follows the marking. If the mannequins are
    // still turning it returns at once: the purchase stands, and the skin can be put on with the
    // dress button.
    dress();
    // Swaps the buy controls for the dress button and shows the reduced balance.
    refresh();
}

// --- Following the skin shown --------------------------------------------------------------------

void shop::refresh() {
    const bool sold = entry_sold();
    if (dress_image_) fade_control(dress_image_, sold, dress_button_);
    // The buy layer's children come and go together.
    const auto children = layer("buy").children();
    // Only the buy picture has a button to lock and unlock; the other children just fade.
    for (const auto& child : children) fade_control(child, !sold, child == buy_image_ ? buy_button_ : nullptr);
    update_star_counter();
}

void shop::fade_control(const engine::DisplayObjectPtr& object, bool show,
                        const std::shared_ptr<button_element>& button) {
    auto& transitions = gb().runtime->transitions();
    // A quick second turn can reverse a fade under way; the old one is stopped so that two do not
    // pull at the same object.
    transitions.cancel(object.get());
    // Locked for the whole fade. Fading in unlocks it at the end, fading out leaves it locked, so
    // a hidden button takes no clicks.
    if (button) button->disableClick = true;
    engine::TransitionParams p;
    p.time = kFadeMs;
    if (show) {
        p.xScale = p.yScale = p.alpha = 1.0;
        p.transition = engine::easing::outExpo;
        if (button) {
            // Held weakly, so a pending fade does not keep the button alive after the scene has
            // let go of it.
            p.onComplete = [weak = std::weak_ptr<button_element>(button)] {
                if (auto b = weak.lock()) b->disableClick = false;
            };
        }
    } else {
        p.xScale = p.yScale = 0.1;
        p.alpha = 0.0;
        p.transition = engine::easing::inExpo;
    }
    transitions.to(object, std::move(p));
}

void shop::update_star_counter() {
    GB& g = gb();
    // The counter is rebuilt on every call, so the previous one has to leave the layer first.
    if (star_counter_) star_counter_->removeSelf();
    star_counter_ = std::make_shared<engine::Group>();
    star_counter_->name = "star_counter";
    // A balance of 1500 is drawn as 999.
    const double stars = std::min(total_stars(), static_cast<double>(kMostStars));
    auto digits = g.ih->getNumber(stars, sheets_, 0.45);
    star_counter_->insert(digits);
    if (auto star = g.ih->findInSheets("plate_star", sheets_, 0, 0, star_counter_.get())) {
        star->xScale = star->yScale = 0.9;
        g.ih->moveToCenter(*star, digits.get());
        g.ih->moveFromLeft(*star, -star->width(), digits.get());
    }
    layer("star_count").insert(star_counter_);
    // Centred after the digits and the star are both in, so the pair is centred as a whole.
    // Without an anchor it stays at the layer's origin.
    if (counter_anchor_) g.ih->moveToCenter(*star_counter_, counter_anchor_.get());
}

// Called at the end of every mannequin animation, but acts just for the one marked as arriving.
void shop::arrival(mannequin& m) {
    if (m.mark != "anim_1") return;
    m.mark.clear();
    // The digits on the tag belong to the previous skin; resetting its images has price_number()
    // draw them for the current entry.
    if (price_tag_.skeleton) gb().ih->resetAnimationImages(price_tag_);
    price_tag_group_->isVisible = !entry_sold();
    play(price_tag_, "in");
}

void shop::curtain_ended() {
    layer("shtora").isVisible = true;
    // The opening run ends here without a cheer, since the hero has not changed.
    if (!curtain_dropped_) return;
    curtain_dropped_ = false;
    play(hero_, "congrat");
}

// --- Helpers -------------------------------------------------------------------------------------

json* shop::entry() {
    json* skins = catalogue();
    if (!skins || c_ < 1 || c_ > static_cast<int>(skins->size())) return nullptr;
    // Points into the live catalogue, so writes reach the settings; do not hold it across a change
    // to the array's size.
    json& e = (*skins)[static_cast<size_t>(c_ - 1)];
    return e.is_object() ? &e : nullptr;
}

// A missing entry, a missing mark or one that is not a boolean all count as not sold.
bool shop::entry_sold() {
    const json* e = entry();
    const json* sold = e ? engine::field(*e, "sold") : nullptr;
    return sold && sold->is_boolean() && sold->get<bool>();
}

double shop::entry_price() {
    const json* e = entry();
    return e ? number_or(*e, "price", 0) : 0.0;
}

std::string shop::entry_path() {
    const json* e = entry();
    return e ? text_or_empty(*e, "path") : std::string();
}

engine::Group& shop::layer(const std::string& name) { return *layout_.layers.at(name); }

// With no price above 0 it still returns a group, an empty one, because null would mean "use the
// attachment's own picture".
engine::DisplayObjectPtr shop::price_number() {
    auto group = std::make_shared<engine::Group>();
    group->name = "price_number";
    const double price = entry_price();
    if (price > 0) {
        auto digits = gb().ih->getNumber(price, sheets_, 0.35);
        const engine::Bounds b = digits->localBounds();
        // Shifts the digits so that their middle is on the group's origin: bounds from 0 to 60
        // give x = -30.
        digits->x = -(b.xMin + b.xMax) / 2;
        digits->y = -(b.yMin + b.yMax) / 2;
        group->insert(digits);
    }
    return group;
}

animation_handle shop::start(const animation_data& data, animation_params params) {
    if (!data.skeleton_json || !data.state_json) {
        engine::log_line("shop: an animation is left out, its export could not be read");
        // An empty handle is a valid result: play() and reskin() check for it, so the scene runs
        // on without that animation.
        return {};
    }
    return gb().ih->setAnimationFromData(data, std::make_shared<animation_params>(std::move(params)));
}

animation_handle shop::start(const std::string& path, animation_params params) {
    return start(gb().ih->getAnimationData(path), std::move(params));
}

void shop::play(const animation_handle& handle, const char* animation) {
    // Track 0, not looped: a new animation replaces the one playing, and repeats come from the
    // onComplete callbacks.
    if (handle.state) handle.state->setAnimation(0, animation, false);
}

void shop::reskin(const animation_handle& handle, const std::string& path, const std::string& suffix) {
    if (!handle.params || !handle.skeleton) return;
    animation_params& p = *handle.params;
    p.skin_path = path;
    offsets_skin skin = gb().ih->animationLoadOffsetsSkin(path, p.sheet_list, suffix);
    // The new offsets and sheets must be in the parameters before the images are reset, or the
    // pictures would be rebuilt for the old skin.
    p.skin_offsets = std::move(skin.skin_offsets);
    p.skin_sheets = std::move(skin.skin_sheets);
    gb().ih->resetAnimationImages(handle);
}

}  // namespace zef
