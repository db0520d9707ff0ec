#include "engine/display/image.h"

namespace engine {

namespace {
bool readInt(const nlohmann::json& j, const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    out = static_cast<int>(it->get<double>());
    return true;
}
}  // namespace

std::shared_ptr<ImageSheet> ImageSheet::fromJson(std::string path, const nlohmann::json& sheet, std::string* error) {
    auto fail = [&](const std::string& what) -> std::shared_ptr<ImageSheet> {
        if (error) *error = "sheet " + path + ": " + what;
        return nullptr;
    };
    if (!sheet.is_object()) return fail("not a record");
    auto frames = sheet.find("frames");
    if (frames == sheet.end() || !frames->is_array()) return fail("no frames");
    std::vector<SheetFrame> out;
    out.reserve(frames->size());
    for (const auto& f : *frames) {
        SheetFrame sf;
        if (!f.is_object() || !readInt(f, "x", sf.x) || !readInt(f, "y", sf.y) || !readInt(f, "width", sf.width) ||
            !readInt(f, "height", sf.height))
            return fail("frame " + std::to_string(out.size() + 1) + " lacks x, y, width or height");
        if (readInt(f, "sourceWidth", sf.sourceWidth) && readInt(f, "sourceHeight", sf.sourceHeight)) {
            sf.trimmed = true;
            readInt(f, "sourceX", sf.sourceX);
            readInt(f, "sourceY", sf.sourceY);
        }
        out.push_back(sf);
    }
    int cw = 0, ch = 0;
    readInt(sheet, "sheetContentWidth", cw);
    readInt(sheet, "sheetContentHeight", ch);
    return std::make_shared<ImageSheet>(std::move(path), std::move(out), cw, ch);
}

const SheetFrame* ImageSheet::frame(int position) const {
    if (position < 1 || position > frameCount()) return nullptr;
    return &frames_[static_cast<size_t>(position - 1)];
}

Image::Image(std::string path, double w, double h) : DisplayObject(Kind::Image), path_(std::move(path)) {
    setWidth(w);
    setHeight(h);
}

Image::Image(ImageSheetPtr sheet, int framePosition)
    : DisplayObject(Kind::Image), sheet_(std::move(sheet)), frame_(framePosition) {
    if (const SheetFrame* f = sheetFrame()) {
        setWidth(f->fullWidth());
        setHeight(f->fullHeight());
    }
}

const std::string& Image::texturePath() const { return sheet_ ? sheet_->path() : path_; }

const SheetFrame* Image::sheetFrame() const { return sheet_ ? sheet_->frame(frame_) : nullptr; }

void Image::setFramePosition(int framePosition) {
    if (!sheet_ || !sheet_->frame(framePosition)) return;
    frame_ = framePosition;
    const SheetFrame* f = sheetFrame();
    setWidth(f->fullWidth());
    setHeight(f->fullHeight());
}

Mesh::Mesh(std::string texturePath, std::vector<float> vertices, std::vector<float> uvs, std::vector<int> indices)
    : DisplayObject(Kind::Mesh), path_(std::move(texturePath)), vertices_(std::move(vertices)), uvs_(std::move(uvs)),
      indices_(std::move(indices)) {
    const Bounds b = localBounds();
    setWidth(b.width());
    setHeight(b.height());
}

void Mesh::setVertex(int k, double vx, double vy) {
    if (k < 0 || k >= vertexCount()) return;
    vertices_[2 * k] = static_cast<float>(vx);
    vertices_[2 * k + 1] = static_cast<float>(vy);
}

Bounds Mesh::localBounds() const {
    Bounds b;
    for (size_t i = 0; i + 1 < vertices_.size(); i += 2) b.add(vertices_[i], vertices_[i + 1]);
    return b;
}

bool Mesh::hitsPoint(double cx, double cy) const {
    const auto p = touchedPoint(cx, cy);
    return p && localBounds().contains(p->x, p->y);
}

}  // namespace engine
