#pragma once
// A child who wins the home room by touches alone: what to pack is read from the silhouettes on the
// backpack, where things are and where they belong from what the screen shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "levels/home/home_fixture.h"

namespace zef::testing {

class HomePlayer : public HomeTest {
protected:
    static constexpr double kW = engine::Screen::kContentWidth;

    // How far the room is scrolled, read from where the room stands.
    double offset() const { return -any_named("room")->x; }
    double screen_offset() const { return (2158.0 - kW) / 1.0; }

    // The screen whose view holds the room x well inside it: 0 or 1 with two screens.
    double offset_for(double room_x) const { return room_x - offset() < kW - 150 && room_x >= 150 ? 0.0 : 1022.0; }

    void scroll_to(double wanted) {
        while (offset() < wanted - 1 && shown_named("arrow_right")) {
            tap("arrow_right");
            rest(1100);
        }
        while (offset() > wanted + 1 && shown_named("arrow_left")) {
            tap("arrow_left");
            rest(1100);
        }
    }

    double room_x_of(const engine::DisplayObject& o) const { return centre(o).x + offset(); }

    // Shows the screen that holds the object, then gives its centre on the screen.
    engine::Point bring_into_view(const std::string& name) {
        const auto* o = any_named(name);
        EXPECT_NE(o, nullptr) << name;
        const double x = room_x_of(*o);
        scroll_to(x < 1000 ? 0.0 : x > 1150 ? 1022.0 : offset());
        return centre(*any_named(name));
    }

    // Carries the item to a point of the room, holding it over an arrow when that lies on the
    // other screen.
    void carry_to_room_point(const std::string& name, double room_x, double room_y, double hold_ms = 0) {
        const engine::Point from = bring_into_view(name);
        press(from.x, from.y);
        const double target_offset = room_x < 1000 ? 0.0 : 1022.0;
        if (target_offset != offset()) {
            const char* arrow = target_offset > offset() ? "arrow_right" : "arrow_left";
            const engine::Point a = centre(*shown_named(arrow));
            move(a.x, a.y);
            rest(2200);
        }
        move(room_x - offset(), room_y);
        rest(hold_ms);
        lift();
        rest(800);
    }

    void fix(const std::string& item, const std::string& place) {
        const auto* p = any_named(place);
        ASSERT_NE(p, nullptr) << place;
        const engine::Point c = centre(*p);
        carry_to_room_point(item, c.x + offset(), c.y);
        EXPECT_FALSE(any_named(item)->isVisible) << item << " is on " << place;
    }

    void pack(const std::string& item) {
        const engine::Point from = bring_into_view(item);
        drag_to(from, closed_zone(), 500);
        rest(1000);
        EXPECT_FALSE(any_named(item)->isVisible) << item << " is packed";
    }

    // Plays the room from its first frame to the level-complete panel. `checkpoint` is called with
    // "hidden_places" once the four hidden things are in place and "watered" once the can has done
    // its work, for a test that looks at the room between.
    void win_home(const std::function<void(const std::string&)>& checkpoint = {}) {
        rest(9000);  // the first hint shows how the backpack opens
        const std::vector<std::string> list = packing_list();
        ASSERT_EQ(list.size(), 6u);

        // The four hidden places: the handle, the weight and the two pictures.
        fix("item_s_ruchka", "static_item_s_cabinet_ruchka_on");
        fix("item_s_clock_shishka", "static_item_s_clock_shishka");
        fix("item_m_picture1", "static_item_m_picture1");
        fix("item_s_picture2", "static_item_s_picture2");
        if (checkpoint) checkpoint("hidden_places");

        // The watering can held still beside the aquarium, low in its window, then beside the pot.
        const auto* tank = any_named("item_m_aqua");
        const auto* pot = any_named("item_s_gorshok");
        const double tank_x = tank->x, tank_y = tank->y, pot_x = pot->x, pot_y = pot->y;  // in the room
        carry_to_room_point("item_b_leika", tank_x - 110, tank_y - 10, 7000);
        EXPECT_TRUE(is_shown("aqua_full")) << "the fish swims";
        carry_to_room_point("item_b_leika", pot_x - 85, pot_y - 10, 7000);
        if (checkpoint) checkpoint("watered");

        // The handle opens the cabinet to a swipe.
        const engine::Point cabinet = bring_into_view("cabinet");
        drag_to(cabinet, {cabinet.x + 200, cabinet.y}, 300);
        rest(300);

        for (const auto& item : list) pack(item);
        rest(4000);
    }
};

}  // namespace zef::testing
