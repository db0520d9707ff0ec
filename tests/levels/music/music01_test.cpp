// The snail choir: its layout, the flutes under the finger, the singing on the frame clock, the
// phrase buffer, matches, the lead's tap and the back button.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/clock.h"
#include "frame/main.h"
#include "levels/music/music_fixture.h"

namespace zef {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::MusicTest;

// --- The buffer ----------------------------------------------------------------------------------

std::vector<std::string> notes_of(const std::vector<int>& flutes) {
    std::vector<std::string> out;
    for (int f : flutes) out.push_back("f" + std::to_string(f));
    return out;
}

TEST(MusicBuffer, IsAWindowOverTheNotesPlayedAsLongAsThePhrase) {
    // Five notes a..e (1..5) matched a five-note phrase; then x (8) for a three-note phrase leaves
    // b, c, x in slots 1 to 3, and only three new notes make them the last three played.
    phrase_buffer b;
    for (int f : {1, 2, 3, 4, 5}) b.push(f, 5);
    EXPECT_TRUE(b.matches(notes_of({1, 2, 3, 4, 5}), 5));
    b.push(8, 3);
    EXPECT_EQ(std::vector<int>(b.slots.begin(), b.slots.begin() + 3), (std::vector<int>{2, 3, 8}));
    EXPECT_EQ(b.slots[3], 4) << "slots beyond the phrase keep what the longer one left";
    b.push(6, 3);
    b.push(7, 3);
    EXPECT_TRUE(b.matches(notes_of({8, 6, 7}), 3));

    // A phrase that begins with the notes that ended the one before needs fewer new notes.
    phrase_buffer c;
    for (int f : {3, 1, 4}) c.push(f, 3);
    EXPECT_TRUE(c.matches(notes_of({3, 1, 4}), 3));
    c.push(5, 3);
    EXPECT_TRUE(c.matches(notes_of({1, 4, 5}), 3));

    // Nothing matches an incompletely sung phrase or an empty slot.
    phrase_buffer d;
    d.push(2, 3);
    EXPECT_FALSE(d.matches(notes_of({2}), 3));
    EXPECT_FALSE(d.matches(notes_of({2, 0, 0}), 3));
}

// --- The scene -----------------------------------------------------------------------------------

class Music : public MusicTest {
protected:
    double created_at() const {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            if (it->first == "music01") return it->second;
        return 0;
    }
    // The plays of the lead's notes and of the flutes since the start of the record.
    std::vector<engine::PlayRecord> sung() const {
        std::vector<engine::PlayRecord> out;
        for (const auto& p : audio->plays())
            if (testing::sound_stem(p).rfind("music_u", 0) == 0) out.push_back(p);
        return out;
    }
    int flute_plays(int i) const { return count_plays("music_f" + std::to_string(i)); }
    int lit_flutes() const {
        int n = 0;
        for (const auto& c : testing::flute_colours()) n += is_shown("flute_" + c + "_on") ? 1 : 0;
        return n;
    }
    engine::Bounds flute_box(int i) const {
        return shown("flute_" + testing::flute_colours()[static_cast<size_t>(i - 1)]).front()->contentBounds();
    }
    void touch(engine::TouchPhase phase, double x, double y) {
        runtime->queueTouch(phase, x, y);
        runtime->frames(1);
    }
    void tap_lead() {
        auto lead = shown("lead_snail");
        ASSERT_FALSE(lead.empty());
        const auto b = lead.front()->contentBounds();
        runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
    int snails_in() const {
        int n = 0;
        for (const auto* s : shown("choir_snail")) n += s->contentBounds().xMax > 0 ? 1 : 0;
        return n;
    }
    // Waits for the lead to sing a phrase; its notes' flute numbers.
    std::vector<int> hear_phrase() {
        const size_t before = sung().size();
        for (int i = 0; i < 600 && sung().size() == before; ++i) runtime->frames(1);
        size_t count = sung().size();
        for (int quiet = 0; quiet < 36; ++quiet) {
            runtime->frames(1);
            if (sung().size() != count) {
                count = sung().size();
                quiet = 0;
            }
        }
        std::vector<int> out;
        const auto all = sung();
        for (size_t i = before; i < all.size(); ++i) out.push_back(std::stoi(testing::sound_stem(all[i]).substr(7)));
        return out;
    }
    void play(const std::vector<int>& flutes) {
        for (int f : flutes) {
            const auto b = flute_box(f);
            runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        }
    }
};

TEST_F(Music, TheLayoutPlacesTheChoirHidesTheLitFlutesAndCopiesDriftingLayers) {
    enter_level();
    auto group = runtime->display().newGroup();
    const json layers = json::parse(R"([
        {"name": "clouds", "userprops": {"type": "move", "speed": 4},
         "assets": [{"asset": "cloud_mid1.png", "x": 100, "y": 50}]},
        {"name": "ulit_main", "assets": [{"asset": "mark.png", "x": 600, "y": 300, "width": 140}]},
        {"name": "my_ulit_place", "assets": [{"asset": "mark.png", "x": 300, "y": 500, "width": 120},
                                             {"asset": "cloud_mid1.png", "x": 0, "y": 0}]},
        {"name": "flutebutton", "assets": [{"asset": "flute_red_on.png", "x": 500, "y": 600},
                                           {"asset": "flute_pink_on.png", "x": 200, "y": 600},
                                           {"asset": "no_such_frame.png", "x": 900, "y": 600}]},
        {"name": "notes", "assets": [{"asset": "n_red.png", "x": 40, "y": 40}]}
    ])");
    const music_layout out = level().createLevel(*group, {}, layers, json::object());
    // No sheets given: only the choir is built, and nothing crashes.
    EXPECT_TRUE(out.flutes.empty());

    // With the level's sheets every layer draws.
    auto& ih = *record().ih;
    const sheet_list sheets = ih.collectSheets("res.music", {{.text = "mus01_atlas3"}, {.text = "mus01_pseudo_atlas"}});
    auto group2 = runtime->display().newGroup();
    const music_layout lay = level().createLevel(*group2, sheets, layers, json::object());
    EXPECT_EQ(lay.z_order, (std::vector<std::string>{"clouds", "ulit_main", "my_ulit_place", "flutebutton", "notes"}));
    // A snail layer draws none of its assets, only its snail.
    const auto& place = *lay.layers.at("my_ulit_place").group;
    ASSERT_EQ(place.children().size(), 1u);
    EXPECT_EQ(place.children()[0]->kind(), engine::DisplayObject::Kind::Group);
    ASSERT_TRUE(lay.lead);
    EXPECT_DOUBLE_EQ(lay.lead->group->x, 640);
    EXPECT_DOUBLE_EQ(lay.lead->group->y, 380);
    EXPECT_DOUBLE_EQ(lay.lead->group->xScale, 1.2);
    ASSERT_EQ(lay.ulites.size(), 1u);
    EXPECT_DOUBLE_EQ(lay.ulites[0]->group->x, getXOffset() - 120);
    EXPECT_DOUBLE_EQ(lay.ulites[0]->group->y, 500);
    EXPECT_DOUBLE_EQ(lay.ulites[0]->group->xScale, 0.7);
    EXPECT_DOUBLE_EQ(lay.ulites[0]->move_to_x, 285);
    // Flutes in asset order, hidden; a frame no sheet holds is left out.
    ASSERT_EQ(lay.flutes.size(), 2u);
    EXPECT_EQ(lay.flutes[0]->props()["frame_name"], "flute_red_on");
    EXPECT_EQ(lay.flutes[1]->props()["frame_name"], "flute_pink_on");
    EXPECT_FALSE(lay.flutes[0]->isVisible);
    EXPECT_FALSE(lay.layers.at("notes").group->children()[0]->isVisible);
    EXPECT_DOUBLE_EQ(lay.layers.at("flutebutton").min_x, 0);
    EXPECT_DOUBLE_EQ(lay.layers.at("flutebutton").max_x, 500 + 42);
    // The narrow drifting layer (300 wide at x 100: extent 250) is copied up to the visible width.
    const auto& clouds = lay.layers.at("clouds");
    EXPECT_TRUE(clouds.loop);
    EXPECT_DOUBLE_EQ(clouds.max_x, 250);
    ASSERT_EQ(clouds.group->children().size(), 1u + 5u);  // ceil(1136 / 250) copies
    EXPECT_DOUBLE_EQ(clouds.group->children()[5]->x, 100 + 5 * 250);
}

TEST_F(Music, ABrokenLayoutIsLoggedAndBuildsWhatItCan) {
    enter_level();
    testing::LogLines log;
    auto group = runtime->display().newGroup();
    const music_layout none = level().createLevel(*group, {}, json::object(), json::object());
    EXPECT_TRUE(none.layers.empty());
    EXPECT_TRUE(log.contains("music01: the layout's layers are not a list"));
    const json layers = json::parse(R"([7, {"name": "ulit_3"}, {"name": "ulit_4", "assets": [3]},
                                        {"name": "clouds", "userprops": {"type": "move", "speed": "fast"}, "assets": 5}])");
    const music_layout some = level().createLevel(*group, {}, layers, json::object());
    EXPECT_EQ(some.z_order, (std::vector<std::string>{"ulit_3", "ulit_4", "clouds"}));
    EXPECT_TRUE(some.ulites.empty());
    EXPECT_FALSE(some.lead);
    EXPECT_TRUE(log.contains("music01: the snail layer ulit_3 has no marker"));
    EXPECT_TRUE(log.contains("music01: a layer's speed is no number: fast"));
}

TEST_F(Music, DriftingLayersStayWithinTheirWidth) {
    enter_level();
    const auto* clouds = shown("clouds_front").front();
    double least = 0, most = -1e9;
    for (int i = 0; i < 900; ++i) {
        runtime->frames(1);
        least = std::min(least, clouds->x);
        most = std::max(most, clouds->x);
    }
    EXPECT_LT(least, -500) << "it drifts";
    EXPECT_LE(most, 0);
    EXPECT_GE(least, -clouds->propsIfAny()->value("max_x", 0.0));
}

TEST_F(Music, FlutesLightUnderTheFingerAndPlayEachNewFluteOnce) {
    enter_level();
    const auto b3 = flute_box(3);
    const double cy = (b3.yMin + b3.yMax) / 2;
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> path;  // began, moved..., ended
        std::vector<int> played;
    };
    auto mid = [&](int i) { const auto b = flute_box(i); return std::pair{(b.xMin + b.xMax) / 2, cy}; };
    const std::vector<Case> cases = {
        {"inside flute 3", {mid(3)}, {3}},
        {"on its edge", {{b3.xMin, b3.yMin}}, {3}},
        {"outside every flute", {{30, 300}}, {}},
        {"a slide over 1, 2, 3", {mid(1), mid(2), mid(3)}, {1, 2, 3}},
        {"off 3 and back onto it", {mid(3), {mid(3).first, 300}, mid(3)}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> before;
        for (int i = 1; i <= 8; ++i) before.push_back(flute_plays(i));
        for (size_t k = 0; k < c.path.size(); ++k) {
            touch(k == 0 ? engine::TouchPhase::Began : engine::TouchPhase::Moved, c.path[k].first, c.path[k].second);
            EXPECT_LE(lit_flutes(), 1);
        }
        if (!c.played.empty()) {
            EXPECT_EQ(lit_flutes(), 1);
            EXPECT_TRUE(is_shown("flute_" + testing::flute_colours()[static_cast<size_t>(c.played.back() - 1)] + "_on"));
        }
        touch(engine::TouchPhase::Ended, c.path.back().first, c.path.back().second);
        EXPECT_EQ(lit_flutes(), 0);
        runtime->frames(2);
        for (int i = 1; i <= 8; ++i) {
            const int expected = static_cast<int>(std::count(c.played.begin(), c.played.end(), i));
            EXPECT_EQ(flute_plays(i) - before[static_cast<size_t>(i - 1)], expected) << "flute " << i;
        }
    }
}

TEST_F(Music, TheLeadSingsOnTheFrameClockAndIsBusyUntilASecondAfterItsLastNote) {
    enter_level();
    const auto phrase = hear_phrase();
    ASSERT_GE(phrase.size(), 2u);
    const auto notes = sung();
    const double first = static_cast<double>(notes[0].started_ms);
    EXPECT_GE(first - created_at(), music01::kFirstPhraseMs);
    EXPECT_LE(first - created_at(), music01::kFirstPhraseMs + 3 * engine::kFrameMs);

    // The phrase is the first of one of the songs, note for note, at its key times within a frame.
    std::ifstream in(fs::path(ZEF_TEST_RES_DIR) / "res/music/melodies.json");
    const auto melodies = json::parse(in);
    bool found = false;
    for (const auto& song : music01::play_list()) {
        const auto& keys = melodies["animations"][song]["events"];
        const size_t n = static_cast<size_t>(music01::phrase_table().at(song)[0]);
        if (n != phrase.size()) continue;
        bool same = true;
        for (size_t k = 0; k < n && same; ++k) same = keys[k]["name"] == "f" + std::to_string(phrase[k]);
        if (!same) continue;
        found = true;
        for (size_t k = 1; k < n; ++k) {
            const double at = keys[k]["time"].get<double>() * 1000 - keys[0]["time"].get<double>() * 1000;
            EXPECT_NEAR(static_cast<double>(notes[k].started_ms) - first, at, engine::kFrameMs + 1) << song << " " << k;
        }
    }
    EXPECT_TRUE(found) << "the sung phrase opens no song";
    EXPECT_EQ(lit_flutes(), 0);

    // A tap on the lead sings the phrase again; taps while it sings and within the second after its
    // last note sing nothing.
    tap_lead();
    const size_t count = sung().size();
    for (int i = 0; i < 300 && sung().size() == count; ++i) runtime->frames(1);
    ASSERT_EQ(sung().size(), count + 1);
    tap_lead();
    for (int i = 0; i < 300 && sung().size() < count + phrase.size(); ++i) runtime->frames(1);
    ASSERT_EQ(sung().size(), count + phrase.size());
    runtime->wait(600);
    tap_lead();
    runtime->wait(1500);
    EXPECT_EQ(sung().size(), count + phrase.size()) << "busy";
    tap_lead();
    EXPECT_EQ(hear_phrase(), phrase);
}

TEST_F(Music, AMatchWinsAStarBringsASnailAndTheNextPhraseASecondLater) {
    enter_level();
    EXPECT_EQ(snails_in(), 0);
    // A tap on the lead before the first phrase does nothing.
    tap_lead();
    const auto phrase = hear_phrase();
    ASSERT_FALSE(phrase.empty());
    // A wrong note first: the window still matches the last notes played.
    play({phrase[0] == 8 ? 1 : 8});
    play(phrase);
    const double matched = runtime->now();
    // A second copy of the phrase's last note wins nothing more.
    play({phrase.back()});
    runtime->wait(100);
    const size_t before = sung().size();
    for (int i = 0; i < 200 && sung().size() == before; ++i) runtime->frames(1);
    ASSERT_GT(sung().size(), before);
    EXPECT_NEAR(static_cast<double>(sung()[before].started_ms) - matched, music01::kPauseMs + engine::kFrameMs,
                3 * engine::kFrameMs);
    EXPECT_EQ(count_plays("star_to_bag"), 1);
    runtime->wait(3000);
    EXPECT_EQ(snails_in(), 1);
}

TEST_F(Music, ATapInThePauseAfterAMatchSingsNothing) {
    enter_level();
    const auto phrase = hear_phrase();
    ASSERT_FALSE(phrase.empty());
    // Sung again; matched 500 ms after its last note; a tap on the lead 1200 ms after that note.
    tap_lead();
    const size_t count = sung().size();
    for (int i = 0; i < 300 && sung().size() < count + phrase.size(); ++i) runtime->frames(1);
    ASSERT_EQ(sung().size(), count + phrase.size());
    const double last = static_cast<double>(sung().back().started_ms);
    runtime->wait(500 - (runtime->now() - last));
    play(phrase);
    const double matched = runtime->now();
    runtime->wait(1200 - (runtime->now() - last));
    tap_lead();
    runtime->wait(matched + music01::kPauseMs - 100 - runtime->now());
    EXPECT_EQ(sung().size(), count + phrase.size()) << "the old phrase was sung over the pause";
}

// Plays whole visits; what a song played whole, the next song and the end look like.
TEST_F(Music, SongsPlayedWholeComeOnceEachAndTheVisitEndsWithTheLastSnail) {
    enter_level();
    const auto by_pitch = learn_flutes();
    std::vector<std::string> recordings;
    auto recording_plays = [&] {
        std::vector<engine::PlayRecord> out;
        for (const auto& p : audio->plays()) {
            const auto stem = testing::sound_stem(p);
            if (std::find(music01::play_list().begin(), music01::play_list().end(), stem) != music01::play_list().end())
                out.push_back(p);
        }
        return out;
    };
    for (int matched = 0; matched < 6; ++matched) {
        const auto phrase = listen(by_pitch);
        ASSERT_FALSE(phrase.empty()) << matched;
        for (const auto& colour : phrase) tap_flute(colour);
    }
    // From the last match to the panel the back button and the back key do nothing.
    tap("button_back");
    runtime->key("back");
    for (int i = 0; i < 900 && !is_shown("congrat_b_front_1"); ++i) runtime->frames(1);
    EXPECT_EQ(scene(), "music01");
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    const auto plays = recording_plays();
    ASSERT_FALSE(plays.empty());
    for (size_t i = 0; i < plays.size(); ++i) {
        for (size_t j = i + 1; j < plays.size(); ++j) EXPECT_NE(plays[i].path, plays[j].path) << "a song twice";
        ASSERT_TRUE(plays[i].ended_ms);
        EXPECT_TRUE(plays[i].completed);
        if (i + 1 == plays.size()) break;
        // The next song's first phrase a second after a song played whole.
        const auto notes = sung();
        auto next = std::find_if(notes.begin(), notes.end(),
                                 [&](const auto& n) { return n.started_ms >= *plays[i].ended_ms; });
        ASSERT_NE(next, notes.end());
        EXPECT_NEAR(static_cast<double>(next->started_ms - *plays[i].ended_ms), music01::kPauseMs + engine::kFrameMs,
                    3 * engine::kFrameMs);
    }
    const json disk = settings_on_disk();
    EXPECT_EQ(disk["levels"][7]["collected_stars"], 6);
}

TEST_F(Music, OnceEverySnailStandsTheChoirParadesAndTheTreeFollowsWhenAllArePast) {
    enter_level();
    for (int i = 0; i < 6; ++i) level().joinSnail();
    const auto snails = shown("choir_snail");
    ASSERT_EQ(snails.size(), 6u);
    const auto* tree = shown("tree").front();
    bool moved_early = false, all_gone = false;
    for (int f = 0; f < 1200 && !all_gone; ++f) {
        runtime->frames(1);
        bool all_past = true;
        all_gone = true;
        for (const auto* s : snails) {
            all_past = all_past && s->x > music01::kPastX;
            all_gone = all_gone && s->x + music01::kCrawlStep > runtime->screen().actualContentWidth() + 150;
        }
        if (!all_past && tree->x != 0) moved_early = true;
    }
    EXPECT_TRUE(all_gone);
    EXPECT_FALSE(moved_early);
    EXPECT_GT(tree->x, 0);
    runtime->frames(1);  // the frame in which the parade sees them all gone
    const double tree_x = tree->x;
    runtime->frames(10);
    EXPECT_EQ(tree->x, tree_x) << "the parade's step ends when every snail is gone";
}

TEST_F(Music, TheBackButtonAndTheBackKeyLeadToTheMap) {
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "the back key" : "the back button");
        enter_level();
        EXPECT_EQ(testing::sound_stem(*audio->playing(1)), "ulitki_theme");
        runtime->wait(2500);
        if (key) runtime->key("back");
        else tap("button_back");
        runtime->wait(kFade + 100);
        EXPECT_EQ(scene(), "map");
        EXPECT_NE(audio->playing(1), nullptr);
        shutdown();
    }
}

}  // namespace
}  // namespace zef
