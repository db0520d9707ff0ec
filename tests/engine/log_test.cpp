/*
 * Checks that a replacement log sink receives the line, and restores the old sink before the
 * captured vector dies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"

TEST(Log, SinkReceivesLinesAndCanBeRestored) {
    std::vector<std::string> lines;
    auto previous = engine::set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
    engine::log_line("hello");
    engine::set_log_sink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "hello");
}
