/*
 * Runs the Http client against a local HTTPS server and checks what it delivers, what it writes to
 * disk and what it logs. Starting a request calls nothing back; completions arrive from update(),
 * so the tests start requests with a collecting callback and pump update() until the client is
 * idle or another condition holds. The fixture gives each test a server, a client that trusts its
 * certificate, a new folder and a captured log. Failures come from routes that break off or stall,
 * from a port that refuses connections, and from requests that cannot start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/net/base64.h"
#include "engine/net/http.h"
#include "support/https_server.h"

namespace {

namespace fs = std::filesystem;
using engine::HttpResponse;
using test_support::HttpsReply;

// Turns a request that does not finish into a failed check instead of a hung test. The limit is
// tested between updates, so it cannot interrupt an update() that blocks.
constexpr auto wait_limit = std::chrono::seconds(15);

// Runs update() until pred holds or the time limit passes; returns pred's last value.
bool update_until(engine::Http& http, const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    // The condition is tested before the first update(), so a client that is already idle returns
    // true without being updated.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        http.update();
        // The short sleep keeps the loop from using a whole processor while the server works.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool update_until_idle(engine::Http& http) {
    return update_until(http, [&] { return http.idle(); });
}

// Binary mode leaves line-end bytes as they are. A file that cannot be opened reads as an empty
// string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects the completions of one or more requests.
struct Answers {
    std::vector<HttpResponse> got;
    engine::HttpCallback callback() {
        // The callback points at this object, which must therefore outlive its requests and not be
        // moved. One Answers can serve several requests; each response is copied in order of
        // arrival.
        return [this](const HttpResponse& r) { got.push_back(r); };
    }
};

class NetHttp : public ::testing::Test {
protected:
    void SetUp() override {
        previous_sink_ = engine::set_log_sink([this](std::string_view l) { log_.emplace_back(l); });
        // mkdtemp() writes the final name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zef-http-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        http_ = std::make_unique<engine::Http>(trusting_settings());
    }
    void TearDown() override {
        // The client goes first, while its callbacks' targets, the captured log and the folder
        // still exist. The sink is put back next, because it refers to log_, which dies with the
        // fixture.
        http_.reset();
        engine::set_log_sink(previous_sink_);
        fs::remove_all(folder_);
    }

    engine::HttpSettings trusting_settings() const {
        engine::HttpSettings settings;
        // The server's certificate is accepted only through this file; default settings fail
        // against the same server.
        settings.ca_file = server_.ca_file();
        return settings;
    }

    // Lists everything in the folder, so leftover partial files show up too. Directory order is
    // unspecified, so a comparison with an exact list holds only for up to one name.
    std::vector<std::string> files_in_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // One GET, run to its end; fails the test unless exactly one completion came.
    HttpResponse get_once(engine::Http& http, const std::string& url) {
        Answers answers;
        http.get(url, {}, answers.callback());
        // Waits for everything on this client, not just this request. The callback refers to the
        // local answers, so the request must be over before the function returns.
        EXPECT_TRUE(update_until_idle(http));
        EXPECT_EQ(answers.got.size(), 1u);
        // The checks above do not stop the function, so an empty list needs its own way out:
        // front() on it would be undefined.
        return answers.got.empty() ? HttpResponse{} : answers.got.front();
    }

    test_support::HttpsServer server_;
    std::unique_ptr<engine::Http> http_;
    fs::path folder_;
    std::vector<std::string> log_;
    engine::LogSink previous_sink_;
};

TEST_F(NetHttp, GetSendsTheQueryAndDeliversTheAnswerInUpdate) {
    server_.route("/icons/get.php",
                  {200, {{"X-List-Version", "7"}, {"Content-Type", "application/json"}}, R"({"updated":7})"});
    Answers answers;
    const auto id = http_->get(server_.url("/icons/get.php?game=3&store=none&time=1700000000"), {},
                               answers.callback());
    // Tests use 0 for "no request", so a real id must differ from it.
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(http_->idle());
    EXPECT_TRUE(answers.got.empty()) << "completions come only from update()";
    ASSERT_TRUE(update_until_idle(*http_));

    ASSERT_EQ(answers.got.size(), 1u);
    const HttpResponse& r = answers.got[0];
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"updated":7})");
    // Header names are looked up without regard to case: the server sent X-List-Version.
    EXPECT_EQ(r.header("x-list-version"), "7");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_FALSE(r.header("X-Missing").has_value());
    EXPECT_FALSE(r.network_error);
    EXPECT_EQ(r.error, "");

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/icons/get.php");
    // The query arrives without its question mark, apart from the path.
    EXPECT_EQ(requests[0].query, "game=3&store=none&time=1700000000");
    EXPECT_EQ(requests[0].body, "");
    // A successful request leaves no line in the log.
    EXPECT_TRUE(log_.empty());
}

TEST_F(NetHttp, PostSendsHeadersAndBodyAndNeverLogsTheCredential) {
    const std::string password = "Zq8Kp2Lm9Xw4Rt7Yb3Nc6Vd1Fg5Hj0Ss";
    const std::string credential = "Basic " + engine::base64_encode("com.ulb.brambolin:" + password);
    const engine::HttpHeaders headers = {{"Authorization", credential}, {"Content-Type", "application/json"}};
    const std::string body = R"({"user_id":"00000000-0000-0000-0000-000000000000","name_event":"start","session_number":3})";
    server_.route("/api/analytics/", {201, {}, "stored"});

    Answers answers;
    http_->post(server_.url("/api/analytics/"), headers, body, answers.callback());
    // The same request to a closed port fails, and its failure is logged.
    test_support::RefusingPort refusing;
    // Sending the same credential on a request that fails is what puts it within reach of the log.
    http_->post(refusing.url("/api/error/"), headers, body, answers.callback());
    ASSERT_TRUE(update_until_idle(*http_));

    ASSERT_EQ(answers.got.size(), 2u);
    const auto requests = server_.requests();
    // Two completions but one request at the server: the other went to the closed port.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/analytics/");
    EXPECT_EQ(requests[0].header("Authorization"), credential);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, body);
    // An Expect header would have the client ask for a go-ahead before it sends the body.
    EXPECT_FALSE(requests[0].header("Expect").has_value());

    // With an empty log the loop below would pass without checking anything.
    ASSERT_FALSE(log_.empty());
    for (const auto& line : log_) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        // The encoded form is searched for as well, since anyone can decode Base64 back to the
        // password.
        EXPECT_EQ(line.find(engine::base64_encode("com.ulb.brambolin:" + password)), std::string::npos) << line;
        EXPECT_EQ(line.find("Authorization"), std::string::npos) << line;
    }
}

TEST_F(NetHttp, AFailureIsLoggedWithoutTheQueryOrTheUserPart) {
    test_support::RefusingPort refusing;
    const std::string url = refusing.url("/api/error/?token=Q7secret");
    // Cuts the scheme off and puts it back with an account and password in front of the host, so
    // the address carries private text in both its user part and its query.
    const std::string with_user = "https://account:Pw9secret@" + url.substr(std::string("https://").size());
    get_once(*http_, with_user);
    ASSERT_EQ(log_.size(), 1u);
    // The check stops at the colon because the port differs from run to run.
    EXPECT_NE(log_[0].find("GET https://127.0.0.1:"), std::string::npos) << log_[0];
    EXPECT_NE(log_[0].find("/api/error/"), std::string::npos) << log_[0];
    // The token and the password both contain this word, so one search covers the two.
    EXPECT_EQ(log_[0].find("secret"), std::string::npos) << log_[0];
    EXPECT_EQ(log_[0].find("account"), std::string::npos) << log_[0];
}

TEST_F(NetHttp, AnyStatusIsAnAnswerNotANetworkError) {
    const HttpsReply replies[] = {
        {201, {}, "made"},
        {204, {}, ""},
        {404, {}, "no such page"},
        {500, {{"Retry-After", "5"}}, "broken"},
    };
    for (const auto& reply : replies) {
        // Each pass sets the same path again, and the new reply replaces the previous one.
        server_.route("/status", reply);
        const HttpResponse r = get_once(*http_, server_.url("/status"));
        EXPECT_EQ(r.status, reply.status);
        EXPECT_EQ(r.body, reply.body);
        EXPECT_FALSE(r.network_error) << reply.status;
        EXPECT_EQ(r.error, "") << reply.status;
    }
}

TEST_F(NetHttp, TransportFailuresAreNetworkErrors) {
    server_.route("/cut", {200, {}, std::string(10'000, 'x'), HttpsReply::Ending::cut_off});
    server_.route("/stall", {200, {}, std::string(1'000, 'x'), HttpsReply::Ending::stall});
    server_.route("/ok", {200, {}, "fine"});
    test_support::RefusingPort refusing;

    engine::HttpSettings impatient = trusting_settings();
    // Far shorter than wait_limit, so the stalled answer ends by the client's own timeout and not
    // by the test giving up.
    impatient.total_timeout = std::chrono::milliseconds(300);
    engine::HttpSettings trusting_nobody;  // the system's authorities, which never signed our test certificate

    struct Case {
        const char* name;
        engine::HttpSettings settings;
        std::string url;
    };
    const Case cases[] = {
        {"refused", trusting_settings(), refusing.url("/ok")},
        {"cut off", trusting_settings(), server_.url("/cut")},
        {"timed out", impatient, server_.url("/stall")},
        {"untrusted certificate", trusting_nobody, server_.url("/ok")},
        {"not a web address", trusting_settings(), "file:///etc/hostname"},
    };
    for (const auto& c : cases) {
        log_.clear();
        // Settings are given at construction, so each case needs its own client. The log is
        // cleared just before, which lets the last check demand exactly one line per failure.
        engine::Http http(c.settings);
        const HttpResponse r = get_once(http, c.url);
        EXPECT_TRUE(r.network_error) << c.name;
        EXPECT_NE(r.error, "") << c.name;
        EXPECT_EQ(r.body, "") << c.name << ": a part of a body is no answer";
        EXPECT_EQ(log_.size(), 1u) << c.name;
    }
}

TEST_F(NetHttp, DownloadReplacesTheFileOnlyAfterACompleteAnswer) {
    // Holds a byte above 127, a carriage return and line feeds, so a download that treated the
    // body as text would not match.
    const std::string picture = "\x89PNG\r\n\x1a\n-picture-bytes";
    server_.route("/ok.png", {200, {}, picture});
    server_.route("/empty.png", {200, {}, ""});
    server_.route("/cut.png", {200, {}, std::string(50'000, 'p'), HttpsReply::Ending::cut_off});
    server_.route("/error.png", {500, {}, "server trouble"});
    test_support::RefusingPort refusing;

    // The two flags are independent: a 500 writes no file and sets an error, yet it is not a
    // network error, because the server did answer.
    struct Case {
        const char* name;
        std::string url;
        bool writes;
        bool network_error;
    };
    const Case cases[] = {
        {"200", server_.url("/ok.png"), true, false},
        {"404", server_.url("/missing.png"), false, false},
        {"500", server_.url("/error.png"), false, false},
        {"200 with an empty body", server_.url("/empty.png"), false, false},
        {"cut off mid-body", server_.url("/cut.png"), false, true},
        {"refused", refusing.url("/ok.png"), false, true},
    };
    for (const auto& c : cases) {
        // Each case runs with and without an older file. For the 404 the folder must end up empty
        // in the first run and still hold "earlier" in the second.
        for (const bool earlier_file : {false, true}) {
            const fs::path target = folder_ / "moregames_ico_1.png";
            fs::remove(target);
            if (earlier_file) {
                // The temporary stream closes at the end of the statement, so the text is on disk
                // before the download starts.
                std::ofstream(target) << "earlier";
            }
            Answers answers;
            http_->download(c.url, folder_, "moregames_ico_1.png", answers.callback());
            ASSERT_TRUE(update_until_idle(*http_)) << c.name;
            ASSERT_EQ(answers.got.size(), 1u) << c.name;
            // A download reports an error whenever it did not write the file, unlike a plain GET,
            // where a 500 leaves the error empty.
            EXPECT_EQ(answers.got[0].error.empty(), c.writes) << c.name << ": " << answers.got[0].error;
            EXPECT_EQ(answers.got[0].network_error, c.network_error) << c.name;
            // The body stays empty even on success, as the bytes went to the file.
            EXPECT_EQ(answers.got[0].body, "") << c.name;

            const bool file_expected = c.writes || earlier_file;
            // Comparing the whole listing also catches a temporary file left beside the target.
            EXPECT_EQ(files_in_folder(), file_expected ? std::vector<std::string>{"moregames_ico_1.png"}
                                                       : std::vector<std::string>{})
                << c.name;
            if (file_expected) {
                EXPECT_EQ(read_file(target), c.writes ? picture : "earlier") << c.name;
            }
        }
    }
}

TEST_F(NetHttp, DownloadsWithoutACallbackStillRun) {
    server_.route("/banner.jpg", {200, {}, "jpeg"});
    http_->download(server_.url("/banner.jpg"), folder_, "moregames_banner.jpg");
    ASSERT_TRUE(update_until_idle(*http_));
    EXPECT_EQ(read_file(folder_ / "moregames_banner.jpg"), "jpeg");
}

TEST_F(NetHttp, RequestsThatCannotStartCompleteWithAnError) {
    server_.route("/ok", {200, {}, "fine"});
    Answers answers;
    // A name must be a plain file name: empty names, the two dot entries and names with a slash
    // are refused, so a download cannot leave its folder.
    for (const std::string name : {"", ".", "..", "../escape.png", "sub/dir.png"}) {
        http_->download(server_.url("/ok"), folder_, name, answers.callback());
    }
    http_->download(server_.url("/ok"), folder_ / "no-such-folder", "a.png", answers.callback());
    // A line break in a value would start a second header line, and in the next request a colon
    // would end the header name early.
    http_->get(server_.url("/ok"), {{"X-Bad", "one\r\nX-Injected: two"}}, answers.callback());
    http_->post(server_.url("/ok"), {{"Bad:Name", "v"}}, "{}", answers.callback());
    EXPECT_TRUE(answers.got.empty()) << "even failures wait for update()";
    ASSERT_TRUE(update_until_idle(*http_));

    // Five bad names, one absent folder and two bad headers make eight.
    ASSERT_EQ(answers.got.size(), 8u);
    for (const auto& r : answers.got) {
        EXPECT_NE(r.error, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(files_in_folder().empty());
    // This is where "../escape.png" would have landed.
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.png"));
    for (const auto& line : log_) {
        EXPECT_EQ(line.find("Injected"), std::string::npos) << "header values are never logged";
    }
}

TEST_F(NetHttp, CancelledRequestsAreNeverDelivered) {
    server_.route("/stall.png", {200, {}, std::string(100'000, 's'), HttpsReply::Ending::stall});
    server_.route("/ok", {200, {}, "fine"});
    Answers answers;

    // Cancelled before it ever ran.
    const auto early = http_->get(server_.url("/ok"), {}, answers.callback());
    // cancel() returns true while the completion is still to come, even if the request has already
    // failed inside.
    EXPECT_TRUE(http_->cancel(early));
    // A request that failed at once, cancelled before its failure was delivered.
    const auto failed = http_->download(server_.url("/ok"), folder_, "..", answers.callback());
    EXPECT_TRUE(http_->cancel(failed));
    // A download cancelled while its body is coming in.
    const auto running = http_->download(server_.url("/stall.png"), folder_, "big.png", answers.callback());
    // Neither request above reaches the server, so the first one it records must be the stalled
    // download, now under way.
    ASSERT_TRUE(update_until(*http_, [&] { return !server_.requests().empty(); }));
    EXPECT_TRUE(http_->cancel(running));
    // A second cancel finds nothing and returns false, as does an id that was not handed out.
    EXPECT_FALSE(http_->cancel(running));
    EXPECT_FALSE(http_->cancel(12345));

    ASSERT_TRUE(update_until_idle(*http_));
    EXPECT_TRUE(answers.got.empty());
    EXPECT_TRUE(files_in_folder().empty()) << "a cancelled download leaves no file";

    // The server saw the client leave and serves the next request.
    EXPECT_EQ(get_once(*http_, server_.url("/ok")).body, "fine");
}

TEST_F(NetHttp, DestroyingHttpCancelsEverythingCleanly) {
    server_.route("/stall.png", {200, {}, std::string(100'000, 's'), HttpsReply::Ending::stall});
    server_.route("/ok", {200, {}, "fine"});
    Answers answers;
    {
        engine::Http http(trusting_settings());
        http.download(server_.url("/stall.png"), folder_, "big.png", answers.callback());
        http.get(server_.url("/stall.png"), {}, answers.callback());
        // Waiting for both requests at the server makes sure the client is destroyed with two
        // transfers in progress.
        ASSERT_TRUE(update_until(http, [&] { return server_.requests().size() == 2; }));
        // Two more that update() never sees: one not yet sent, one that failed at once.
        http.get(server_.url("/ok"), {}, answers.callback());
        http.download(server_.url("/ok"), folder_, "", answers.callback());
    }
    // The destructor drops all four requests without calling their callbacks.
    EXPECT_TRUE(answers.got.empty());
    EXPECT_TRUE(files_in_folder().empty());
    EXPECT_EQ(get_once(*http_, server_.url("/ok")).body, "fine");
}

TEST_F(NetHttp, ACompletionMayStartAndCancelRequests) {
    server_.route("/first", {200, {}, "1"});
    server_.route("/second", {200, {}, "2"});
    server_.route("/stall", {200, {}, "never all of it", HttpsReply::Ending::stall});
    std::vector<std::string> bodies;
    engine::HttpRequestId doomed = 0;
    // The callback reads doomed by reference. That works although the id is assigned further down,
    // because completions run only in update(), which starts after the assignment.
    http_->get(server_.url("/first"), {}, [&](const HttpResponse& r) {
        bodies.push_back(r.body);
        // The stalled request cannot have completed by now, so the cancel must succeed.
        EXPECT_TRUE(http_->cancel(doomed));
        http_->get(server_.url("/second"), {}, [&](const HttpResponse& again) { bodies.push_back(again.body); });
    });
    doomed = http_->get(server_.url("/stall"), {}, [&](const HttpResponse&) { bodies.push_back("doomed"); });
    // The request started inside the callback keeps the client busy, so this wait covers it too.
    // Its body "2" comes second and "doomed" does not appear.
    ASSERT_TRUE(update_until_idle(*http_));
    EXPECT_EQ(bodies, (std::vector<std::string>{"1", "2"}));
}

}  // namespace
