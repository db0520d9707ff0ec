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

// The special that `specials` holds under `name` when it carries an item instance.
home_ref linked_special(const specials_map& specials, const std::string& name);

}  // namespace zef::home
