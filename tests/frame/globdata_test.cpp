/*
 * Checks what a start of the game makes of the saved settings: the file's values are laid over the
 * defaults, repaired where they don't fit, and written back. Most tests plant a settings.json in a
 * temporary documents folder, run start(), and compare the settings in memory, the file and the
 * log. A file that is no record at all is set aside as settings.json.bad, while a single wrong
 * value costs only itself. The starts within one test share the folder, so what one start writes
 * is the input of the next unless the test replaces or removes it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/data/files.h"
#include "engine/data/json.h"
#include "engine/data/system_info.h"
#include "engine/data_temp_folder.h"
#include "frame/globdata.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::LogCapture;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

class GlobdataTest : public ::testing::Test {
protected:
    // The order of these members matters: `docs` is built from `temp` and `files` from `docs`, so
    // `temp` has to be made first, and it goes last.
    TempFolder temp;
    fs::path docs = temp.path() / "documents";
    engine::Files files{ZEF_TEST_RES_DIR, docs};
    engine::SystemInfo system;

    // Gives a known language to the tests that make the module themselves instead of calling
    // start().
    GlobdataTest() { system.set_language("en"); }

    // One start of the game: the module is made and loaded, as start-up does.
    zef::globdata start(const std::string& device_language = "en") {
        // Set again at each start, so a language from an earlier start in the same test doesn't
        // carry over.
        system.set_language(device_language);
        zef::globdata gd(files, system);
        gd.load();
        return gd;
    }

    // Takes raw text, so a test can write broken JSON. A bare string literal would fit this
    // overload and the json one equally well and not compile, which is why callers wrap it in
    // std::string.
    void write_settings(const std::string& text) { write_file(docs / "settings.json", text); }
    void write_settings(const json& value) { write_settings(value.dump()); }

    json on_disk() const {
        const engine::JsonParse parsed = engine::parse_json(read_file(docs / "settings.json"));
        // An ASSERT would not compile here, since it needs a function that returns void; after a
        // failed parse the caller's comparison still runs.
        EXPECT_TRUE(parsed.ok()) << parsed.error;
        return parsed.value;
    }

    static bool names_a_skin_in(const json& settings, const std::string& path) {
        for (const json& skin : settings["shop_skins"]) {
            // An entry without a path reads as "" and so matches no skin. The entry must be a
            // record, because value() throws on other kinds.
            if (skin.value("path", "") == path) return true;
        }
        return false;
    }

    static json defaults_after_first_start(const std::string& lang) {
        json expected = zef::default_settings(lang);
        // Loading counts the start itself, so even a first start differs from the plain defaults
        // in this one field.
        expected["start_count"] = 1;
        return expected;
    }
};

TEST_F(GlobdataTest, SettingsAreEmptyUntilLoaded) {
    zef::globdata gd(files, system);
    // The settings must be an empty record and not null, which would compare unequal here. Making
    // the module must not create the file either.
    EXPECT_EQ(gd.settings, json::object());
    EXPECT_FALSE(fs::exists(docs / "settings.json"));
}

TEST_F(GlobdataTest, FirstStartTakesTheDeviceLanguageAndWritesEveryDefault) {
    struct Case {
        const char* device;
        const char* lang;
    };
    // Capitals don't matter ("KO" gives "ko"), and a language the game lacks, or none at all,
    // gives "en".
    for (const Case& c : {Case{"de", "de"}, Case{"nl", "en"}, Case{"KO", "ko"}, Case{"ja", "ja"}, Case{"zh", "zh"},
                          Case{"Ru", "ru"}, Case{"en", "en"}, Case{"", "en"}}) {
        // Without this, the language saved in the round before would win over the device's.
        fs::remove(docs / "settings.json");
        const zef::globdata gd = start(c.device);
        EXPECT_EQ(gd.settings["lang"], c.lang) << c.device;
        EXPECT_EQ(gd.settings, defaults_after_first_start(c.lang)) << c.device;
        EXPECT_EQ(on_disk(), gd.settings) << c.device;
    }
    // A missing file is a normal first start, not a damaged one, so nothing is set aside.
    EXPECT_FALSE(fs::exists(docs / "settings.json.bad"));
}

TEST_F(GlobdataTest, StartCountCountsEveryStartOnDisk) {
    for (int n = 1; n <= 3; ++n) {
        // The returned module is dropped on purpose: the count can reach the next round only
        // through the file.
        start();
        EXPECT_EQ(on_disk()["start_count"], n);
    }
}

TEST_F(GlobdataTest, SavedValuesWinOverDefaults) {
    write_settings(json{{"lang", "fr"}, {"musicOn", false}, {"total_stars", 42}, {"zef_skin", "res/zef/bee"},
                        {"moregames", {{"updated", "7"}}}, {"zef_map_coords", {{"x", 10}, {"y", 20}, {"xScale", -1}}}});
    // The device says "ru", but the saved "fr" has to win.
    const zef::globdata gd = start("ru");
    EXPECT_EQ(gd.settings["lang"], "fr");
    EXPECT_EQ(gd.settings["musicOn"], false);
    // The file doesn't mention soundOn, so this value comes from the defaults.
    EXPECT_EQ(gd.settings["soundOn"], true);
    EXPECT_EQ(gd.settings["total_stars"], 42);
    EXPECT_EQ(gd.settings["zef_skin"], "res/zef/bee");
    EXPECT_EQ(gd.settings["moregames"], json({{"updated", "7"}}));
    EXPECT_EQ(gd.settings["zef_map_coords"], json({{"x", 10}, {"y", 20}, {"xScale", -1}}));
    EXPECT_EQ(on_disk(), gd.settings);
}

TEST_F(GlobdataTest, AnOldFileWithTenLevelsGainsTheOtherSix) {
    json levels = zef::default_settings("en")["levels"];
    // Keeps entries 0 to 9 and drops the last six, as a file from a game with fewer levels would
    // have it.
    levels.erase(levels.begin() + 10, levels.end());
    levels[0]["completed"] = true;
    levels[0]["collected_stars"] = 11;
    levels[3]["max_stars"] = 14;
    write_settings(json{{"levels", levels}});

    const zef::globdata gd = start();
    const json& merged = gd.settings["levels"];
    ASSERT_EQ(merged.size(), 16u);
    for (std::size_t i = 0; i < 10; ++i) {
        // Lists are merged by position: saved entry i is laid over default entry i, and the
        // positions past the saved end are filled from the defaults.
        EXPECT_EQ(merged[i], levels[i]) << i;
    }
    const json defaults = zef::default_settings("en")["levels"];
    for (std::size_t i = 10; i < 16; ++i) {
        EXPECT_EQ(merged[i], defaults[i]) << i;
    }
    EXPECT_EQ(on_disk()["levels"], merged);
}

TEST_F(GlobdataTest, ASavedEntryGainsTheFieldsItLacks) {
    json levels = zef::default_settings("en")["levels"];
    levels[12].erase("skip_help");
    levels[12]["completed"] = true;
    levels[1].erase("need");
    json skins = zef::default_settings("en")["shop_skins"];
    // Only `sold` is left, so nothing in the entry says which skin it is; its position alone
    // brings back the path and the price of 50.
    skins[2] = {{"sold", true}};
    write_settings(json{{"levels", levels}, {"shop_skins", skins}});

    const zef::globdata gd = start();
    EXPECT_EQ(gd.settings["levels"][12]["skip_help"], true);
    EXPECT_EQ(gd.settings["levels"][12]["completed"], true);
    EXPECT_EQ(gd.settings["levels"][1]["need"], "home01");
    EXPECT_EQ(gd.settings["shop_skins"][2], json({{"path", "res/zef/baseball"}, {"price", 50}, {"sold", true}}));
}

TEST_F(GlobdataTest, AFileThatIsNoRecordIsKeptAsBadAndReplacedByTheDefaults) {
    // The first text is cut off in the middle and the second is empty; the others are valid JSON
    // whose top level is no record.
    for (const char* text : {R"({"musicOn": false, "levels": [{"name": "home01", "comp)", "", "42", "\"text\"",
                             "null", "true", "[1, 2]"}) {
        // Removed in each round, so the check below can't pass on the copy left by the round
        // before.
        fs::remove(docs / "settings.json.bad");
        write_settings(std::string(text));
        LogCapture log;
        const zef::globdata gd = start("de");
        EXPECT_EQ(gd.settings, defaults_after_first_start("de")) << text;
        EXPECT_EQ(on_disk(), gd.settings) << text;
        // The copy must hold the exact text, so the player's data isn't lost when the defaults
        // take its place.
        EXPECT_EQ(read_file(docs / "settings.json.bad"), text);
        EXPECT_TRUE(log.contains("settings.json.bad")) << text;
    }
}

TEST_F(GlobdataTest, AnEmptyListReadsAsAnEmptyRecord) {
    write_settings(std::string(R"({"zef_map_coords": [], "total_stars": 3})"));
    const zef::globdata gd = start();
    // An empty list stands for an empty record, both for a field and, below, for the whole file; a
    // list with entries, such as [1, 2], would make the whole file bad.
    EXPECT_EQ(gd.settings["zef_map_coords"], json::object());
    EXPECT_EQ(gd.settings["total_stars"], 3);

    write_settings(std::string("[]"));
    EXPECT_EQ(start().settings["total_stars"], 0);
    EXPECT_FALSE(fs::exists(docs / "settings.json.bad"));
}

TEST_F(GlobdataTest, ValuesOfTheWrongKindFallBackToTheirDefaults) {
    write_settings(json{{"levels", "x"}, {"lang", "xx"}, {"total_stars", 7}, {"musicOn", false}, {"custom", 1}});
    LogCapture log;
    const zef::globdata gd = start("de");
    EXPECT_EQ(gd.settings["levels"], zef::default_settings("en")["levels"]);
    // An unknown saved language becomes "en", not the device's "de": the device is asked only when
    // the file names no language.
    EXPECT_EQ(gd.settings["lang"], "en");
    EXPECT_EQ(gd.settings["total_stars"], 7);
    EXPECT_EQ(gd.settings["musicOn"], false);
    // A key the defaults don't know is kept as it is.
    EXPECT_EQ(gd.settings["custom"], 1);
    EXPECT_TRUE(log.contains("/levels"));
    EXPECT_TRUE(log.contains("\"xx\""));
    EXPECT_FALSE(fs::exists(docs / "settings.json.bad"));
}

TEST_F(GlobdataTest, WronglyTypedEntriesAndFieldsAreRepairedOneByOne) {
    json levels = zef::default_settings("en")["levels"];
    levels[0]["completed"] = true;
    levels[1] = 5;
    levels[2] = "lab01";
    levels[3]["completed"] = "yes";
    // Text isn't converted, even when it reads as a number: "3" is replaced by the default, not
    // turned into 3.
    levels[4]["collected_stars"] = "3";
    levels.push_back(json{{"name", "lab07"}});
    // This lands at index 17, where no default exists to replace it, so it is dropped.
    levels.push_back(7);
    write_settings(json{{"levels", levels},
                        {"musicOn", 0},
                        {"soundOn", false},
                        {"zef_map_coords", "far away"},
                        {"shop_skins", {{{"path", "res/zef/normal"}, {"sold", "no"}}}}});
    LogCapture log;
    const zef::globdata gd = start();
    const json defaults = zef::default_settings("en");
    const json& merged = gd.settings["levels"];
    // 16 default levels and two added ones make 18, less the dropped 7 at the end.
    ASSERT_EQ(merged.size(), 17u);
    EXPECT_EQ(merged[0]["completed"], true);
    EXPECT_EQ(merged[1], defaults["levels"][1]);
    EXPECT_EQ(merged[2], defaults["levels"][2]);
    EXPECT_EQ(merged[3], defaults["levels"][3]);
    EXPECT_EQ(merged[4], defaults["levels"][4]);
    EXPECT_EQ(merged[16], json({{"name", "lab07"}}));
    // 0 is not read as false; the wrong kind gives the default, true.
    EXPECT_EQ(gd.settings["musicOn"], true);
    EXPECT_EQ(gd.settings["soundOn"], false);
    EXPECT_EQ(gd.settings["zef_map_coords"], json::object());
    // The saved list had one entry with a bad `sold`: that field falls back to its default, and
    // the absent entries are filled in, which gives the whole default shop.
    EXPECT_EQ(gd.settings["shop_skins"], defaults["shop_skins"]);
    for (const char* where : {"/levels/1", "/levels/2", "/levels/3/completed", "/levels/4/collected_stars",
                              "/levels/17", "/musicOn", "/zef_map_coords", "/shop_skins/0/sold"}) {
        EXPECT_TRUE(log.contains(where)) << where;
    }
}

TEST_F(GlobdataTest, NestedFieldsOfTheWrongKindAreDroppedOrDefaultedEverywhere) {
    json levels = zef::default_settings("en")["levels"];
    levels[0]["need"] = 7;                  // a field this entry's default lacks
    levels[1]["skip_help"] = "no";
    levels[2] = nullptr;                    // a null entry takes its default
    // Index 16 lies past the defaults, so its wrong fields have nothing to fall back to and are
    // dropped.
    levels.push_back({{"name", 5}, {"completed", "x"}, {"collected_stars", -3}, {"need", "home01"}, {"help", {1}}});
    levels.push_back(nullptr);
    json skins = zef::default_settings("en")["shop_skins"];
    skins.push_back({{"path", 1}, {"price", "x"}, {"sold", true}});
    write_settings(json{{"levels", levels},
                        {"shop_skins", skins},
                        {"zef_map_coords", {{"x", 436}, {"y", "1156"}, {"xScale", nullptr}}}});
    LogCapture log;
    const zef::globdata gd = start();
    const json defaults = zef::default_settings("en");
    const json& merged = gd.settings["levels"];
    ASSERT_EQ(merged.size(), 17u);
    EXPECT_FALSE(merged[0].contains("need"));
    EXPECT_FALSE(merged[1].contains("skip_help"));
    EXPECT_EQ(merged[2], defaults["levels"][2]);
    // -3 is a number, only out of range, so it is raised to 0 instead of being dropped like the
    // name and `completed`.
    EXPECT_EQ(merged[16], json({{"collected_stars", 0}, {"need", "home01"}}));
    // The default shop has seven skins, so the added one sits at index 7 and keeps just its one
    // good field.
    EXPECT_EQ(gd.settings["shop_skins"][7], json({{"sold", true}}));
    // This record has no default fields: the text "1156" and the null disappear, and x stays
    // alone.
    EXPECT_EQ(gd.settings["zef_map_coords"], json({{"x", 436}}));
    for (const char* where : {"/levels/0/need", "/levels/1/skip_help", "/levels/16/name", "/levels/16/completed",
                              "/levels/16/help", "/levels/16/collected_stars", "/levels/17", "/shop_skins/7/path",
                              "/shop_skins/7/price", "/zef_map_coords/y", "/zef_map_coords/xScale"}) {
        EXPECT_TRUE(log.contains(where)) << where;
    }
}

TEST_F(GlobdataTest, AFileNestedDeeperThanTheRecordCanBeIsKeptAsBad) {
    // Deep enough to exhaust the stack of code that walks the lists by recursion, so the depth has
    // to be limited before the value is handled that way.
    const std::string deep_list = std::string(100000, '[') + std::string(100000, ']');
    // The last text is only 72 deep, with the record and the `levels` list around its 70 lists,
    // and must be refused as well.
    for (const std::string& text : {deep_list, R"({"moregames": )" + deep_list + "}",
                                    R"({"levels": [)" + std::string(70, '[') + std::string(70, ']') + "]}"}) {
        fs::remove(docs / "settings.json.bad");
        write_settings(text);
        LogCapture log;
        const zef::globdata gd = start("de");
        EXPECT_EQ(gd.settings, defaults_after_first_start("de")) << text.substr(0, 40);
        EXPECT_EQ(read_file(docs / "settings.json.bad"), text);
        EXPECT_TRUE(log.contains("nested deeper")) << text.substr(0, 40);
    }
}

TEST_F(GlobdataTest, ARepairedFileNeedsNoRepairAtTheNextStart) {
    json skins = zef::default_settings("en")["shop_skins"];
    // Because lists merge by position, the other six skins move up by one and the default that
    // fills index 6 is the last skin. The merge alone therefore can't bring the normal skin back.
    skins.erase(skins.begin());  // no entry for the everyday costume
    json levels = zef::default_settings("en")["levels"];
    levels.push_back({{"name", 3}});
    // The first two counts sit at the edge of what a double holds exactly: 9007199254740991 is
    // 2^53 - 1, and 9007199254740993.0 is rounded to 2^53. Counting one more start there must not
    // leave a value that the next load complains about.
    const json broken[] = {
        {{"start_count", 9007199254740993.0}},
        {{"start_count", 9007199254740991}},
        {{"shop_skins", skins}, {"zef_skin", "res/zef/normal"}},
        {{"zef_map_coords", {{"x", 436}, {"y", 1156}, {"xScale", nullptr}}}},
        {{"levels", levels}, {"total_stars", -1}, {"lang", "xx"}},
    };
    for (const json& settings : broken) {
        write_settings(settings);
        // This start does the repairs and saves them before the log is captured; only the second
        // start has to be silent.
        start();
        LogCapture log;
        const zef::globdata again = start();
        EXPECT_TRUE(log.lines().empty()) << settings.dump() << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        EXPECT_TRUE(names_a_skin_in(again.settings, "res/zef/normal")) << settings.dump();
    }
}

TEST_F(GlobdataTest, CountsStayWholeNumbersOfZeroOrMore) {
    json levels = zef::default_settings("en")["levels"];
    levels[0]["collected_stars"] = -2;
    levels[0]["max_stars"] = 12.0;
    write_settings(json{{"start_count", -4}, {"total_stars", 12.7}, {"levels", levels}});
    LogCapture log;
    const zef::globdata gd = start();
    // -4 is raised to 0 first, and then this start is counted.
    EXPECT_EQ(gd.settings["start_count"], 1);
    EXPECT_EQ(gd.settings["total_stars"], 12);
    // Checked apart from the value, because the JSON library treats 12 and 12.0 as equal.
    EXPECT_TRUE(gd.settings["total_stars"].is_number_integer());
    EXPECT_EQ(gd.settings["levels"][0]["collected_stars"], 0);
    EXPECT_TRUE(gd.settings["levels"][0]["max_stars"].is_number_integer());
    EXPECT_TRUE(log.contains("/total_stars 12.7"));
    // Turning 12.0 into 12 loses nothing, so it happens without a log line, unlike cutting 12.7
    // down to 12.
    EXPECT_FALSE(log.contains("/levels/0/max_stars"));
    // The start writes the repaired settings back, so the fraction must be gone from the file too.
    EXPECT_EQ(read_file(docs / "settings.json").find("12.7"), std::string::npos);
}

TEST_F(GlobdataTest, ASkinThatIsNotInTheShopBecomesTheDefaultSkin) {
    write_settings(json{{"zef_skin", "res/zef/pirate"}});
    LogCapture log;
    EXPECT_EQ(start().settings["zef_skin"], "res/zef/normal");
    EXPECT_TRUE(log.contains("res/zef/pirate"));

    // The same kind of value with a path the shop does list is left alone.
    write_settings(json{{"zef_skin", "res/zef/roller"}});
    EXPECT_EQ(start().settings["zef_skin"], "res/zef/roller");
}

TEST_F(GlobdataTest, LevelIndexCountsFromOneAndFallsBackToOne) {
    const zef::globdata gd = start();
    struct Case {
        const char* id;
        int index;
    };
    // An unknown id gives 1, just like "home01", so a caller can't tell the two apart by the
    // result.
    for (const Case& c : {Case{"home01", 1}, Case{"ants01", 2}, Case{"kran01", 10}, Case{"lab06", 16},
                          Case{"soon", 1}, Case{"key_back", 1}, Case{"shop", 1}, Case{"", 1}}) {
        EXPECT_EQ(gd.levelIndex(c.id), c.index) << c.id;
    }
}

TEST_F(GlobdataTest, AFailedSaveKeepsTheOldFileAndTheNextSaveWritesTheChanges) {
    zef::globdata gd = start();
    const std::string before = read_file(docs / "settings.json");
    gd.settings["total_stars"] = 99;

    {
        // Files can't grow past 16 bytes inside this block, so the save breaks off as on a full
        // disk; leaving the block lifts the limit for the save below.
        testing_support::FileSizeLimit full_disk(16);
        LogCapture log;
        EXPECT_FALSE(gd.save());
        EXPECT_TRUE(log.contains("cannot save"));
    }
    // The broken-off write must not have touched settings.json itself, or the player's last good
    // settings would be lost.
    EXPECT_EQ(read_file(docs / "settings.json"), before);
    // The change stays in memory, so the next save writes it without anyone setting it again.
    EXPECT_EQ(gd.settings["total_stars"], 99);

    EXPECT_TRUE(gd.save());
    EXPECT_EQ(on_disk()["total_stars"], 99);
}

}  // namespace
