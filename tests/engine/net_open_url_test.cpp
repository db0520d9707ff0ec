/*
 * Checks that open_url passes https links on and refuses others, and that spawn_detached starts a
 * program without a shell. The fixture puts a log sink in place that fills log_, and the opener it
 * hands out fills opened_, so a test can tell a link that was passed on from one that was turned
 * down. The link tests bring their own opener, so no browser starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/net/open_url.h"

namespace {

namespace fs = std::filesystem;

class NetOpenUrl : public ::testing::Test {
protected:
    void SetUp() override {
        // set_log_sink returns the sink it replaces. TearDown must put that back, because the new
        // one captures this and would outlive the fixture.
        previous_sink_ = engine::set_log_sink([this](std::string_view l) { log_.emplace_back(l); });
    }
    void TearDown() override { engine::set_log_sink(previous_sink_); }

    engine::UrlOpener recording_opener() {
        return [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
    }

    std::vector<std::string> log_;
    std::vector<std::string> opened_;
    engine::LogSink previous_sink_;
};

TEST_F(NetOpenUrl, HandsHttpsLinksOnUnchanged) {
    const std::string links[] = {
        "https://example.com/game?id=1&time=1700000000",
        "HTTPS://EXAMPLE.COM/",
        // Nothing here reaches a shell, so these characters are just part of the link.
        "https://example.com/a b$(touch x)`id`;|&'\"",
        "https://example.com/--help",
    };
    for (const auto& link : links) {
        EXPECT_TRUE(engine::open_url(link, recording_opener())) << link;
    }
    // Comparing whole vectors also pins the order and the count: one call per link, with case,
    // spaces and quotes kept.
    EXPECT_EQ(opened_, std::vector<std::string>(std::begin(links), std::end(links)));
    EXPECT_TRUE(log_.empty());
}

TEST_F(NetOpenUrl, RefusesAndLogsEveryOtherLink) {
    const std::string links[] = {
        "http://example.com/",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com/",
        "",
        "https://",
        " https://example.com/",
        "https:/example.com/",
        "https://example.com/\n--new-window",
        "https://example.com/\x7f",
    };
    for (const auto& link : links) {
        // Emptied for each link, so a size of one means this link logged exactly once.
        log_.clear();
        EXPECT_FALSE(engine::open_url(link, recording_opener())) << link;
        ASSERT_EQ(log_.size(), 1u) << link;
        EXPECT_NE(log_[0].find("refused"), std::string::npos) << log_[0];
        EXPECT_EQ(log_[0].find('\n'), std::string::npos) << "a log line must stay one line";
    }
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NetOpenUrl, ReportsAnOpenerThatDidNotStart) {
    EXPECT_FALSE(engine::open_url("https://example.com/", [](const std::string&) { return false; }));
    EXPECT_FALSE(engine::open_url("https://example.com/", engine::UrlOpener{}));
}

TEST_F(NetOpenUrl, SpawnsAProgramWithExactlyItsArgumentsAndNoShell) {
    char pattern[] = "/tmp/zef-spawn-XXXXXX";
    // mkdtemp writes the final name over the X's, so pattern must be a writable array and is read
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    // Through a shell this name would run a command that makes a second file.
    const std::string name = "a b;$(touch injected)`touch injected2`";
    ASSERT_TRUE(engine::spawn_detached({"touch", (folder / name).string()}));
    // The file may appear after spawn_detached returns, so the test polls for at most ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(folder / name) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(folder)) {
        made.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(made, std::vector<std::string>{name});
    // A shell would run the substitution in the current directory, not in folder, so that place is
    // checked too.
    EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
    fs::remove_all(folder);
}

TEST_F(NetOpenUrl, SpawnLogsAProgramThatIsMissing) {
    EXPECT_FALSE(engine::spawn_detached({"zef-no-such-program-anywhere"}));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("zef-no-such-program-anywhere"), std::string::npos);
    EXPECT_FALSE(engine::spawn_detached({}));
}

}  // namespace
