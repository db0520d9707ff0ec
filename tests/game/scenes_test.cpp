// The scene table: every level of the settings has a scene of its own under its id.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "engine/display/image.h"
#include "engine/render/renderer.h"
#include "frame/game_fixture.h"
#include "frame/globdata.h"
#include "game/scenes.h"
#include "menus/map_fixture.h"

namespace zef {
namespace {

TEST(SceneTable, TheLevelIdsAreTheSettingsLevelsInTheirOrder) {
    const nlohmann::json defaults = default_settings("en");
    ASSERT_EQ(level_ids().size(), defaults["levels"].size());
    for (size_t i = 0; i < level_ids().size(); ++i) EXPECT_EQ(level_ids()[i], defaults["levels"][i]["name"]);
}

using SceneTableGame = testing::GameTest;

TEST_F(SceneTableGame, EveryLevelIdHasASceneOfItsOwn) {
    boot();
    for (const auto& id : level_ids()) EXPECT_TRUE(runtime->scenes().hasScene(id)) << id;
}

// The sheet pictures of every visible picture cut from a packed sheet that lies on the screen.
std::set<std::string> sheets_on_screen(const engine::DisplayObject& o) {
    std::set<std::string> out;
    std::function<void(const engine::DisplayObject&)> walk = [&](const engine::DisplayObject& d) {
        if (!d.isVisible || d.alpha() <= 0.0) return;
        if (d.isGroup()) {
            for (const auto& c : static_cast<const engine::Group&>(d).children()) walk(*c);
            return;
        }
        if (d.kind() != engine::DisplayObject::Kind::Image || !static_cast<const engine::Image&>(d).sheet()) return;
        const engine::Bounds b = d.contentBounds();
        const auto& path = static_cast<const engine::Image&>(d).texturePath();
        if (!path.empty() && b.xMax > 0 && b.yMax > 0 && b.xMin < 1136 && b.yMin < 768) out.insert(path);
    };
    walk(o);
    return out;
}

using LevelSheetsAhead = testing::MapTest;

// A child taps play on the cut-scene of a level never played before. The level's sheets start to
// decode while the screen fades to black, so its first frame waits for none of them.
TEST_F(LevelSheetsAhead, ALevelNeverShownHasItsSheetsDecodingBeforeItsFirstFrame) {
    for (const char* id : {"home01", "ants01", "ants02", "lab01", "lab04", "run01", "run02", "birds01", "music01", "kran01"}) {
        SCOPED_TRACE(id);
        boot_map();
        runtime->scenes().gotoScene("kadr", {{"level", id}});
        runtime->wait(kFade + 100);
        const std::string shot = (docs.path() / "shot.png").string();
        ASSERT_TRUE(runtime->screenshot(shot));  // the cut-scene as it shows
        tap("kadr_play");
        for (int i = 0; i < 100 && scene() != id; ++i) runtime->step();
        ASSERT_EQ(scene(), id);
        const auto& cache = runtime->renderer().textures();
        const auto sheets = sheets_on_screen(runtime->stage());
        EXPECT_FALSE(sheets.empty());
        for (const auto& path : sheets) EXPECT_TRUE(cache.holds(path)) << path;
        ASSERT_TRUE(runtime->screenshot(shot));
        shutdown();
    }
}

}  // namespace
}  // namespace zef
