#pragma once
// Making display objects. Every new object goes into the given parent group, or onto the stage when
// none is given, as the game's scripts expect.
#include <memory>
#include <string>
#include <vector>

#include "engine/display/display_object.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"

namespace engine {

class Display {
public:
    explicit Display(GroupPtr stage) : stage_(std::move(stage)) {}

    Group& stage() const { return *stage_; }
    const GroupPtr& stagePtr() const { return stage_; }

    std::shared_ptr<Group> newGroup(Group* parent = nullptr);
    std::shared_ptr<Container> newContainer(double w, double h, Group* parent = nullptr);
    // A file picture drawn at w x h; null when the file does not exist.
    std::shared_ptr<Image> newImage(const std::string& fullPath, double w, double h, Group* parent = nullptr);
    // A sheet frame (position counted from 1); null when the sheet has no such frame.
    std::shared_ptr<Image> newImage(const ImageSheetPtr& sheet, int framePosition, Group* parent = nullptr);
    std::shared_ptr<Rect> newRect(double x, double y, double w, double h, Group* parent = nullptr);
    std::shared_ptr<Circle> newCircle(double x, double y, double radius, Group* parent = nullptr);
    std::shared_ptr<Line> newLine(double x1, double y1, double x2, double y2, Group* parent = nullptr);
    std::shared_ptr<Mesh> newMesh(const std::string& texturePath, std::vector<float> vertices, std::vector<float> uvs,
                                  std::vector<int> indices, Group* parent = nullptr);
    std::shared_ptr<Text> newText(const std::string& text, double x, double y, double fontSize, Group* parent = nullptr);
    // A sprite of the sheet showing the sequence's first frame, not yet playing; null when the sheet
    // lacks the sequence's frames.
    SpritePtr newSprite(const ImageSheetPtr& sheet, const SpriteSequence& sequence, Group* parent = nullptr);
    // Every sprite still alive moves to the frame of the moment.
    void advanceSprites(double now);

private:
    template <class T>
    std::shared_ptr<T> place(std::shared_ptr<T> object, Group* parent) {
        (parent ? *parent : *stage_).insert(object);
        return object;
    }
    GroupPtr stage_;
    std::vector<std::weak_ptr<Sprite>> sprites_;
};

}  // namespace engine
