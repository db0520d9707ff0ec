// The authoring tool of skeleton exports: what it writes, and its messages for mistakes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "skeleton_author.h"

namespace {

using nlohmann::json;

// One description goes through author_export and the resulting JSON is checked piece by piece. A
// null result is the tool's sign of failure, so the first check stops there and prints its error.
TEST(SkeletonAuthor, WritesTheExportForm) {
    std::string error;
    json out = skeleton_author::author_export(R"(
# a hand that waves
bone root
bone arm root length=40 rotation=90 flipX
slot hand arm palm color=ff000080 blend=additive
skin green hand palm=palm_green
skinnedmesh hand cloth weights=root,0,0,1;root,1,0,0.5|arm,1,0,0.5 uvs=0,0,1,0 triangles=0,1,0
anim wave
rotate arm 0:0~stepped 0.5:30~0.25,0,0.75,1 1:0
attachment hand 0.5:open 1:-
emit 0.5 wave int=2
order 0.75 hand:0
)", &error);
    ASSERT_FALSE(out.is_null()) << error;
    // Whole objects are compared, so an option the description leaves out, such as x, must not
    // turn up with a default value. A bare word like flipX becomes true, while length=40 becomes a
    // number.
    EXPECT_EQ(out["bones"][1], (json{{"name", "arm"}, {"parent", "root"}, {"length", 40.0}, {"rotation", 90.0}, {"flipX", true}}));
    EXPECT_EQ(out["slots"][0], (json{{"name", "hand"}, {"bone", "arm"}, {"attachment", "palm"}, {"color", "ff000080"}, {"blend", "additive"}}));
    // Keys that no skin holds become default regions; skins name their pictures.
    EXPECT_EQ(out["skins"]["default"]["hand"]["open"], (json{{"width", 100}, {"height", 100}}));
    // The slot names palm as its setup key, but the green skin holds it, so the default skin gets
    // no entry. The open key checked above appears only in the attachment keys of wave.
    EXPECT_FALSE(out["skins"]["default"]["hand"].contains("palm"));
    EXPECT_EQ(out["skins"]["green"]["hand"]["palm"]["name"], "palm_green");
    // Each vertex is a bone count followed by bone index, x, y and weight for each of its bones.
    // The part root,0,0,1 gives 1, 0, 0, 0, 1; the part after the semicolon has two bones, so it
    // starts with 2 and lists root (0) and arm (1) at weight 0.5.
    EXPECT_EQ(out["skins"]["default"]["hand"]["cloth"]["vertices"], (json{1, 0, 0.0, 0.0, 1.0, 2, 0, 1.0, 0.0, 0.5, 1, 1.0, 0.0, 0.5}));
    const json& wave = out["animations"]["wave"];
    EXPECT_EQ(wave["bones"]["arm"]["rotate"][0]["curve"], "stepped");
    EXPECT_EQ(wave["bones"]["arm"]["rotate"][1]["curve"], (json{0.25, 0.0, 0.75, 1.0}));
    // A curve belongs to the key its ~ is written on. The last key, 1:0, has none, and the field
    // is left out.
    EXPECT_FALSE(wave["bones"]["arm"]["rotate"][2].contains("curve"));
    // A dash in place of a name empties the slot and is written as null, not as text.
    EXPECT_TRUE(wave["slots"]["hand"]["attachment"][1]["name"].is_null());
    // The int given on the emit line stays with this key; the event's definition, checked next, is
    // an empty object.
    EXPECT_EQ(wave["events"][0], (json{{"time", 0.5}, {"name", "wave"}, {"int", 2}}));
    EXPECT_EQ(out["events"]["wave"], json::object());
    EXPECT_EQ(wave["drawOrder"][0]["offsets"][0], (json{{"slot", "hand"}, {"offset", 0}}));
}

// Each description holds one mistake, and its line is counted from 1 in the text handed in.
TEST(SkeletonAuthor, MistakesNameTheirLine) {
    struct Case {
        const char* description;
        const char* message;
    };
    const Case cases[] = {
        {"bone root\nbone arm hip", "line 2: unknown parent bone \"hip\""},
        {"bone root\nslot s arm", "line 2: unknown bone \"arm\""},
        {"bone root x=left", "line 1: \"left\" is not a number"},
        {"bone root size=3", "line 1: unknown option \"size\""},
        {"wiggle root", "line 1: unknown statement \"wiggle\""},
        {"bone root\nrotate root 0:0", "line 2: keys before any anim line"},
        {"bone root\nanim a\nrotate root 1:0 0:0", "line 3: keys go back in time"},
        {"bone root\nanim a\nrotate root 0:0~wobbly", "line 3: curve \"wobbly\""},
        {"bone root\nslot s root\nanim a\ncolor s 0:fff", "line 4: colour \"fff\" is not RRGGBBAA"},
        {"bone root\nslot s root\nskinnedmesh s m weights=hip,0,0,1 uvs=0,0 triangles=", "line 3: unknown bone \"hip\""},
        {"bone root\nslot s root\nmesh s m vertices=0,0 uvs=0,0,1,1 triangles=0,1,0", "line 3: vertices= and uvs= differ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::string error;
        EXPECT_TRUE(skeleton_author::author_export(c.description, &error).is_null());
        // Only a part of the error has to match, so the tool may add text around it. The string is
        // new for each case, so a message from an earlier one cannot satisfy the check.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(SkeletonAuthor, WritesFiles) {
    auto dir = std::filesystem::temp_directory_path() / ("zef_skeleton_author_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // A failed ASSERT returns before the cleanup at the end, so files of such a run may still lie
    // here. A leftover broken.json would make the check that it does not exist fail.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the tool reads a complete file.
        std::ofstream(dir / "hand.skel") << "bone root\nslot s root pic\nanim animation\nrotate root 0:0 1:90\n";
        std::ofstream(dir / "broken.skel") << "bone root\nbone root\n";
    }
    std::string error;
    // Only dir itself was made above, so author_file has to create the out folder.
    ASSERT_TRUE(skeleton_author::author_file(dir / "hand.skel", dir / "out" / "hand.json", &error)) << error;
    std::ifstream in(dir / "out" / "hand.json");
    json written = json::parse(in);
    EXPECT_FLOAT_EQ(written["animations"]["animation"]["bones"]["root"]["rotate"][1]["angle"].get<float>(), 90);
    // For files the message starts with the file's name, and a failed description leaves no output
    // behind.
    EXPECT_FALSE(skeleton_author::author_file(dir / "broken.skel", dir / "out" / "broken.json", &error));
    EXPECT_NE(error.find("broken.skel: line 2: bone \"root\" is defined twice"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "broken.json"));
    EXPECT_FALSE(skeleton_author::author_file(dir / "missing.skel", dir / "out" / "missing.json", &error));

    // A data line copies a JSON record's keys beside the export's own; clashes and missing files fail.
    {
        std::ofstream(dir / "lists.json") << R"({"lists": [1, 2]})";
        // The record is named relative to the .skel file's own folder, since the test does not
        // change the working directory.
        std::ofstream(dir / "bag.skel") << "data lists.json\nbone root\n";
        std::ofstream(dir / "clash.json") << R"({"bones": []})";
        std::ofstream(dir / "clash.skel") << "data clash.json\nbone root\n";
        std::ofstream(dir / "nowhere.skel") << "data nowhere.json\n";
    }
    ASSERT_TRUE(skeleton_author::author_file(dir / "bag.skel", dir / "out" / "bag.json", &error)) << error;
    std::ifstream bag(dir / "out" / "bag.json");
    const json with_data = json::parse(bag);
    EXPECT_EQ(with_data["lists"], json({1, 2}));
    EXPECT_EQ(with_data["bones"][0]["name"], "root");
    // The record brings its own bones key, which would collide with the one the export writes, so
    // the call fails instead of choosing between them.
    EXPECT_FALSE(skeleton_author::author_file(dir / "clash.skel", dir / "out" / "clash.json", &error));
    EXPECT_NE(error.find("\"bones\" is a field of the export"), std::string::npos) << error;
    EXPECT_FALSE(skeleton_author::author_file(dir / "nowhere.skel", dir / "out" / "nowhere.json", &error));
    EXPECT_NE(error.find("line 1: cannot read"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
