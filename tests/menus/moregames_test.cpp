/*
 * Drives zef::moregames through a booted game and a test HTTPS server that hands out the list and
 * its pictures. An init reads the stored record and the files in the documents folder to decide
 * `all_ok`, then fetches the list; a changed list goes to the settings and brings new pictures. A
 * freshly fetched main icon is put to use only by the next init, which is why many tests settle
 * two instances before they look. The panel tests skip the network: they write the record and the
 * files first, show the panel and follow taps through the parental gate to the link opener. State
 * is shared through the settings, the documents folder and the zef::gb() object, so the order of
 * steps within a test matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/widgets/scroll_view.h"
#include "menus/booted_game.h"
#include "menus/moregames.h"
#include "menus/outside_helpers.h"
#include "menus/parentcontrol.h"
#include "support/https_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::HttpsReply;
using testing_support::BootedGame;
using testing_support::centre_of;
using testing_support::find_drawn;
using testing_support::find_named;
using testing_support::LogCapture;
using testing_support::seed_for;
using testing_support::tap_on;

// Whole seconds of the wall clock. Tests take it before and after an action and expect the stamped
// time within both ends, since the two readings may well be equal.
std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Members are destroyed in reverse order, so the game goes down while the server it may still be
// talking to exists. Keep `server` declared before `game`.
class MoregamesTest : public ::testing::Test {
protected:
    test_support::HttpsServer server;
    BootedGame game;
    std::vector<std::string> opened;  // links handed to the desktop

    // Boots before the test body runs, because the tests use zef::gb(), the settings and the stage
    // straight away.
    MoregamesTest() { game.boot(); }

    // Points an instance at the test server and gives it the server's own certificate file for the
    // HTTPS check. The opener reports success and only records the link. It captures the fixture,
    // so an instance must not open links after the fixture is gone.
    zef::moregames_settings settings() {
        zef::moregames_settings s;
        s.maker_server = server.url("");
        s.http.ca_file = server.ca_file();
        s.opener = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        return s;
    }

    // No server: the instance works on what the documents folder holds.
    zef::moregames_settings offline() {
        // Starts from settings(), so links tapped while offline still land in `opened`.
        auto s = settings();
        s.maker_server = "";
        return s;
    }

    // The picture files a list names, each with the server path it comes from.
    static std::map<std::string, std::string> files_of(int icons) {
        // Four fixed files and four for each icon: files_of(3) holds 4 + 3 * 4 = 16. Tests use
        // this size as the number of requests in one full download. The main icon appears under
        // its `_new` name, where a download puts it.
        std::map<std::string, std::string> files = {
            {"moregames_main_ico_new.png", "/img/main.png"}, {"moregames_main_ico_new@2x.png", "/img/main@2x.png"},
            {"moregames_banner.jpg", "/img/banner.jpg"},     {"moregames_banner@2x.jpg", "/img/banner@2x.jpg"}};
        for (int k = 1; k <= icons; ++k) {
            // File names count icons from 1 while the list's array counts from 0, so icons[1] goes
            // with moregames_ico_2.png.
            const std::string n = std::to_string(k);
            files["moregames_ico_" + n + ".png"] = "/img/ico_" + n + ".png";
            files["moregames_ico_" + n + "@2x.png"] = "/img/ico_" + n + "@2x.png";
            files["moregames_txt_" + n + ".png"] = "/img/txt_" + n + ".png";
            files["moregames_txt_" + n + "@2x.png"] = "/img/txt_" + n + "@2x.png";
        }
        return files;
    }

    // Builds a list in which every optional field is filled in; tests then erase or spoil single
    // fields. Passing null for `updated` leaves the key out altogether instead of storing a null.
    json list_of(int icons, json updated = 7) const {
        json list = {{"main", {{"img", server.url("/img/main.png")}, {"img2x", server.url("/img/main@2x.png")}}},
                     {"banner",
                      {{"img", server.url("/img/banner.jpg")},
                       {"img2x", server.url("/img/banner@2x.jpg")},
                       {"link", "https://store.example/zef"}}},
                     {"icons", json::array()}};
        if (!updated.is_null()) list["updated"] = updated;
        for (int k = 1; k <= icons; ++k) {
            const std::string n = std::to_string(k);
            // The icon links already carry a query and the banner link has none, so between them
            // they cover both ways of appending the time.
            list["icons"].push_back({{"img", server.url("/img/ico_" + n + ".png")},
                                     {"img2x", server.url("/img/ico_" + n + "@2x.png")},
                                     {"txt", server.url("/img/txt_" + n + ".png")},
                                     {"txt2x", server.url("/img/txt_" + n + "@2x.png")},
                                     {"txt_w", 150},
                                     {"txt_h", 40},
                                     {"link", "https://store.example/game_" + n + "?ref=zef"}});
        }
        return list;
    }

    // Serves the list and every picture it names.
    void serve(const json& list, int icons) {
        server.route("/icons/get.php", {200, {}, list.dump()});
        // Each body spells out its own path, so a file's content shows which address it was
        // fetched from.
        for (const auto& [file, path] : files_of(icons)) server.route(path, {200, {}, "picture " + path});
    }

    // Matches on the path alone. The query is held apart from it, so list requests are found
    // whatever game, store or time they name.
    std::vector<test_support::ReceivedRequest> requests_for(const std::string& path) const {
        std::vector<test_support::ReceivedRequest> out;
        for (auto& r : server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // Counts everything that is not a list request, so a fetch of an unexpected address shows up
    // here too.
    size_t picture_requests() const { return server.requests().size() - requests_for("/icons/get.php").size(); }

    // init, and the ticks until the list has come and every download has ended.
    std::shared_ptr<zef::moregames> init_and_settle(const std::string& game_id = "zef") {
        // The server keeps the requests of the whole test, so the wait is for one more than
        // before. Without this count an earlier list request would already satisfy the first half
        // of the condition.
        const size_t lists = requests_for("/icons/get.php").size();
        auto instance = zef::moregames::init(game_id, settings());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the test goes on with an unsettled instance.
        EXPECT_TRUE(game.run_until(
            [&] { return requests_for("/icons/get.php").size() > lists && !instance->busy(); }));
        return instance;
    }

    // Null when the group is not on the stage, which is how the tests tell that the panel is
    // closed. The same goes for gate().
    engine::DisplayObject* panel() { return find_named(game.runtime.stage(), zef::moregames::group_name); }
    engine::DisplayObject* gate() { return find_named(game.runtime.stage(), zef::parentcontrol::group_name); }
};

// The id holds dots and a space to show the escaping: the space becomes %20 and the dots stay. The
// store is set before init, as the request is built from it.
TEST_F(MoregamesTest, TheListRequestNamesTheGameTheStoreAndTheTimeInThatOrder) {
    serve(list_of(1), 1);
    zef::gb().system->set_target_store("google");
    const std::int64_t before = now_seconds();
    auto instance = init_and_settle("com.maker.zef free");
    const auto lists = requests_for("/icons/get.php");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].method, "GET");
    EXPECT_EQ(lists[0].body, "");
    std::smatch m;
    // regex_match has to cover the whole query, so an extra parameter or another order fails as
    // well.
    ASSERT_TRUE(std::regex_match(lists[0].query, m, std::regex("game=com\\.maker\\.zef%20free&store=google&time=(\\d+)")))
        << lists[0].query;
    const std::int64_t time = std::stoll(m[1].str());
    EXPECT_GE(time, before);
    EXPECT_LE(time, now_seconds());
}

// Calls init directly instead of init_and_settle, because the state between the call and the
// answer is part of what is tested.
TEST_F(MoregamesTest, AFirstInitStoresAnEmptyRecordAndTheAnswerBringsTheListAndThePictures) {
    ASSERT_FALSE(game.settings().contains("moregames"));
    const json list = list_of(3);
    serve(list, 3);
    auto instance = zef::moregames::init("zef", settings());
    // No ticks have been run yet, so this is the record init itself leaves, in memory and on disk,
    // before any answer is taken in.
    EXPECT_EQ(game.settings()["moregames"], json::object());
    EXPECT_EQ(game.settings_on_disk()["moregames"], json::object());
    EXPECT_FALSE(instance->all_ok);
    EXPECT_EQ(instance->getOpenButton(), nullptr);

    ASSERT_TRUE(game.run_until([&] { return !requests_for("/icons/get.php").empty() && !instance->busy(); }));
    EXPECT_EQ(game.settings()["moregames"], list);
    EXPECT_EQ(game.settings_on_disk()["moregames"], list);
    for (const auto& [file, path] : files_of(3)) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(game.has_document(file));
        EXPECT_EQ(game.read_document(file), "picture " + path);
    }
    // The first download leaves the main icon under its `_new` name only, so there is nothing yet
    // for an open button to show.
    EXPECT_FALSE(game.has_document("moregames_main_ico.png"));
    EXPECT_EQ(picture_requests(), files_of(3).size());
}

TEST_F(MoregamesTest, ASecondInitPromotesTheNewMainIconAndOffersTheOpenButton) {
    serve(list_of(2), 2);
    init_and_settle();
    // Taken after the first instance has settled, so any picture fetched for the second one would
    // raise the count.
    const size_t pictures = picture_requests();
    auto second = init_and_settle();
    for (const std::string name : {"moregames_main_ico.png", "moregames_main_ico@2x.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(game.has_document(name));
    }
    EXPECT_EQ(game.read_document("moregames_main_ico.png"), "picture /img/main.png");
    EXPECT_EQ(game.read_document("moregames_main_ico@2x.png"), "picture /img/main@2x.png");
    EXPECT_FALSE(game.has_document("moregames_main_ico_new.png"));
    EXPECT_FALSE(game.has_document("moregames_main_ico_new@2x.png"));
    EXPECT_TRUE(second->all_ok);
    // The same `updated`: the answer downloads nothing.
    EXPECT_EQ(picture_requests(), pictures);
    EXPECT_EQ(game.settings()["moregames"]["updated"], 7);

    auto button = second->getOpenButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(testing_support::drawn_from(*button), "moregames_main_ico.png");
    // The served file is plain text and not an image, so the size of 128 by 128 cannot have come
    // from the picture.
    EXPECT_DOUBLE_EQ(button->width(), 128);
    EXPECT_DOUBLE_EQ(button->height(), 128);
    // The button comes back off the stage; it has to be inserted before a tap through the runtime
    // can reach it.
    game.runtime.stage().insert(button);
    tap_on(game.runtime, *button);
    EXPECT_NE(panel(), nullptr);
}

TEST_F(MoregamesTest, AMissingPictureForcesAFullDownloadOfTheSameList) {
    serve(list_of(3), 3);
    // Two rounds are needed for a complete set: the first downloads, the second moves the main
    // icon to the name that `all_ok` looks for.
    init_and_settle();
    init_and_settle();
    const size_t pictures = picture_requests();
    // One file of each kind: an icon, a caption and the banner.
    for (const std::string missing : {"moregames_ico_2.png", "moregames_txt_3.png", "moregames_banner.jpg"}) {
        SCOPED_TRACE(missing);
        fs::remove(game.documents() / missing);
        auto instance = zef::moregames::init("zef", settings());
        EXPECT_FALSE(instance->all_ok);
        EXPECT_EQ(instance->getOpenButton(), nullptr);
        // Dropping `updated` from the stored record is what forces the download: the answer
        // carries the same 7, which would otherwise count as unchanged.
        EXPECT_FALSE(game.settings_on_disk()["moregames"].contains("updated"));
        ASSERT_TRUE(game.run_until([&] { return !instance->busy(); }));
        EXPECT_TRUE(game.has_document(missing));
        EXPECT_EQ(game.settings_on_disk()["moregames"]["updated"], 7);
    }
    // Every picture, three times over (the main icon's under its new name).
    EXPECT_EQ(picture_requests(), pictures + 3 * files_of(3).size());
}

TEST_F(MoregamesTest, ThePicturesThatTheStoredListNeedsDecideTheOpenButton) {
    serve(list_of(2), 2);
    init_and_settle();
    init_and_settle();
    struct Case {
        const char* removed;
        bool ok;
    };
    // The "@2x" twins play no part; a caption counts only for an icon that has one.
    const Case cases[] = {{"moregames_ico_1@2x.png", true},  {"moregames_banner@2x.jpg", true},
                          {"moregames_main_ico@2x.png", true}, {"moregames_txt_2.png", false},
                          {"moregames_main_ico.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        // The content is put back after each case, so that exactly one file is missing at a time.
        const std::string kept = game.read_document(c.removed);
        fs::remove(game.documents() / c.removed);
        // Works offline, or the missing file would be downloaded again and the next cases would
        // start from a different folder.
        auto instance = zef::moregames::init("zef", offline());
        EXPECT_EQ(instance->all_ok, c.ok);
        game.write_document(c.removed, kept);
        // A failed check takes `updated` out of the record; restoring it lets every case start
        // from the same list.
        game.settings()["moregames"]["updated"] = 7;
    }
    // The second icon (index 1) loses its caption address, so the missing moregames_txt_2.png,
    // which failed the check above, no longer matters.
    game.settings()["moregames"]["icons"][1].erase("txt");
    fs::remove(game.documents() / "moregames_txt_2.png");
    EXPECT_TRUE(zef::moregames::init("zef", offline())->all_ok);
}

TEST_F(MoregamesTest, AListWithoutUpdatedAlwaysCountsAsChanged) {
    serve(list_of(1, nullptr), 1);
    const std::int64_t before = now_seconds();
    init_and_settle();
    const json updated = game.settings()["moregames"]["updated"];
    // The list came without the key, yet the stored record has one: the time at which the answer
    // was handled is filled in.
    ASSERT_TRUE(updated.is_number());
    EXPECT_GE(updated.get<std::int64_t>(), before);
    EXPECT_LE(updated.get<std::int64_t>(), now_seconds());
    const size_t pictures = picture_requests();
    init_and_settle();
    // The first settle fetches files_of(1), 8 pictures, and the second fetches all 8 again,
    // although the list and the files are unchanged.
    EXPECT_EQ(picture_requests(), 2 * pictures);
}

TEST_F(MoregamesTest, AnswersOfTheWrongShapeAreIgnored) {
    json too_many = list_of(0);
    for (int k = 0; k < 65; ++k) too_many["icons"].push_back(json::object());
    json bad_size = list_of(1);
    // A width given as text instead of a number. One wrong field in one icon is enough to have the
    // whole list refused.
    bad_size["icons"][0]["txt_w"] = "150";
    // The bodies run from valid JSON of the wrong type to text that is no JSON at all. The last
    // two carry a perfectly good list, so only the status code can turn them down.
    const std::pair<int, std::string> answers[] = {
        {200, "42"},
        {200, "[]"},
        {200, R"({"icons":"x"})"},
        {200, "not json {"},
        {200, ""},
        {200, R"({"updated":true})"},
        {200, R"({"main":"x"})"},
        {200, R"({"banner":{"link":5}})"},
        {200, R"({"icons":[5]})"},
        {200, too_many.dump()},
        {200, bad_size.dump()},
        {500, list_of(1).dump()},
        {404, list_of(1).dump()},
    };
    // Captures over the whole loop, so the checks at the end show that both messages appeared, not
    // which answer caused which.
    LogCapture log;
    for (const auto& [status, body] : answers) {
        SCOPED_TRACE(body);
        server.route("/icons/get.php", {status, {}, body});
        auto instance = init_and_settle();
        // The empty record comes from init, and an ignored answer leaves it as it was, so every
        // round starts from the same state.
        EXPECT_EQ(game.settings()["moregames"], json::object());
        EXPECT_FALSE(instance->all_ok);
    }
    // Some refused answers name valid picture addresses; the zero shows that nothing is fetched
    // before the whole list has been accepted.
    EXPECT_EQ(picture_requests(), 0u);
    EXPECT_TRUE(log.contains("moregames: the list answer is not a list of games; ignored"));
    EXPECT_TRUE(log.contains("moregames: the list answer is not JSON; ignored"));
}

TEST_F(MoregamesTest, ADamagedStoredListIsForgottenAndFetchedAgain) {
    // json::array is spelled out for the plain array. The braced pairs that start with a string
    // become objects, for example {"icons":"x"}.
    const json damaged[] = {"x", 5, json::array({1}), {{"icons", "x"}}, {{"banner", {{"img", 3}}}}};
    serve(list_of(1), 1);
    for (const json& stored : damaged) {
        SCOPED_TRACE(stored.dump());
        game.settings()["moregames"] = stored;
        // A fresh capture for each value, so each damaged record has to produce the message
        // itself.
        LogCapture log;
        // Offline, so that no answer can replace the emptied record before it is checked.
        auto instance = zef::moregames::init("zef", offline());
        EXPECT_EQ(game.settings_on_disk()["moregames"], json::object());
        EXPECT_TRUE(log.contains("moregames: the stored list is damaged; it is forgotten"));
        EXPECT_FALSE(instance->all_ok);
    }
    init_and_settle();
    EXPECT_EQ(game.settings()["moregames"], list_of(1));
}

TEST_F(MoregamesTest, AFailedDownloadLeavesNoFile) {
    serve(list_of(2), 2);
    // These routes must be set after serve(), which would otherwise overwrite them with good
    // pictures.
    server.route("/img/ico_2.png", {404, {}, "not here"});
    server.route("/img/banner.jpg", {200, {}, ""});  // a success without a body
    init_and_settle();
    EXPECT_FALSE(game.has_document("moregames_ico_2.png"));
    EXPECT_FALSE(game.has_document("moregames_banner.jpg"));
    // One failed picture does not stop the others, not even the caption of the same icon.
    EXPECT_TRUE(game.has_document("moregames_ico_1.png"));
    EXPECT_TRUE(game.has_document("moregames_txt_2.png"));
    for (const auto& entry : fs::directory_iterator(game.documents())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind("moregames_ico_2.png", 0), 0u) << name;  // nor a temporary file beside it
        EXPECT_NE(name.rfind("moregames_banner.jpg", 0), 0u) << name;
    }
    // The next init finds the holes and asks for everything again.
    auto next = init_and_settle();
    // The two routes still fail, so the full download cannot fill the holes and the instance stays
    // without its pictures.
    EXPECT_FALSE(next->all_ok);
}

TEST_F(MoregamesTest, OnlyHttpsAddressesAreFetched) {
    json list = list_of(1);
    // The host and port are those of the running server, so the scheme alone is what rules the
    // address out.
    list["icons"][0]["img"] = "http://127.0.0.1:" + std::to_string(server.port()) + "/img/ico_1.png";
    list["main"]["img2x"] = "file:///etc/passwd";
    serve(list, 1);
    init_and_settle();
    EXPECT_FALSE(game.has_document("moregames_ico_1.png"));
    EXPECT_FALSE(game.has_document("moregames_main_ico_new@2x.png"));
    EXPECT_TRUE(game.has_document("moregames_ico_1@2x.png"));
    // Of the 8 addresses for one icon two are refused, which leaves 6 requests. A refused address
    // is skipped without giving up the rest of the list.
    EXPECT_EQ(picture_requests(), files_of(1).size() - 2);

    // Nor is a list asked of a server that is not https.
    auto s = settings();
    s.maker_server = "http://127.0.0.1:" + std::to_string(server.port());
    const size_t before = server.requests().size();
    auto plain = zef::moregames::init("zef", s);
    // No request is expected, so there is nothing to wait for; a few frames give a stray one the
    // chance to go out.
    game.runtime.frames(5);
    EXPECT_FALSE(plain->busy());
    EXPECT_EQ(server.requests().size(), before);
}

// with_time is called without an instance, so no fixture is needed. The time goes in front of a
// fragment, because what follows the # is not part of the query, and a `?` or `&` already at the
// end is not doubled.
TEST(MoregamesTime, TheTimeIsAddedAsAQueryParameter) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://a.example/b", "https://a.example/b?time=5"},
        {"https://a.example/b?x=1", "https://a.example/b?x=1&time=5"},
        {"https://a.example/b#top", "https://a.example/b?time=5#top"},
        {"https://a.example/b?x=1#top", "https://a.example/b?x=1&time=5#top"},
        {"https://a.example/b?", "https://a.example/b?time=5"},
        {"https://a.example/b?x=1&", "https://a.example/b?x=1&time=5"},
    };
    for (const auto& [link, expected] : cases) EXPECT_EQ(zef::moregames::with_time(link, 5), expected);
}

// The panel, on pictures that an earlier run left in the documents folder.
class MoregamesPanelTest : public MoregamesTest {
protected:
    std::shared_ptr<zef::moregames> instance;
    // Counts calls of the back handler that was installed before the panel. It must stay at 0
    // while the panel has the key.
    int earlier_back = 0;

    void open_panel(const json& list, int icons) {
        for (const auto& [file, path] : files_of(icons)) game.write_document(file, "picture");
        // files_of names the main icon only as `_new`; the name it has after promotion is written
        // as well, as it would be after an earlier run.
        game.write_document("moregames_main_ico.png", "picture");
        game.settings()["moregames"] = list;
        instance = zef::moregames::init("zef", offline());
        ASSERT_TRUE(instance->all_ok);
        // Must be installed before show(), since the panel takes the back key over and returns it
        // to this handler on closing.
        zef::gb().onKeyBack = [this] { ++earlier_back; };
        instance->show();
        game.runtime.frames(1);
        ASSERT_NE(panel(), nullptr);
    }

    // A missing object fails the test but yields empty bounds, so the caller can carry on without
    // touching a null pointer.
    engine::Bounds bounds_of(const std::string& name) {
        auto* object = find_named(*panel(), name);
        EXPECT_NE(object, nullptr) << name;
        return object ? object->contentBounds() : engine::Bounds{};
    }

    // Answers the gate right (its task is 3 + 4) or wrong.
    void answer_gate(bool right) {
        // Relies on the gate having been opened by tap_opening_the_gate, which fixes the task.
        // With 3 + 4, the button nb_7 is right and nb_1 is wrong.
        ASSERT_NE(gate(), nullptr);
        tap_on(game.runtime, *find_drawn(*gate(), right ? "nb_7" : "nb_1"));
    }

    void tap_opening_the_gate(const std::string& name) {
        // Seeded immediately before the tap, so the gate draws the known task. Any other random
        // draw in between would change the numbers.
        zef::gb().system->random().seed(seed_for({3, 4, false}));
        auto* object = find_named(*panel(), name);
        ASSERT_NE(object, nullptr) << name;
        tap_on(game.runtime, *object);
    }

    // Calls whatever handler is installed and checks that it was the fixture's own. This is no
    // mere query: it raises `earlier_back` by one, so check the counter for 0 before calling it.
    // With no handler installed it returns false.
    bool earlier_back_restored() {
        const int before = earlier_back;
        if (zef::gb().onKeyBack) zef::gb().onKeyBack();
        return earlier_back == before + 1;
    }
};

TEST_F(MoregamesPanelTest, IconsWithALinkTakeTheirSlotsWithCaptionsUnderThem) {
    json list = list_of(4);
    // Icons 2 and 3 lose their links and icon 4 its caption, so one list covers a full icon, two
    // left out and one without a caption.
    list["icons"][1].erase("link");
    list["icons"][2].erase("link");
    list["icons"][3].erase("txt");
    open_panel(list, 4);

    const engine::Bounds bg = find_drawn(*panel(), "res/moregames/bg.jpg")->contentBounds();
    // The background is centred on (568, 384), and half of it measures 455 by 292.5, so its corner
    // lies at (113, 91.5).
    EXPECT_DOUBLE_EQ(bg.xMin, 568 - 455);
    EXPECT_DOUBLE_EQ(bg.yMin, 384 - 292.5);
    const engine::Bounds strip = bounds_of("moregames_strip");
    EXPECT_DOUBLE_EQ(strip.xMin, bg.xMin + 20);
    EXPECT_DOUBLE_EQ(strip.yMin, bg.yMax - 235);
    EXPECT_DOUBLE_EQ(strip.width(), 880);
    EXPECT_DOUBLE_EQ(strip.height(), 235);

    const engine::Bounds first = bounds_of("moregames_icon_1");
    const engine::Bounds fourth = bounds_of("moregames_icon_4");
    EXPECT_DOUBLE_EQ(first.xMin, strip.xMin + 40);
    EXPECT_DOUBLE_EQ(first.yMin, strip.yMin + 15);
    EXPECT_DOUBLE_EQ(first.width(), 128);
    // Slots are 188 apart and belong to list positions: the fourth icon sits at 40 + 564 = 604
    // from the strip's edge even though icons 2 and 3 are not shown. The gaps are not closed up.
    EXPECT_DOUBLE_EQ(fourth.xMin, strip.xMin + 40 + 188 * 3);
    EXPECT_EQ(find_named(*panel(), "moregames_icon_2"), nullptr);
    EXPECT_EQ(find_named(*panel(), "moregames_icon_3"), nullptr);
    EXPECT_EQ(find_drawn(*panel(), "moregames_ico_2.png"), nullptr);

    auto* caption = find_drawn(*panel(), "moregames_txt_1.png");
    ASSERT_NE(caption, nullptr);
    const engine::Bounds c = caption->contentBounds();
    // The caption is centred on the icon, not aligned to its edge: at 150 against 128 it sticks
    // out by 11 on either side.
    EXPECT_DOUBLE_EQ((c.xMin + c.xMax) / 2, (first.xMin + first.xMax) / 2);
    EXPECT_DOUBLE_EQ(c.yMin, first.yMax + 10);
    // Width and height are the list's txt_w and txt_h, as the picture file here is not a real
    // image.
    EXPECT_DOUBLE_EQ(c.width(), 150);
    EXPECT_DOUBLE_EQ(c.height(), 40);
    EXPECT_EQ(find_drawn(*panel(), "moregames_txt_4.png"), nullptr);  // no caption address

    const engine::Bounds banner = bounds_of("moregames_banner");
    EXPECT_DOUBLE_EQ(banner.xMin, bg.xMin);
    EXPECT_DOUBLE_EQ(banner.yMin, bg.yMin);
    EXPECT_DOUBLE_EQ(banner.width(), 910);
    // The banner's 350 and the strip's 235 add up to 585, the full height of the background, so
    // the two meet without a gap.
    EXPECT_DOUBLE_EQ(banner.height(), 350);
    const engine::Bounds close = bounds_of("moregames_close");
    // The close button lies within the banner's area, so it has to take its taps ahead of the
    // banner.
    EXPECT_DOUBLE_EQ(close.xMin, bg.xMin + 20);
    EXPECT_DOUBLE_EQ(close.yMin, bg.yMin + 20);
}

TEST_F(MoregamesPanelTest, TheCloseButtonAndTheBackKeyCloseThePanel) {
    for (const bool by_key : {false, true}) {
        SCOPED_TRACE(by_key);
        earlier_back = 0;
        // The second round shows the same instance again, so reopening after a close is covered
        // too.
        if (!instance) open_panel(list_of(2), 2);
        else instance->show();
        if (by_key) game.runtime.key("back");
        else tap_on(game.runtime, *find_named(*panel(), "moregames_close"));
        EXPECT_EQ(panel(), nullptr);
        // The key press must have gone to the panel alone. This is checked before
        // earlier_back_restored(), which raises the counter itself.
        EXPECT_EQ(earlier_back, 0);
        EXPECT_TRUE(earlier_back_restored());
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(MoregamesPanelTest, ALinkOpensOnlyAfterTheGateIsPassed) {
    open_panel(list_of(2), 2);
    struct Case {
        const char* tapped;
        const char* link;
    };
    // Each text is the start of the expected link up to the digits. The banner link gets `?time=`,
    // the icon link, which already has a query, gets `&time=`.
    const Case cases[] = {{"moregames_banner", "https://store.example/zef?time="},
                          {"moregames_icon_2", "https://store.example/game_2?ref=zef&time="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tapped);
        opened.clear();
        earlier_back = 0;
        if (!panel()) instance->show();
        // A failed gate leaves the panel open, with the back key closing it again.
        tap_opening_the_gate(c.tapped);
        answer_gate(false);
        EXPECT_EQ(gate(), nullptr);
        ASSERT_NE(panel(), nullptr);
        EXPECT_TRUE(opened.empty());
        // The gate had its turn with the back key; after a wrong answer the key has to work for
        // the panel again and not for the handler below it.
        game.runtime.key("back");
        EXPECT_EQ(panel(), nullptr);
        EXPECT_TRUE(earlier_back_restored());

        // A passed gate closes the panel and opens the link with the time.
        instance->show();
        tap_opening_the_gate(c.tapped);
        EXPECT_TRUE(opened.empty());
        // Read just before the right answer, because the link is stamped when it is opened and not
        // when the banner or icon is tapped.
        const std::int64_t before = now_seconds();
        answer_gate(true);
        EXPECT_EQ(gate(), nullptr);
        EXPECT_EQ(panel(), nullptr);
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_EQ(opened[0].rfind(c.link, 0), 0u) << opened[0];
        // What follows the expected start must be the number of seconds; stoll throws if it does
        // not begin with digits.
        const std::int64_t time = std::stoll(opened[0].substr(std::string(c.link).size()));
        EXPECT_GE(time, before);
        EXPECT_LE(time, now_seconds());
        EXPECT_TRUE(earlier_back_restored());
    }
}

TEST_F(MoregamesPanelTest, ALinkThatIsNotHttpsIsNeverOpened) {
    json list = list_of(1);
    list["banner"]["link"] = "http://store.example/zef";
    // Created before the panel so that it is listening when the link is turned down.
    LogCapture log;
    open_panel(list, 1);
    tap_opening_the_gate("moregames_banner");
    answer_gate(true);
    // The address is refused only at the opening step: the gate still appears, and passing it
    // still closes the panel.
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(log.contains("only https:// links are opened"));
}

TEST_F(MoregamesPanelTest, ABannerWithoutALinkIsOnlyAPicture) {
    json list = list_of(1);
    list["banner"].erase("link");
    open_panel(list, 1);
    // Uses the same helper as for a working link, so a gate would come up if the banner still
    // reacted to taps.
    tap_opening_the_gate("moregames_banner");
    EXPECT_EQ(gate(), nullptr);
    EXPECT_NE(panel(), nullptr);
}

TEST_F(MoregamesPanelTest, TheStripScrollsFromItsEmptySpaceButNotFromAnIcon) {
    // Eight icons reach 40 + 7 * 188 + 128 = 1484 into a strip 880 wide, which leaves room for the
    // 300 scrolled below.
    open_panel(list_of(8), 8);
    auto* strip = dynamic_cast<engine::ScrollView*>(find_named(*panel(), "moregames_strip"));
    ASSERT_NE(strip, nullptr);
    const engine::Point icon = centre_of(*find_named(*panel(), "moregames_icon_2"));
    game.runtime.drag(icon.x, icon.y, icon.x - 200, icon.y, 300);
    EXPECT_DOUBLE_EQ(strip->scrollX(), 0);
    // The drag was the icon's: its release, wherever it ends, asks the gate.
    ASSERT_NE(gate(), nullptr);
    // The back key closes the gate alone, so the panel is still there for the second drag.
    game.runtime.key("back");
    ASSERT_NE(panel(), nullptr);

    const engine::Bounds s = strip->contentBounds();
    // Measured from the strip's top, the icons end at 15 + 128 = 143 and the captions at 143 + 10
    // + 40 = 193, while this point lies at 235 - 20 = 215.
    const double y = s.yMax - 20;  // under the captions
    game.runtime.drag(s.xMax - 30, y, s.xMax - 330, y, 300);
    // Dragging left by 300 moves the content left, which scrollX reports as a negative offset.
    EXPECT_DOUBLE_EQ(strip->scrollX(), -300);
}

}  // namespace
