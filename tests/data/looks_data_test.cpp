// The project's looks: every frame of the areas listed as complete is drawn from a look, and no
// look names a glyph its font lacks or matches no frame. Read from the report that the build's
// run of the placeholder-art tool wrote beside the resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json read_json(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
}

// "res/main/plate_atlas.png" -> "main"; a picture straight under res/ is in "res".
std::string area_of(const std::string& picture) {
    const fs::path path(picture);
    auto part = path.begin();
    if (part == path.end() || ++part == path.end()) return "";
    auto next = part;
    return ++next == path.end() ? "res" : part->string();
}

class LooksData : public ::testing::Test {
protected:
    void SetUp() override {
        report = read_json(fs::path(ZEF_TEST_RES_DIR) / "art-report.json");
        table = read_json(fs::path(ZEF_TEST_SOURCE_DIR) / "res/art/looks.json");
        ASSERT_TRUE(report.is_object()) << "the build writes art-report.json beside the resources";
        ASSERT_TRUE(table.is_object()) << "res/art/looks.json is JSON";
    }
    json report;
    json table;
};

TEST_F(LooksData, NoLookNamesAMissingGlyphOrMatchesNoFrame) {
    ASSERT_TRUE(report["faults"].is_array());
    for (const auto& fault : report["faults"]) ADD_FAILURE() << fault.get<std::string>();
}

TEST_F(LooksData, EveryFrameOfTheCompleteAreasHasALook) {
    std::set<std::string> complete;
    for (const auto& area : table.value("complete", json::array())) complete.insert(area.get<std::string>());
    // The title and world map, the settings and plates (main), the cut-scenes (kadr), the shop,
    // the level-complete panel (congrat), the help pages, the parental gate and everything shared.
    // A level family joins the list in looks.json once its looks are in.
    for (const char* area : {"common", "main", "kadr", "shop", "congrat", "help", "parental"}) {
        EXPECT_TRUE(complete.count(area)) << area << " is missing from \"complete\" in looks.json";
    }
    int checked = 0;
    for (const auto& [picture, entry] : report["pictures"].items()) {
        if (!complete.count(area_of(picture)) || entry.value("real", false)) continue;
        ++checked;
        for (const auto& frame : entry["fallback"]) {
            ADD_FAILURE() << picture << " (" << entry["sheet"].get<std::string>() << "): frame \""
                          << frame.get<std::string>() << "\" has no look";
        }
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
