// The whole game played through as a child plays it, from no settings file: the title's play button,
// each cut-scene, every level won with all its stars by its family's player, the level-complete
// panel's next button, the hero walked on the world map by a held finger to the next open marker,
// each level's help page once from its plate, the shop after the first labyrinth (every costume
// bought as soon as the stars allow it, and worn; what one pass does not pay for is won by playing
// the fastest level again), to the coming-soon marker and its screen. Once in
// English on a wide window, once in Japanese on a 4:3 one; a screenshot of every scene passed goes
// into the build folder (shots/chain/).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "levels/ants/ants_player.h"
#include "levels/birds/birds_player.h"
#include "levels/crane/crane_fixture.h"
#include "levels/home/home_player.h"
#include "levels/labyrinth/labyrinth_player.h"
#include "levels/music/music_fixture.h"
#include "levels/run/run_fixture.h"

namespace zef::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ChainCase {
    const char* name;
    const char* lang;
    int width, height;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

// The chain of levels in the order a child opens them: each one's need comes before it.
const std::vector<std::string> kChain = {"home01", "ants01", "lab01", "run01", "birds01", "lab02",
                                         "run02",  "music01", "ants02", "kran01", "ants03", "ants04",
                                         "lab03",  "lab04",  "lab05",  "lab06"};

// How long any one level may take to be won, in game time.
constexpr double kLevelBoundMs = 6 * 60 * 1000;

// A walk area of the map's layout, in world units.
struct road {
    std::string gate;  // the level whose completion lays it, or ""
    double min_x, min_y, max_x, max_y;
    double cx() const { return (min_x + max_x) / 2; }
    double cy() const { return (min_y + max_y) / 2; }
    bool holds(double x, double y) const { return x >= min_x && x <= max_x && y >= min_y && y <= max_y; }
    bool overlaps(const road& o) const { return o.min_x < max_x && o.max_x > min_x && o.min_y < max_y && o.max_y > min_y; }
};

// The roads of the map as its layout file lays them out (a child sees them drawn).
std::vector<road> layout_roads() {
    std::vector<road> out;
    const json data = json::parse(read_file(fs::path(ZEF_TEST_RES_DIR) / "res/main/map_data.json"), nullptr, false);
    if (!data.is_object() || !data.contains("mapnew_1_2b")) return out;
    for (const auto& layer : data["mapnew_1_2b"]) {
        if (layer.value("name", "") != "walk") continue;
        for (const auto& a : layer["assets"]) {
            std::string gate;
            if (a.contains("userprops") && a["userprops"].is_object()) gate = a["userprops"].value("level", "");
            const double x = a["x"], y = a["y"], w = a["width"], h = a["height"];
            out.push_back({gate, x, y, x + w, y + h});
        }
    }
    return out;
}

class Chain : public AntsPlayer,
              public HomePlayer,
              public LabyrinthPlayer,
              public RunTest,
              public BirdsPlayer,
              public MusicTest,
              public CraneTest,
              public ::testing::WithParamInterface<ChainCase> {
protected:
    void TearDown() override { RunTest::TearDown(); }

    // --- Screenshots -------------------------------------------------------------------------------

    fs::path shots_folder() const {
        return fs::path(ZEF_TEST_BINARY_DIR) / "shots" / "chain" / GetParam().name;
    }
    void shot(const std::string& what) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", ++shots_);
        const fs::path file = shots_folder() / (std::string(number) + "_" + what + ".png");
        EXPECT_TRUE(runtime->screenshot(file.string())) << file;
    }

    // --- Reading the screen ------------------------------------------------------------------------

    const engine::DisplayObject* front(const std::string& name) const {
        const auto found = shown(name);
        return found.empty() ? nullptr : found.front();
    }
    const engine::DisplayObject* named(const std::string& name) const {
        return engine::findObject(runtime->stage(), [&](const engine::DisplayObject& o) { return o.name == name; });
    }
    // The whole number that the digit pictures under a named group write ("" for none).
    std::string number_in(const std::string& group) const {
        const auto* g = named(group);
        if (!g || !g->effectivelyVisible()) return {};
        std::vector<drawn_glyph> glyphs;
        collect_glyphs(*g, glyphs);
        const auto words = read_left_to_right(glyphs);
        return words.size() == 1 ? words[0] : std::string();
    }
    bool panel_up() const { return is_shown("congrat_b_front_1"); }
    // Steps until the scene `id` is shown and its black has gone.
    bool arrive_in(const std::string& id, double limit_ms = 8000) {
        if (!run_until([&] { return scene() == id; }, limit_ms)) return false;
        runtime->wait(kFade + 200);
        return true;
    }

    // --- The world map -----------------------------------------------------------------------------

    // The screen point of a point of the world.
    engine::Point world_to_screen(double x, double y) const {
        const auto* world = front("world");
        return world ? world->localToContent(x, y) : engine::Point{x, y};
    }
    // Where the hero stands in the world: his skeleton's group inside his container "zef".
    std::optional<engine::Point> hero_at() const {
        const auto* zef = front("zef");
        if (!zef || !zef->isGroup() || static_cast<const engine::Group*>(zef)->children().empty()) return std::nullopt;
        const auto& body = *static_cast<const engine::Group*>(zef)->children().front();
        const auto* world = front("world");
        const engine::Point on_screen = zef->localToContent(body.x, body.y);
        if (!world) return on_screen;
        const engine::Point origin = world->localToContent(0, 0);
        return engine::Point{on_screen.x - origin.x, on_screen.y - origin.y};
    }
    // The open marker of a level (its point in the world, where the hero stands to play it).
    std::optional<engine::Point> marker_at(const std::string& id) const {
        const auto* m = front("level_ready_" + id);
        if (!m || !m->parent()) return std::nullopt;
        const engine::Point on_screen = m->parent()->localToContent(m->x, m->y);
        const auto* world = front("world");
        if (!world) return on_screen;
        const engine::Point origin = world->localToContent(0, 0);
        return engine::Point{on_screen.x - origin.x, on_screen.y - origin.y};
    }

    // Holds a finger on a world point (following it on the screen as the camera moves) until the
    // hero stands still, then lifts it.
    void hold_over(engine::Point world_point, double limit_ms = 30000) {
        engine::Point finger = world_to_screen(world_point.x, world_point.y);
        // A finger put down on his play button would open the plate: it goes down beside it.
        engine::Point down = finger;
        if (const auto* button = front("zef_play")) {
            const engine::Bounds b = button->contentBounds();
            if (b.contains(down.x, down.y)) down.y = b.yMax + 20;
        }
        runtime->queueTouch(engine::TouchPhase::Began, down.x, down.y);
        runtime->step();
        auto last = hero_at();
        int still = 0;
        const double until = runtime->now() + limit_ms;
        while (runtime->now() < until && still < 15) {
            finger = world_to_screen(world_point.x, world_point.y);
            runtime->queueTouch(engine::TouchPhase::Moved, finger.x, finger.y);
            runtime->step();
            const auto now = hero_at();
            still = now && last && now->x == last->x && now->y == last->y ? still + 1 : 0;
            last = now;
        }
        runtime->queueTouch(engine::TouchPhase::Ended, finger.x, finger.y);
        runtime->step();
    }

    bool at_marker(const std::string& id) {
        runtime->wait(1200);  // he takes his play button out
        return is_shown("zef_play") && hero_near(id);
    }
    bool hero_near(const std::string& id) const {
        const auto m = marker_at(id);
        const auto h = hero_at();
        return m && h && std::abs(m->x - h->x) <= 60 && std::abs(m->y - h->y) <= 60;
    }

    // The roads laid now, by the levels the settings file holds completed.
    std::vector<road> roads_now() const {
        std::set<std::string> done;
        const json disk = settings_on_disk();
        for (const auto& l : disk["levels"])
            if (l.value("completed", false)) done.insert(l["name"].get<std::string>());
        std::vector<road> out;
        for (const auto& r : all_roads_)
            if (r.gate.empty() || done.count(r.gate)) out.push_back(r);
        return out;
    }
    // The roads from the one the hero stands on to the one that holds `to`, through roads that
    // overlap: the bends of the way.
    static std::vector<road> way(const std::vector<road>& roads, engine::Point from, engine::Point to) {
        std::vector<int> previous(roads.size(), -1);
        std::vector<bool> seen(roads.size(), false);
        std::queue<size_t> open;
        for (size_t i = 0; i < roads.size(); ++i)
            if (roads[i].holds(from.x, from.y)) {
                open.push(i);
                seen[i] = true;
            }
        while (!open.empty()) {
            const size_t i = open.front();
            open.pop();
            if (roads[i].holds(to.x, to.y)) {
                std::vector<road> path;
                for (int at = static_cast<int>(i); at != -1; at = previous[static_cast<size_t>(at)])
                    path.insert(path.begin(), roads[static_cast<size_t>(at)]);
                return path;
            }
            for (size_t j = 0; j < roads.size(); ++j)
                if (!seen[j] && roads[i].overlaps(roads[j])) {
                    seen[j] = true;
                    previous[j] = static_cast<int>(i);
                    open.push(j);
                }
        }
        return {};
    }

    // Walks the hero to the open marker of `id` by held touches: straight at it, and where he
    // stops short, over each bend of the road in turn first, then at the marker again.
    void walk_to_marker(const std::string& id) {
        const auto target = marker_at(id);
        ASSERT_TRUE(target) << "the marker of " << id << " is not open";
        for (int attempt = 0; attempt < 3; ++attempt) {
            hold_over(*target);
            if (at_marker(id)) return;
            const auto h = hero_at();
            ASSERT_TRUE(h);
            const auto bends = way(roads_now(), *h, *target);
            ASSERT_GE(bends.size(), 2u) << "no road leads to " << id << " at " << target->x << ", " << target->y
                                       << " from " << h->x << ", " << h->y;
            for (size_t k = 1; k + 1 < bends.size(); ++k) hold_over({bends[k].cx(), bends[k].cy()});
        }
        shot("lost_on_the_way_to_" + id);
        FAIL() << "the hero never reached the marker of " << id;
    }

    // At the marker: his play button opens the plate.
    void open_plate() {
        ASSERT_TRUE(is_shown("zef_play"));
        tap("zef_play");
        runtime->frames(10);
        ASSERT_TRUE(is_shown("button_play_green_small")) << "no plate";
    }

    // The help page of the level from its plate, and back to the map.
    void read_help(const std::string& id) {
        open_plate();
        shot(id + "_plate");
        tap("button_quest");
        ASSERT_TRUE(arrive_in("help")) << "no help page for " << id;
        shot(id + "_help");
        const auto* back = named("back_button");
        ASSERT_TRUE(back);
        tap_centre(*back);
        ASSERT_TRUE(arrive_in("map"));
        runtime->wait(1200);
        helped_.insert(id);
    }

    void tap_centre(const engine::DisplayObject& o) {
        const engine::Bounds b = o.contentBounds();
        runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }

    // --- The shop ----------------------------------------------------------------------------------

    // The shop from the map's button: the lever turned through every costume, each one bought
    // while the star counter shows more than its price, and worn.
    void shop() {
        ASSERT_TRUE(is_shown("button_shop"));
        tap("button_shop");
        ASSERT_TRUE(arrive_in("shop"));
        runtime->wait(1600);
        shot("shop");
        const int skins = static_cast<int>(settings_on_disk()["shop_skins"].size());
        for (int turn = 0; turn < skins; ++turn) {
            ASSERT_TRUE(is_shown("button_rotate"));
            tap("button_rotate");
            runtime->wait(2100);
            const std::string price = number_in("price_number");
            const std::string stars = number_in("star_counter");
            if (price.empty() || !is_shown("button_buy")) continue;  // sold already
            prices_seen_.insert(std::stoi(price));
            if (stars.empty() || std::stoi(stars) <= std::stoi(price)) continue;
            const json before = settings_on_disk();
            tap("button_buy");
            runtime->wait(1600);
            const json after = settings_on_disk();
            EXPECT_EQ(after["total_stars"], before["total_stars"].get<int>() - std::stoi(price));
            ASSERT_TRUE(is_shown("button_dress_green")) << "bought for " << price;
            tap("button_dress_green");
            runtime->wait(2500);  // the curtain, the costume, the cheer
            shot("shop_dressed_" + after["zef_skin"].get<std::string>().substr(8));
            spent_ += std::stoi(price);
            prices_seen_.erase(std::stoi(price));
            ++bought_;
        }
        const auto* back = named("back_button");
        ASSERT_TRUE(back);
        tap_centre(*back);
        ASSERT_TRUE(arrive_in("map"));
        runtime->wait(1200);
    }
    // Whether the stars allow a costume seen in the shop, or the shop was never seen.
    bool shop_worth_a_visit() const {
        if (!is_shown("button_shop")) return false;
        if (!shop_seen_) return true;
        const int stars = settings_on_disk()["total_stars"].get<int>();
        return !prices_seen_.empty() && stars > *prices_seen_.begin();
    }
    void visit_shop_if_worth_it() {
        if (!shop_worth_a_visit()) return;
        shop();
        shop_seen_ = true;
    }

    // --- One level ---------------------------------------------------------------------------------

    // Wins the level shown by its family's player.
    void win(const std::string& id) {
        const std::string family = id.substr(0, id.size() - 2);
        if (family == "home") {
            win_home();
        } else if (family == "ants") {
            AntsPlayer::play_to_the_end(0, kLevelBoundMs);
        } else if (family == "lab") {
            EXPECT_TRUE(win_labyrinth(id)) << "no player for " << id;
        } else if (family == "run") {
            RunTest::play_to_panel(kLevelBoundMs);
        } else if (family == "birds") {
            BirdsPlayer::play_level();
        } else if (family == "music") {
            MusicTest::play_to_the_end();
        } else if (family == "kran") {
            CraneTest::play_to_panel(60);
        } else {
            ADD_FAILURE() << "no player for " << id;
        }
    }

    // Wins the level shown, and checks on disk that it is completed with every star and that its
    // stars were added to the total.
    void win_shown_level(const std::string& id, size_t position) {
        const int total_before = settings_on_disk()["total_stars"].get<int>();
        const double started = runtime->now();
        win(id);
        const bool won = run_until([this] { return panel_up(); }, 20000);
        if (!won || runtime->now() - started > kLevelBoundMs) {
            shot(id + "_not_won");
            FAIL() << id << " was not won within " << kLevelBoundMs / 60000 << " game minutes";
        }
        runtime->wait(3000);  // the stars fly into the panel
        const json disk = settings_on_disk();
        const json& entry = disk["levels"][position];
        ASSERT_EQ(entry["name"], id);
        EXPECT_EQ(entry["completed"], true) << id;
        EXPECT_EQ(entry["collected_stars"], entry["max_stars"]) << id << " is not won with every star";
        const int stars = entry["collected_stars"].get<int>();
        EXPECT_GT(stars, 0) << id;
        earned_ += stars;
        EXPECT_EQ(disk["total_stars"], earned_ - spent_) << "after " << id;
        EXPECT_EQ(disk["total_stars"].get<int>() - total_before, stars) << "the stars just won are added";
        const double minutes = (runtime->now() - started) / 60000.0;
        if (!fastest_ || stars / minutes > fastest_->rate) fastest_ = fastest{id, position, stars / minutes};
        std::printf("[ chain    ] %-8s %2d stars in %4.2f game minutes, at %6.2f\n", id.c_str(), stars, minutes,
                    runtime->now() / 60000.0);
    }

    // From the cut-scene of `id` to the panel: the level won with every star, checked on disk.
    void play_level_from_kadr(const std::string& id, size_t position) {
        ASSERT_TRUE(arrive_in("kadr")) << id;
        shot(id + "_kadr");
        tap("kadr_play");
        // The choir's lead sings 2 s after the scene begins: its player tries the flutes before.
        const bool at_once = id == "music01";
        if (at_once) {
            ASSERT_TRUE(run_until([&] { return scene() == id; }, 8000)) << "no way from the cut-scene into " << id;
        } else {
            ASSERT_TRUE(arrive_in(id)) << "the cut-scene's play button did not lead into " << id;
            shot(id);
        }
        win_shown_level(id, position);
        if (HasFatalFailure()) return;
        shot(id + "_complete");
        tap("congrat_b_front_1");
        ASSERT_TRUE(arrive_in("map")) << "the panel's next button after " << id;
        runtime->wait(1200);
        shot(id + "_back_on_the_map");
    }

    // The costumes the first pass cannot pay for: the level won fastest is played again by the
    // panel's repeat button until the stars allow the cheapest costume left, then to the shop.
    void earn_every_costume() {
        ASSERT_TRUE(fastest_);
        const std::string id = fastest_->id;
        for (int replays = 0; !prices_seen_.empty() && replays < 100;) {
            if (settings_on_disk()["total_stars"].get<int>() > *prices_seen_.begin()) {
                shop();
                if (HasFatalFailure()) return;
                continue;
            }
            walk_to_marker(id);
            open_plate();
            if (HasFatalFailure()) return;
            tap("button_play_green_small");
            ASSERT_TRUE(arrive_in("kadr"));
            tap("kadr_play");
            ASSERT_TRUE(run_until([&] { return scene() == id; }, 8000));
            if (id != "music01") runtime->wait(kFade + 200);
            while (true) {
                win_shown_level(id, fastest_->position);
                ++replays;
                if (HasFatalFailure()) return;
                if (settings_on_disk()["total_stars"].get<int>() > *prices_seen_.begin() || replays >= 100) break;
                tap("congrat_b_reset");
                ASSERT_TRUE(run_until([&] { return scene() != id; }, 4000)) << "the repeat button";
                ASSERT_TRUE(run_until([&] { return scene() == id; }, 8000)) << "the repeat button";
                if (id != "music01") runtime->wait(kFade + 200);
            }
            tap("congrat_b_front_1");
            ASSERT_TRUE(arrive_in("map"));
            runtime->wait(1200);
        }
        shot("every_costume_bought");
    }

    // The markers that `id` opens show open, on the map and in the settings.
    void expect_opened_by(const std::string& id) {
        const json disk = settings_on_disk();
        for (const auto& l : disk["levels"]) {
            if (l.value("need", "") != id) continue;
            const std::string next = l["name"];
            EXPECT_TRUE(is_shown("level_ready_" + next)) << id << " did not open " << next;
            EXPECT_FALSE(is_shown("level_off_" + next)) << next;
        }
        if (id == "kran01") {
            EXPECT_TRUE(is_shown("level_ready_soon")) << "the coming-soon marker";
        }
    }

    void play_chain() {
        all_roads_ = layout_roads();
        ASSERT_FALSE(all_roads_.empty());
        const auto wall_start = std::chrono::steady_clock::now();
        const ChainCase& c = GetParam();
        fs::remove_all(shots_folder());
        fs::create_directories(shots_folder());
        window_width = c.width;
        window_height = c.height;
        ASSERT_FALSE(fs::exists(docs.path() / "settings.json"));
        BootOptions b = options();
        b.language = c.lang;
        audio = std::make_shared<engine::HeadlessAudio>();
        b.audio = audio;
        boot(b);
        runtime->wait(1500);
        ASSERT_EQ(scene(), "map");
        shot("title");
        EXPECT_EQ(settings_on_disk()["lang"], c.lang);

        // The first play: the title scrolls to the world and jumps into the home level's cut-scene.
        tap("main_play");
        const json fresh = settings_on_disk();
        for (size_t i = 0; i < kChain.size(); ++i) {
            const std::string& id = kChain[i];
            SCOPED_TRACE(id);
            size_t position = 0;
            while (position < fresh["levels"].size() && fresh["levels"][position]["name"] != id) ++position;
            ASSERT_LT(position, fresh["levels"].size()) << id;
            if (i > 0) {
                walk_to_marker(id);
                shot(id + "_marker");
                read_help(id);
                ASSERT_TRUE(at_marker(id)) << "back from the help page he stands at " << id;
                open_plate();
                tap("button_play_green_small");
            }
            play_level_from_kadr(id, position);
            if (HasFatalFailure()) return;
            expect_opened_by(id);
            if (id == "home01") {
                // The home level came without its plate: its help page now.
                walk_to_marker("home01");
                read_help("home01");
            }
            visit_shop_if_worth_it();
            if (HasFatalFailure()) return;
        }

        earn_every_costume();
        if (HasFatalFailure()) return;

        // The coming-soon marker and its screen.
        walk_to_marker("soon");
        shot("soon_marker");
        tap("zef_play");
        ASSERT_TRUE(arrive_in("soon"));
        shot("soon");
        const auto* back = named("play_button");
        ASSERT_TRUE(back);
        tap_centre(*back);
        ASSERT_TRUE(arrive_in("map"));

        const json disk = settings_on_disk();
        for (const auto& l : disk["levels"]) {
            EXPECT_EQ(l["completed"], true) << l["name"];
            EXPECT_EQ(l["collected_stars"], l["max_stars"]) << l["name"];
        }
        EXPECT_EQ(helped_.size(), kChain.size());
        for (const auto& s : disk["shop_skins"]) EXPECT_EQ(s["sold"], true) << s["path"];
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        std::printf("[ chain    ] %s: %.1f game minutes played in %.1f s of wall time; %d costumes bought\n",
                    c.name, runtime->now() / 60000.0, wall, bought_);
    }

    struct fastest {
        std::string id;
        size_t position;
        double rate;  // stars a game minute
    };
    std::optional<fastest> fastest_;
    std::vector<road> all_roads_;
    std::set<std::string> helped_;
    std::set<int> prices_seen_;
    bool shop_seen_ = false;
    int earned_ = 0, spent_ = 0, bought_ = 0, shots_ = 0;
};

TEST_P(Chain, PlaysTheWholeGameFromTheTitleToTheComingSoonScreen) { play_chain(); }

INSTANTIATE_TEST_SUITE_P(Runs, Chain,
                         ::testing::Values(ChainCase{"en_16x9", "en", 1136, 768}, ChainCase{"ja_4x3", "ja", 1024, 768}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef::testing
