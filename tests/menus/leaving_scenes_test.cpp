// Leaving scenes at awkward moments: straight from any view of the map into a level, a change to the
// scene already shown, and settings that a scene reads deep inside.
#include <gtest/gtest.h>

#include <string>

#include "frame/congrathelper.h"
#include "menus/map_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::MapTest;

using LeavingScenes = MapTest;

// The map's views set back-key handlers of their own; none of them may outlive the map.
TEST_F(LeavingScenes, TheBackKeyInALevelEnteredStraightFromAnyMapViewLeadsToTheMap) {
    struct Case {
        const char* view;
        const char* button;  // tapped on the title, or none
    };
    for (const Case c : {Case{"title", nullptr}, Case{"settings panel", "main_sett"}, Case{"world view", "main_play"}}) {
        shutdown();
        boot_map(testing::settings_with_completed({"home01"}));
        if (c.button) {
            tap(c.button);
            runtime->wait(2500);
        }
        runtime->scenes().gotoScene("ants01");
        runtime->wait(kFade + 100);
        ASSERT_EQ(scene(), "ants01") << c.view;
        runtime->key("back");
        runtime->wait(kFade + 100);
        EXPECT_EQ(scene(), "map") << c.view;
        runtime->wait(kFade + 100);
        EXPECT_EQ(fade_alpha(), 0.0) << c.view;
    }
}

TEST_F(LeavingScenes, AChangeThatIsRefusedFadesBackIn) {
    struct Case {
        const char* id;
        json params;
        const char* shown_after;
    };
    const Case cases[] = {
        {"map", json::object(), "map"},
        {"nowhere", json::object(), "map"},
        {"transitionscreen", {{"goto", "transitionscreen"}}, "map"},
        {"transitionscreen", {{"goto", "nowhere"}}, "map"},
        {"transitionscreen", {{"goto", 5}}, "map"},
    };
    boot_map();
    for (const Case& c : cases) {
        go_to_scene(c.id, c.params);
        runtime->wait(4 * kFade + 200);
        EXPECT_EQ(scene(), c.shown_after) << c.id << " " << c.params.dump();
        EXPECT_EQ(fade_alpha(), 0.0) << c.id << " " << c.params.dump();
    }
}

TEST_F(LeavingScenes, TheMapStartsFromSettingsWhoseNestedFieldsHaveTheWrongKind) {
    const json broken[] = {
        {{"zef_map_coords", {{"x", 436}, {"y", 1156}, {"xScale", nullptr}}}},
        {{"zef_map_coords", {{"x", "436"}, {"y", true}, {"xScale", {1}}}}},
        {{"zef_map_coords", {{"x", -1e300}, {"y", 1e300}}}},
        {{"shop_skins", json::array({{{"path", 3}}})}, {"zef_skin", 4}},
        {{"levels", json::array({nullptr, 1, {{"name", {}}, {"completed", "yes"}}})}},
    };
    for (const json& settings : broken) {
        shutdown();
        testing::LogLines log;
        boot_map(settings);
        tap("main_play");
        runtime->wait(2500);
        EXPECT_EQ(scene(), "map") << settings.dump();
        EXPECT_TRUE(is_shown("zef")) << settings.dump();
        EXPECT_FALSE(log.contains("type_error")) << settings.dump();
        EXPECT_TRUE(settings_on_disk().is_object()) << settings.dump();
    }
}

}  // namespace
}  // namespace zef
