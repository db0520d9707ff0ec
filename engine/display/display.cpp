/*
 * Builds each kind of display object, sets its starting position where one is given, and hands it
 * to `place`, which inserts it into the parent or the stage. The makers that depend on a picture
 * file or sheet frames check for them first and return null without touching the tree. Sprites are
 * also remembered here so that one call can advance them all.
 */
#include "engine/display/display.h"

#include <filesystem>

namespace engine {

std::shared_ptr<Group> Display::newGroup(Group* parent) { return place(std::make_shared<Group>(), parent); }

std::shared_ptr<Container> Display::newContainer(double w, double h, Group* parent) {
    return place(std::make_shared<Container>(w, h), parent);
}

std::shared_ptr<Image> Display::newImage(const std::string& fullPath, double w, double h, Group* parent) {
    std::error_code ec;
    // The error code form reports a bad path as false instead of throwing; a folder is refused as
    // well.
    if (!std::filesystem::is_regular_file(fullPath, ec)) return nullptr;
    return place(std::make_shared<Image>(fullPath, w, h), parent);
}

std::shared_ptr<Image> Display::newImage(const ImageSheetPtr& sheet, int framePosition, Group* parent) {
    if (!sheet || !sheet->frame(framePosition)) return nullptr;
    return place(std::make_shared<Image>(sheet, framePosition), parent);
}

SpritePtr Display::newSprite(const ImageSheetPtr& sheet, const SpriteSequence& sequence, Group* parent) {
    // Frames count from 1 and the last is start + count - 1: a start of 3 with a count of 4 checks
    // frames 3 and 6.
    if (!sheet || sequence.count < 1 || !sheet->frame(sequence.start) ||
        !sheet->frame(sequence.start + sequence.count - 1))
        return nullptr;
    auto sprite = std::make_shared<Sprite>(sheet, sequence);
    // The list holds weak pointers, so remembering a sprite does not keep it alive once the tree
    // and other holders let go.
    sprites_.push_back(sprite);
    return place(std::move(sprite), parent);
}

void Display::advanceSprites(double now) {
    // Sprites that have gone are dropped here, which keeps the list from growing for ever.
    std::erase_if(sprites_, [](const std::weak_ptr<Sprite>& s) { return s.expired(); });
    for (const auto& weak : sprites_)
        if (auto sprite = weak.lock()) sprite->advance(now);
}

std::shared_ptr<Rect> Display::newRect(double x, double y, double w, double h, Group* parent) {
    auto r = std::make_shared<Rect>(w, h);
    r->x = x;
    r->y = y;
    return place(r, parent);
}

std::shared_ptr<Circle> Display::newCircle(double x, double y, double radius, Group* parent) {
    auto c = std::make_shared<Circle>(radius);
    c->x = x;
    c->y = y;
    return place(c, parent);
}

std::shared_ptr<Line> Display::newLine(double x1, double y1, double x2, double y2, Group* parent) {
    // Like the scripts' lines: the object sits at the first point, its points relative to it.
    auto l = std::make_shared<Line>(0, 0, x2 - x1, y2 - y1);
    // A line from (10, 20) to (30, 50) sits at (10, 20) and runs from (0, 0) to (20, 30) in its
    // own coordinates.
    l->x = x1;
    l->y = y1;
    return place(l, parent);
}

std::shared_ptr<Mesh> Display::newMesh(const std::string& texturePath, std::vector<float> vertices,
                                       std::vector<float> uvs, std::vector<int> indices, Group* parent) {
    return place(std::make_shared<Mesh>(texturePath, std::move(vertices), std::move(uvs), std::move(indices)), parent);
}

std::shared_ptr<Text> Display::newText(const std::string& text, double x, double y, double fontSize, Group* parent) {
    auto t = std::make_shared<Text>(text, fontSize);
    t->x = x;
    t->y = y;
    return place(t, parent);
}

}  // namespace engine
