/*
 * Draws a tree of display objects through SDL, one frame per call of draw(). The frame is cleared,
 * the last opaque rectangle that hides what was drawn before it is looked up, and the tree is
 * walked with the combined matrix and alpha handed down. A leaf ends as pixels blended straight
 * into the software surface, as an SDL copy or fill, or as triangles queued in vertices_ and
 * indices_ and sent by submit(). Kept text, scaled and turned pictures and mask layers are stamped
 * with the frame number draws_ and released after the walk when that frame did not use them.
 */
#include "engine/render/renderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/render/software_blend.h"
#include "engine/render/stretch.h"

namespace engine {

namespace {
const char* kDebugFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Normal, and a value outside the enum, leave the switch and get plain alpha blending.
SDL_BlendMode sdlBlend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Add: return SDL_BLENDMODE_ADD;
        case BlendMode::Multiply: return SDL_BLENDMODE_MUL;
        case BlendMode::Screen: {
            // Per channel this gives source + target * (1 - source): 0.5 over 0.5 makes 0.75, so
            // the result never gets darker. The mode is composed once, on first use, and shared by
            // later calls.
            static const SDL_BlendMode screen = SDL_ComposeCustomBlendMode(
                SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
            return screen;
        }
        case BlendMode::Normal: break;
    }
    return SDL_BLENDMODE_BLEND;
}

// Clamps before the cast, because converting a double outside the byte range is undefined. Adding
// 0.5 rounds to the nearest value: 0.5 becomes 127.5 + 0.5 = 128, and 1.0 stays 255.
Uint8 to8(double v) { return static_cast<Uint8>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); }
}  // namespace

// Takes over the SDL renderer, which the destructor destroys. The Screen is handed in by the
// caller, and draw() reads its scale and content matrix anew in every frame.
Renderer::Renderer(SDL_Renderer* renderer, const Screen& screen) : sdl_(renderer), screen_(screen) {
    textures_.setRenderer(renderer);
    SDL_RendererInfo info{};
    // A null renderer or a failed query leaves software_ false, which turns off the paths that
    // copy the behaviour of SDL's software renderer.
    software_ = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Room for 1024 quads, at four vertices and six indices apiece, before the queues have to
    // grow.
    vertices_.reserve(4096);
    indices_.reserve(6144);
}

// The textures go before the renderer: SDL_DestroyRenderer frees the textures that belong to it,
// so destroying them afterwards would touch freed memory.
Renderer::~Renderer() {
    if (maskTarget_) SDL_DestroyTexture(maskTarget_);
    if (maskResult_) SDL_DestroyTexture(maskResult_);
    for (auto& [path, surface] : maskSurfaces_)
        if (surface) SDL_FreeSurface(surface);
    textures_.releaseAll();
    for (auto& [text, picture] : textPictures_) SDL_DestroyTexture(picture.texture);
    for (auto& [key, picture] : prescaled_) SDL_DestroyTexture(picture.texture);
    // An entry without a texture stands for a turned picture that came out wholly see-through.
    for (auto& [key, picture] : turned_)
        if (picture.texture) SDL_DestroyTexture(picture.texture);
    if (font_) TTF_CloseFont(font_);
    if (sdl_) SDL_DestroyRenderer(sdl_);
}

// The object's own fill wins over `base`. The inherited alpha scales the alpha channel alone; the
// colour channels stay unmultiplied, as SDL's blend modes expect.
SDL_Color Renderer::colorOf(const DisplayObject& o, double alpha, Color base) {
    const Color f = o.hasFill() ? o.fill() : base;
    return SDL_Color{to8(f.r), to8(f.g), to8(f.b), to8(f.a * alpha)};
}

// Renders one whole frame but does not present it. The order matters: the frame number goes up
// before anything is stamped with it, and the release calls compare against that same number after
// the walk.
void Renderer::draw(const DisplayObject& root) {
    textures_.setContentScale(screen_.scale());
    triangles_ = 0;
    culled_ = 0;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    // The area is in output pixels. Containers narrow it while their children are drawn, and the
    // cull tests measure against it.
    drawArea_ = Bounds::of(0, 0, w, h);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_RenderClear(sdl_);
    ++draws_;
    textures_.beginDraw();
    const Matrix m = screen_.contentToWindow();
    // While cover_ is set, drawObject() paints nothing and merely asks for pictures; reaching the
    // cover itself clears it and starts the painting.
    cover_ = findCover(root, m);
    drawObject(root, m, 1.0);
    // The pointer leads into this frame's tree and must not outlive the call.
    cover_ = nullptr;
    releaseUnusedText();
    releaseUnusedPrescaled();
    releaseUnusedTurned();
    releaseUnusedMaskLayers();
}

void Renderer::releaseUnusedMaskLayers() {
    // The layers of masked groups are screen-sized: let go in the frames that draw none.
    if (maskDrawn_ == draws_ || (!maskTarget_ && !maskResult_)) return;
    if (maskTarget_) SDL_DestroyTexture(maskTarget_);
    if (maskResult_) SDL_DestroyTexture(maskResult_);
    maskTarget_ = maskResult_ = nullptr;
    // The next masked group makes its layers anew for the output size it finds.
    maskW_ = maskH_ = 0;
    maskPixels_ = {};
}

// Returns the last rectangle in drawing order that fills the whole output with opaque colour, or
// null if there is none, in which case everything is drawn.
const DisplayObject* Renderer::findCover(const DisplayObject& root, const Matrix& m) const {
    const DisplayObject* found = nullptr;
    findCoverIn(root, m, 1.0, found);
    return found;
}

// Visits objects in the order drawObject() does and multiplies matrix and alpha the same way. A
// later match overwrites an earlier one, so `found` ends as the topmost cover: with two
// full-screen rectangles, the second wins and the first is not painted.
void Renderer::findCoverIn(const DisplayObject& o, const Matrix& parent, double parentAlpha,
                           const DisplayObject*& found) const {
    if (!o.isVisible) return;
    const double alpha = parentAlpha * o.alpha();
    if (alpha <= 0.0) return;
    const Matrix m = parent * o.localTransform();
    if (o.isGroup()) {
        const auto& g = static_cast<const Group&>(o);
        // What a clip or a mask limits covers nothing for sure.
        if (g.kind() == DisplayObject::Kind::Container || g.mask()) return;
        for (const auto& c : g.children()) findCoverIn(*c, m, alpha, found);
        return;
    }
    // A turned or sheared rectangle may leave corners of the output bare even when its box spans
    // it, so nonzero b or c rules it out. Other blend modes let what lies beneath show through.
    if (o.kind() != DisplayObject::Kind::Rect || o.blendMode != BlendMode::Normal || m.b != 0.0 || m.c != 0.0) return;
    // Tests the rounded byte that is really drawn: an alpha of 0.999 becomes 255 and counts as
    // opaque, 0.99 becomes 252 and does not.
    if (colorOf(o, alpha).a != 255) return;
    const Bounds b = o.localBounds();
    const Point p0 = m.apply(b.xMin, b.yMin), p1 = m.apply(b.xMax, b.yMax);
    // The same conversion as in fillUpright(), so the test agrees with the pixels that get filled.
    // On an output 800 wide, a right edge at 799.6 becomes 799 and leaves the last column bare, so
    // it is no cover.
    const auto pixel = [](double v) { return static_cast<int>(static_cast<float>(v)); };
    // Minimum and maximum are taken because a negative scale swaps the two corners.
    if (pixel(std::min(p0.x, p1.x)) <= drawArea_.xMin && pixel(std::min(p0.y, p1.y)) <= drawArea_.yMin &&
        pixel(std::max(p0.x, p1.x)) >= drawArea_.xMax && pixel(std::max(p0.y, p1.y)) >= drawArea_.yMax)
        found = &o;
}

// Asks the texture cache for an object's picture without drawing it. Tinted images go through the
// filtered request, matching what drawImage() will look up later; asking for the plain picture
// would not prepare that one.
void Renderer::prefetch(const DisplayObject& o) {
    if (o.kind() == DisplayObject::Kind::Image) {
        const std::string& path = static_cast<const Image&>(o).texturePath();
        if (path.empty()) return;
        if (o.colorMatrix().empty()) textures_.prefetch(path);
        else textures_.prefetchFiltered(path, o.colorMatrix());  // tinted on its thread
    } else if (o.kind() == DisplayObject::Kind::Mesh) {
        const std::string& path = static_cast<const Mesh&>(o).texturePath();
        if (!path.empty()) textures_.prefetch(path);
    }
}

// Tells whether an object can be skipped because its transformed box misses drawArea_. An object
// with empty bounds counts as outside.
bool Renderer::outside(const Matrix& m, const Bounds& local, double pad) const {
    if (local.empty()) return true;
    // The padding is added in local units, before the transform, so it grows with the object: a
    // pad of 2 at scale 3 reaches 6 pixels.
    const Bounds b = m.applyBounds(Bounds::of(local.xMin - pad, local.yMin - pad, local.xMax + pad, local.yMax + pad));
    // Keeps objects that end just short of the edge, where rounding to whole pixels could still
    // bring them in.
    constexpr double kMargin = 1.0;  // pixels
    return b.xMax < drawArea_.xMin - kMargin || b.yMax < drawArea_.yMin - kMargin || b.xMin > drawArea_.xMax + kMargin ||
           b.yMin > drawArea_.yMax + kMargin;
}

// True when the box lies within one width or height of the draw area on any side. With an area
// from 0 to 800, a picture starting at 1500 is near and one starting at 1700 is not, since the
// limit is 1600.
bool Renderer::near(const Matrix& m, const Bounds& local) const {
    if (local.empty() || drawArea_.empty()) return false;
    const Bounds b = m.applyBounds(local);
    const double w = drawArea_.width(), h = drawArea_.height();
    return b.xMax >= drawArea_.xMin - w && b.yMax >= drawArea_.yMin - h && b.xMin <= drawArea_.xMax + w &&
           b.yMin <= drawArea_.yMax + h;
}

// Draws one object and, for groups, what lies below it. Hidden objects and those whose combined
// alpha is zero end the walk there, so their children are neither drawn nor prefetched.
void Renderer::drawObject(const DisplayObject& o, const Matrix& parent, double parentAlpha) {
    if (!o.isVisible) return;
    const double alpha = parentAlpha * o.alpha();
    if (alpha <= 0.0) return;
    const Matrix m = parent * o.localTransform();
    switch (o.kind()) {
        case DisplayObject::Kind::Group:
        case DisplayObject::Kind::Container: {
            const auto& g = static_cast<const Group&>(o);
            // Under a cover the mask is skipped: nothing in this group will be painted, since
            // findCoverIn() does not look for a cover inside masked groups. The children are still
            // walked so that their pictures are asked for.
            if (!g.mask() || cover_) {
                drawGroupChildren(g, m, alpha);
            } else if (outside(m, g.localBounds())) {
                ++culled_;
            } else {
                drawMaskedGroup(g, m, alpha);
            }
            return;
        }
        default: break;
    }
    double pad = 0.0;  // strokes and line widths reach beyond the bounds by half their width
    if (o.kind() == DisplayObject::Kind::Rect) pad = static_cast<const Rect&>(o).strokeWidth / 2;
    if (o.kind() == DisplayObject::Kind::Circle) pad = static_cast<const Circle&>(o).strokeWidth / 2;
    // The minimum width of 1 matches the one drawLine() draws with; a smaller pad here could cull
    // a line that still shows.
    if (o.kind() == DisplayObject::Kind::Line) pad = std::max(1.0, static_cast<const Line&>(o).strokeWidth) / 2;
    // A negative stroke width must not shrink the box, hence the lower limit of zero.
    if (outside(m, o.localBounds(), std::max(0.0, pad))) {
        ++culled_;
        // A picture within a screen of the area is decoded ahead, so that it is ready when a scroll
        // brings it in.
        if (near(m, o.localBounds())) prefetch(o);
        return;
    }
    // The cover spans the whole output, so the cull test above lets it through to this point. It
    // is then drawn like any other rectangle.
    if (cover_ == &o) {
        cover_ = nullptr;  // from here on, everything shows
    } else if (cover_) {
        // Not painted, since the cover hides it, but its picture is requested as it would be when
        // drawn.
        prefetch(o);
        return;
    }
    switch (o.kind()) {
        case DisplayObject::Kind::Image: drawImage(o, m, alpha); break;
        case DisplayObject::Kind::Rect: drawRect(o, m, alpha); break;
        case DisplayObject::Kind::Circle: drawCircle(o, m, alpha); break;
        case DisplayObject::Kind::Line: drawLine(o, m, alpha); break;
        case DisplayObject::Kind::Mesh: drawMesh(o, m, alpha); break;
        case DisplayObject::Kind::Text: drawText(o, m, alpha); break;
        default: break;
    }
}

// Draws the children in list order, later ones on top. For a container it narrows both the SDL
// clip, which cuts pixels, and drawArea_, which culls objects, and puts both back afterwards;
// siblings drawn later depend on that.
void Renderer::drawGroupChildren(const Group& g, const Matrix& m, double alpha) {
    SDL_Rect oldClip;
    // Kept apart from the rectangle, because SDL reports an empty rectangle when clipping is off,
    // which would read the same as a clip that shuts everything out.
    const bool hadClip = SDL_RenderIsClipEnabled(sdl_);
    SDL_RenderGetClipRect(sdl_, &oldClip);
    const bool clips = g.kind() == DisplayObject::Kind::Container;
    const Bounds oldArea = drawArea_;
    if (clips) {
        // For a turned container this is the upright box around its clip rectangle, as SDL clips
        // to upright rectangles only.
        const Bounds c = m.applyBounds(static_cast<const Container&>(g).clipRect());
        SDL_Rect r{static_cast<int>(std::floor(c.xMin)), static_cast<int>(std::floor(c.yMin)),
                   static_cast<int>(std::ceil(c.width())), static_cast<int>(std::ceil(c.height()))};
        // Nested clips can only shrink. Without this step an inner container could paint outside
        // the one around it.
        if (hadClip) SDL_IntersectRect(&r, &oldClip, &r);
        SDL_RenderSetClipRect(sdl_, &r);
        // Intersected with the old area as well, so that culling keeps every limit set further
        // out, even where SDL has no clip enabled.
        const Bounds area{std::max<double>(r.x, oldArea.xMin), std::max<double>(r.y, oldArea.yMin),
                          std::min<double>(r.x + r.w, oldArea.xMax), std::min<double>(r.y + r.h, oldArea.yMax)};
        // Nothing lies inside an empty clip: every box counts as outside it.
        drawArea_ = r.w > 0 && r.h > 0 && !area.empty() ? area : Bounds{0, 0, -std::numeric_limits<double>::infinity(), 0};
    }
    for (const auto& c : g.children()) drawObject(*c, m, alpha);
    // Passing null switches clipping off; handing back the empty rectangle SDL reported for "no
    // clip" would hide everything that follows.
    if (clips) SDL_RenderSetClipRect(sdl_, hadClip ? &oldClip : nullptr);
    drawArea_ = oldArea;
}

// Loads a mask once and keeps it until the renderer is destroyed. A failed load is kept too, as a
// null surface, so a missing file is tried and logged once rather than in every frame. The caller
// must not free the result.
SDL_Surface* Renderer::maskSurface(const std::string& path) {
    for (const auto& [p, surface] : maskSurfaces_)
        if (p == path) return surface;
    SDL_Surface* surface = nullptr;
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
        // This format puts the bytes in the order red, green, blue, alpha on any machine;
        // drawMaskedGroup() reads them by index.
        surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
    }
    if (!surface) log_line("cannot read mask " + path + ": " + IMG_GetError());
    maskSurfaces_.emplace_back(path, surface);
    return surface;
}

// Draws the group into a layer of its own, scales each pixel's alpha by the mask, and blends the
// result over the output. The work is limited to the box where group and mask overlap, because it
// runs on the processor pixel by pixel.
void Renderer::drawMaskedGroup(const Group& g, const Matrix& m, double alpha) {
    const Group::Mask& mask = *g.mask();
    SDL_Surface* maskPicture = maskSurface(mask.path);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    if (!maskPicture || w <= 0 || h <= 0) return;  // a mask that cannot be read shows nothing
    // Both layers follow the output's size, so a resized window drops and remakes them.
    if (w != maskW_ || h != maskH_ || !maskTarget_) {
        if (maskTarget_) SDL_DestroyTexture(maskTarget_);
        if (maskResult_) SDL_DestroyTexture(maskResult_);
        maskTarget_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
        maskResult_ = nullptr;  // made when first needed: the software output takes the pixels straight
        maskW_ = w;
        maskH_ = h;
    }
    if (!maskTarget_) return;
    // Stamps the layers as used, which keeps releaseUnusedMaskLayers() from dropping them at the
    // end of this frame.
    maskDrawn_ = draws_;
    // The mask hangs with its centre at (mask.x, mask.y) in the group's coordinates, so it moves,
    // turns and scales with the group.
    const Matrix maskMatrix = m * Matrix::translate(mask.x, mask.y) * Matrix::scale(mask.xScale, mask.yScale);
    const int mw = maskPicture->w, mh = maskPicture->h;
    // Only where both the group and its mask lie can anything show: the rest of the picture stays
    // clear, and a clear pixel changes nothing beneath it.
    const Bounds reach = m.applyBounds(g.localBounds());
    const Bounds maskReach = maskMatrix.applyBounds(Bounds::of(-mw / 2.0, -mh / 2.0, mw / 2.0, mh / 2.0));
    constexpr double kPad = 4.0;  // pixels: strokes and rounding reach a little beyond the bounds
    if (reach.empty() || maskReach.empty()) return;
    // The overlap runs from the larger minimum to the smaller maximum, padded and held inside the
    // output. A group from 100 to 300 and a mask from 200 to 400 give the columns 196 to 304.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::max(reach.xMin, maskReach.xMin) - kPad)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::max(reach.yMin, maskReach.yMin) - kPad)));
    const int x1 = std::min(w, static_cast<int>(std::ceil(std::min(reach.xMax, maskReach.xMax) + kPad)));
    const int y1 = std::min(h, static_cast<int>(std::ceil(std::min(reach.yMax, maskReach.yMax) + kPad)));
    if (x1 <= x0 || y1 <= y0) return;
    const SDL_Rect box{x0, y0, x1 - x0, y1 - y0};
    // 1. The group alone, into a picture of the screen's size, clear in the box (only the box is read).
    SDL_Texture* previous = SDL_GetRenderTarget(sdl_);
    SDL_SetRenderTarget(sdl_, maskTarget_);
    // With blending on, filling with a see-through colour would change nothing and the last
    // group's pixels would stay in the box.
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
    SDL_RenderFillRect(sdl_, &box);
    // The layer is now the render target, so directTarget() refuses and the children go through
    // SDL instead of being written into the window's surface.
    drawGroupChildren(g, m, alpha);
    maskPixels_.resize(static_cast<size_t>(box.w) * static_cast<size_t>(box.h));
    // Reading also makes SDL carry out the drawing queued so far. Rows are packed to the box's
    // width, which the indexing below relies on.
    SDL_RenderReadPixels(sdl_, &box, SDL_PIXELFORMAT_RGBA32, maskPixels_.data(), box.w * 4);
    // Has to come before step 3: directTarget() gives no surface while a texture is the target.
    SDL_SetRenderTarget(sdl_, previous);
    // 2. Each pixel keeps the share of its alpha that the mask's pixel under it lets through.
    const Matrix toMask = maskMatrix.inverse();
    SDL_LockSurface(maskPicture);
    const auto* mpx = static_cast<const Uint8*>(maskPicture->pixels);
    for (int py = y0; py < y1; ++py) {
        Uint8* row = reinterpret_cast<Uint8*>(maskPixels_.data() + static_cast<size_t>(py - y0) * box.w);
        for (int px = x0; px < x1; ++px) {
            Uint8* pixel = row + (px - x0) * 4;
            if (pixel[3] == 0) continue;
            // Samples at the pixel's centre, hence the half added on both axes.
            const Point q = toMask.apply(px + 0.5, py + 0.5);
            // Moves the origin from the mask's centre to its top left corner: in a mask 100 wide,
            // q.x = 0 falls in column 50. Rounding down rather than towards zero matters at the
            // edge, where -0.3 must become -1 and count as outside.
            const int mx = static_cast<int>(std::floor(q.x + mw / 2.0)), my = static_cast<int>(std::floor(q.y + mh / 2.0));
            if (mx < 0 || my < 0 || mx >= mw || my >= mh) {
                // Beyond the mask's picture nothing is let through.
                pixel[3] = 0;
                continue;
            }
            const Uint8* mp = mpx + my * maskPicture->pitch + mx * 4;
            // The weights add up to 256, so white gives exactly 255 after the shift.
            const int light = (mp[0] * 77 + mp[1] * 150 + mp[2] * 29) >> 8;  // brightness, 0 to 255
            // Brightness and the mask's own alpha both scale the pixel: alpha 200 under brightness
            // 128 and mask alpha 255 becomes 100. The largest product, 255 cubed, fits an int.
            pixel[3] = static_cast<Uint8>(pixel[3] * light * mp[3] / (255 * 255));
        }
    }
    SDL_UnlockSurface(maskPicture);
    // 3. The result over what lies beneath: straight from the pixels where it can be, as SDL blends them.
    SDL_Rect area;
    if (SDL_Surface* target = directTarget(area);
        target && canBlendAtSizeInSoftware(SDL_PIXELFORMAT_RGBA32, target->format->format)) {
        // Drawing that SDL has queued but not carried out must reach the surface first, or it
        // would land on top of the pixels written here.
        SDL_RenderFlush(sdl_);
        SDL_Rect from{0, 0, box.w, box.h}, onto = box;
        if (clipForBlend(from, onto, area, box.w, box.h))
            blendAtSizeInSoftware(PixelsView{maskPixels_.data(), box.w * 4, SDL_PIXELFORMAT_RGBA32, box.w, box.h}, from,
                                  *target, onto);
        return;
    }
    if (!maskResult_) maskResult_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!maskResult_) return;
    // Uploads just the box; what the rest of the texture holds does not matter, because the copy
    // below reads the same box.
    SDL_UpdateTexture(maskResult_, &box, maskPixels_.data(), box.w * 4);
    SDL_SetTextureBlendMode(maskResult_, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(sdl_, maskResult_, &box, &box);
}

// Queues a rectangle as two triangles sharing a diagonal, with corners in the order top left, top
// right, bottom right, bottom left. Nothing shows until submit().
void Renderer::quad(const Matrix& m, double x0, double y0, double x1, double y1, SDL_Color c, SDL_Texture* tex,
                    float u0, float v0, float u1, float v1) {
    // Indices count from what is already queued, so several quads, such as the four sides of a
    // border, can go out in one call.
    const int base = static_cast<int>(vertices_.size());
    const Point p[4] = {m.apply(x0, y0), m.apply(x1, y0), m.apply(x1, y1), m.apply(x0, y1)};
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i)
        vertices_.push_back(SDL_Vertex{{static_cast<float>(p[i].x), static_cast<float>(p[i].y)}, c, {uv[i][0], uv[i][1]}});
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
    (void)tex;
}

// Sends the queued triangles with one texture and one blend mode, then empties the queues. Callers
// must submit before they switch either, or earlier triangles would be drawn with the later
// setting. A null texture means plain vertex colours.
void Renderer::submit(SDL_Texture* tex, BlendMode blend) {
    if (indices_.empty()) return;
    if (tex) SDL_SetTextureBlendMode(tex, sdlBlend(blend));
    else SDL_SetRenderDrawBlendMode(sdl_, sdlBlend(blend));
    // The call's failure is the sign that the custom mode is not supported; the queue is still
    // intact at this point, so it can be sent again.
    if (SDL_RenderGeometry(sdl_, tex, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size())) != 0 &&
        blend == BlendMode::Screen) {
        // A renderer without custom blending draws "screen" as additive.
        if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_ADD);
        SDL_RenderGeometry(sdl_, tex, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size()));
    }
    triangles_ += static_cast<int>(indices_.size() / 3);
    vertices_.clear();
    indices_.clear();
}

// Works out which part of the texture goes onto which local rectangle, then tries the quick copy
// and falls back to two triangles for what copyImage() refuses, such as sheared images. A picture
// that failed or is not there yet draws nothing.
void Renderer::drawImage(const DisplayObject& o, const Matrix& m, double alpha) {
    const auto& img = static_cast<const Image&>(o);
    const TextureCache::Entry& tex =
        o.colorMatrix().empty() ? textures_.get(img.texturePath()) : textures_.getFiltered(img.texturePath(), o.colorMatrix());
    if (tex.failed || !tex.picture) return;
    const Bounds box = o.localBounds();
    const SDL_Color c = colorOf(o, alpha);
    // The part of the texture (u, v from 0 to 1) drawn over the local rectangle (x0, y0)-(x1, y1).
    double x0 = box.xMin, y0 = box.yMin, x1 = box.xMax, y1 = box.yMax;
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (const SheetFrame* f = img.sheetFrame()) {
        const auto& sheet = *img.sheet();
        // Frame rectangles are single-resolution pixels; a twin texture is larger by its own factor.
        const double texScale = tex.twin ? 2.0 : 1.0;
        const double tw = sheet.contentWidth() > 0 ? sheet.contentWidth() : tex.width / texScale;
        const double th = sheet.contentHeight() > 0 ? sheet.contentHeight() : tex.height / texScale;
        // Object units per frame pixel, measured on the untrimmed frame. The lower limit of 1
        // prevents division by zero.
        const double sx = o.width() / std::max(1, f->fullWidth()), sy = o.height() / std::max(1, f->fullHeight());
        // A trimmed frame fills just its share of the box. With a full width of 100 drawn 200
        // wide, sx is 2; sourceX 10 and width 60 then cover 20 to 140 from the left edge.
        x0 = box.xMin + (f->trimmed ? f->sourceX : 0) * sx;
        y0 = box.yMin + (f->trimmed ? f->sourceY : 0) * sy;
        x1 = x0 + f->width * sx;
        y1 = y0 + f->height * sy;
        u0 = f->x / tw;
        v0 = f->y / th;
        u1 = (f->x + f->width) / tw;
        v1 = (f->y + f->height) / th;
    }
    if (copyImage(m, x0, y0, x1, y1, c, tex, u0, v0, u1, v1, o.blendMode)) return;
    SDL_Texture* texture = tex.texture();
    if (!texture) return;
    quad(m, x0, y0, x1, y1, c, texture, static_cast<float>(u0), static_cast<float>(v0), static_cast<float>(u1),
         static_cast<float>(v1));
    submit(texture, o.blendMode);
}

// Draws the picture as a rotated rectangle, trying the cheapest way that fits and ending with SDL
// itself. False means the caller must use triangles; true means the matter is settled, even if
// nothing could be painted.
bool Renderer::copyImage(const Matrix& m, double x0, double y0, double x1, double y1, SDL_Color c,
                         const TextureCache::Entry& tex, double u0, double v0, double u1, double v1, BlendMode blend) {
    // A picture turned and scaled but not sheared is a rotated rectangle: SDL_RenderCopyEx draws it,
    // which software renderers do several times faster than the same quad as two triangles.
    if (blend == BlendMode::Screen || x1 <= x0 || y1 <= y0 || u1 <= u0 || v1 <= v0) return false;
    // Splits the matrix into scale, turn and shear. A quarter turn at double size (a 0, b 2, c -2,
    // d 0) gives sx 2, cs 0, sn 1, sy 2 and shear 0, so it passes as a plain rotation.
    const double sx = std::hypot(m.a, m.b);
    if (sx <= 0) return false;
    const double cs = m.a / sx, sn = m.b / sx;
    const double sy = cs * m.d - sn * m.c;  // negative when mirrored
    const double shear = cs * m.c + sn * m.d;
    // The tolerance is relative to the scale, so rounding noise from multiplied matrices does not
    // push a pure rotation onto the triangle path.
    if (std::abs(shear) > 1e-9 * (sx + std::abs(sy)) || sy == 0) return false;
    // Whole texture pixels, as SDL's source rectangle takes integers; rounding undoes the small
    // errors of going through u and v.
    const SDL_Rect src{static_cast<int>(std::lround(u0 * tex.width)), static_cast<int>(std::lround(v0 * tex.height)),
                       static_cast<int>(std::lround((u1 - u0) * tex.width)),
                       static_cast<int>(std::lround((v1 - v0) * tex.height))};
    const double w = sx * (x1 - x0), h = std::abs(sy) * (y1 - y0);
    // SDL turns about the middle of the destination, so the unturned box is laid around the
    // transformed centre.
    const Point centre = m.apply((x0 + x1) / 2, (y0 + y1) / 2);
    const SDL_FRect dst{static_cast<float>(centre.x - w / 2), static_cast<float>(centre.y - h / 2), static_cast<float>(w),
                        static_cast<float>(h)};
    const double angle = std::atan2(sn, cs) * 180.0 / M_PI;
    // An upright, untinted picture whose used part is fully opaque needs no blending and can
    // overwrite what lies beneath. The opacity check must cover the source part alone, since other
    // frames on the same sheet may be see-through.
    if (blend == BlendMode::Normal && c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255 && sn == 0.0 && cs > 0 &&
        sy > 0 && tex.opacity && tex.opacity->opaque(src.x, src.y, src.w, src.h) && copyOpaque(tex, src, dst)) {
        triangles_ += 2;
        return true;
    }
    // Comes after the opaque copy because it costs more per pixel, and takes tints, partial alpha
    // and additive blending as well.
    if ((blend == BlendMode::Normal || blend == BlendMode::Add) && sn == 0.0 && cs > 0 && sy > 0 &&
        blendDirect(tex.pixels(), src, dst, c, blend)) {
        triangles_ += 2;
        return true;
    }
    if (blend == BlendMode::Normal && sn == 0.0 && cs > 0 && sy > 0 && copyScaledAcrossEdges(tex, src, dst, c)) {
        triangles_ += 2;
        return true;
    }
    // A horizontal mirror is expressed as a half turn plus a vertical flip: a -1, d 1 gives cs -1
    // and sy -1, hence 180 degrees with SDL_FLIP_VERTICAL.
    const SDL_RendererFlip flip = sy < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
    if ((sn != 0.0 || cs <= 0 || sy < 0) &&
        (copyTurned(tex, src, dst, angle, flip, c, blend) || turnDirect(tex, src, dst, angle, flip, c, blend))) {
        triangles_ += 2;
        return true;
    }
    SDL_Texture* texture = tex.texture();
    if (!texture) return true;  // nothing can draw it
    SDL_SetTextureBlendMode(texture, sdlBlend(blend));
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    SDL_RenderCopyExF(sdl_, texture, &src, &dst, angle, nullptr, flip);
    // The texture is shared: leave it untinted for the triangle path.
    if (c.r != 255 || c.g != 255 || c.b != 255) SDL_SetTextureColorMod(texture, 255, 255, 255);
    if (c.a != 255) SDL_SetTextureAlphaMod(texture, 255);
    triangles_ += 2;
    return true;
}

// Returns the surface that may be written directly, with `area` set to its visible part, or null
// when drawing has to go through SDL: no surface hook is set, a texture is the render target, or
// the surface needs locking. Callers must flush SDL's queue before they write.
SDL_Surface* Renderer::directTarget(SDL_Rect& area) {
    if (!softwareTarget_ || SDL_GetRenderTarget(sdl_)) return nullptr;
    SDL_Surface* target = softwareTarget_();
    if (!target || SDL_MUSTLOCK(target)) return nullptr;
    area = SDL_Rect{0, 0, target->w, target->h};
    if (SDL_RenderIsClipEnabled(sdl_)) {
        SDL_Rect clip;
        SDL_RenderGetClipRect(sdl_, &clip);
        // With no overlap the area is made empty, so later clipping leaves nothing to draw.
        if (!SDL_IntersectRect(&area, &clip, &area)) area = SDL_Rect{0, 0, 0, 0};
    }
    return target;
}

// Blends an upright picture into the software surface. False means nothing was drawn and another
// way must be tried; at equal size, true also covers a picture that is clipped away entirely.
bool Renderer::blendDirect(const PixelsView* picture, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color c,
                           BlendMode blend) {
    if (!picture) return false;
    const int width = picture->width, height = picture->height;
    // SDL puts a copy on whole pixels, dropping the fractions of its place and size.
    const SDL_Rect to{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w), static_cast<int>(dst.h)};
    const bool untinted = c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
    const bool plainAtSize = blend == BlendMode::Normal && untinted && to.w == src.w && to.h == src.h;
    // The source part must lie inside the picture, because the blending loops read its memory
    // directly.
    if (to.w <= 0 || to.h <= 0 || src.w <= 0 || src.h <= 0 || src.x < 0 || src.y < 0 || src.x + src.w > width ||
        src.y + src.h > height)
        return false;
    SDL_Rect area;
    SDL_Surface* target = directTarget(area);
    if (!target) return false;
    // Copied at its size and untinted, SDL blends through a path of its own, with its own rounding.
    if (plainAtSize ? !canBlendAtSizeInSoftware(picture->format, target->format->format)
                    : !canBlendInSoftware(picture->format, target->format->format))
        return false;
    SDL_RenderFlush(sdl_);  // what was asked for before lies beneath
    if (plainAtSize) {
        SDL_Rect from = src, part = to;
        if (clipForBlend(from, part, area, width, height)) blendAtSizeInSoftware(*picture, from, *target, part);
        return true;
    }
    return copyInSoftware(*picture, src, to, *target, area, c, blend == BlendMode::Add);
}

// Opens a kept texture's pixels for direct reading. On true the caller must unlock the texture,
// and the view is valid only until then; on false nothing is locked.
bool Renderer::lockKept(SDL_Texture* picture, PixelsView& view) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_QueryTexture(picture, &view.format, nullptr, &view.width, &view.height) != 0 ||
        SDL_LockTexture(picture, nullptr, &pixels, &pitch) != 0)
        return false;
    view.pixels = pixels;
    view.pitch = pitch;
    return true;
}

bool Renderer::copyScaledAcrossEdges(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst,
                                     SDL_Color c) {
    // Across the output's edges SDL scales the whole part into a picture of its own first, the way
    // the kept scaled copies are made, then blends that at its size: so that is what is done here,
    // from a kept copy.
    const SDL_Rect to{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w), static_cast<int>(dst.h)};
    // A copy at its own size needs no scaling, and tinted ones are left to the general path.
    if (!software_ || c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255 || to.w <= 0 || to.h <= 0 ||
        (to.w == src.w && to.h == src.h))
        return false;
    SDL_Rect area;
    SDL_Surface* target = directTarget(area);
    // Applies only when the copy sticks out of the surface: 200 pixels starting at 700 on a
    // surface 800 wide qualify, the same copy at 500 does not.
    if (!target || (to.x >= 0 && to.y >= 0 && to.x + to.w <= target->w && to.y + to.h <= target->h)) return false;
    SDL_Texture* picture = prescaled(tex, src, to.w, to.h);
    if (!picture) return false;
    blendKept(picture, to, c, BlendMode::Normal);
    return true;
}

// Draws a kept picture at its own size at `to`, directly if possible, else through SDL. The
// texture belongs to this class, so its tint is set afresh on each use and need not be put back.
void Renderer::blendKept(SDL_Texture* picture, const SDL_Rect& to, SDL_Color c, BlendMode blend) {
    const SDL_FRect at{static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.w),
                       static_cast<float>(to.h)};
    PixelsView view;
    if (lockKept(picture, view)) {
        const bool drawn = blendDirect(&view, SDL_Rect{0, 0, to.w, to.h}, at, c, blend);
        // Unlocked before the result is looked at, because SDL must not draw from a texture that
        // is still locked.
        SDL_UnlockTexture(picture);
        if (drawn) return;
    }
    SDL_SetTextureBlendMode(picture, sdlBlend(blend));
    SDL_SetTextureColorMod(picture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(picture, c.a);
    SDL_RenderCopy(sdl_, picture, nullptr, &to);
}

// Blends a plain rectangle into the software surface. A rectangle wholly outside the clip still
// returns true, since there is nothing left for SDL to do.
bool Renderer::fillDirect(const SDL_Rect& r, SDL_Color c) {
    SDL_Rect area, part;
    SDL_Surface* target = directTarget(area);
    if (!target || !canFillInSoftware(target->format->format)) return false;
    SDL_RenderFlush(sdl_);
    if (SDL_IntersectRect(&r, &area, &part)) fillInSoftware(*target, part, c);
    return true;
}

// Turns and blends in one go without keeping the result. copyImage() comes here when copyTurned()
// declines, for instance in the first frame of a new angle.
bool Renderer::turnDirect(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                          SDL_RendererFlip flip, SDL_Color c, BlendMode blend) {
    SDL_Rect area;
    SDL_Surface* target = software_ ? directTarget(area) : nullptr;
    const PixelsView* picture = tex.pixels();
    if (!target || !picture || (blend != BlendMode::Normal && blend != BlendMode::Add) || src.x < 0 || src.y < 0 ||
        src.w <= 0 || src.h <= 0 || src.x + src.w > picture->width || src.y + src.h > picture->height)
        return false;
    SDL_RenderFlush(sdl_);  // what was asked for before lies beneath
    return turnInSoftware(*picture, src, dst, angle, flip, *target, area, c, blend == BlendMode::Add);
}

// Mixes in all the values copyTurned() puts in its key. The place on screen is not among them, so
// a turned picture that merely moves keeps its entry.
std::size_t Renderer::TurnedHash::operator()(const TurnedKey& k) const {
    std::size_t h = std::hash<long long>()(k.serial);
    for (int v : {k.x, k.y, k.w, k.h, k.flip}) h = h * 1000003u ^ std::hash<int>()(v);
    h = h * 1000003u ^ std::hash<float>()(k.toW);
    h = h * 1000003u ^ std::hash<float>()(k.toH);
    return h * 1000003u ^ std::hash<double>()(k.angle);
}

// Draws a turned picture from a kept copy, which pays off when the same turn is shown over several
// frames. Returns false until the turn has held still, leaving that frame to the other paths.
bool Renderer::copyTurned(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                          SDL_RendererFlip flip, SDL_Color c, BlendMode blend) {
    SDL_Rect area;
    if (!software_ || !directTarget(area)) return false;
    if ((blend != BlendMode::Normal && blend != BlendMode::Add) || static_cast<int>(dst.w) <= 0 ||
        static_cast<int>(dst.h) <= 0 || src.x < 0 || src.y < 0 || src.w <= 0 || src.h <= 0 ||
        src.x + src.w > tex.width || src.y + src.h > tex.height)
        return false;
    const TurnedKey key{tex.serial, src.x, src.y, src.w, src.h, dst.w, dst.h, angle, static_cast<int>(flip)};
    auto it = turned_.find(key);
    if (it == turned_.end()) {
        // Something that turns on every frame would be turned twice: SDL draws it until it holds still.
        const auto seen = turnSeen_.find(key);
        // A turn first seen in frame 10 is just noted; in frame 11 the note is one frame old, so
        // the copy is made; from frame 12 on it is found in turned_. A second use within one frame
        // counts as held too.
        const bool held = seen != turnSeen_.end() && seen->second >= draws_ - 1;
        turnSeen_[key] = draws_;
        Turned t;
        if (!held || !turn(tex, src, dst, angle, flip, t)) return false;
        turnSeen_.erase(key);
        it = turned_.emplace(key, t).first;
    }
    Turned& t = it->second;
    t.drawn = draws_;
    if (!t.texture) return true;  // wholly see-through
    // The kept offsets are relative to the copy's corner with its fraction dropped, so the corner
    // has to be truncated here in the same way.
    blendKept(t.texture, SDL_Rect{static_cast<int>(dst.x) + t.dx, static_cast<int>(dst.y) + t.dy, t.w, t.h}, c, blend);
    return true;
}

// Makes the kept copy of a turned picture, cut down to its non-empty part. True with no texture
// means the result is wholly clear, which is worth remembering; false means it could not be made.
bool Renderer::turn(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                    SDL_RendererFlip flip, Turned& out) {
    // SDL turns a copy about its middle into a box that depends only on its size, the turn and the
    // mirroring, and puts that box relative to the copy's whole-pixel corner. The box is turned here
    // as SDL turns it, or by SDL itself where only SDL knows how.
    std::vector<Uint32> pixels;
    SDL_Rect box;
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    const PixelsView* picture = tex.pixels();
    if (!(picture && turnedCopy(*picture, src, dst, angle, flip, pixels, box)) &&
        !turnWithSdl(tex, src, dst, angle, flip, pixels, box, format))
        return false;
    // Only the part that is not wholly empty is kept: blending a pixel of all zeros changes nothing.
    int x0 = box.w, y0 = box.h, x1 = -1, y1 = -1;
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x)
            if (pixels[static_cast<std::size_t>(y) * box.w + x] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    out = Turned{};
    out.drawn = draws_;
    if (x1 < 0) return true;
    // The cut moves the corner: with the box at -10 and the first used column 12, the picture
    // starts 2 pixels right of the copy's corner.
    out.dx = box.x + x0;
    out.dy = box.y + y0;
    out.w = x1 - x0 + 1;
    out.h = y1 - y0 + 1;
    out.texture = SDL_CreateTexture(sdl_, format, SDL_TEXTUREACCESS_STREAMING, out.w, out.h);
    // The upload starts at the first kept pixel but steps by the full box width, which skips the
    // empty margins without copying the rows first.
    if (!out.texture ||
        SDL_UpdateTexture(out.texture, nullptr, &pixels[static_cast<std::size_t>(y0) * box.w + x0], box.w * 4) != 0) {
        if (out.texture) SDL_DestroyTexture(out.texture);
        out.texture = nullptr;
        return false;
    }
    return true;
}

// Lets SDL turn the picture on a temporary canvas and reads the result into `pixels`. `box`
// receives the canvas's place relative to the copy's corner, and `format` the layout of the pixels
// read.
bool Renderer::turnWithSdl(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                           SDL_RendererFlip flip, std::vector<Uint32>& pixels, SDL_Rect& box, Uint32& format) {
    // On a see-through canvas wide enough for any turn, drawn without blending (which leaves the
    // turned pixels as they are), and read back.
    const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
    // The diagonal is the widest any turn can get, plus a small margin: 300 by 400 needs 500 + 4 =
    // 504.
    const int side = static_cast<int>(std::ceil(std::hypot(dst.w, dst.h))) + 4;
    if (side > 2048) return false;
    SDL_Texture* texture = tex.texture();
    if (!texture) return false;
    // SDL turns the picture's own pixels where it is drawn whole at its size, else a copy in ARGB8888.
    format = SDL_PIXELFORMAT_ARGB8888;
    if (src.x == 0 && src.y == 0 && src.w == tex.width && src.h == tex.height && w == src.w && h == src.h &&
        SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) != 0)
        return false;
    // Centres the copy on the canvas. For 300 by 400 on 504 the corner lands at (102, 52), and the
    // box handed back starts at (-102, -52), which cancels that shift.
    const int px = (side - w) / 2, py = (side - h) / 2;
    SDL_Texture* canvas = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, side, side);
    if (!canvas) return false;
    pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    // The texture is shared, so a tint left by an earlier user must be cleared or it would be
    // baked into the kept copy, which is tinted later when drawn.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    const SDL_FRect at{static_cast<float>(px), static_cast<float>(py), dst.w, dst.h};
    bool ok = SDL_SetRenderTarget(sdl_, canvas) == 0;
    if (ok) {
        SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
        ok = SDL_RenderClear(sdl_) == 0 && SDL_RenderCopyExF(sdl_, texture, &src, &at, angle, nullptr, flip) == 0 &&
             SDL_RenderReadPixels(sdl_, nullptr, format, pixels.data(), side * 4) == 0;
    }
    // Goes back to the window rather than to a remembered target, because copyTurned() gets this
    // far only while no texture is the target.
    SDL_SetRenderTarget(sdl_, nullptr);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_DestroyTexture(canvas);
    box = SDL_Rect{-px, -py, side, side};
    return ok;
}

// Drops turned copies this frame did not draw, so an angle that has passed does not hold its
// texture.
void Renderer::releaseUnusedTurned() {
    std::erase_if(turned_, [this](auto& entry) {
        if (entry.second.drawn == draws_) return false;
        if (entry.second.texture) SDL_DestroyTexture(entry.second.texture);
        return true;
    });
    // Notes from this frame stay for copyTurned() to find in the next one; older ones no longer
    // count as holding still.
    std::erase_if(turnSeen_, [this](const auto& entry) { return entry.second < draws_; });
}

std::size_t Renderer::PrescaledHash::operator()(const PrescaledKey& k) const {
    std::size_t h = std::hash<long long>()(k.serial);
    for (int v : {k.x, k.y, k.w, k.h, k.toW, k.toH}) h = h * 1000003u ^ std::hash<int>()(v);
    return h;
}

// Copies without blending, so the caller must have made sure that the source part is opaque and
// untinted. For scaled copies it tries the stretched rows first, then a kept scaled picture; false
// leaves the drawing to the next path in copyImage().
bool Renderer::copyOpaque(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst) {
    // SDL puts a copy on whole pixels, dropping the fractions of its place and size.
    const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
    if (w <= 0 || h <= 0) return false;
    const SDL_Rect onto{static_cast<int>(dst.x), static_cast<int>(dst.y), w, h};
    if (w == src.w && h == src.h)
        return copyOpaqueDirect(tex.pixels(), src, onto) || copyWithSdl(tex.texture(), src, dst);
    // The scaled paths follow the software renderer's own rounding and write to the window, so
    // another renderer or a texture target is refused.
    if (!software_ || SDL_GetRenderTarget(sdl_)) return false;
    if (copyStretched(tex, src, onto)) return true;
    SDL_Texture* picture = prescaled(tex, src, w, h);
    if (!picture) return false;
    const SDL_Rect whole{0, 0, w, h};
    PixelsView view;
    if (lockKept(picture, view)) {
        const bool copied = copyOpaqueDirect(&view, whole, onto);
        SDL_UnlockTexture(picture);
        if (copied) return true;
    }
    return copyWithSdl(picture, whole, dst);
}

// Overwrites the target instead of blending, then sets the texture back to blending, since others
// share it.
bool Renderer::copyWithSdl(SDL_Texture* picture, const SDL_Rect& from, const SDL_FRect& dst) {
    if (!picture) return false;
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(picture, 255, 255, 255);
    SDL_SetTextureAlphaMod(picture, 255);
    SDL_RenderCopyExF(sdl_, picture, &from, &dst, 0.0, nullptr, SDL_FLIP_NONE);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
    return true;
}

// Copies the pixels row for row into the software surface at equal size. True also when the clip
// leaves nothing over.
bool Renderer::copyOpaqueDirect(const PixelsView* picture, const SDL_Rect& from, const SDL_Rect& to) {
    SDL_Rect area;
    SDL_Surface* target = picture ? directTarget(area) : nullptr;
    if (!target || !canCopyInSoftware(picture->format, target->format->format)) return false;
    SDL_RenderFlush(sdl_);
    SDL_Rect part = from, onto = to;
    if (clipForBlend(part, onto, area, picture->width, picture->height))
        copyAtSizeInSoftware(*picture, part, *target, onto);
    return true;
}

// Returns a copy of the source part scaled to w by h, made on first use and kept while some frame
// draws it. The map owns the texture, so callers must not destroy it; null means it could not be
// made.
SDL_Texture* Renderer::prescaled(const TextureCache::Entry& tex, const SDL_Rect& src, int w, int h) {
    const PrescaledKey key{tex.serial, src.x, src.y, src.w, src.h, w, h};
    if (auto it = prescaled_.find(key); it != prescaled_.end()) {
        it->second.drawn = draws_;
        return it->second.texture;
    }
    const PixelsView* pixels = tex.pixels();
    if (!pixels) return nullptr;
    SDL_Texture* picture = SDL_CreateTexture(sdl_, pixels->format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!picture) return nullptr;
    // Scaled straight into the kept copy's own pixels, by the stretch SDL's software renderer scales
    // a picture with when it draws it without blending: the scaled picture is made only once.
    bool ok = false;
    void* to = nullptr;
    int toPitch = 0;
    if (SDL_LockTexture(picture, nullptr, &to, &toPitch) == 0) {
        ok = stretchNearest(*pixels, src, to, toPitch, w, h);
        SDL_UnlockTexture(picture);
    }
    if (!ok) {
        SDL_DestroyTexture(picture);
        return nullptr;
    }
    // Only a finished copy gets an entry, so a failed one is attempted again at the next call.
    prescaled_.emplace(key, TextPicture{picture, draws_});
    return picture;
}

// Scales an opaque picture straight into the surface without keeping the scaled pixels. It is
// meant for large enlargements: the height must at least double, so 100 source rows need 200 or
// more, and the area must reach kStretchedRowsPixels.
bool Renderer::copyStretched(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_Rect& to) {
    if (to.h < 2 * src.h || static_cast<long long>(to.w) * to.h < kStretchedRowsPixels) return false;
    SDL_Rect area;
    SDL_Surface* target = directTarget(area);
    const PixelsView* pixels = tex.pixels();
    if (!target || !pixels || !canCopyInSoftware(pixels->format, target->format->format)) return false;
    // The serial and position are left at zero because the prepared rows depend on the sizes
    // alone; different pictures scaled alike share one entry.
    const PrescaledKey key{0, 0, 0, src.w, src.h, to.w, to.h};
    auto it = stretched_.find(key);
    if (it == stretched_.end())
        it = stretched_.emplace(key, Stretched{StretchedRows(src.w, src.h, to.w, to.h), 0}).first;
    // Stamped before the check below, so an entry that cannot be used is kept as well and is not
    // built again in every frame.
    it->second.drawn = draws_;
    if (!it->second.rows.ok()) return false;
    SDL_RenderFlush(sdl_);  // what was asked for before lies beneath
    it->second.rows.copy(*pixels, src, *target, to, area);
    return true;
}

void Renderer::releaseUnusedPrescaled() {
    std::erase_if(stretched_, [this](const auto& entry) { return entry.second.drawn != draws_; });
    std::erase_if(prescaled_, [this](auto& entry) {
        if (entry.second.drawn == draws_) return false;
        SDL_DestroyTexture(entry.second.texture);
        return true;
    });
}

// Fills an upright rectangle without triangles. The answer depends only on the blend mode and the
// matrix, not on the corners: an empty or fully clear rectangle also returns true. drawRect()
// relies on this for its border.
bool Renderer::fillUpright(const Matrix& m, double x0, double y0, double x1, double y1, SDL_Color c, BlendMode blend) {
    if (blend != BlendMode::Normal || m.b != 0.0 || m.c != 0.0) return false;
    // The software renderer puts a triangle's corners on whole pixels (dropping the fraction) and
    // fills the pixels whose centres lie inside; the same pixels, filled as one rectangle.
    const Point p0 = m.apply(x0, y0), p1 = m.apply(x1, y1);
    const auto pixel = [](double v) { return static_cast<int>(static_cast<float>(v)); };
    // Edges from 10.7 to 20.2 become 10 and 20, which fills the columns 10 to 19. Taking minimum
    // and maximum copes with mirrored matrices.
    const int left = pixel(std::min(p0.x, p1.x)), right = pixel(std::max(p0.x, p1.x));
    const int top = pixel(std::min(p0.y, p1.y)), bottom = pixel(std::max(p0.y, p1.y));
    triangles_ += 2;
    if (right <= left || bottom <= top || c.a == 0) return true;
    if (c.a != 255 && fillDirect(SDL_Rect{left, top, right - left, bottom - top}, c)) return true;
    const SDL_FRect r{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                      static_cast<float>(bottom - top)};
    // An opaque colour is written without blending, which gives the same pixels for less work.
    SDL_SetRenderDrawBlendMode(sdl_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(sdl_, &r);
    return true;
}

// Paints the fill first and the border over it. The border is centred on the edge, half inside and
// half outside, which is why drawObject() pads the bounds by half the stroke width.
void Renderer::drawRect(const DisplayObject& o, const Matrix& m, double alpha) {
    const auto& r = static_cast<const Rect&>(o);
    const Bounds b = o.localBounds();
    const SDL_Color fill = colorOf(o, alpha);
    if (fill.a > 0 && !fillUpright(m, b.xMin, b.yMin, b.xMax, b.yMax, fill, o.blendMode)) {
        quad(m, b.xMin, b.yMin, b.xMax, b.yMax, fill);
        submit(nullptr, o.blendMode);
    }
    if (r.strokeWidth > 0) {
        const SDL_Color sc{to8(r.strokeColor.r), to8(r.strokeColor.g), to8(r.strokeColor.b), to8(r.strokeColor.a * alpha)};
        const double h = r.strokeWidth / 2;
        // Top and bottom strips run the full width and the side strips fit between them, so no
        // corner is painted twice and a half-transparent border stays even. If the first strip is
        // accepted the other three are too, as mode and matrix are the same.
        if (fillUpright(m, b.xMin - h, b.yMin - h, b.xMax + h, b.yMin + h, sc, o.blendMode)) {
            fillUpright(m, b.xMin - h, b.yMax - h, b.xMax + h, b.yMax + h, sc, o.blendMode);
            fillUpright(m, b.xMin - h, b.yMin + h, b.xMin + h, b.yMax - h, sc, o.blendMode);
            fillUpright(m, b.xMax - h, b.yMin + h, b.xMax + h, b.yMax - h, sc, o.blendMode);
            return;
        }
        quad(m, b.xMin - h, b.yMin - h, b.xMax + h, b.yMin + h, sc);
        quad(m, b.xMin - h, b.yMax - h, b.xMax + h, b.yMax + h, sc);
        quad(m, b.xMin - h, b.yMin + h, b.xMin + h, b.yMax - h, sc);
        quad(m, b.xMax - h, b.yMin + h, b.xMax + h, b.yMax - h, sc);
        submit(nullptr, o.blendMode);
    }
}

// Draws discs as fans of 32 triangles. A border is a larger disc in the stroke colour with the
// fill disc on top, so the border must be submitted first: radius 10 with a stroke of 4 gives
// discs of 12 and 8.
void Renderer::drawCircle(const DisplayObject& o, const Matrix& m, double alpha) {
    const auto& c = static_cast<const Circle&>(o);
    const Bounds b = o.localBounds();
    const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2, r = c.radius();
    constexpr int kSegments = 32;
    auto ring = [&](double radius, SDL_Color col) {
        const int base = static_cast<int>(vertices_.size());
        const Point centre = m.apply(cx, cy);
        vertices_.push_back(SDL_Vertex{{static_cast<float>(centre.x), static_cast<float>(centre.y)}, col, {0, 0}});
        // Runs to kSegments inclusive, so the last rim point repeats the first and closes the
        // circle. The centre sits at `base` and rim point i at base + i + 1, so each triangle
        // joins the centre, the previous rim point and this one.
        for (int i = 0; i <= kSegments; ++i) {
            const double a = 2 * M_PI * i / kSegments;
            const Point p = m.apply(cx + radius * std::cos(a), cy + radius * std::sin(a));
            vertices_.push_back(SDL_Vertex{{static_cast<float>(p.x), static_cast<float>(p.y)}, col, {0, 0}});
            if (i > 0) {
                indices_.push_back(base);
                indices_.push_back(base + i);
                indices_.push_back(base + i + 1);
            }
        }
    };
    if (c.strokeWidth > 0) {
        ring(r + c.strokeWidth / 2,
             SDL_Color{to8(c.strokeColor.r), to8(c.strokeColor.g), to8(c.strokeColor.b), to8(c.strokeColor.a * alpha)});
        submit(nullptr, o.blendMode);
    }
    ring(c.strokeWidth > 0 ? r - c.strokeWidth / 2 : r, colorOf(o, alpha));
    submit(nullptr, o.blendMode);
}

// Queues one stretch of a line as a rectangle, offset to both sides along the normal. From (0, 0)
// to (10, 0) with width 4, the corners lie at y = 2 and y = -2. The width is in local units, so it
// scales with the object.
void Renderer::segment(const Matrix& m, Point a, Point b, double width, SDL_Color c) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // A repeated point has no direction, and dividing by its length of zero would give invalid
    // corners.
    if (len <= 0) return;
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    const int base = static_cast<int>(vertices_.size());
    const Point p[4] = {m.apply(a.x + nx, a.y + ny), m.apply(b.x + nx, b.y + ny), m.apply(b.x - nx, b.y - ny),
                        m.apply(a.x - nx, a.y - ny)};
    for (const auto& q : p) vertices_.push_back(SDL_Vertex{{static_cast<float>(q.x), static_cast<float>(q.y)}, c, {0, 0}});
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

// Queues a rectangle per pair of neighbouring points and submits them together. With fewer than
// two points the queue stays empty and nothing is drawn.
void Renderer::drawLine(const DisplayObject& o, const Matrix& m, double alpha) {
    const auto& l = static_cast<const Line&>(o);
    const SDL_Color c{to8(l.strokeColor.r), to8(l.strokeColor.g), to8(l.strokeColor.b), to8(l.strokeColor.a * alpha)};
    const auto& pts = l.points();
    for (size_t i = 1; i < pts.size(); ++i) segment(m, pts[i - 1], pts[i], std::max(1.0, l.strokeWidth), c);
    submit(nullptr, o.blendMode);
}

// Queues the mesh's vertices, read as x, y pairs, and its triangles in a single batch. The indices
// are added unshifted, so vertices_ must be empty on entry, unlike in quad(), which counts from
// its current size.
void Renderer::drawMesh(const DisplayObject& o, const Matrix& m, double alpha) {
    const auto& mesh = static_cast<const Mesh&>(o);
    const TextureCache::Entry& tex = textures_.get(mesh.texturePath());
    const SDL_Color c = colorOf(o, alpha);
    const auto& v = mesh.vertices();
    const auto& uv = mesh.uvs();
    for (int k = 0; k < mesh.vertexCount(); ++k) {
        const Point p = m.apply(v[2 * k], v[2 * k + 1]);
        // Vertices without a matching pair of texture coordinates use (0, 0) instead of reading
        // past the end of the array.
        const float u = 2 * k + 1 < static_cast<int>(uv.size()) ? uv[2 * k] : 0.f;
        const float w = 2 * k + 1 < static_cast<int>(uv.size()) ? uv[2 * k + 1] : 0.f;
        vertices_.push_back(SDL_Vertex{{static_cast<float>(p.x), static_cast<float>(p.y)}, c, {u, w}});
    }
    for (int i : mesh.indices())
        if (i >= 0 && i < mesh.vertexCount()) indices_.push_back(i);
    // SDL_RenderGeometry takes whole triangles, so one or two left-over indices are cut off: 8
    // become 6.
    indices_.resize(indices_.size() / 3 * 3);
    // A mesh whose texture failed is drawn in its plain fill colour.
    submit(tex.failed ? nullptr : tex.texture(), o.blendMode);
}

// Draws the text's picture stretched over the object's bounds, so the font size sets the sharpness
// and the object sets the size on screen.
void Renderer::drawText(const DisplayObject& o, const Matrix& m, double alpha) {
    const auto& t = static_cast<const Text&>(o);
    if (t.text().empty()) return;
    if (!fontTried_) {
        // Set before the attempt, so a font that cannot be opened is tried and logged once and
        // text is skipped from then on.
        fontTried_ = true;
        if (TTF_WasInit() == 0) TTF_Init();
        font_ = TTF_OpenFont(kDebugFont, 32);
        if (!font_) log_line(std::string("debug text: cannot open ") + kDebugFont);
    }
    if (!font_) return;
    SDL_Texture* tex = textPicture(t.text());
    if (!tex) return;
    const Bounds b = o.localBounds();
    quad(m, b.xMin, b.yMin, b.xMax, b.yMax, colorOf(o, alpha), tex);
    submit(tex, o.blendMode);
}

// Returns the picture of a string, rendering it on first use. The map owns it, and
// releaseUnusedText() destroys it after the first frame that does not ask for it.
SDL_Texture* Renderer::textPicture(const std::string& text) {
    auto it = textPictures_.find(text);
    if (it == textPictures_.end()) {
        SDL_Texture* tex = nullptr;
        // Rendered in white, because the vertex colour multiplies it; the same string in several
        // colours thus shares one picture.
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{255, 255, 255, 255})) {
            tex = SDL_CreateTextureFromSurface(sdl_, s);
            SDL_FreeSurface(s);
        }
        if (!tex) return nullptr;
        ++textPicturesMade_;
        it = textPictures_.emplace(text, TextPicture{tex, 0}).first;
    }
    // New and found entries are both stamped here, which replaces the 0 a new one starts with
    // before the release pass looks at it.
    it->second.drawn = draws_;
    return it->second.texture;
}

void Renderer::releaseUnusedText() {
    std::erase_if(textPictures_, [this](auto& entry) {
        if (entry.second.drawn == draws_) return false;
        SDL_DestroyTexture(entry.second.texture);
        return true;
    });
}

// Writes the current render target to a PNG, so it must be called while the drawn frame is still
// there, before it is presented. Returns false, after logging, if reading or saving fails; a
// failed read skips the saving.
bool Renderer::saveScreenshot(const std::string& path) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(sdl_, &w, &h) != 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0 &&
              IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) log_line("screenshot " + path + " failed: " + SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace engine
