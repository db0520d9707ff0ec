#pragma once
// Interrupt (Ctrl-C) and terminate for runs without a window: once watched, either signal only
// asks the run to stop, and the headless loops end after the frame they are in, so the program can
// clean up after itself. A window reads its own quit events and needs none of this.
namespace engine {

// Installs the handlers for SIGINT and SIGTERM, and keeps SDL from installing its own (which only
// post a quit event that a headless run never reads). Call before SDL is started.
void watch_stop_signals();

// True once SIGINT or SIGTERM arrived after watch_stop_signals.
bool stop_requested();

// The signal that asked to stop, or 0.
int stop_signal();

}  // namespace engine
