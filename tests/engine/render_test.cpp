/*
 * Builds small scenes in a headless runtime, draws them into PNG files and reads the pixels back,
 * and also checks the counters of the renderer and its texture cache. A test writes its input
 * pictures into a TempDir, adds display objects or scenes, calls screenshot, and looks at the
 * result through Picture. Changes to the stage reach the pixels and the cache at the next drawing,
 * so a test takes a shot after changing something and before reading what was released. Preparing
 * a scene is the exception: it raises the decode count at once. The temporary folder is declared
 * before the runtime, so it is still there while the runtime shuts down.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/display/image.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_cache.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// One pixel as four bytes. Equality includes alpha, so a shot with the right colour but a
// see-through pixel still fails.
struct Rgba {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// The test framework finds this by argument lookup and prints colours with it. Without the casts a
// Uint8 would come out as a character.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// Doubles as the colour of an empty stage: a pixel nothing was drawn on reads back as black with
// full alpha.
const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// A folder of its own under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, counter and test name together keep folders apart when test programs run
        // side by side or one test makes several. The name is taken from the running test, so a
        // TempDir can be made only inside one.
        path_ = fs::temp_directory_path() /
                ("zef-render-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + info->name());
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With an error code remove_all reports trouble without throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Puts a path together and creates nothing, so it also serves to name pictures that are meant
    // to be missing.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Writes a w x h PNG whose pixels come from `pixel(x, y)`.
void writePng(const std::string& path, int w, int h, const std::function<Rgba(int, int)>& pixel) {
    // RGBA32 means the bytes lie in memory as red, green, blue, alpha whatever the machine's byte
    // order, which is why they can be written one by one below.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // A failed ASSERT leaves only this helper. The test goes on and then fails at the picture that
    // was not written.
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            const Rgba c = pixel(x, y);
            Uint8* p = row + x * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

void writeSolidPng(const std::string& path, int w, int h, Rgba c) {
    writePng(path, w, h, [c](int, int) { return c; });
}

// A decoded PNG, read pixel by pixel.
class Picture {
public:
    // Any PNG layout is converted to RGBA32, so at() can read four bytes in a fixed order. When
    // loading fails the surface stays null, and ok() has to be asked before the size or a pixel
    // is.
    explicit Picture(const std::string& path) {
        if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() {
        if (surface_) SDL_FreeSurface(surface_);
    }
    // The destructor frees the surface, so there may be only one owner.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool ok() const { return surface_ != nullptr; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }
    // The position is not checked, so x and y must lie inside the picture.
    Rgba at(int x, int y) const {
        const auto* p = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Every pixel of [x0, x1) x [y0, y1) has colour c, and the pixels just outside do not.
    void expectBlock(int x0, int y0, int x1, int y1, Rgba c, Rgba outside) const {
        // The first wrong pixel inside ends the check, while the rim below reports each of its
        // misses. The rim is one pixel outside on each side, so a block must not touch the
        // picture's edge; the four diagonal neighbours are not looked at.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ASSERT_EQ(at(x, y), c) << "at " << x << ", " << y;
        for (int x = x0; x < x1; ++x) {
            EXPECT_EQ(at(x, y0 - 1), outside) << "above, at " << x;
            EXPECT_EQ(at(x, y1), outside) << "below, at " << x;
        }
        for (int y = y0; y < y1; ++y) {
            EXPECT_EQ(at(x0 - 1, y), outside) << "left, at " << y;
            EXPECT_EQ(at(x1, y), outside) << "right, at " << y;
        }
    }

private:
    SDL_Surface* surface_ = nullptr;
};

std::shared_ptr<ImageSheet> sheetOf(const std::string& path, const nlohmann::json& frames, int contentW, int contentH) {
    nlohmann::json sheet = {{"frames", frames}};
    if (contentW > 0) {
        // With contentW 0 both size keys are left out, which is how tests describe a sheet that
        // does not state its size.
        sheet["sheetContentWidth"] = contentW;
        sheet["sheetContentHeight"] = contentH;
    }
    std::string error;
    auto s = ImageSheet::fromJson(path, sheet, &error);
    // The check reports the parser's message but does not stop, so the caller can receive null.
    EXPECT_NE(s, nullptr) << error;
    return s;
}

// A scene that shows its pictures side by side, 16 x 16 each, 20 apart.
struct PictureScene : Scene {
    std::vector<std::string> paths;
    explicit PictureScene(std::vector<std::string> p) : paths(std::move(p)) {}
    void create(SceneEvent& e) override {
        double x = 0;
        for (const auto& path : paths) {
            auto image = std::make_shared<Image>(path, 16, 16);
            image->x = x;
            // The offsets run 0, 20, 40 in the order of the paths. Tests rely on this when they
            // look for the first picture at (2, 2) and the second at (22, 2).
            x += 20;
            e.view.insert(image);
        }
    }
};

void registerPictures(HeadlessRuntime& rt, const std::string& id, std::vector<std::string> paths) {
    // The paths are captured by value because the scene is made from them later, when this
    // function has long returned, and possibly more than once.
    rt.scenes().registerScene(id, [paths] { return std::make_unique<PictureScene>(paths); });
}

}  // namespace

TEST(RenderScreenshot, ARectLandsOnItsPixels) {
    struct Case {
        int w, h;
        int x0, y0, x1, y1;  // where a 20 x 10 rectangle at content (100, 50) lands in the window
    };
    // A window of 1024 x 768 keeps scale 1 and shows the middle of the 1136 units: (1136 - 1024) /
    // 2 = 56, so x 100 lands at 44. At 2272 x 1536 the scale is 2, so x 100 lands at 200 and the
    // 20 units of width become 40 pixels.
    const Case cases[] = {
        {1136, 768, 100, 50, 120, 60},
        {1024, 768, 44, 50, 64, 60},     // 56 content units cut off on the left
        {2272, 1536, 200, 100, 240, 120}, // twice the size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        TempDir dir;
        HeadlessRuntime rt(c.w, c.h);
        auto r = rt.display().newRect(100, 50, 20, 10);
        // Anchor (0, 0) makes x and y the top-left corner, which the table counts from.
        r->setAnchor(0, 0);
        r->setFillColor(1, 0, 0);
        ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
        Picture shot(dir.file("shot.png"));
        ASSERT_TRUE(shot.ok());
        EXPECT_EQ(shot.width(), c.w);
        EXPECT_EQ(shot.height(), c.h);
        // Checks the inside and the rim, so a rectangle one pixel too large or shifted by one
        // fails as well as a missing one.
        shot.expectBlock(c.x0, c.y0, c.x1, c.y1, kRed, kBlack);
        EXPECT_EQ(shot.at(0, 0), kBlack);
    }
}

TEST(RenderScreenshot, DrawingOrderAlphaAndVisibility) {
    TempDir dir;
    HeadlessRuntime rt;
    auto under = rt.display().newRect(0, 0, 40, 40);
    under->setAnchor(0, 0);
    under->setFillColor(1, 0, 0);
    auto over = rt.display().newRect(20, 0, 40, 40);  // covers the right half of `under`
    over->setAnchor(0, 0);
    over->setFillColor(0, 0, 1);
    auto hidden = rt.display().newRect(100, 0, 10, 10);
    hidden->setAnchor(0, 0);
    hidden->isVisible = false;
    auto clear = rt.display().newRect(200, 0, 10, 10);
    clear->setAnchor(0, 0);
    clear->setAlpha(0);
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    Picture shot(dir.file("shot.png"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(10, 10), kRed);
    // x 30 lies under both rectangles, 0 to 40 and 20 to 60. The one added later is drawn on top,
    // so blue shows.
    EXPECT_EQ(shot.at(30, 10), kBlue);
    EXPECT_EQ(shot.at(105, 5), kBlack);
    EXPECT_EQ(shot.at(205, 5), kBlack);
    // Moving it back swaps the order where they overlap: x 30 turns red, while x 50, which only
    // the blue one covers, stays blue.
    over->toBack();
    ASSERT_TRUE(rt.screenshot(dir.file("shot2.png")));
    Picture again(dir.file("shot2.png"));
    EXPECT_EQ(again.at(30, 10), kRed);
    EXPECT_EQ(again.at(50, 10), kBlue);
}

TEST(RenderScreenshot, ContainersClipTheirChildren) {
    TempDir dir;
    HeadlessRuntime rt;
    auto outer = rt.display().newContainer(60, 40);
    outer->setAnchor(0, 0);
    // The outer container shows (100, 100) to (160, 140). The inner one starts 20 to the right and
    // is 30 wide, so it spans x 120 to 150, and its 100 units of height are cut at the outer one's
    // bottom edge.
    outer->x = 100;
    outer->y = 100;
    auto inner = rt.display().newContainer(30, 100, outer.get());  // reaches below the outer one
    inner->setAnchor(0, 0);
    inner->x = 20;
    // Far larger than both containers on all sides, so the edges seen in the shot come from the
    // clipping and not from the rectangle.
    auto r = rt.display().newRect(-500, -500, 2000, 2000, inner.get());
    r->setAnchor(0, 0);
    r->setFillColor(0, 1, 0);
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    Picture shot(dir.file("shot.png"));
    ASSERT_TRUE(shot.ok());
    // Only where both containers show: x 120..150, y 100..140.
    shot.expectBlock(120, 100, 150, 140, kGreen, kBlack);
    // Inside the inner container but below the outer one. It turns green if the inner clip
    // replaces the outer clip instead of being cut by it.
    EXPECT_EQ(shot.at(135, 145), kBlack);
}

TEST(RenderScreenshot, AMaskedGroupShowsOnlyWhereItsMaskIsLight) {
    TempDir dir;
    // 100 x 100: the left half white, the right half black.
    writePng(dir.file("mask.png"), 100, 100,
             [](int x, int) { return x < 50 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; });
    HeadlessRuntime rt;
    auto group = rt.display().newGroup();
    group->x = 100;
    group->y = 100;
    // On the screen this covers 100 to 400 both ways, reaching past the mask, so the checks can
    // tell the mask's edge from the group's.
    auto r = rt.display().newRect(0, 0, 300, 300, group.get());
    r->setAnchor(0, 0);
    r->setFillColor(0, 1, 0);
    // Centred at (50, 50) of the group and twice as large: it covers the group's (-50..150)^2.
    group->setMask(Group::Mask{dir.file("mask.png"), 50, 50, 2, 2});
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    Picture shot(dir.file("shot.png"));
    ASSERT_TRUE(shot.ok());
    // The mask is 200 wide and centred on screen point (150, 150), so it spans 50 to 250 and turns
    // from white to black at x 150. x 120 and 140 are under white and 160 is under black, while
    // (300, 300) lies beyond its edge.
    EXPECT_EQ(shot.at(120, 120), kGreen);   // under the white half
    EXPECT_EQ(shot.at(140, 240), kGreen);
    EXPECT_EQ(shot.at(160, 120), kBlack);   // under the black half
    EXPECT_EQ(shot.at(300, 300), kBlack);   // outside the mask picture
    EXPECT_EQ(shot.at(150, 20), kBlack);    // outside the group's drawing
    // A mask that cannot be read shows nothing of the group, and says so.
    group->setMask(Group::Mask{dir.file("missing.png"), 0, 0, 1, 1});
    ASSERT_TRUE(rt.screenshot(dir.file("shot2.png")));
    Picture none(dir.file("shot2.png"));
    // The same point was green under the readable mask, so black here means the group was dropped
    // and not drawn unmasked.
    EXPECT_EQ(none.at(120, 120), kBlack);
}

TEST(RenderImage, TurnedMirroredShearedAndTintedPictures) {
    TempDir dir;
    const Rgba kWhite{255, 255, 255, 255};
    // A picture in four quarters: red, blue on top; green, white below. (16 pixels a side: SDL's
    // software triangles sample tiny textures too coarsely to tell the quarters apart when turned.)
    writePng(dir.file("quads.png"), 16, 16,
             [&](int x, int y) { return y < 8 ? (x < 8 ? kRed : kBlue) : (x < 8 ? kGreen : kWhite); });
    struct Case {
        const char* what;
        double rotation, xScale, yScale;
        double groupXScale;  // a group scaling across the turn shears the picture
        BlendMode blend;
        Point probes[4];
        Rgba colours[4];
    };
    // The picture is 40 x 40 about (200, 200), so its quarters are 20 wide and their middles lie
    // 10 from the centre. Probing the middles keeps clear of the blurred seams between colours.
    const Point corners[4] = {{190, 190}, {210, 190}, {190, 210}, {210, 210}};  // top-left, top-right, ...
    auto at = [&](int k) { return corners[k]; };
    // A quarter turn is clockwise on the screen, so the top left shows the green of the bottom
    // left. When mirrored too, the mirroring comes first, which puts white there. For "sheared",
    // the red middle (-10, -10) turns by 45 degrees to (0, -14), and blue goes to (14, 0), which
    // the group's doubling moves to (28, 0): points (200, 186) and (228, 200). Screen blending
    // over black leaves the colours as they are.
    const Case cases[] = {
        {"plain", 0, 1, 1, 1, BlendMode::Normal, {at(0), at(1), at(2), at(3)}, {kRed, kBlue, kGreen, kWhite}},
        {"quarter turn", 90, 1, 1, 1, BlendMode::Normal, {at(0), at(1), at(2), at(3)}, {kGreen, kRed, kWhite, kBlue}},
        {"half turn", 180, 1, 1, 1, BlendMode::Normal, {at(0), at(1), at(2), at(3)}, {kWhite, kGreen, kBlue, kRed}},
        {"mirrored", 0, -1, 1, 1, BlendMode::Normal, {at(0), at(1), at(2), at(3)}, {kBlue, kRed, kWhite, kGreen}},
        {"upside down", 0, 1, -1, 1, BlendMode::Normal, {at(0), at(1), at(2), at(3)}, {kGreen, kWhite, kRed, kBlue}},
        {"mirrored and turned", 90, -1, 1, 1, BlendMode::Normal, {at(0), at(1), at(2), at(3)},
         {kWhite, kBlue, kGreen, kRed}},
        {"sheared", 45, 1, 1, 2, BlendMode::Normal, {{200, 186}, {228, 200}, {172, 200}, {200, 214}},
         {kRed, kBlue, kGreen, kWhite}},
        {"screen blend over black", 0, 1, 1, 1, BlendMode::Screen, {at(0), at(1), at(2), at(3)},
         {kRed, kBlue, kGreen, kWhite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new runtime for each case, so the shot holds just the picture of that case.
        HeadlessRuntime rt;
        auto group = rt.display().newGroup();
        group->x = 200;
        group->y = 200;
        group->xScale = c.groupXScale;
        auto img = rt.display().newImage(dir.file("quads.png"), 40, 40, group.get());
        ASSERT_NE(img, nullptr);
        // The picture turns and mirrors about its anchor. With the anchor in the middle the
        // quarters change places around (200, 200) and the same probes serve most cases.
        img->setAnchor(0.5, 0.5);
        img->rotation = c.rotation;
        img->xScale = c.xScale;
        img->yScale = c.yScale;
        img->blendMode = c.blend;
        ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
        Picture shot(dir.file("shot.png"));
        ASSERT_TRUE(shot.ok());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(shot.at(static_cast<int>(c.probes[k].x), static_cast<int>(c.probes[k].y)), c.colours[k]) << k;
    }

    // Tint and alpha, on a texture that the next picture shares untinted.
    for (const BlendMode blend : {BlendMode::Normal, BlendMode::Screen}) {
        // Both blends must give the same numbers here, as the ground is black.
        HeadlessRuntime rt;
        auto tinted = rt.display().newImage(dir.file("quads.png"), 40, 40);
        tinted->setAnchor(0, 0);
        tinted->x = 100;
        tinted->setFillColor(1, 0.5, 0.5);
        tinted->setAlpha(0.5);
        tinted->blendMode = blend;
        auto plain = rt.display().newImage(dir.file("quads.png"), 40, 40);
        plain->setAnchor(0, 0);
        plain->x = 200;
        ASSERT_TRUE(rt.screenshot(dir.file("tint.png")));
        Picture shot(dir.file("tint.png"));
        const Rgba white = shot.at(130, 30);  // white tinted to (1, 0.5, 0.5) at half strength
        // White at half strength over black: red 255 * 1 * 0.5 is about 128, green and blue 255 *
        // 0.5 * 0.5 about 64. The margin of 2 allows for rounding in the separate steps.
        EXPECT_NEAR(white.r, 128, 2);
        EXPECT_NEAR(white.g, 64, 2);
        EXPECT_NEAR(white.b, 64, 2);
        // Checked exactly: the tint and alpha set for the first picture must not stay on the
        // texture both share.
        EXPECT_EQ(shot.at(230, 30), kWhite);
        EXPECT_EQ(shot.at(210, 10), kRed);
    }
}

TEST(RenderSheet, TrimmedFrameKeepsItsFullSizeAndShowsItsPixelsAtTheOffset) {
    TempDir dir;
    // An 8 x 8 sheet: the frame's kept pixels (4 x 3 at 2, 1) red, everything else green.
    writePng(dir.file("sheet.png"), 8, 8, [](int x, int y) { return x >= 2 && x < 6 && y >= 1 && y < 4 ? kRed : kGreen; });
    const nlohmann::json frames = nlohmann::json::array(
        {{{"x", 2}, {"y", 1}, {"width", 4}, {"height", 3}, {"sourceX", 5}, {"sourceY", 6}, {"sourceWidth", 20},
          {"sourceHeight", 16}}});
    // Both rounds must give the same pixels, so leaving out the size must not change how the
    // frame's numbers are read.
    for (const int contentW : {8, 0}) {  // with and without the sheet's stated size
        SCOPED_TRACE(contentW);
        auto sheet = sheetOf(dir.file("sheet.png"), frames, contentW, contentW);
        HeadlessRuntime rt;
        auto img = rt.display().newImage(sheet, 1);
        ASSERT_NE(img, nullptr);
        // The size is that of the untrimmed frame, 20 x 16, not the 4 x 3 pixels kept in the
        // sheet. Layout and anchors depend on this.
        EXPECT_EQ(img->width(), 20);
        EXPECT_EQ(img->height(), 16);
        img->setAnchor(0, 0);
        img->x = 100;
        img->y = 200;
        // The bounds also count the trimmed margin: 100 + 20 = 120 and 200 + 16 = 216, though the
        // last red pixel is at x 108.
        EXPECT_NEAR(img->contentBounds().xMax, 120, 1e-9);
        EXPECT_NEAR(img->contentBounds().yMax, 216, 1e-9);
        ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
        Picture shot(dir.file("shot.png"));
        ASSERT_TRUE(shot.ok());
        // The kept pixels begin at 100 + 5 = 105 and 200 + 6 = 206 and are 4 x 3. The margin must
        // stay black; a green rim would mean that neighbouring pixels of the sheet leak in.
        shot.expectBlock(105, 206, 109, 209, kRed, kBlack);

        // Scaled up, the offset scales with it.
        img->xScale = 2;
        ASSERT_TRUE(rt.screenshot(dir.file("shot2.png")));
        Picture wide(dir.file("shot2.png"));
        // With x doubled the offset becomes 10 and the width 8, so red covers 110 to 118. The y
        // range does not change.
        wide.expectBlock(110, 206, 118, 209, kRed, kBlack);
    }
}

TEST(RenderSheet, TwinSheetIsSampledInItsOwnPixels) {
    TempDir dir;
    // The twin has twice the pixels and shows blue where the single-resolution sheet shows red.
    writePng(dir.file("sheet.png"), 8, 8, [](int x, int y) { return x >= 2 && x < 6 && y >= 1 && y < 4 ? kRed : kGreen; });
    // The frame at (2, 1), 4 x 3, becomes (4, 2), 8 x 6 in the twin. Blue fills exactly that area,
    // so red would betray the small sheet and green a frame read without doubling.
    writePng(dir.file("sheet@2x.png"), 16, 16,
             [](int x, int y) { return x >= 4 && x < 12 && y >= 2 && y < 8 ? kBlue : kGreen; });
    const nlohmann::json frames =
        nlohmann::json::array({{{"x", 2}, {"y", 1}, {"width", 4}, {"height", 3}}});
    for (const int contentW : {8, 0}) {
        SCOPED_TRACE(contentW);
        auto sheet = sheetOf(dir.file("sheet.png"), frames, contentW, contentW);
        HeadlessRuntime rt(2272, 1536);  // content scale 2: the twin is used
        auto img = rt.display().newImage(sheet, 1);
        ASSERT_NE(img, nullptr);
        img->setAnchor(0, 0);
        img->x = 100;
        img->y = 50;
        ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
        Picture shot(dir.file("shot.png"));
        ASSERT_TRUE(shot.ok());
        // Position and size double with the window: x 100 becomes 200, y 50 becomes 100, and 4 x 3
        // units become 8 x 6 pixels, one for each pixel of the twin's frame.
        shot.expectBlock(200, 100, 208, 106, kBlue, kBlack);
    }
}

TEST(RenderTwin, ResolveTwinChoosesTheTwinFromTheTwinScale) {
    TempDir dir;
    writeSolidPng(dir.file("both.png"), 2, 2, kRed);
    writeSolidPng(dir.file("both@2x.png"), 4, 4, kBlue);
    writeSolidPng(dir.file("single.png"), 2, 2, kRed);
    // The folder name holds a dot while the file has no extension, which catches a search for the
    // last dot that does not stop at the slash.
    fs::create_directories(dir.file("sub.v2"));
    writeSolidPng(dir.file("sub.v2/noext"), 2, 2, kRed);
    writeSolidPng(dir.file("sub.v2/noext@2x"), 4, 4, kRed);
    struct Case {
        std::string file;
        double scale;
        std::string expected;
    };
    // The switch comes at 1.6 inclusive: 1.59 still gives the single picture. With no twin on disk
    // the given path comes back unchanged, even if that file is missing too. A file without an
    // extension keeps its own path although a file with the twin's suffix lies beside it.
    const Case cases[] = {
        {"both.png", 1.0, "both.png"},       {"both.png", 1.59, "both.png"},   {"both.png", 1.6, "both@2x.png"},
        {"both.png", 2.0, "both@2x.png"},    {"single.png", 1.0, "single.png"}, {"single.png", 1.6, "single.png"},
        {"single.png", 2.0, "single.png"},   {"missing.png", 2.0, "missing.png"},
        {"sub.v2/noext", 2.0, "sub.v2/noext"},  // the dot is the folder's, not an extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " at " + std::to_string(c.scale));
        EXPECT_EQ(resolveTwin(dir.file(c.file), c.scale), dir.file(c.expected));
    }
}

TEST(RenderTextures, MemoryIsCountedPerLoadedPicture) {
    TempDir dir;
    writeSolidPng(dir.file("small.png"), 8, 4, kRed);
    writeSolidPng(dir.file("big.png"), 16, 16, kRed);
    writeSolidPng(dir.file("big@2x.png"), 32, 32, kBlue);
    HeadlessRuntime rt;
    TextureCache& cache = rt.renderer().textures();
    // No picture is loaded up front: the cache is empty until something is asked for or drawn.
    EXPECT_EQ(cache.memoryBytes(), 0u);
    const auto& small = cache.get(dir.file("small.png"));
    EXPECT_FALSE(small.failed);
    EXPECT_EQ(small.width, 8);
    // Four bytes a pixel: 8 * 4 * 4 = 128. The file's size on disk plays no part.
    EXPECT_EQ(cache.memoryBytes(), 8u * 4 * 4);
    cache.get(dir.file("big.png"));
    // The scale is still 1, so big.png is read itself, 16 * 16 * 4 = 1024 bytes, although its twin
    // exists.
    EXPECT_EQ(cache.memoryBytes(), 8u * 4 * 4 + 16 * 16 * 4);
    cache.get(dir.file("small.png"));  // loaded once
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.memoryBytes(), 8u * 4 * 4 + 16 * 16 * 4);

    std::vector<std::string> lines;
    // The sink refers to the local lines, so the previous one is put back right after the call,
    // before anything else can log.
    auto previous = set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
    const auto& broken = cache.get(dir.file("missing.png"));
    set_log_sink(previous);
    // A picture that cannot be read still yields an entry, marked as failed, so callers get a
    // reference in either case. It logs one line and adds no memory.
    EXPECT_TRUE(broken.failed);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(cache.memoryBytes(), 8u * 4 * 4 + 16 * 16 * 4);

    // Emptied before the scale changes, so the next request has to read the file again and can
    // choose the twin: 32 * 32 * 4 = 4096 bytes.
    cache.releaseAll();
    EXPECT_EQ(cache.memoryBytes(), 0u);
    EXPECT_EQ(cache.count(), 0);
    cache.setContentScale(2.0);  // now the twin is read, and counted at its own size
    EXPECT_EQ(cache.get(dir.file("big.png")).width, 32);
    EXPECT_EQ(cache.memoryBytes(), 32u * 32 * 4);
}

TEST(RenderTextures, DrawingLoadsEachPictureOnce) {
    TempDir dir;
    writeSolidPng(dir.file("tile.png"), 4, 4, kGreen);
    HeadlessRuntime rt;
    // Ten objects of 8 x 8 from a file of 4 x 4. One texture serves them all, and its memory
    // follows the file's pixels, not the size shown.
    for (int i = 0; i < 10; ++i) ASSERT_NE(rt.display().newImage(dir.file("tile.png"), 8, 8), nullptr);
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    EXPECT_EQ(rt.renderer().textures().count(), 1);
    EXPECT_EQ(rt.renderer().textures().memoryBytes(), 4u * 4 * 4);
}

// An object is removed while a transition, a timer and the touch focus all still refer to it. None
// of them may keep it alive, call back for it or fail over it.
TEST(RenderLifetime, RemovingAnObjectWithATransitionAndATimerPending) {
    TempDir dir;
    writeSolidPng(dir.file("hero.png"), 4, 4, kGreen);
    HeadlessRuntime rt;
    int completed = 0, timerSawIt = 0, timerFired = 0;
    {
        auto hero = rt.display().newImage(dir.file("hero.png"), 32, 32);
        ASSERT_NE(hero, nullptr);
        TransitionParams p;
        p.x = 500;
        p.rotation = 360;
        p.time = 1000;
        p.onComplete = [&] { ++completed; };
        // Due to end after 1000 ms, far beyond the three frames run before the object is removed.
        // Its onComplete must then not run at all.
        rt.transitions().to(hero, p);
        // The timer and the touch listener hold the object weakly. A strong reference in either
        // would keep it alive and hide what the test looks for.
        std::weak_ptr<Image> weak = hero;
        rt.timers().performWithDelay(500, [&, weak](const TimerEvent&) {
            ++timerFired;
            if (auto h = weak.lock()) ++timerSawIt;
        });
        hero->addTouchListener([&rt, weak](TouchEvent&) {
            rt.input().setFocus(weak.lock());
            return true;
        });
        // Aimed at the object's own position so that its listener runs and takes the focus; the
        // touch is queued and handled in the frames that follow.
        rt.queueTouch(TouchPhase::Began, hero->x, hero->y);
        rt.frames(3);
        EXPECT_NE(rt.input().focus(), nullptr);
        ASSERT_TRUE(rt.screenshot(dir.file("before.png")));
        // Takes the object off the stage. The closing brace then drops the local reference, so
        // whoever still kept it alive would be seen by the timer.
        hero->removeSelf();
    }
    // The rest of the touch arrives after its focused object has gone, so handing it on must cope
    // with a focus that no longer exists.
    rt.queueTouch(TouchPhase::Moved, 100, 100);
    rt.queueTouch(TouchPhase::Ended, 100, 100);
    // Long enough for both the timer at 500 ms and the end the transition would have had at 1000
    // ms.
    rt.wait(1500);
    ASSERT_TRUE(rt.screenshot(dir.file("after.png")));
    EXPECT_EQ(completed, 0);
    // The timer belongs to the runtime and not to the object, so it still fires once. That its
    // weak reference is empty by then shows that the object was really destroyed.
    EXPECT_EQ(timerFired, 1);
    EXPECT_EQ(timerSawIt, 0);
    EXPECT_EQ(rt.transitions().count(), 0);
    EXPECT_EQ(rt.input().focus(), nullptr);
}

TEST(RenderLifetime, ATimerRemovesTheObjectWhileItsTransitionRuns) {
    HeadlessRuntime rt;
    std::shared_ptr<Rect> box = rt.display().newRect(0, 0, 10, 10);
    TransitionParams p;
    p.x = 100;
    p.time = 200;
    int completed = 0;
    p.onComplete = [&] { ++completed; };
    rt.transitions().to(box, p);
    // Timers run before transitions in a tick: the object goes between the two.
    rt.timers().performWithDelay(100, [&](const TimerEvent&) {
        // Removal comes first, while box still keeps the object alive. The reset then drops the
        // test's reference halfway through the 200 ms transition.
        box->removeSelf();
        box.reset();
    });
    // Runs well past the 200 ms, so a transition that had survived would have called onComplete by
    // now.
    rt.wait(400);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(rt.stage().numChildren(), 1);  // only the scene layer
}

TEST(RenderLifetime, ARuntimeWithPicturesAndScenesShutsDownCleanly) {
    TempDir dir;
    writeSolidPng(dir.file("tile.png"), 4, 4, kGreen);
    struct Pictures : Scene {
        std::string path;
        explicit Pictures(std::string p) : path(std::move(p)) {}
        void create(SceneEvent& e) override {
            auto img = std::make_shared<Image>(path, 16, 16);
            e.view.insert(img);
        }
    };
    // Three runtimes are built and torn down in one process, so state left behind by one would be
    // met by the next.
    for (int round = 0; round < 3; ++round) {
        HeadlessRuntime rt;
        rt.scenes().registerScene("pictures", [&] { return std::make_unique<Pictures>(dir.file("tile.png")); });
        rt.scenes().gotoScene("pictures");
        rt.frames(2);
        ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
        // The scene and its loaded texture are still alive here, so the runtime goes out of scope
        // with both. A count of 1 in the later rounds shows that each runtime starts with a cache
        // of its own.
        EXPECT_EQ(rt.renderer().textures().count(), 1);
    }
}

TEST(RenderTextures, ASceneChangeReleasesTheLastScenesTextures) {
    TempDir dir;
    writeSolidPng(dir.file("a.png"), 8, 8, kRed);
    writeSolidPng(dir.file("b.png"), 4, 2, kBlue);
    writeSolidPng(dir.file("hud.png"), 2, 2, kGreen);
    HeadlessRuntime rt;
    registerPictures(rt, "a", {dir.file("a.png")});
    registerPictures(rt, "b", {dir.file("b.png")});
    // Belongs to no scene, so a scene change must not release its texture while it is still being
    // drawn.
    ASSERT_NE(rt.display().newImage(dir.file("hud.png"), 10, 10), nullptr);  // above the scenes, in every one
    rt.scenes().gotoScene("a");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    // 8 * 8 * 4 = 256 bytes for the scene's picture and 2 * 2 * 4 = 16 for the one above it.
    EXPECT_EQ(rt.renderer().textures().memoryBytes(), 8u * 8 * 4 + 2 * 2 * 4);
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));  // the same scene keeps its textures
    EXPECT_EQ(rt.renderer().textures().count(), 2);
    rt.scenes().gotoScene("b");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    // The release shows after the new scene has been drawn: a.png is gone, b.png has come, and
    // hud.png is still there. The memory is 32 + 16 bytes.
    EXPECT_EQ(rt.renderer().textures().count(), 2);
    EXPECT_EQ(rt.renderer().textures().memoryBytes(), 4u * 2 * 4 + 2 * 2 * 4);
    Picture shot(dir.file("shot.png"));
    EXPECT_EQ(shot.at(0, 0), kGreen);
}

TEST(RenderCulling, PicturesWhollyOutsideTheAreaDrawnIntoAreSkippedAndTheirTexturesNotRead) {
    TempDir dir;
    for (const char* name : {"far.png", "turned_off.png", "edge.png", "clipped.png", "inside.png"})
        writeSolidPng(dir.file(name), 4, 4, kGreen);
    HeadlessRuntime rt;
    // Puts a 20 x 20 picture with its top-left corner at (x, y) of its parent. Each call uses a
    // file of its own, so the decode count tells how many of the placed pictures were read.
    auto place = [&](const char* name, double x, double y, Group* parent = nullptr) {
        auto image = rt.display().newImage(dir.file(name), 20, 20, parent);
        image->setAnchor(0, 0);
        image->x = x;
        image->y = y;
        return image;
    };
    place("far.png", 3000, 100);                     // more than a screen beyond the right edge
    // It turns about its corner at (-40, 300). The corner farthest right reaches -40 + 20 * cos
    // 45, about -26, so it stays off the screen. It is still near enough to be decoded ahead.
    place("turned_off.png", -40, 300)->rotation = 45;  // turned, its corners still left of the edge
    // -19.5 + 20 = 0.5, so it may not be culled; rounding its bounds inwards would lose it.
    place("edge.png", -19.5, 400);                   // half a unit of it shows at the left edge
    auto clip = rt.display().newContainer(50, 50);
    clip->setAnchor(0, 0);
    clip->x = 500;
    clip->y = 500;
    // The clip shows x 500 to 550 and this picture lies at 560 to 580. It is on the screen, so
    // culling against the screen alone would draw it.
    place("clipped.png", 60, 0, clip.get());  // beside the clip, on the screen
    place("inside.png", 10, 10, clip.get());
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    // far.png, turned_off.png and clipped.png are the three skipped.
    EXPECT_EQ(rt.renderer().lastCulledCount(), 3);
    // The two that show are read for the frame; the two within a screen of the area are decoded
    // ahead; the far one is never read.
    EXPECT_EQ(rt.renderer().textures().decodes(), 4);
    Picture shot(dir.file("shot.png"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(515, 515), kGreen);
    EXPECT_EQ(shot.at(565, 505), kBlack);
}

TEST(RenderText, TextIsMadeIntoAPictureOnceAndAgainOnlyWhenItChanges) {
    TempDir dir;
    HeadlessRuntime rt;
    // The two texts differ in position alone. The position is not part of the picture, so one
    // picture can serve both.
    auto text = rt.display().newText("12 fps", 10, 10, 18);
    auto same = rt.display().newText("12 fps", 10, 40, 18);
    ASSERT_TRUE(rt.screenshot(dir.file("first.png")));
    // Text needs a font from the system. The shot itself works without one, so the count of 0
    // after the first drawing is what tells, and the rest of the test is skipped.
    if (rt.renderer().textPicturesMade() == 0) GTEST_SKIP() << "no font for text on this machine";
    EXPECT_EQ(rt.renderer().textPicturesMade(), 1) << "two texts with the same words share one picture";
    ASSERT_TRUE(rt.screenshot(dir.file("second.png")));
    EXPECT_EQ(rt.renderer().textPicturesMade(), 1);
    text->setText("30 fps");
    ASSERT_TRUE(rt.screenshot(dir.file("third.png")));
    // One more was made for the new words, and two are held, because the second text still shows
    // the old ones.
    EXPECT_EQ(rt.renderer().textPicturesMade(), 2);
    EXPECT_EQ(rt.renderer().textPictureCount(), 2);
    same->removeSelf();  // the words no text shows any more are let go
    ASSERT_TRUE(rt.screenshot(dir.file("fourth.png")));
    EXPECT_EQ(rt.renderer().textPictureCount(), 1);
    Picture first(dir.file("first.png")), second(dir.file("second.png"));
    ASSERT_TRUE(first.ok() && second.ok());
    // The area holds the first text. Drawing from the kept picture must give the same pixels as
    // the drawing that made it.
    for (int y = 10; y < 32; ++y)
        for (int x = 10; x < 70; ++x) ASSERT_EQ(first.at(x, y), second.at(x, y)) << x << ", " << y;
}

TEST(RenderTextures, ASceneChangeKeepsThePicturesBothScenesDrawAndDecodesThemOnce) {
    TempDir dir;
    writeSolidPng(dir.file("a.png"), 8, 8, kRed);
    writeSolidPng(dir.file("b.png"), 4, 2, kBlue);
    writeSolidPng(dir.file("shared.png"), 2, 2, kGreen);
    HeadlessRuntime rt;
    registerPictures(rt, "a", {dir.file("a.png"), dir.file("shared.png")});
    registerPictures(rt, "b", {dir.file("shared.png"), dir.file("b.png")});
    rt.scenes().gotoScene("a");
    ASSERT_TRUE(rt.screenshot(dir.file("a.png.shot.png")));
    TextureCache& cache = rt.renderer().textures();
    // One decode for a.png and one for shared.png.
    EXPECT_EQ(cache.decodes(), 2);
    rt.scenes().gotoScene("b");
    ASSERT_TRUE(rt.screenshot(dir.file("b.png.shot.png")));
    // Only b.png is new. Emptying the cache at the scene change instead of releasing what is no
    // longer drawn would give 4.
    EXPECT_EQ(cache.decodes(), 3) << "the shared picture is not read again";
    EXPECT_EQ(cache.count(), 2);
    // 2 * 2 * 4 = 16 bytes for the shared picture and 4 * 2 * 4 = 32 for b.png.
    EXPECT_EQ(cache.memoryBytes(), 2u * 2 * 4 + 4 * 2 * 4) << "the first scene's own picture is released";
    Picture shot(dir.file("b.png.shot.png"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(2, 2), kGreen);
    EXPECT_EQ(shot.at(22, 2), kBlue);
}

TEST(RenderTextures, UnderAnOpaqueCoverPicturesAreDecodedAheadAndShowOnceItClears) {
    // Four rows of five, one row for each of red, green, blue and alpha. The second row halves
    // green, so 255 becomes 127.5 and is shown as 128; the others pass unchanged.
    const std::vector<float> halfGreen = {1, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (const bool tinted : {false, true}) {
        SCOPED_TRACE(tinted ? "tinted" : "as it stands");
        TempDir dir;
        writeSolidPng(dir.file("tile.png"), 4, 4, kGreen);
        HeadlessRuntime rt;
        auto tile = rt.display().newImage(dir.file("tile.png"), 20, 20);
        tile->setAnchor(0, 0);
        tile->x = 10;
        tile->y = 10;
        if (tinted) tile->setColorMatrix(halfGreen);
        // Added after the picture and as large as the whole content, so it hides it completely.
        // The picture need not be drawn, yet it must be ready for when the cover goes.
        auto cover = rt.display().newRect(0, 0, Screen::kContentWidth, Screen::kContentHeight);
        cover->setAnchor(0, 0);
        cover->setFillColor(0, 0, 0);
        ASSERT_TRUE(rt.screenshot(dir.file("black.png")));
        TextureCache& cache = rt.renderer().textures();
        // Asked for ahead; whether the decode has finished (and become a texture) by now depends on
        // the decoding thread, so only the request is certain here.
        EXPECT_EQ(cache.decodes(), 1) << "asked for ahead";
        Picture black(dir.file("black.png"));
        ASSERT_TRUE(black.ok());
        EXPECT_EQ(black.at(15, 15), kBlack);
        cover->setAlpha(0.0);
        // The cover is still on the stage, but at alpha 0 it hides nothing, so the picture
        // underneath has to appear in this very frame.
        ASSERT_TRUE(rt.screenshot(dir.file("shown.png")));
        // The request made under the cover is the one used now. A second decode would mean that
        // the work done ahead was thrown away.
        EXPECT_EQ(cache.decodes(), 1);
        EXPECT_EQ(cache.count(), 1);
        Picture shown(dir.file("shown.png"));
        ASSERT_TRUE(shown.ok());
        EXPECT_EQ(shown.at(15, 15), tinted ? (Rgba{0, 128, 0, 255}) : kGreen);
    }
}

TEST(RenderTextures, AComingSceneDecodesWhatItDrewLastTimeBeforeItShows) {
    TempDir dir;
    writeSolidPng(dir.file("a.png"), 8, 8, kRed);
    writeSolidPng(dir.file("b.png"), 4, 4, kBlue);
    HeadlessRuntime rt;
    registerPictures(rt, "a", {dir.file("a.png")});
    registerPictures(rt, "b", {dir.file("b.png")});
    rt.prepareScene("a");  // never shown: nothing to decode ahead
    rt.scenes().gotoScene("a");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    rt.scenes().gotoScene("b");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    TextureCache& cache = rt.renderer().textures();
    // One for each scene. Going to "b" has released a.png, so preparing "a" again really has
    // something to read.
    EXPECT_EQ(cache.decodes(), 2);
    rt.prepareScene("a");
    // Counted before any drawing, so the request comes from prepareScene itself, which goes by
    // what the scene drew when it last showed.
    EXPECT_EQ(cache.decodes(), 3) << "the first scene's picture decodes ahead";
    rt.scenes().gotoScene("a");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    EXPECT_EQ(cache.decodes(), 3) << "and is not read again when it shows";
    // Only a.png remains: what was decoded ahead is kept through the change, and the left scene's
    // b.png is released.
    EXPECT_EQ(cache.count(), 1);
    Picture shot(dir.file("shot.png"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(2, 2), kRed);
}

TEST(RenderTextures, ASceneNeverShownDecodesThePicturesItNamesAheadAndKeepsThemWhileItShows) {
    TempDir dir;
    writeSolidPng(dir.file("a.png"), 8, 8, kRed);
    writeSolidPng(dir.file("later.png"), 4, 4, kBlue);  // named, drawn only later
    writeSolidPng(dir.file("b.png"), 4, 4, kGreen);
    HeadlessRuntime rt;
    // The third argument lists the files a scene will want. It is needed because a scene that has
    // not been shown has no earlier drawing to go by.
    rt.scenes().registerScene(
        "a", [&] { return std::make_unique<PictureScene>(std::vector<std::string>{dir.file("a.png")}); },
        [&] { return std::vector<std::string>{dir.file("a.png"), dir.file("later.png")}; });
    registerPictures(rt, "b", {dir.file("b.png")});
    rt.scenes().gotoScene("b");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    TextureCache& cache = rt.renderer().textures();
    EXPECT_EQ(cache.decodes(), 1);
    rt.prepareScene("a");
    // b.png was the first decode and the two named files make 3.
    EXPECT_EQ(cache.decodes(), 3) << "both named pictures decode ahead";
    EXPECT_TRUE(cache.holds(dir.file("a.png")));
    EXPECT_TRUE(cache.holds(dir.file("later.png")));
    rt.scenes().gotoScene("a");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    EXPECT_EQ(cache.decodes(), 3) << "not read again when it shows";
    EXPECT_FALSE(cache.holds(dir.file("b.png"))) << "the last scene's picture goes";
    // The scene does not draw later.png in this frame, so being unused alone must not release it,
    // though b.png goes in the same change.
    EXPECT_TRUE(cache.holds(dir.file("later.png"))) << "a named picture stays while its scene shows";
    Picture shot(dir.file("shot.png"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(2, 2), kRed);
}

TEST(RenderTextures, AComingSceneDecodesAheadOnlyWhatItShowedInItsLastSecond) {
    TempDir dir;
    writeSolidPng(dir.file("title.png"), 8, 8, kRed);
    writeSolidPng(dir.file("world.png"), 4, 4, kBlue);
    writeSolidPng(dir.file("b.png"), 2, 2, kGreen);
    HeadlessRuntime rt;
    registerPictures(rt, "a", {dir.file("title.png"), dir.file("world.png")});
    registerPictures(rt, "b", {dir.file("b.png")});
    rt.scenes().gotoScene("a");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    // The first picture goes; the scene shows only the second for a second and a half, then is left.
    auto& first = *rt.scenes().currentView()->children().front();
    // This is title.png, the first picture the scene inserted. Hiding it leaves it in the scene,
    // so what counts afterwards is what was drawn, not what the view contains.
    first.isVisible = false;
    // At 30 frames a second 45 draws make the second and a half. The renderer is called directly,
    // so just drawn frames pass and no timers or scene code run.
    for (int frame = 0; frame < 45; ++frame) rt.renderer().draw(rt.stage());
    rt.scenes().gotoScene("b");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    TextureCache& cache = rt.renderer().textures();
    // title.png, world.png and b.png, one decode each.
    EXPECT_EQ(cache.decodes(), 3);
    EXPECT_EQ(cache.count(), 1) << "the first scene's pictures are released";
    rt.prepareScene("a");
    // world.png was drawn up to the end. title.png had been hidden for longer than a second, so it
    // is not worth reading before it is needed.
    EXPECT_EQ(cache.decodes(), 4) << "only the picture shown at the end decodes ahead";
    rt.scenes().gotoScene("a");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    // A picture that was not decoded ahead costs one read when it is drawn, and the scene still
    // shows both pictures correctly.
    EXPECT_EQ(cache.decodes(), 5) << "the other is read when it shows";
    Picture shot(dir.file("shot.png"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(2, 2), kRed);
    EXPECT_EQ(shot.at(22, 2), kBlue);
}

TEST(RenderTextures, TintedPicturesDecodeAheadTooAndShowAsWhenTintedOnTheFrame) {
    TempDir dir;
    writeSolidPng(dir.file("a.png"), 8, 8, Rgba{200, 100, 50, 255});
    writeSolidPng(dir.file("b.png"), 4, 4, kBlue);
    // The first row halves red and the rest pass unchanged, so (200, 100, 50) becomes (100, 100,
    // 50).
    const std::vector<float> halfRed = {0.5f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    struct TintedScene : Scene {
        std::string path;
        std::vector<float> matrix;
        TintedScene(std::string p, std::vector<float> m) : path(std::move(p)), matrix(std::move(m)) {}
        void create(SceneEvent& e) override {
            auto image = std::make_shared<Image>(path, 16, 16);
            image->setColorMatrix(matrix);
            e.view.insert(image);
        }
    };
    HeadlessRuntime rt;
    rt.scenes().registerScene("tinted", [&] { return std::make_unique<TintedScene>(dir.file("a.png"), halfRed); });
    registerPictures(rt, "b", {dir.file("b.png")});
    rt.scenes().gotoScene("tinted");
    ASSERT_TRUE(rt.screenshot(dir.file("on_the_frame.png")));
    TextureCache& cache = rt.renderer().textures();
    EXPECT_EQ(cache.decodes(), 1);
    rt.scenes().gotoScene("b");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    EXPECT_EQ(cache.count(), 1) << "the tinted picture is released with its scene";
    rt.prepareScene("tinted");
    // a.png, b.png and then a.png again, since its tinted form had been released when "b" was
    // drawn.
    EXPECT_EQ(cache.decodes(), 3) << "the tinted picture decodes ahead";
    rt.scenes().gotoScene("tinted");
    ASSERT_TRUE(rt.screenshot(dir.file("ahead.png")));
    EXPECT_EQ(cache.decodes(), 3) << "and is not read again when it shows";
    // A subtree's pictures, tinted or not, asked for ahead once.
    auto tree = rt.display().newGroup();
    // The same file is used once with a matrix and once without. They count as two pictures, as
    // their pixels differ.
    auto tinted = rt.display().newImage(dir.file("b.png"), 8, 8, tree.get());
    tinted->setColorMatrix(halfRed);
    rt.display().newImage(dir.file("b.png"), 8, 8, tree.get());
    // Hidden, so a normal drawing would not ask for these pictures. The requests below come from
    // walking the subtree.
    tree->isVisible = false;
    rt.prefetchPictures(*tree);
    rt.prefetchPictures(*tree);
    // 3 so far plus one tinted and one plain b.png makes 5. The second call finds both already
    // asked for and adds nothing.
    EXPECT_EQ(cache.decodes(), 5);
    Picture onTheFrame(dir.file("on_the_frame.png")), ahead(dir.file("ahead.png"));
    ASSERT_TRUE(onTheFrame.ok() && ahead.ok());
    EXPECT_EQ(onTheFrame.at(2, 2), (Rgba{100, 100, 50, 255}));
    // Tinting ahead of time and tinting during the frame must agree exactly, or a picture would
    // change colour depending on how it was loaded.
    EXPECT_EQ(ahead.at(2, 2), onTheFrame.at(2, 2));
}

TEST(RenderTextures, APictureAComingSceneShowsOnlyAfterItsFirstFrameIsKeptFromTheFade) {
    TempDir dir;
    writeSolidPng(dir.file("a.png"), 8, 8, kRed);
    writeSolidPng(dir.file("late.png"), 4, 4, kBlue);
    // A scene that makes its picture hidden and shows it a frame later, as scenes that build their
    // view over a few frames do.
    struct LateScene : Scene {
        // A reference to the test's own pointer. The scene puts its picture there, which is how
        // the test can show it after the first frame.
        std::shared_ptr<Image>& picture;
        std::string path;
        LateScene(std::shared_ptr<Image>& p, std::string file) : picture(p), path(std::move(file)) {}
        void create(SceneEvent& e) override {
            picture = std::make_shared<Image>(path, 16, 16);
            picture->isVisible = false;
            e.view.insert(picture);
        }
    };
    // Declared before the runtime, so it outlives the scenes that hold a reference to it.
    std::shared_ptr<Image> late;
    HeadlessRuntime rt;
    registerPictures(rt, "a", {dir.file("a.png")});
    rt.scenes().registerScene("late", [&] { return std::make_unique<LateScene>(late, dir.file("late.png")); });
    // Shows the scene in two frames, first with the picture hidden and then visible. The variable
    // is filled by create, so it is looked at after the first shot.
    auto showLate = [&] {
        rt.scenes().gotoScene("late");
        ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
        ASSERT_NE(late, nullptr);
        late->isVisible = true;
        ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    };
    showLate();
    rt.scenes().gotoScene("a");
    ASSERT_TRUE(rt.screenshot(dir.file("shot.png")));
    TextureCache& cache = rt.renderer().textures();
    // One for late.png, read in the second frame of the scene, and one for a.png.
    EXPECT_EQ(cache.decodes(), 2);
    rt.prepareScene("late");
    EXPECT_EQ(cache.decodes(), 3) << "decoded ahead, as the screen fades";
    showLate();
    // In the scene's first frame the picture is not drawn yet. Releasing whatever that frame does
    // not use would drop it and raise the count to 4.
    EXPECT_EQ(cache.decodes(), 3) << "not released at the scene's first frame and read again at its second";
    Picture shot(dir.file("shot.png"));
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(2, 2), kBlue);
}

TEST(RenderOpacity, RowRunsTellWhereAPictureIsWhollyOpaque) {
    // 8 x 4: opaque but for a see-through pixel at (5, 1) and a half see-through one at (2, 3).
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
            p[0] = p[1] = p[2] = 200;
            // Two pixels are not opaque: one fully clear, one half. Both must spoil a rectangle,
            // as only alpha 255 counts.
            p[3] = (x == 5 && y == 1) ? 0 : (x == 2 && y == 3) ? 128 : 255;
        }
    const auto opacity = Opacity::of(*s);
    // The surface is freed before the questions are asked, so the answers must come from what was
    // recorded and not from its pixels.
    SDL_FreeSurface(s);
    struct Case {
        int x, y, w, h;
        bool opaque;
    };
    // Rectangles run close past the two pixels: (0, 0) 5 x 3 covers columns 0 to 4 and stops just
    // before column 5, and (3, 2) 5 x 2 begins just right of column 2. The last four reach outside
    // the picture or are empty, and both kinds count as not opaque.
    const Case cases[] = {
        {0, 0, 8, 1, true},   {0, 0, 8, 2, false}, {0, 0, 5, 3, true},  {6, 0, 2, 4, true},  {5, 1, 1, 1, false},
        {0, 0, 2, 4, true},   {2, 3, 1, 1, false}, {3, 2, 5, 2, true},  {0, 0, 8, 4, false}, {7, 3, 1, 1, true},
        {0, 0, 9, 1, false},  {0, 3, 1, 2, false}, {-1, 0, 2, 1, false}, {0, 0, 0, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opacity->opaque(c.x, c.y, c.w, c.h), c.opaque) << c.x << ", " << c.y << " " << c.w << " x " << c.h;
}

// A picture alone over a light blue background, shot; `place` sets it up, `check` looks at the
// runtime after the shot.
std::unique_ptr<Picture> shotOverBlue(const TempDir& dir, const std::string& file, const std::function<void(Image&)>& place,
                                      const std::function<void(HeadlessRuntime&, Image&)>& check = nullptr) {
    HeadlessRuntime rt;
    // A coloured ground makes blending visible: a picture mixed with it even slightly differs from
    // one that is copied.
    auto back = rt.display().newRect(0, 0, 1136, 768);
    back->setAnchor(0, 0);
    back->setFillColor(0.2, 0.6, 0.9);
    auto img = rt.display().newImage(dir.file(file), 13, 11);
    if (!img) return nullptr;
    // Set up before the first drawing, so the counters that check reads belong to the placed
    // picture alone.
    place(*img);
    const std::string shot = dir.file("shot-" + file);
    if (!rt.screenshot(shot)) return nullptr;
    // Runs while the runtime is still alive. It may change the picture and take more shots, since
    // the result is read from a file of its own.
    if (check) check(rt, *img);
    auto picture = std::make_unique<Picture>(shot);
    // Null stands for each kind of failure, so callers test the pointer once. The returned picture
    // holds its own pixels and outlives the runtime.
    return picture->ok() ? std::move(picture) : nullptr;
}

TEST(RenderOpacity, AnOpaquePictureIsCopiedScaledOnceAndShowsTheSamePixelsAsBlended) {
    TempDir dir;
    // The same colours twice; the second picture has one half see-through pixel in its top-left
    // corner, so it is blended as before. Away from that corner both must show the same pixels.
    auto colour = [](int x, int y) { return Rgba{Uint8(x * 19), Uint8(y * 23), Uint8((x * y * 7) & 255), 255}; };
    writePng(dir.file("opaque.png"), 13, 11, colour);
    writePng(dir.file("almost.png"), 13, 11, [&](int x, int y) {
        Rgba c = colour(x, y);
        // Alpha 254 is one short of opaque and already enough to keep the whole picture from being
        // treated as opaque.
        if (x == 0 && y == 0) c.a = 254;
        return c;
    });
    struct Case {
        const char* what;
        double x, y, xScale, yScale;
        int prescaled;  // pictures kept scaled while it shows
        // Across the output's edges the see-through one is kept scaled too, as SDL scales it first there.
        int seeThroughPrescaled;
    };
    // Fractional positions and scales test that the copied and the blended way round alike. At its
    // own size nothing is kept scaled, as there is no scaling to save.
    const Case cases[] = {
        {"as it stands", 100.4, 50.7, 1, 1, 0, 0},
        {"larger", 100.4, 50.7, 2.7, 3.1, 1, 0},
        {"smaller", 100, 50, 0.6, 0.8, 1, 0},
        {"larger, partly off the left edge", -9.3, 50, 2.7, 2.2, 1, 1},
        {"larger, partly off the bottom", 300, 760.2, 3, 3, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<Picture>> shots;
        for (const char* file : {"opaque.png", "almost.png"}) {
            const bool opaque = std::string(file) == "opaque.png";
            auto place = [&](Image& img) {
                img.setAnchor(0, 0);
                img.x = c.x;
                img.y = c.y;
                img.xScale = c.xScale;
                img.yScale = c.yScale;
            };
            auto check = [&](HeadlessRuntime& rt, Image& img) {
                // The counter is the evidence that the two pictures really took different ways.
                // Equal pixels alone could also mean that both were blended.
                EXPECT_EQ(rt.renderer().prescaledCount(), opaque ? c.prescaled : c.seeThroughPrescaled);
                if (!opaque) return;
                ASSERT_TRUE(rt.screenshot(dir.file("again.png")));  // drawn again from what was kept
                // Still the same number after a second drawing: the kept picture was used again
                // and no further one was added.
                EXPECT_EQ(rt.renderer().prescaledCount(), c.prescaled);
                img.isVisible = false;
                ASSERT_TRUE(rt.screenshot(dir.file("hidden.png")));
                EXPECT_EQ(rt.renderer().prescaledCount(), 0) << "let go once not drawn";
            };
            shots.push_back(shotOverBlue(dir, file, place, check));
            ASSERT_NE(shots.back(), nullptr);
        }
        // The see-through source pixel covers at most 2.7 x 3.1 pixels on the screen, so a margin
        // of 5 from the picture's corner contains it. For x 100.4 the corner area ends at 105.
        const int cornerX = static_cast<int>(c.x) + 5, cornerY = static_cast<int>(c.y) + 5;
        int differ = 0;
        for (int y = 0; y < shots[0]->height(); ++y)
            for (int x = 0; x < shots[0]->width(); ++x)
                if ((x > cornerX || y > cornerY) && !(shots[0]->at(x, y) == shots[1]->at(x, y))) ++differ;
        EXPECT_EQ(differ, 0);
    }
}

TEST(RenderOpacity, AnOpaquePictureStretchedFarShowsSdlsOwnPixelsAndOnlySmallStretchesAreKept) {
    TempDir dir;
    // Opaque pictures stretched over much of the output or beyond it (a sky strip one pixel wide
    // over three screens' height, pictures crossing every edge, one squeezed across), drawn by the
    // game and by SDL's own software renderer onto the same format: the same pixels wherever the
    // picture lands. Only the small stretch keeps a stretched copy; the big ones keep none.
    struct Case {
        const char* what;
        int w, h, x, y;
        double xScale, yScale;
        int prescaled;
    };
    // The strip is 97 * 30 = 2910 high and runs from y -900 to 2010 over an output of 768. The
    // second case is 1300 x 990 from (-37, -20), past all four edges. Stretched copies of that
    // size would cost much memory for pixels that are not shown, hence the 0 in the last column.
    const Case cases[] = {
        {"a strip one pixel wide over three screens", 1, 97, 0, -900, 1136, 30, 0},
        {"across every edge", 13, 11, -37, -20, 100, 90, 0},
        {"squeezed across, stretched down", 2000, 5, 60, -200, 0.5, 250, 0},
        {"small, within the output", 13, 11, 100, 50, 7, 6, 1},
        {"small, across the bottom", 13, 11, 400, 700, 10, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases of the same size share a file name. The pixels depend only on their position, so
        // writing the file again changes nothing.
        const std::string file = "stretch-" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        writePng(dir.file(file), c.w, c.h, [](int x, int y) {
            return Rgba{Uint8(x * 37 + y), Uint8(y * 23 + x / 7), Uint8((x * y * 7) & 255), 255};
        });
        // The size goes through float and is then cut to whole pixels, and 13 * 7 gives 91. SDL
        // needs integers here, and a size one pixel off would shift the sampling across the whole
        // picture.
        const int toW = static_cast<int>(static_cast<float>(c.w * c.xScale));
        const int toH = static_cast<int>(static_cast<float>(c.h * c.yScale));
        // SDL alone: the picture copied without blending onto an ARGB8888 output.
        SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, 1136, 768, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(out, nullptr);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(out);
        ASSERT_NE(sdl, nullptr);
        SDL_Surface* loaded = IMG_Load(dir.file(file).c_str());
        ASSERT_NE(loaded, nullptr);
        SDL_Texture* texture = SDL_CreateTextureFromSurface(sdl, loaded);
        SDL_FreeSurface(loaded);
        ASSERT_NE(texture, nullptr);
        // The texture comes from a picture with an alpha channel. With blending off SDL copies it,
        // which is what an opaque picture amounts to.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        const SDL_Rect to{c.x, c.y, toW, toH};
        SDL_RenderCopy(sdl, texture, nullptr, &to);
        SDL_RenderFlush(sdl);
        // Declared outside the block so the shot survives the runtime, which is gone before the
        // comparison starts.
        std::unique_ptr<Picture> shot;
        {
            HeadlessRuntime rt;
            auto img = rt.display().newImage(dir.file(file), c.w, c.h);
            ASSERT_NE(img, nullptr);
            img->setAnchor(0, 0);
            img->x = c.x;
            img->y = c.y;
            img->xScale = c.xScale;
            img->yScale = c.yScale;
            ASSERT_TRUE(rt.screenshot(dir.file("shot-" + file)));
            EXPECT_EQ(rt.renderer().prescaledCount(), c.prescaled);
            shot = std::make_unique<Picture>(dir.file("shot-" + file));
        }
        ASSERT_NE(shot, nullptr);
        int differ = 0, shown = 0;
        // The loops cover the part of the destination that lies on the output. For the strip that
        // is y 0 to 768, although it begins at -900.
        for (int y = std::max(0, c.y); y < std::min(out->h, c.y + toH); ++y)
            for (int x = std::max(0, c.x); x < std::min(out->w, c.x + toW); ++x) {
                Rgba want;
                const Uint32 px = static_cast<const Uint32*>(out->pixels)[y * out->pitch / 4 + x];
                // The output stores its pixels as ARGB8888 and the shot as RGBA bytes, so SDL
                // unpacks the channels before they are compared.
                SDL_GetRGBA(px, out->format, &want.r, &want.g, &want.b, &want.a);
                ++shown;
                // The increment stands after the &&, so it happens for mismatches alone. All of
                // them are counted, but just the first three are printed.
                if (!(shot->at(x, y) == want) && differ++ < 3)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << shot->at(x, y) << " not " << want;
            }
        // An empty overlap would leave differ at 0 and pass without having compared anything.
        EXPECT_GT(shown, 0);
        EXPECT_EQ(differ, 0);
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(out);
    }
}

TEST(RenderOpacity, AWhollyOpaquePictureIsKeptAsTheSoftwareOutputsFormatAndLooksTheSameEveryWay) {
    TempDir dir;
    // As above: the second picture differs only by one black, almost opaque pixel in its corner,
    // which keeps it in the format it was decoded in. Tinted, faded, turned or mirrored, both show
    // the same picture (the pixels of the corner may differ by the rounding of its blend).
    auto colour = [](int x, int y) { return Rgba{Uint8(x * 19), Uint8(y * 23), Uint8((x * y * 7) & 255), 255}; };
    // The corner is black in both files, so they differ in that pixel's alpha alone, 255 against
    // 254, and not in its colour.
    writePng(dir.file("opaque.png"), 13, 11, [&](int x, int y) { return x == 0 && y == 0 ? kBlack : colour(x, y); });
    writePng(dir.file("almost.png"), 13, 11,
             [&](int x, int y) { return x == 0 && y == 0 ? Rgba{0, 0, 0, 254} : colour(x, y); });
    {
        HeadlessRuntime rt;
        rt.renderer();
        const PixelsView* opaque = rt.renderer().textures().get(dir.file("opaque.png")).pixels();
        const PixelsView* almost = rt.renderer().textures().get(dir.file("almost.png")).pixels();
        ASSERT_TRUE(opaque && almost);
        // Both formats are read after both pictures were loaded, so loading the second must leave
        // the first one's view valid. The opaque picture has been converted to the output's
        // layout, the other one is left as decoded.
        EXPECT_EQ(opaque->format, SDL_PIXELFORMAT_ARGB8888);
        EXPECT_EQ(almost->format, SDL_PIXELFORMAT_RGBA32);
    }
    struct Case {
        const char* what;
        double rotation, xScale, yScale, alpha;
        Color tint;
    };
    // Each case leads away from the plain copy in another way: tint, fade, scale, turn and mirror.
    // The converted layout has to be read correctly in all of them, or red and blue would change
    // places.
    const Case cases[] = {
        {"plain", 0, 1, 1, 1, {1, 1, 1, 1}},           {"tinted and faded", 0, 1, 1, 0.5, {1, 0.5, 0.25, 1}},
        {"scaled and faded", 0, 2.5, 1.5, 0.7, {1, 1, 1, 1}}, {"turned", 30, 2, 2, 1, {1, 1, 1, 1}},
        {"mirrored", 0, -2, 2, 1, {1, 1, 1, 1}},        {"turned, tinted", 90, 1.5, 1.5, 1, {0.3, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<Picture>> shots;
        for (const char* file : {"opaque.png", "almost.png"}) {
            shots.push_back(shotOverBlue(dir, file, [&](Image& img) {
                img.x = 200;
                img.y = 150;
                img.rotation = c.rotation;
                img.xScale = c.xScale;
                img.yScale = c.yScale;
                img.setAlpha(c.alpha);
                img.setFillColor(c.tint.r, c.tint.g, c.tint.b);
            }));
            ASSERT_NE(shots.back(), nullptr);
        }
        int differ = 0, most = 0;
        for (int y = 0; y < shots[0]->height(); ++y)
            for (int x = 0; x < shots[0]->width(); ++x) {
                const Rgba a = shots[0]->at(x, y), b = shots[1]->at(x, y);
                if (a == b) continue;
                ++differ;
                // Keeps the largest difference in any one channel, so many tiny deviations can be
                // told from one large one.
                most = std::max({most, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            }
        // At 2.5 x 1.5 the corner pixel covers about 4 pixels, and turning spreads it over some
        // more, so 16 leaves room. Black at alpha 254 lets 1/255 of the ground through, about 1 of
        // the blue's 230, which is why a difference of 2 is enough.
        EXPECT_LE(differ, 16) << "only the corner pixel may differ";
        EXPECT_LE(most, 2);
    }
}

TEST(RenderSoftwareBlend, DrawingStraightIntoTheSoftwareOutputShowsWhatSdlShows) {
    TempDir dir;
    // A half see-through picture, drawn every way SDL's software renderer blends: as it stands, scaled,
    // tinted, faded, added, turned and mirrored, across the output's edges and inside a clip, with
    // half see-through rectangles over it, an opaque picture at its size and scaled, and a masked
    // group. Drawn by SDL alone, and straight into the output twice (turned pictures are turned
    // straight on the first draw and kept turned from the second on): the same pixels each time.
    writePng(dir.file("glass.png"), 13, 11, [](int x, int y) {
        // The left column is fully clear, and elsewhere alpha wraps at 256: x 6, y 2 gives 258,
        // which becomes 2. Neighbouring pixels thus go from nearly solid to nearly clear.
        return Rgba{Uint8(x * 19), Uint8(y * 23), Uint8((x * y * 7) & 255), Uint8(x == 0 ? 0 : (x * 40 + y * 9) & 255)};
    });
    writePng(dir.file("stone.png"), 17, 9, [](int x, int y) { return Rgba{Uint8(x * 15), Uint8(y * 28), 90, 255}; });
    writePng(dir.file("mask.png"), 8, 8, [](int x, int y) { return Rgba{Uint8(x * 36), 200, Uint8(y * 30), 255}; });
    // Builds the same stage and shoots it in one of two ways. The pointers are optional outputs
    // for the straight way; null comes back when a picture cannot be made or a shot fails.
    auto shoot = [&](bool straight, const std::string& name, int* turned = nullptr,
                     std::unique_ptr<Picture>* first = nullptr) -> std::unique_ptr<Picture> {
        HeadlessRuntime rt;
        // Without a software target the renderer has no surface to write into by itself, so the
        // drawing goes through SDL. This must come before the first shot.
        if (!straight) rt.renderer().setSoftwareTarget({});
        auto back = rt.display().newRect(0, 0, 1136, 768);
        back->setAnchor(0, 0);
        back->setFillColor(0.2, 0.6, 0.9);
        auto clip = rt.display().newContainer(300, 200);
        clip->x = 700;
        clip->y = 400;
        struct Place {
            double x, y, xScale, yScale, alpha;
            Color tint;
            BlendMode blend;
            Group* parent;
            double rotation = 0;
        };
        // Positions near 1136 and 768 and negative ones cross the output's edges, and those with
        // clip as parent are cut by a container. Six entries have a rotation or a negative scale;
        // the count of kept turned pictures is checked against them.
        const Place places[] = {
            {100.4, 50.7, 3.3, 2.1, 1, {1, 1, 1, 1}, BlendMode::Normal, nullptr},
            {300, 80, 1, 1, 0.6, {1, 0.5, 0.2, 1}, BlendMode::Normal, nullptr},
            {500, 90, 2, 2, 0.8, {1, 1, 1, 1}, BlendMode::Add, nullptr},
            {-9.3, 300, 4.5, 4.5, 0.7, {1, 1, 1, 1}, BlendMode::Normal, nullptr},
            {1130, 760, 2.5, 3, 1, {0.3, 1, 1, 1}, BlendMode::Normal, nullptr},
            {1130, 100, 3.5, 2, 1, {1, 1, 1, 1}, BlendMode::Normal, nullptr},
            {700.7, 50.2, 1, 1, 1, {1, 1, 1, 1}, BlendMode::Normal, nullptr},
            {1134, 3, 1, 1, 1, {1, 1, 1, 1}, BlendMode::Normal, nullptr},
            {300.3, -2.6, 2.5, 1.5, 1, {1, 1, 1, 1}, BlendMode::Normal, clip.get()},
            {-4, -3, 1, 1, 0.5, {1, 1, 1, 1}, BlendMode::Add, nullptr},
            {20, 10, 9, 7, 0.9, {1, 1, 1, 1}, BlendMode::Normal, clip.get()},
            {150, 100, 1, 1, 0.4, {1, 1, 1, 1}, BlendMode::Normal, clip.get()},
            {600.6, 500.2, 3.7, 2.9, 1, {1, 1, 1, 1}, BlendMode::Normal, nullptr, 27},
            {800, 200, 1, 1, 1, {1, 1, 1, 1}, BlendMode::Normal, nullptr, 90},
            {900.5, 300.5, -2.5, 2.5, 0.6, {1, 0.7, 0.7, 1}, BlendMode::Normal, nullptr, 0},
            {400, 650, 2, -3, 1, {1, 1, 1, 1}, BlendMode::Add, nullptr, -140},
            {3, 700, 5, 5, 0.8, {1, 1, 1, 1}, BlendMode::Normal, nullptr, 200},
            {130, -80, 6, 4, 1, {1, 1, 1, 1}, BlendMode::Normal, clip.get(), 33},
        };
        for (const auto& p : places) {
            auto img = rt.display().newImage(dir.file("glass.png"), 13, 11, p.parent);
            if (!img) return nullptr;
            img->x = p.x;
            img->y = p.y;
            img->xScale = p.xScale;
            img->yScale = p.yScale;
            img->setAlpha(p.alpha);
            img->setFillColor(p.tint);
            img->blendMode = p.blend;
            img->rotation = p.rotation;
        }
        // The opaque picture appears once at its own size and once 2.5 times as large at a
        // fractional position, so both ways of copying without blending are on the stage.
        for (const auto& [x, y, scale] : {std::tuple{40.0, 600.0, 1.0}, {200.2, 690.7, 2.5}}) {
            auto stone = rt.display().newImage(dir.file("stone.png"), 17, 9);
            if (!stone) return nullptr;
            stone->x = x;
            stone->y = y;
            stone->xScale = stone->yScale = scale;
        }
        auto masked = rt.display().newGroup();
        masked->x = 1000;
        masked->y = 600;
        auto inside = rt.display().newImage(dir.file("glass.png"), 13, 11, masked.get());
        if (!inside) return nullptr;
        inside->xScale = inside->yScale = 6;
        // The mask is 72 x 56 while the picture in the group is 78 x 66, so the mask also cuts the
        // picture's edges. Its red, and thus its lightness, changes from column to column.
        masked->setMask(Group::Mask{dir.file("mask.png"), 0, 0, 9, 7});
        // Added after the pictures, so it is blended over what they left. An error in the drawing
        // order between rectangles and pictures would show here.
        auto veil = rt.display().newRect(50, 40, 600, 300);
        veil->setAnchor(0, 0);
        veil->setFillColor(0.1, 0.1, 0.1, 0.5);
        auto shade = rt.display().newRect(0, 0, 120, 80, clip.get());
        shade->setAnchor(0, 0);
        shade->setFillColor(1, 0.9, 0.2, 0.3);
        const std::string shot = dir.file(name);
        // The extra shot makes the next one the second draw, in which the turned copies kept from
        // the first are used. The way through SDL needs just one shot.
        if (straight && !rt.screenshot(dir.file("first-" + name))) return nullptr;
        if (first) *first = std::make_unique<Picture>(dir.file("first-" + name));
        if (!rt.screenshot(shot)) return nullptr;
        // Read after the second draw, since turned copies are kept from then on.
        if (turned) *turned = rt.renderer().turnedCount();
        auto picture = std::make_unique<Picture>(shot);
        return picture->ok() ? std::move(picture) : nullptr;
    };
    int turned = 0;
    std::unique_ptr<Picture> first;
    auto bySdl = shoot(false, "sdl.png");
    auto straight = shoot(true, "straight.png", &turned, &first);
    ASSERT_NE(bySdl, nullptr);
    ASSERT_NE(straight, nullptr);
    ASSERT_TRUE(first && first->ok());
    // The unturned entries and the picture in the masked group must not be kept this way, so a
    // larger number is as wrong as a smaller one.
    EXPECT_EQ(turned, 6) << "each turned or mirrored picture is kept turned";
    // Both straight draws are compared with SDL's. Turning directly and drawing a kept turned copy
    // are separate ways, and either could go wrong alone.
    for (const Picture* shot : {first.get(), straight.get()}) {
        int differ = 0;
        for (int y = 0; y < bySdl->height(); ++y)
            for (int x = 0; x < bySdl->width(); ++x)
                if (!(bySdl->at(x, y) == shot->at(x, y))) ++differ;
        // No tolerance: even one pixel off by one would flicker when the renderer changes from one
        // way to the other between two frames.
        EXPECT_EQ(differ, 0) << (shot == first.get() ? "the first draw" : "the second draw");
    }
}
