// The layers include only downwards: the engine knows nothing of the game, the frame nothing of
// the menus, the levels or the composition root, and one level family nothing of another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const fs::path kSource = ZEF_TEST_SOURCE_DIR;

// "file:line: #include ..." for every include of a file under `folder` that names one of `above`.
std::vector<std::string> upward_includes(const std::string& folder, const std::vector<std::string>& above) {
    std::vector<std::string> found;
    const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            for (const auto& layer : above)
                if (m[1] == layer) found.push_back(fs::relative(entry.path(), kSource).string() + ":" +
                                                   std::to_string(number) + ": " + line);
        }
    }
    return found;
}

TEST(Layers, EngineIncludesNothingOfTheGame) {
    EXPECT_EQ(upward_includes("engine", {"frame", "menus", "levels", "game"}), std::vector<std::string>{});
}

TEST(Layers, FrameIncludesNeitherMenusNorLevelsNorTheCompositionRoot) {
    EXPECT_EQ(upward_includes("frame", {"menus", "levels", "game"}), std::vector<std::string>{});
}

TEST(Layers, MenusAndLevelsLeaveTheCompositionRootAlone) {
    EXPECT_EQ(upward_includes("menus", {"game", "levels"}), std::vector<std::string>{});
    EXPECT_EQ(upward_includes("levels", {"game", "menus"}), std::vector<std::string>{});
}

// A family's files include no other family's.
TEST(Layers, NoLevelFamilyIncludesAnother) {
    const std::regex include(R"(^\s*#\s*include\s*"levels/([a-z_]+)/)");
    for (const auto& family : fs::directory_iterator(kSource / "levels")) {
        if (!family.is_directory()) continue;
        const std::string own = family.path().filename().string();
        for (const auto& entry : fs::recursive_directory_iterator(family.path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (std::regex_search(line, m, include) && m[1] != own)
                    ADD_FAILURE() << fs::relative(entry.path(), kSource).string() << ":" << number << ": " << line;
            }
        }
    }
}

}  // namespace
