// Pouring: the watering can and the teapot pour drops while held in a window beside the aquarium
// or the flower pot; kill fields in the targets catch the drops, and each caught drop fills a little.
#include <algorithm>

#include "engine/core/log.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "levels/home/home_item.h"

namespace zef::home {

namespace {

constexpr double kDropsPerSecond = 18;
constexpr double kEmitMs = 99999;
constexpr char kFishExport[] = "res/home/fish.json";

// The type starts each drop almost transparent and very small, then fades and grows it in. The
// anchor sits three quarters down the tall picture, and the drop is turned along its motion.
engine::ParticleType drop_settings() {
    engine::ParticleType t;
    t.imagePath = (gb().ih->baseDir / "res/home/drop.png").string();
    t.imageWidth = 64;
    t.imageHeight = 196;
    t.anchorX = 0.5;
    t.anchorY = 0.75;
    t.startSpeed = 50;
    t.startSpeedVariation = 5;
    t.weight = 0.3;
    t.startAlpha = 0;
    t.startAlphaVariation = 0.25;
    t.fadeInSpeed = 3.5;
    t.fadeOutSpeed = -1;
    t.fadeOutDelay = 1000;
    t.startScale = 0.05;
    t.startScaleVariation = 0.05;
    t.scaleInSpeed = 0.01;
    t.lifeTime = 750;
    t.alignToMotion = true;
    t.blendMode = engine::BlendMode::Screen;
    t.startColor = {0.78f, 0.78f, 1.0f, 1.0f};
    t.killOutsideScreen = true;
    return t;
}

// Finds one frame in the item's sheets and adds it to the group, centred and named after the
// frame. The result is null when the frame is not found, so callers test each picture before they
// touch it.
std::shared_ptr<engine::Image> draw(const item_params& p, engine::Group& group, const std::string& frame, double x,
                                    double y) {
    auto picture = gb().ih->findInSheets(frame, *p.sheets, x, y, &group);
    if (picture) {
        picture->setAnchor(0.5, 0.5);
        picture->name = frame;
    }
    return picture;
}

// A hidden kill field in the layout group whose reports go to `listener`.
engine::GroupPtr make_field(const item_params& p, const std::string& name, double radius,
                            std::function<void(const std::string&)> listener) {
    auto& particles = *gb().particles;
    // The position 300, 300 is a placeholder; the owner's draw_event moves the field to its
    // target.
    auto field = particles.createKillField(name, 300, 300, radius);
    if (!field) return nullptr;
    field->isVisible = false;
    // The field goes beside the item's own group, not into it, because draw_event places it in the
    // parent's coordinates.
    if (p.group && p.group->parent()) p.group->parent()->insert(field);
    particles.addKillFieldListener(name, [listener](const engine::KillFieldEvent& e) { listener(std::string(e.phase)); });
    return field;
}

// Both edges count as inside, and a range whose lower end exceeds its upper end holds nothing.
bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

// --- The watering can and the teapot -------------------------------------------------------------

const item_pouring::kind item_pouring::leika = {"leika", "leika_water", "leika_water_drop", 80, 20, 64, -18, true};
const item_pouring::kind item_pouring::teapot = {"teapot", "teapot_water", "teapot_water_drop", -80, -20, -60, 6,
                                                 false};

home_ref item_pouring::init_leika(const item_params& params) { return init(leika, params); }
home_ref item_pouring::init_teapot(const item_params& params) { return init(teapot, params); }

// Builds the carried picture first and gives up with null before any particle object exists. The
// emitter, its drop type and the later start and stop calls are tied together by the names in the
// kind, so these must match. Without an emitter the item is still returned, but draw_event leaves
// at once and it does not pour.
home_ref item_pouring::init(const kind& k, const item_params& params) {
    auto instance = std::make_shared<item_pouring>(k);
    auto object = build_picture_item(instance, params, k.frame, {"group", "sheets", "asset", "layer_name"});
    if (!object) return nullptr;
    auto& particles = *gb().particles;
    instance->emitter = particles.createEmitter(k.emitter, 100, 100, 0, true);
    if (instance->emitter) {
        instance->emitter->isVisible = false;
        if (params.group->parent()) params.group->parent()->insert(instance->emitter);
        instance->emitter->rotation = k.direction;
    }
    particles.createParticleType(k.drop_type, drop_settings());
    particles.attachParticleType(k.emitter, k.drop_type, kDropsPerSecond, kEmitMs, 0);
    return object;
}

// The links are locked at each use, so a target that is absent or gone simply has no window.
void item_pouring::after_init(const specials_map& specials, const room_params& room) {
    vp = room.vp;
    aqua = linked_special(specials, "item_m_aqua");
    gorshok = linked_special(specials, "item_s_gorshok");
}

// Tells which target a held item at this point would pour into. The can is held to the left of a
// target and the teapot to the right. For an aquarium at x 500 and 200 wide, the can's window runs
// from 300 to 450 and the teapot's from 550 to 700; both reach from the aquarium's y to one full
// height above it.
item_pouring::target item_pouring::window_at(double x, double y) const {
    if (auto a = aqua.lock()) {
        const double Ax = a->view->x, Ay = a->view->y, Aw = a->view->width(), Ah = a->view->height();
        const bool in_x = kind_.from_left ? inside(x, Ax - Aw, Ax - 50) : inside(x, Ax + 50, Ax + Aw);
        if (in_x && inside(y, Ay - Ah, Ay)) return target::aqua;
    }
    if (auto p = gorshok.lock()) {
        // The height comes from the pot's front picture, since the whole view also contains the
        // growing flower. The view's height serves when that picture is not there.
        const auto* pot = dynamic_cast<item_s_gorshok*>(p->spec_item.get());
        const double Px = p->view->x, Py = p->view->y;
        const double Ph = pot && pot->gorshok ? pot->gorshok->height() : p->view->height();
        // This is the width of the item being held, not of the pot. With a width of 200 and the
        // pot at x 500, the can's window is 330 to 430 and the teapot's 560 to 670. A can narrower
        // than 100 or a teapot narrower than 90 would have no window at all.
        const double W = img->width();
        const bool in_x = kind_.from_left ? inside(x, Px - W + 30, Px - 70) : inside(x, Px + 60, Px + W - 30);
        const bool in_y = inside(y, Py - Ph - (kind_.from_left ? 0 : 20), Py);
        if (in_x && in_y) return target::pot;
    }
    return target::none;
}

// One pouring state: the target whose window holds the held item, the aquarium first. A change of
// target stops the drops and straightens the item; a new target starts them, tilts it and splashes.
void item_pouring::draw_event() {
    auto me = self.lock();
    if (!me || !emitter) return;
    // The view offset brings the held picture into the coordinates used for the targets and the
    // emitter.
    const double x = img->x + (vp ? vp->offset_x : 0), y = img->y + (vp ? vp->offset_y : 0);
    // An item that is not held has no target, so letting go ends the pouring on the next call.
    const target now = me->isFocus ? window_at(x, y) : target::none;
    auto& particles = *gb().particles;
    // Starting, stopping, tilting and the sound happen on a change only; otherwise every call
    // would restart the drops and queue the splash again. Moving straight from one target to the
    // other passes through both the stop and the start.
    if (now != pouring_) {
        if (pouring_ != target::none) {
            particles.stopEmitter(kind_.emitter);
            img->rotation = 0;
        }
        pouring_ = now;
        if (now != target::none) {
            particles.startEmitter(kind_.emitter);
            img->rotation = kind_.tilt;
            gb().sfx->newQueue({queue_item("water")});
        }
    }
    if (pouring_ == target::none) return;
    if (pouring_ == target::aqua) {
        // The emitter joins the aquarium's parent first and the aquarium is raised afterwards, so
        // the drops fall behind it. The reverse order could leave them in front.
        if (auto a = aqua.lock(); a && a->view->parent()) {
            a->view->parent()->insert(emitter);
            a->view->toFront();
        }
    }
    // The drops follow the spout on every call while pouring, not just at the start.
    emitter->x = x + kind_.emit_dx;
    emitter->y = y + kind_.emit_dy;
}

// It comes to rest upright.
home_ref item_pouring::drop(const landing& where, const home_ref& released) {
    auto me = self.lock();
    if (!me) return released;
    // Straightened before the height is read, so the fall is measured for the upright picture.
    // With the line at 700, a height of 100 and a fall from 400, the distance is 700 - 50 - 400 =
    // 250.
    img->rotation = 0;
    me->drop_total = where.y - img->contentHeight() / 2 - me->drop_from;
    return me;
}

// --- The aquarium --------------------------------------------------------------------------------

home_ref item_m_aqua::init(const item_params& params) {
    auto instance = std::make_shared<item_m_aqua>();
    auto object = build_group_item(instance, params);
    auto& group = group_of(object);
    instance->aqua_group = std::static_pointer_cast<engine::Group>(object->view);
    // The drawing order matters: the water lies behind the aquarium's picture.
    instance->aqua_water = draw(params, group, "aqua_water", 0, 0);
    instance->aqua = draw(params, group, "aqua", 0, 0);
    instance->aqua_full = draw(params, group, "aqua_full", 0, 0);
    // Anchored at its bottom edge, the water grows upwards when scaled. The starting scales are
    // those the listener's formulas give for zero drops, and it stays transparent until the first
    // one.
    if (auto& water = instance->aqua_water) {
        water->setAnchor(0.5, 1);
        water->y = water->height() / 2 + 10;
        water->setAlpha(0);
        water->xScale = 0.5;
        water->yScale = 0.01;
    }
    if (instance->aqua_full) instance->aqua_full->isVisible = false;
    // The listener holds the aquarium weakly, so it does not keep it alive and does nothing once
    // it is gone. Both fields share it and add to one count.
    std::weak_ptr<item_m_aqua> weak = instance;
    const auto listener = [weak](const std::string& phase) {
        if (auto a = weak.lock()) a->water_particle_listener(phase);
    };
    instance->killer1 = make_field(params, "teapot_water_killer1", 40, listener);
    instance->killer2 = make_field(params, "teapot_water_killer2", 40, listener);
    instance->fish_anim_data = gb().ih->getAnimationData(kFishExport);
    if (!instance->fish_anim_data.skeleton_json)
        engine::log_line(std::string("home: the fish ") + kFishExport + " cannot be read; the aquarium fills without it");
    object->box = gb().ih->fill_min_max(*object->view);
    instance->draw_event();
    return object;
}

// Keeps the two catch fields under the aquarium as it moves or changes parent. At x 500 they stand
// at 540 and 460; with a radius of 40 they meet in the middle and span 420 to 580.
void item_m_aqua::draw_event() {
    auto* parent = aqua_group->parent();
    for (auto [field, dx] : {std::pair{killer1, 40.0}, std::pair{killer2, -40.0}}) {
        if (!field) continue;
        field->x = aqua_group->x + dx;
        field->y = aqua_group->y + 40;
        if (parent) parent->insert(field);
    }
}

// Other phases are ignored, as is any drop after the fish has started. After 50 drops the water is
// at 0.51 of its height and 0.75 of its width; the height is full at 99 drops and the width at
// 100, where the caps hold them.
void item_m_aqua::water_particle_listener(const std::string& phase) {
    if (phase != "enter" || fish_anim_started) return;
    ++caught;
    if (aqua_water) {
        aqua_water->setAlpha(1);
        aqua_water->yScale = std::min(1.0, 0.01 + 0.01 * caught);
        aqua_water->xScale = std::min(1.0, 0.5 + 0.005 * caught);
    }
    if (caught >= kFull) start_fish();
}

// The flag is set first, which stops further counting and keeps this from running twice. A missing
// sheet or skeleton skips just the fish; the full picture and the star still follow.
void item_m_aqua::start_fish() {
    fish_anim_started = true;
    const sheet_entry* entry = gb().ih->findEntryInSheets("plav", *params.sheets);
    if (entry && fish_anim_data.skeleton_json) {
        auto p = std::make_shared<animation_params>();
        p->sheet = entry->sheet;
        p->sheet_info = entry->sheet_info;
        p->group = aqua_group.get();
        p->x = 0;
        p->y = 50;
        p->animation = "idle";
        p->loop = true;
        p->onEvent = [this](int, const engine::Event& event) {
            if (event.name() != "end") return;
            // After a new idle is chosen, the next "end" merely clears the mark, so the choice
            // lasts for two ends. The draw is even and may pick the same idle again.
            if (fish_toggle_) {
                fish_toggle_ = false;
                return;
            }
            const bool four = gb().system->random().integer(1, 2) == 2;
            if (fish.state) fish.state->setAnimation(0, four ? "idle4" : "idle", true);
            fish_toggle_ = true;
        };
        fish = gb().ih->setAnimationFromData(fish_anim_data, p);
    }
    // The full picture takes over the position of the empty one and is raised above the fish added
    // just before.
    if (aqua_full) {
        if (aqua) {
            aqua_full->x = aqua->x;
            aqua_full->y = aqua->y;
        }
        aqua_full->isVisible = true;
        aqua_full->toFront();
    }
    if (aqua) aqua->isVisible = false;
    if (aqua_water) aqua_water->isVisible = false;
    if (collect_star) collect_star();
}

// --- The flower pot ------------------------------------------------------------------------------

home_ref item_s_gorshok::init(const item_params& params) {
    auto instance = std::make_shared<item_s_gorshok>();
    auto object = build_group_item(instance, params);
    auto& group = group_of(object);
    instance->gorshok_group = std::static_pointer_cast<engine::Group>(object->view);
    // Back, flower, front: drawn in this order, the flower stands inside the pot.
    instance->gorshok_back = draw(params, group, "gorshok_back", 0, -20);
    instance->flower = draw(params, group, "flower_on", 0, 20);
    instance->gorshok = draw(params, group, "gorshok", 0, 0);
    // The flower's foot is its anchor, so it grows upwards out of the pot from almost nothing.
    if (auto& f = instance->flower) {
        f->setAnchor(0.5, 1);
        f->setAlpha(0);
        f->xScale = 0.5;
        f->yScale = 0.01;
    }
    std::weak_ptr<item_s_gorshok> weak = instance;
    instance->killer1 = make_field(params, "gorshok_water_killer1", 50, [weak](const std::string& phase) {
        if (auto p = weak.lock()) p->water_particle_listener(phase);
    });
    object->box = gb().ih->fill_min_max(*object->view);
    instance->draw_event();
    return object;
}

void item_s_gorshok::draw_event() {
    if (!killer1) return;
    killer1->x = gorshok_group->x;
    killer1->y = gorshok_group->y + 15;
    if (auto* parent = gorshok_group->parent()) parent->insert(killer1);
}

// Unlike the aquarium, the pot goes on counting when full; the caps hold the flower's size and
// star_collected lets the star be given once.
void item_s_gorshok::water_particle_listener(const std::string& phase) {
    if (phase != "enter") return;
    ++caught;
    if (flower) {
        flower->setAlpha(1);
        flower->yScale = std::min(1.0, 0.01 + 0.01 * caught);
        flower->xScale = std::min(1.0, 0.5 + 0.005 * caught);
        // The foot rises as the flower grows: y is 20 at first, 0 after 50 drops and -20 from 100
        // drops on.
        flower->y = 20 - 0.4 * std::min(caught, 100);
    }
    if (caught >= kFull && !star_collected) {
        star_collected = true;
        if (collect_star) collect_star();
    }
}

// The bottom of the pot's front rests on the line, however tall the flower.
home_ref item_s_gorshok::drop(const landing& where, const home_ref& released) {
    auto me = self.lock();
    if (!me) return released;
    // The front is centred on the group's origin, so half its height reaches from there to the
    // pot's bottom.
    const double front = gorshok ? gorshok->contentHeight() : me->view->contentHeight();
    me->drop_total = where.y - front / 2 - me->drop_from;
    return me;
}

}  // namespace zef::home
