/*
 * Pins down the JSON helpers on top of nlohmann::json: parsing with a depth limit, the record,
 * list and table tests, field lookup with defaults, and dumping. Parsing reports trouble through
 * its result, and the readers answer a missing or mistyped field with null or a default, so
 * callers can chain them on data of unknown shape. The tests share no state.
 */
#include <gtest/gtest.h>

#include "engine/data/json.h"

namespace {

using nlohmann::json;

TEST(Json, ParsesValidTextAndReportsBrokenText) {
    EXPECT_EQ(engine::parse_json(R"({"a": [1, false]})").value, json({{"a", {1, false}}}));
    EXPECT_EQ(engine::parse_json("7").value, json(7));

    // An empty text, cut-off texts, a trailing comma, text after the value, a misspelt literal and
    // single quotes. The value is then "discarded", which differs from a valid JSON null.
    for (const char* text : {"", "{", "{\"levels\": [1,", "[1,]", "{} x", "nul", "{'a': 1}"}) {
        const engine::JsonParse parsed = engine::parse_json(text);
        EXPECT_FALSE(parsed.ok()) << text;
        EXPECT_TRUE(parsed.value.is_discarded()) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
    }
}

TEST(Json, TextsNestedPastTheLimitAreRefusedWhateverTheyHoldInStrings) {
    // Opens a list on even levels and an object on odd ones, then closes them in reverse so each
    // bracket meets its partner. Depth 3 around 1 gives [{"k": [1]}].
    const auto nested = [](int depth, const std::string& inner) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += i % 2 ? "{\"k\": " : "[";
        text += inner;
        for (int i = depth - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
        return text;
    };
    struct Case {
        std::string text;
        bool ok;
    };
    // The key case adds one level to limit - 1 and so lands exactly on the limit. The last case
    // adds three, an object and two lists, and ends two past it.
    const Case cases[] = {
        {nested(engine::kMaxJsonDepth, "1"), true},
        {nested(engine::kMaxJsonDepth + 1, "1"), false},
        {nested(engine::kMaxJsonDepth, "\"[[[{{{\""), true},                // brackets in a string do not nest
        {nested(engine::kMaxJsonDepth, "\"\\\"[[[\""), true},            // nor after an escaped quote
        {nested(engine::kMaxJsonDepth - 1, "{\"[[\": \"]]\"}"), true},  // nor in keys
        {nested(engine::kMaxJsonDepth - 1, "{\"a\": [[]]}"), false},
    };
    for (const auto& c : cases) {
        const engine::JsonParse parsed = engine::parse_json(c.text);
        EXPECT_EQ(parsed.ok(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_NE(parsed.error.find("nested deeper"), std::string::npos) << parsed.error;
        }
    }
}

TEST(Json, EmptyListAndEmptyObjectReadAlike) {
    struct Case {
        json value;
        bool record, list, table;
    };
    // An empty container passes as a record and as a list alike; once filled, only its own kind
    // fits. is_table takes either container, filled or not, and refuses null, text and numbers.
    const Case cases[] = {
        {json::object(), true, true, true},
        {json::array(), true, true, true},
        {json({{"x", 1}}), true, false, true},
        {json::array({1}), false, true, true},
        {json(nullptr), false, false, false},
        {json("text"), false, false, false},
        {json(0), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::is_record(c.value), c.record) << c.value;
        EXPECT_EQ(engine::is_list(c.value), c.list) << c.value;
        EXPECT_EQ(engine::is_table(c.value), c.table) << c.value;
    }
}

TEST(Json, NullCountsAsAbsentAndFalseAsPresent) {
    json record = {{"off", false}, {"none", nullptr}, {"n", 0}};
    ASSERT_NE(engine::field(record, "off"), nullptr);
    EXPECT_EQ(*engine::field(record, "off"), false);
    EXPECT_EQ(*engine::field(record, "n"), 0);
    EXPECT_EQ(engine::field(record, "none"), nullptr);
    EXPECT_EQ(engine::field(record, "missing"), nullptr);
    // A key is not turned into an index, so "0" finds nothing in a list.
    EXPECT_EQ(engine::field(json::array({1, 2}), "0"), nullptr);
    EXPECT_EQ(engine::field(json("text"), "a"), nullptr);

    *engine::field(record, "n") = 5;
    // field points into the record itself, so the write above is seen here.
    EXPECT_EQ(record["n"], 5);

    EXPECT_TRUE(engine::is_absent(nullptr));
    EXPECT_TRUE(engine::is_absent(&record["none"]));
    EXPECT_FALSE(engine::is_absent(&record["off"]));
}

// A layout field of the wrong kind reads as its default, whatever holds it.
TEST(Json, MissingOrMistypedFieldsReadAsTheirDefault) {
    const json record = {{"x", 12.5}, {"n", "7"}, {"name", "rock"}, {"none", nullptr}, {"flag", true}};
    EXPECT_EQ(engine::number_or(record, "x", 1), 12.5);
    // Nothing is converted: the text "7" is not read as 7, nor true as 1.
    for (const char* key : {"n", "name", "none", "flag", "missing"}) EXPECT_EQ(engine::number_or(record, key, 3), 3) << key;
    EXPECT_EQ(engine::number_or(json::array({1}), "0", 4), 4);
    EXPECT_EQ(engine::number_or(json(9), "x", 4), 4);

    EXPECT_EQ(engine::text_or_empty(record, "name"), "rock");
    EXPECT_EQ(engine::text_or_empty(record, "n"), "7");
    for (const char* key : {"x", "none", "flag", "missing"}) EXPECT_EQ(engine::text_or_empty(record, key), "") << key;
    EXPECT_EQ(engine::text_or_empty(json("text"), "a"), "");
}

TEST(Json, DumpNeverThrows) {
    EXPECT_EQ(engine::dump_json(json({{"a", 1}})), R"({"a":1})");
    // The byte \xff is not valid UTF-8, and the library's dump() with its default settings throws
    // on such text.
    EXPECT_NO_THROW(engine::dump_json(json(std::string("bad \xff utf-8"))));
}

}  // namespace
