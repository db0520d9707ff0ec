// Screenshots of the game's screens drawn from the generated pictures: the buttons a child
// presses show their symbols (play, settings, help, back, close, repeat) in their role's colour,
// and the numbers sheet draws ten digits that differ from one another.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/test_level.h"
#include "menus/map_hero_fixture.h"
#include "tools/picture_probe.h"

namespace zef {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using picture_probe::decode;
using picture_probe::pixel;
using picture_probe::Surface;

// The symbols are white on a coloured body.
bool ink(SDL_Color c) { return c.r > 200 && c.g > 200 && c.b > 200; }

enum class Hue { green, red, blue, purple, orange };

bool of_hue(SDL_Color c, Hue hue) {
    switch (hue) {
        case Hue::green: return c.g > c.r + 30 && c.g > c.b + 30;
        case Hue::red: return c.r > c.g + 60 && c.r > c.b + 60;
        case Hue::blue: return c.b > c.r + 60 && c.b > c.g + 10;
        case Hue::purple: return c.b > c.g + 40 && c.r > c.g + 10;
        case Hue::orange: return c.r > c.b + 80 && c.g > c.b + 20;
    }
    return false;
}

// A point of a symbol in its own square, -1 to 1 each way: white (on the symbol) or the body.
struct Probe {
    double u;
    double v;
    bool on_symbol;
};

struct Symbol {
    const char* name;
    std::vector<Probe> probes;
};

const Symbol kPlay{"play", {{0, 0, true}, {-0.3, 0.3, true}, {0.2, -0.2, true}, {-0.85, 0, false}, {0.5, -0.55, false}, {0.5, 0.55, false}}};
const Symbol kSettings{"settings", {{0, 0, false}, {0.42, 0, true}, {0, -0.42, true}, {-0.42, 0, true}, {0, 0.42, true}, {0.98, 0, false}}};
const Symbol kBack{"back", {{0.3, 0, true}, {-0.45, 0, true}, {-0.1, -0.5, true}, {-0.1, 0.5, true}, {0.35, -0.5, false}, {0.35, 0.5, false}}};
const Symbol kClose{"close", {{0, 0, true}, {0.4, 0.4, true}, {-0.4, -0.4, true}, {0.4, -0.4, true}, {0, -0.6, false}, {0.6, 0, false}, {0, 0.6, false}}};
const Symbol kRepeat{"repeat", {{-0.55, 0, true}, {0, 0.55, true}, {0, 0, false}}};
// The question mark is a glyph: white in its middle column, the body at both sides.
const Symbol kHelp{"help", {{-0.85, 0, false}, {0.85, 0, false}}};

class ArtScreens : public testing::MapWorldTest {
protected:
    // A screenshot of what the screen shows now, kept in the build folder for a look by eye.
    Surface shoot(const std::string& name) {
        const fs::path shot = fs::path(ZEF_TEST_BINARY_DIR) / "shots" / "art" / (name + ".png");
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(runtime->screenshot(shot.string()));
        Surface s = decode(shot);
        EXPECT_TRUE(s) << IMG_GetError();
        return s;
    }

    // The button drawn from `frame` shows `symbol` on a body of `hue`.
    void expect_button(const SDL_Surface& shot, const std::string& frame, const Symbol& symbol, Hue hue) {
        SCOPED_TRACE(frame + " shows " + symbol.name);
        const auto found = shown(frame);
        ASSERT_FALSE(found.empty()) << "nothing on the screen is drawn from " << frame;
        const engine::Bounds b = found.front()->contentBounds();
        // A button may be drawn mirrored (the settings panel's back points the way it slides).
        double mirror = 1;
        for (const engine::DisplayObject* o = found.front(); o; o = o->parent()) mirror *= o->xScale < 0 ? -1 : 1;
        // The body sits in the frame, its rim and shadow around it; the symbol square in its middle.
        const double w = b.xMax - b.xMin;
        const double h = b.yMax - b.yMin;
        const double side = std::min(w, h);
        const double inner = std::min(w - side * 0.16, h - side * 0.195);
        const double half = inner * 0.56 / 2;
        const double cx = (b.xMin + b.xMax) / 2;
        const double cy = b.yMin + (h - side * 0.035) / 2;
        auto at = [&](double u, double v) {
            return pixel(shot, static_cast<int>(cx + mirror * u * half), static_cast<int>(cy + v * half));
        };
        for (const auto& p : symbol.probes) {
            const SDL_Color c = at(p.u, p.v);
            if (p.on_symbol) {
                EXPECT_TRUE(ink(c)) << "no symbol at (" << p.u << ", " << p.v << "): " << int(c.r) << " " << int(c.g)
                                    << " " << int(c.b);
            } else {
                EXPECT_TRUE(!ink(c) && of_hue(c, hue)) << "no body at (" << p.u << ", " << p.v << "): " << int(c.r)
                                                       << " " << int(c.g) << " " << int(c.b);
            }
        }
        // Some of the symbol square is white and most of it is not: a symbol, not a blank or a box.
        int white = 0;
        int all = 0;
        for (double v = -0.9; v <= 0.9; v += 0.1) {
            for (double u = -0.9; u <= 0.9; u += 0.1) {
                white += ink(at(u, v));
                ++all;
            }
        }
        EXPECT_GT(white, all / 12) << white << " of " << all;
        EXPECT_LT(white, all * 2 / 3) << white << " of " << all;
        if (std::string(symbol.name) == "help") {
            int column = 0;
            for (double v = -0.8; v <= 0.8; v += 0.1) column += ink(at(0, v)) || ink(at(0.1, v)) || ink(at(-0.1, v));
            EXPECT_GE(column, 6) << "the question mark's stroke and dot";
        }
    }

    void open_plate_at_ants() {
        json s = testing::settings_with_completed({"home01"});
        s["zef_map_coords"] = {{"x", 850}, {"y", 1150}, {"xScale", 1}};
        boot_world(s, 1500);
        ASSERT_TRUE(is_shown("zef_play"));
        tap("zef_play");
        runtime->wait(500);
    }
};

TEST_F(ArtScreens, TheTitleShowsPlaySettingsAndHelp) {
    boot_map();
    const Surface shot = shoot("title");
    ASSERT_TRUE(shot);
    expect_button(*shot, "main_play", kPlay, Hue::green);
    expect_button(*shot, "main_sett", kSettings, Hue::purple);
    expect_button(*shot, "main_qe", kHelp, Hue::blue);
}

TEST_F(ArtScreens, TheSettingsPanelsBackShowsItsArrow) {
    boot_map();
    tap("main_sett");
    runtime->wait(1500);
    const Surface shot = shoot("settings");
    ASSERT_TRUE(shot);
    expect_button(*shot, "settings_back", kBack, Hue::red);
}

TEST_F(ArtScreens, TheWorldMapAndAPlateShowBackPlayHelpAndClose) {
    open_plate_at_ants();
    const Surface shot = shoot("plate");
    ASSERT_TRUE(shot);
    expect_button(*shot, "map_back", kBack, Hue::red);
    expect_button(*shot, "button_play_green_small", kPlay, Hue::green);
    expect_button(*shot, "button_quest", kHelp, Hue::blue);
    expect_button(*shot, "button_close", kClose, Hue::red);
}

TEST_F(ArtScreens, TheCutSceneShowsPlay) {
    boot_map();
    enter("kadr", {{"level", "ants01"}});
    const Surface shot = shoot("cut_scene");
    ASSERT_TRUE(shot);
    expect_button(*shot, "kadr_play", kPlay, Hue::green);
}

TEST_F(ArtScreens, TheShopAndTheHelpPageShowBack) {
    boot_map();
    enter("shop");
    runtime->wait(1600);
    const Surface shop = shoot("shop");
    ASSERT_TRUE(shop);
    expect_button(*shop, "back_button", kBack, Hue::red);

    enter("help", {{"fromlevel", "ants01"}});
    const Surface help = shoot("help");
    ASSERT_TRUE(help);
    expect_button(*help, "back_button", kBack, Hue::red);
    expect_button(*help, "button_play_green_small", kPlay, Hue::green);
}

TEST_F(ArtScreens, TheLevelCompletePanelShowsRepeat) {
    boot_map();
    // A level of the tests' own under a real id, ended at once.
    testing::test_level::visits visits;
    runtime->scenes().registerScene("lab06", [&visits] { return std::make_unique<testing::test_level>("lab06", visits); });
    enter("lab06");
    ASSERT_NE(visits.current, nullptr);
    visits.current->finish();
    runtime->wait(4000);
    ASSERT_TRUE(is_shown("congrat_b_reset"));
    const Surface shot = shoot("level_complete");
    ASSERT_TRUE(shot);
    expect_button(*shot, "congrat_b_reset", kRepeat, Hue::orange);
}

// The digits as the star counters and the panel draw them: each one's shape differs from every
// other's in a good share of its pixels.
TEST(ArtNumbers, TheTenDigitsDifferFromOneAnother) {
    const json module = json::parse(testing::read_file(fs::path(ZEF_TEST_SOURCE_DIR) / "res/common/numbers_atlas.json"));
    const Surface sheet = decode(fs::path(ZEF_TEST_RES_DIR) / "res/common/numbers_atlas.png");
    ASSERT_TRUE(sheet);
    std::vector<std::vector<bool>> shapes;
    constexpr int grid = 24;
    for (int d = 0; d <= 9; ++d) {
        const json& f = module["sheet"]["frames"][module["frameIndex"][std::to_string(d)].get<int>() - 1];
        const int x0 = f["x"];
        const int y0 = f["y"];
        const int w = f["width"];
        const int h = f["height"];
        // The digit's light face (inside its dark outline), sampled on one grid so digits of
        // different frame sizes compare.
        std::vector<bool> shape;
        int filled = 0;
        for (int j = 0; j < grid; ++j) {
            for (int i = 0; i < grid; ++i) {
                const SDL_Color c = pixel(*sheet, x0 + (2 * i + 1) * w / (2 * grid), y0 + (2 * j + 1) * h / (2 * grid));
                const bool on = c.a > 128 && c.r > 180 && c.g > 180;
                shape.push_back(on);
                filled += on;
            }
        }
        EXPECT_GT(filled, grid * grid / 20) << "digit " << d << " draws something";
        shapes.push_back(std::move(shape));
    }
    for (int a = 0; a <= 9; ++a) {
        for (int b = a + 1; b <= 9; ++b) {
            int differ = 0;
            for (std::size_t k = 0; k < shapes[a].size(); ++k) differ += shapes[a][k] != shapes[b][k];
            EXPECT_GT(differ, grid * grid / 25) << a << " and " << b << " look alike";
        }
    }
}

}  // namespace
}  // namespace zef
