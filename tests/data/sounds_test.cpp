// Every sound that the game's code names is in the placeholder list, and so is built: the themes it
// reaches as fields of sfx, and every sound path it writes out ("res/sounds/right").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct Named {
    std::set<std::string> themes;  // field names: "map_theme"
    std::set<std::string> paths;   // "res/sounds/right", "res/congratulation_theme"
};

// Scans the sources of frame/, menus/ and levels/.
Named named_by_code() {
    // A theme field: a name ending in "_theme" that is not a text (keys such as "congrat_theme" are).
    static const std::regex theme(R"((^|[^"\w])([a-z0-9]+_theme)\b)");
    static const std::regex path(R"re("(res/(sounds/)?\w+)")re");
    Named named;
    for (const char* folder : {"frame", "menus", "levels"}) {
        const fs::path root = fs::path(ZEF_TEST_SOURCE_DIR) / folder;
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (std::sregex_iterator it(source.begin(), source.end(), theme), end; it != end; ++it)
                named.themes.insert((*it)[2]);
            for (std::sregex_iterator it(source.begin(), source.end(), path), end; it != end; ++it)
                named.paths.insert((*it)[1]);
        }
    }
    return named;
}

std::set<std::string> listed(const nlohmann::json& list, const char* field) {
    std::set<std::string> out;
    EXPECT_TRUE(list.contains(field) && list[field].is_array()) << field;
    if (!list.contains(field) || !list[field].is_array()) return out;
    for (const auto& entry : list[field]) {
        EXPECT_TRUE(entry.is_string()) << entry.dump();
        if (entry.is_string()) out.insert(entry.get<std::string>());
    }
    return out;
}

TEST(Sounds, EverySoundTheCodeNamesIsListedAndBuilt) {
    std::ifstream file(fs::path(ZEF_TEST_SOURCE_DIR) / "res/sounds/placeholders.json");
    ASSERT_TRUE(file);
    const auto list = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(list.is_object());
    const auto themes = listed(list, "themes");
    auto effects = listed(list, "effects");
    // Pitched notes, and the tunes rendered from the melodies (one per song of the play list).
    if (list.contains("notes")) {
        for (const auto& note : list["notes"]) effects.insert(note.value("path", ""));
    }
    if (list.contains("tunes")) {
        for (const char* song : {"01_yolochka", "09_old_mac", "17_solecito"})
            effects.insert(list["tunes"].value("folder", "") + "/" + song);
    }

    const Named named = named_by_code();
    // The ten themes of sfx at least; a scan that finds them finds the rest.
    ASSERT_GE(named.themes.size(), 10u);
    ASSERT_TRUE(named.themes.contains("map_theme"));
    for (const auto& name : named.themes) {
        const std::string path = "res/" + name;
        EXPECT_TRUE(themes.contains(path)) << path << " is not in the placeholder themes";
    }
    for (const auto& path : named.paths) {
        EXPECT_TRUE(themes.contains(path) || effects.contains(path)) << path << " is not in the placeholder list";
    }

    std::set<std::string> all = themes;
    all.insert(effects.begin(), effects.end());
    for (const auto& path : all) {
        EXPECT_TRUE(fs::is_regular_file(fs::path(ZEF_TEST_RES_DIR) / (path + ".mp3"))) << path << ".mp3 was not built";
    }
}

}  // namespace
