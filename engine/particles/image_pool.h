#pragma once
// Images of one picture, kept for reuse so that particles are not allocated as they come and go.
#include <memory>
#include <string>
#include <vector>

#include "engine/display/image.h"

namespace engine {

class ImagePool {
public:
    ImagePool(std::string path, double width, double height)
        : path_(std::move(path)), width_(width), height_(height) {}

    // An image out of its group, made when the pool has none left.
    std::shared_ptr<Image> take();
    // Takes the image out of its group and keeps it for the next take().
    void give(std::shared_ptr<Image> image);
    int idleCount() const { return static_cast<int>(idle_.size()); }

private:
    std::string path_;
    double width_, height_;
    std::vector<std::shared_ptr<Image>> idle_;
};

}  // namespace engine
