/*
 * Writes small PNG sheets, frame tables and an image list below a root folder, and gives the tests
 * a game that loads its pictures from them. write_fixtures builds the files with write_png and
 * write_json, and ImgHelperTest passes it to the base fixture by overriding write_resources. A
 * derived fixture calls ImgHelperTest::SetUp before it uses ih(), sheets() or the display. The
 * frame names, sizes and positions written here are the numbers that the expectations in the tests
 * are worked out from, so a change here means recalculating them.
 */
#pragma once
// The real game booted headless on a resource folder of small sheets, image lists and PNGs written
// by the test.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "tests/frame/scratch_game_fixture.h"

namespace zef::testing {

// The defaults give a fully transparent pixel. Equality and the stream operator let a gtest check
// compare two colours and print both when they differ.
struct Rgba {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    // The channels are cast to int because a stream would print an 8-bit value as a character.
    return out << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// Asks color for one value per pixel, with x and y counted from the top left. The assertions need
// a function returning void; when one fails it ends this function only, and the caller carries on
// with the failure recorded.
inline void write_png(const std::filesystem::path& path, int w, int h, const std::function<Rgba(int, int)>& color) {
    std::filesystem::create_directories(path.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    for (int y = 0; y < h; ++y) {
        // The pitch is the length of a row in bytes and may include padding, so the row start is
        // computed on bytes before the cast to 32-bit pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const Rgba c = color(x, y);
            row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
        }
    }
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

inline void write_json(const std::filesystem::path& path, const nlohmann::json& value) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path) << value.dump(1);
}

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kMagenta{255, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kYellow{255, 255, 0, 255}, kCyan{0, 255, 255, 255}, kNone{0, 0, 0, 0};

// Widths of the digit frames "0" to "9" and "minus" of res.test.digits, each 20 high.
inline int digit_width(int k) { return 4 + k; }

inline void write_fixtures(const std::filesystem::path& root) {
    const auto test = root / "res" / "test";
    // res.test.parts: a 64 x 32 sheet with five frames, one of them trimmed.
    write_png(test / "parts.png", 64, 32, [](int x, int y) {
        // The tests run in order and the first match wins: the green line needs no lower limit on
        // x because columns below 20 have already returned red.
        if (y < 20 && x < 20) return kRed;
        if (y < 20 && x < 40) return kGreen;
        if (y < 10 && x >= 40 && x < 50) return kBlue;
        if (y < 10 && x >= 50 && x < 60) return kMagenta;
        if (y >= 20 && y < 30 && x < 30) return kWhite;
        return kNone;
    });
    // frameIndex counts from 1 in the order of the frames, so "road" is the fifth, 30 x 10. "trim"
    // stores 10 x 10 pixels that sit at 5, 5 inside a 20 x 20 source picture. The name "shared"
    // also appears in the icons list.
    write_json(test / "parts.json",
               {{"sheet",
                 {{"frames",
                   {{{"x", 0}, {"y", 0}, {"width", 20}, {"height", 20}},
                    {{"x", 20}, {"y", 0}, {"width", 20}, {"height", 20}},
                    {{"x", 40}, {"y", 0}, {"width", 10}, {"height", 10}, {"sourceX", 5}, {"sourceY", 5},
                     {"sourceWidth", 20}, {"sourceHeight", 20}},
                    {{"x", 50}, {"y", 0}, {"width", 10}, {"height", 10}},
                    {{"x", 0}, {"y", 20}, {"width", 30}, {"height", 10}}}},
                  {"sheetContentWidth", 64},
                  {"sheetContentHeight", 32}}},
                {"frameIndex", {{"red", 1}, {"green", 2}, {"trim", 3}, {"shared", 4}, {"road", 5}}}});
    // res.test.icons: an image list of two files.
    write_png(test / "shared.png", 8, 8, [](int, int) { return kCyan; });
    write_png(test / "button.png", 89, 89, [](int, int) { return kYellow; });
    // The listed size need not match the file: "shared" is an 8 x 8 PNG listed as 40 x 30.
    // "missing" names a file that is not written.
    write_json(test / "icons.json", {{"images",
                                      {{"shared", {"res/test/shared.png", 40, 30}},
                                       {"button", {"res/test/button.png", 89, 89}},
                                       {"missing", {"res/test/missing.png", 10, 10}}}}});
    // res.test.digits: "0" to "9" and "minus" in 16-pixel slots.
    nlohmann::json frames = nlohmann::json::array(), index = nlohmann::json::object();
    // Slot 10 holds "minus". For k = 7 the frame starts at x = 112, is 11 wide and has index 8.
    // The widest, 14, still fits its slot, and eleven slots give the sheet width of 176.
    for (int k = 0; k <= 10; ++k) {
        frames.push_back({{"x", 16 * k}, {"y", 0}, {"width", digit_width(k)}, {"height", 20}});
        index[k == 10 ? std::string("minus") : std::to_string(k)] = k + 1;
    }
    write_png(test / "digits.png", 176, 20, [](int, int) { return kWhite; });
    write_json(test / "digits.json", {{"sheet", {{"frames", frames}, {"sheetContentWidth", 176}, {"sheetContentHeight", 20}}},
                                      {"frameIndex", index}});
}

class ImgHelperTest : public ScratchGameTest {
protected:
    ImgHelperTest() : ScratchGameTest("zef_imghelper_") {}

    void write_resources(const std::filesystem::path& root) override { write_fixtures(root); }

    void SetUp() override {
        ScratchGameTest::SetUp();
        // The settings belong to the booted game, so this has to follow the base set-up.
        gb().GD->settings["debug"] = true;
    }

    imghelper& ih() { return *gb().ih; }

    // A sheet list of the named modules of res.test, in order.
    sheet_list sheets(const std::vector<std::string>& names) {
        std::vector<sheet_request> requests;
        for (const auto& n : names) requests.push_back({.text = n});
        return ih().collectSheets("res.test", requests);
    }
};

}  // namespace zef::testing
