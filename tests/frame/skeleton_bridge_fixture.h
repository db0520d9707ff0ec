#pragma once
// The real game booted headless on a temporary resource folder that holds small PNGs and skeleton
// exports written with the authoring tool's library.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/skeleton_bridge.h"
#include "skeleton_author.h"
#include "tests/frame/scratch_game_fixture.h"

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

class SkeletonGameTest : public ScratchGameTest {
protected:
    SkeletonGameTest() : ScratchGameTest("zef_skeleton_") {}

    void write_resources(const std::filesystem::path&) override { write_pictures(); }

    // Pictures under res/sk/: "red" 40 x 20, "green" 30 x 30, "blue" 10 x 50.
    void write_pictures() {
        write_solid_png(root() / "res/sk/red.png", 40, 20, {255, 0, 0, 255});
        write_solid_png(root() / "res/sk/green.png", 30, 30, {0, 255, 0, 255});
        write_solid_png(root() / "res/sk/blue.png", 10, 50, {0, 0, 255, 255});
    }

    // Writes the export of a description at res/<name>.json and returns its path in the folder.
    std::string write_export(const std::string& name, std::string_view description) {
        std::string error;
        nlohmann::json json = skeleton_author::author_export(description, &error);
        EXPECT_FALSE(json.is_null()) << error;
        const std::string path = "res/" + name + ".json";
        write_text(root() / path, json.dump(1));
        return path;
    }

    std::shared_ptr<engine::SkeletonData> authored(std::string_view description) {
        return bridge().readSkeletonData(write_export("fixture", description));
    }

    std::shared_ptr<bridged_skeleton> skeleton(std::string_view description) {
        auto data = authored(description);
        if (!data) return nullptr;
        auto s = bridge().newSkeleton(data);
        rt().stage().insert(s->group);
        return s;
    }

    skeleton_bridge& bridge() { return *gb().skeleton_bridge; }
};

}  // namespace zef::testing
