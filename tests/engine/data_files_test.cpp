/*
 * Exercises engine::Files on a real pair of folders: reads, atomic writes, renames, removals and
 * the clearing of leftover temporaries. Each test starts from its own TempFolder, which goes away
 * with everything in it when the test ends. Tests lay out the disk with the plain helpers and,
 * after a write, look at it with read_file and names_starting, so Files is not used to vouch for
 * its own writes. Failure tests check both the returned status and what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/data/files.h"
#include "engine/data_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::Files;
using engine::Folder;
using testing_support::FileSizeLimit;
using testing_support::names_starting;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

class FilesTest : public ::testing::Test {
protected:
    // The order of these members matters: res and docs take their paths from temp, and files is
    // built from both. Nothing here makes either folder. The constructor of Files has to create
    // docs with its missing parent "deep", and write_file creates the parents of what it writes.
    TempFolder temp;
    fs::path res = temp.path() / "resources";
    fs::path docs = temp.path() / "deep" / "documents";
    Files files{res, docs};
};

TEST_F(FilesTest, CreatesTheDocumentsFolderAndReadsFromEitherFolder) {
    EXPECT_TRUE(fs::is_directory(docs));
    write_file(res / "res/kadr/star.txt", "from resources");
    write_file(docs / "note.txt", "from documents");

    EXPECT_EQ(files.read_text("res/kadr/star.txt").text, "from resources");
    EXPECT_EQ(files.read_text("note.txt", Folder::documents).text, "from documents");
    EXPECT_TRUE(files.exists("res/kadr/star.txt"));
    // The file lies only in the documents folder, and without a second argument the resource
    // folder alone is looked in.
    EXPECT_FALSE(files.exists("note.txt"));
    EXPECT_TRUE(files.exists("note.txt", Folder::documents));
    EXPECT_EQ(files.path_of("note.txt", Folder::documents), docs / "note.txt");
}

TEST_F(FilesTest, ReadsBinaryTextWhole) {
    // The length is given because the text holds a zero byte: 4 letters, 2 line-end bytes, the
    // zero, 4 letters and \xff make 12. Built without it the string would stop after 6 bytes.
    const std::string text("line\r\n\0zero\xff", 12);
    write_file(docs / "binary", text);
    EXPECT_EQ(files.read_text("binary", Folder::documents).text, text);
}

TEST_F(FilesTest, ReadingWhatIsNotAFileReportsAnError) {
    fs::create_directories(docs / "folder");
    for (const char* name : {"missing.json", "folder", ""}) {
        const engine::FileText result = files.read_text(name, Folder::documents);
        EXPECT_FALSE(result.ok()) << name;
        EXPECT_TRUE(result.text.empty()) << name;
        // The message has to carry the documents path, so a reader of it can tell which of the two
        // folders was meant.
        EXPECT_NE(result.error.find(docs.string()), std::string::npos) << result.error;
    }
}

TEST_F(FilesTest, AtomicWriteCreatesAndReplacesLeavingNoTemporaryFile) {
    ASSERT_TRUE(files.write_atomic("settings.json", "first").ok());
    EXPECT_EQ(read_file(docs / "settings.json"), "first");
    ASSERT_TRUE(files.write_atomic("settings.json", "second, longer text").ok());
    // A short text over a longer one: had the old bytes been overwritten in place, "3econd, longer
    // text" would remain.
    ASSERT_TRUE(files.write_atomic("settings.json", "3").ok());
    EXPECT_EQ(read_file(docs / "settings.json"), "3");
    EXPECT_TRUE(names_starting(docs, "settings.json.").empty());
}

TEST_F(FilesTest, FailedAtomicWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    write_file(docs / "settings.json", "old");
    engine::FileStatus status;
    {
        // The limit holds for the whole process, so it lives only in this block and is lifted
        // before the checks. The new text has 12 bytes against a limit of 2, so it cannot be
        // written whole.
        FileSizeLimit full_disk(2);
        status = files.write_atomic("settings.json", "the new text");
    }
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error.find("settings.json"), std::string::npos) << status.error;
    EXPECT_EQ(read_file(docs / "settings.json"), "old");
    EXPECT_TRUE(names_starting(docs, "settings.json.").empty());
}

TEST_F(FilesTest, FailedRenameOfTheTemporaryFileRemovesIt) {
    fs::create_directories(docs / "target" / "inside");  // a full folder cannot be replaced by a file
    EXPECT_FALSE(files.write_atomic("target", "text").ok());
    // The dot keeps the folder "target" itself out of the match; only names such as a temporary's
    // would be found.
    EXPECT_TRUE(names_starting(docs, "target.").empty());
    EXPECT_TRUE(fs::is_directory(docs / "target" / "inside"));
}

TEST_F(FilesTest, SavesInOneFolderAtOnceAllLandAndAStrayFolderStopsNone) {
    fs::create_directories(docs / "settings.json.tmp");  // the name an older game used for its saves
    std::vector<std::thread> games;
    std::vector<int> failures(3, 0);
    for (int g = 0; g < 3; ++g) {
        games.emplace_back([&, g] {
            // Each thread has its own Files, as separate games would, and counts in its own slot
            // of failures, so the counters need no lock.
            Files own{res, docs};
            for (int n = 0; n < 100; ++n) {
                if (!own.write_atomic("settings.json", "game " + std::to_string(g)).ok()) ++failures[g];
            }
        });
    }
    for (auto& game : games) game.join();
    EXPECT_EQ(failures, std::vector<int>(3, 0));
    // Which thread saves last is open, so only the common start of the text is checked.
    EXPECT_EQ(read_file(docs / "settings.json").rfind("game ", 0), 0u);
    EXPECT_EQ(names_starting(docs, "settings.json."), std::vector<std::string>{"settings.json.tmp"});
}

TEST_F(FilesTest, OnlyTheTemporaryFilesOfGamesThatNoLongerRunAreRemoved) {
    // A process id far above any that runs, one of this process, and one of the first process.
    write_file(docs / "settings.json.tmp-999999999-abcdef", "{\"half");
    write_file(docs / ("settings.json.tmp-" + std::to_string(::getpid()) + "-abcdef"), "{");
    write_file(docs / "settings.json.tmp-1-abcdef", "{");
    write_file(docs / "settings.json.bad", "kept");
    EXPECT_EQ(files.remove_stale_temporaries("settings.json"), 1);
    // Three of the four names stay: the temporary of this process, the one of process 1, and the
    // .bad file, which is no temporary although it shares the prefix.
    EXPECT_EQ(names_starting(docs, "settings.json.").size(), 3u);
    EXPECT_FALSE(fs::exists(docs / "settings.json.tmp-999999999-abcdef"));
}

TEST_F(FilesTest, WritingIntoAVanishedDocumentsFolderReportsAnError) {
    fs::remove_all(docs);
    EXPECT_FALSE(files.write_atomic("settings.json", "x").ok());
    EXPECT_FALSE(files.rename("a", "b").ok());
    EXPECT_FALSE(files.remove("a").ok());
}

TEST_F(FilesTest, RenameReplacesTheTargetAndRemoveDeletes) {
    write_file(docs / "new.png", "new");
    write_file(docs / "old.png", "old");
    ASSERT_TRUE(files.rename("new.png", "old.png").ok());
    EXPECT_FALSE(files.exists("new.png", Folder::documents));
    EXPECT_EQ(read_file(docs / "old.png"), "new");

    // The first rename moved new.png away, so its source is missing now and the call must fail.
    EXPECT_FALSE(files.rename("new.png", "other.png").ok());

    ASSERT_TRUE(files.remove("old.png").ok());
    EXPECT_FALSE(files.exists("old.png", Folder::documents));
    // Removing a file that is not there counts as a failure, and the error names it.
    const engine::FileStatus again = files.remove("old.png");
    EXPECT_FALSE(again.ok());
    EXPECT_NE(again.error.find("old.png"), std::string::npos);
}

}  // namespace
