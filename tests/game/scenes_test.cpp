// The scene table: every level of the settings has a scene of its own under its id.
#include <gtest/gtest.h>

#include "frame/game_fixture.h"
#include "frame/globdata.h"
#include "game/scenes.h"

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

}  // namespace
}  // namespace zef
