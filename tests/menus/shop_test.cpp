// The skin shop, booted for real: buying against the stars of the settings file, the lever's turn
// through the catalogue, the price tag, the dress button and the curtain, the star counter, the
// way back to the map, and the shop's data.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/image.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "tests/menus/menu_fixture.h"
#include "tests/tools/picture_probe.h"
#include "tools/scenario/frame_match.h"

namespace zef {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kSettle = 1600.0;  // a mannequin's arrival, the price tag's fall, the fades
// The hero's head without a costume, from his own image list.
const std::set<std::string> kPlainHead = {"res/zef/zef_head.png"};

// Fixture for tests that enter the shop from the map in a running game. Tests act by tapping
// pictures found by frame or by name and then let game time pass with wait(). Results are read
// from the display tree, the recorded sound effects, the settings in memory through live(), and
// the settings file through settings_on_disk().
class ShopTest : public testing::MenuTest {
protected:
    // Boots on the map with these settings in the documents folder, then enters the shop and waits
    // until it has settled.
    void open_shop(const json& settings = json::object()) {
        // The file has to be written before the boot, so that the starting game finds it. An empty
        // object writes nothing, which leaves the game with its defaults.
        if (!settings.empty()) testing::write_file(docs.path() / "settings.json", settings.dump());
        boot_on_map();
        enter("shop");
        runtime->wait(kSettle);
    }

    // Finds by name whether the object is visible or not, and gives null when there is none;
    // visibility needs a separate check, as in price_tag_shown().
    engine::DisplayObject* named(const std::string& name) {
        return engine::findObject(view(), [&](const engine::DisplayObject& o) { return o.name == name; });
    }
    // The visible object drawn from a frame, or null.
    const engine::DisplayObject* shown(const std::string& frame) {
        const auto found = testing::find_drawn(view(), frame);
        return found.empty() ? nullptr : found.front();
    }
    void tap(const engine::DisplayObject& o) {
        const engine::Bounds b = o.contentBounds();
        runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
    // Taps the visible object drawn from the frame; false when there is none.
    bool tap_frame(const std::string& frame) {
        const auto* o = shown(frame);
        if (o) tap(*o);
        // A true result says that a tap was sent, not that the button accepted it; tests on held
        // or fading buttons rely on that.
        return o != nullptr;
    }
    // Turns the lever and waits until it can be turned again.
    void turn() {
        ASSERT_TRUE(tap_frame("button_rotate"));
        // 2100 ms is just over the two seconds for which the lever ignores taps after a turn, so a
        // second turn() right after this one is taken.
        runtime->wait(2100);
    }

    // The digits of a number group, left to right ("" for none).
    static std::string digits(const engine::DisplayObject* group) {
        // A missing group gives "?" and a group without digits gives "", so a check for an empty
        // price cannot pass just because the group was not found.
        if (!group || !group->isGroup()) return "?";
        std::vector<std::pair<double, std::string>> found;
        const std::function<void(const engine::DisplayObject&)> walk = [&](const engine::DisplayObject& o) {
            // Groups are descended into and not examined themselves. Visibility is not looked at,
            // so the digits of a hidden price tag are still read, as the school_sold case expects.
            if (o.isGroup()) {
                for (const auto& c : static_cast<const engine::Group&>(o).children()) walk(*c);
                return;
            }
            const json* p = o.propsIfAny();
            if (p && p->contains("frame_name")) {
                const std::string f = (*p)["frame_name"];
                // One-character names that are digits count; longer ones such as plate_star drop
                // out. The cast to unsigned char is needed because isdigit has undefined behaviour
                // for negative char values.
                if (f.size() == 1 && std::isdigit(static_cast<unsigned char>(f[0])))
                    found.emplace_back(o.contentBounds().xMin, f);
            }
        };
        walk(*group);
        // Pairs sort by their left edge first, so tree order does not matter: a 5 at x 20, a 2 at
        // x 10 and a 0 at x 30 come out as 250.
        std::sort(found.begin(), found.end());
        std::string out;
        for (const auto& [x, f] : found) out += f;
        return out;
    }
    std::string star_counter() { return digits(named("star_counter")); }
    bool price_tag_shown() {
        auto* tag = named("price_tag");
        return tag && tag->effectivelyVisible();
    }
    std::string price() { return digits(named("price_number")); }

    // The sheets that the pictures of an attachment come from inside a group ("res/zef/school/skin.png").
    static std::set<std::string> sheets_of(const engine::DisplayObject* root, const std::string& frame) {
        std::set<std::string> out;
        if (!root) return out;
        // Costumes share frame names, so zef_head alone does not tell them apart; the sheet it was
        // cut from does. The predicate returns false throughout, which makes findObject walk the
        // whole tree and turns the search into a collection.
        engine::findObject(*root, [&](const engine::DisplayObject& o) {
            const json* p = o.propsIfAny();
            if (o.kind() == engine::DisplayObject::Kind::Image && p && p->value("frame_name", "") == frame) {
                // The Kind check just above makes this cast valid. Pictures cut from a sheet are
                // named by the sheet's path relative to the resource folder, others by their
                // filepath property.
                const auto& image = static_cast<const engine::Image&>(o);
                out.insert(image.sheet() ? fs::relative(image.sheet()->path(), ZEF_TEST_RES_DIR).string()
                                         : p->value("filepath", ""));
            }
            return false;
        });
        return out;
    }
    // The mannequin in front: the one whose arrival is over and that is not faded out.
    std::set<std::string> mannequin_heads() {
        std::set<std::string> out;
        // The two mannequins take turns, and while one fades out both can be visible. The opacity
        // limit of 0.5 on the head then leaves out the one that is going.
        for (const char* name : {"maneken_a", "maneken_b"}) {
            auto* m = named(name);
            if (!m || !m->effectivelyVisible()) continue;
            engine::findObject(*m, [&](const engine::DisplayObject& o) {
                const json* p = o.propsIfAny();
                if (p && p->value("frame_name", "") == "zef_head" && o.effectiveAlpha() > 0.5) {
                    const auto& image = static_cast<const engine::Image&>(o);
                    // A head that comes from no sheet adds nothing, so the result is empty for
                    // skins that bring no head of their own, such as normal and roller.
                    if (image.sheet()) out.insert(fs::relative(image.sheet()->path(), ZEF_TEST_RES_DIR).string());
                }
                return false;
            });
        }
        return out;
    }
    std::set<std::string> hero_heads() { return sheets_of(named("zef"), "zef_head"); }

    // Counts how often the effect appears in the recorded list. The list is not reset between
    // checks, so tests expect running totals, for instance 1 click after the first turn and 2
    // after the second.
    int count(const std::string& effect) const {
        const auto e = effects();
        return static_cast<int>(std::count(e.begin(), e.end(), effect));
    }
    json& live() { return record().GD->settings; }
};

// --- Buying --------------------------------------------------------------------------------------

struct BuyCase {
    const char* name;
    int stars;
    bool sells;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages; without it the parameter would appear as raw bytes.
void PrintTo(const BuyCase& c, std::ostream* os) { *os << c.name; }

class ShopBuy : public ShopTest, public ::testing::WithParamInterface<BuyCase> {};

// A purchase needs more stars than the price.
TEST_P(ShopBuy, SellsOnlyForMoreStarsThanThePrice) {
    const BuyCase& c = GetParam();
    open_shop({{"total_stars", c.stars}});
    turn();  // normal -> school, 10 stars
    EXPECT_EQ(price(), "10");
    ASSERT_TRUE(tap_frame("button_buy"));
    runtime->wait(kSettle);

    // Read once after the purchase has settled; the checks below compare the file, so a change
    // held in memory alone would fail them.
    const json disk = settings_on_disk();
    if (c.sells) {
        EXPECT_EQ(disk["total_stars"], c.stars - 10);
        EXPECT_TRUE(disk["total_stars"].is_number_integer());
        EXPECT_EQ(disk["shop_skins"][1]["sold"], true);
        EXPECT_EQ(disk["zef_skin"], "res/zef/school");
        EXPECT_EQ(disk["show_shop_adv"], false);
        EXPECT_EQ(count("lab_get_star"), 1);
        EXPECT_EQ(count("wrong"), 0);
        // Buying dresses the hero as well, so the curtain falls without a tap on the dress button.
        EXPECT_EQ(count("home_curtain"), 1);
        EXPECT_EQ(star_counter(), std::to_string(c.stars - 10));
        EXPECT_NE(shown("button_dress_green"), nullptr);
        EXPECT_EQ(shown("button_buy"), nullptr);
        runtime->wait(2000);  // the curtain has risen
        EXPECT_EQ(hero_heads(), std::set<std::string>{"res/zef/school/skin.png"});
        EXPECT_EQ(count("zef_congrat"), 1);
    } else {
        EXPECT_EQ(disk["total_stars"], c.stars);
        EXPECT_EQ(disk["shop_skins"][1]["sold"], false);
        EXPECT_EQ(disk["zef_skin"], "res/zef/normal");
        EXPECT_EQ(disk["show_shop_adv"], true);
        EXPECT_EQ(count("wrong"), 1);
        EXPECT_EQ(count("lab_get_star"), 0);
        EXPECT_EQ(count("home_curtain"), 0);
        EXPECT_NE(shown("button_buy"), nullptr);
        runtime->wait(2000);
        EXPECT_EQ(hero_heads(), kPlainHead);
    }
}

// The three cases stand around the price of 10: 11 stars buy and leave 1, exactly 10 are refused
// because the balance must exceed the price, and 9 are refused too.
INSTANTIATE_TEST_SUITE_P(Shop, ShopBuy,
                         ::testing::Values(BuyCase{"eleven_stars", 11, true}, BuyCase{"ten_stars", 10, false},
                                           BuyCase{"nine_stars", 9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopTest, ASoldSkinIsNotChargedAgainWhileTheButtonFades) {
    open_shop({{"total_stars", 100}});
    turn();
    const auto* buy = shown("button_buy");
    ASSERT_NE(buy, nullptr);
    // The place is copied while the button rests, so the second tap goes to the same point even if
    // the button has moved, shrunk or gone by then.
    const engine::Bounds b = buy->contentBounds();
    runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    runtime->wait(150);  // still fading, still partly visible
    ASSERT_NE(shown("button_buy"), nullptr);
    runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    runtime->wait(kSettle);
    // One charge leaves 100 - 10 = 90; a second would leave 80. There is no "wrong" sound either:
    // the second tap is ignored, not refused.
    EXPECT_EQ(settings_on_disk()["total_stars"], 90);
    EXPECT_EQ(count("lab_get_star"), 1);
    EXPECT_EQ(count("wrong"), 0);
}

TEST_F(ShopTest, TheBuyButtonTakesTouchesOnlyOnceItHasFadedIn) {
    open_shop({{"total_stars", 100}});
    ASSERT_TRUE(tap_frame("button_rotate"));
    runtime->wait(200);
    ASSERT_NE(shown("button_buy"), nullptr);  // growing in
    // This tap is sent 200 ms after the turn, while the button is visible but does not yet take
    // touches; the one at 700 ms (200 + 100 + 400) is accepted.
    ASSERT_TRUE(tap_frame("button_buy"));
    runtime->wait(100);
    EXPECT_EQ(count("lab_get_star"), 0);
    EXPECT_EQ(live()["total_stars"], 100);
    runtime->wait(400);
    ASSERT_TRUE(tap_frame("button_buy"));
    runtime->wait(100);
    EXPECT_EQ(count("lab_get_star"), 1);
    EXPECT_EQ(settings_on_disk()["total_stars"], 90);
}

TEST_F(ShopTest, TheDressButtonTakesNoTouchWhileItFadesOut) {
    // school is sold, so the turn to baseball fades the dress button out.
    json skins = default_settings("en")["shop_skins"];
    skins[1]["sold"] = true;
    open_shop({{"total_stars", 5}, {"shop_skins", skins}, {"zef_skin", "res/zef/school"}});
    const auto* dress = shown("button_dress_green");
    ASSERT_NE(dress, nullptr);
    const engine::Bounds b = dress->contentBounds();
    ASSERT_TRUE(tap_frame("button_rotate"));
    runtime->wait(150);
    ASSERT_NE(shown("button_dress_green"), nullptr);
    runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    runtime->wait(kSettle);
    // The curtain falls on an accepted dress tap even for the skin already worn, so its missing
    // sound shows that the fading button ignored the tap.
    EXPECT_EQ(count("home_curtain"), 0);
    EXPECT_EQ(live()["zef_skin"], "res/zef/school");
    EXPECT_EQ(shown("button_dress_green"), nullptr);
    EXPECT_NE(shown("button_buy"), nullptr);
}

// --- Dressing ------------------------------------------------------------------------------------

TEST_F(ShopTest, DressingASoldSkinDropsTheCurtainSavesAndCheers) {
    json skins = default_settings("en")["shop_skins"];
    skins[2]["sold"] = true;  // baseball
    open_shop({{"shop_skins", skins}});
    EXPECT_EQ(hero_heads(), kPlainHead);
    turn();  // school, not sold
    turn();  // baseball, sold
    EXPECT_FALSE(price_tag_shown());
    ASSERT_TRUE(tap_frame("button_dress_green"));
    // Two frames are enough for the choice to be in the file: saving does not wait for the
    // curtain.
    runtime->frames(2);
    EXPECT_EQ(settings_on_disk()["zef_skin"], "res/zef/baseball");
    // Two turns and the dress button make three, since lever and button share one click sound.
    EXPECT_EQ(count("button_green_click"), 3);
    EXPECT_EQ(count("home_curtain"), 1);
    runtime->wait(300);  // behind the curtain: still the old costume
    EXPECT_TRUE(hero_heads().count("res/zef/baseball/skin.png") == 0);
    // By 300 + 400 = 700 ms after the tap the costume has changed behind the curtain; the cheer
    // comes later, within the 1500 ms that follow.
    runtime->wait(400);
    EXPECT_EQ(hero_heads(), std::set<std::string>{"res/zef/baseball/skin.png"});
    EXPECT_EQ(count("zef_congrat"), 0);
    runtime->wait(1500);
    EXPECT_EQ(count("zef_congrat"), 1);
}

TEST_F(ShopTest, DressingTheSkinWornStillDropsTheCurtainAndCheers) {
    open_shop();
    ASSERT_TRUE(tap_frame("button_dress_green"));
    runtime->wait(2500);
    EXPECT_EQ(count("home_curtain"), 1);
    EXPECT_EQ(count("zef_congrat"), 1);
    EXPECT_EQ(settings_on_disk()["zef_skin"], "res/zef/normal");
}

// --- The lever -----------------------------------------------------------------------------------

TEST_F(ShopTest, DressingHoldsTheLeverForHalfASecond) {
    open_shop();
    ASSERT_TRUE(tap_frame("button_dress_green"));
    runtime->wait(300);
    // The tap comes 300 ms after dressing, inside the half second for which the lever is held, so
    // no turn starts. tap_frame still returns true because the lever's picture is there to tap.
    ASSERT_TRUE(tap_frame("button_rotate"));
    runtime->wait(kSettle);
    EXPECT_EQ(count("button_green_click"), 1);  // the dress button's only
    EXPECT_EQ(price(), "");                     // still the normal skin
    runtime->wait(500);  // the lever's own guard, closed by that release, opens again
    ASSERT_TRUE(tap_frame("button_rotate"));
    runtime->wait(kSettle);
    EXPECT_EQ(count("button_green_click"), 2);
    EXPECT_EQ(price(), "10");
}

TEST_F(ShopTest, TheLeverWrapsFromTheLastSkinToTheFirstAndRestsTwoSeconds) {
    // Roller is the last entry of the catalogue, so the next turn must wrap round to normal at the
    // front.
    open_shop({{"zef_skin", "res/zef/roller"}});
    EXPECT_EQ(price(), "250");
    EXPECT_EQ(mannequin_heads(), std::set<std::string>{});  // roller dresses the legs only
    ASSERT_TRUE(tap_frame("button_rotate"));
    runtime->wait(1000);
    EXPECT_EQ(count("button_green_click"), 1);
    ASSERT_TRUE(tap_frame("button_rotate"));  // within the guard: nothing
    // This brings the time since the first turn to 1600 ms. The ignored tap must not start a rest
    // period of its own, or the turn at 2100 ms would be refused.
    runtime->wait(600);
    EXPECT_EQ(count("button_green_click"), 1);
    EXPECT_FALSE(price_tag_shown());  // normal is sold
    EXPECT_NE(shown("button_dress_green"), nullptr);
    EXPECT_EQ(shown("button_buy"), nullptr);

    runtime->wait(500);  // 2100 ms after the turn
    ASSERT_TRUE(tap_frame("button_rotate"));
    runtime->wait(kSettle);
    EXPECT_EQ(count("button_green_click"), 2);
    EXPECT_TRUE(price_tag_shown());
    EXPECT_EQ(price(), "10");
    EXPECT_EQ(mannequin_heads(), std::set<std::string>{"res/zef/school/skin.png"});
}

TEST_F(ShopTest, EveryTurnShowsTheNextSkinOnAMannequin) {
    open_shop({{"total_stars", 3}});
    // The shop opens on normal, so the list starts with the second skin and ends, after seven
    // turns, back on normal with no price. The empty head next to 250 is roller, which dresses the
    // legs.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"10", "res/zef/school/skin.png"},      {"50", "res/zef/baseball/skin.png"},
        {"100", "res/zef/propeller/skin.png"},  {"150", "res/zef/matros/skin.png"},
        {"200", "res/zef/bee/skin.png"},        {"250", ""},
        {"", ""}};
    for (const auto& [price_digits, head] : expected) {
        ASSERT_TRUE(tap_frame("button_rotate"));
        runtime->wait(2100);
        EXPECT_EQ(price(), price_digits) << head;
        EXPECT_EQ(price_tag_shown(), !price_digits.empty()) << price_digits;
        EXPECT_EQ(mannequin_heads(), head.empty() ? std::set<std::string>{} : std::set<std::string>{head})
            << price_digits;
    }
    EXPECT_EQ(settings_on_disk()["total_stars"], 3);
}

// --- The price tag, the start and the star counter -------------------------------------------------

struct StartCase {
    const char* name;
    json settings;
    std::string price;  // "" for an empty number
    bool tag;
    bool buy;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// Takes a position in the default catalogue: 1 is school, 2 baseball, 4 matros. The other entries
// keep their default state.
json sold_skins(int index) {
    json skins = default_settings("en")["shop_skins"];
    skins[index]["sold"] = true;
    return skins;
}

// Adds a second bee at a price of 7 behind the regular one at 200. Starting with bee worn then
// shows which entry wins: the last, so the tag reads 7.
json doubled_bee() {
    json skins = default_settings("en")["shop_skins"];
    skins.push_back({{"path", "res/zef/bee"}, {"price", 7}, {"sold", false}});
    return skins;
}

class ShopStart : public ShopTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ShopStart, ShowsTheSkinWornWithItsPriceTag) {
    const StartCase& c = GetParam();
    open_shop(c.settings);
    EXPECT_EQ(price(), c.price);
    EXPECT_EQ(price_tag_shown(), c.tag);
    EXPECT_EQ(shown("button_buy") != nullptr, c.buy);
    EXPECT_EQ(shown("button_dress_green") != nullptr, !c.buy);
}

// The school_sold case keeps the digits 10 although its tag is hidden, because the number group is
// still filled; normal has no digits at all.
INSTANTIATE_TEST_SUITE_P(
    Shop, ShopStart,
    ::testing::Values(StartCase{"normal", json::object(), "", false, false},
                      StartCase{"school_unsold", {{"zef_skin", "res/zef/school"}}, "10", true, true},
                      StartCase{"school_sold", {{"zef_skin", "res/zef/school"}, {"shop_skins", sold_skins(1)}}, "10",
                                false, false},
                      StartCase{"bee", {{"zef_skin", "res/zef/bee"}}, "200", true, true},
                      StartCase{"last_of_two_entries", {{"zef_skin", "res/zef/bee"}, {"shop_skins", doubled_bee()}},
                                "7", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopTest, TheStartSkinIsOnTheMannequinAndTheHero) {
    open_shop({{"zef_skin", "res/zef/matros"}, {"shop_skins", sold_skins(4)}});
    EXPECT_EQ(mannequin_heads(), std::set<std::string>{"res/zef/matros/skin.png"});
    EXPECT_EQ(hero_heads(), std::set<std::string>{"res/zef/matros/skin.png"});
}

struct CounterCase {
    int stars;
    std::string shown;
};

class ShopCounter : public ShopTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(ShopCounter, ShowsTheStarsUpTo999) {
    open_shop({{"total_stars", GetParam().stars}});
    EXPECT_EQ(star_counter(), GetParam().shown);
    // The star lies left of the digits, the whole counter on its plate.
    auto* counter = named("star_counter");
    auto* plate = named("price_back");
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(plate, nullptr);
    const engine::Bounds c = counter->contentBounds(), p = plate->contentBounds();
    EXPECT_NEAR((c.xMin + c.xMax) / 2, (p.xMin + p.xMax) / 2, 1.0);
    EXPECT_NEAR((c.yMin + c.yMax) / 2, (p.yMin + p.yMax) / 2, 1.0);
    const auto* star = testing::find_drawn(*counter, "plate_star").front();
    EXPECT_LT(star->contentBounds().xMax, c.xMax);
    // The star's left edge is the counter's left edge, while its right edge stays short of the
    // counter's, so the digits must reach further to the right.
    EXPECT_EQ(star->contentBounds().xMin, c.xMin);
}

// 1500 lies above the cap and shows as 999; 999 itself checks that the limit is still shown as it
// is.
INSTANTIATE_TEST_SUITE_P(Shop, ShopCounter,
                         ::testing::Values(CounterCase{0, "0"}, CounterCase{42, "42"}, CounterCase{999, "999"},
                                           CounterCase{1500, "999"}),
                         [](const auto& info) { return std::to_string(info.param.stars); });

// --- Leaving -------------------------------------------------------------------------------------

struct BackCase {
    const char* name;
    bool by_key;
    // The map is told by which way the shop was left: fromlevel is shop for the button and
    // key_back for the key.
    json map_params;
};
void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class ShopBack : public ShopTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(ShopBack, LeadsToTheMapsWorldView) {
    const BackCase& c = GetParam();
    open_shop();
    EXPECT_EQ(record().prevscreen, "map");
    EXPECT_FALSE(record().onKeyBack);
    // Booting has already shown the map once; clearing that visit makes creates() count the return
    // alone, and params[0] hold the parameters of that return.
    map_visits.params.clear();
    if (c.by_key) {
        runtime->key("back");
    } else {
        auto* button = named("back_button");
        ASSERT_NE(button, nullptr);
        const engine::Bounds b = button->contentBounds();
        EXPECT_NEAR(b.xMin, getXOffset() + 10, 1e-6);
        EXPECT_NEAR(b.yMin, getYOffset() + 10, 1e-6);
        tap(*button);
    }
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    ASSERT_EQ(map_visits.creates(), 1);
    EXPECT_EQ(map_visits.params[0], c.map_params);
    EXPECT_EQ(count("button_red_click"), c.by_key ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Shop, ShopBack,
                         ::testing::Values(BackCase{"back_button", false, {{"fromlevel", "shop"}}},
                                           BackCase{"back_key", true, {{"fromlevel", "key_back"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopTest, PlaysTheLabyrinthThemeQuietlyAndForEver) {
    open_shop();
    const auto* theme = audio->playing(1);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(fs::path(theme->path).stem(), "lab1_theme");
    EXPECT_EQ(theme->loops, -1);
    EXPECT_FLOAT_EQ(theme->volume, 0.3f);
}

// --- The shop's data -----------------------------------------------------------------------------

json read_built(const std::string& path) {
    // With exceptions switched off by the last argument, broken JSON gives a discarded value; its
    // is_object() and contains() are false, so callers fail on a check and not on a throw.
    return json::parse(testing::read_file(fs::path(ZEF_TEST_RES_DIR) / path), nullptr, false);
}

class ShopData : public ShopTest {
protected:
    // Boots the game without entering the shop; the tests need its image helper to gather the
    // sheets in which pictures are looked up. A frame whose sheet is not on this list makes
    // in_sheets() false.
    void SetUp() override {
        boot(options());
        runtime->wait(kFade + 100);
        sheets = record().ih->collectSheets("res.shop", {{.text = "shop_atlas"},
                                                         {.atlas = "res.main.plate_atlas"},
                                                         {.atlas = "res.common.numbers_atlas"},
                                                         {.atlas = "res.common.interface_atlas"},
                                                         {.atlas = "res.zef.zef_atlas"}});
    }
    bool in_sheets(const std::string& frame) { return record().ih->findEntryInSheets(frame, sheets) != nullptr; }

    sheet_list sheets;
};

TEST_F(ShopData, TheLayoutHasEveryLayerAndRoleAndItsPicturesAreInTheSheets) {
    const json layout = read_built("res/shop/gorvel_shop.json");
    ASSERT_TRUE(layout.contains("gorvel_shop") && layout["gorvel_shop"].is_array());
    std::set<std::string> layers;
    std::map<std::string, std::string> roles;  // asset -> its layer
    for (const json& layer : layout["gorvel_shop"]) {
        const std::string name = layer.at("name");
        layers.insert(name);
        for (const json& item : layer.at("assets")) {
            for (const char* field : {"asset", "name", "width", "height", "x", "y", "xPoints", "yPoints", "xScale",
                                      "yScale", "xFlip", "yFlip", "alpha", "anchorX", "anchorY", "rotation",
                                      "userprops"})
                EXPECT_TRUE(item.contains(field)) << name << ": " << item.dump() << " lacks " << field;
            const std::string asset = item.at("asset");
            roles[asset] = name;
            const std::string frame = layout_frame_name(asset);
            // These assets are exempt from the sheet check; a picture matched here can be missing
            // from the sheets without failing the test.
            const bool taken = name == "star_count" || asset == "price_button_png" || asset == "birka2_png" ||
                               frame == "number_0";
            if (!taken) {
                EXPECT_TRUE(in_sheets(frame)) << name << ": " << asset;
            }
        }
    }
    for (const char* name : {"zef", "maneken", "shesterenki", "knopka", "shtora", "buy", "star_count", "arc"})
        EXPECT_TRUE(layers.count(name)) << name;
    EXPECT_EQ(roles["price_back_png"], "arc");
    EXPECT_EQ(roles["price_button_png"], "buy");
    // Presence is checked first, because operator[] on the next line would insert an empty layer
    // name for a missing asset, and that differs from "buy" and would pass.
    EXPECT_TRUE(roles.count("button_dress_png"));
    EXPECT_NE(roles["button_dress_png"], "buy");
    for (const char* frame : {"button_buy", "button_dress_green", "button_rotate", "plate_star", "button_back"})
        EXPECT_TRUE(in_sheets(frame)) << frame;
    for (int d = 0; d <= 9; ++d) EXPECT_TRUE(in_sheets(std::to_string(d))) << d;
}

struct ExportCase {
    const char* path;
    std::vector<std::string> animations;
    // Pictures that need no frame in the sheets; the export is still expected to name them.
    std::set<std::string> drawn_by_code;
};

TEST_F(ShopData, TheExportsHaveTheirAnimationsAndTheirPicturesAreInTheSheets) {
    const std::vector<ExportCase> cases = {
        {"res/shop/maneken.json", {"anim_1", "anim_2"}, {}},
        {"res/shop/cennik.json", {"in", "out"}, {"num"}},
        {"res/shop/shesterenki.json", {"idle", "anim"}, {}},
        {"res/shop/knopka.json", {"idle", "anim"}, {"ellow_button"}},
        {"res/shop/shtora.json", {"anim"}, {}},
        {"res/zef/run_zef.json", {"idle_1", "congrat"}, {}},
    };
    for (const ExportCase& c : cases) {
        const json e = read_built(c.path);
        ASSERT_TRUE(e.is_object()) << c.path;
        for (const auto& a : c.animations) EXPECT_TRUE(e["animations"].contains(a)) << c.path << ": " << a;
        std::set<std::string> by_code;
        for (const auto& [skin, slots] : e["skins"].items()) {
            for (const auto& [slot, keys] : slots.items()) {
                for (const auto& [key, attachment] : keys.items()) {
                    // An attachment may name its picture explicitly; without a name its key serves
                    // as the frame name.
                    const std::string picture = attachment.value("name", key);
                    if (c.drawn_by_code.count(picture)) {
                        by_code.insert(picture);
                        continue;
                    }
                    EXPECT_TRUE(in_sheets(picture)) << c.path << ": " << picture;
                }
            }
        }
        // Comparing the whole set also catches the opposite case: a picture listed as drawn by
        // code that the export no longer uses.
        EXPECT_EQ(by_code, c.drawn_by_code) << c.path;
    }
    const json hero = read_built("res/zef/run_zef.json");
    EXPECT_TRUE(hero["events"].contains("congrat"));
}

TEST_F(ShopData, EverySkinOfTheCatalogueHasItsMannequinOffsets) {
    const json defaults = default_settings("en");
    for (const json& skin : defaults["shop_skins"]) {
        const fs::path folder = fs::path(ZEF_TEST_RES_DIR) / skin["path"].get<std::string>();
        EXPECT_TRUE(read_built(skin["path"].get<std::string>() + "/offsets_maneken.json").is_object()) << folder;
        EXPECT_TRUE(fs::exists(folder / "skin.json")) << folder;
    }
}

// A resource folder that links to the built one, leaving out some files of res/shop.
class ShopMissingData : public ShopTest {
protected:
    // Makes res/shop a real folder of links to single files and links the other entries of res
    // whole. Files can then be left out of the shop without touching the built resources.
    void make_resources(const std::set<std::string>& left_out) {
        const fs::path real = fs::path(ZEF_TEST_RES_DIR) / "res";
        const fs::path res = resources.path() / "res";
        fs::create_directories(res / "shop");
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "shop") fs::create_directory_symlink(entry.path(), res / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(real / "shop"))
            if (!left_out.count(entry.path().filename().string()))
                fs::create_symlink(entry.path(), res / "shop" / entry.path().filename());
    }
    testing::TempDir resources;
};

TEST_F(ShopMissingData, OpensAndLeavesWithoutItsLayoutOrExports) {
    make_resources({"gorvel_shop.json", "maneken.json", "cennik.json", "knopka.json"});
    BootOptions b = options();
    b.resource_dir = resources.path();
    boot_on_map(std::move(b));
    enter("shop");
    runtime->wait(kSettle);
    EXPECT_EQ(scene(), "shop");
    EXPECT_NE(shown("plate_star"), nullptr);  // the star counter still counts
    auto* back = named("back_button");
    ASSERT_NE(back, nullptr);
    tap(*back);
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
}

// --- A picture -----------------------------------------------------------------------------------

TEST_F(ShopTest, AScreenshotShowsTheShop) {
    open_shop({{"total_stars", 42}, {"zef_skin", "res/zef/bee"}});
    const fs::path shot = fs::path(ZEF_TEST_BINARY_DIR) / "shots" / "shop.png";
    fs::create_directories(shot.parent_path());
    ASSERT_TRUE(runtime->screenshot(shot.string()));
    const picture_probe::Surface s = picture_probe::decode(shot);
    ASSERT_NE(s, nullptr) << IMG_GetError();
    // Nothing of the picture is left black by the fade.
    int black = 0;
    // Samples one pixel in 16 along both axes. A 1136 by 768 picture would give 71 x 48 = 3408
    // samples, of which fewer than 200 may be near black; a picture left dark by the fade would
    // fail.
    for (int y = 0; y < s->h; y += 16) {
        for (int x = 0; x < s->w; x += 16) {
            const SDL_Color c = picture_probe::pixel(*s, x, y);
            if (c.r < 8 && c.g < 8 && c.b < 8) ++black;
        }
    }
    EXPECT_LT(black, 200);
}

}  // namespace
}  // namespace zef
