#pragma once
// home_item: the interface of the room's objects with behaviour of their own, and the registry
// from a layout asset's name to its item class. Every visit builds fresh instances; the classes
// keep no state outside them.
//
// `init` checks its params (stopping with ParamsError "No param <name>!"), draws the class's own
// frame at the asset's place and returns the room object, whose `spec_item` is the instance. The
// scene then stores `collect_star` into the instance and calls `after_init` once the whole room is
// built; `draw_event` comes first in every frame; `drop` after a release has set up the fall;
// `fixed_listener` right after the item snapped onto its fixed place.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "levels/home/home_types.h"

namespace zef::home {

struct item_params {
    engine::Group* group = nullptr;      // the layer's group, which receives the display object
    const sheet_list* sheets = nullptr;  // the scene's sheets
    nlohmann::json asset;                // the layout asset
    std::string layer_name;
    std::optional<int> question;  // the variant
};

class home_item {
public:
    virtual ~home_item() = default;

    item_params params;
    engine::DisplayObjectPtr img;     // the display object, for the items drawn as one picture
    std::weak_ptr<home_object> self;  // the room object this instance drives
    std::function<void()> collect_star;

    virtual void after_init(const specials_map& specials, const room_params& room) {}
    virtual bool has_draw_event() const { return false; }
    virtual void draw_event() {}
    // The object the variant rule looks at after the fall was set up on `released`.
    virtual bool has_drop() const { return false; }
    virtual home_ref drop(const landing& where, const home_ref& released) { return released; }
    // The object that stands for the item for the rest of its release.
    virtual bool has_fixed_listener() const { return false; }
    virtual home_ref fixed_listener() { return self.lock(); }
};

// An item class: its `init`.
using item_init = std::function<home_ref(const item_params&)>;

class item_registry {
public:
    // The classes of the room, by asset name.
    static item_registry room_classes();

    void add(const std::string& asset_name, item_init init) { classes_[asset_name] = std::move(init); }
    const item_init* find(const std::string& asset_name) const;
    const std::map<std::string, item_init>& classes() const { return classes_; }

private:
    std::map<std::string, item_init> classes_;
};

// The picture items' common build: checks `required`, draws `frame` at the asset's x, y into the
// group, scales, turns and names it after the asset, and returns its room object. The instance
// is made by the caller and handed in.
home_ref build_picture_item(std::shared_ptr<home_item> instance, const item_params& params, const std::string& frame,
                            const std::vector<std::string>& required);

// The group items' common build: checks the four common fields, makes an empty group at the
// asset's place in the layer's group, scaled, turned and named after it, and returns its room
// object. The caller draws the group's pictures and then sets the object's box.
home_ref build_group_item(std::shared_ptr<home_item> instance, const item_params& params);
engine::Group& group_of(const home_ref& object);

// The simple items.
class item_b_ballon : public home_item {
public:
    static home_ref init(const item_params& params);
    bool has_drop() const override { return true; }
    home_ref drop(const landing& where, const home_ref& released) override;
};

// The hat and the magnet: pictures with no hook, which picture 1 releases.
class item_plain : public home_item {
public:
    static home_ref init_hat(const item_params& params);
    static home_ref init_magnit(const item_params& params);
};

class item_m_picture1 : public home_item {
public:
    static home_ref init(const item_params& params);
    void after_init(const specials_map& specials, const room_params& room) override;
    bool has_fixed_listener() const override { return true; }
    home_ref fixed_listener() override;

    std::weak_ptr<home_object> hat, magnit;
};

class item_s_picture2 : public home_item {
public:
    static home_ref init(const item_params& params);
    void after_init(const specials_map& specials, const room_params& room) override;
    bool has_fixed_listener() const override { return true; }
    home_ref fixed_listener() override;

    std::weak_ptr<home_object> shishka;
};

// --- Pouring: the watering can and the teapot, the aquarium and the flower pot. -----------------

// The watering can (pours from the left of its target) and its mirror twin, the teapot.
class item_pouring : public home_item {
public:
    enum class target { none, aqua, pot };
    struct kind {
        const char* frame;
        const char* emitter;
        const char* drop_type;
        double direction;  // degrees clockwise from straight up
        double tilt;
        double emit_dx, emit_dy;
        bool from_left;
    };
    static const kind leika, teapot;

    explicit item_pouring(const kind& k) : kind_(k) {}
    static home_ref init_leika(const item_params& params);
    static home_ref init_teapot(const item_params& params);
    void after_init(const specials_map& specials, const room_params& room) override;
    bool has_draw_event() const override { return true; }
    void draw_event() override;
    bool has_drop() const override { return true; }
    home_ref drop(const landing& where, const home_ref& released) override;

    // The target whose window holds the room point.
    target window_at(double x, double y) const;
    target pouring() const { return pouring_; }
    const kind& config() const { return kind_; }

    engine::GroupPtr emitter;
    const viewport* vp = nullptr;
    std::weak_ptr<home_object> aqua, gorshok;

private:
    static home_ref init(const kind& k, const item_params& params);
    kind kind_;
    target pouring_ = target::none;
};

// Filled by caught drops: from the first the water shows, at the 101st the fish swims and it pays.
class item_m_aqua : public home_item {
public:
    static constexpr int kFull = 101;
    static home_ref init(const item_params& params);
    bool has_draw_event() const override { return true; }
    void draw_event() override;
    void water_particle_listener(const std::string& phase);

    int caught = 0;
    bool fish_anim_started = false;
    engine::GroupPtr aqua_group, killer1, killer2;
    std::shared_ptr<engine::Image> aqua_water, aqua, aqua_full;
    animation_data fish_anim_data;
    animation_handle fish;

private:
    void start_fish();
    bool fish_toggle_ = true;
};

// Its flower grows with every caught drop; the 101st pays.
class item_s_gorshok : public home_item {
public:
    static constexpr int kFull = 101;
    static home_ref init(const item_params& params);
    bool has_draw_event() const override { return true; }
    void draw_event() override;
    bool has_drop() const override { return true; }
    home_ref drop(const landing& where, const home_ref& released) override;
    void water_particle_listener(const std::string& phase);

    int caught = 0;
    bool star_collected = false;
    engine::GroupPtr gorshok_group, killer1;
    std::shared_ptr<engine::Image> gorshok_back, flower, gorshok;
};

// --- The cuckoo clock and its weight. ------------------------------------------------------------

class clock_all : public home_item {
public:
    static home_ref init(const item_params& params);
    // Starts the clock the first time; later calls do nothing.
    void start_anim();

    engine::GroupPtr clock_group;
    std::shared_ptr<engine::Image> still;
    bool clock_body_anim_started = false;
    bool cuckoo = false;
    animation_data clock_body_anim_data, clock_arrows_anim_data;
    animation_handle body, arrows;

private:
    void on_body_event(const std::string& name);
};

class item_s_clock_shishka : public home_item {
public:
    static home_ref init(const item_params& params);
    void after_init(const specials_map& specials, const room_params& room) override;
    bool has_fixed_listener() const override { return true; }
    home_ref fixed_listener() override;

    std::weak_ptr<home_object> clock;
};

// The special that `specials` holds under `name` when it carries an item instance.
home_ref linked_special(const specials_map& specials, const std::string& name);

}  // namespace zef::home
