// The quests: a full platform raises its flag and pays its needed count once; a right box taken
// away lowers it; a wrong box changes nothing; every quest full opens the panel 1500 ms later, and
// from then on the back button and the back key do nothing.
#include "frame/congrathelper.h"
#include "levels/crane/crane_fixture.h"

namespace zef::testing {
namespace {

class CraneQuest : public CraneTest {
protected:
    const crane_table& table() { return level()->table(); }
    int star_count() {
        // The stars won so far, as the counter holds them for the panel.
        int won = 0;
        for (const auto& [n, p] : table().platforms)
            if (p.is_quest() && p.rewarded) won += p.quest->needed_boxes;
        return won;
    }
    double flag_rotation(int platform) { return table().platforms.at(platform).flag->img->rotation; }
    // The count picture drawn on a quest platform.
    std::string count_shown(int platform) {
        const auto& img = table().platforms.at(platform).right_img;
        return img ? (*img->propsIfAny())["frame_name"].get<std::string>() : "";
    }
    // Plays moves until `done` holds; false when it never does.
    bool play_until(const std::function<bool()>& done, int moves = 60) {
        const auto cols = layout_columns();
        const auto wanted = quests_shown();
        for (int turn = 0; turn < moves; ++turn) {
            if (done()) return true;
            const auto move = next_move(cols, seen(cols), wanted, turn);
            if (!move) return done();
            carry(cols[move->first].x, cols[move->second].x);
        }
        return done();
    }
    int full_platform() {
        for (const auto& [n, p] : table().platforms)
            if (p.is_quest() && p.right == p.quest->needed_boxes && p.quest->needed_boxes > 0) return n;
        return 0;
    }
    std::optional<crane_column> column_of(int platform, bool with_box) {
        for (const auto& col : layout_columns()) {
            if (col.platform != platform) continue;
            bool any = false;
            for (const auto& s : table().boxrects)
                if (s->x == col.x && s->box) any = true;
            if (any == with_box) return col;
        }
        return std::nullopt;
    }
    static constexpr int kYard = 3;
};

TEST_F(CraneQuest, AFullPlatformRaisesItsFlagAndPaysOnceAndATakenBoxLowersIt) {
    enter_level();
    // Played until one quest platform is full while the level goes on.
    ASSERT_TRUE(play_until([&] { return full_platform() != 0 && !level()->end_started(); }));
    const int p = full_platform();
    const int needed = table().platforms.at(p).quest->needed_boxes;
    const int heard = heard_plays("kran_show_flag");
    runtime->wait(1100);
    EXPECT_DOUBLE_EQ(flag_rotation(p), 0);
    EXPECT_TRUE(table().platforms.at(p).rewarded);
    EXPECT_EQ(count_shown(p), "d" + std::to_string(needed));
    const int won = star_count();

    // Taken away: the flag goes down, the stars stay.
    auto home = column_of(p, true);
    ASSERT_TRUE(home);
    auto yard = column_of(kYard, false);
    if (!yard) yard = column_of(kYard, true);
    slide_to(home->x);
    down_and_up();
    runtime->wait(600);
    EXPECT_DOUBLE_EQ(flag_rotation(p), crane_level::kFlagDown);
    EXPECT_EQ(count_shown(p), "d" + std::to_string(needed - 1));
    // Back again: the flag rises, with its sound, and pays nothing more.
    slide_to(home->x);
    down_and_up();
    runtime->wait(1100);
    EXPECT_DOUBLE_EQ(flag_rotation(p), 0);
    EXPECT_GT(heard_plays("kran_show_flag"), heard);
    EXPECT_EQ(star_count(), won);
    EXPECT_EQ(level()->crane().box, nullptr);
}

TEST_F(CraneQuest, AWrongBoxOnAQuestPlatformChangesNothing) {
    enter_level();
    const auto wanted = quests_shown();
    const auto cols = layout_columns();
    // A box whose type another platform wants, carried onto a quest platform's free column.
    for (size_t i = 0; i < cols.size(); ++i) {
        const auto s = seen(cols);
        if (s[i].stack.empty()) continue;
        const std::string type = s[i].stack.back();
        for (size_t j = 0; j < cols.size(); ++j) {
            const auto want = wanted.find(cols[j].platform);
            if (j == i || want == wanted.end() || want->second == type) continue;
            if (s[j].stack.size() >= cols[j].floor_y.size()) continue;
            const int p = cols[j].platform;
            const int right = table().platforms.at(p).right;
            const double rotation = flag_rotation(p);
            const std::string count = count_shown(p);
            carry(cols[i].x, cols[j].x);
            ASSERT_EQ(seen(cols)[j].stack.back(), type);
            EXPECT_EQ(table().platforms.at(p).right, right);
            EXPECT_EQ(count_shown(p), count);
            EXPECT_DOUBLE_EQ(flag_rotation(p), rotation);
            return;
        }
    }
    FAIL() << "no wrong box to carry";
}

TEST_F(CraneQuest, EveryQuestFullOpensThePanel1500MsLaterWithEveryStar) {
    enter_level();
    const int total = level()->total();
    double started = -1, opened = -1;
    watch = [&] {
        if (started < 0 && level() && level()->end_started()) started = runtime->now();
        if (opened < 0 && is_shown(congrathelper::kGroupName)) opened = runtime->now();
    };
    ASSERT_TRUE(play_until([&] { return started >= 0; }));
    ASSERT_TRUE(run_until([&] { watch(); return opened >= 0; }, 5000));
    EXPECT_NEAR(opened - started, 1500, 40);
    runtime->wait(3000);
    const auto disk = settings_on_disk();
    for (const auto& e : disk["levels"]) {
        if (e["name"] != "kran01") continue;
        EXPECT_EQ(e["completed"], true);
        EXPECT_EQ(e["collected_stars"], total);
    }
}

// Quest platforms without slots need nothing: full at the first check, they raise their flags and
// the level ends with a total of 0; the back button and key do nothing meanwhile, and a second
// check schedules no second end.
TEST_F(CraneQuest, QuestsThatNeedNothingEndTheLevelAtTheStart) {
    enter_level_with([](nlohmann::json& layers) {
        for (auto& layer : layers) {
            auto& assets = layer["assets"];
            for (size_t i = assets.size(); i-- > 0;) {
                const auto& a = assets[i];
                if (!a.value("name", "").starts_with("boxrect_")) continue;
                const auto& p = a.at("userprops").at("platform");
                const int n = p.is_string() ? std::stoi(p.get<std::string>()) : p.get<int>();
                if (n != kYard) assets.erase(i);
            }
        }
    });
    EXPECT_EQ(level()->total(), 0);
    EXPECT_TRUE(level()->end_started());
    double entered = -1;
    for (const auto& [id, at] : changes)
        if (id == "kran01") entered = at;
    ASSERT_GE(entered, 0);
    EXPECT_TRUE(frames_starting("e_").empty());
    EXPECT_GT(heard_plays("kran_show_flag"), 0);
    level()->check_quests();
    runtime->queueKey(engine::KeyPhase::Down, "back");
    runtime->step();
    runtime->queueKey(engine::KeyPhase::Up, "back");
    tap("button_back");
    ASSERT_TRUE(run_until([&] { return is_shown(congrathelper::kGroupName); }, 3000));
    EXPECT_NEAR(runtime->now() - entered, 1500, 40);
    EXPECT_EQ(scene(), "kran01");
    runtime->wait(3000);
    EXPECT_TRUE(panel_shown());
    EXPECT_EQ(shown("congrat_b_front_1").size(), 1u);
    const auto disk = settings_on_disk();
    for (const auto& e : disk["levels"])
        if (e["name"] == "kran01") {
            EXPECT_EQ(e["collected_stars"], 0);
        }
}

TEST_F(CraneQuest, TheBackButtonLeadsToTheMapUncompleted) {
    enter_level();
    tap("button_back");
    runtime->wait(2 * kFade + 300);
    EXPECT_EQ(scene(), "map");
    const auto disk = settings_on_disk();
    for (const auto& e : disk["levels"])
        if (e["name"] == "kran01") {
            EXPECT_EQ(e["completed"], false);
        }
}

}  // namespace
}  // namespace zef::testing
