/*
 * Runs the crane scene: create builds the level, the crane, the buttons and the listeners, and
 * from then on touches set flags that update_crane turns into movement once per frame. crane_
 * holds the shared state: a press on the down button picks a slot in press_down, the descent ends
 * in arrive_at_box or put_box, and check_quests recounts after a box is taken or put down. A
 * pick-up is finished only when both the arrival and the animation's grab event have come. When
 * all quests are met at once, start_end waits and then hands over to the congratulation.
 */
#include "levels/crane/crane_level.h"

#include <cmath>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/star_in_bag_helper.h"

namespace zef {

using nlohmann::json;

namespace {

// The result refers into the module, so the module must be held while it is used. In create the
// temporary from atlas_add lives until setup_quests returns.
const json& array_at(const std::shared_ptr<json>& module, const char* key) {
    static const json empty = json::array();
    if (!module) return empty;
    const json* v = engine::field(*module, key);
    return v && v->is_array() ? *v : empty;
}

// make_crane sets a blend of 0.4 between each two different names here, 12 ordered pairs for 4
// animations.
const char* const kAnimations[4] = {"idle_1", "idle_2", "grab", "idle_box"};

constexpr const char* kSkyFile = "res/kran/sky.png";

// The crane's and the harbour's sheets (under res.kran), then the interface's.
std::vector<sheet_request> sheet_requests() {
    return {{.text = "kran_atlas"}, {.text = "kran01_atlas1"}, {.atlas = "res.common.interface_atlas"}};
}

}  // namespace

std::vector<std::string> crane_level::pictures() {
    return gb().ih->sheetPictures("res.kran", sheet_requests(), {kSkyFile});
}

// The order matters: createLevel needs screen_width_ for the copies, setup_quests needs the table,
// and make_crane looks up the kran layer and uses sheets_.
void crane_level::create(engine::SceneEvent& event) {
    GB& g = gb();
    auto& display = g.runtime->display();
    auto& screen = g.runtime->screen();
    end_started_ = false;
    grab_pending_ = false;
    crane_ = {};
    offset_x_ = 0;
    // 1. Back to the map, the usage event and the music.
    g.prevscreen = "map";
    g.onKeyBack = nullptr;
    g.analytics.logEvent(kId);
    g.sfx->play(g.sfx->ants_theme, {1, -1});
    // 2. The sounds.
    sound_paths sounds;
    for (const char* key : {"kran_buttons", "kran_drop_item", "kran_grab_item", "kran_engine", "kran_show_flag",
                            "button_green_click", "button_red_click"})
        sounds[key] = std::string("res/sounds/") + key;
    g.sfx->loadSounds(sounds);
    // 3. The groups and the geometry.
    world_ = display.newGroup(&event.view);
    // Only world_ scrolls with the crane; the buttons and the counter sit in sibling groups and
    // stay put on the screen.
    world_->name = "world";
    level_group_ = display.newGroup(world_.get());
    level_group_->name = "level_group";
    button_group_ = display.newGroup(&event.view);
    button_group_->name = "button_group";
    hud_ = display.newGroup(&event.view);
    hud_->name = "hud";
    top_ = display.newGroup(&event.view);
    screen_center_x_ = engine::Screen::kContentWidth / 2;
    screen_width_ = screen.actualContentWidth();
    offset_y_ = getYOffset();
    world_->y = -offset_y_;
    // 4. The star counter.
    stars_ = g.star_in_bag_helper->init(hud_);
    // 5. The layout and the sheets.
    json layers = json::array();
    if (auto layout = atlas_add("res.kran.kran01_leveldata")) {
        if (const json* key = engine::field(*layout, "kran_01b"); key && key->is_array()) layers = *key;
    }
    if (layers.empty()) engine::log_line("kran01: the layout res.kran.kran01_leveldata has no kran_01b");
    sheet_list sheets = g.ih->collectSheets("res.kran", sheet_requests());
    sheets.push_back(sheet_entry::from_images({{"images", {{"sky", {kSkyFile, 12, 449}}}}}));
    createLevel(*level_group_, sheets, layers);
    // 6. The quests and the first boxes.
    setup_quests(array_at(atlas_add("res.kran.boxes_data"), "yashikis"));
    // 7. The first check: a platform that starts full pays now.
    check_quests();
    // 8. - 11. The crane, the buttons, the engine sound, the touches, the tick, the back button.
    make_crane();
    make_buttons();
    // The engine's hum loops: at its end the queue steps back, so it moves on to the same item.
    engine_queue_ = g.sfx->newQueue({queue_item("kran_engine")}, true);
    // A weak pointer, because the queue holds this callback through its sounds; a shared one would
    // make the queue keep itself alive.
    engine_queue_->sounds[0].onComplete = [weak = std::weak_ptr<sound_queue>(engine_queue_)](const engine::AudioNotice&) {
        if (auto queue = weak.lock()) queue->position = 0;
    };
    world_->addTouchListener([this](engine::TouchEvent& e) { return on_crane_touch(e); });
    update_id_ = enterframe_add([this](const engine::FrameEvent&) { update_crane(); });
    make_back_button();
}

void crane_level::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void crane_level::hide(engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::Will) return;
    engine_queue_.reset();
    clean_scene();
}

// --- The crane -----------------------------------------------------------------------------------

void crane_level::make_crane() {
    GB& g = gb();
    crane_.group = g.runtime->display().newGroup(level_group_.get());
    crane_.group->name = "crane";
    crane_.start_y = 200 + 2 * getYOffset();
    crane_.group->x = screen_center_x_;
    crane_.group->y = crane_.start_y;
    crane_.group->xScale = crane_.group->yScale = 0.8;
    auto params = std::make_shared<animation_params>();
    params->path = "res/kran/kran.json";
    params->sheet_list = sheets_;
    params->group = crane_.group.get();
    params->animation = "idle_1";
    params->loop = false;
    params->offscreen = true;
    params->create_image_callback = [this](const engine::Attachment& a,
                                           const engine::Slot&) -> engine::DisplayObjectPtr {
        // The box slot gets a new holder at each call, so a newly held box appears only when this
        // image is made again, which on_grab_event brings about.
        if (a.name() == "box") {
            auto holder = std::make_shared<engine::Group>();
            holder->name = "crane_box";
            if (crane_.box) {
                holder->insert(crane_.box);
                // The crane group is scaled by 0.8, and 0.8 times 1.25 is 1, so the held box keeps
                // its size on screen.
                crane_.box->xScale = crane_.box->yScale = 1.25;
                crane_.box->x = 0;
                crane_.box->y = crane_.box->height() * 1.25 / 2 + 10;
            }
            return holder;
        }
        auto picture = gb().ih->findInSheets(a.name(), sheets_);
        if (picture && a.name() == "kran_bodey") crane_.body = picture;
        return picture;
    };
    params->onComplete = [this] { on_anim_complete(); };
    params->onEvent = [this](int, const engine::Event& e) {
        if (e.name() == "grab") on_grab_event();
    };
    const animation_data data = g.ih->getAnimationData(params->path);
    if (!data.skeleton_json) {
        engine::log_line("kran01: the crane's export cannot be read; the crane is not drawn");
    } else {
        for (const char* from : kAnimations)
            for (const char* to : kAnimations)
                if (std::string(from) != to) data.state_json->setMix(from, to, 0.4f);
        crane_.anim = g.ih->setAnimationFromData(data, params);
    }
    const auto kran = table_.layers.find("kran");
    if (kran != table_.layers.end()) {
        // The animated crane takes over from the drawn kran layer: it joins the same parent, and
        // the layer's own picture is hidden.
        if (auto* parent = kran->second.group->parent()) parent->insert(crane_.group);
        kran->second.group->isVisible = false;
    } else {
        engine::log_line("kran01: the layout has no layer kran; the crane goes into the level group");
    }
    // The quest pictures stay over the crane only when they had no layer of their own.
    if (quest_fallback_) quest_fallback_->toFront();
}

void crane_level::play(const std::string& animation) {
    if (crane_.anim.state) crane_.anim.state->setAnimation(0, animation, false);
}

// The animations do not loop, so each end starts the next idle, chosen by whether a box hangs on
// the crane.
void crane_level::on_anim_complete() { play(crane_.box ? "idle_box" : "idle_1"); }

// --- The buttons ---------------------------------------------------------------------------------

void crane_level::make_buttons() {
    GB& g = gb();
    auto& display = g.runtime->display();
    auto btns = display.newGroup(button_group_.get());
    btns->name = "btns";
    btns->x = screen_center_x_;
    g.ih->moveFromBottom(*btns, 80);
    btns->x = screen_center_x_;
    struct look { button* b; const char* name; const char* on; const char* off; double x, y; };
    const look looks[3] = {{&btn_down_, "btn_down", "button_red", "button_red_off", 0, 0},
                           {&btn_left_, "btn_left", "button_left", "button_left_off", -114, 15},
                           {&btn_right_, "btn_right", "button_right", "button_right_off", 114, 15}};
    for (const look& l : looks) {
        l.b->group = display.newGroup(btns.get());
        l.b->group->name = l.name;
        l.b->group->x = l.x;
        l.b->group->y = l.y;
        // Both pictures lie on the same spot with off above on; hiding off shows the pressed look.
        l.b->on = draw_centred(l.on, 0, 0, *l.b->group);
        l.b->off = draw_centred(l.off, 0, 0, *l.b->group);
    }
}

void crane_level::make_back_button() {
    auto back = gb().ih->findInSheets("button_back", sheets_, getXOffset() + 10, getYOffset() + 10, hud_.get());
    if (!back) return;
    back->name = "button_back";
    gb().ih->newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) { on_back(); }});
}

void crane_level::on_back() {
    // Once the end has begun, its timer leaves the scene, and a second way out would cross it.
    if (end_started_) return;
    gb().sfx->newQueue({queue_item("button_red_click")});
    gb().analytics.logEvent(std::string(kId) + "_exit");
    screenFadeIn([] { gb().scene_manager->gotoScene("map", {{"fromlevel", kId}}); });
}

namespace {

bool inside(const engine::DisplayObjectPtr& o, double x, double y) {
    if (!o) return false;
    const engine::Bounds b = o->contentBounds();
    return x >= b.xMin && x <= b.xMax && y >= b.yMin && y <= b.yMax;
}

}  // namespace

// Only the start of a touch steers or lowers; moving a finger onto a button does nothing. A
// release ends the steering, wherever the finger is by then.
bool crane_level::on_crane_touch(engine::TouchEvent& e) {
    const bool began = e.phase == engine::TouchPhase::Began;
    if (e.phase == engine::TouchPhase::Ended || e.phase == engine::TouchPhase::Cancelled) {
        crane_.x_started = false;
        // Not a stop yet: update_crane lets the crane run out until cf is 0 and then clears this.
        crane_.x_ended = true;
        for (button* b : {&btn_down_, &btn_left_, &btn_right_})
            if (b->off) b->off->isVisible = true;
        crane_.block_down = false;
        // During a descent the engine keeps running; update_crane stops it when the crane is back
        // at the top.
        if (engine_queue_ && engine_queue_->play && !crane_.down) engine_queue_->stopQueue();
    }
    const engine::DisplayObjectPtr left = btn_left_.group, right = btn_right_.group, down = btn_down_.group;
    if (!crane_.down && inside(left, e.x, e.y)) {
        if (began) {
            crane_.x_started = true;
            crane_.x_ended = false;
            crane_.x_coef = -1;
            if (btn_left_.off) btn_left_.off->isVisible = false;
            gb().sfx->newQueue({queue_item("kran_buttons")});
            restart_engine();
        }
    } else if (!crane_.down && inside(right, e.x, e.y)) {
        if (began) {
            crane_.x_started = true;
            crane_.x_ended = false;
            crane_.x_coef = 1;
            if (btn_right_.off) btn_right_.off->isVisible = false;
            gb().sfx->newQueue({queue_item("kran_buttons")});
            restart_engine();
        }
    } else if (began && inside(down, e.x, e.y) && !crane_.x_started && !crane_.x_ended && !crane_.up &&
               !crane_.down && !crane_.got_box) {
        gb().sfx->newQueue({queue_item("kran_buttons")});
        restart_engine();
        if (btn_down_.off) btn_down_.off->isVisible = false;
        crane_.down = true;
        press_down();
    }
    return true;
}

void crane_level::restart_engine() {
    if (!engine_queue_) return;
    engine_queue_->stopQueue();
    engine_queue_->position = 1;
    engine_queue_->playQueue();
}

void crane_level::stop_engine() {
    if (engine_queue_ && engine_queue_->play) engine_queue_->stopQueue();
}

void crane_level::press_down() {
    // Chooses the slot and depth for the whole descent at the moment of the press. A crane with a
    // box looks for an empty slot, one without looks for a box.
    auto& c = crane_;
    marker_ptr target;
    if (c.box) {
        const engine::Bounds held = c.box->contentBounds();
        target = slot_under(c.group->x + held.width() / 2, table_.boxrects, true);
        if (target) c.max_y = target->y - held.height() + 30;
    } else {
        const double probe = c.body ? c.group->x + c.body->x + c.body->contentWidth() / 2 : c.group->x;
        target = slot_under(probe, table_.boxrects);
        if (target) {
            c.max_y = target->box->y - target->box->contentHeight() + 30;
            // The animation starts with the descent, so its grab event may come before or after
            // the arrival; grab_pending_ handles both.
            play("grab");
        }
    }
    if (!target) c.max_y = kNoSlotDepth;
    c.rect_box = target;
    // The way down takes about 43 ticks whatever the depth: from 200 to 630 the step is 10. The
    // same step is used for the way up.
    c.y_max_speed = (c.max_y - c.group->y) / 43;
}

// Returns the top box of a stack, or with want_empty the lowest empty slot: with boxes on floors 1
// and 2 of 3, a grab gets floor 2 and a drop floor 3. Null means nothing fits.
marker_ptr crane_level::slot_under(double x, const std::vector<marker_ptr>& slots, bool want_empty) {
    marker_ptr kept;
    for (const auto& slot : slots) {
        // The slot's x is its centre, yet the range runs from x to x + w, because press_down adds
        // half a width to the crane's x. With slot x 500, w 100 and a held box 100 wide, crane
        // positions 450 to 550 hit.
        if (x < slot->x || x > slot->x + slot->w) continue;
        if (want_empty) {
            if (!slot->box && (!kept || slot->floor < kept->floor)) kept = slot;
        } else if (slot->box && (!kept || slot->floor > kept->floor)) {
            kept = slot;
        }
    }
    return kept;
}

void crane_level::update_crane() {
    auto& c = crane_;
    if (!c.group) return;
    // Speed and the sideways step.
    if (c.x_started && std::abs(c.cf) < c.anim_frames) c.cf += c.x_coef;
    else if (c.x_started && c.cf * c.x_coef < 0) c.cf += c.x_coef;  // steered back from the bound
    else if (!c.x_started && c.cf != 0) c.cf += c.cf > 0 ? -1 : 1;
    // cf is the signed run-up, kept within plus or minus anim_frames: -6 of 30 gives 0.2, and dx
    // gets its sign back afterwards.
    const double t = std::abs(c.cf) / static_cast<double>(c.anim_frames);
    double dx = gb().eh.inQuad(t, 1, 29, 1) / (c.anim_frames / c.x_max_speed);
    if (c.cf < 0) dx = -dx;
    double x = c.group->x, offset = offset_x_;
    if (c.x_started || c.x_ended) {
        x += dx;
        offset += dx;
    }
    // Centring over the target.
    if (c.rect_box && c.down && c.cf == 0 && c.group->x != c.rect_box->x) {
        // Rounding lets the crane settle: towards 500 it goes from 502.4 over 501.4 to 500.4,
        // which rounds to 500 and stays.
        const double rounded = std::round(c.group->x);
        if (rounded > c.rect_box->x) x -= 1;
        else if (rounded < c.rect_box->x) x += 1;
    }
    // Down and up.
    if (c.down && !c.block_down) {
        pr("move down!");
        // Steps down only while the next step stays above max_y. At the bottom the crane takes a
        // box, puts one down, or turns back when there is no target; block_down holds it there
        // during a grab.
        if (c.group->y + c.y_max_speed < c.max_y && !c.got_box) c.group->y += c.y_max_speed;
        else if (!c.box && c.rect_box && c.rect_box->box) arrive_at_box();
        else if (c.box && !c.got_box && c.rect_box) put_box();
        else {
            c.down = false;
            c.up = true;
        }
    } else if (!c.down) {
        if (c.group->y > c.start_y) {
            c.up = true;
            c.group->y -= c.y_max_speed;
            // Together with up, this keeps the down button shut until the crane is back at its
            // start height.
            if (c.group->y <= c.start_y) c.got_box = false;
        } else {
            c.got_box = false;
            c.up = false;
            if (!c.x_started && !c.x_ended) stop_engine();
        }
    }
    if (c.cf == 0 && c.x_ended) c.x_ended = false;
    // Position and camera.
    if (x > 100 && x < kLevelWidth) {
        c.group->x = x;
        if ((c.group->x > screen_center_x_ + offset_x_ && offset_x_ + screen_width_ < kLevelWidth) ||
            (c.group->x < screen_center_x_ + offset_x_ && offset_x_ > 0)) {
            // The camera follows only when the crane has passed the middle of the view and there
            // is level left on that side.
            offset_x_ = offset;
            world_->x = -offset_x_;
        }
    }
    // With a level of 2000 and a screen of 960, x stays between -1040 and 0. clamp needs the level
    // to be at least as wide as the screen.
    world_->x = std::clamp(world_->x, -(kLevelWidth - screen_width_), 0.0);
    move_scenery();
}

void crane_level::arrive_at_box() {
    auto& c = crane_;
    pr("Got it!");
    c.block_down = true;
    c.got_box = true;
    c.box = c.rect_box->box;
    c.rect_box->box.reset();
    // A set flag means the grab event came first, with no box yet, so the animation runs again for
    // a new event. Otherwise the flag makes the coming event finish the grab.
    if (grab_pending_) {
        play("grab");
    } else {
        grab_pending_ = true;
    }
}

void crane_level::on_grab_event() {
    auto& c = crane_;
    if (c.box && grab_pending_) {
        // The box's slot is made again through the image hook, now holding the box.
        if (c.anim.skeleton)
            if (auto holder = c.anim.skeleton->image("box")) holder->props()["attachment"] = "zzz_reset";
        c.block_down = false;
        c.down = false;
        check_quests();
        gb().sfx->newQueue({queue_item("kran_grab_item")});
        grab_pending_ = false;
    } else {
        grab_pending_ = true;
    }
}

void crane_level::put_box() {
    auto& c = crane_;
    pr("Put it!");
    gb().sfx->newQueue({queue_item("kran_drop_item")});
    c.got_box = true;
    c.rect_box->box = c.box;
    c.box.reset();
    auto box = c.rect_box->box;
    // Leaving the crane's scaled group, the box goes back to scale 1 and to its slot's layer and
    // place.
    c.rect_box->group->insert(box);
    box->xScale = box->yScale = 1;
    box->x = c.rect_box->x;
    box->y = c.rect_box->y;
    play("idle_1");
    c.block_down = false;
    c.down = false;
    c.rect_box.reset();
    check_quests();
}

void crane_level::move_scenery() {
    for (auto& [name, layer] : table_.layers) {
        if (layer.ltype != "move" || layer.lspeed == 0) continue;
        // s is how far the layer has moved left. With max_x 400, x at -399.5 and speed 3 it
        // reaches 401 and wraps to 1, where the copies look the same.
        double s = -layer.group->x + layer.lspeed * 0.5;
        if (s > layer.max_x) s -= layer.max_x;
        layer.group->x = -s;
    }
    gb().ih->simpleMovement(table_.sm);
}

// --- The quests ----------------------------------------------------------------------------------

void crane_level::check_quests() {
    auto& transitions = gb().runtime->transitions();
    for (auto& [number, platform] : table_.platforms) {
        if (!platform.is_quest()) continue;
        // Counts start from zero at each check, so nothing has to be kept in step when a box
        // moves.
        platform.right = 0;
        if (platform.right_img) platform.right_img->removeSelf();
        platform.right_img.reset();
    }
    for (const auto& slot : table_.boxrects) {
        if (!slot->box) continue;
        auto& platform = table_.platforms[slot->platform];
        // Only boxes of the platform's own type count; others on it are ignored. A box hanging on
        // the crane is in no slot and is not counted.
        if (platform.type && slot->box->props().value("o_type", std::string()) == platform.type->o_type)
            ++platform.right;
    }
    int quests = 0, done = 0;
    for (auto& [number, platform] : table_.platforms) {
        if (!platform.is_quest()) continue;
        ++quests;
        if (platform.current)
            platform.right_img = draw_centred("d" + std::to_string(platform.right), platform.current->x,
                                              platform.current->y, quest_layer());
        pr("check", number, platform.right, platform.quest->needed_boxes);
        const engine::DisplayObjectPtr flag = platform.flag ? platform.flag->img : nullptr;
        // The count must match exactly: 4 right boxes for a need of 3 leave the quest open.
        if (platform.right == platform.quest->needed_boxes) {
            ++done;
            if (flag && flag->rotation != 0) {
                gb().sfx->newQueue({queue_item("kran_show_flag")});
                engine::TransitionParams raise;
                raise.time = 1000;
                raise.transition = gb().eh.outBounce;
                raise.rotation = 0.0;
                transitions.to(flag, raise);
            }
            // Paid once per platform, even if a box is taken away and put back.
            if (!platform.rewarded) {
                if (stars_) stars_->collectStar(platform.quest->needed_boxes);
                platform.rewarded = true;
            }
        } else if (flag && flag->rotation != kFlagDown) {
            engine::TransitionParams lower;
            lower.time = 500;
            lower.transition = gb().eh.inOutQuad;
            lower.rotation = kFlagDown;
            transitions.to(flag, lower);
        }
    }
    // All quests must be met in the same check, and a layout without quests does not end.
    if (quests > 0 && done == quests) start_end();
}

// The end starts once, whatever later checks find.
void crane_level::start_end() {
    if (end_started_) return;
    end_started_ = true;
    pr("CONGRAT!!");
    gb().onKeyBack = [] {};
    timer_add(kEndMs, [this] {
        // Both numbers are copied before clean_scene, so the result does not depend on what it
        // resets.
        const int collected = stars_ ? stars_->stars_collected : 0;
        const int total = total_;
        clean_scene();
        gb().congrathelper->init({.next = "map", .current = kId, .collected = collected, .total = total});
    });
}

}  // namespace zef
