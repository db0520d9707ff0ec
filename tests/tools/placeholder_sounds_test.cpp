/*
 * Runs the placeholder sound tool on a throwaway source and output tree and checks which mp3 files
 * it makes, how long they play and when it reports failure. Each test writes placeholders.json
 * under source, calls run() and then looks under output, loading sounds through HeadlessAudio
 * where their length matters. The synthesiser is also called directly, to learn an expected length
 * and to compare effects sample by sample.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>
#include <string>
#include <unistd.h>

#include "engine/audio/headless_audio.h"
#include "tools/placeholder_sounds/synth.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(ZEF_TEST_BINARY_DIR) + "/tools/placeholder_sounds/zef-placeholder-sounds";

class PlaceholderSoundsTest : public ::testing::Test {
protected:
    // The process id keeps test programs running side by side apart, and leftovers under the same
    // name are cleared first.
    PlaceholderSoundsTest() : root(fs::temp_directory_path() / ("zef_sounds_" + std::to_string(::getpid()))) {
        fs::remove_all(root);
        fs::create_directories(source / "res/sounds");
        fs::create_directories(output / "res");
    }
    ~PlaceholderSoundsTest() override { fs::remove_all(root); }

    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    int run() {
        // The quotes keep paths with spaces whole. system() gives a wait status and not a plain
        // exit code, so tests compare it only with 0.
        std::string command = "'" + kTool + "' '" + source.string() + "' '" + output.string() + "' > /dev/null 2>&1";
        return std::system(command.c_str());
    }

    fs::path root;
    // Built from root, which must therefore stay declared before it.
    fs::path source = root / "source";
    fs::path output = root / "output";
};

TEST_F(PlaceholderSoundsTest, MakesWhatIsMissingAndLeavesRealFilesAlone) {
    write(source / "res/sounds/placeholders.json",
          R"({"themes": ["res/test_theme"], "effects": ["res/sounds/pop", "res/sounds/real_one"]})");
    write(source / "res/sounds/real_one.mp3", "a real recording");
    ASSERT_EQ(run(), 0);
    EXPECT_FALSE(fs::exists(output / "res/sounds/real_one.mp3"));

    engine::HeadlessAudio audio;
    auto theme = audio.load_stream((output / "res/test_theme.mp3").string());
    auto pop = audio.load_sound((output / "res/sounds/pop.mp3").string());
    ASSERT_TRUE(theme && pop);
    EXPECT_GE(theme->length_ms(), 2000);
    EXPECT_NEAR(pop->length_ms(), placeholder::effect_length_ms("pop"), 1);
    EXPECT_GE(pop->length_ms(), 200);
    EXPECT_LE(pop->length_ms(), 600);

    // A second run keeps what it made.
    auto made = fs::last_write_time(output / "res/sounds/pop.mp3");
    // Moving the time an hour ahead makes a rewrite show even where file times are coarse.
    fs::last_write_time(output / "res/sounds/pop.mp3", made + std::chrono::hours(1));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(fs::last_write_time(output / "res/sounds/pop.mp3"), made + std::chrono::hours(1));
}

TEST_F(PlaceholderSoundsTest, EffectsDifferByName) {
    std::set<std::vector<int16_t>> sounds;
    for (const char* name : {"click", "clock_tik", "clock_tak", "wrong", "right"}) {
        // The set keeps equal sample vectors once, so five entries mean five different sounds.
        sounds.insert(placeholder::effect_sound(name));
    }
    EXPECT_EQ(sounds.size(), 5u);
}

TEST_F(PlaceholderSoundsTest, BadEntriesAreSkippedAndFailTheRun) {
    // One good entry, one that is no string and one that would land beside the output folder; the
    // good one must still be made.
    write(source / "res/sounds/placeholders.json", R"({"effects": ["res/sounds/a", 7, "../outside"]})");
    EXPECT_NE(run(), 0);
    EXPECT_TRUE(fs::exists(output / "res/sounds/a.mp3"));
    EXPECT_FALSE(fs::exists(root / "outside.mp3"));
    write(source / "res/sounds/placeholders.json", "{ not json");
    EXPECT_NE(run(), 0);
}

}  // namespace
