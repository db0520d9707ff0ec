#pragma once
// The skin shop: the hero's costumes for the stars the player has won. A turning display of two
// mannequins shows one skin of the catalogue (`shop_skins` of the settings) at a time; the lever
// turns to the next; a price tag shows what an unsold skin costs; the buy button sells it, the dress
// button puts a sold skin on the hero behind a falling curtain, and he cheers.
//
// Every change is saved when it is made: `zef_skin` on dressing, `total_stars`, the entry's `sold`
// and `show_shop_adv` on a purchase. A sold skin is never charged again, and only a sold skin can be
// worn. The buy and dress controls take no touches while they are hidden or fading.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/scene/scene.h"
#include "frame/imghelper.h"

namespace zef {

class shop : public engine::Scene {
public:
    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // The length of the controls' fades and the hero's wait behind the curtain, ms.
    static constexpr double kFadeMs = 500.0;
    // How long the lever ignores touches after each turn, ms.
    static constexpr double kLeverGuardMs = 2000.0;

private:
    // One mannequin of the turning display; mark is "anim_1" while it is arriving.
    struct mannequin {
        engine::GroupPtr group;
        animation_handle anim;
        std::string mark;
    };

    // Create, step by step.
    void build_layout(engine::Group& layout_group);
    bool take_asset(const nlohmann::json& item, engine::Group& layer);
    void after_asset(const std::shared_ptr<engine::Image>& picture, const nlohmann::json& item, engine::Group& layer);
    void start_hero();
    void start_price_tag();
    void start_mannequins();
    void start_gears();
    void start_lever(engine::Group& lever_group);
    void start_curtain();
    void add_back_button(engine::Group& interface_group);

    // What the player does.
    void turn();
    void dress();
    void purchase();

    // The buttons and the star counter follow the skin shown.
    void refresh();
    void fade_control(const engine::DisplayObjectPtr& object, bool show, const std::shared_ptr<button_element>& button);
    void update_star_counter();
    // A mannequin's animation ended.
    void arrival(mannequin& m);
    void curtain_ended();

    // The catalogue entry shown (position c_), or null when the catalogue has none.
    nlohmann::json* entry();
    bool entry_sold();
    double entry_price();
    std::string entry_path();
    // The layer of the layout; an empty one, with a log line, when the layout lacks it.
    engine::Group& layer(const std::string& name);
    // The price of the skin shown in digits, centred on the group's origin; empty for a price of 0.
    engine::DisplayObjectPtr price_number();
    // Starts an animation of the scene from an export; an empty handle (logged) when it is missing.
    animation_handle start(const animation_data& data, animation_params params);
    animation_handle start(const std::string& path, animation_params params);
    static void play(const animation_handle& handle, const char* animation);
    void reskin(const animation_handle& handle, const std::string& path, const std::string& suffix);

    sheet_list sheets_;
    layout_result layout_;
    int c_ = 1;  // the catalogue position shown, from 1
    mannequin a_, b_;
    bool a_active_ = true;
    bool b_arrived_once_ = false;
    bool turning_ = false;
    bool dressing_ = false;
    bool curtain_dropped_ = false;  // the curtain falls for a change of costume
    animation_handle hero_, price_tag_, gears_, lever_, curtain_;
    engine::GroupPtr price_tag_group_;
    std::shared_ptr<engine::Image> buy_image_, dress_image_;
    std::shared_ptr<button_element> buy_button_, dress_button_;
    engine::DisplayObjectPtr counter_anchor_;
    engine::GroupPtr star_counter_;
};

}  // namespace zef
