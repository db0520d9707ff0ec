#pragma once
// The real game booted headless on a temporary resource folder that the test has written, with the
// log captured. A fixture names its folder and writes the files in `write_resources`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "frame/main.h"
#include "game/scenes.h"

namespace zef::testing {

class ScratchGameTest : public ::testing::Test {
protected:
    explicit ScratchGameTest(std::string folder_prefix) : prefix_(std::move(folder_prefix)) {}

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = std::filesystem::temp_directory_path() / (prefix_ + name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        write_resources(root_);
        previous_sink_ = engine::set_log_sink([this](std::string_view line) { log.emplace_back(line); });
        runtime_ = std::make_unique<engine::HeadlessRuntime>(window_width, window_height);
        BootOptions options;
        options.resource_dir = root_;
        options.documents_dir = root_ / "docs";
        options.register_scenes = zef::register_scenes;
        options.seed = 7;
        game_ = std::make_unique<Game>(*runtime_, options);
        runtime_->wait(900);  // the first scene's fade has ended
        log.clear();
    }

    void TearDown() override {
        game_.reset();
        runtime_.reset();
        engine::set_log_sink(previous_sink_);
        std::filesystem::remove_all(root_);
    }

    // Writes the resources under `root` before the game boots on them.
    virtual void write_resources(const std::filesystem::path& root) = 0;

    engine::HeadlessRuntime& rt() { return *runtime_; }
    const std::filesystem::path& root() const { return root_; }

    int count_logged(const std::string& text) const {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    bool logged(const std::string& text) const { return count_logged(text) > 0; }

    std::vector<std::string> log;
    int window_width = 1136, window_height = 768;  // set in a derived fixture's constructor

private:
    std::string prefix_;
    std::filesystem::path root_;
    engine::LogSink previous_sink_;
    std::unique_ptr<engine::HeadlessRuntime> runtime_;
    std::unique_ptr<Game> game_;
};

}  // namespace zef::testing
