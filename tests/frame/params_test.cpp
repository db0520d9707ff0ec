/*
 * Checks the helpers that validate and complete JSON parameter tables, drop values from a list and
 * shuffle one. Calls that may raise `ParamsError` run through `error_of`, which turns the error
 * into a plain string, so a test can compare the exact message. The default-filling tests then
 * inspect the table they passed in, because the result is written there. The shuffle tests use
 * fixed seeds, so that even the statistical one gives the same result on each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "frame/globdata.h"
#include "frame/params.h"

namespace {

using nlohmann::json;

// An empty result means that no `ParamsError` was thrown. An exception of another type is not
// caught here and fails the test that made the call.
std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const zef::ParamsError& error) {
        return error.what();
    }
    return "";
}

TEST(CheckRequiredParams, FalseCountsAsPresentNullAndMissingDoNot) {
    EXPECT_EQ(error_of([] { zef::check_required_params({{"next", false}}, {"next"}); }), "");
    // With both keys missing, the message names the first one in the order of the required list,
    // not the last and not both.
    EXPECT_EQ(error_of([] { zef::check_required_params(json::object(), {"next", "current"}); }), "No param next!");
    EXPECT_EQ(error_of([] { zef::check_required_params({{"next", "map"}}, {"next", "current"}); }),
              "No param current!");
    EXPECT_EQ(error_of([] { zef::check_required_params({{"next", nullptr}}, {"next"}); }), "No param next!");
    // An empty array gets past the table check and fails only on the missing key, so it counts as
    // an empty table.
    EXPECT_EQ(error_of([] { zef::check_required_params(json::array(), {"next"}); }), "No param next!");
    EXPECT_EQ(error_of([] { zef::check_required_params(json::object(), {}); }), "");
}

// A null is refused here as the whole argument, with another message than the one for a null value
// under a key.
TEST(CheckRequiredParams, RejectsWhatIsNotATable) {
    for (const json& params : {json(nullptr), json(5), json("next"), json(true)}) {
        EXPECT_EQ(error_of([&] { zef::check_required_params(params, {"next"}); }), "Arguments must be table type!")
            << params;
    }
}

TEST(SetDefaultParams, FillsOnlyWhatIsMissingAtEveryDepth) {
    // `collected` and `sound` hold 0 and false, which must survive as real values. Only the null
    // `title` and the absent keys take defaults, and `pos` keeps its x of 5 while gaining y.
    json params = {{"collected", 0}, {"sound", false}, {"title", nullptr}, {"pos", {{"x", 5}}}, {"extra", "kept"}};
    const json defaults = {{"collected", 3},           {"sound", true},
                           {"title", "none"},          {"pos", {{"x", 1}, {"y", 2}}},
                           {"list", {1, {{"a", 1}}}},  {"total", 9}};
    zef::set_default_params(params, defaults);
    EXPECT_EQ(params, json({{"collected", 0},
                            {"sound", false},
                            {"title", "none"},
                            {"pos", {{"x", 5}, {"y", 2}}},
                            {"list", {1, {{"a", 1}}}},
                            {"total", 9},
                            {"extra", "kept"}}));
}

TEST(SetDefaultParams, ListsMergeByPosition) {
    json params = {{"levels", {{{"completed", true}}}}};
    const json defaults = zef::default_settings("en");
    zef::set_default_params(params, defaults);

    const json& levels = params["levels"];
    ASSERT_EQ(levels.size(), 16u);
    // The expected first level is the default one with just `completed` changed, which shows that
    // the other fields were filled around the given value.
    json first = defaults["levels"][0];
    first["completed"] = true;
    EXPECT_EQ(levels[0], first);
    for (std::size_t i = 1; i < 16; ++i) {
        EXPECT_EQ(levels[i], defaults["levels"][i]) << i;
    }

    // Position 0 already holds 1, so the default 9 is not used, and the entries beyond the default
    // list's length stay.
    json longer = {{"list", {1, 2, 3}}};
    zef::set_default_params(longer, {{"list", {9}}});
    EXPECT_EQ(longer["list"], json({1, 2, 3}));
}

TEST(SetDefaultParams, CopiesDefaultsSoChangesDoNotReachThem) {
    const json defaults = zef::default_settings("en");
    json settings = json::object();
    zef::set_default_params(settings, defaults);
    settings["levels"][0]["completed"] = true;
    settings["zef_map_coords"]["x"] = 10;
    // Compares with a newly built table, so a nested write to `settings` that reached `defaults`
    // would show.
    EXPECT_EQ(defaults, zef::default_settings("en"));
}

// An empty JSON table has no kind of its own: `[]` may become a record and `{}` may become a list.
// A list with entries does not get this leeway, as the mismatch test below shows with `{1, 2}` for
// `pos`.
TEST(SetDefaultParams, AnEmptyListIsAnEmptyRecordAndTheOtherWayRound) {
    json params = {{"coords", json::array()}, {"items", json::object()}};
    zef::set_default_params(params, {{"coords", {{"x", 1}}}, {"items", {1, 2}}});
    EXPECT_EQ(params, json({{"coords", {{"x", 1}}}, {"items", {1, 2}}}));
}

// A mismatch must leave no partial merge. In the fourth case `b` could be filled, but `levels` is
// a string where the defaults have a list, so `b` must not appear in the table either.
TEST(SetDefaultParams, KindMismatchesStopWithTheTableErrorAndChangeNothing) {
    struct Case {
        json params, defaults;
    };
    const Case cases[] = {
        {json(5), json::object()},
        {json::object(), json("x")},
        {json(nullptr), json::object()},
        {{{"a", 1}, {"levels", "x"}}, {{"b", 2}, {"levels", {{{"name", "home01"}}}}}},
        {{{"levels", {5}}}, {{"levels", {{{"name", "home01"}}}}}},
        {{{"pos", {1, 2}}}, {{"pos", {{"x", 1}}}}},
    };
    for (const Case& c : cases) {
        // The call works on a copy, so that `c.params` remains as the reference for the unchanged
        // check.
        json params = c.params;
        EXPECT_EQ(error_of([&] { zef::set_default_params(params, c.defaults); }), "Arguments must be table type!")
            << c.params;
        EXPECT_EQ(params, c.params);
    }
}

// The second case has the value at the front, in the middle and at the end, and the third has
// adjacent matches that empty the list. Skipping an entry after a removal would fail these.
TEST(FindAndRemove, RemovesEveryEqualEntryKeepingTheOrder) {
    struct Case {
        std::vector<int> list;
        int value;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{1, 2, 2, 3}, 2, {1, 3}},
        {{2, 1, 2, 3, 2}, 2, {1, 3}},
        {{2, 2}, 2, {}},
        {{1, 3}, 2, {1, 3}},
        {{}, 2, {}},
    };
    for (Case c : cases) {
        EXPECT_EQ(zef::find_and_remove(c.list, c.value), c.expected);
    }
}

TEST(Quickshuffle, ShortListsStayAsTheyAre) {
    engine::Random random(1);
    std::vector<int> empty;
    std::vector<std::string> one{"red"};
    EXPECT_TRUE(zef::quickshuffle(empty, random).empty());
    EXPECT_EQ(zef::quickshuffle(one, random), std::vector<std::string>{"red"});
}

// Three entries have 6 orders, so 60000 runs give about 10000 each, with 500 allowed either way. A
// shuffle that swaps each entry with any of the three positions would spread 27 equal outcomes
// over 6 orders, giving about 8889 or 11111, and would fail.
TEST(Quickshuffle, EveryOrderOfThreeComesOutEquallyOften) {
    engine::Random random(2024);
    std::map<std::vector<int>, int> orders;
    const int runs = 60000;
    for (int i = 0; i < runs; ++i) {
        std::vector<int> list{1, 2, 3};
        ++orders[zef::quickshuffle(list, random)];
    }
    // An order that never came up would have no entry in the map, so the loop below could not
    // notice it.
    ASSERT_EQ(orders.size(), 6u);
    for (const auto& [order, count] : orders) {
        EXPECT_NEAR(count, runs / 6, runs / 6 / 20);
    }
}

TEST(Quickshuffle, KeepsTheEntriesAndFollowsTheSeed) {
    std::vector<int> a(20), b(20);
    for (int i = 0; i < 20; ++i) {
        a[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i)] = i;
    }
    engine::Random first(9), second(9);
    zef::quickshuffle(a, first);
    zef::quickshuffle(b, second);
    EXPECT_EQ(a, b);
    // Sorting comes after the comparison of the two shuffles. It brings the list back to 0 to 19,
    // so a lost or doubled entry shows at its index.
    std::sort(a.begin(), a.end());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a[static_cast<std::size_t>(i)], i);
    }
}

}  // namespace
