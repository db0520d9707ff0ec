#pragma once
// The frame clock. The engine runs at a fixed 30 frames per second; time is in milliseconds since
// launch. A virtual clock (tests, headless runs) only moves when told to; the real clock follows
// the system's steady clock.
#include <chrono>
#include <cstdint>

namespace engine {

constexpr int kFramesPerSecond = 30;
constexpr double kFrameMs = 1000.0 / kFramesPerSecond;

class Clock {
public:
    enum class Mode { Virtual, Real };

    explicit Clock(Mode mode = Mode::Virtual) : mode_(mode), start_(std::chrono::steady_clock::now()) {}

    Mode mode() const { return mode_; }

    // Milliseconds since launch, as seen by the current tick.
    double now() const { return now_; }

    // Moves a virtual clock forward; a real clock ignores the amount and reads the system clock.
    void advance(double ms) {
        if (mode_ == Mode::Virtual) {
            now_ += ms;
        } else {
            now_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        }
    }

private:
    Mode mode_;
    std::chrono::steady_clock::time_point start_;
    double now_ = 0.0;
};

}  // namespace engine
