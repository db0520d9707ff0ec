// The hero on the map's world view: the walking rule over walk areas (the goal area, the single-axis
// steps, the strict bounds, the facing), and on the real map the walking under a held finger, the
// depth order, the layers that fade while he stands in their areas, the open markers, and his place
// kept over a visit to the help pages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/scenes.h"
#include "menus/map_hero_fixture.h"

namespace zef {
namespace {

using nlohmann::json;

walk_rect area(const char* name, double min_x, double min_y, double max_x, double max_y) {
    walk_rect a;
    a.name = name;
    a.min_x = min_x;
    a.min_y = min_y;
    a.max_x = max_x;
    a.max_y = max_y;
    a.xcenter = (min_x + max_x) / 2;
    a.ycenter = (min_y + max_y) / 2;
    return a;
}

// Two overlapping areas in the shape of an L: A lies across, B stands up from A's right end.
// A: (200, 400)-(600, 500), centre (400, 450); B: (550, 200)-(650, 450), centre (600, 325). The
// notch right of A and below B, around (620, 480), lies in neither.
const std::vector<walk_rect> kL = {area("A", 200, 400, 600, 500), area("B", 550, 200, 650, 450)};

bool in_some(const std::vector<walk_rect>& areas, map_point p) {
    for (const auto& a : areas)
        if (area_holds(a, p)) return true;
    return false;
}

// The path of the hero under a finger held at `target`, frame by frame, as the map walks him.
std::vector<map_point> walk(const std::vector<walk_rect>& areas, map_point start, map_point target, int frames) {
    std::vector<map_point> path{start};
    double facing = 1;
    level_geometry geometry;
    for (int i = 0; i < frames; ++i) {
        const auto found = find_walk_target(areas, target, path.back());
        if (!found) break;
        const walk_step step =
            next_walk_step(path.back(), facing, {found->goal->xcenter, found->goal->ycenter}, found->neighbours, geometry);
        facing = step.facing;
        path.push_back(step.at);
    }
    return path;
}

// --- The walking rule ----------------------------------------------------------------------------

struct WalkCase {
    const char* name;
    map_point start, target, end;
    // While the hero's x is below `blocked_below_x` his y stays at or above `min_y` (he slides
    // along the edge of the area he cannot leave); 0: no such check.
    double blocked_below_x = 0, min_y = 0;
    // While his y is below `x_held_below_y` his x stays at or above `min_x`.
    double x_held_below_y = 0, min_x = 0;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

const WalkCase kWalks[] = {
    // B's centre is nearer the finger: along A's top edge until B is above him, then up into B;
    // 600 is reached exactly, 331 lies 6 short of 325.
    {"along_a_up_into_b", {250, 450}, {600, 250}, {600, 331}, 551, 401},
    // A finger in the notch that no area reaches: B's centre is the nearest, and he stands 4 and 6
    // short of it.
    {"into_the_notch", {400, 450}, {700, 480}, {596, 331}, 554, 401},
    // From B down into A: along B's left edge until A is beside him.
    {"from_b_down_into_a", {600, 250}, {250, 450}, {404, 446}, 0, 0, 400, 551},
    // No centre is nearer the finger than his own area's: he walks to it and stands.
    {"nowhere_nearer", {380, 460}, {150, 470}, {394, 453}},
};

class WalkRule : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkRule, PathsStayInTheAreasAndEndShortOfTheGoal) {
    const WalkCase& c = GetParam();
    const auto path = walk(kL, c.start, c.target, 120);
    for (const auto& p : path) {
        ASSERT_TRUE(in_some(kL, p)) << "(" << p.x << ", " << p.y << ") lies in no area";
        if (c.blocked_below_x > 0 && p.x < c.blocked_below_x) {
            EXPECT_GE(p.y, c.min_y) << p.x;
        }
        if (c.x_held_below_y > 0 && p.y < c.x_held_below_y) {
            EXPECT_GE(p.x, c.min_x) << p.y;
        }
    }
    EXPECT_DOUBLE_EQ(path.back().x, c.end.x);
    EXPECT_DOUBLE_EQ(path.back().y, c.end.y);
    // Each step is 7 on each axis or nothing.
    for (size_t i = 1; i < path.size(); ++i) {
        for (double d : {std::abs(path[i].x - path[i - 1].x), std::abs(path[i].y - path[i - 1].y)})
            EXPECT_TRUE(d == 0 || d == 7) << "step " << i << " of " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(L, WalkRule, ::testing::ValuesIn(kWalks), [](const auto& info) { return std::string(info.param.name); });

TEST(WalkTarget, TheOwnAreaIsTheNearestHoldingOneOrTheFirstAndItsNeighboursOverlapIt) {
    EXPECT_FALSE(find_walk_target(kL, std::nullopt, {400, 450}));
    EXPECT_FALSE(find_walk_target({}, map_point{1, 1}, {400, 450}));

    // In the overlap the nearer centre decides: B's.
    auto found = find_walk_target(kL, map_point{200, 450}, {560, 440});
    ASSERT_TRUE(found);
    ASSERT_EQ(found->neighbours.size(), 2u);
    EXPECT_EQ(found->goal->name, "A");

    // A first area whose centre is nearer than every area holding the hero is his area, though it
    // does not hold him; areas that only touch it are no neighbours.
    const std::vector<walk_rect> far = {area("F", 0, 0, 10, 10), area("G", 15, 15, 100, 100), area("H", 10, 0, 20, 5)};
    found = find_walk_target(far, map_point{90, 90}, {20, 20});
    ASSERT_TRUE(found);
    ASSERT_EQ(found->neighbours.size(), 1u);
    EXPECT_EQ(found->neighbours[0]->name, "F");
    EXPECT_EQ(found->goal->name, "F");
    EXPECT_DOUBLE_EQ(found->distance, std::hypot(85, 85));
}

TEST(WalkStep, EachAxisIsJudgedAloneButTheHeroNeverLeavesTheAreas) {
    const std::vector<const walk_rect*> both = {&kL[0], &kL[1]};
    // Next to the notch both single steps are allowed, though the diagonal ends in neither area.
    const step_answer answer = allowed_steps({604, 454}, {597, 447}, both);
    EXPECT_TRUE(answer.x);
    EXPECT_TRUE(answer.y);
    const walk_step step = next_walk_step({597, 447}, 1, {640, 480}, both, level_geometry{});
    EXPECT_DOUBLE_EQ(step.at.x, 604);
    EXPECT_DOUBLE_EQ(step.at.y, 447) << "the x step alone";
    // Edges count as inside.
    EXPECT_TRUE(allowed_steps({600, 500}, {593, 493}, {&kL[0]}).x);
    EXPECT_FALSE(allowed_steps({601, 500}, {594, 493}, {&kL[0]}).x);
}

struct BoundCase {
    map_point hero, goal;
    map_point end;
};

TEST(WalkStep, TheWalkingBoundsAreStrict) {
    const walk_rect everywhere = area("all", -500, -500, 2500, 2000);
    const BoundCase cases[] = {
        {{108, 700}, {0, 700}, {101, 700}},    {{107, 700}, {0, 700}, {107, 700}},
        {{1992, 700}, {2400, 700}, {1999, 700}}, {{1993, 700}, {2400, 700}, {1993, 700}},
        {{700, 108}, {700, 0}, {700, 101}},    {{700, 107}, {700, 0}, {700, 107}},
        {{700, 1342}, {700, 1900}, {700, 1349}}, {{700, 1343}, {700, 1900}, {700, 1343}},
        // A step refused on one axis still moves the other.
        {{107, 500}, {0, 0}, {107, 493}},
    };
    for (const auto& c : cases) {
        const walk_step step = next_walk_step(c.hero, 1, c.goal, {&everywhere}, level_geometry{});
        EXPECT_DOUBLE_EQ(step.at.x, c.end.x) << c.hero.x << ", " << c.hero.y;
        EXPECT_DOUBLE_EQ(step.at.y, c.end.y) << c.hero.x << ", " << c.hero.y;
    }
}

TEST(WalkStep, HeFacesTheWayOfHisLastStepAcross) {
    const walk_rect everywhere = area("all", 0, 0, 2000, 1350);
    struct {
        double facing;
        map_point goal;
        double expected;
    } cases[] = {
        {1, {400, 500}, -1},   // a step left
        {-1, {500, 900}, -1},  // straight down
        {-1, {506, 500}, -1},  // less than a step to go
        {-1, {900, 500}, 1},   // a step right
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_walk_step({500, 500}, c.facing, c.goal, {&everywhere}, level_geometry{}).facing, c.expected)
            << c.goal.x << ", " << c.goal.y;
    }
    // A refused x step keeps the facing.
    const walk_rect narrow = area("narrow", 495, 0, 505, 1350);
    EXPECT_EQ(next_walk_step({500, 500}, -1, {900, 900}, {&narrow}, level_geometry{}).facing, -1);
}

// --- On the map ----------------------------------------------------------------------------------

class MapHero : public testing::MapWorldTest {
protected:
    std::vector<std::string> world_order() {
        std::vector<std::string> names;
        for (const auto& child : the_map().world_group()->children()) names.push_back(child->name);
        return names;
    }
};

TEST_F(MapHero, AHeldFingerWalksHimAreaByAreaAndTheCameraAndSettingsFollow) {
    boot_world(testing::settings_with_completed({"home01"}));
    EXPECT_DOUBLE_EQ(hero().x, 625);
    EXPECT_DOUBLE_EQ(hero().y, 1156);
    EXPECT_EQ(action(), "idle_1");
    EXPECT_FALSE(the_map().hero().name);

    // The finger on the anthill's marker, to the right of him, and held there while the camera
    // follows him (so the world point under it moves on to the right, where no area lies nearer).
    const double fx = 850 + the_map().world_group()->x, fy = 1150 + the_map().world_group()->y;
    press(fx, fy);
    EXPECT_EQ(the_map().hero().name, "run");
    EXPECT_EQ(action(), "run");
    for (int i = 0; i < 90; ++i) {
        runtime->step();
        ASSERT_TRUE(in_some(the_map().walk_rects(), at())) << "frame " << i << ": " << hero().x << ", " << hero().y;
        const auto& coords = settings()["zef_map_coords"];
        EXPECT_EQ(coords["x"], hero().x);
        EXPECT_EQ(coords["y"], hero().y);
        const level_offset camera = record().ih->getLevelOffset(hero().x, hero().y - 100, 2000, 1350);
        EXPECT_DOUBLE_EQ(the_map().world_group()->x, -camera.x);
        EXPECT_DOUBLE_EQ(the_map().world_group()->y, -camera.y);
    }
    // Over the road from home to the anthill, at the ants' area, whose centre (850, 1150) is nearer
    // the finger than the road up to the labyrinth.
    EXPECT_NEAR(hero().x, 850, 6.5);
    EXPECT_NEAR(hero().y, 1150, 6.5);
    EXPECT_EQ(hero().xScale, 1);
    EXPECT_EQ(action(), "run") << "he runs on the spot while the finger stays";
    release(fx, fy);
    EXPECT_EQ(the_map().hero().name, "play_in") << "standing at the ants' open marker";
    EXPECT_EQ(action(), "play_in");
    const map_point stood = at();
    runtime->frames(10);
    EXPECT_DOUBLE_EQ(hero().x, stood.x);
}

TEST_F(MapHero, HeFacesLeftAfterWalkingLeftAndKeepsItStandingAndGoingStraightUp) {
    boot_world(testing::settings_with_completed({"home01", "ants01"}));
    const map_point left = finger_from_hero(-250, 0);
    press(left.x, left.y);
    runtime->frames(5);
    EXPECT_EQ(hero().xScale, -1);
    release(left.x, left.y);
    runtime->frames(3);
    EXPECT_EQ(hero().xScale, -1);
    EXPECT_EQ(settings()["zef_map_coords"]["xScale"], -1);
}

TEST_F(MapHero, TheLayerOfTheFirstDepthMarkerBelowHimAndAllAfterItDrawOverHim) {
    boot_world(testing::settings_with_completed({"home01"}));
    const std::vector<std::string> layers = {"ground", "river",  "roads",        "stones",  "buildings",
                                             "points", "bushes", "forest_trees", "rom1plan"};
    auto with_hero_before = [&](const std::string& layer) {
        std::vector<std::string> names;
        for (const auto& name : layers) {
            if (name == layer) names.push_back("zef");
            names.push_back(name);
        }
        return names;
    };
    EXPECT_EQ(world_order(), with_hero_before("rom1plan"));  // markers at 300, 700 and 1400
    EXPECT_EQ(the_map().world().zef->props()["layer_name"], "rom1plan");
    hero().y = 700;  // a marker at his very y decides
    runtime->step();
    EXPECT_EQ(world_order(), with_hero_before("forest_trees"));
    hero().y = 200;
    runtime->step();
    EXPECT_EQ(world_order(), with_hero_before("bushes"));
    hero().y = 1450;  // below every marker: nothing changes
    runtime->step();
    EXPECT_EQ(world_order(), with_hero_before("bushes"));
}

TEST_F(MapHero, TheForestFadesWhileHeStandsInItsAreasAndAFadeRunsToItsEnd) {
    json s = testing::settings_with_completed({"home01", "ants01", "lab01", "run01", "birds01", "lab02"});
    s["zef_map_coords"] = {{"x", 430}, {"y", 900}, {"xScale", 1}};  // home's road, below the forest's road
    boot_world(s);
    engine::Group& trees = *the_map().world().layers.at("forest_trees");
    ASSERT_DOUBLE_EQ(trees.alpha(), 1.0);

    const map_point up = finger_from_hero(0, -300);
    press(up.x, up.y);
    int frames = 0;
    while (trees.alpha() == 1.0 && frames < 30) {
        runtime->step();
        ++frames;
    }
    ASSERT_LT(trees.alpha(), 1.0);
    // The fade starts on the step taken from inside the forest's road (y 560 to 820).
    EXPECT_LE(hero().y, 820 - 7);
    EXPECT_EQ(trees.props()["transition"], true);
    EXPECT_NEAR(trees.alpha(), 0.9, 1e-9);

    // He turns back at once; the fade out still runs to its end before the fade in.
    release(up.x, up.y);
    const map_point down = finger_from_hero(0, 300);
    press(down.x, down.y);
    std::vector<double> alphas{trees.alpha()};
    for (int i = 0; i < 40; ++i) {
        runtime->step();
        alphas.push_back(trees.alpha());
    }
    release(down.x, down.y);
    size_t lowest = 0;
    for (size_t i = 1; i < alphas.size(); ++i)
        if (alphas[i] < alphas[lowest]) lowest = i;
    EXPECT_DOUBLE_EQ(alphas[lowest], 0.0);
    for (size_t i = 1; i <= lowest; ++i) EXPECT_LE(alphas[i], alphas[i - 1]) << i;
    for (size_t i = lowest + 1; i < alphas.size(); ++i) EXPECT_GE(alphas[i], alphas[i - 1]) << i;
    EXPECT_DOUBLE_EQ(alphas.back(), 1.0) << "back on home's road the forest shows again";
    EXPECT_EQ(trees.props()["transition"], false);
    EXPECT_GT(hero().y, 820);
}

TEST_F(MapHero, StandingAtAnOpenMarkerHeShowsHisPlayButtonAndTheMarkerGrows) {
    json s = testing::settings_with_completed({"home01"});
    s["zef_map_coords"] = {{"x", 436}, {"y", 1156}, {"xScale", -1}};  // 6 from home's marker (430, 1150)
    boot_world(s, 2 * kFrame);
    EXPECT_EQ(the_map().hero().name, "play_in");
    EXPECT_EQ(action(), "play_in_2") << "facing left";
    runtime->wait(1500);
    EXPECT_EQ(action(), "play_idle");
    EXPECT_TRUE(is_shown("zef_play"));
    engine::DisplayObject* marker = nullptr;
    for (const auto& dot : the_map().world().active_dots)
        if (dot->props()["level"] == "home01") marker = dot.get();
    ASSERT_NE(marker, nullptr);
    EXPECT_NEAR(marker->xScale, 1.0, 0.02);
    EXPECT_EQ(marker->props()["scaleUp"], true);

    const map_point right = finger_from_hero(400, 0);
    press(right.x, right.y);
    runtime->frames(3);
    EXPECT_FALSE(is_shown("zef_play")) << "gone while he runs";
    runtime->frames(40);
    release(right.x, right.y);
    runtime->wait(1000);
    EXPECT_EQ(marker->props()["scaleUp"], false);
    EXPECT_NEAR(marker->xScale, 0.7, 0.02);
    EXPECT_NEAR(marker->yScale, 0.7, 0.02);
}

TEST_F(MapHero, HisPlaceAndFacingAreKeptOverAVisitToTheHelpPages) {
    boot_world(testing::settings_with_completed({"home01", "ants01"}));
    const map_point right = finger_from_hero(400, 100);
    press(right.x, right.y);
    runtime->frames(30);
    const map_point left = finger_from_hero(-60, 0);
    touch(engine::TouchPhase::Moved, left.x, left.y);
    runtime->frames(3);
    release(left.x, left.y);
    const map_point stood = at();
    EXPECT_EQ(hero().xScale, -1);
    const double offset_x = the_map().geometry().offset_x, offset_y = the_map().geometry().offset_y;

    runtime->scenes().gotoScene("help", {{"fromlevel", "ants01"}});
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), "help");
    EXPECT_EQ(settings_on_disk()["zef_map_coords"], (json{{"x", stood.x}, {"y", stood.y}, {"xScale", -1.0}}));
    runtime->key("back");
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), "map");
    EXPECT_DOUBLE_EQ(hero().x, stood.x);
    EXPECT_DOUBLE_EQ(hero().y, stood.y);
    EXPECT_EQ(hero().xScale, -1);
    EXPECT_DOUBLE_EQ(the_map().geometry().offset_x, offset_x);
    EXPECT_DOUBLE_EQ(the_map().geometry().offset_y, offset_y);
    EXPECT_DOUBLE_EQ(the_map().world_group()->x, -offset_x);
    EXPECT_DOUBLE_EQ(the_map().world_group()->y, -offset_y);
}

TEST_F(MapHero, ASavedPlaceOutsideEveryWalkAreaGivesTheDefaultStart) {
    json s = testing::settings_with_completed({});
    s["zef_map_coords"] = {{"x", 1900}, {"y", 300}, {"xScale", -1}};
    testing::LogLines log;
    boot_map(s);
    EXPECT_TRUE(log.contains("lies in no walk area"));
    EXPECT_DOUBLE_EQ(hero().x, 625);
    EXPECT_DOUBLE_EQ(hero().y, 1156);
    EXPECT_EQ(hero().xScale, 1);
    EXPECT_DOUBLE_EQ(the_map().geometry().offset_x, 625 - 568);
    EXPECT_DOUBLE_EQ(the_map().world_group()->x, -(625 - 568));
}

TEST_F(MapHero, WithoutTheHerosExportTheWorldStillShowsAndTheBackButtonWorks) {
    testing::TempDir res;
    std::filesystem::copy(ZEF_TEST_RES_DIR, res.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(res.path() / "res/zef/run_zef.json");
    testing::LogLines log;
    testing::write_file(docs.path() / "settings.json", testing::settings_with_completed({"home01"}).dump());
    BootOptions b = options();
    b.resource_dir = res.path();
    audio = std::make_shared<engine::HeadlessAudio>();
    b.audio = audio;
    boot(b);
    runtime->wait(kFade + 100);
    tap("main_play");
    runtime->wait(4300);
    EXPECT_TRUE(log.contains("map: no hero on the world: res/zef/run_zef.json cannot be read"));
    EXPECT_EQ(the_map().hero_group(), nullptr);
    press(900, 400);
    runtime->frames(5);
    release(900, 400);
    runtime->key("back");
    runtime->wait(3100);
    EXPECT_DOUBLE_EQ(the_map().title_group()->y, 0.0);
}

// Pictures for review: the hero at the coming-soon marker, and below the forest while the forest's
// first level waits (the forest stays standing).
TEST_F(MapHero, ScreenshotsAtTheComingSoonMarkerAndBelowTheForest) {
    json s = testing::settings_with_completed(level_ids());
    s["zef_map_coords"] = {{"x", 1700}, {"y", 470}, {"xScale", 1}};
    boot_world(s, 1500);
    const auto shots = std::filesystem::path(ZEF_TEST_BINARY_DIR);
    ASSERT_TRUE(runtime->screenshot((shots / "map_hero_at_soon.png").string()));
    shutdown();

    s = testing::settings_with_completed({"home01", "ants01", "lab01", "run01", "birds01"});
    s["zef_map_coords"] = {{"x", 430}, {"y", 800}, {"xScale", 1}};
    boot_world(s, 1500);
    EXPECT_DOUBLE_EQ(the_map().world().layers.at("forest_trees")->alpha(), 1.0);
    ASSERT_TRUE(runtime->screenshot((shots / "map_hero_below_forest.png").string()));
}

// --- Standing at a marker on screens of every shape -------------------------------------------

struct ScreenShape {
    const char* name;
    int width, height;
};
void PrintTo(const ScreenShape& c, std::ostream* os) { *os << c.name; }

class MapMarkersOnScreen : public testing::MapWorldTest, public ::testing::WithParamInterface<ScreenShape> {
protected:
    static bool overlaps(const engine::Bounds& a, const engine::Bounds& b) {
        return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
    }
    // Every open marker of the completed game, read from the world as it is drawn.
    std::vector<std::pair<std::string, map_point>> open_markers() {
        std::vector<std::pair<std::string, map_point>> found;
        for (const auto& dot : the_map().world().active_dots)
            found.emplace_back(dot->props()["level"].get<std::string>(), map_point{dot->x, dot->y});
        return found;
    }
};

// With the whole chain done, the hero standing at any open marker is wholly on the screen and
// clear of the star counter and the shop button.
TEST_P(MapMarkersOnScreen, TheHeroStandsWhollyInSightAtEveryMarker) {
    window_width = GetParam().width;
    window_height = GetParam().height;
    json s = testing::settings_with_completed(level_ids());
    boot_world(s);
    const auto markers = open_markers();
    ASSERT_EQ(markers.size(), level_ids().size() + 1) << "every level and the coming-soon marker";
    shutdown();
    for (const auto& [level, point] : markers) {
        SCOPED_TRACE(level);
        s["zef_map_coords"] = {{"x", point.x}, {"y", point.y}, {"xScale", 1}};
        boot_world(s, 1500);
        const double left = getXOffset(), top = getYOffset();
        const engine::Bounds sight{left, top, left + runtime->screen().actualContentWidth(),
                                   top + runtime->screen().actualContentHeight()};
        const engine::Bounds zef = hero().contentBounds();
        EXPECT_TRUE(zef.xMin >= sight.xMin && zef.xMax <= sight.xMax && zef.yMin >= sight.yMin && zef.yMax <= sight.yMax)
            << "the hero spans " << zef.xMin << ".." << zef.xMax << " x " << zef.yMin << ".." << zef.yMax;
        const engine::Bounds counter = the_map().star_counter()->contentBounds();
        const engine::Bounds shop = the_map().shop_button()->contentBounds();
        EXPECT_FALSE(overlaps(zef, counter)) << "under the star counter " << counter.xMin << ".." << counter.xMax << " x "
                                             << counter.yMin << ".." << counter.yMax << "; hero " << zef.xMin << ".."
                                             << zef.xMax << " x " << zef.yMin << ".." << zef.yMax;
        EXPECT_FALSE(overlaps(zef, shop)) << "under the shop button " << shop.xMin << ".." << shop.xMax << " x "
                                          << shop.yMin << ".." << shop.yMax << "; hero " << zef.xMin << ".." << zef.xMax << " x " << zef.yMin << ".." << zef.yMax;
        shutdown();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, MapMarkersOnScreen,
                         ::testing::Values(ScreenShape{"wide_16_9", 1280, 720}, ScreenShape{"tablet_4_3", 1024, 768},
                                           ScreenShape{"long_2_1", 1200, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
