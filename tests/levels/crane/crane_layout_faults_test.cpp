// Layouts beyond what the harbour supports: logged when built, and the level goes on.
#include "levels/crane/crane_fixture.h"

namespace zef::testing {
namespace {

using nlohmann::json;

// Builds one layout asset entry in the shape createLevel reads. Only the name, x and userprops
// vary; y and the size are fixed, so slots on different floors share a height here and are told
// apart by "floor" alone.
json marker(const std::string& name, double x, json up) {
    return {{"asset", name + "_png"}, {"name", name}, {"x", x}, {"y", 500}, {"width", 80}, {"height", 80},
            {"userprops", up}};
}

class CraneLayoutFaults : public CraneTest {};

TEST_F(CraneLayoutFaults, QuestsAfterTheTenthOnlyHoldBoxesAndNeededCountsStayAtMostNine) {
    enter_level();
    LogLines log;
    json assets = json::array();
    for (int p = 1; p <= 11; ++p) {
        assets.push_back(marker("deck_type_" + std::to_string(p), 100.0 * p, {{"platform", p}}));
        assets.push_back(marker("deck_quest_" + std::to_string(p), 100.0 * p, {{"platform", p}}));
        assets.push_back(marker("boxrect_" + std::to_string(p), 100.0 * p, {{"platform", p}, {"place", 1}, {"floor", 1}}));
    }
    // Ten more slots for platform 1: k % 5 picks places 2 to 6 and k / 5 picks floor 1 or 2, so k
    // = 7 gives place 4, floor 2 at x 1380. With the slot at place 1 the platform has 11, more
    // than one digit can show.
    for (int k = 0; k < 10; ++k)
        assets.push_back(marker("boxrect_big_" + std::to_string(k), 1200.0 + 90 * (k % 5),
                                {{"platform", 1}, {"place", 2 + k % 5}, {"floor", 1 + k / 5}}));
    const json layers = {{{"name", "decks"}, {"userprops", json::object()}, {"assets", assets}},
                         {{"name", "d_elements"}, {"userprops", json::object()}, {"assets", json::array()}}};
    auto group = runtime->display().newGroup(&runtime->stage());
    const sheet_list sheets = record().ih->collectSheets("res.kran", {{.text = "kran_atlas"}});
    const crane_table t = level()->createLevel(*group, sheets, layers);
    EXPECT_TRUE(log.contains("beyond the tenth"));
    EXPECT_TRUE(log.contains("has 11 slots"));
    int quests = 0;
    for (const auto& [n, p] : t.platforms) quests += p.is_quest();
    EXPECT_EQ(quests, 10);
    // at() throws on a missing key, so platform 11 must still be in the table, just without a
    // quest.
    EXPECT_FALSE(t.platforms.at(11).is_quest());
    // The draw of ten distinct types ends, and no needed count exceeds 9.
    for (int round = 0; round < 20; ++round) {
        // Each round rebuilds the platforms before drawing again, because a single draw could stay
        // within 9 by chance.
        level()->createLevel(*group, sheets, layers);
        level()->setup_quests(json::array());
        EXPECT_LE(level()->table().platforms.at(1).quest->needed_boxes, 9);
    }
}

TEST_F(CraneLayoutFaults, WithoutKranAndQuestLayersTheCraneAndPicturesFindAPlace) {
    // Listens before the level is entered, since the messages come while the scene is built.
    LogLines log;
    enter_level_with([](json& layers) {
        // Runs from the back because erase shifts the later layers down; the test before the
        // decrement ends the loop at index 0 without wrapping the unsigned i.
        for (size_t i = layers.size(); i-- > 0;)
            if (layers[i]["name"] == "kran" || layers[i]["name"] == "d_elements") layers.erase(i);
    });
    EXPECT_TRUE(log.contains("no layer kran"));
    EXPECT_TRUE(log.contains("no layer d_elements"));
    const auto* crane = level()->crane().group.get();
    ASSERT_NE(crane, nullptr);
    EXPECT_EQ(crane->parent()->name, "level_group");
    // The quest pictures stay visible above the crane.
    const auto& children = crane->parent()->children();
    EXPECT_EQ(children.back()->name, "d_elements");
    EXPECT_EQ(quests_shown().size(), 3u);
    // And the level is still played: a box taken and put.
    const auto cols = layout_columns();
    auto s = seen(cols);
    for (size_t i = 0; i < cols.size(); ++i)
        if (!s[i].stack.empty()) {
            // One trip down is enough: the claw comes back up holding the box, which the last
            // check reads.
            slide_to(cols[i].x);
            down_and_up();
            break;
        }
    EXPECT_NE(level()->crane().box, nullptr);
}

}  // namespace
}  // namespace zef::testing
