/*
 * Runs the real reporter against a local HTTPS server and checks what goes over the wire and what
 * reaches the log. The fixture owns both the server and the booted game; a test boots the game,
 * builds a reporter from settings() and calls errorMessage or pushEvent. Sending is asynchronous,
 * so tests pump the game through run_until or wait_for_requests before they look at requests or
 * log lines. The server keeps its request list for the whole test, so a test with several
 * reporters has to count across them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/data/json.h"
#include "engine/net/base64.h"
#include "menus/booted_game.h"
#include "menus/networkulb.h"
#include "support/https_server.h"

namespace {

using nlohmann::json;
using test_support::HttpsReply;
using test_support::ReceivedRequest;
using testing_support::BootedGame;
using testing_support::LogCapture;

class NetworkulbTest : public ::testing::Test {
protected:
    // Declared before the game, so it is destroyed after it and still stands while the game shuts
    // down.
    test_support::HttpsServer server;
    BootedGame game;

    NetworkulbTest() {
        server.route("/api/error/", {200, {}, "error noted 17"});
        server.route("/api/analytics/", {200, {}, "event noted 18"});
    }

    // Points the reporter at the local server and hands it that server's certificate through
    // ca_file. Account "a" with the default password gives the credential a:p, which is YTpw in
    // base64, the value the Authorization check expects.
    zef::networkulb_settings settings(std::string password = "p") const {
        zef::networkulb_settings s;
        s.maker_server = server.url("/");
        s.account = "a";
        s.password = std::move(password);
        s.http.ca_file = server.ca_file();
        return s;
    }

    // The requests received, once there are n; the error reports first (they may arrive in any order).
    std::vector<ReceivedRequest> wait_for_requests(size_t n) {
        // Waits for at least n, not exactly n, so a surplus request that has already arrived shows
        // up in the size check the callers make afterwards.
        EXPECT_TRUE(game.run_until([&] { return server.requests().size() >= n; }));
        auto requests = server.requests();
        // The comparison puts error reports ahead of the rest and treats other pairs as equal; the
        // stable sort then keeps arrival order within both groups, which lets a caller take back()
        // as the newest event.
        std::stable_sort(requests.begin(), requests.end(),
                         [](const auto& a, const auto& b) { return a.path == "/api/error/" && b.path != a.path; });
        return requests;
    }

    static json body_of(const ReceivedRequest& request) {
        const engine::JsonParse parsed = engine::parse_json(request.body);
        EXPECT_TRUE(parsed.ok()) << request.body;
        return parsed.value;
    }
};

TEST_F(NetworkulbTest, SendsBothReportsAsSignedJsonPostsAndLogsTheAnswers) {
    // Each boot counts as one session, which is where session_number 3 in the event body comes
    // from.
    game.boot("Android");
    game.boot("Android");
    game.boot("Android");  // the third start
    LogCapture log;
    zef::networkulb reporter(settings());
    reporter.errorMessage("attempt to index nil", "map.lua:12");
    reporter.pushEvent("level_started");
    const auto requests = wait_for_requests(2);
    ASSERT_EQ(requests.size(), 2u);

    const std::string paths[] = {"/api/error/", "/api/analytics/"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i]);
        const ReceivedRequest& r = requests[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, paths[i]);
        EXPECT_EQ(r.query, "");
        EXPECT_EQ(r.header("Authorization").value_or(""), "Basic YTpw");
        EXPECT_EQ(r.header("Content-Type").value_or(""), "application/json");
    }
    EXPECT_EQ(body_of(requests[0]), (json{{"user_id", zef::networkulb::zero_idfa},
                                          {"message", "attempt to index nil"},
                                          {"trace", "map.lua:12"},
                                          {"os", "ANDROID"}}));
    EXPECT_EQ(body_of(requests[1]), (json{{"user_id", zef::networkulb::zero_idfa},
                                          {"name_event", "level_started"},
                                          {"session_number", 3},
                                          {"os", "ANDROID"},
                                          {"app_name", "Brambolin Gorvel Free"}}));

    // The answers reach the log even with the settings' debug switch off.
    ASSERT_FALSE(game.settings().value("debug", true));
    EXPECT_TRUE(game.run_until([&] { return log.contains("error noted 17") && log.contains("event noted 18"); }));
}

TEST_F(NetworkulbTest, TheOperatingSystemIsAndroidOnlyOnAnAndroidPlatform) {
    const std::pair<const char*, const char*> cases[] = {
        {"Android", "ANDROID"}, {"android", "ANDROID"}, {"ANDROID", "ANDROID"}, {"Linux", "IOS"}, {"iPhone OS", "IOS"}};
    // The server is shared by all five rounds and its list keeps growing, so round k waits for k
    // requests and reads the last one.
    size_t sent = 0;
    for (const auto& [platform, os] : cases) {
        SCOPED_TRACE(platform);
        game.boot(std::string(platform));
        zef::networkulb reporter(settings());
        reporter.pushEvent("e");
        const auto requests = wait_for_requests(++sent);
        ASSERT_EQ(requests.size(), sent);
        EXPECT_EQ(body_of(requests.back()).value("os", ""), os);
    }
}

TEST_F(NetworkulbTest, TheSimulatorSendsTheAllZeroIdentifier) {
    game.boot();
    zef::gb().system->set_environment("simulator");
    zef::networkulb reporter(settings());
    EXPECT_EQ(reporter.idfa(), "00000000-0000-0000-0000-000000000000");
    reporter.errorMessage("m", "t");
    reporter.pushEvent("e");
    const auto requests = wait_for_requests(2);
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) EXPECT_EQ(body_of(r).value("user_id", ""), "00000000-0000-0000-0000-000000000000");
}

TEST_F(NetworkulbTest, ThePasswordNeverReachesTheLog) {
    const std::string password = "Q7hLm2Rt9ZxVb4Nc8KjWp3Ys6Df1Ga5E";
    game.boot();
    LogCapture log;
    {
        // A failing server, so that the network layer writes its own lines too.
        test_support::RefusingPort refusing;
        auto s = settings(password);
        s.maker_server = refusing.url("");
        zef::networkulb reporter(s);
        reporter.errorMessage("m", "t");
        // Waiting for a line with "http:" proves that the network layer has logged something about
        // this send; otherwise the search below could pass without having seen such a line.
        EXPECT_TRUE(game.run_until([&] { return log.contains("http:"); }));
    }
    {
        zef::networkulb reporter(settings(password));
        reporter.pushEvent("e");
        EXPECT_TRUE(game.run_until([&] { return log.contains("event noted 18"); }));
    }
    // Basic authentication sends account:password in base64, which decodes without a key, so the
    // encoded form must stay out of the log just like the plain one.
    const std::string credential = engine::base64_encode("a:" + password);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(credential), std::string::npos) << line;
    }
}

TEST_F(NetworkulbTest, SendsNothingWithoutAnHttpsServerOrAPassword) {
    game.boot();
    LogCapture log;
    auto plain = settings();
    plain.maker_server = "http://127.0.0.1:" + std::to_string(server.port());
    auto no_server = settings();
    no_server.maker_server = "";
    for (const auto& s : {plain, no_server, settings("")}) {
        zef::networkulb reporter(s);
        reporter.errorMessage("m", "t");
        reporter.pushEvent("e");
        // There is no arrival to wait for when nothing is expected, so a few frames give a wrongly
        // queued request the chance to go out.
        game.runtime.frames(5);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains("networkulb: no https maker server is configured; the report is not sent"));
    EXPECT_TRUE(log.contains("networkulb: no reporter password is configured; the report is not sent"));
}

}  // namespace
