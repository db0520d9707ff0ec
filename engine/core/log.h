#pragma once
// Logging for the engine and the game: one line a call, to standard error, or to a sink that
// tests and tools can install.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

using LogSink = std::function<void(std::string_view line)>;

// Writes one line. Thread-compatible only: the engine has a single thread.
void log_line(std::string_view line);

// Replaces where lines go; an empty sink restores standard error. Returns the previous sink.
LogSink set_log_sink(LogSink sink);

}  // namespace engine
