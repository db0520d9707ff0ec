#pragma once
// A seeded player of random sessions: from valid, partly valid or garbage settings it taps what
// takes touches and anywhere, drags, holds, presses back, waits and changes to any registered scene
// with empty, odd and wrong params. Each session is written down as it goes as a zef-scenario
// script that replays it.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/display/display_object.h"

namespace zef::soak {

// The settings a session starts from.
enum class Start { none, valid, partly_valid, garbage };

// The progress a player may not lose: completed levels, their stars and the costumes bought.
struct Progress {
    std::vector<std::string> completed;
    std::vector<std::pair<std::string, long long>> stars;  // level, collected stars
    std::vector<std::string> sold;
};
Progress progress_of(const nlohmann::json& settings);
// What `after` lost of `before`, in words; empty when nothing.
std::string lost_progress(const Progress& before, const Progress& after);

class Player {
public:
    Player(std::uint32_t seed, std::filesystem::path script_file);

    // Writes the starting settings into `documents` (nothing for Start::none) and says which.
    Start write_start(const std::filesystem::path& documents);
    // One random action on the running game.
    void act(engine::HeadlessRuntime& runtime, const std::vector<std::string>& scene_ids);
    // Adds a line to the script as it stands.
    void note(const std::string& line);
    int actions() const { return actions_; }

private:
    nlohmann::json random_value(int depth);
    void mutate(nlohmann::json& value, int depth);
    std::string random_id(const std::vector<std::string>& ids);
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::mt19937 rng_;
    std::filesystem::path script_file_;
    std::ofstream script_;
    int actions_ = 0;
};

}  // namespace zef::soak
