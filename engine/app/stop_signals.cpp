/*
 * Turns SIGINT and SIGTERM into a flag that ordinary code polls, so nothing is cleaned up inside
 * the handler.
 */
#include "engine/app/stop_signals.h"

#include <SDL.h>

#include <csignal>

namespace engine {

namespace {

// The handler may interrupt a read anywhere, so the type must be written whole.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void on_stop_signal(int signal) { g_signal = signal; }

}  // namespace

void watch_stop_signals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() { return g_signal != 0; }

int stop_signal() { return g_signal; }

}  // namespace engine
