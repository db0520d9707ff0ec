#pragma once
// Work started on a thread of its own (decoding pictures and sounds ahead).
#include <SDL.h>

#include <future>
#include <utility>

namespace engine {

// Runs `work` on a thread of its own; the future holds what it returns. SDL keeps a thread's last
// error (a broken file's) in storage of that thread, which only SDL's own threads give back when
// they end: the thread gives it back itself.
template <typename Work>
auto startThread(Work work) {
    return std::async(std::launch::async, [work = std::move(work)]() mutable {
        auto result = work();
        SDL_TLSCleanup();
        return result;
    });
}

}  // namespace engine
