/*
 * Passes each line to the installed sink, or to standard error while it is empty; both functions
 * share one sink, created on first use.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <utility>

namespace engine {

namespace {
LogSink& current_sink() {
    static LogSink sink;
    return sink;
}
}  // namespace

void log_line(std::string_view line) {
    if (auto& sink = current_sink()) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

LogSink set_log_sink(LogSink sink) {
    return std::exchange(current_sink(), std::move(sink));
}

}  // namespace engine
