#pragma once
// The real game booted headless on a temporary resource folder that holds small PNGs and skeleton
// exports written with the authoring tool's library, with the log captured.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "frame/skeleton_bridge.h"
#include "skeleton_author.h"

namespace zef::testing {

// A w x h PNG of one colour.
inline void write_solid_png(const std::filesystem::path& path, int w, int h, SDL_Color c) {
    std::filesystem::create_directories(path.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

// A w x h PNG, transparent but for the given coloured rectangles.
struct png_rect {
    int x, y, w, h;
    SDL_Color color;
};
inline void write_png_rects(const std::filesystem::path& path, int w, int h, const std::vector<png_rect>& rects) {
    std::filesystem::create_directories(path.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    for (const auto& r : rects) {
        SDL_Rect area{r.x, r.y, r.w, r.h};
        SDL_FillRect(s, &area, SDL_MapRGBA(s->format, r.color.r, r.color.g, r.color.b, r.color.a));
    }
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class SkeletonGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = std::filesystem::temp_directory_path() / ("zef_skeleton_" + name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        write_pictures();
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

    // Pictures under res/sk/: "red" 40 x 20, "green" 30 x 30, "blue" 10 x 50.
    void write_pictures() {
        write_solid_png(root_ / "res/sk/red.png", 40, 20, {255, 0, 0, 255});
        write_solid_png(root_ / "res/sk/green.png", 30, 30, {0, 255, 0, 255});
        write_solid_png(root_ / "res/sk/blue.png", 10, 50, {0, 0, 255, 255});
    }

    // Writes the export of a description at res/<name>.json and returns its path in the folder.
    std::string write_export(const std::string& name, std::string_view description) {
        std::string error;
        nlohmann::json json = skeleton_author::author_export(description, &error);
        EXPECT_FALSE(json.is_null()) << error;
        const std::string path = "res/" + name + ".json";
        write_text(root_ / path, json.dump(1));
        return path;
    }

    std::shared_ptr<engine::SkeletonData> authored(std::string_view description) {
        return bridge().readSkeletonData(write_export("fixture", description));
    }

    std::shared_ptr<bridged_skeleton> skeleton(std::string_view description) {
        auto data = authored(description);
        if (!data) return nullptr;
        auto s = bridge().newSkeleton(data);
        runtime_->stage().insert(s->group);
        return s;
    }

    skeleton_bridge& bridge() { return *gb().skeleton_bridge; }
    engine::HeadlessRuntime& rt() { return *runtime_; }
    const std::filesystem::path& root() const { return root_; }

    int count_logged(const std::string& text) const {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

    std::vector<std::string> log;
    int window_width = 1136, window_height = 768;  // set in a derived fixture's constructor

private:
    std::filesystem::path root_;
    engine::LogSink previous_sink_;
    std::unique_ptr<engine::HeadlessRuntime> runtime_;
    std::unique_ptr<Game> game_;
};

}  // namespace zef::testing
