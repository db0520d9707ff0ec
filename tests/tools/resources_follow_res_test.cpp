// The built resource folder follows res/: a real picture removed from res/ gets its placeholder back
// at the next build, and a placeholder that res/ never replaced is left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tool_test::read_text;
using tool_test::TempFolder;
using tool_test::write_text;

const fs::path kArtTool = fs::path(ZEF_TEST_BINARY_DIR) / "tools/placeholder_art/zef-placeholder-art";
// The script that holds the prune and record steps; CMake runs it directly, with no project to
// configure.
const fs::path kStep = fs::path(ZEF_TEST_SOURCE_DIR) / "cmake/resources_follow_res.cmake";

class ResourcesFollowRes : public ::testing::Test {
protected:
    // Both folders last for the whole test, so a second build() starts from what the first one
    // left.
    TempFolder source{"follow-source"}, built{"follow-built"};

    // The resource build's steps, in its order.
    void build() {
        // On the first build no record step has run yet, and prune must succeed all the same.
        step("prune");
        const auto art = tool_test::run_tool(kArtTool, {source.path().string(), built.path().string()},
                                             built.path() / "art.log");
        ASSERT_EQ(art.exit_code, 0) << art.output;
        // Copying after the tool lets a real picture replace whatever lies at its path, and
        // overwriting is needed because a second build meets the files of the first.
        fs::copy(source.path() / "res", built.path() / "res",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        step("record");
    }
    // ASSERT_EQ returns from the function it stands in, so the helpers using it have to return
    // void.
    void step(const std::string& name) {
        // The definitions come before -P because CMake's script mode requires that order.
        const auto run = tool_test::run_tool(
            ZEF_TEST_CMAKE, {"-DSOURCE_RES=" + (source.path() / "res").string(),
                             "-DBUILT_RES=" + (built.path() / "res").string(), "-DSTEP=" + name, "-P", kStep.string()},
            built.path() / "step.log");
        ASSERT_EQ(run.exit_code, 0) << run.output;
    }
};

TEST_F(ResourcesFollowRes, ARemovedRealPictureGetsItsPlaceholderBack) {
    write_text(source.path() / "res/t/list.json",
               R"({"images": {"real": ["res/t/real.png", 40, 30], "drawn": ["res/t/drawn.png", 40, 30]}})");
    // Plain text serves as the picture, so its bytes cannot be mistaken for a drawn PNG.
    write_text(source.path() / "res/t/real.png", "the artist's picture");
    build();
    EXPECT_EQ(read_text(built.path() / "res/t/real.png"), "the artist's picture");
    const std::string placeholder = read_text(built.path() / "res/t/drawn.png");
    ASSERT_FALSE(placeholder.empty());

    fs::remove(source.path() / "res/t/real.png");
    build();
    const std::string back = read_text(built.path() / "res/t/real.png");
    EXPECT_NE(back, "the artist's picture");
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(back.substr(1, 3), "PNG") << "a drawn placeholder";
    // The picture that was drawn in the first build must come through the second byte for byte.
    EXPECT_EQ(read_text(built.path() / "res/t/drawn.png"), placeholder);
}

}  // namespace
