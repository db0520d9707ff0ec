#pragma once
// Pictures: images from a file drawn at a given size, frames of an image sheet, and textured meshes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"

namespace engine {

// One frame of a packed sheet, in single-resolution pixels. A trimmed frame (its transparent border
// cut away) also knows where its kept rectangle lies inside the full picture.
struct SheetFrame {
    int x = 0, y = 0, width = 0, height = 0;
    bool trimmed = false;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    int fullWidth() const { return trimmed ? sourceWidth : width; }
    int fullHeight() const { return trimmed ? sourceHeight : height; }
};

// A packed sheet picture and its frames.
class ImageSheet {
public:
    ImageSheet(std::string path, std::vector<SheetFrame> frames, int contentWidth, int contentHeight)
        : path_(std::move(path)), frames_(std::move(frames)), contentWidth_(contentWidth), contentHeight_(contentHeight) {}

    // Builds a sheet from a descriptor's "sheet" record ({"frames": [...], "sheetContentWidth", ...}).
    // Returns null (with *error set) when the record is malformed.
    static std::shared_ptr<ImageSheet> fromJson(std::string path, const nlohmann::json& sheet, std::string* error);

    const std::string& path() const { return path_; }  // full path of the single-resolution picture
    int frameCount() const { return static_cast<int>(frames_.size()); }
    // The frame at a position counted from 1; null when out of range.
    const SheetFrame* frame(int position) const;
    int contentWidth() const { return contentWidth_; }
    int contentHeight() const { return contentHeight_; }

private:
    std::string path_;
    std::vector<SheetFrame> frames_;
    int contentWidth_, contentHeight_;
};

using ImageSheetPtr = std::shared_ptr<ImageSheet>;

class Image : public DisplayObject {
public:
    // A file picture drawn at w x h content units. `path` is the full path.
    Image(std::string path, double w, double h);
    // A sheet frame at its full (untrimmed) size.
    Image(ImageSheetPtr sheet, int framePosition);

    bool takesFill() const override { return true; }
    // The picture file to draw: the file, or the sheet's picture.
    const std::string& texturePath() const;
    const ImageSheetPtr& sheet() const { return sheet_; }
    int framePosition() const { return frame_; }
    // The source rectangle in the texture (single-resolution pixels) and where it lies inside the
    // image's unscaled box; for a file picture the whole texture over the whole box.
    const SheetFrame* sheetFrame() const;

protected:
    // Shows another frame of the sheet (a sprite's next frame); out-of-range positions are ignored.
    void setFramePosition(int framePosition);

private:
    std::string path_;
    ImageSheetPtr sheet_;
    int frame_ = 0;
};

// A textured mesh: indexed triangles whose vertices can be moved one by one. Vertices are in local
// coordinates; texture coordinates run from 0 to 1 over the picture.
class Mesh : public DisplayObject {
public:
    Mesh(std::string texturePath, std::vector<float> vertices, std::vector<float> uvs, std::vector<int> indices);

    bool takesFill() const override { return true; }
    const std::string& texturePath() const { return path_; }
    int vertexCount() const { return static_cast<int>(vertices_.size() / 2); }
    Point vertex(int k) const { return {vertices_[2 * k], vertices_[2 * k + 1]}; }
    void setVertex(int k, double vx, double vy);
    const std::vector<float>& vertices() const { return vertices_; }
    const std::vector<float>& uvs() const { return uvs_; }
    void setUVs(std::vector<float> uvs) { uvs_ = std::move(uvs); }
    const std::vector<int>& indices() const { return indices_; }
    // Where the vertices sit relative to (x, y): this engine keeps them as given, so (0, 0).
    Point vertexOffset() const { return {0.0, 0.0}; }
    Bounds localBounds() const override;
    bool hitsPoint(double cx, double cy) const override;

protected:
    Point anchorOffset() const override { return {0.0, 0.0}; }

private:
    std::string path_;
    std::vector<float> vertices_, uvs_;
    std::vector<int> indices_;
};

}  // namespace engine
