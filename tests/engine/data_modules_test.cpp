/*
 * Checks how DataModules turns dotted names into JSON files and keeps what it has loaded. A load
 * reads the file once and hands out the same shared value until unload; the next load then reads
 * the disk again. A failed load gives null, writes a log line and leaves nothing behind.
 */
#include <gtest/gtest.h>

#include "engine/data/data_modules.h"
#include "engine/data_temp_folder.h"

namespace {

using engine::DataModules;
using testing_support::LogCapture;
using testing_support::TempFolder;
using testing_support::write_file;

TEST(DataModules, DottedNamesNameFilesUnderTheResourceFolder) {
    EXPECT_EQ(DataModules::file_of("res.common.numbers_atlas"), "res/common/numbers_atlas.json");
    EXPECT_EQ(DataModules::file_of("res.help.quest_3_de"), "res/help/quest_3_de.json");
    EXPECT_EQ(DataModules::file_of("alone"), "alone.json");
    // An empty name and an empty part at the start, middle or end are all refused, with an empty
    // path as the answer.
    for (const char* bad : {"", ".", "res..a", ".res.a", "res.a."}) {
        EXPECT_EQ(DataModules::file_of(bad), "") << bad;
    }
}

class DataModulesTest : public ::testing::Test {
protected:
    // Declared in the order of need: files takes its paths from temp, and modules is built from
    // files.
    TempFolder temp;
    engine::Files files{temp.path() / "resources", temp.path() / "documents"};
    DataModules modules{files};

    void write_module(const std::string& file, const std::string& text) {
        write_file(temp.path() / "resources" / file, text);
    }
};

TEST_F(DataModulesTest, ALoadedModuleIsSharedUntilUnloaded) {
    write_module("res/lab/level.json", R"({"stars": 3})");
    const auto first = modules.load("res.lab.level");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)["stars"], 3);
    EXPECT_TRUE(modules.is_loaded("res.lab.level"));

    (*first)["stars"] = 0;  // scenes change their data; the change is seen until the unload
    write_module("res/lab/level.json", R"({"stars": 5})");
    // The same pointer comes back although the file now says 5: a loaded module is not read again.
    EXPECT_EQ(modules.load("res.lab.level"), first);

    modules.unload("res.lab.level");
    EXPECT_FALSE(modules.is_loaded("res.lab.level"));
    const auto fresh = modules.load("res.lab.level");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ((*fresh)["stars"], 5);
    // Unloading drops the module from the table only; whoever still holds the pointer keeps the
    // value, here with its change to 0.
    EXPECT_EQ((*first)["stars"], 0);  // the old holder keeps its value

    modules.unload("res.never.loaded");  // harmless
}

TEST_F(DataModulesTest, MissingBrokenOrBadlyNamedModulesGiveNullAndALogLine) {
    write_module("res/broken.json", R"({"frames": [)");
    struct Case {
        const char* name;
        const char* logged;
    };
    for (const Case& c : {Case{"res.missing", "res/missing.json"}, Case{"res.broken", "does not decode"},
                          Case{"res..x", "not a valid module name"}}) {
        // A new capture for each case, so a line logged for an earlier name cannot satisfy the
        // checks.
        LogCapture log;
        EXPECT_EQ(modules.load(c.name), nullptr) << c.name;
        EXPECT_FALSE(modules.is_loaded(c.name));
        EXPECT_TRUE(log.contains(c.name)) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }

    write_module("res/broken.json", R"({"frames": []})");  // a failure is not remembered
    EXPECT_NE(modules.load("res.broken"), nullptr);
}

}  // namespace
